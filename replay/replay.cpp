/*
 * Turns the live race into replay frames: the state is sampled once per race frame, and frames on
 * a fixed 0.04 s grid are blended from the last two samples and encoded into the rings.
 * SetupRewindBuffer comes first, since it sizes the rings, and recording stays off until it
 * succeeds. RecordFrame then drives the rest: it moves the race clock, trims old history,
 * refreshes the layout, fills one of two alternating snapshots, interpolates and encodes. Those
 * snapshots are reused, so what a sampler leaves unwritten stays from an earlier frame. Clouds and
 * skid marks arrive separately through ReplayEffects.
 */
#include "replay/replay.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "effects/clouds.h"
#include "effects/explosion_debris.h"
#include "effects/particles.h"
#include "effects/skid_marks.h"
#include "physics/loose_props.h"
#include "platform/log.h"
#include "race/replay_state.h"
#include "racecamera/stunt_sequence.h"
#include "roads/road_state.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

constexpr float kSampleTwoPi = 6.28318530717958647692f;

// Entry i of out is the i-th listed part, not node i, so the order comes from ListedPartNodes
// alone. Entries past the listed count are left as they were.
void SampleParts(const BodyPartSet& set, int32_t count, ReplayPartSample* out) {
    int32_t nodes[kReplayMaxParts];
    const int32_t listed = ListedPartNodes(set, count, nodes);
    for (int32_t i = 0; i < listed; ++i) {
        const int32_t node = nodes[i];
        for (int k = 0; k < 3; ++k)
            out[i].Deflection[k] = set.Pose[node].Angle[k];
        const int32_t state = set.Nodes[node].PartState;
        // Only the sign of the state is kept, which fits the 8-bit field: 3 becomes 1, -7 becomes
        // -1.
        out[i].State = static_cast<int8_t>(state < 0 ? -1 : (state > 0 ? 1 : 0));
        out[i].Word = set.Nodes[node].Panes;
    }
}

// fmod keeps the sign of its input, so a negative remainder gets one turn added: -1 becomes about
// 5.283. An infinite or NaN angle becomes 0 and so cannot spread into the blended frames.
float WrapAngle(float a) {
    if (!std::isfinite(a)) return 0.0f;
    float r = std::fmod(a, kSampleTwoPi);
    if (r < 0.0f) r += kSampleTwoPi;
    return r;
}

// A count above 0 implies that sources.Cars holds a value, so loops bounded by it may dereference
// Cars without a check of their own. The clamp also keeps the index inside the kReplayCars entries
// of a layout.
int32_t RaceCarCount(const ReplaySources& sources) {
    if (!sources.Cars) return 0;
    return std::clamp(sources.Cars->NumCars(), 0, kReplayCars);
}

// Whether the recorded view sits on or in its car: not the chase views, not
// while the far chase is forced, the car is being wrecked or a camera
// sequence flies.
int32_t CameraOnCar(const ReplaySources& sources) {
    if (sources.View == nullptr || !sources.Cars) return 0;
    const int32_t slot = sources.View->followedCar;
    if (slot < 0 || slot >= RaceCarCount(sources)) return 0;
    const ReplayCar car = (*sources.Cars)[slot];
    const CarControl& control = car;
    const CarRaceState& raceState = car;
    const CarCameraState& cameraState = car;
    // Stands in when there is no stunt record, so that the tests below can read the sequence
    // without null checks.
    static const StuntCameraSequence kNoSequence;
    const StuntCameraSequence& sequence = sources.Stunt != nullptr ? *sources.Stunt : kNoSequence;
    int32_t mode;
    if (slot == sources.Cars->PlayerCar()) {
        // The player's view comes from the camera setting. Setting 5 counts as 0, and so does
        // setting 4 while looking back, which takes both out of the chase test below.
        mode = CameraSetting[0];
        if (mode == 5) mode = 0;
        if (mode == 4 && control.LookBack != 0) mode = 0;
    } else {
        // For another car only the orbit camera counts as a chase view; otherwise mode 0 lets the
        // remaining tests decide.
        mode = sequence.ReplayOrbitCamera ? 1 : 0;
    }
    const bool chase = mode == 1 || mode == 2 || mode == 4;
    return !chase && cameraState.ForceFarTimer <= 0.0f && raceState.WreckDelay <= 0.0f && !sequence.Running
               ? 1
               : 0;
}

void SampleCar(const ReplayCar& car, const RoadState* roads, const ReplayVehicleShape& shape,
               ReplayVehicleSample& s) {
    const CarCore& core = car;
    const CarAssets& assets = car;
    const CarControl& control = car;
    const CarMotion& motion = car;
    const CarDrivetrain& drivetrain = car;
    const CarLightState& lights = car;
    const CarBody& body = car;
    s.Throttle = control.Throttle;
    s.Brake = control.Brake;
    s.Steering = control.SteerActual;
    s.EngineSpeed = drivetrain.EngineRpm;
    for (int i = 0; i < 3; ++i)
        s.Position[i] = motion.Pos[i];
    std::copy(std::begin(motion.Rot), std::end(motion.Rot), s.Rotation);
    for (int32_t k = 0; k < kReplayCarWheels; ++k) {
        ReplayWheelSample& w = s.Wheels[k];
        // The reset comes before the wheel count test, so a wheel the car does not have reads as
        // default instead of keeping what an earlier sample left in this reused snapshot.
        w = ReplayWheelSample{};
        if (k >= shape.WheelCount) continue;
        w.Suspension = motion.SuspensionTravel[k];
        w.Angle = WrapAngle(motion.WheelAngle[k]);
        w.Spin = motion.WheelSpin[k];
        std::copy(std::begin(body.Wheels[k].worldOrientation), std::end(body.Wheels[k].worldOrientation),
                  w.Quat);
        w.Contact = body.Wheels[k].onGround != 0 ? 1 : 0;
    }
    // Only the low four bits of the car's flags survive, which frees bits 4 and 5 for the siren.
    // Flags of 0x13 with SirenOn set and SirenState 0 give 0x03 | 0x20 = 0x23.
    uint16_t flags = static_cast<uint16_t>(core.Flags & 0x0Fu);
    if (control.SirenOn != 0) flags = static_cast<uint16_t>(flags | 0x20u);
    if (control.SirenState == 1) flags = static_cast<uint16_t>(flags | 0x10u);
    s.DisplayFlags = flags;
    s.Segment = 0;
    // The slot is checked because it indexes the road table directly; a car outside that table
    // keeps segment 0. The segment itself is cut to its low 16 bits.
    if (roads != nullptr && core.Slot >= 0 && core.Slot < kMaxCars)
        s.Segment =
            static_cast<uint16_t>(roads->cars[static_cast<size_t>(core.Slot)].trackPosition.segment & 0xFFFF);
    s.LightWord = lights.LightFlags;
    s.DirectionState = 0;
    s.Model = 0.0f;
    s.PartCount = shape.PartCount;
    SampleParts(assets.BodyParts, shape.PartCount, s.Parts);
}

void SampleTrailer(const Trailer& trailer, const ReplayTrailerShape& shape, ReplayTrailerSample& s) {
    // The body's position is scaled by ten here, while the wheel lengths below are not. Those stay
    // in the unit of the suspension range that SampleLayout builds for trailers, so a change of
    // scale has to be made in both places.
    s.Position[0] = trailer.Body.position.x * 10.0f;
    s.Position[1] = trailer.Body.position.y * 10.0f;
    s.Position[2] = trailer.Body.position.z * 10.0f;
    std::copy(std::begin(trailer.Body.rotation.m), std::end(trailer.Body.rotation.m), s.Rotation);
    for (int32_t k = 0; k < kReplayTrailerWheels; ++k) {
        ReplayWheelSample& w = s.Wheels[k];
        w = ReplayWheelSample{};
        if (k >= shape.WheelCount) continue;
        const Wheel& wheel = trailer.WheelStore[k];
        w.Suspension = wheel.length;
        w.Angle = WrapAngle(wheel.spinAngle);
        w.Spin = wheel.spinRate;
        std::copy(std::begin(wheel.worldOrientation), std::end(wheel.worldOrientation), w.Quat);
        w.Contact = wheel.onGround != 0 ? 1 : 0;
    }
    for (float& e : s.Extension)
        e = 0.0f;
    s.Model = 0.0f;
    s.PartCount = shape.PartCount;
    SampleParts(trailer.BodyParts, shape.PartCount, s.Parts);
}

// A traffic car: its state word carries the six signals in bits 0-5 and
// the seconds its siren has sounded (x 32, at most 1023) above them; the
// display flags its lost wheels, whether it is on the road (0x4000) and
// whether it is a wreck (0x8000); the model value its dirt level.
void SampleTraffic(const TrafficCar& car, const ReplayVehicleShape& shape, ReplayVehicleSample& s) {
    s.TrafficType = car.TypeIndex;
    s.Throttle = car.Gas;
    s.Brake = car.Brake;
    s.Steering = car.SteerCurrent;
    s.EngineSpeed = car.EngineRpm;
    std::copy(std::begin(car.Position), std::end(car.Position), s.Position);
    std::copy(std::begin(car.Orientation.m), std::end(car.Orientation.m), s.Rotation);
    uint16_t flags = 0;
    for (int32_t k = 0; k < kReplayCarWheels; ++k) {
        ReplayWheelSample& w = s.Wheels[k];
        w = ReplayWheelSample{};
        // Two limits apply: the shape may list fewer wheels than the sample has room for, and the
        // traffic car's own arrays end at kTrafficCarWheels. Spin is not set for traffic wheels
        // and keeps its default.
        if (k >= shape.WheelCount || k >= kTrafficCarWheels) continue;
        w.Suspension = car.WheelSuspension[k];
        w.Angle = WrapAngle(car.WheelSpinAngle[k]);
        std::copy(std::begin(car.Wheels[k].worldOrientation), std::end(car.Wheels[k].worldOrientation),
                  w.Quat);
        w.Contact = car.WheelOnGround[k] != 0 ? 1 : 0;
        // Bit k stands for wheel k, so losing wheel 2 sets 0x0004. The shift binds tighter than
        // the OR.
        if (car.Wheels[k].detached != 0) flags = static_cast<uint16_t>(flags | 1u << k);
    }
    if (car.Active != 0) flags = static_cast<uint16_t>(flags | 0x4000u);
    if (car.Wrecked != 0) flags = static_cast<uint16_t>(flags | 0x8000u);
    s.DisplayFlags = flags;
    uint16_t word = 0;
    for (int32_t k = 0; k < kSignalCount && k < 6; ++k) {
        if (car.Signals[k] != 0) word = static_cast<uint16_t>(word | 1u << k);
    }
    // 1023 is the largest value that fits the ten bits above the six signals, so the time
    // saturates just under 32 s. Clamping before the cast also keeps a negative time from being
    // converted to unsigned. For example 2.5 s gives 80, shifted to 5120; with signals 0 and 2 on,
    // the word is 5125.
    const auto siren = static_cast<uint32_t>(std::clamp(car.SirenTime * 32.0f, 0.0f, 1023.0f));
    s.LightWord = static_cast<uint16_t>(word | siren << 6);
    s.Phase = car.IndicatorPhase;
    s.Model = std::clamp(car.DirtLevel, 0.0f, 1.0f);
    s.PartCount = shape.PartCount;
    SampleParts(car.Parts, shape.PartCount, s.Parts);
}

// Debris and particles are pruned against a limit 3 s earlier than the sounds, so effects begun
// shortly before the rewind window are still held when it opens.
void DropOldHistory(float cutOff) {
    PruneDebrisHistory(cutOff - 3.0f);
    PruneParticleHistory(cutOff - 3.0f);
    SoundSystem::DropSoundEventsBefore(cutOff);
}

// Effects are kept only while the race records: not during a replay, not
// with recording off, not past the race's last frame.
bool TakesEffects(const Replay& replay) {
    // These match the conditions under which RecordFrame goes on to write frames, so effects and
    // frames stop together. A null Clock, as before the first set-up, counts as no replay playing,
    // but Enabled is still false then.
    const bool playing = replay.Clock != nullptr && replay.Clock->ReplayPlaying != 0;
    return !playing && replay.Recorder.Enabled && RingsReady(replay.Rings) &&
           replay.Rings.Recorded < kReplayMaxFrames;
}

}  // namespace

void ReplayEffects::RecordCloud(const Cloud& cloud) {
    // The bm:: is needed: inside the class the member of the same name hides the free function
    // that writes to the ring.
    if (TakesEffects(replay_)) bm::RecordCloud(replay_.Rings, EncodeCloudRecord(cloud));
}

void ReplayEffects::RecordSkid(const SkidMark& mark, float storedTime, float startTime) {
    if (!TakesEffects(replay_)) return;
    // The replay rebuilds the marks from the skid-mark ring's own records
    // and keeps only their count here; the record built is not stored.
    static_cast<void>(BuildSkidRecord(mark, storedTime, startTime));
    ++replay_.Rings.SkidCount;
}

// The samples are allocated once and live as long as the Replay. SetupRewindBuffer and RecordFrame
// dereference these pointers without null checks, so all of them have to exist from here on.
Replay::Replay() {
    for (auto& s : Recorder.Snapshots)
        s = std::make_unique<ReplaySnapshot>();
    Recorder.Interpolated = std::make_unique<ReplaySnapshot>();
    for (auto& p : Recorder.Props)
        p = std::make_unique<LoosePropFrame>();
    Recorder.InterpolatedProps = std::make_unique<LoosePropFrame>();
}

// Layouts call this with null nodes just to count, and SampleParts calls it again to fetch the
// indices. Both must apply the same filter and order, or a part's data would land under another
// part. A non-null nodes needs room for the smaller of most and kReplayMaxParts; a negative most
// lists nothing.
int32_t ListedPartNodes(const BodyPartSet& set, int32_t most, int32_t* nodes) {
    int32_t count = 0;
    const int32_t limit = std::min(most, kReplayMaxParts);
    for (int32_t node = 0; node < set.NodeCount && node < kMaxBodyParts && count < limit; ++node) {
        const int32_t kind = set.Nodes[node].Kind;
        if (kind != kNodeHinge && kind != kNodeBallJoint && kind != kNodeCargo) continue;
        if (nodes != nullptr) nodes[count] = node;
        ++count;
    }
    return count;
}

namespace {

// Each train car's axle parameters; each helicopter's track parameter,
// pitch, bank and speed.
void SampleTrainsAndHelis(const ReplaySources& sources, const ReplayLayout& layout, ReplaySnapshot& out) {
    // The null test sits in the loop condition ahead of the std::min that reads the count. Taking
    // the smaller count guards both sides: the layout's is clamped to the sample array, the
    // table's to the cars that exist now.
    for (int32_t i = 0; sources.Trains != nullptr && i < std::min(layout.TrainCount, sources.Trains->count);
         ++i) {
        const Train& car = sources.Trains->cars[static_cast<size_t>(i)];
        out.Trains[i].Track[0] = car.frontParam;
        out.Trains[i].Track[1] = car.rearParam;
    }
    for (int32_t i = 0;
         sources.Helis != nullptr && i < std::min(layout.HelicopterCount, sources.Helis->count); ++i) {
        const Heli& heli = sources.Helis->helis[static_cast<size_t>(i)];
        ReplayHelicopterSample& s = out.Helicopters[i];
        s.Track = heli.param;
        s.Pose[0] = heli.pitchInput;
        s.Pose[1] = heli.bankInput;
        s.Pose[2] = heli.speed;
    }
}

}  // namespace

// Works in two ways. With listed null, at the set-up, everything is read from the live records.
// With listed given, on each recorded race frame, part counts of cars and the whole traffic
// section are carried over, while wheels, suspension and trailer use are read afresh. The result
// is built in a local, so RecordFrame can pass the very layout it then overwrites.
ReplayLayout SampleLayout(const ReplaySources& sources, const ReplayLayout* listed) {
    ReplayLayout layout;
    layout.CarCount = RaceCarCount(sources);
    for (int32_t i = 0; i < layout.CarCount; ++i) {
        const ReplayCar car = (*sources.Cars)[i];
        const CarAssets& assets = car;
        const CarHandling& handling = car;
        ReplayVehicleShape& shape = layout.Cars[i];
        shape.WheelCount = std::clamp(assets.WheelCount, 0, kReplayCarWheels);
        shape.Suspension = {handling.SpringRange[0], handling.SpringRange[1]};
        shape.PartCount = listed != nullptr ? listed->Cars[i].PartCount
                                            : ListedPartNodes(assets.BodyParts, kReplayMaxParts, nullptr);
    }
    if (sources.Trailers != nullptr) {
        for (int32_t i = 0; i < kReplayTrailers && i < kMaxTrailers; ++i) {
            const Trailer& trailer = sources.Trailers->Trailers[static_cast<size_t>(i)];
            ReplayTrailerShape& shape = layout.Trailers[i];
            shape.InUse = trailer.Free == 0;
            // A free trailer slot keeps its default shape, and SampleVehicles skips it by the same
            // InUse flag.
            if (!shape.InUse) continue;
            shape.WheelCount = std::clamp(trailer.Body.wheelCount, 0, kReplayTrailerWheels);
            for (int32_t k = 0; k < shape.WheelCount; ++k) {
                const Wheel& wheel = trailer.WheelStore[k];
                // The range runs from 0 to the wheel's full length, because SampleTrailer stores
                // the length itself as the suspension value.
                shape.Suspension[k] = {0.0f, wheel.droopLength + wheel.bumpLength + wheel.restLength};
            }
            // A trailer that was in use at the set-up keeps its listed parts;
            // one coupled later lists its own (its records then may not fit).
            const bool wasListed = listed != nullptr && listed->Trailers[i].InUse;
            shape.PartCount = wasListed ? listed->Trailers[i].PartCount
                                        : ListedPartNodes(trailer.BodyParts, kReplayMaxParts, nullptr);
        }
    }
    // The traffic cars loaded at the set-up, each with its type's wheels and
    // its parts as listed then.
    if (listed != nullptr) {
        // Traffic shapes are settled at the set-up and copied as they are, so a traffic car loaded
        // later does not enter the layout.
        layout.TrafficCount = listed->TrafficCount;
        layout.TrafficTypeCount = listed->TrafficTypeCount;
        std::copy(std::begin(listed->Traffic), std::end(listed->Traffic), std::begin(layout.Traffic));
    } else if (sources.Traffic != nullptr && sources.Traffic->Cars != nullptr) {
        const TrafficRecord& traffic = *sources.Traffic;
        layout.TrafficCount =
            std::clamp(std::min(traffic.LoadedTrafficCount, traffic.TrafficCapacity), 0, kReplayTrafficCars);
        layout.TrafficTypeCount = std::clamp(traffic.TrafficTypeCount, 0, 255);
        for (int32_t i = 0; i < layout.TrafficCount; ++i) {
            const TrafficCar& car = traffic.Cars[static_cast<size_t>(i)];
            ReplayVehicleShape& shape = layout.Traffic[i];
            shape.WheelCount = std::clamp(car.Body.wheelCount, 0, kReplayCarWheels);
            // The first wheel's travel serves for the whole car.
            shape.Suspension = {car.Wheels[0].droopLength * 10.0f, car.Wheels[0].bumpLength * 10.0f};
            // An empty or inverted range is replaced, leaving a usable width: lengths of 0 and 0
            // give {0, 0}, which becomes {-2, 2}.
            if (shape.Suspension.Max <= shape.Suspension.Min) shape.Suspension = {-2.0f, 2.0f};
            shape.PartCount = ListedPartNodes(car.Parts, kReplayMaxParts, nullptr);
        }
    }
    layout.TrainCount = sources.Trains != nullptr ? std::clamp(sources.Trains->count, 0, kReplayTrains) : 0;
    layout.HelicopterCount =
        sources.Helis != nullptr ? std::clamp(sources.Helis->count, 0, kReplayHelicopters) : 0;
    return layout;
}

void SetupRewindBuffer(Replay& replay, ReplayState& clock, const ReplaySources& sources, int32_t seconds,
                       size_t maxBytes) {
    ReplayRecorder& r = replay.Recorder;
    // Switched off first, so that the early return on a failed ring set-up leaves recording off
    // without further work.
    r.Enabled = false;
    r.FrameRecorded = false;
    r.LastFrameTime = 0.0f;
    r.SnapshotTimes[0] = r.SnapshotTimes[1] = 0.0f;
    r.CurrentSnapshot = 0;
    // Nothing of an earlier race stays in the samples.
    for (auto& snapshot : r.Snapshots)
        *snapshot = ReplaySnapshot{};
    *r.Interpolated = ReplaySnapshot{};
    for (auto& props : r.Props)
        *props = LoosePropFrame{};
    *r.InterpolatedProps = LoosePropFrame{};
    // The clock restarts at 0 because frame times are counted from there: frame n belongs at n x
    // 0.04 s.
    clock.RaceClock = 0.0f;
    clock.ReplayRecording = 0;
    replay.Clock = &clock;
    const ReplayLayout layout = SampleLayout(sources, nullptr);
    // At 25 frames a second, 30 s give 750 frames. Zero or negative seconds count as 1 and give
    // 25. RecordFrame turns this capacity back into seconds for its history cut-off.
    const int32_t capacity = std::max(seconds, 1) * 25;
    if (!SetupReplayRings(replay.Rings, layout, capacity, maxBytes)) {
        LogLine("Replay: no memory for a rewind ring of %d s; this race is not recorded\n",
                std::max(seconds, 1));
        return;
    }
    r.Enabled = true;
    clock.ReplayRecording = 1;
}

// The layout has to come from SampleLayout on the same sources: its car count is trusted here, and
// sources.Cars is dereferenced without a test.
void SampleVehicles(const ReplaySources& sources, const ReplayLayout& layout, ReplaySnapshot& out) {
    SampleTrainsAndHelis(sources, layout, out);
    ReplayCameraSample& camera = out.Camera;
    if (sources.View != nullptr) {
        std::copy(std::begin(sources.View->position), std::end(sources.View->position), camera.Position);
        std::copy(std::begin(sources.View->orientation), std::end(sources.View->orientation),
                  camera.Rotation);
        camera.Projection = sources.View->projectionDistance;
    }
    camera.Flag = CameraOnCar(sources);
    for (int32_t i = 0; i < layout.CarCount; ++i)
        SampleCar((*sources.Cars)[i], sources.Roads, layout.Cars[i], out.Cars[i]);
    if (sources.Traffic != nullptr && sources.Traffic->Cars != nullptr) {
        // The layout's traffic count dates from the set-up, so it is checked again against the
        // present capacity before the table is indexed.
        const int32_t traffic = std::min(layout.TrafficCount, sources.Traffic->TrafficCapacity);
        for (int32_t i = 0; i < traffic; ++i)
            SampleTraffic(sources.Traffic->Cars[static_cast<size_t>(i)], layout.Traffic[i], out.Traffic[i]);
    }
    if (sources.Trailers != nullptr) {
        for (int32_t i = 0; i < kReplayTrailers && i < kMaxTrailers; ++i) {
            if (layout.Trailers[i].InUse)
                SampleTrailer(sources.Trailers->Trailers[static_cast<size_t>(i)], layout.Trailers[i],
                              out.Trailers[i]);
        }
    }
}

void SampleLooseProps(const ReplaySources& sources, LoosePropFrame& out) {
    for (int32_t slot = 0; slot < kReplayLooseProps; ++slot) {
        LoosePropSample& s = out.Props[slot];
        // Each slot is cleared first, so a prop that has gone since the last use of this buffer
        // does not linger. Sample slots match pool slots one to one.
        s = LoosePropSample{};
        if (sources.LooseProps == nullptr || slot >= kMaxLooseProps) continue;
        const LooseProp& prop = sources.LooseProps->LooseProps[slot];
        if (prop.inUse == 0 || prop.sourceKind < 0 || prop.sourceKind > kPropSpawnedPiece) continue;
        s.State = 1;
        s.Kind = prop.sourceKind;
        // A spawned piece is identified by its model, other kinds by their object index, so Object
        // can only be read together with Kind.
        s.Object = prop.sourceKind == kPropSpawnedPiece ? prop.model : prop.objectIndex;
        s.Piece = prop.node;
        s.Position[0] = prop.position.x;
        s.Position[1] = prop.position.y;
        s.Position[2] = prop.position.z;
        s.Variant = prop.shadeValue;
        std::copy(std::begin(prop.orientation.m), std::end(prop.orientation.m), s.Rotation);
    }
}

void RecordFrame(Replay& replay, ReplayState& clock, float frameTime, const ReplaySources& sources) {
    ReplayRecorder& r = replay.Recorder;
    ReplayRings& rings = replay.Rings;
    // 1. and 2. The clock stands still while a replay plays.
    if (clock.ReplayPlaying != 0) return;
    // The clock advances before the recorder is checked, so it keeps running in a race that is not
    // recorded.
    clock.RaceClock += frameTime;
    if (!r.Enabled || !RingsReady(rings)) return;
    // 3. History older than the rewind window goes.
    const float gameClock = clock.RaceClock;
    // With 750 frames and a clock of 100 s the cut-off is 70 s. Early in the race it is negative,
    // and no history is that old yet.
    const float cutOff = gameClock - static_cast<float>(rings.Main.Capacity) * kReplayFrameTime;
    DropOldHistory(cutOff);
    // Trimming comes before the frame limit below, so dent histories do not grow without end once
    // the last frame has been recorded.
    for (int32_t i = 0; i < RaceCarCount(sources); ++i)
        static_cast<CarDamageState&>((*sources.Cars)[i]).Deformation.DropOlderThan(cutOff);
    if (sources.Trailers != nullptr) {
        for (Trailer& trailer : sources.Trailers->Trailers) {
            if (trailer.Free == 0) trailer.Deformation.DropOlderThan(cutOff);
        }
    }
    // 4.
    if (rings.Recorded >= kReplayMaxFrames) return;
    // 5. The current sample becomes the previous one.
    r.CurrentSnapshot ^= 1;
    // Flipping the index swaps the roles of the two buffers without copying: the former current
    // sample becomes the previous one, and the older one is overwritten.
    const int32_t cur = r.CurrentSnapshot;
    const int32_t prev = cur ^ 1;
    r.SnapshotTimes[cur] = gameClock;
    // 6. The vehicles in use now (parts as listed at the set-up).
    rings.Layout = SampleLayout(sources, &rings.Layout);
    SampleVehicles(sources, rings.Layout, *r.Snapshots[cur]);
    SampleLooseProps(sources, *r.Props[cur]);
    // 7.
    if (rings.Recorded == 0) {
        *r.Snapshots[prev] = *r.Snapshots[cur];
        // With both samples alike and at the same time, the span is 0 and every frame of this
        // first run equals the current sample. A first clock of 0.1 s yields three such frames, at
        // 0, 0.04 and 0.08 s.
        r.SnapshotTimes[prev] = gameClock;
        *r.Props[prev] = *r.Props[cur];
    }
    // 8. Every 25 Hz frame up to the clock.
    r.FrameRecorded = false;
    const float prevTime = r.SnapshotTimes[prev];
    const float span = gameClock - prevTime;
    // The flag forces out frame 0 even if the clock has not reached 0.04 s. Later runs may write
    // none, one or several frames. With the last frame at 0.16, the previous sample at 0.19 and
    // the clock at 0.25, the frames at 0.20 and 0.24 are written, with t about 0.17 and 0.83.
    for (bool first = rings.Recorded == 0;
         (first || gameClock - r.LastFrameTime >= kReplayFrameTime) && rings.Recorded < kReplayMaxFrames;
         first = false) {
        // Computed from the frame count, not by adding 0.04 each time, so rounding errors do not
        // pile up over a long race.
        const float frameAt = static_cast<float>(rings.Recorded) * kReplayFrameTime;
        // A zero span, from a first sample or a zero frame time, would divide by zero; t = 0 takes
        // the previous sample instead.
        const float t = span > 1e-6f ? (frameAt - prevTime) / span : 0.0f;
        InterpolateSnapshot(*r.Snapshots[prev], *r.Snapshots[cur], *r.Interpolated, t, false, span,
                            rings.Layout);
        // The argument order differs from the call above: here the output comes first, then the
        // current sample, then the previous one.
        InterpolateLooseProps(*r.InterpolatedProps, *r.Props[cur], *r.Props[prev], t, sources.RestPoses);
        // This has to raise rings.Recorded by one, since the next frame's time is derived from it;
        // otherwise the loop would repeat the same frame without end.
        EncodeFrame(rings, *r.Interpolated, *r.InterpolatedProps);
        // The frame's own time is stored, not the clock, so the remainder counts towards the next
        // run.
        r.LastFrameTime = frameAt;
        r.FrameRecorded = true;
    }
}

}  // namespace bm
