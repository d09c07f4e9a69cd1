/*
 * Remembers a pose for a car while it stands well and puts the car back once its set-back
 * countdown has run low. UpdateCarRespawn drives the set-back through the car's own fields:
 * leaving the track starts a grace period, the grace period starts a countdown, and the countdown
 * leads to PutBack. PutBack lets ChoosePlace pick the pose, hands it to Car::PlaceAt and then
 * either returns a launched drone to its carrier or resets the loose props. Track and road
 * positions come from the shared Roads() block by car slot, so they have to be current before a
 * step runs here.
 */
#include "control/car_respawn.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "camera/render_view.h"
#include "control/car_explosion.h"
#include "control/car_flags.h"
#include "control/race_start.h"
#include "drivers/car_ki.h"
#include "physics/loose_props.h"
#include "platform/vec3.h"
#include "race/action_replay.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "race/track_records.h"
#include "replay/replay_playback.h"
#include "roads/road_position.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using namespace race_cars;

constexpr float kDryGround = -5000.0f;       // the water level of a car with no water under it
constexpr float kStaticContactClear = 1.0f;  // seconds since the last contact with the scenery
constexpr float kBodyContactClear = 0.5f;    // since the last contact with another body
constexpr float kRequestContactClear = 0.01f;
constexpr float kGoodStandTime = 1.0f;
constexpr float kMovingSpeed = 1.0f;  // m/s: faster cars must drive forward
constexpr float kForwardAlign = 0.9f;
constexpr float kUprightUp = 0.9f;
constexpr float kWheelGroundAlign = 0.5f;
constexpr float kAwayHeading = 0.1f;
constexpr float kFreeCameraStep = 30.0f;
constexpr float kTestCentreOffset = 50.0f;

// The pose counts as a good respawn point (the road network holds no
// no-respawn or alternative-respawn values, so only the car decides).
bool StandsWell(const Car& car) {
    // A pending record request shortens both contact limits to 0.01 s. Without one, clear is 0 and
    // each test falls back on its own limit, 1 s for the scenery and 0.5 s for other bodies.
    const float clear = car.RecordRequest != 0 ? kRequestContactClear : 0.0f;
    if (car.SinceStaticContact < (clear > 0.0f ? clear : kStaticContactClear)) return false;
    if (car.SinceBodyContact < (clear > 0.0f ? clear : kBodyContactClear)) return false;
    // The columns of Rot are the car's axes: elements 1, 4, 7 point up and 2, 5, 8 point forward.
    const Vec3 up{car.Rot[1], car.Rot[4], car.Rot[7]};
    const int32_t wheels = std::clamp(car.WheelCount, 0, kCarWheelSlots);
    for (int32_t i = 0; i < wheels; ++i) {
        const Wheel& w = car.Wheels[i];
        // One wheel in the air or on a steep contact rejects the pose. The absolute value accepts
        // a normal of either sign, and the negated comparison also rejects a NaN. The limit 0.5
        // allows about 60 degrees between the normal and the car's up axis.
        if (w.onGround == 0 || w.contactIndex < 0 ||
            !(std::fabs(Dot(w.contactNormal, up)) > kWheelGroundAlign))
            return false;
    }
    if (!(up.y >= kUprightUp)) return false;
    const Vec3 v{car.Vel[0], car.Vel[1], car.Vel[2]};
    const float speed = std::sqrt(Dot(v, v));
    // Testing the speed first keeps the division below away from zero. Above 1 m/s the velocity
    // must lie within about 26 degrees of the nose, so a car that reverses or slides sideways does
    // not qualify.
    if (speed > kMovingSpeed) {
        const Vec3 forward{car.Rot[2], car.Rot[5], car.Rot[8]};
        if (!(Dot(v, forward) / speed >= kForwardAlign)) return false;
    }
    return car.WaterLevel <= kDryGround;
}

void Copy3(const float* from, float* to) {
    std::copy_n(from, 3, to);
}
void Copy9(const float* from, float* to) {
    std::copy_n(from, 9, to);
}

// The mask keeps the index inside the array even for a negative slot: -1 gives the last entry.
// Slots keep separate entries only while kMaxCars is a power of two.
CarRoads& RoadsOfSlot(int32_t slot) {
    return Roads().cars[static_cast<size_t>(slot & (kMaxCars - 1))];
}

// Where a car is put back.
struct Place {
    float position[3] = {};
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    int32_t segment = 0;
    // Tells PutBack that the free camera chose the place, in which case a launched drone stays out
    // instead of returning to its carrier.
    bool atCamera = false;
};

// The first case that fits wins: the free camera, an explicit set-back point, the road net when no
// track is loaded, the recorded pose in free ride, and last a segment of the track. The camera
// case also moves the camera, so call this once for a placement.
Place ChoosePlace(const CarArray& cars, const Car& car, const CarRespawnContext& context) {
    RoadState& roads = Roads();
    const TrackRoads& track = roads.track;
    const bool haveTrack = track.loaded();
    const TrackPosition& tp = RoadsOfSlot(car.Slot).trackPosition;
    Place place;
    if (context.FreeCamera != nullptr && *context.FreeCamera && context.Camera != nullptr && !Computer(car)) {
        Copy3(context.Camera->position, place.position);
        Copy9(context.Camera->orientation, place.rotation);
        // The camera moves after its position was copied, so the car takes the old spot and does
        // not sit inside the view.
        context.Camera->position[2] += kFreeCameraStep;
        // The camera has no track position of its own, so the viewed car's segment stands in. The
        // clamp covers a ViewCar that names no car.
        place.segment = RoadsOfSlot(std::clamp(cars.ViewCar, 0, kMaxCars - 1)).trackPosition.segment;
        place.atCamera = true;
    } else if (car.HasRespawnPoint != 0) {
        Copy3(car.SetBackPosition, place.position);
        Copy9(car.SetBackRotation, place.rotation);
        // In free ride the car's own track position may be far from the set-back point, so the
        // segment is searched from the point itself.
        if (context.RaceMode == kModeFreeRide)
            place.segment = FindNearestTrackSegment(track, place.position);
        else
            place.segment = haveTrack ? tp.segment : car.NextWaypoint;
    } else if (!haveTrack) {
        // The pose is derived from the car's present road segment and its parameter along it. With
        // an empty road net the car stays at its own position and rotation.
        if (roads.net.segmentCount() > 0) {
            SetBackPoint point;
            const RoadPosition& road = RoadsOfSlot(car.Slot).roadPosition;
            point.segment = road.segment;
            point.t = road.t;
            GetRoadFrame(roads.net, car, car, point, road, RoadsOfSlot(car.Slot).linkCosts, false,
                         place.position, place.rotation);
        } else {
            Copy3(car.Pos, place.position);
            Copy9(car.Rot, place.rotation);
        }
        place.segment = 0;
    } else if (context.RaceMode == kModeFreeRide) {
        Copy3(car.RespawnPosition, place.position);
        Copy9(car.RespawnRotation, place.rotation);
        place.segment = 0;
    } else {
        // Two segments ahead of the car is the fallback; a segment stored by RecordRespawnPoint
        // replaces it. Both are capped at the last segment.
        int32_t s = std::min(tp.segment + 2, track.count - 1);
        if (car.RespawnTrackSegment >= 0) s = std::min(car.RespawnTrackSegment, track.count - 1);
        // Rounds down to an even segment, after negative values are raised to 0. A car at segment
        // 5 with nothing recorded gets 7 and then 6.
        s = std::max(s, 0) & ~1;
        const TrackSegment& seg = track.segments[static_cast<size_t>(s)];
        const RaceState& state = CurrentRaceState();
        float side = seg.idealOffset;
        if (state.TestCentre != 0)
            side = state.TestCentreTrack17 != 0 ? kTestCentreOffset : -kTestCentreOffset;
        // Starts at the segment's own point, goes sideways to the ideal line (or the fixed test
        // centre offset) and then up by the ride height, so the car's origin does not end up in
        // the road surface.
        for (int k = 0; k < 3; ++k)
            place.position[k] = seg.position[k] + seg.SideAxis(k) * side + seg.UpAxis(k) * car.RideHeight;
        Copy9(seg.orientation, place.rotation);
        place.segment = s;
    }
    return place;
}

// The launched drone's return to its carrier; the control moves back when
// the drone was the player's car.
void ReturnDrone(CarArray& cars, Car& drone, const CarRespawnContext& context) {
    // CarrierIndex is used unchecked here; PutBack tests its range and that it is not the drone
    // itself.
    Car& carrier = cars[drone.CarrierIndex];
    if (carrier.Gear == -1) carrier.ShiftTo(1);
    carrier.DroneFree = 0;
    drone.DroneFree = 0;
    drone.AiRole = kRoleIdle;
    drone.BodyEnabled = 0;
    drone.Body.enabled = 0;
    // Both the current and the previous position are taken over, so the pair stays consistent and
    // shows no jump between two steps.
    RoadsOfSlot(drone.Slot).trackPosition = RoadsOfSlot(carrier.Slot).trackPosition;
    RoadsOfSlot(drone.Slot).prevTrackPosition = RoadsOfSlot(carrier.Slot).prevTrackPosition;
    // For a drone that is not the player's car the return ends here; everything below hands over
    // the control.
    if (drone.Slot != cars.PlayerCar) return;
    drone.Flags |= kCarComputerDriven;
    carrier.Flags &= ~kCarComputerDriven;
    int32_t controller = -1;
    // The controller table covers kRaceCarCount slots, fewer than a car index may reach, so the
    // entry moves only when both slots fit. Otherwise controller stays -1 and no camera mode is
    // reset below.
    if (drone.Slot < kRaceCarCount && carrier.Slot < kRaceCarCount) {
        controller = RaceInfo.Controller[drone.Slot];
        RaceInfo.Controller[carrier.Slot] = controller;
        RaceInfo.Controller[drone.Slot] = -1;
    }
    cars.PlayerCar = carrier.Slot;
    RaceInfo.PlayerCar = carrier.Slot;
    cars.ViewCar = carrier.Slot;
    RaceViews[0].followedCar = carrier.Slot;
    // The carrier inherits the rest of the countdown. With RespawnDone set it is not put back
    // itself while that runs out, and no new grace period starts.
    carrier.SetBackTimer = drone.SetBackTimer;
    carrier.SetBackIdle = 0.0f;
    carrier.SetBackDone = 0;
    carrier.RespawnDone = 1;
    carrier.SetBackPending = 0;
    carrier.AiRole = 0;
    // The controller's camera starts over at its next frame, as at the launch.
    if (controller >= 0 && controller < static_cast<int32_t>(std::size(LastCameraMode)))
        LastCameraMode[controller] = -1;
    if (context.Script != nullptr) context.Script->Call("OnDroneReset");
}

// Puts the car back, then the drone's return or the loose scenery.
void PutBack(CarArray& cars, Car& car, const CarRespawnContext& context) {
    // The place has to be picked before PlaceAt, which clears the set-back values that ChoosePlace
    // reads.
    const Place place = ChoosePlace(cars, car, context);
    // Kept for the end of the function, since the flag is cleared at once. An off-track countdown
    // starts with it at 0, so the loose props stay as they are unless it is raised before the
    // placement.
    const bool setBackDone = car.SetBackDone != 0;
    car.SetBackDone = 0;
    // The placement clears the set-back values; the countdown runs on to 0
    // (the car is not put back twice meanwhile).
    const float countdown = car.SetBackTimer;
    // The place context holds a pointer to this link, so it must live until PlaceAt returns.
    KiCarRoadLink link(Roads());
    CarPlaceContext placeContext;
    placeContext.RaceClock = CurrentRaceState().RaceClock;
    placeContext.Roads = &link;
    car.PlaceAt(place.segment, place.position[0], place.position[1], place.position[2], place.rotation,
                placeContext);
    car.SetBackTimer = countdown;
    car.RespawnDone = 1;
    if (car.Slot == cars.PlayerCar) {
        // The view would otherwise sweep from the old place to the new one. Switching the free
        // camera off also means that later cars in this pass are no longer placed at it.
        CameraCutFlag = true;
        RaceViews[0].cut = true;
        if (context.FreeCamera != nullptr) *context.FreeCamera = 0;
    }
    if (!place.atCamera && car.IsDrone != 0 && car.DroneFree != 0 && car.CarrierIndex >= 0 &&
        car.CarrierIndex < CarCount(cars) && car.CarrierIndex != car.Slot) {
        ReturnDrone(cars, car, context);
    } else if (setBackDone && !context.SplitScreen) {
        LoosePropClocks clocks;
        clocks.raceClock = CurrentRaceState().RaceClock;
        ResetLooseProps(RaceLooseProps, clocks);
    }
}

}  // namespace

void RecordRespawnPoint(Car& car, float frameTime) {
    const CarRoads& roads = RoadsOfSlot(car.Slot);
    // 1.
    if (car.RespawnTrackSegment < 0) car.RespawnTrackSegment = roads.trackPosition.segment;
    // A negative segment marks a point that was never recorded. The seeding comes before the
    // Active test, so an inactive car has a segment to return to as well.
    if (car.RespawnRoadSegment < 0) {
        car.RespawnRoadSegment = roads.roadPosition.segment;
        car.RespawnRoadParam = roads.roadPosition.t;
        Copy9(car.Rot, car.RespawnRotation);
    }
    // 2.
    if (car.Active == 0) return;
    // 3. and 4.
    const bool good = StandsWell(car);
    // A no-respawn area leaves a request behind, so the first good pose after it is recorded
    // without the one-second wait. The request is raised after StandsWell ran and eases the
    // contact limits from the next step on.
    if (car.NoRespawnHere != 0) car.RecordRequest = 1;
    // 5.
    if (!good) {
        car.GoodStandTime = 0.0f;
        return;
    }
    // The time is not reset by a recording, only by a bad pose. With steps of 0.25 s the fourth
    // good step reaches exactly 1.0 and records nothing; the fifth does, and so does each good
    // step after it.
    car.GoodStandTime += frameTime;
    if (!(car.GoodStandTime > kGoodStandTime || car.RecordRequest != 0) || car.NoRespawnHere != 0) return;
    // On a request the previous pose may still lie in the no-respawn area, so the present one is
    // stored; otherwise the pose of the step before is used.
    if (car.RecordRequest != 0) {
        Copy3(car.Pos, car.RespawnPosition);
        Copy9(car.Rot, car.RespawnRotation);
    } else {
        Copy3(car.PrevPos, car.RespawnPosition);
        Copy9(car.PrevRot, car.RespawnRotation);
    }
    // OnTrack comes from UpdateCarRespawn. Off the track the old segment is kept, while the road
    // values below are refreshed all the same.
    if (car.OnTrack != 0) car.RespawnTrackSegment = roads.trackPosition.segment;
    car.RespawnRoadSegment = roads.roadPosition.segment;
    car.RespawnRoadParam = roads.roadPosition.t;
    car.RespawnAlt = car.RespawnAltMode;
    car.RecordRequest = 0;
}

int32_t FindNearestTrackSegment(const TrackRoads& track, const float point[3]) {
    // The smaller of the two counts keeps the loop inside the vector even if track.count is
    // larger.
    const int32_t count = std::min<int32_t>(track.count, static_cast<int32_t>(track.segments.size()));
    int32_t nearest = -1;
    float best = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float d = DistanceSquared(track.segments[static_cast<size_t>(i)].position, point);
        if (nearest < 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

void UpdateCarRespawn(CarArray& cars, const CarRespawnContext& context) {
    const float dt = context.FrameTime;
    const int32_t mode = context.RaceMode;
    const bool haveTrack = Roads().track.loaded();
    const bool freeCamera = context.FreeCamera != nullptr && *context.FreeCamera;
    const int32_t count = CarCount(cars);
    const int32_t player = cars.PlayerCar;
    // Once the player's car has failed, no car starts or continues a grace period; countdowns
    // already running go on.
    const bool playerOut = player >= 0 && player < count && (cars[player].Flags & kCarFailed) != 0;
    // No instant replay while the player's car is being set back.
    if (context.InstantReplay != nullptr && player >= 0 && player < count && cars[player].SetBackTimer > 0.0f)
        CancelActionReplay(*context.InstantReplay, &cars[player]);
    for (int32_t i = 0; i < count; ++i) {
        Car& car = cars[i];
        // 1.
        car.OnTrack = 1;
        // A finished or wrecked car counts as on the track, so wherever it comes to rest it starts
        // no set-back.
        const bool settled = OutOfRace(car) || car.Wrecked != 0;
        if (car.IsParticipant == 0) {
            car.SetBackTimer = -1.0f;
            continue;
        }
        // 2.
        const TrackPosition& tp = RoadsOfSlot(i).trackPosition;
        const float p = tp.lateral;
        const float l = tp.leftEdge;
        const float r = tp.rightEdge;
        // With the left edge at -100 the car is off the track below -262.5. With the edge at 150
        // the margin alone would give -12.5, and the centre limit of -25 decides instead.
        if (haveTrack && !settled &&
            ((p < l - kOffTrackMargin && p < -kOffTrackCentre) ||
             (p > kOffTrackCentre && p > r + kOffTrackMargin)))
            car.OnTrack = 0;
        // 3.
        if (mode == kModeFreeRide || freeCamera || car.RespawnDone != 0 || car.OnTrack != 0 ||
            car.SetBackTimer > 0.0f || car.SetBackPending != 0 || context.RespawnOff || playerOut) {
            // Coming back onto the track drops the rest of the grace period, so the next excursion
            // gets the full 2 seconds.
            car.SetBackIdle = 0.0f;
        } else {
            // The car's heading across the track (the side axis points right).
            const float d =
                car.Rot[2] * tp.roadFrame[0] + car.Rot[5] * tp.roadFrame[3] + car.Rot[8] * tp.roadFrame[6];
            // Driving parallel to the track counts as away too: at p = -300 a sideways heading d
            // of 0 is away, and d must reach 0.1 towards the centre to count as returning. The
            // right side mirrors this.
            const bool away = (p < 0.0f && d < kAwayHeading) || (p > 0.0f && d > -kAwayHeading);
            if (car.SetBackIdle <= 0.0f) {
                if (away) car.SetBackIdle = kSetBackGrace;
            } else {
                // Once started, the grace period runs on even if the car turns back. The heading
                // and the distance are judged again only when it ends; a car that passes then may
                // start a new one.
                car.SetBackIdle -= dt;
                if (car.SetBackIdle <= 0.0f && (away || p < l - kFarOffTrack || p > r + kFarOffTrack)) {
                    car.SetBackIdle = 0.0f;
                    car.SetBackTimer = mode == kModeSpeed ? kSpeedSetBackCountdown : kSetBackCountdown;
                    car.SetBackDone = 0;
                    // Keeps a second grace period from starting for the same set-back. The new
                    // countdown already loses its first dt further down in this step.
                    car.SetBackPending = 1;
                }
            }
        }
        // 4.
        if (car.SetBackTimer <= 0.0f) {
            // With the countdown at rest the car may be put back again by a later one.
            car.RespawnDone = 0;
            continue;
        }
        // The floor makes the countdown end at exactly 0. The placement comes at 0.75 s and sets
        // RespawnDone, which blocks a second one for the remaining time.
        car.SetBackTimer = std::max(car.SetBackTimer - dt, 0.0f);
        // From 12 s this is reached after about 8 s. The return ends the whole pass, so cars with
        // a higher index are not handled in this step.
        if (mode == kModeSpeed && car.SetBackTimer < kSpeedExplodeBelow && car.Wrecked == 0 &&
            i == cars.PlayerCar) {
            RequestCarExplosion(car, 0.0f);
            car.Flags |= kCarFailed;
            return;
        }
        // 5. to 7.
        if (car.SetBackTimer <= kPlaceAtCountdown && car.RespawnDone == 0) PutBack(cars, car, context);
    }
}

void NotifyDroneAction(const Car& car, MissionScript* script) {
    if (script == nullptr) return;
    const ScriptArg arg = ScriptArg::CarIndex(car.Slot);
    script->Call("OnDroneAction", {&arg, 1});
}

}  // namespace bm
