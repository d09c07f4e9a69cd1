/*
 * Starts a rewind of the race on request, plays the recording back into the live race objects and
 * hands the race back unchanged afterwards. UpdateActionReplay turns a request into EnterRewind,
 * which sets the play range. RunReplayFrame then handles the keys, keeps the live state once,
 * applies the frame at the play position, places the camera, draws, and moves the position on.
 * ApplyFrame decodes two neighbouring recorded frames and blends them before writing. At the end
 * ReturnToRace puts the kept values back, so what the Apply functions write has its counterpart in
 * the Trade functions.
 */
#include "replay/replay_playback.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "effects/clouds.h"
#include "effects/explosion_debris.h"
#include "effects/particles.h"
#include "physics/collision_shape.h"
#include "race/action_replay.h"
#include "race/replay_state.h"
#include "racecamera/stunt_path.h"
#include "racecamera/stunt_sequence.h"
#include "racecamera/stunt_view.h"
#include "replay/replay_frame.h"
#include "roads/road_state.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_types.h"
#include "vehicles/car_contact_state.h"
#include "vehicles/exhaust_flames.h"
#include "vehicles/trailers.h"
#include "world/named_objects.h"

namespace bm {
namespace {

// The longest a cloud lives, and how far back its records are read.
constexpr float kLongestCloud = 15.0f;
// The fewest frames a playback needs.
constexpr int32_t kFewestFrames = 10;

// Bounds the count by the recording's car slots, because callers use it to index arrays of that
// size.
int32_t PlayCarCount(const ReplayTargets& targets) {
    if (!targets.Cars) return 0;
    return std::clamp(targets.Cars->NumCars(), 0, kReplayCars);
}

// Sample i belongs to the i-th node that ListedPartNodes lists, so the pairing rests on the set
// listing its parts in the order used when recording.
void ApplyParts(BodyPartSet& set, const ReplayPartSample* parts, int32_t count) {
    int32_t nodes[kReplayMaxParts];
    const int32_t listed = ListedPartNodes(set, std::min(count, kReplayMaxParts), nodes);
    for (int32_t i = 0; i < listed; ++i) {
        for (int k = 0; k < 3; ++k)
            set.Pose[nodes[i]].Angle[k] = parts[i].Deflection[k];
        set.Nodes[nodes[i]].Panes = parts[i].Word;
    }
}

// The two front wheel angles (and the third axle's) of a steering value by
// the turning radius of the wheelbase.
void SteerWheels(CarParts<const CarHandling, const CarAssets, CarControl> car, float s) {
    const CarAssets& assets = car;
    const CarHandling& handling = car;
    CarControl& control = car;
    // The turning centre lies on the line of the rear axle, and each front wheel is set at a right
    // angle to its own distance from it. With a wheelbase of 25, half a track of 7 and s = 0.1 the
    // radius is about 249, and the wheels get about 0.097 and 0.103.
    const float wheelbase = handling.MountFront[2] - handling.MountRear[2];
    const float halfTrack = handling.MountFront[0];
    // Near straight ahead tan(s) goes to 0 and the radius to infinity, so both wheels take the
    // value itself. The sign of s carries over into the radius and swaps the inner and outer
    // wheel.
    const bool turning = std::fabs(s) > 0.0001f && wheelbase != 0.0f;
    float radius = 0.0f;
    if (turning) {
        radius = wheelbase / std::tan(s);
        control.WheelSteer[0] = std::atan(wheelbase / (radius + halfTrack));
        control.WheelSteer[1] = std::atan(wheelbase / (radius - halfTrack));
    } else {
        control.WheelSteer[0] = control.WheelSteer[1] = s;
    }
    if (assets.HasThirdAxle == 0 || wheelbase == 0.0f) return;
    // The axle's place between the rear axle (0) and the front axle (1): 20 units ahead of the
    // rear axle on a wheelbase of 25 gives 0.8. An axle behind the rear one comes out negative and
    // is set to 0 below.
    float k = (assets.ThirdAxleZ - handling.MountRear[2]) / wheelbase;
    // An axle in the rear 40 % of the wheelbase does not steer.
    if (k - 0.4f < 0.0f) k = 0.0f;
    if (turning) {
        control.WheelSteer[2] = std::atan(k * wheelbase / (radius + halfTrack));
        control.WheelSteer[3] = std::atan(k * wheelbase / (radius - halfTrack));
    } else {
        control.WheelSteer[2] = control.WheelSteer[3] = k * s;
    }
}

// Writes one blended sample into a car. TradeCar must cover the fields written here, or a recorded
// value would stay in the race after the replay.
void ApplyCar(const ReplayCar& car, CarRoads* roads, const ReplayVehicleSample& s,
              const ReplayVehicleShape& shape) {
    CarCore& core = car;
    CarAssets& assets = car;
    CarControl& control = car;
    CarMotion& motion = car;
    CarDrivetrain& drivetrain = car;
    CarLightState& lights = car;
    CarBody& body = car;
    if (roads != nullptr) roads->trackPosition.segment = static_cast<int16_t>(s.Segment);
    // The low four bits are the car's flags; the siren bits above them are masked off and unpacked
    // below.
    core.Flags = s.DisplayFlags & 0x0Fu;
    control.SirenOn = (s.DisplayFlags & 0x20u) != 0 ? 1 : 0;
    // Bit 0x10 counts just while bit 0x20 is set: 0x30 gives state 1, 0x20 gives state 2, and
    // without 0x20 the state is 0.
    control.SirenState = control.SirenOn == 0 ? 0 : ((s.DisplayFlags & 0x10u) != 0 ? 1 : 2);
    lights.LightFlags = s.LightWord;
    SetExhaustLevelsFromLightFlags(car);
    std::copy(std::begin(s.Position), std::end(s.Position), motion.Pos);
    std::copy(std::begin(s.Rotation), std::end(s.Rotation), motion.Rot);
    // The recorded wheel count is bounded by the size of the sample's wheel array; wheels beyond
    // it keep their live values.
    for (int32_t k = 0; k < std::min(shape.WheelCount, kReplayCarWheels); ++k) {
        motion.SuspensionTravel[k] = s.Wheels[k].Suspension;
        motion.WheelAngle[k] = s.Wheels[k].Angle;
        std::copy(std::begin(s.Wheels[k].Quat), std::end(s.Wheels[k].Quat), body.Wheels[k].worldOrientation);
        body.Wheels[k].onGround = s.Wheels[k].Contact;
    }
    // Target and actual value agree, so no steering movement is left pending between them.
    control.SteerActual = control.SteerTarget = s.Steering;
    SteerWheels(car, s.Steering);
    control.Throttle = s.Throttle;
    control.Brake = s.Brake;
    drivetrain.EngineRpm = s.EngineSpeed;
    ApplyParts(assets.BodyParts, s.Parts, shape.PartCount);
}

void ApplyTrailer(Trailer& trailer, const ReplayTrailerSample& s, const ReplayTrailerShape& shape) {
    // Recorded positions are in game units and the body's in physics units, ten to one: 250
    // becomes 25.
    trailer.Body.position = {s.Position[0] * 0.1f, s.Position[1] * 0.1f, s.Position[2] * 0.1f};
    std::copy(std::begin(s.Rotation), std::end(s.Rotation), trailer.Body.rotation.m);
    for (int32_t k = 0; k < std::min(shape.WheelCount, kReplayTrailerWheels); ++k) {
        Wheel& wheel = trailer.WheelStore[k];
        wheel.length = s.Wheels[k].Suspension;
        wheel.spinAngle = s.Wheels[k].Angle;
        std::copy(std::begin(s.Wheels[k].Quat), std::end(s.Wheels[k].Quat), wheel.worldOrientation);
        wheel.onGround = s.Wheels[k].Contact;
    }
    ApplyParts(trailer.BodyParts, s.Parts, shape.PartCount);
    // The body's quaternion from the recorded rotation, and what the body
    // derives from its pose (its world shapes and bounds) refreshed.
    QuaternionFromRotation(trailer.Body.rotation, trailer.Body.orientation);
    trailer.Body.Integrate(0.0f);
}

// A traffic car at the play position: on the road while it was in the
// nearer sample and did not jump between the two (a car placed anew is not
// drawn in between); with a type, its driving values, signals, siren time,
// indicator phase, pose, dirt, wheels (a lost one stays lost) and parts.
void ApplyTraffic(TrafficCar& car, const ReplayVehicleSample& s, const ReplayVehicleShape& shape) {
    car.Active = s.Continuous;
    // A slot recorded without a type, or without one now, gets nothing but its Active state. The
    // type is needed further down for the wheelbase.
    if (s.TrafficType < 0 || car.Type() == nullptr) return;
    car.Gas = s.Throttle;
    car.Brake = s.Brake;
    car.EngineRpm = s.EngineSpeed;
    // The signals occupy the low six bits of the light word; the siren time starts at bit 6, so
    // the loop must not go further.
    for (int32_t k = 0; k < kSignalCount && k < 6; ++k)
        car.Signals[k] = (s.LightWord & (1u << k)) != 0 ? 1 : 0;
    // Stored in steps of 1/32: a light word of 6400 shifts down to 100, which gives 3.125.
    car.SirenTime = static_cast<float>(s.LightWord >> 6) / 32.0f;
    car.IndicatorPhase = s.Phase;
    car.Wrecked = (s.DisplayFlags & 0x8000u) != 0 ? 1 : 0;
    std::copy(std::begin(s.Position), std::end(s.Position), car.Position);
    std::copy(std::begin(s.Rotation), std::end(s.Rotation), car.Orientation.m);
    // For traffic the sample's Model field carries the dirt level.
    car.DirtLevel = s.Model;
    const int32_t wheels = std::min({shape.WheelCount, kReplayCarWheels, kTrafficCarWheels});
    for (int32_t k = 0; k < wheels; ++k) {
        car.WheelSuspension[k] = s.Wheels[k].Suspension;
        car.WheelSpinAngle[k] = s.Wheels[k].Angle;
        std::copy(std::begin(s.Wheels[k].Quat), std::end(s.Wheels[k].Quat), car.Wheels[k].worldOrientation);
        car.WheelOnGround[k] = s.Wheels[k].Contact;
        // The low bits of the display flags mark lost wheels, bit k for wheel k. For a race car
        // the same field holds other flags, see ApplyCar.
        car.Wheels[k].detached = (s.DisplayFlags & (1u << k)) != 0 ? 1 : 0;
    }
    // The front wheels by the turning radius of the type's wheelbase.
    const TrafficVehicleType& type = *car.Type();
    const float st = s.Steering;
    car.SteerTarget = car.SteerCurrent = st;
    const float wheelbase = type.FrontAxleZ - type.RearAxleZ;
    // The factor 10 brings the wheel position to the unit of the axle positions, so that it can be
    // added to the radius. The angles follow as in SteerWheels.
    const float halfTrack = std::fabs(type.WheelPositions[0][0]) * 10.0f;
    if (std::fabs(st) > 0.0001f && wheelbase != 0.0f) {
        const float radius = wheelbase / std::tan(st);
        car.WheelAngleLeft = std::atan(wheelbase / (radius + halfTrack));
        car.WheelAngleRight = std::atan(wheelbase / (radius - halfTrack));
    } else {
        car.WheelAngleLeft = car.WheelAngleRight = st;
    }
    ApplyParts(car.Parts, s.Parts, shape.PartCount);
}

// Copies between a live field and its kept copy: into the copy when
// keeping, back into the live field when putting back.
template <typename T>
void Trade(bool keep, T& live, T& kept) {
    // One function for both directions keeps the two lists of fields from drifting apart: a field
    // named once in a Trade walk is both kept and put back.
    if (keep) {
        kept = live;
    } else {
        live = kept;
    }
}
// Arrays cannot be assigned whole, so this goes through them element by element; an array of
// arrays comes back to this overload. Live and kept array must have the same length to compile.
template <typename T, size_t N>
void Trade(bool keep, T (&live)[N], T (&kept)[N]) {
    for (size_t i = 0; i < N; ++i)
        Trade(keep, live[i], kept[i]);
}

// Kept entry i stands for the i-th listed node, so the set must list the same parts when putting
// back as when keeping. The kept arrays need room for the parts listed.
template <size_t N>
void TradeParts(bool keep, BodyPartSet& set, float (&angles)[N][3], uint16_t (&panes)[N]) {
    int32_t nodes[kReplayMaxParts];
    const int32_t listed = ListedPartNodes(set, kReplayMaxParts, nodes);
    for (int32_t i = 0; i < listed; ++i) {
        Trade(keep, set.Pose[nodes[i]].Angle, angles[i]);
        Trade(keep, set.Nodes[nodes[i]].Panes, panes[i]);
    }
}

// The dented mesh: back to the newest snapshot (every dent recorded up to
// now: the clock stood still while the replay played), or to the mesh kept
// when the history lacks the live one.
void TradeDents(bool keep, DeformationHistory& history, DentMeshCopy& kept) {
    if (keep) {
        KeepDentMesh(history, kept);
        return;
    }
    // Infinity lies after any snapshot time, which selects the newest. This comes before
    // PutBackDentMesh, so a separately kept mesh has the last word.
    history.RestoreAt(std::numeric_limits<float>::infinity());
    PutBackDentMesh(history, kept);
}

// Every field ApplyFrame writes of a car, kept or put back by one walk.
void TradeCar(bool keep, const ReplayCar& car, CarRoads* roads, ReplayCarKept& kept) {
    // A field newly written by ApplyCar needs a line here. The dents belong to the walk as well,
    // since ApplyFrame restores the deformation to the play position.
    CarCore& core = car;
    CarAssets& assets = car;
    CarControl& control = car;
    CarMotion& motion = car;
    CarDrivetrain& drivetrain = car;
    CarLightState& lights = car;
    CarDamageState& damage = car;
    CarBody& body = car;
    Trade(keep, motion.Pos, kept.Pos);
    Trade(keep, motion.Rot, kept.Rot);
    Trade(keep, core.Flags, kept.Flags);
    Trade(keep, control.SirenOn, kept.SirenOn);
    Trade(keep, control.SirenState, kept.SirenState);
    Trade(keep, lights.LightFlags, kept.LightFlags);
    // Walks the full array and not the car's own wheel count, so keeping and putting back match
    // without knowing the layout.
    for (int32_t k = 0; k < kReplayCarWheels; ++k) {
        Trade(keep, motion.SuspensionTravel[k], kept.SuspensionTravel[k]);
        Trade(keep, motion.WheelAngle[k], kept.WheelAngle[k]);
        Trade(keep, body.Wheels[k].worldOrientation, kept.WheelOrientation[k]);
        Trade(keep, body.Wheels[k].onGround, kept.WheelOnGround[k]);
    }
    Trade(keep, control.SteerActual, kept.SteerActual);
    Trade(keep, control.SteerTarget, kept.SteerTarget);
    Trade(keep, control.WheelSteer, kept.WheelSteer);
    Trade(keep, control.Throttle, kept.Throttle);
    Trade(keep, control.Brake, kept.Brake);
    Trade(keep, drivetrain.EngineRpm, kept.EngineRpm);
    // Without road data ApplyCar leaves the segment alone too, so nothing needs keeping.
    if (roads != nullptr) Trade(keep, roads->trackPosition.segment, kept.Segment);
    TradeParts(keep, assets.BodyParts, kept.PartAngles, kept.PartPanes);
    TradeDents(keep, damage.Deformation, kept.Dents);
}

// The same for a trailer: its body's pose, its wheels and parts.
void TradeTrailer(bool keep, Trailer& trailer, ReplayTrailerKept& kept) {
    // The orientation is kept beside the rotation because ApplyTrailer derives it anew. The shapes
    // and bounds are not kept: RestoreLiveState refreshes them from the pose.
    Trade(keep, trailer.Body.position, kept.Position);
    Trade(keep, trailer.Body.rotation, kept.Rotation);
    Trade(keep, trailer.Body.orientation, kept.Orientation);
    for (int32_t k = 0; k < kReplayTrailerWheels; ++k) {
        Wheel& wheel = trailer.WheelStore[k];
        Trade(keep, wheel.length, kept.WheelLength[k]);
        Trade(keep, wheel.spinAngle, kept.WheelSpin[k]);
        Trade(keep, wheel.worldOrientation, kept.WheelOrientation[k]);
        Trade(keep, wheel.onGround, kept.WheelOnGround[k]);
    }
    TradeParts(keep, trailer.BodyParts, kept.PartAngles, kept.PartPanes);
    TradeDents(keep, trailer.Deformation, kept.Dents);
}

// The same for a traffic car: what ApplyTraffic writes.
void TradeTraffic(bool keep, TrafficCar& car, ReplayTrafficKept& kept) {
    Trade(keep, car.Active, kept.Active);
    Trade(keep, car.Wrecked, kept.Wrecked);
    Trade(keep, car.Position, kept.Position);
    Trade(keep, car.Orientation, kept.Orientation);
    Trade(keep, car.Gas, kept.Gas);
    Trade(keep, car.Brake, kept.Brake);
    Trade(keep, car.EngineRpm, kept.EngineRpm);
    Trade(keep, car.SteerTarget, kept.SteerTarget);
    Trade(keep, car.SteerCurrent, kept.SteerCurrent);
    Trade(keep, car.WheelAngleLeft, kept.WheelAngleLeft);
    Trade(keep, car.WheelAngleRight, kept.WheelAngleRight);
    // Six signals at most, the number ApplyTraffic unpacks.
    for (int32_t k = 0; k < 6 && k < kSignalCount; ++k)
        Trade(keep, car.Signals[k], kept.Signals[k]);
    Trade(keep, car.SirenTime, kept.SirenTime);
    Trade(keep, car.IndicatorPhase, kept.IndicatorPhase);
    Trade(keep, car.DirtLevel, kept.DirtLevel);
    for (int32_t k = 0; k < kReplayCarWheels && k < kTrafficCarWheels; ++k) {
        Trade(keep, car.WheelSuspension[k], kept.WheelSuspension[k]);
        Trade(keep, car.WheelSpinAngle[k], kept.WheelSpinAngle[k]);
        Trade(keep, car.Wheels[k].worldOrientation, kept.WheelOrientation[k]);
        Trade(keep, car.WheelOnGround[k], kept.WheelOnGround[k]);
        Trade(keep, car.Wheels[k].detached, kept.WheelDetached[k]);
    }
    TradeParts(keep, car.Parts, kept.PartAngles, kept.PartPanes);
    TradeDents(keep, car.Deformation, kept.Dents);
}

// Bounded by the loaded cars, by the capacity of the live array and by the recording's slots, so
// the result may index both sides. A negative count gives 0.
int32_t PlayTrafficCount(const ReplayTargets& targets) {
    if (targets.Traffic == nullptr || targets.Traffic->Cars == nullptr) return 0;
    return std::clamp(std::min(targets.Traffic->LoadedTrafficCount, targets.Traffic->TrafficCapacity), 0,
                      kReplayTrafficCars);
}

// Points into the live road data, not to a copy; null when there is none.
CarRoads* RoadsOf(const ReplayTargets& targets, int32_t slot) {
    return targets.Roads != nullptr ? &targets.Roads->cars[static_cast<size_t>(slot)] : nullptr;
}

// The first frame whose loose objects can all be rebuilt: the oldest key
// block held.
int32_t OldestKeyFrame(const ReplayRings& rings) {
    // Blocks hold either a full or a partial set of the loose objects, and a playback has to begin
    // at a full one. The result Recorded means that no such block is held.
    for (int32_t n = rings.Pylo.OldestFrame; n < rings.Recorded; ++n) {
        const int32_t at = PyloBlockPosition(rings, n);
        if (at < 0) continue;
        // The count is two bytes, low byte first, at offsets 2 and 3 of the block: 0x2C and 0x01
        // make 300. Each offset wraps on its own because a block may run across the end of the
        // ring.
        const auto count =
            static_cast<uint16_t>(rings.Pylo.Bytes[static_cast<size_t>((at + 2) % kPyloRingSize)] |
                                  rings.Pylo.Bytes[static_cast<size_t>((at + 3) % kPyloRingSize)] << 8);
        if (count == kReplayLooseProps) return n;
    }
    return rings.Recorded;
}

void ReturnToRace(Replay& replay, ReplayPlayState& play, ReplayState& clock, const ReplayTargets& targets) {
    // When the viewer leaves early, the last frame is applied first, so that things without a kept
    // copy, such as clouds and particles, stand at the end of the recording. This needs
    // RewindPlayback still set, as ApplyFrame returns early without it.
    if (play.PlayPosition < play.PlayEnd) {
        play.PlayPosition = play.PlayEnd;
        ApplyFrame(replay, play, targets);
    }
    // After the last ApplyFrame, which would overwrite the live values again, and before Kept is
    // cleared below, since RestoreLiveState does nothing without it.
    RestoreLiveState(play, targets);
    // The named objects stand where the race left them.
    ReplayNamedObjs(clock.RaceClock);
    UpdateNamedObjs(0.0f, clock.RaceClock);
    play.Paused = false;
    play.FollowedCar = 0;
    if (targets.View != nullptr) targets.View->followedCar = 0;
    play.RewindPlayback = false;
    play.Ending = false;
    play.Leave = false;
    // Clearing this makes the first frame of the next rewind keep the live state anew.
    play.Kept = false;
    replay.Director.Orbit = false;
    clock.ReplayPlaying = 0;
    clock.ReplayMoving = 0;
}

// The radius of a collision shape list (physics units); a car without one
// takes its model's (game units).
float CollisionRadius(const CollisionShape* shape, float modelRadius) {
    // Both branches give physics units: a model radius of 32 game units becomes 3.2.
    return shape != nullptr ? shape->GetBoundingRadius(1.0f) : modelRadius * 0.1f;
}

// The followed car as the director reads it.
ReplayFollowedCar FollowedCar(const ReplayPlayState& play, const ReplayTargets& targets) {
    ReplayFollowedCar out;
    const int32_t cars = PlayCarCount(targets);
    if (cars <= 0) return out;
    // The chosen index is bounded by the present count, so a stale choice falls on the last car.
    const int32_t i = std::clamp(play.FollowedCar, 0, cars - 1);
    const ReplayCar car = (*targets.Cars)[i];
    const CarAssets& assets = car;
    const CarHandling& handling = car;
    const CarMotion& motion = car;
    std::copy(std::begin(motion.Pos), std::end(motion.Pos), out.Position);
    // The pointer leads to the live track position. ApplyFrame changes what it shows, so a caller
    // that wants the segment from before must copy it first.
    if (const CarRoads* roads = RoadsOf(targets, i)) out.Track = &roads->trackPosition;
    out.Radius = CollisionRadius(assets.CollisionShape, handling.BoundingRadius);
    // A car may have no trailer, and the index alone is not enough: the slot it names must be in
    // use, which is Free == 0.
    if (targets.Trailers != nullptr && assets.TrailerIndex >= 0 && assets.TrailerIndex < kMaxTrailers) {
        const Trailer& trailer = targets.Trailers->Trailers[static_cast<size_t>(assets.TrailerIndex)];
        if (trailer.Free == 0) {
            out.HasTrailer = true;
            std::copy(std::begin(trailer.Body.rotation.m), std::end(trailer.Body.rotation.m),
                      out.TrailerRotation);
            // A trailer has no model radius to fall back on here, so without a shape its radius is
            // 0.
            out.TrailerRadius = CollisionRadius(trailer.Body.shapes, 0.0f);
        }
    }
    return out;
}

// The first frame of a replay. The trackside cameras stand at the segment
// the followed car was on when the replay began, and the orbit camera's
// anchor is where the car stood then (`live`, read before the first frame
// was applied): the view is still the race's, so the first placement moves
// view and anchor together by the car's jump to the play position and the
// camera keeps its place behind the car.
void StartDirector(ReplayDirector& director, const ReplayTargets& targets, const ReplayFollowedCar& live,
                   int32_t liveSegment) {
    director.AnchorSegment = director.EntrySegment = liveSegment;
    std::copy(std::begin(live.Position), std::end(live.Position), director.OrbitAnchor);
    // The jump from the race's view to the replay's counts as a cut, so no velocity is taken from
    // it.
    if (targets.View != nullptr) {
        targets.View->cut = true;
        CameraCutFlag = true;
    }
}

// Collects what the camera reads and lets it place the view. It belongs after ApplyFrame: the
// recorded camera comes from play.Current, and the cars' poses are read from the live cars that
// frame was written to.
void PlaceCamera(ReplayDirector& director, ReplayPlayState& play, float frameTime,
                 const ReplayTargets& targets) {
    ReplayCameraInputs in;
    in.View = targets.View;
    in.Recorded = &play.Current->Camera;
    in.Track = targets.Roads != nullptr ? &targets.Roads->track : nullptr;
    in.Car = FollowedCar(play, targets);
    in.FrameTime = frameTime;
    in.PreviousFrameTime = play.PreviousFrameTime;
    in.PlayPosition = play.PlayPosition;
    in.PlaySpeed = play.PlaySpeed;
    in.RewindPlayback = play.RewindPlayback;
    in.ModeChosen = play.ModeChosen;
    in.Level = targets.Level;
    in.Mouse = targets.Mouse;
    in.DebugKeys = targets.DebugKeys;
    in.StuntPath = &ActiveStuntCameraPath();
    in.Stunt = targets.Stunt;
    // The poses live on the stack and the span just points at them, so they hold for the
    // UpdateCamera call and no longer.
    StuntCarPose poses[kReplayCars];
    const int32_t cars = PlayCarCount(targets);
    for (int32_t i = 0; i < cars; ++i) {
        const CarMotion& car = (*targets.Cars)[i];
        std::copy(std::begin(car.Pos), std::end(car.Pos), poses[i].position);
        std::copy(std::begin(car.Rot), std::end(car.Rot), poses[i].rotation);
    }
    in.Cars = std::span<const StuntCarPose>(poses, static_cast<size_t>(cars));
    play.TimeScale = UpdateCamera(director, play.CameraMode, in);
}

// The records a replay frame rebuilds the clouds from (kept between frames).
std::vector<CloudRecord>& CloudScratch() {
    // Static, so the memory is reused from frame to frame. Callers get the same vector and must
    // clear it first.
    static std::vector<CloudRecord> records;
    return records;
}

}  // namespace

void RebuildReplayClouds(const ReplayRings& rings, const ReplayPlayState& play, float gravity) {
    // The records the ring still holds of those there were when the rewind
    // began, newest first, up to the first that ended long before.
    const CloudRing& ring = rings.Clouds;
    std::vector<CloudRecord>& shown = CloudScratch();
    shown.clear();
    // A ring that was not set up to its full size is not read; the rebuild then runs with no
    // records.
    if (ring.Records.size() == static_cast<size_t>(kCloudRingSize)) {
        // Count goes on rising while the slot is the index modulo the ring size. With a ring of
        // 100 and a count of 250 the records 150 to 249 are held. Records added after the rewind
        // began are left out by CloudsAtStart.
        const int64_t newest = std::min(play.CloudsAtStart, ring.Count) - 1;
        const int64_t oldest = std::max<int64_t>(0, ring.Count - kCloudRingSize);
        for (int64_t i = newest; i >= oldest && shown.size() < static_cast<size_t>(kCloudCapacity); --i) {
            const CloudRecord& record = ring.Records[static_cast<size_t>(i % kCloudRingSize)];
            Cloud cloud;
            if (!DecodeCloudRecord(record, cloud)) continue;
            // Records lie in order of time. If this cloud ended more than 15 s ago, it also began
            // before that, and an older one that lives 15 s at most is over as well, so the walk
            // can stop.
            if (cloud.startTime + cloud.lifetime < play.PlayPosition - kLongestCloud) break;
            // The start counts and the end does not: a cloud from 10 s with a lifetime of 5 s
            // shows at 10.0 but no longer at 15.0.
            if (cloud.startTime <= play.PlayPosition && play.PlayPosition < cloud.startTime + cloud.lifetime)
                shown.push_back(record);
        }
    }
    RebuildCloudsFromRecords(shown, play.PlayPosition, gravity);
}

int32_t PlayFrameNumber(float position) {
    // Rounds down, so the position lies between this frame and the next: 1.05 s gives 26.25 and so
    // frame 26.
    return static_cast<int32_t>(std::floor(position * 25.0f));
}

void RequestActionReplay(ActionReplayRequest& request, int32_t cameraMode, float delay, float startTime,
                         const ActionReplayHold& hold) {
    if (hold.OnCancelPending) return;
    // A delayed request has to wait until three seconds have passed since the last replay or
    // cancel. An immediate one skips that wait, but neither kind replaces a countdown already
    // running.
    if ((delay > 0.0f && request.CoolDown < 3.0f) || request.Countdown > 0.0f) return;
    request.CameraMode = cameraMode;
    request.StartTime = startTime;
    if (delay <= 0.0f) {
        request.Countdown = 0.0f;
        request.Start = true;
    } else {
        request.Countdown = delay;
    }
}

void CancelActionReplay(ActionReplayRequest& request, CarContactState* player) {
    // Below 0 means no countdown is running. Setting CoolDown to 0 also makes delayed requests
    // wait three seconds again.
    request.Countdown = -1.0f;
    request.Start = false;
    request.PlayerRewind = false;
    request.CoolDown = 0.0f;
    if (player != nullptr) player->SpreeArmed = 0;
}

// One step of the request logic in the live race: cancel during a camera sequence, count the
// timers, start a due replay, and otherwise look for new reasons to ask for one.
void UpdateActionReplay(Replay& replay, ReplayPlayState& play, ReplayState& clock,
                        ActionReplayRequest& request, float stepTime, bool actionReplaysOn,
                        int32_t rewindSeconds, const ActionReplayHold& hold, const ActionReplayWatch& watch) {
    if (hold.SplitRace || replay.Rings.Recorded < kFewestFrames) return;
    if (watch.Stunt != nullptr && StuntCameraRunning(*watch.Stunt)) {
        // A camera sequence (the start's fly-by) cancels what was asked.
        CancelActionReplay(request, watch.Player);
        return;
    }
    // Counts up and stops once it has reached the three seconds that RequestActionReplay asks for.
    if (request.CoolDown < 3.0f) request.CoolDown += stepTime;
    if (request.Countdown > 0.0f) {
        request.Countdown -= stepTime;
        if (request.Countdown <= 0.0f) request.Start = true;
    }
    // A due start waits for a step in which the recorder has stored a frame, and uses that mark
    // up. Until then Start stays set and the watch below goes on.
    if (request.Start && replay.Recorder.FrameRecorded) {
        request.Start = false;
        replay.Recorder.FrameRecorded = false;
        // Too few frames recorded, or a hold: the race goes on live and the
        // next request tries again.
        if (actionReplaysOn || request.PlayerRewind)
            static_cast<void>(EnterRewind(replay, play, clock, request, rewindSeconds, hold));
        return;
    }
    WatchActionReplays(request, clock.RaceClock, stepTime, watch, hold);
}

// Checks that a rewind is possible, works out its range in frames and resets the play state. It
// applies nothing of the recording yet; the next RunReplayFrame does. False means that the race
// goes on.
bool EnterRewind(Replay& replay, ReplayPlayState& play, ReplayState& clock, ActionReplayRequest& request,
                 int32_t rewindSeconds, const ActionReplayHold& hold) {
    request.Countdown = -1.0f;
    request.CoolDown = 0.0f;
    play.Panel = ReplayPanel{};
    if (hold.OnCancelPending || hold.SplitRace) return false;
    const ReplayRings& rings = replay.Rings;
    const int32_t recorded = rings.Recorded;
    // The upper limit keeps frame numbers within what the recording can count, the lower one
    // ensures there is something to play.
    if (!RingsReady(rings) || recorded < kFewestFrames || recorded > kReplayMaxFrames - 1) return false;
    play.CameraMode = std::clamp(request.CameraMode, 1, 14);
    play.RecordedAtStart = recorded;
    play.CloudsAtStart = rings.Clouds.Count;
    play.Panel = ReplayPanel{};
    play.ControlsUsed = false;
    play.Paused = false;
    // The length in frames, 25 to the second. With a start time it reaches back to that moment: a
    // race clock of 60 s and a start at 52 s give 200. Otherwise the rewind seconds decide, 10
    // giving 250.
    int64_t length;
    if (request.StartTime > 0.0f) {
        length = static_cast<int64_t>((clock.RaceClock - request.StartTime) * 25.0f);
    } else {
        length = static_cast<int64_t>(rewindSeconds) * 25;
    }
    request.StartTime = 0.0f;
    const int32_t capacity = rings.Main.Capacity;
    // The oldest frame the main ring can still hold: 1000 recorded frames and a capacity of 750
    // give 251. The next line moves it up to the first frame with a full block of loose objects.
    int32_t earliest = std::max(recorded - capacity + 1, 0);
    earliest = std::max(earliest, OldestKeyFrame(rings));
    // The newest frame is recorded - 1. Playing stops one before it, because ApplyFrame blends a
    // frame with its successor.
    const int32_t end = recorded - 2;
    const int64_t back = std::clamp<int64_t>(length, 0, capacity - 1);
    const auto start = static_cast<int32_t>(std::clamp<int64_t>(recorded - back, earliest, end));
    if (earliest > end) return false;
    // With 1000 frames recorded, a capacity of 750, a length of 250 and an early enough key block,
    // this starts at frame 750 (30 s), while the range runs from frame 251 (10.04 s) to 998 (39.92
    // s).
    play.PlayPosition = static_cast<float>(start) * kReplayFrameTime;
    play.PlayEnd = static_cast<float>(end) * kReplayFrameTime;
    play.PlayStart = static_cast<float>(earliest) * kReplayFrameTime;
    play.PlaySpeed = 1.0f;
    // Created at the first rewind and reused by later ones. SlotA stands for the six together here
    // and in ApplyFrame.
    if (!play.SlotA) {
        play.SlotA = std::make_unique<ReplaySnapshot>();
        play.SlotB = std::make_unique<ReplaySnapshot>();
        play.Current = std::make_unique<ReplaySnapshot>();
        play.PropsA = std::make_unique<LoosePropFrame>();
        play.PropsB = std::make_unique<LoosePropFrame>();
        play.PropsCurrent = std::make_unique<LoosePropFrame>();
    }
    // No frame has the number -1, so samples decoded during an earlier rewind are not mistaken for
    // frames of this one.
    play.SlotA->FrameTag = play.SlotB->FrameTag = -1;
    play.PropsA->FrameTag = play.PropsB->FrameTag = -1;
    play.RewindPlayback = true;
    play.Ending = false;
    play.Leave = false;
    play.Kept = false;
    play.PositionMoved = false;
    play.ModeChosen = false;
    play.FollowedCar = 0;
    play.PreviousFrameTime = 0.0f;
    // The player's own rewind is watched by the orbit camera.
    ReplayDirector& director = replay.Director;
    // Read before PlayerRewind is cleared at the end of this function.
    director.Orbit = request.PlayerRewind;
    director.FollowMode = 2;
    director.OrbitDistance = 0.0f;
    clock.ReplayPlaying = 1;
    clock.ReplayTime = play.PlayPosition;
    request.PlayerRewind = false;
    return true;
}

namespace {

// The trains' and helicopters' recorded parameters written back and their
// poses computed from them.
void ApplyTrainsAndHelis(const ReplaySnapshot& s, const ReplayLayout& layout, const ReplayTargets& targets) {
    // The smaller of the recorded and the present count is used, so neither array is overrun.
    for (int32_t i = 0; targets.Trains != nullptr && i < std::min(layout.TrainCount, targets.Trains->count);
         ++i) {
        Train& car = targets.Trains->cars[static_cast<size_t>(i)];
        car.frontParam = s.Trains[i].Track[0];
        car.rearParam = s.Trains[i].Track[1];
        ComputeTrainPose(car);
    }
    for (int32_t i = 0;
         targets.Helis != nullptr && i < std::min(layout.HelicopterCount, targets.Helis->count); ++i) {
        Heli& heli = targets.Helis->helis[static_cast<size_t>(i)];
        heli.param = s.Helicopters[i].Track;
        heli.pitchInput = s.Helicopters[i].Pose[0];
        heli.bankInput = s.Helicopters[i].Pose[1];
        heli.speed = s.Helicopters[i].Pose[2];
        ComputeHeliPose(heli);
    }
}

// The live values while a rewind plays (keep), or back from there.
void TradeTrainsAndHelis(bool keep, const ReplayTargets& targets) {
    // The kept values lie in the trains and helicopters themselves. The walk covers those present
    // and not just the recorded ones.
    for (int32_t i = 0; targets.Trains != nullptr && i < targets.Trains->count; ++i) {
        Train& car = targets.Trains->cars[static_cast<size_t>(i)];
        Trade(keep, car.frontParam, car.savedFrontParam);
        Trade(keep, car.rearParam, car.savedRearParam);
        // The pose is derived from the parameters, so it is computed again instead of being kept.
        if (!keep) ComputeTrainPose(car);
    }
    for (int32_t i = 0; targets.Helis != nullptr && i < targets.Helis->count; ++i) {
        Heli& heli = targets.Helis->helis[static_cast<size_t>(i)];
        Trade(keep, heli.param, heli.savedParam);
        Trade(keep, heli.pitchInput, heli.savedPitchInput);
        Trade(keep, heli.bankInput, heli.savedBankInput);
        Trade(keep, heli.speed, heli.savedSpeed);
        if (!keep) ComputeHeliPose(heli);
    }
}

}  // namespace

void ApplyFrame(Replay& replay, ReplayPlayState& play, const ReplayTargets& targets) {
    // Keeps the position off the last recorded frame, which serves just as the successor. A stunt
    // path's range may reach beyond PlayEnd.
    if (play.PlayPosition > play.PlayEnd) play.PlayPosition = play.PlayEnd;
    const int32_t n = PlayFrameNumber(play.PlayPosition);
    play.FrameNumber = n;
    if (!play.RewindPlayback || !play.SlotA) return;
    ReplayRings& rings = replay.Rings;
    // One step forward or back finds one of its two frames decoded already.
    if (play.SlotA->FrameTag != n && play.SlotB->FrameTag == n) std::swap(play.SlotA, play.SlotB);
    // The slots hold the frames n and n + 1 in that order. Stepping back from 50 to 49, frame 50
    // moves from A to B here; stepping forward to 51, the line above moves frame 51 from B to A.
    if (play.SlotB->FrameTag != n + 1 && play.SlotA->FrameTag == n + 1) std::swap(play.SlotA, play.SlotB);
    if (play.PropsA->FrameTag != n && play.PropsB->FrameTag == n) std::swap(play.PropsA, play.PropsB);
    if (play.PropsB->FrameTag != n + 1 && play.PropsA->FrameTag == n + 1) std::swap(play.PropsA, play.PropsB);
    // A frame the rings do not hold (the newest frame's successor) leaves
    // its slot with the samples it had: the playback goes on with them.
    static_cast<void>(DecodeMainFrame(rings, *play.SlotA, n));
    static_cast<void>(DecodeMainFrame(rings, *play.SlotB, n + 1));
    // The position within the frame, from 0 up to 1: 1.05 s lies in frame 26, which starts at 1.04
    // s, so the fraction is 0.25.
    play.FrameTime = static_cast<float>(n) * kReplayFrameTime;
    const float f = (play.PlayPosition - play.FrameTime) * 25.0f;
    play.Fraction = f;
    InterpolateSnapshot(*play.SlotA, *play.SlotB, *play.Current, f, true, kReplayFrameTime, rings.Layout);
    // Cars beyond the recorded layout are left as they are.
    const int32_t cars = std::min(PlayCarCount(targets), rings.Layout.CarCount);
    for (int32_t i = 0; i < cars; ++i) {
        const ReplayCar car = (*targets.Cars)[i];
        ApplyCar(car, RoadsOf(targets, i), play.Current->Cars[i], rings.Layout.Cars[i]);
        // The dents are not in the decoded samples: each car's own history is set to the play
        // position, forwards or backwards.
        static_cast<CarDamageState&>(car).Deformation.RestoreAt(play.PlayPosition);
    }
    const int32_t traffic = std::min(PlayTrafficCount(targets), rings.Layout.TrafficCount);
    for (int32_t i = 0; i < traffic; ++i) {
        TrafficCar& car = targets.Traffic->Cars[static_cast<size_t>(i)];
        ApplyTraffic(car, play.Current->Traffic[i], rings.Layout.Traffic[i]);
        car.Deformation.RestoreAt(play.PlayPosition);
    }
    if (targets.Trailers != nullptr) {
        for (int32_t i = 0; i < kReplayTrailers && i < kMaxTrailers; ++i) {
            Trailer& trailer = targets.Trailers->Trailers[static_cast<size_t>(i)];
            // The trailer must have been in use when the layout was made and must still be in use
            // now.
            if (rings.Layout.Trailers[i].InUse && trailer.Free == 0) {
                ApplyTrailer(trailer, play.Current->Trailers[i], rings.Layout.Trailers[i]);
                trailer.Deformation.RestoreAt(play.PlayPosition);
            }
        }
    }
    ApplyTrainsAndHelis(*play.Current, rings.Layout, targets);
    // As above: a block not held keeps the slot's samples.
    static_cast<void>(DecodePyloFrame(rings, *play.PropsA, n));
    static_cast<void>(DecodePyloFrame(rings, *play.PropsB, n + 1));
    InterpolateLooseProps(*play.PropsCurrent, *play.PropsB, *play.PropsA, f, targets.RestPoses);
    if (targets.LooseProps != nullptr)
        ShowLooseProps(*targets.LooseProps, *play.PropsCurrent, play.PlayPosition);
    // The effects are not blended between two frames; what follows gets the play position itself.
    RebuildReplayClouds(rings, play, targets.Gravity);
    ReplayNamedObjs(play.PlayPosition);
    ReplayParticles(play.PlayPosition);
    RestoreDebrisForReplay(play.PlayPosition);
}

// Saves what the playback is about to overwrite. It must run before the first ApplyFrame of a
// rewind, or recorded values would be kept as the live ones.
void KeepLiveState(ReplayPlayState& play, const ReplayTargets& targets) {
    const int32_t cars = PlayCarCount(targets);
    play.KeptCars.resize(static_cast<size_t>(cars));
    for (int32_t i = 0; i < cars; ++i)
        TradeCar(true, (*targets.Cars)[i], RoadsOf(targets, i), play.KeptCars[static_cast<size_t>(i)]);
    const int32_t traffic = PlayTrafficCount(targets);
    play.KeptTraffic.resize(static_cast<size_t>(traffic));
    for (int32_t i = 0; i < traffic; ++i)
        TradeTraffic(true, targets.Traffic->Cars[static_cast<size_t>(i)],
                     play.KeptTraffic[static_cast<size_t>(i)]);
    play.KeptTrailers.clear();
    if (targets.Trailers != nullptr) {
        play.KeptTrailers.resize(kMaxTrailers);
        // Free trailer slots are kept too, so index i means the same slot when putting back.
        for (size_t i = 0; i < kMaxTrailers; ++i)
            TradeTrailer(true, targets.Trailers->Trailers[i], play.KeptTrailers[i]);
    }
    TradeTrainsAndHelis(true, targets);
    if (targets.LooseProps != nullptr) {
        // Allocated once and reused by later rewinds. Without loose objects the copy is dropped,
        // so an old one cannot be put back.
        if (!play.KeptProps) play.KeptProps = std::make_unique<ReplayPropsKept>();
        KeepLooseProps(*targets.LooseProps, *play.KeptProps);
    } else {
        play.KeptProps.reset();
    }
    if (targets.View != nullptr) {
        std::copy(std::begin(targets.View->position), std::end(targets.View->position),
                  play.KeptViewPosition);
        std::copy(std::begin(targets.View->orientation), std::end(targets.View->orientation),
                  play.KeptViewRotation);
        play.KeptViewProjection = targets.View->projectionDistance;
    }
    // Set last; RunReplayFrame takes a set flag to mean that the live state has been saved.
    play.Kept = true;
}

void RestoreLiveState(ReplayPlayState& play, const ReplayTargets& targets) {
    // A rewind left before its first frame has kept nothing, and the copies may still be those of
    // an earlier one.
    if (!play.Kept) return;
    // Guards against a car count that changed since the keeping: just slots that exist on both
    // sides are put back.
    const int32_t cars = std::min(PlayCarCount(targets), static_cast<int32_t>(play.KeptCars.size()));
    for (int32_t i = 0; i < cars; ++i)
        TradeCar(false, (*targets.Cars)[i], RoadsOf(targets, i), play.KeptCars[static_cast<size_t>(i)]);
    const int32_t traffic =
        std::min(PlayTrafficCount(targets), static_cast<int32_t>(play.KeptTraffic.size()));
    for (int32_t i = 0; i < traffic; ++i)
        TradeTraffic(false, targets.Traffic->Cars[static_cast<size_t>(i)],
                     play.KeptTraffic[static_cast<size_t>(i)]);
    if (targets.Trailers != nullptr) {
        for (size_t i = 0; i < play.KeptTrailers.size() && i < kMaxTrailers; ++i) {
            Trailer& trailer = targets.Trailers->Trailers[i];
            TradeTrailer(false, trailer, play.KeptTrailers[i]);
            // The world shapes and bounds follow the pose taken back.
            if (trailer.Free == 0) trailer.Body.Integrate(0.0f);
        }
    }
    TradeTrainsAndHelis(false, targets);
    if (targets.LooseProps != nullptr && play.KeptProps)
        PutBackLooseProps(*targets.LooseProps, *play.KeptProps);
    if (targets.View != nullptr) {
        std::copy(std::begin(play.KeptViewPosition), std::end(play.KeptViewPosition), targets.View->position);
        std::copy(std::begin(play.KeptViewRotation), std::end(play.KeptViewRotation),
                  targets.View->orientation);
        targets.View->projectionDistance = play.KeptViewProjection;
    }
}

// The order of the steps matters: keys act on the position before it is applied, the live state is
// saved before it is overwritten, and the camera follows the cars as applied. The position moves
// on last, so what was drawn matches the position used.
void RunReplayFrame(Replay& replay, ReplayPlayState& play, ReplayState& clock, float frameTime,
                    const ReplayTargets& targets, ReplayFrameHost* host) {
    if (!play.RewindPlayback) {
        clock.ReplayPlaying = 0;
        return;
    }
    // 2. to 7. The fade of the 2D drawing and the viewer's keys.
    UpdateReplayHudFade(play);
    play.HudVisible = !targets.HudOff;
    // Taken before ApplyFrame, so in the first frame this is the car where the race left it.
    // StartDirector uses it as the orbit camera's anchor.
    const ReplayFollowedCar followed = FollowedCar(play, targets);
    HandleReplayKeys(replay, play, targets.Keys, targets.ButtonsLoaded, PlayCarCount(targets),
                     followed.Position, targets.View, targets.Stunt);
    // 8. The live state is kept before anything of the recording is applied.
    const bool first = !play.Kept;
    // The followed car's segment before the recording overwrites it.
    const int32_t liveSegment = followed.Track != nullptr ? followed.Track->segment : 0;
    if (first) KeepLiveState(play, targets);
    ApplyFrame(replay, play, targets);
    clock.ReplayTime = play.PlayPosition;
    // The second value is the signed recording time of the step: -5 at 0.02 s gives -0.1.
    // PositionMoved comes from the advance of the previous frame, so the first frame passes 0.
    if (host != nullptr) host->UpdateWorld(frameTime, play.PositionMoved ? play.PlaySpeed * frameTime : 0.0f);
    // 9. and 10.
    if (first) StartDirector(replay.Director, targets, followed, liveSegment);
    PlaceCamera(replay.Director, play, frameTime, targets);
    // 11.
    if (targets.View != nullptr) UpdateReplayViewMotion(*targets.View, play, frameTime);
    // 12. to 16.
    if (host != nullptr) {
        host->DrawViews(frameTime);
        // Recorded sounds play just in forward motion, from one step back up to now: at 30 s,
        // normal speed and 0.02 s, from 29.98 s.
        if (play.PlaySpeed > 0.0f && !play.Paused)
            SoundSystem::ReplaySoundEvents(play.PlayPosition - play.PlaySpeed * frameTime);
        host->UpdateSound();
        if (ReplayOverlayCanvas* canvas = host->OverlayCanvas()) {
            ReplayOverlayInputs overlay;
            overlay.View = targets.View;
            overlay.HudVisible = play.HudVisible;
            overlay.Ending = play.Ending;
            overlay.Paused = play.Paused;
            overlay.PlayPosition = play.PlayPosition;
            overlay.PlayEnd = play.PlayEnd;
            overlay.FrameTime = frameTime;
            DrawFilmOverlay(overlay, *canvas);
            DrawControlPanel(play.Panel, overlay, *canvas);
        }
        // 17.
        if (host->Exporting()) {
            // A paused playback would not reach its end, where AdvancePlayPosition stops the
            // export, so exporting lifts the pause.
            play.Paused = false;
            host->ExportFrame();
        }
    }
    // 18. The advance, held inside the play range.
    bool stopExport = false;
    const bool ended = AdvancePlayPosition(replay, play, frameTime, stopExport, targets.Stunt);
    if (stopExport && host != nullptr) host->StopExport();
    clock.ReplayMoving = play.PositionMoved ? 1 : 0;
    // PlaceCamera hands this to the camera in the next frame.
    play.PreviousFrameTime = frameTime;
    // 19. and 20.
    if (play.Leave || ended) ReturnToRace(replay, play, clock, targets);
    // The fade holds for this frame alone: UpdateReplayHudFade sets both values again at the start
    // of the next rewind frame.
    play.HudFade = 0.0f;
    play.HudFadeColour = 0;
}

}  // namespace bm
