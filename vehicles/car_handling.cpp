// The handling set-up: the car's data and the assist level turned into the
// values of the body, the wheels, the drivetrain and the controls.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "physics/collision_shape.h"
#include "platform/log.h"
#include "vehicles/car.h"
#include "vehicles/car_divisors.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

// rpm x 0.020942409: the friction torque per rpm of the engine's friction
// coefficient (2 pi / 60 / 5).
constexpr float kFrictionPerRpm = 0.020942409f;

// The default box of a car without a body model (game units).
constexpr float kDefaultBoxMin[3] = {-8.75f, 0.0f, -22.875f};
constexpr float kDefaultBoxMax[3] = {8.75f, 10.25f, 22.75f};
constexpr float kDefaultBoundingRadius = 25.0f;

}  // namespace

float GuardDivisor(Car& car, CarDivisor divisor, float value) {
    if (value > 0.0f && std::isfinite(value)) return value;
    const auto index = static_cast<size_t>(divisor);
    car.ReplacedDivisors |= 1u << index;
    return kCarDivisorRules[index].fallback;
}

void LogReplacedDivisors(Car& car) {
    if (car.ReplacedDivisors == 0 || car.DivisorsLogged) return;
    car.DivisorsLogged = 1;
    std::string names;
    for (const CarDivisorRule& rule : kCarDivisorRules) {
        if ((car.ReplacedDivisors & (1u << static_cast<uint32_t>(rule.divisor))) == 0) continue;
        char item[64];
        std::snprintf(item, sizeof item, "%s%s %g", names.empty() ? "" : ", ", rule.name,
                      static_cast<double>(rule.fallback));
        names += item;
    }
    LogLine("Car \"%s\": no usable value in its data for %s; these values stand in\n", car.CarData.ModelName,
            names.c_str());
}

void Car::ApplyHandling(bool keepWheelState, int32_t arcade, const TowedTrailer* trailer) {
    bm::CarData& d = this->CarData;
    Data = &CarData;

    // A boost of 0 or below (a script's Boost(0)) is no boost: the car keeps
    // its engine, grip and shifts instead of dividing by zero.
    d.Boost = GuardDivisor(*this, CarDivisor::Boost, d.Boost);

    // 1. Assist.
    const float a = static_cast<float>(arcade) * 0.01f * 0.75f + 0.25f;
    const float A = a * a;
    const float f = 0.5f * A + 1.0f;

    // 2. Drive layout.
    DriveLayout = static_cast<int16_t>(d.Antrieb);
    DiffLock = static_cast<float>(d.SperrDiff) * 0.01f;

    // 3. Box.
    float lo[3], hi[3];
    SetUpBox(lo, hi);

    // 4. Inertia and drag.
    const float inertiaScale = GuardDivisor(*this, CarDivisor::InertiaScale, d.DrehImpFa);
    const float dx = (hi[0] - lo[0]) * 0.1f;
    const float dy = (hi[1] - lo[1]) * 0.1f;
    const float dz = (hi[2] - lo[2]) * 0.1f;
    const float k = d.Masse * 0.1f * inertiaScale;
    InertiaPitch = (dy * dy + dz * dz) * k;
    InertiaRoll = (dx * dx + dy * dy) * k;
    InertiaYaw = (dx * dx + dz * dz) * k;
    d.DrehImp = InertiaYaw;
    AirDrag = d.LuftWider * dy * dx;
    EngineSoundBase = d.Sound0 * 2.0f;
    EngineSoundVolume = static_cast<float>(d.SndVolume) * 0.01f;

    // 5. Wheel mounts; rigs move the axles to their nodes.
    const float lift = (d.ReifRadV - d.ReifRadH) * 0.5f;
    MountFront[0] = d.ReifXposV;
    MountFront[1] = d.ReifYpos + lift;
    MountFront[2] = d.ReifZposV;
    MountRear[0] = d.ReifXposH;
    MountRear[1] = d.ReifYpos - lift;
    MountRear[2] = d.ReifZposH;
    for (int32_t w = 0; w < 4; ++w) {
        WheelSuspensionRig& rig = SuspensionRig[w];
        if (!rig.Set()) continue;
        float* mount = w < 2 ? MountFront : MountRear;
        const float* nodeA = rig.NodePositions[kRigA];
        const float* nodeB = rig.NodePositions[kRigB];
        rig.ArmOffset = mount[0] - (std::fabs(nodeA[0]) + std::fabs(nodeB[0]));
        const float axleZ = nodeA[2] + rig.SideSign * nodeB[2];
        mount[2] = axleZ;
        (w < 2 ? d.ReifZposV : d.ReifZposH) = axleZ;
    }

    // 6. Centre of gravity.
    FrontWeight = GuardDivisor(*this, CarDivisor::FrontWeight, static_cast<float>(d.GewichtV) * 0.01f);
    const float w = FrontWeight;
    const float g = (d.ReifRadV + d.ReifRadH) * 0.5f + d.SchwpHoch - d.ReifYpos;
    CentreOfGravity[0] = 0.0f;
    CentreOfGravity[1] = d.SchwpHoch - g + g / ((1.25f * A + 1.0f) * d.Boost);
    CentreOfGravity[2] = (1.0f - w) * d.ReifZposH + w * d.ReifZposV;

    // 7. Inertia with the assist.
    InertiaYaw = d.DrehImp * f;
    InertiaRoll = InertiaYaw * 0.7f;
    InertiaPitch = InertiaYaw * 1.2f;

    // 8. Tyres.
    SlipFront = GuardDivisor(*this, CarDivisor::SlipFront, d.SchlupfV * (0.25f * A + 1.0f));
    SlipRear = GuardDivisor(*this, CarDivisor::SlipRear, d.SchlupfH * (0.25f * A + 1.0f));
    SlipRedFront = GuardDivisor(*this, CarDivisor::SlipRedFront, static_cast<float>(d.SchRedV));
    SlipRedRear = GuardDivisor(*this, CarDivisor::SlipRedRear, static_cast<float>(d.SchRedH));
    Restoring = d.RuekStell / f;

    // 9. Springs and the copies.
    MassCopy = GuardDivisor(*this, CarDivisor::MassCopy, d.Masse);
    SpringRange[0] = d.FederMin;
    SpringRange[1] = d.FederMax;
    SpringRate = d.FederCof * 1.2232416f;
    DamperRate = SpringRate * 0.05f;
    AntiRoll = d.Stabi;
    std::memcpy(CameraValues, d.CameraValues, sizeof CameraValues);
    TyreRadiusFront = GuardDivisor(*this, CarDivisor::TyreRadiusFront, d.ReifRadV);
    TyreRadiusRear = GuardDivisor(*this, CarDivisor::TyreRadiusRear, d.ReifRadH);
    RpmStep = GuardDivisor(*this, CarDivisor::RpmStep, d.NMStep);

    // 10. Rear grip.
    RearGripFactor = (1.0f - 0.66f * A) * (d.GripHX - 1.0f) + 1.0f;

    // 11. to 15. Gears, torque table, top speed and the engine.
    SetUpEngine(f);

    // 16. Grip; a towed trailer's wheels grip alike.
    Grip = GuardDivisor(*this, CarDivisor::Grip, (A + 1.0f) * d.Grip * d.Boost);
    if (trailer != nullptr) {
        for (int32_t i = 0; i < trailer->WheelCount; ++i)
            trailer->Wheels[i].grip = Grip;
    }

    // 17. Copies for the drawing.
    std::memcpy(HeadPos, d.RenderValues, sizeof HeadPos);
    std::memcpy(ArmsPos, d.CockpitValues, sizeof ArmsPos);
    ArmsPitch = d.CockpitValues[3];

    // 18. Body.
    Body.ComputeMassProperties(100.0f, inertiaScale);
    Body.SetMass(MassCopy);
    d.DrehImp = Body.inertia.m[4];
    Body.centreOfMass = {CentreOfGravity[0] * 0.1f, CentreOfGravity[1] * 0.1f, CentreOfGravity[2] * 0.1f};
    Body.drag = AirDrag;
    Body.wheelCount = WheelCount;
    Body.wheels = Wheels;

    // 19. and 20. Axle shares and the wheels.
    SetUpWheels(keepWheelState, trailer);

    // The height of the car's origin above the road when it is set down on
    // its wheels at full droop (read by the road layer).
    RideHeight = std::max(TyreRadiusFront - MountFront[1], TyreRadiusRear - MountRear[1]) - SpringRange[0];

    LogReplacedDivisors(*this);
}

void Car::SetUpBox(float (&lo)[3], float (&hi)[3]) {
    const Model* model = ModelAt(ModelIndex);
    if (model != nullptr) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = model->bounds[k];
            hi[k] = model->bounds[3 + k];
        }
        BoundingRadius = model->radius;
    } else {
        std::memcpy(lo, kDefaultBoxMin, sizeof lo);
        std::memcpy(hi, kDefaultBoxMax, sizeof hi);
        BoundingRadius = kDefaultBoundingRadius;
    }
    CameraBox[0] = hi[0];
    CameraBox[1] = lo[2];
    CameraBox[2] = hi[2];
    if (CollisionShape != nullptr) {
        Vec3 shapeMin{lo[0], lo[1], lo[2]};
        Vec3 shapeMax{hi[0], hi[1], hi[2]};
        ComputeShapeListBounds(CollisionShape, shapeMin, shapeMax);
        lo[0] = shapeMin.x, lo[1] = shapeMin.y, lo[2] = shapeMin.z;
        hi[0] = shapeMax.x, hi[1] = shapeMax.y, hi[2] = shapeMax.z;
    }
    for (int k = 0; k < 3; ++k) {
        Bounds[k] = lo[k];
        Bounds[3 + k] = hi[k];
    }
    const float corners[8][3] = {{hi[0], lo[1], hi[2]}, {hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]},
                                 {lo[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]},
                                 {lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}};
    std::memcpy(BoxCorners, corners, sizeof BoxCorners);
}

void Car::SetUpEngine(float f) {
    bm::CarData& d = this->CarData;

    // 11. Gears.
    GearCount = static_cast<int16_t>(std::clamp(d.GearCount, 0, kMaxForwardGears));
    MaxRpm = d.EngineMaxRpm;
    const float axle = d.HintAchs / ((d.Boost - 1.0f) * 0.06f + 1.0f);
    for (int32_t j = 0; j < kGearRatioCount; ++j)
        GearTotalRatio[j] = j <= GearCount + 1 ? d.GearRatio[j] * axle : 0.0f;

    // 12. Torque table; the rpm limit where it ends.
    const float scale = static_cast<float>(d.NMFaktor) * 0.01f * f * d.PowerFactor * d.Boost;
    TorqueMax = 0.0f;
    for (int32_t i = 0; i < kTorqueCurveCount; ++i) {
        Torque[i] = d.TorqueCurve[i] * scale;
        TorqueMax = std::max(TorqueMax, Torque[i]);
    }
    Torque[31] = 0.0f;
    int32_t z = 31;
    for (int32_t i = 1; i <= 31; ++i) {
        if (Torque[i] == 0.0f) {
            z = i;
            break;
        }
    }
    MaxRpm = static_cast<float>(z) * RpmStep;

    // 13. Top speed; 0 without forward gears.
    const float drivenRadius = DriveLayout == 1 ? TyreRadiusFront : TyreRadiusRear;
    const float topRatio = GearTotalRatio[GearCount + 1];
    TopSpeed = GearCount > 0 && topRatio > 0.0f ? MaxRpm / 9.55f / topRatio * drivenRadius * 0.1f : 0.0f;
    TorqueMax2 = 2.0f * TorqueMax;

    // 14. Engine inertia and friction; the table gets the friction added.
    EngineInertia = GuardDivisor(*this, CarDivisor::EngineInertia, d.EngineDragScaleA * TorqueMax * 0.0003f);
    EngineDragB = d.EngineDragScaleB * TorqueMax * 0.00033333333f;
    for (int32_t i = 0; i <= 30; ++i) {
        if (Torque[i] > 0.0f) Torque[i] += static_cast<float>(i) * RpmStep * EngineDragB * kFrictionPerRpm;
    }

    // 15. Where the net torque falls to zero, normally and on the boost
    // curve; between two equal net values the table's end.
    auto zeroRpm = [&](float torqueScale, float rpmScale) {
        auto rpm = [&](int32_t i) { return static_cast<float>(i) * RpmStep * rpmScale; };
        auto net = [&](int32_t i) {
            return Torque[i] * torqueScale - EngineDragB * rpm(i) * kFrictionPerRpm;
        };
        const float span = net(z) - net(z - 1);
        const float t = span != 0.0f && std::isfinite(span) ? net(z) / span : 0.0f;
        return (1.0f - t) * rpm(z) + t * rpm(z - 1);
    };
    ZeroTorqueRpm = zeroRpm(1.0f, 1.0f);
    ZeroTorqueRpmBoost = zeroRpm(3.0f, 1.2f);
}

void Car::SetUpWheels(bool keepWheelState, const TowedTrailer* trailer) {
    bm::CarData& d = this->CarData;

    // 19. Axle shares; a third axle takes weight from both others.
    float wf = FrontWeight;
    float wr = 1.0f - wf;
    float w3 = 0.0f;
    const float wheelbase = d.ReifZposV - d.ReifZposH;
    const float t = HasThirdAxle && wheelbase != 0.0f ? (ThirdAxleZ - d.ReifZposH) / wheelbase : 0.0f;
    if (HasThirdAxle) {
        const float s = (1.0f - t) / ((1.0f - t) + 1.0f) * wr;
        wr -= s;
        const float u = t / (t + 1.0f) * wf;
        w3 = s + u;
        wf -= u;
    }

    // 20. Wheels.
    for (int32_t i = 0; i < WheelCount && i < kCarWheelSlots; ++i) {
        Wheel& wheel = Wheels[i];
        const bool front = i < 2;
        const bool third = i >= 4;
        float load = 2.0f * (front ? wf : (third ? w3 : wr));
        float mount[3];
        if (third) {
            for (int c = 0; c < 2; ++c)
                mount[c] = MountRear[c] + (MountFront[c] - MountRear[c]) * t;
            mount[2] = ThirdAxleZ;
        } else {
            std::memcpy(mount, front ? MountFront : MountRear, sizeof mount);
        }
        if (i % 2 == 0) mount[0] = -mount[0];
        wheel.attachment = {mount[0] * 0.1f, mount[1] * 0.1f, mount[2] * 0.1f};
        if (!keepWheelState) {
            wheel.axle = {1.0f, 0.0f, 0.0f};
            wheel.onGround = 0;
            wheel.bottomed = 0;
            wheel.contactIndex = -1;
            wheel.spinRate = 0.0f;
            wheel.spinAngle = 0.0f;
            wheel.load = 0.0f;
            wheel.rawLoad = 0.0f;
            wheel.frictionForce = {};
            wheel.contactVelocity = {};
            wheel.length = SpringRange[0] * 0.1f;
        }
        wheel.suspensionAxis = {0.0f, 1.0f, 0.0f};
        wheel.radius = (front ? TyreRadiusFront : TyreRadiusRear) * 0.1f;
        wheel.spinInertia = 3.0f * wheel.radius;
        wheel.grip = i >= 2 ? Grip * RearGripFactor : Grip;
        WheelGrip[i] = wheel.grip;
        wheel.droopLength = SpringRange[0] * 0.1f;
        wheel.restLength = SpringRange[0] * 0.1f;
        wheel.bumpLength = SpringRange[1] * 0.1f;
        if (HitchAhead && trailer != nullptr && mount[2] < 0.0f && trailer->Mass > MassCopy) {
            const float ratio = trailer->Mass / MassCopy;
            load *= (ratio - 1.0f) * 2.0f + 1.0f;
        }
        wheel.springRate = load * SpringRate;
        wheel.damping = load * DamperRate * 20.0f;
        if (!third) {
            wheel.skidScale = 1.0f / (front ? SlipFront : SlipRear);
            wheel.antiRoll = front ? AntiRoll * d.StabiBalV * 2.0f : AntiRoll * (1.0f - d.StabiBalV) * 2.0f;
        } else {
            wheel.skidScale = 1.0f / (SlipRear + (SlipFront - SlipRear) * t);
            wheel.antiRoll = AntiRoll;
        }
        wheel.yawFactor = Restoring;
        wheel.Update(Body, 0.0f);
    }
}

namespace {

// A wheel on its hub again, unturned.
void AttachWheelAgain(Wheel& wheel) {
    for (int k = 0; k < 3; ++k)
        wheel.worldOrientation[k] = 0.0f;
    wheel.worldOrientation[3] = 1.0f;
    wheel.worldRotation = Mat3{};
    wheel.detached = 0;
}

}  // namespace

void Car::Reinit(bool clearHistory, int32_t arcade, const ReplayMoment& moment, const TowedTrailer* trailer) {
    if (ModelIndex < 0) return;
    BodyParts.Init(ModelIndex, &Body);
    FindSuspensionNodes();
    ApplyHandling(false, arcade, trailer);
    for (Wheel& wheel : Wheels)
        AttachWheelAgain(wheel);
    // The dented body mesh goes back to its rest shape (clearHistory frees
    // its snapshots, else a repair marker is recorded at the moment).
    Deformation.Reset(clearHistory, moment);
    // The towed trailer likewise: its wheels on, its parts and its cargo
    // back on board.
    if (Trailer* towed = TrailerAt(TrailerIndex)) {
        for (int32_t i = 0; i < std::clamp(towed->Body.wheelCount, 0, kTrailerWheelSlots); ++i)
            AttachWheelAgain(towed->WheelStore[i]);
        towed->BodyParts.Init(towed->Type != nullptr ? towed->Type->Model : -1, &towed->Body);
        towed->Deformation.Reset(clearHistory, moment);
        towed->SwitchCollisionSet(false);
    }
}

}  // namespace bm
