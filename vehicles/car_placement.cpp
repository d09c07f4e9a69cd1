// Putting a car somewhere: its pose, cleared motion and short-lived state,
// a gear, its links to the track and the road network, and its body; and the
// speed of a flying start.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/math3d.h"
#include "vehicles/car.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

// What a placed car and its trailer pass through while the protection runs:
// a car every group but the level (0x04), the named objects (0x40) and 0x80;
// a trailer every group but the level.
constexpr uint32_t kPlacedCarPassThrough = ~uint32_t{0x04u | 0x40u | 0x80u};
constexpr uint32_t kPlacedTrailerPassThrough = ~uint32_t{0x04u};

}  // namespace

void Car::StartPlacementProtection() {
    PlacementTimer = 1.99f;
    Body.passThrough = 1;
    Body.passThroughMask = kPlacedCarPassThrough;
}

void Car::EndPlacementProtection() {
    PlacementTimer = 0.0f;
    Body.passThrough = 0;
    if (Trailer* trailer = TrailerAt(TrailerIndex)) trailer->Body.passThrough = 0;
}

float Car::TrailerAngleAlongTrack(const Trailer& trailer, CarRoadLink& roads) const {
    float hitch[3], rear[3];
    for (int k = 0; k < 3; ++k) {
        hitch[k] = Pos[k] + (Rot[k * 3] * TrailerHitch[0] + Rot[k * 3 + 1] * TrailerHitch[1] +
                             Rot[k * 3 + 2] * TrailerHitch[2]) *
                                10.0f;
        rear[k] = Pos[k] + Rot[k * 3 + 2] * trailer.Length * 10.0f;
    }
    float road[3];
    if (!roads.RoadPointBehind(*this, rear, road)) return 0.0f;
    const float d[3] = {road[0] - hitch[0], road[1] - hitch[1], road[2] - hitch[2]};
    const float squared = Dot3(d, d);
    const float across = Rot[0] * d[0] + Rot[3] * d[1] + Rot[6] * d[2];
    const float c = squared > 1e-6f ? across / std::sqrt(squared) : squared;
    return std::asin(std::clamp(c, -1.0f, 1.0f));
}

int32_t Car::PlaceAt(int32_t segment, float x, float y, float z, const float rotation[9],
                     const CarPlaceContext& context) {
    // 1. Short-lived driving state.
    PlaceSegment = segment;
    NitroActive = 0;
    NitroTime = 0.0f;
    KiNitroTimer = 0.0f;
    NitroIdle = 0.0f;
    SetBackTimer = 0.0f;
    SetBackDone = 0;
    SetBackIdle = 0.0f;
    SetBackPending = 0;
    ImpactShake = SlipShake = ShakeHold = 0.0f;
    LimiterRpm = 0.0f;
    RearSlideFactor = 0.0f;
    ContactTime = FrontContactTime = RearContactTime = 0.0f;
    KnockCount = 0;
    SteerRaw = 0.0f;
    SlipAngle = 0.0f;
    BrakeDown = BrakeHeld = 0;
    BrakeRamp = 1.0f;
    PrevOdometer = Odometer;

    // 2. Pose; the tail point 40 units behind along the forward axis.
    const float forward[3] = {rotation[2], rotation[5], rotation[8]};
    Pos[0] = PrevPos[0] = x;
    Pos[1] = PrevPos[1] = y;
    Pos[2] = PrevPos[2] = z;
    for (int k = 0; k < 3; ++k) {
        PlaceTail[k] = PlaceTailCamera[k] = Pos[k] - forward[k] * 40.0f;
        PlaceUp[k] = rotation[k * 3 + 1];
    }
    std::memcpy(Rot, rotation, sizeof Rot);
    std::memcpy(PrevRot, rotation, sizeof PrevRot);
    CheckpointSide = -1.0f;

    // 3. The track position.
    const float point[3] = {x, y, z};
    const float distance =
        context.Roads != nullptr ? context.Roads->PlaceOnTrack(*this, segment, point) : 0.0f;
    CheckpointClock = context.RaceClock;
    Deformation.SparkTime = context.RaceClock;
    // The lap count stays: a car put back during the race keeps the laps it
    // drove (the race start sets its own).
    OffRoadStartDistance = (Flags & kCarComputerDriven) != 0 ? distance : 0.0f;
    OffRoadStartSegment = segment;

    // 4. Motion.
    for (int k = 0; k < 3; ++k)
        Vel[k] = AngVel[k] = PrevAngVel[k] = 0.0f;

    // 5. Gear and engine.
    if ((Flags & kCarHeldAtStart) != 0) {
        Gear = 0;
    } else {
        Gear = static_cast<int16_t>(NextGearUp(0) >= 1 ? NextGearUp(0) : Gear);
    }
    EngineRpm = PrevRpm = EngineRpmBeforeClutch = 1000.0f;
    SoundGear = Gear;
    StopTimer = 0.0f;
    Clutch = 0.0f;
    PrevDt = 0.0f;
    ReverseState = 0;
    PrevTransRpm = 0.0f;
    BrakeHold = 1;
    SteerTarget = 0.0f;
    Throttle = 0.0f;
    Brake = 1.0f;
    WaterLevel = -5000.0f;
    SplashTime = 0.0f;
    WaterDepth = 30.0f;
    BrakeLight = 0.0f;
    EngineStutterTime = 0.0f;

    // 6. Wheels: cleared and held out of the physics until the end.
    for (int32_t i = 0; i < WheelCount; ++i) {
        Wheel& wheel = Wheels[i];
        wheel.grip = WheelGrip[i];
        wheel.lateralGripScale = 1.0f;
        wheel.length = 0.0f;
        wheel.spinRate = wheel.spinAngle = 0.0f;
        wheel.load = wheel.rawLoad = 0.0f;
        wheel.onGround = 0;
        wheel.contactIndex = -1;
        wheel.groundId = -1;
        WheelSpin[i] = WheelAngle[i] = 0.0f;
        SuspensionTravel[i] = 0.0f;
        WheelLoad[i] = 0.0f;
        TrackStrip[i].Builder.state = kSkidIdle;
        wheel.worldOrientation[0] = wheel.worldOrientation[1] = wheel.worldOrientation[2] = 0.0f;
        wheel.worldOrientation[3] = 1.0f;
        wheel.detached = 1;
    }

    // 7. The last surface contact and the recent road segments.
    for (bm::GroundContact& contact : GroundContact)
        contact = bm::GroundContact{};
    ClearRecentSegments();

    // 8. Static shadow and the placement protection.
    const float centreY = y + (Bounds[1] + Bounds[4]) * 0.5f;
    InStaticShadow = context.UseStaticShadow && IsInStaticShadow(x, centreY, z) ? 1u : 0u;
    ShadeFactor = static_cast<float>(InStaticShadow);
    StartPlacementProtection();
    HardContactTimer = 0.0f;

    // 9. Into the body.
    PushStateToBody();

    // 10. The trailer along, turned to follow the track behind the car.
    if (Trailer* trailer = TrailerAt(TrailerIndex)) {
        trailer->UpdateCoupling(context.Roads != nullptr ? TrailerAngleAlongTrack(*trailer, *context.Roads)
                                                         : 0.0f);
        trailer->WaterLevel = -5000.0f;
        trailer->SplashTime = 0.0f;
        trailer->Body.passThrough = 1;
        trailer->Body.passThroughMask = kPlacedTrailerPassThrough;
    }

    // 11. The road network (the computer driver's route starts again).
    if (context.Roads != nullptr) context.Roads->ResetRoute(*this);

    // 12. Wheels attached again; the statistics' positions.
    for (int32_t i = 0; i < WheelCount; ++i)
        Wheels[i].detached = 0;
    for (auto& position : StatsPosition) {
        position[0] = x;
        position[1] = -5000.0f;
        position[2] = z;
    }
    StatsAirTime = 10.0f;
    return WheelCount;
}

void Car::SetRollingStart(const float rotation[9], float speed) {
    // 1. Along the forward axis.
    Vel[0] = rotation[2] * speed;
    Vel[1] = rotation[5] * speed;
    Vel[2] = rotation[8] * speed;
    // 2. Third gear, or the highest gear of a smaller gearbox.
    BrakeRamp = 1.0f;
    Gear = static_cast<int16_t>(std::clamp<int32_t>(GearCount, 0, 3));
    // 3. The wheels roll with the car.
    const float front = speed / (TyreRadiusFront * 0.1f);
    const float rear = speed / (TyreRadiusRear * 0.1f);
    for (int32_t i = 0; i < 4; ++i) {
        WheelSpin[i] = i < 2 ? front : rear;
        Wheels[i].spinRate = WheelSpin[i];
    }
    // 4. The engine turns with the driven wheels.
    float spin;
    switch (DriveLayout) {
        case 1:
            spin = (WheelSpin[0] + WheelSpin[1]) * 0.5f;
            break;
        case 2:
            spin = (WheelSpin[0] + WheelSpin[1] + WheelSpin[2] + WheelSpin[3]) * 0.25f;
            break;
        default:
            spin = (WheelSpin[2] + WheelSpin[3]) * 0.5f;
            break;
    }
    EngineRpm = EngineRpmBeforeClutch = spin * 9.55f * GearRatioOf(Gear);
}

}  // namespace bm
