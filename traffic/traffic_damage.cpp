/*
 * Turns hits and blasts on traffic cars into dents, lost wheels, explosions and fire. OnHit,
 * CheckExplosionHit and RequestTrafficExplosion only start a countdown in DestructionDelay;
 * UpdateDestruction runs it down and sets off the explosion, which marks the car wrecked and
 * starts its BurnTime. UpdateWheelDamage reads the wheels' bump-stop impulses, and
 * UpdateTrafficEffects draws smoke or fire from SmokeTime and BurnTime. The stages share no state
 * but the fields of the car, its trailer and their models, and they tell the traffic manager what
 * happened through OnVehicleEvent.
 */
#include "traffic/traffic_damage.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

#include "effects/clouds.h"
#include "effects/explosions.h"
#include "physics/loose_props.h"
#include "physics/rigid_body.h"
#include "platform/random.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_types.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_contact_state.h"
#include "vehicles/trailers.h"
#include "world/model_records.h"
#include "world/model_table.h"
#include "world/scenario_tables.h"

namespace bm {

namespace {

constexpr float kLightHitDelay = 0.75f;  // plus up to 0.5 s
constexpr float kHardHitDelay = 0.1f;
constexpr float kStandingDelay = 0.5f;  // a car that has come to rest explodes sooner
constexpr float kReplayMarkSpacing = 30.0f;
constexpr float kWreckBreak = 105.0f;  // breaks every breakable body part off
constexpr float kBlastDrop = 2.0f;     // game units below the car
constexpr float kCarBlastSize = 5.0f;
constexpr float kTankBlastSize = 8.0f;
constexpr float kDeepDent = 1500.0f;
constexpr float kBendThreshold = 0.034906585f;  // 2 degrees
constexpr float kBendLimit = 0.17453294f;       // 10 degrees
constexpr uint32_t kDummyFirePoint = 16;
// The fire and smoke per particle detail 0 ... 3 (higher detail, shorter
// intervals).
constexpr float kFireRate[4] = {1.25f, 1.0f, 0.75f, 0.5f};
constexpr uint32_t kSmokeGrey = 0xD8D8D8u;
constexpr uint32_t kFireColour = 0xFFA020u;
constexpr uint32_t kFireSmokeColour = 0x101010u;
constexpr int32_t kCloudSmoke = 1;
constexpr int32_t kCloudFire = 8;

// Gives 10 to 15 seconds; car and trailer draw separately, so they need not burn out together.
float BurnTimeDraw() {
    return 10.0f + SimpleRandomFloat() * 5.0f;
}

// Events go out under the car's index even when they concern its trailer; without a listener they
// are dropped.
void Report(const TrafficDamageLinks& links, const TrafficCar& car, int32_t code, float value,
            int32_t extra) {
    if (links.Events != nullptr) links.Events->OnVehicleEvent(car.Index, code, value, extra);
}

// The explosion of the car's trailer: the points it adds.
int32_t ExplodeTrailer(TrafficCar& car, Trailer& trailer, const TrafficStepContext& step) {
    // The body's position is in metres, hence the factor 10 to game units before the blast is
    // lowered.
    float at[3];
    StoreVec3(trailer.Body.position * 10.0f, at);
    at[1] -= kBlastDrop;
    const char* name = trailer.Type != nullptr ? trailer.Type->Name : "";
    if (strcasecmp(name, "tankaufl") == 0)
        AddVehicleExplosion(at, trailer.Body.rotation.m, kTankBlastSize, ExplosionProgram::Large, 0.0f);
    else
        AddExplosion(at, trailer.Body.rotation.m, kCarBlastSize, ExplosionProgram::Small, 0.0f);
    trailer.BurnTime = BurnTimeDraw();
    trailer.BodyParts.Step(0.0f, kWreckBreak, trailer.WaterLevel, step.Frame);
    trailer.SwitchCollisionSet(true);
    // The release is reported only if the coupling still held, so a trailer that was torn off
    // earlier raises no second event.
    if (trailer.Coupling != nullptr && trailer.Coupling->enabled != 0) {
        trailer.Coupling->enabled = 0;
        Report(step.Damage, car, kVehicleCouplingReleased, 0.0f, 0);
    }
    // A negative remainder counts as 0, so it cannot reduce the car's own points. Zeroing
    // HitPoints keeps the trailer from being credited twice.
    const int32_t points = std::max(trailer.HitPoints, 0);
    trailer.HitPoints = 0;
    return points;
}

// Wrecked is set first, so a hit or blast that arrives from here on is turned away by OnHit and
// CheckExplosionHit. The explosion event goes out before PointsLeft is cleared, so its listener
// still sees the remaining points. Without an offender the points are cleared all the same and
// credited to nobody.
void Explode(TrafficCar& car, const TrafficStepContext& step) {
    // 1. and 2. (the statistic goes with the credit of step 8)
    car.Wrecked = 1;
    // 3.
    Report(step.Damage, car, kVehicleExploded, 0.0f, 0);
    int32_t points = std::max(car.PointsLeft, 0);
    car.PointsLeft = 0;
    // 4.
    float at[3] = {car.Position[0], car.Position[1] - kBlastDrop, car.Position[2]};
    AddExplosion(at, car.Orientation.m, kCarBlastSize, ExplosionProgram::Small, 0.0f);
    // 5.
    car.BurnTime = BurnTimeDraw();
    // 6. The loose parts fly off.
    car.Parts.Step(0.0f, kWreckBreak, car.PartsFloor, step.Frame);
    // 7.
    if (Trailer* trailer = TrailerAt(car.TrailerIndex)) points += ExplodeTrailer(car, *trailer, step);
    // 8. Credited once: what is left is 0 from now on.
    if (car.Offender >= 0 && step.Damage.Credit != nullptr)
        step.Damage.Credit->TrafficCarDestroyed(car.Offender, points);
}

// The rotation of a wheel's tilt by bend about the car's forward axis, as
// the wheel stands at its spin angle: the tilt is applied before the spin,
// so the bend is turned back by the spin first.
void BendWheel(Wheel& wheel, float spinAngle, float bend) {
    // The tilt is conjugated with the spin: r = spin(-a) * lean * spin(a). At a = 0 this is the
    // plain lean; at any other angle the lean axis is turned back with the wheel, so the same bend
    // tilts it the same way wherever it has rolled to.
    float spin[4];
    float back[4];
    float lean[4];
    QuaternionFromRotationVector(Vec3{-spinAngle, 0.0f, 0.0f}, spin);
    QuaternionFromRotationVector(Vec3{spinAngle, 0.0f, 0.0f}, back);
    QuaternionFromRotationVector(Vec3{0.0f, 0.0f, bend}, lean);
    float r[4];
    MultiplyQuaternions(spin, lean, r);
    // The result overwrites an operand here and in the next call, so MultiplyQuaternions has to
    // read its inputs before it writes.
    MultiplyQuaternions(r, back, r);
    MultiplyQuaternions(wheel.baseOrientation, r, wheel.baseOrientation);
    // Bends accumulate in baseOrientation over many steps. Rounding must not change its length,
    // because DamageWheels compares its w with a fixed limit.
    NormalizeQuaternion(wheel.baseOrientation);
}

// One vehicle's wheels (the car's or its trailer's): each attached wheel
// that took a hit leans further and comes off once it leans too far.
struct WheelSet {
    // Borrowed from the vehicle's body; the bends and the detached flag are written through it.
    Wheel* wheels = nullptr;
    int32_t count = 0;
    const float* spinAngles = nullptr;  // null: each wheel's own
    float mass = 0.0f;
    Vec3 origin;  // game units: the lost pieces fly away from it
    int32_t frontModel = -1;
    int32_t rearModel = -1;
    int32_t event = kVehicleWheelLost;
};

// Expects impulses and mass of the same vehicle, since the bend depends on their ratio. A detached
// wheel is skipped from then on, so it is reported and replaced by a loose piece once.
void DamageWheels(TrafficCar& car, const WheelSet& set, const TrafficStepContext& step) {
    // Written as a negated comparison so that a NaN mass is rejected along with zero, which would
    // break the division below.
    if (set.wheels == nullptr || !(set.mass > 0.0f)) return;
    for (int32_t i = 0; i < set.count; ++i) {
        Wheel& wheel = set.wheels[i];
        // The bend in radians is 100 * hit / mass less 2 degrees, at most 10 degrees per step.
        // With a mass of 1000, a hit of 0.3 gives 0.03 - 0.035 and does nothing, a hit of 1 gives
        // about 0.065, and a hit of 3 gives 0.265, which is cut to 0.175.
        const float hit = wheel.bumpStopImpulse;
        if (wheel.detached != 0 || !(hit > 0.0f)) continue;
        // 1. A hit below the threshold leaves the wheel as it stands.
        float bend = std::min((hit / set.mass) * 1000.0f * 0.1f - kBendThreshold, kBendLimit);
        if (!(bend > 0.0f)) continue;
        // The sign is applied after the limit, so the limit holds in both directions.
        if (wheel.worldRotation.m[1] >= 0.0f) bend = -bend;
        // 2.
        if (wheel.baseOrientation[3] > kTrafficWheelHoldW) {
            // The car keeps its spin angles in its own record, while a trailer's wheels carry
            // theirs themselves.
            const float spin = set.spinAngles != nullptr ? set.spinAngles[i] : wheel.spinAngle;
            BendWheel(wheel, spin, bend);
        }
        // 3.
        if (wheel.baseOrientation[3] > kTrafficWheelHoldW) continue;
        // Wheels 0 and 1 take the front model, and all later ones the rear model.
        const int32_t model = i < 2 ? set.frontModel : set.rearModel;
        if (step.Damage.Props != nullptr && model >= 0) {
            Mat3 turn = wheel.worldRotation;
            // Odd wheels get the model turned by half a turn. Negating two of the three axes keeps
            // the matrix a proper rotation; negating one would mirror the model.
            if ((i & 1) != 0) {
                for (int k : {0, 1, 2, 6, 7, 8})
                    turn.m[k] = -turn.m[k];
            }
            LooseProp* piece = SpawnLooseProp(*step.Damage.Props, step.ReplayClock, -1, model, -1,
                                              wheel.centre * 10.0f, Transposed(turn), 1.0f);
            if (piece != nullptr) {
                // The speed grows with the distance from the vehicle's origin: a wheel 10 game
                // units to the side leaves at 2. The vertical part is held at 0 or above so that
                // the piece is not driven into the ground.
                Vec3 away = (piece->position - set.origin) * 0.2f;
                away.y = std::max(away.y, 0.0f);
                piece->velocity = away;
                piece->angularVelocity = Vec3{};
                // Position and velocities were changed on the prop itself, so they must be copied
                // to its body to take effect in the physics.
                CopyObjectStateToBody(*piece);
            }
        }
        // The wheel comes off even when no loose piece could be made, for want of a model or a
        // free prop.
        wheel.detached = 1;
        Report(step.Damage, car, set.event, 0.0f, i);
    }
}

// Where a burning car burns: its main model's last fire point, else its
// position.
Vec3 FirePoint(const TrafficCar& car, const Model* model) {
    // Searched from the back so that the last matching dummy wins; its parameters are an offset in
    // the car's frame, turned into the world by Orientation.
    const Vec3 position = LoadVec3(car.Position);
    if (model == nullptr) return position;
    for (auto d = model->dummies.rbegin(); d != model->dummies.rend(); ++d) {
        if (d->kind == kDummyFirePoint) return position + Mul(car.Orientation, LoadVec3(d->parameters));
    }
    return position;
}

void SmokePuff(TrafficCar& car, const Model* model, const TrafficStepContext& step) {
    if (car.SmokePuffTimer > 0.0f) {
        car.SmokePuffTimer -= step.FrameTime;
        return;
    }
    const uint32_t r = SimpleRandom();
    // Faster and more heavily smoking cars puff more often. At 20 m/s with SmokeTime 5 the pause
    // is 3 - (1 + 1) * 0.333, about 2.33 s, give or take 0.1 s.
    car.SmokePuffTimer = 3.0f - (std::sqrt(car.Speed * 0.05f) + car.SmokeTime * 0.2f) * 0.333f +
                         (static_cast<float>(r % 1000u) * 0.0002f - 0.1f);
    if (model == nullptr) return;
    const uint32_t r1 = SimpleRandom();
    const uint32_t r2 = SimpleRandom();
    const float direction[3] = {0.0f, 0.0f, 0.0f};
    // Size, growth and life all shrink with SmokeTime, so the smoke thins out as it runs down. At
    // SmokeTime 5 the size lies between about 2.7 and 7.2.
    const float size = (car.SmokeTime * 0.2f + 0.2f) *
                       ((static_cast<float>(r2 % 1500u) * 0.002f + 1.5f) * 2.5f + 0.8f) * 0.5f;
    const float growth = car.SmokeTime * 1.5f;
    const float life = (car.SmokeTime * 0.2f + 0.5f) * (static_cast<float>(r1 % 1000u) * 0.002f + 0.5f);
    SpawnCloud(step.Frame.Effects, car.Position, direction, size, growth, life, kSmokeGrey, kCloudSmoke);
}

void Burn(TrafficCar& car, Model* model, const TrafficStepContext& step) {
    const float q = kFireRate[std::clamp(step.ParticleDetail, 0, 3)];
    // Rises from 0 to 1 over the last four seconds and stretches the intervals. With q = 1 flames
    // come every 0.05 s at first, every 0.125 s with 2 s left and nearly every 0.2 s at the end.
    const float late = car.BurnTime < 4.0f ? 1.0f - car.BurnTime * 0.25f : 0.0f;
    const Vec3 fire = FirePoint(car, model);
    const Vec3 right = MatrixColumn(car.Orientation.m, 0);
    const Vec3 forward = MatrixColumn(car.Orientation.m, 2);
    // 2. Fire.
    car.FireTimer -= step.FrameTime;
    // A loop rather than a single test, so a long frame emits all the flames it owes. It ends
    // because each pass adds a positive interval.
    while (car.FireTimer < 0.0f) {
        car.FireTimer += q * 0.05f + late * q * 0.15f;
        const float u1 = SimpleRandomFloat();
        const float u2 = SimpleRandomFloat();
        const float u3 = SimpleRandomFloat();
        const float u4 = SimpleRandomFloat();
        const float u5 = SimpleRandomFloat();
        const float size = 10.0f + u4 * 5.0f;
        // u1 and u3 set both the offset and the drift, so the two are linked. Larger flames start
        // lower, by two thirds of their size.
        const Vec3 p = fire + right * ((2.0f * u1 - 1.0f) * 5.0f) + forward * ((2.0f * u3 - 1.0f) * 5.0f) -
                       Vec3{0.0f, size * 0.666f, 0.0f};
        float at[3];
        StoreVec3(p, at);
        const float direction[3] = {2.0f * u1 - 1.0f, -0.5f * u2, 2.0f * u3 - 1.0f};
        SpawnCloud(step.Frame.Effects, at, direction, size, 0.0f, 1.0f + 0.5f * u5, kFireColour, kCloudFire);
    }
    // 3. Smoke.
    car.FireSmokeTimer -= step.FrameTime;
    while (car.FireSmokeTimer < 0.0f) {
        // Smoke comes at about a third of the fire's rate and spreads twice as far, up to 10 game
        // units along each axis.
        car.FireSmokeTimer += q * 0.15f + late * q * 0.35f;
        const float u1 = SimpleRandomFloat();
        const float u2 = SimpleRandomFloat();
        const float u3 = SimpleRandomFloat();
        const float u4 = SimpleRandomFloat();
        const float u = SimpleRandomFloat();
        const Vec3 p = fire + right * ((4.0f * u1 - 2.0f) * 5.0f) + forward * ((4.0f * u3 - 2.0f) * 5.0f) +
                       Vec3{0.0f, 5.0f, 0.0f};
        float at[3];
        StoreVec3(p, at);
        const float direction[3] = {4.0f * u1 - 2.0f, 2.0f + 4.0f * u2, 4.0f * u3 - 2.0f};
        SpawnCloud(step.Frame.Effects, at, direction, 5.0f + 10.0f * u4, 2.0f, 0.5f + u * 4.5f,
                   kFireSmokeColour, kCloudSmoke);
    }
    // 4. The burnt car darkens.
    if (model != nullptr && model->dirtLevel < 0.3f)
        model->dirtLevel = std::min(1.0f, model->dirtLevel + step.FrameTime * 0.5f);
    // 5.
    car.BurnTime -= step.FrameTime;
}

}  // namespace

// Gives 0 for a car without parts; the clamp keeps a bad NodeCount inside the Nodes array.
float BodyPartDamage(const BodyPartSet& parts) {
    float deepest = 0.0f;
    for (int32_t n = 0; n < std::clamp(parts.NodeCount, 0, kMaxBodyParts); ++n)
        deepest = std::max(deepest, parts.Nodes[n].DentAmount);
    return deepest;
}

void TrafficCar::ReportCollision(const CrashInfo& crash, const CrashContext& context,
                                 TrafficVehicleEvents* events) {
    // 1.
    if (NearPlayer == 0 || ReactionTimer > 0.0f) return;
    // 2.
    const float d = DeformBodyMesh(crash, Deformation, false, false, context);
    // The mesh has been dented by now, so a missing listener costs only the events. One contact
    // can raise both: a depth of 1600 on a car with parts sends the dent and then the deep dent.
    if (events == nullptr) return;
    // 3.
    if (d > 0.0f && Parts.NodeCount > 0)
        events->OnVehicleEvent(Index, kVehicleDent, BodyPartDamage(Parts), 0);
    // 4.
    if (d > kDeepDent) events->OnVehicleEvent(Index, kVehicleDeepDent, 0.0f, 0);
}

// The first hit decides: while a countdown runs, a harder hit neither shortens it nor marks a
// replay moment.
void TrafficCar::OnHit(float impact, CarContactState* offender, float clock) {
    // 1.
    if (Wrecked != 0 || DestructionDelay > 0.0f) return;
    // 2.
    if (impact < kTrafficHardHit) {
        DestructionDelay = kLightHitDelay + SimpleRandomFloat() * 0.5f;
        return;
    }
    // 3.
    DestructionDelay = kHardHitDelay;
    // Offender must already be recorded when this is called, or a hard hit leaves no replay mark.
    if (Offender < 0 || offender == nullptr || offender->ReplayVictim != &Body || Owner == nullptr) return;
    if (clock - Owner->LastReplayMarkTime > kReplayMarkSpacing) {
        offender->ReplayMark = clock;
        Owner->LastReplayMarkTime = clock;
    }
}

// Replaces any running countdown. Zero would mean that no explosion is pending, so zero and
// negative requests become 0.001 s and go off in the next update with a frame at least that long.
void RequestTrafficExplosion(TrafficCar& car, float seconds) {
    car.DestructionDelay = seconds >= 0.001f ? seconds : 0.001f;
}

void CheckExplosionHit(TrafficCar& car) {
    // 1.
    if (car.Wrecked != 0 || car.DestructionDelay > 0.0f) return;
    // 2.
    if (car.Body.explosionImpulse >= kTrafficBlastLoad) {
        // Besides the smoke, a positive SmokeTime lets UpdateWheelDamage bend the wheels before
        // the car blows up.
        car.SmokeTime = kTrafficBlastSmokeTime;
        car.DestructionDelay = kLightHitDelay + SimpleRandomFloat() * 0.5f;
    }
}

void UpdateDestruction(TrafficCar& car, const TrafficStepContext& step) {
    if (!(car.DestructionDelay > 0.0f)) return;
    // 1.
    if (car.Speed < 1.0f && car.DestructionDelay > kStandingDelay) car.DestructionDelay = kStandingDelay;
    // 2.
    car.DestructionDelay -= step.FrameTime;
    // The explosion happens in the step that uses up the delay. A car standing still with 1.1 s
    // left is first cut to 0.5 s, then loses the frame time.
    if (car.DestructionDelay > 0.0f) return;
    car.DestructionDelay = 0.0f;
    // 3.
    Explode(car, step);
}

void UpdateWheelDamage(TrafficCar& car, const TrafficStepContext& step) {
    // 1. The wheels take hits only once the car itself was hit or caught
    // in a blast (it smokes, is about to explode or is wrecked): the cars
    // ride close to their bump stops, whose impulses in ordinary driving
    // would bend the wheels off.
    if (car.ReactionTimer > 0.0f) return;
    if (!(car.SmokeTime > 0.0f) && !(car.DestructionDelay > 0.0f) && car.Wrecked == 0) return;
    Trailer* trailer = TrailerAt(car.TrailerIndex);
    // A longer trailer rules out wheel damage for the whole combination, the towing car's wheels
    // included.
    if (trailer != nullptr && trailer->Body.wheelCount > 2) return;
    // 2.
    const TrafficVehicleType* t = car.Type();
    WheelSet own;
    own.wheels = car.Body.wheels;
    own.count = std::clamp(car.Body.wheelCount, 0, kTrafficCarWheels);
    own.spinAngles = car.WheelSpinAngle;
    own.mass = car.Body.mass;
    own.origin = LoadVec3(car.Position);
    own.frontModel = t != nullptr ? t->FrontWheelModel : -1;
    own.rearModel = t != nullptr ? t->RearWheelModel : -1;
    DamageWheels(car, own, step);
    // 3.
    if (trailer == nullptr) return;
    // spinAngles stays null here, which makes DamageWheels read each wheel's own angle.
    WheelSet towed;
    towed.wheels = trailer->Body.wheels;
    towed.count = std::clamp(trailer->Body.wheelCount, 0, 2);
    towed.mass = trailer->Body.mass;
    towed.origin = trailer->Body.position * 10.0f;
    towed.frontModel = towed.rearModel = trailer->Type != nullptr ? trailer->Type->WheelModel : -1;
    towed.event = kVehicleTrailerWheelLost;
    DamageWheels(car, towed, step);
}

// Fire takes precedence: a burning car makes no smoke puffs, even with SmokeTime left. Once
// BurnTime has run out, the puffs may resume.
void UpdateTrafficEffects(TrafficCar& car, const TrafficStepContext& step) {
    const TrafficVehicleType* t = car.Type();
    Model* model = ModelAt(t != nullptr ? t->MainModel : -1);
    // 1.
    if (!(car.BurnTime > 0.0f)) {
        if (car.SmokeTime > 0.0f) SmokePuff(car, model, step);
        return;
    }
    // 2.
    Burn(car, model, step);
}

}  // namespace bm
