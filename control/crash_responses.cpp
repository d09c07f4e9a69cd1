/*
 * Works out what a physics contact does to the race: damage, hit points, credited points, replay
 * chains, traffic events and crash sounds. The contact handler turns the engine's report into a
 * CrashReport for OnPhysicsContact, which keeps a fixed order: contact clocks and traffic events,
 * then shields that may end the work, then the impulse shared out as damage, and last a handler
 * chosen by the kinds of the two bodies. Blame travels on through a traffic car's Offender and a
 * prop's owner, so later knocks can still credit the car that began them.
 */
#include "control/crash_responses.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "control/damage_caused.h"
#include "control/objectives.h"
#include "control/race_frame_context.h"
#include "control/race_load.h"
#include "control/race_positions.h"
#include "control/race_traffic.h"
#include "control/simulation_step.h"
#include "physics/loose_props.h"
#include "platform/config.h"
#include "platform/random.h"
#include "race/frame_time.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "race/replay_state.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_car.h"
#include "vehicles/car.h"
#include "vehicles/car_crash.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

enum : int32_t {
    kBodyCar = 1,
    kBodyTraffic = 2,
    kBodyStatic = 3,
    kBodyProp = 4,
    kBodyTrailer = 5,
    kBodyTrain = 6,
    kBodyHelicopter = 7,
};

// Compared with a squared relative speed, so the limit is 7 m/s and no root is needed.
constexpr float kHardContactSpeedSq = 49.0f;
constexpr float kGentleSpeed = 0.6f;
// The three impact limits apply to the closing speed divided by the tunable ExplosionSpeed: 1.0 is
// a hit at exactly that speed, 0.5 one at half of it.
constexpr float kImpactReact = 0.2f;
constexpr float kImpactTearOff = 0.5f;
constexpr float kImpactHit = 1.0f;

// A contact side without a body counts as static, so the callers can compare kinds without testing
// the pointer first.
int32_t KindOf(const RigidBody* body) {
    return body != nullptr ? body->kind : kBodyStatic;
}

// The prop handler calls this with bodies of other kinds too and relies on null to go on to its
// next case.
Car* CarOf(RigidBody* body) {
    return body != nullptr ? CarOfBody(*body) : nullptr;
}

TrafficCar* TrafficOf(RigidBody* body) {
    return body != nullptr ? TrafficCarOfBody(*body) : nullptr;
}

LooseProp* PropOf(RigidBody* body) {
    return body != nullptr && body->kind == kBodyProp ? LoosePropOfBody(RaceLooseProps, *body) : nullptr;
}

Trailer* TrailerOf(RigidBody* body) {
    return body != nullptr && body->kind == kBodyTrailer ? TrailerOfBody(*body) : nullptr;
}

// The traffic car that tows a trailer: the first body of its coupling while
// the coupling holds and that body is a traffic car.
TrafficCar* TrafficTractorOf(const Trailer& trailer) {
    const Joint* coupling = trailer.Coupling;
    if (coupling == nullptr || coupling->enabled == 0) return nullptr;
    return coupling->bodyA != nullptr && coupling->bodyA->kind == kBodyTraffic ? TrafficOf(coupling->bodyA)
                                                                               : nullptr;
}

bool ByComputer(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

// Positive while the bodies approach. Flip negates both factors, so the value is the same in
// either orientation of the report.
float ClosingSpeed(const CrashReport& r) {
    return -Dot(r.RelativeVelocity, r.Normal);
}

float ImpactOf(float vn) {
    return vn / Tunables().ExplosionSpeed;
}

// The hit-point rule: f = min(m x km/h x 0.000005, 1) (times 0.6 for
// traffic), from the current hit points above 20 km/h, else from the full
// ones; the points lost.
int32_t LoseHitPointsAt(int32_t& hitPoints, int32_t fullHitPoints, float mass, float speedKmh, float share) {
    // Example with share 1: 1000 kg at 100 km/h gives f of about 0.5, so 81 points become 40 and
    // 41 are lost. At 10 km/h f is about 0.05 and is taken from the full points: with 100 full and
    // 80 left the result is about 95, which is not below 80, so nothing is lost. Repeated slow
    // knocks therefore cannot wear a body down step by step.
    if (hitPoints <= 0) return 0;
    const float f = std::min(mass * speedKmh * 0.000005f, 1.0f) * share;
    const int32_t base = speedKmh > 20.0f ? hitPoints : fullHitPoints;
    // Rounding down makes a light but fast hit cost a whole point: 10 points with f = 0.01 give
    // 9.9, hence 9.
    const int32_t next = static_cast<int32_t>(std::floor((1.0f - f) * static_cast<float>(base)));
    if (next >= hitPoints) return 0;
    const int32_t lost = hitPoints - next;
    hitPoints = next;
    return lost;
}

void CreditSlot(int32_t slot, int32_t points, const CrashResponseLinks& links) {
    // A slot of -1 means that nobody is to blame. The points are then credited to no one, though
    // the caller has already taken them from the body that was hit.
    if (slot < 0 || slot >= kMaxCars || points <= 0) return;
    AddDamageCaused(points, Cars()[slot], links.Statistics);
}

// The contact point in metres as the sound places it.
void PlaceVoice(int32_t voice, const CrashReport& r) {
    SoundSystem::SetVoicePosition(voice, r.Position.x, r.Position.y, r.Position.z);
}

// The pitch and the split-screen listener come from the sounds' own stream:
// they are drawn only when a voice was free, which the mixer decides in real
// time, so the race's own sequence must not depend on them.
float CrashPitch() {
    // The range is 0.9 to 1.098, in 100 steps of 0.002.
    return 0.9f + static_cast<float>(SoundSystem::VariationRandom() % 100u) * 0.002f;
}

// The crash sound of two vehicles. listener: the car whose slot is the
// split-screen listener; chooseListener: car and car (a further draw picks
// A or B); noListener: traffic and traffic.
enum class Listener { OfCar, ChooseAB, None };
void VehicleCrashSound(const CrashReport& r, float cap, Listener mode, const Car* car, const Car* carA,
                       const Car* carB) {
    const float vn = std::fabs(ClosingSpeed(r));
    if (vn <= kGentleSpeed) return;
    // Drawn from the race's own sequence before a voice is asked for, so the sequence advances by
    // one step whether or not the mixer has a voice free. Moving it below the voice test would
    // make the race depend on the sound.
    const uint32_t state = SimpleRandomStep();
    const int32_t pick = static_cast<int32_t>((state >> 12) % 3u);
    const int32_t sample = CurrentRaceSamples().samples[CrashSample(false, vn, pick)];
    // The factor is 1/30: a cap of 1 is reached at 30 m/s, a cap of 0.5 already at 15 m/s.
    const float v = std::min(vn * 0.033333335f, cap);
    const int32_t voice = SoundSystem::PlaySampleIfSpare(sample, 0, 2);
    if (voice < 0) return;
    if (RaceInfo.SplitScreen != 0) {
        if (mode == Listener::ChooseAB) {
            const uint32_t q = SoundSystem::VariationRandom() / 7u;
            car = (q & 1u) != 0 ? carA : carB;
        }
        if (mode != Listener::None && car != nullptr) SoundSystem::SetVoiceListener(voice, car->Slot + 1);
    }
    if (!Config.SoundEnable) return;
    PlaceVoice(voice, r);
    SoundSystem::SetVoiceVolume(voice,
                                SampleVolumes.Volumes.KollAutoAuto * SoundLevels.EffectLevel.load() * v);
    SoundSystem::SetVoiceDistance(voice, 30.0f);
    SoundSystem::SetVoicePitch(voice, CrashPitch());
}

float SpeakerLevel() {
    // Converts hundredths of a decibel to a linear factor: 0 gives 1, -2000 (20 dB down) gives
    // 0.1.
    return std::pow(10.0f, static_cast<float>(SoundLevels.SpeakerMillibels.load()) / 2000.0f);
}

// The contact clocks and timers of step 5 for one car; false when its
// shield ends the callback.
bool CountContactTime(Car& car, const RigidBody& body, const CrashReport& r, float dt) {
    // The contact's offset from the car's centre, projected on the third row of its rotation,
    // decides between front and rear; an offset of exactly zero counts as rear. Every reported
    // contact adds its own share, so two contacts in one step add twice.
    const float d = Dot(r.Position - body.position, Row(body.rotation, 2));
    if (d > 0.0f)
        car.FrontContactTime += 2.0f * dt;
    else
        car.RearContactTime += 2.0f * dt;
    car.ContactTime += 2.0f * dt;
    if (car.ScoringHold != 0) {
        // While ScoringHold is set, a contact counts only if the window is still open, and then it
        // reopens the window to its full 1.0. With the window run out the caller stops before any
        // damage, points or sound.
        if (car.ScoringWindow <= 0.0f) return false;
        car.ScoringWindow = 1.0f;
    }
    return true;
}

// Tears a trailer off its traffic tractor: the coupling lets go from the
// next physics step on, and the traffic hears of it.
void TearOffTrailer(Trailer& trailer, const TrafficCar& tractor, const CrashResponseLinks& links) {
    // A coupling that has already let go returns here, so the traffic gets the release event once
    // and not again with each later hit.
    if (trailer.Coupling == nullptr || trailer.Coupling->enabled == 0) return;
    trailer.Coupling->enabled = 0;
    if (links.Traffic != nullptr)
        links.Traffic->OnVehicleEvent(tractor.Index, kVehicleCouplingReleased, 0.0f, 0);
}

// A traffic car's reaction to a hit by a car (on itself or on the trailer it
// tows); the car's action-replay chain. A hit above impact 0.5 tears the
// towed trailer off; countHit: the hit counts in the player's statistic of
// traffic cars hit.
void TrafficHitBy(TrafficCar& traffic, Car& car, float vn, Trailer* towed, bool countHit,
                  const CrashResponseLinks& links) {
    const float impact = ImpactOf(vn);
    // Written as a negated test so that a NaN, as from 0 divided by a zero ExplosionSpeed, also
    // counts as no reaction.
    if (!(impact > kImpactReact)) return;
    // Impact 0.5 gives 2.5. A positive SmokeTime also marks the car as recently hit:
    // OnPhysicsContact drops a contact between two traffic cars that both have none, and
    // DistributeCrashImpulse tests it before it damages traffic against something static.
    traffic.SmokeTime = impact * 3.0f + 1.0f;
    // The latest car to hit takes over the blame. Points lost in later knocks with traffic or
    // props are credited through this slot.
    traffic.Offender = car.Slot;
    // Body positions are in metres, the stored point in game units, ten to the metre.
    traffic.OffenderPoint[0] = car.Body.position.x * 10.0f;
    traffic.OffenderPoint[1] = car.Body.position.y * 10.0f;
    traffic.OffenderPoint[2] = car.Body.position.z * 10.0f;
    traffic.OffenderTime = CurrentRaceState().RaceClock;
    traffic.HitFlag = 1;
    // Four points for each m/s, rounded down: 12.3 m/s gives 49.
    const int32_t score = static_cast<int32_t>(std::floor(vn * 4.0f));
    // A negative clock means that no chain is running. The first hit then starts one, with this
    // traffic car as its victim and its place and time stored; later hits add to the count and
    // score but leave the first victim in place.
    if (car.ReplayClock < 0.0f) {
        car.ReplayClock = 0.0f;
        car.ReplayHits = 1;
        car.ReplayVictim = &traffic.Body;
        car.ReplayScore = score;
        std::copy_n(traffic.OffenderPoint, 3, car.ReplayVictimPos);
        car.ReplayVictimTime = traffic.OffenderTime;
        car.ReplayMark = -1.0f;
        car.ReplayMomentTime = CurrentReplayState().RaceClock;
    } else {
        car.ReplayHits += 1;
        car.ReplayScore += score;
    }
    if (countHit && !ByComputer(car) && RaceInfo.SplitScreen == 0 && links.Statistics != nullptr &&
        links.Statistics->TrafficHit != nullptr)
        *links.Statistics->TrafficHit += 1;
    // Both limits are exclusive and build on each other: a hit above 1.0 first tears the trailer
    // off and then also reaches OnHit.
    if (impact > kImpactTearOff && towed != nullptr) TearOffTrailer(*towed, traffic, links);
    if (impact > kImpactHit) traffic.OnHit(vn, &car, CurrentRaceState().RaceClock);
}

// ---- The pair handlers ----

void OnLoosePropContact(const CrashReport& r, RigidBody* other, RigidBody* propBody,
                        const CrashResponseLinks& links) {
    LooseProp* prop = PropOf(propBody);
    if (prop == nullptr) return;
    const float vn = ClosingSpeed(r);
    const float speedKmh = Length(r.RelativeVelocity) * 3.6f;
    int32_t sample = -1;
    float volume = 0.0f;
    if (other != nullptr) {
        // The sum starts with the prop's own loss; the traffic and towed-trailer cases add what
        // their body lost, so one contact credits both sides to the same owner.
        int32_t lost = LoseHitPointsAt(prop->pointsLeft, prop->points, other->mass, speedKmh, 1.0f);
        if (Car* car = CarOf(other)) {
            // A car takes the prop over even if another car owned it. The traffic case below fills
            // in an owner only where there is none.
            prop->owner = car->Slot;
        } else if (TrafficCar* traffic = TrafficOf(other)) {
            lost +=
                LoseHitPointsAt(traffic->PointsLeft, traffic->PointsValue, prop->body.mass, speedKmh, 0.6f);
            if (prop->owner < 0) prop->owner = traffic->Offender;
        } else if (LooseProp* second = PropOf(other)) {
            LoseHitPointsAt(second->pointsLeft, second->points, prop->body.mass, speedKmh, 1.0f);
            // Between two props the blame flows from the one that has an owner to the one that has
            // none; if both have one, each keeps its own.
            if (prop->owner < 0)
                prop->owner = second->owner;
            else if (second->owner < 0)
                second->owner = prop->owner;
        } else if (Trailer* trailer = TrailerOf(other)) {
            RigidBody* tractor = trailer->Coupling != nullptr ? trailer->Coupling->bodyA : nullptr;
            const int32_t tractorKind = tractor != nullptr ? tractor->kind : 0;
            // Behind a traffic car the trailer loses points and the prop may inherit that car's
            // offender. Behind a race car the trailer's points stay as they are and the prop
            // passes to the towing car.
            if (TrafficCar* truck = tractorKind == kBodyTraffic ? TrafficOf(tractor) : nullptr) {
                lost += LoseHitPointsAt(trailer->HitPoints, trailer->FullHitPoints, prop->body.mass, speedKmh,
                                        0.6f);
                if (prop->owner < 0) prop->owner = truck->Offender;
            } else if (const Car* tower = tractorKind == kBodyCar ? CarOf(tractor) : nullptr) {
                prop->owner = tower->Slot;
            }
        }
        // Must come after the ownership is settled: a prop with owner -1 that is touched by the
        // car in slot 2 credits this very hit to slot 2.
        CreditSlot(prop->owner, lost, links);
        if (prop->hitSound >= 0 && std::fabs(vn) > 0.6f) {
            // The root lifts quiet hits: 12.5 m/s gives 0.25 and a factor of 0.5, and 50 m/s or
            // more gives the full volume.
            const float v = std::min(std::fabs(vn) * 0.02f, 1.0f);
            sample = prop->hitSound;
            volume = std::sqrt(v) * SampleVolumes.Volumes.PyloneKicksound * SoundLevels.EffectLevel.load();
        }
    } else {
        // Against something static the prop's mass plays no part. At 50 km/h f is 0.25, so 30
        // points become 22 and 8 are lost; from 200 km/h on, one hit takes all that is left.
        const float f = std::min(speedKmh * 0.005f, 1.0f);
        int32_t lost = 0;
        if (prop->pointsLeft > 0) {
            const int32_t base = speedKmh > 20.0f ? prop->pointsLeft : prop->points;
            const int32_t next = static_cast<int32_t>(std::floor((1.0f - f) * static_cast<float>(base)));
            if (next < prop->pointsLeft) {
                lost = prop->pointsLeft - next;
                prop->pointsLeft = next;
            }
        }
        // The owner is the one left by an earlier hit, so a prop knocked away by a car still pays
        // that car when it lands.
        CreditSlot(prop->owner, lost, links);
        if (prop->secondHitSound >= 0 && std::fabs(vn) > 0.9f) {
            const float v = std::sqrt(std::min(std::fabs(vn) * 0.02f, 1.0f));
            sample = prop->secondHitSound;
            volume = SampleVolumes.Volumes.PyloneBouncing * SpeakerLevel() * v;
        }
    }
    // Stays at -1 when the prop has no sound for this case or the hit was too gentle.
    if (sample < 0) return;
    const int32_t voice = SoundSystem::PlaySampleIfSpare(sample, 0, 2);
    if (voice < 0) return;
    // Listener numbers are the slot plus one; a prop without an owner goes to listener 1.
    if (RaceInfo.SplitScreen != 0)
        SoundSystem::SetVoiceListener(voice, prop->owner >= 0 ? prop->owner + 1 : 1);
    if (!Config.SoundEnable) return;
    PlaceVoice(voice, r);
    SoundSystem::SetVoiceVolume(voice, volume);
    SoundSystem::SetVoiceDistance(voice, prop->boxRadius * 0.5f + 6.0f);
    SoundSystem::SetVoicePitch(voice, CrashPitch());
}

void OnCarStaticContact(const CrashReport& r, Car& car) {
    const float vn = ClosingSpeed(r);
    // Leaves before the impact sum as well as the sound, so rolling and light scraping add nothing
    // to either. It also keeps the argument of the root below positive.
    if (vn <= 1.0f) return;
    if (car.Speed > 7.0f) car.StaticImpactSum += vn;
    const int32_t sample = CurrentRaceSamples().samples[CrashSample(true, vn, 0)];
    // A closing speed of 8 m/s gives 7.5 / 30 = 0.25 and a factor of 0.5; the factor reaches 1 at
    // 30.5 m/s.
    const float v = std::sqrt(std::min((vn - 0.5f) * 0.033333335f, 1.0f));
    const int32_t voice = SoundSystem::PlaySampleIfSpare(sample, 0, 2);
    if (voice < 0) return;
    if (RaceInfo.SplitScreen != 0) SoundSystem::SetVoiceListener(voice, car.Slot + 1);
    if (!Config.SoundEnable) return;
    PlaceVoice(voice, r);
    SoundSystem::SetVoiceDistance(voice, 30.0f);
    SoundSystem::SetVoiceVolume(
        voice, SoundLevels.EffectLevel.load() * SampleVolumes.Volumes.KollAutoLandschaft * v);
    SoundSystem::SetVoicePitch(voice, CrashPitch());
}

void OnCarTrafficContact(const CrashReport& r, TrafficCar& traffic, Car& car,
                         const CrashResponseLinks& links) {
    const float vn = ClosingSpeed(r);
    const float speedKmh = Length(r.RelativeVelocity) * 3.6f;
    // 1.
    AddDamageCaused(LoseHitPointsAt(traffic.PointsLeft, traffic.PointsValue, car.Body.mass, speedKmh, 0.6f),
                    car, links.Statistics);
    // 2.
    TrafficHitBy(traffic, car, vn, TrailerAt(traffic.TrailerIndex), true, links);
    // 3.
    if (vn > 1.0f && car.Speed > 7.0f) car.VehicleImpactSum += vn;
    // 4.
    VehicleCrashSound(r, 1.0f, Listener::OfCar, &car, nullptr, nullptr);
}

void OnTrafficTrafficContact(const CrashReport& r, TrafficCar& a, TrafficCar& b,
                             const CrashResponseLinks& links) {
    const float vn = ClosingSpeed(r);
    const float impact = ImpactOf(vn);
    // 1.
    if (impact > kImpactReact) {
        a.SmokeTime = std::max(a.SmokeTime, impact * 3.0f);
        b.SmokeTime = std::max(b.SmokeTime, impact * 3.0f);
        // The car that sent a into b is charged for b too, provided b has no offender yet. The
        // point and time of the first hit are copied along, so b carries the same record as a.
        const int32_t s = a.Offender;
        if (s >= 0 && s < kMaxCars) {
            Car& hitter = Cars()[s];
            if (b.Offender < 0) {
                if (hitter.ReplayClock < 2.5f) {
                    hitter.ReplayHits += 1;
                    hitter.ReplayScore += static_cast<int32_t>(std::floor(vn * 4.0f));
                }
                b.Offender = s;
                std::copy_n(a.OffenderPoint, 3, b.OffenderPoint);
                b.OffenderTime = a.OffenderTime;
            }
            // The hit is reported with the car behind the crash as its cause, although that car
            // takes no part in this contact.
            if (impact > kImpactHit) a.OnHit(vn, &hitter, CurrentRaceState().RaceClock);
        }
    }
    // 2.
    const float speedKmh = Length(r.RelativeVelocity) * 3.6f;
    // Each car loses points by the other's mass and credits its own offender. As b may have
    // inherited one just above, this same contact can already pay for it.
    CreditSlot(a.Offender, LoseHitPointsAt(a.PointsLeft, a.PointsValue, b.Body.mass, speedKmh, 0.6f), links);
    CreditSlot(b.Offender, LoseHitPointsAt(b.PointsLeft, b.PointsValue, a.Body.mass, speedKmh, 0.6f), links);
    // 3.
    if (RaceInfo.SplitScreen == 0) VehicleCrashSound(r, 0.5f, Listener::None, nullptr, nullptr, nullptr);
}

// Note the order of the arguments: b is body B of the report and a is body A. Both have the same
// type, so swapped arguments would compile and mix up the cars and velocities in the collision
// record.
void OnCarCarContact(const CrashReport& r, Car& b, Car& a) {
    const float vn = ClosingSpeed(r);
    // 1.
    NotifyObjectivesOfCollision(a.Slot, b.Slot, std::fabs(vn), Cars());
    // 2.
    if (vn > kGentleSpeed) RecordCarCollision(b, a, a.Body.velocity, b.Body.velocity, vn);
    // 3.
    VehicleCrashSound(r, 0.5f, Listener::ChooseAB, nullptr, &a, &b);
    // 4.
    if (RaceInfo.HitCountMode == 0) return;
    a.InCarContact = 1;
    // The slots index the hit tables below, so they are kept within the array.
    const int32_t sa = std::clamp(a.Slot, 0, kMaxCars - 1);
    const int32_t sb = std::clamp(b.Slot, 0, kMaxCars - 1);
    // A pair counts again only after its timer has run down from 1.0, so one long scrape is not
    // counted with every contact. Both cars must be moving and one of them must be the target car.
    if (!(a.OpponentHitTimer[sb] <= 0.0f) || !(std::fabs(vn) > kGentleSpeed) || !(a.Speed > 1.0f) ||
        !(b.Speed > 1.0f) || (RaceInfo.HitCountTargetCar != a.Slot && RaceInfo.HitCountTargetCar != b.Slot))
        return;
    // Counters and timers are set on both sides. That is why testing a's timer alone is enough,
    // whichever car comes as a the next time.
    a.OpponentHits[sb] += 1;
    b.OpponentHits[sa] += 1;
    a.OpponentHitTimer[sb] = 1.0f;
    b.OpponentHitTimer[sa] = 1.0f;
    const int32_t viewed = Cars().ViewCar;
    // The hit has counted by now; only the signal is kept for a view that follows one of the two
    // cars.
    if (viewed != a.Slot && viewed != b.Slot) return;
    const int32_t voice = SoundSystem::PlaySampleIfSpare(CurrentRaceSamples().samples[kRaceWaypoint], 0, 2);
    if (voice < 0 || !Config.SoundEnable) return;
    PlaceVoice(voice, r);
    SoundSystem::SetVoiceVolume(voice, SampleVolumes.Volumes.Signal * SoundLevels.EffectLevel.load());
    SoundSystem::SetVoiceDistance(voice, 30.0f);
}

void OnCarTrailerContact(const CrashReport& r, Car& car, Trailer& trailer, const CrashResponseLinks& links) {
    const float vn = ClosingSpeed(r);
    // 1. Its tractor: a traffic car while the coupling holds, else the car
    // that tows it; none once it was torn off.
    TrafficCar* truck = nullptr;
    Car* tower = nullptr;
    if (const Joint* coupling = trailer.Coupling; coupling != nullptr && coupling->enabled != 0) {
        // Both bodies are searched for a traffic car before either is tried as a race car, so the
        // result does not depend on the order of the bodies in the coupling.
        for (RigidBody* body : {coupling->bodyA, coupling->bodyB}) {
            if (truck == nullptr && body != nullptr && body->kind == kBodyTraffic) truck = TrafficOf(body);
        }
        for (RigidBody* body : {coupling->bodyA, coupling->bodyB}) {
            if (truck == nullptr && tower == nullptr && body != nullptr && body->kind == kBodyCar)
                tower = CarOf(body);
        }
    }
    if (truck != nullptr) {
        // 2.
        const float speedKmh = Length(r.RelativeVelocity) * 3.6f;
        AddDamageCaused(
            LoseHitPointsAt(trailer.HitPoints, trailer.FullHitPoints, car.Body.mass, speedKmh, 0.6f), car,
            links.Statistics);
        // The trailer is passed as the towed one, so an impact above 0.5 tears it off here. The
        // hit is not counted as a traffic car hit.
        TrafficHitBy(*truck, car, vn, &trailer, false, links);
    } else if (tower != nullptr && trailer.Body.mass > 0.0f) {
        // 3. The impulse reaches the towing car through the coupling.
        tower->ApplyImpactWear(r.Impulse * (10.0f / trailer.Body.mass), Switches.DamageEnabled,
                               CurrentRaceLoad().Damage);
    }
    // 4.
    if (vn > 1.0f && car.Speed > 7.0f) car.VehicleImpactSum += vn;
    // 5.
    VehicleCrashSound(r, 1.0f, Listener::OfCar, &car, nullptr, nullptr);
}

// Step 4 of the callback for one body of the pair: a trailer that a traffic
// car tows tells the traffic it was touched by the other body.
void TellTractorOfTouch(RigidBody* body, RigidBody* other, int32_t otherKind, float speed,
                        const CrashResponseLinks& links) {
    // Called once for each body of the pair, so both are told when two towed trailers touch.
    Trailer* trailer = TrailerOf(body);
    if (trailer == nullptr || links.Traffic == nullptr) return;
    const TrafficCar* truck = TrafficTractorOf(*trailer);
    // A trailer touching its own tractor is no event for the traffic.
    if (truck == nullptr || &truck->Body == other) return;
    links.Traffic->OnVehicleEvent(truck->Index, kVehicleTrailerTouched, speed,
                                  GetContactPartyClass(otherKind, other));
}

}  // namespace

// Turns the vectors round but leaves BodyA, BodyB and the position as they are. Callers must
// therefore hand the bodies to the handlers themselves and not read them from a flipped report.
void CrashReport::Flip() {
    Impulse = -Impulse;
    RelativeVelocity = -RelativeVelocity;
    Normal = -Normal;
    Drift = -Drift;
}

CrashReport MakeCrashReport(const ContactReport& report) {
    CrashReport r;
    r.BodyA = report.bodyA;
    r.BodyB = report.bodyB;
    r.Position = report.point;
    r.Impulse = report.impulse;
    r.RelativeVelocity = report.approachVelocity;
    // The physics' normal points from body A into body B; the responses
    // take it from B towards A, along the impulse A receives, so that the
    // closing speed is positive when the bodies move into each other.
    r.Normal = -report.normal;
    // The sliding part of the approach: the crash records keep its
    // component across the normal.
    r.Drift = report.approachVelocity;
    return r;
}

int32_t CrashSample(bool againstStatic, float closingSpeed, int32_t pick) {
    if (againstStatic) return closingSpeed < 16.0f ? kRaceHitStoneLow : kRaceHitStoneHigh;
    // Relies on the three low and the three high samples having consecutive numbers: 14 m/s with
    // pick 2 gives kRaceCarCarHigh1 + 2.
    return (closingSpeed < 12.0f ? kRaceCarCarLow1 : kRaceCarCarHigh1) + std::clamp(pick, 0, 2);
}

int32_t GetContactPartyClass(int32_t kind, const RigidBody* body) {
    switch (kind) {
        case kBodyCar: {
            // Only a computer-driven car is class 3. A player's car shares class 1 with the
            // traffic, and so does a car body for which no car is found.
            const Car* car = body != nullptr ? CarOfBody(*body) : nullptr;
            return car != nullptr && ByComputer(*car) ? 3 : 1;
        }
        case kBodyTraffic:
            return 1;
        case kBodyStatic:
            return 0;
        case kBodyProp:
            return 4;
        case kBodyTrailer:
            return 5;
        case kBodyTrain:
        case kBodyHelicopter:
            return 6;
        default:
            return 0;
    }
}

// Collected anew for each call, so the clock, the damage switch and the replay state are those of
// the moment of contact.
CrashContext RaceCrashContext() {
    CrashContext context;
    context.RaceClock = CurrentRaceState().RaceClock;
    context.DamageOn = Switches.DamageEnabled;
    const RaceFrameContext frame = RaceFrameContextOf(0.0f);
    context.Replay = frame.ReplayNow();
    context.Props = &RaceLooseProps;
    context.Frame = frame.VehiclesNow();
    return context;
}

void DistributeCrashImpulse(const CrashReport& r, const CrashResponseLinks& links) {
    const int32_t kindA = KindOf(r.BodyA);
    const int32_t kindB = KindOf(r.BodyB);
    Car* carA = kindA == kBodyCar ? CarOf(r.BodyA) : nullptr;
    Car* carB = kindB == kBodyCar ? CarOf(r.BodyB) : nullptr;
    // 1.
    float fA = 1.0f;
    float fB = 1.0f;
    // The factor applies only between one player's car and one computer car, and scales what the
    // computer car receives; two cars of the same sort keep 1.0.
    if (carA != nullptr && carB != nullptr && RaceInfo.DestructionMode != 0 &&
        ByComputer(*carA) != ByComputer(*carB)) {
        if (ByComputer(*carA))
            fA = RaceInfo.DestroyDamageFactor;
        else
            fB = RaceInfo.DestroyDamageFactor;
    }
    // 2.
    CrashInfo info;
    info.Normal = r.Normal;
    // Takes the part along the normal out of the drift, which needs a normal of length 1: drift
    // (3, 4, 0) with normal (0, 1, 0) leaves (3, 0, 0).
    info.Tangent = r.Drift - r.Normal * Dot(r.Drift, r.Normal);
    const Vec3 p = r.Position * 10.0f;
    const CrashContext context = RaceCrashContext();
    // 3. and 4.
    const auto crash = [&](RigidBody* body, Car* car, float sign, float factor, bool staticOther) {
        if (body == nullptr) return;
        // An offset from the body's centre in game units, still along the world's axes. The lambda
        // rewrites this and DeltaV for each body, while Normal and Tangent stay those of the
        // report.
        info.LocalPoint = p - body->position * 10.0f;
        if (car != nullptr) {
            if (car->MassCopy <= 0.0f) return;
            // The impulse is the one body A receives, so B gets it with sign -1. An impulse of
            // 2000 on a mass of 1000 is 2 m/s, or 20 in game units for A and -20 for B. The mass
            // is tested first because it divides.
            info.DeltaV = r.Impulse * (factor * 10.0f * sign / car->MassCopy);
            // Cars out of the race or held at the start take no crash damage, though their partner
            // still gets its share.
            if ((car->Flags & (kCarOutOfRace | kCarHeldAtStart)) == 0) car->ApplyCrash(info, context);
        } else if (TrafficCar* traffic = body->kind == kBodyTraffic ? TrafficOf(body) : nullptr) {
            // Traffic that merely rubs against something static is left alone unless an earlier
            // hit still makes it smoke.
            if (staticOther && traffic->SmokeTime <= 0.0f) return;
            if (traffic->Mass <= 0.0f) return;
            info.DeltaV = r.Impulse * (10.0f * sign / traffic->Mass);
            traffic->ReportCollision(info, context, links.Traffic);
        } else if (Trailer* trailer = TrailerOf(body)) {
            if (body->mass <= 0.0f) return;
            info.DeltaV = r.Impulse * (10.0f * sign / body->mass);
            // Dents are held off while this timer runs; a trailer takes no other damage here.
            if (trailer->DentHoldOff <= 0.0f)
                DeformBodyMesh(info, trailer->Deformation, false, false, context);
        }
    };
    crash(r.BodyA, carA, 1.0f, fA, kindB == kBodyStatic);
    crash(r.BodyB, carB, -1.0f, fB, false);
}

// The order matters: the clocks and events of steps 2 to 4 happen for every contact, even one that
// step 5 ends. The report may be flipped in place, so the caller must not count on its orientation
// afterwards.
void OnPhysicsContact(CrashReport& r, const CrashResponseLinks& links) {
    // 1.
    const int32_t kindA = KindOf(r.BodyA);
    const int32_t kindB = KindOf(r.BodyB);
    Car* carA = kindA == kBodyCar ? CarOf(r.BodyA) : nullptr;
    Car* carB = kindB == kBodyCar ? CarOf(r.BodyB) : nullptr;
    // 2.
    if (carA != nullptr) {
        (kindB == kBodyStatic ? carA->SinceStaticContact : carA->SinceBodyContact) = 0.0f;
        carA->DamagePointsPending = 1;
    }
    if (carB != nullptr) {
        (kindA == kBodyStatic ? carB->SinceStaticContact : carB->SinceBodyContact) = 0.0f;
        carB->DamagePointsPending = 1;
    }
    // 3.
    TrafficCar* trafficA = kindA == kBodyTraffic ? TrafficOf(r.BodyA) : nullptr;
    TrafficCar* trafficB = kindB == kBodyTraffic ? TrafficOf(r.BodyB) : nullptr;
    if ((trafficA != nullptr || trafficB != nullptr) && links.Traffic != nullptr) {
        // The magnitude is used because the same speed is told to both sides.
        const float s = std::fabs(ClosingSpeed(r));
        if (trafficA != nullptr)
            links.Traffic->OnVehicleEvent(trafficA->Index, kVehicleContact, s,
                                          GetContactPartyClass(kindB, r.BodyB));
        if (trafficB != nullptr)
            links.Traffic->OnVehicleEvent(trafficB->Index, kVehicleContact, s,
                                          GetContactPartyClass(kindA, r.BodyA));
    }
    // 4.
    if (kindA == kBodyTrailer || kindB == kBodyTrailer) {
        const float s = std::fabs(ClosingSpeed(r));
        TellTractorOfTouch(r.BodyA, r.BodyB, kindB, s, links);
        TellTractorOfTouch(r.BodyB, r.BodyA, kindA, s, links);
    }
    // 5.
    const float dt = CurrentFrameTime().FrameTime;
    // Two traffic cars that nobody has hit end here: the traffic has had its events, but there is
    // no damage, blame or sound.
    if (trafficA != nullptr && trafficB != nullptr && trafficA->SmokeTime <= 0.0f &&
        trafficB->SmokeTime <= 0.0f)
        return;
    if (carA != nullptr && carB != nullptr) {
        // Must run before CountContactTime: a player's touch opens the window of a held car, which
        // then passes the shield test below in this same contact.
        if (!ByComputer(*carA) && carB->ScoringHold != 0) carB->ScoringWindow = 1.0f;
        if (!ByComputer(*carB) && carA->ScoringHold != 0) carA->ScoringWindow = 1.0f;
        if (LengthSquared(r.RelativeVelocity) > kHardContactSpeedSq)
            carA->HardContactTimer = carB->HardContactTimer = 1.0f;
        if (!ByComputer(*carA)) {
            carB->SincePlayerContact = 0.0f;
            // A wrecked car gets its contact clock reset but not the flag.
            if (carB->Wrecked == 0) carB->PlayerContactFlag = 1.0f;
        }
        if (!ByComputer(*carB)) {
            carA->SincePlayerContact = 0.0f;
            if (carA->Wrecked == 0) carA->PlayerContactFlag = 1.0f;
        }
    }
    // A shield on either car ends the contact for both. If A's shield holds, B's contact times are
    // not counted.
    if (carA != nullptr && !CountContactTime(*carA, *r.BodyA, r, dt)) return;
    if (carB != nullptr && !CountContactTime(*carB, *r.BodyB, r, dt)) return;
    // 6.
    DistributeCrashImpulse(r, links);
    // 7.
    if (kindA == kBodyProp) {
        OnLoosePropContact(r, r.BodyB, r.BodyA, links);
    } else if (kindB == kBodyProp) {
        // A copy is flipped so that the tests further down still see the report as it came. If
        // both bodies are props, A is handled as the prop and B as the other body.
        CrashReport flipped = r;
        flipped.Flip();
        OnLoosePropContact(flipped, r.BodyA, r.BodyB, links);
    }
    if (carA != nullptr && kindB == kBodyStatic) {
        OnCarStaticContact(r, *carA);
    } else if (carA != nullptr && trafficB != nullptr) {
        OnCarTrafficContact(r, *trafficB, *carA, links);
    } else if (trafficA != nullptr && carB != nullptr) {
        // The handler wants the car's view of the contact, so the report is turned round when the
        // car is body B.
        r.Flip();
        OnCarTrafficContact(r, *trafficA, *carB, links);
    } else if (trafficA != nullptr && trafficB != nullptr) {
        OnTrafficTrafficContact(r, *trafficA, *trafficB, links);
    } else if (carA != nullptr && carB != nullptr) {
        OnCarCarContact(r, *carB, *carA);
    } else if (Trailer* trailerB = carA != nullptr ? TrailerOf(r.BodyB) : nullptr) {
        OnCarTrailerContact(r, *carA, *trailerB, links);
    } else if (Trailer* trailerA = carB != nullptr ? TrailerOf(r.BodyA) : nullptr) {
        r.Flip();
        OnCarTrailerContact(r, *carB, *trailerA, links);
    }
}

void RaceContactHandler::OnContactReport(const ContactReport& report) {
    // The report and the links are built for this one call, so the traffic manager is looked up
    // anew each time. The steps that tell the traffic test it for null first.
    CrashReport r = MakeCrashReport(report);
    CrashResponseLinks links;
    links.Traffic = RaceTrafficManager();
    links.Statistics = statistics_;
    OnPhysicsContact(r, links);
}

RaceContactHandler& GameContactHandler() {
    // Created at the first call and then kept, so every caller gets the same handler with the same
    // statistics pointer.
    static RaceContactHandler handler;
    return handler;
}

}  // namespace bm
