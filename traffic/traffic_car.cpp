/*
 * Ties a traffic car's game state to its rigid body. Set-up makes the body once, then resets the
 * car to a parked state and pushes that state into the body; afterwards the state is copied back
 * from the body. The state uses game units and the body metres, ten units to the metre, and the
 * state's orientation is the transpose of the body's rotation. Type data is looked up through the
 * owning record and may be absent, so the queries have a fallback for that.
 */
#include "traffic/traffic_car.h"

#include <algorithm>
#include <cmath>

#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_types.h"
#include "vehicles/trailers.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr float kWheelTravel = 0.2f;  // metres each way
constexpr float kIdleRpm = 900.0f;

Mat3 Identity3() {
    return Mat3{};
}

}  // namespace

// ---- TrafficVehicle ----------------------------------------------------------------------------

int32_t TrafficVehicle::SetSignal(int32_t index, uint8_t on) {
    // An index outside the array changes nothing but is still returned as it came.
    if (index >= 0 && index < kSignalCount) Signals[index] = on;
    return index;
}

int32_t TrafficVehicle::ClearSignals() {
    std::fill(std::begin(Signals), std::end(Signals), uint8_t{0});
    return 0;
}

// ---- MovingObject ------------------------------------------------------------------------------

Vec3 TrafficMovingObject::Position() const {
    return car_->Body.position * 10.0f;
}
Vec3 TrafficMovingObject::Velocity() const {
    return car_->Body.velocity;
}
Mat3 TrafficMovingObject::Rotation() const {
    return car_->Body.rotation;
}
float TrafficMovingObject::Mass() const {
    return car_->Body.mass;
}
MovingBounds TrafficMovingObject::Bounds() const {
    // Without a type the bounds keep their default values.
    MovingBounds b;
    if (const TrafficVehicleType* t = car_->Type()) {
        b.min = LoadVec3(t->BoundsMin);
        b.max = LoadVec3(t->BoundsMax);
    }
    return b;
}

// ---- TrafficCar --------------------------------------------------------------------------------

TrafficCar::TrafficCar() {
    Body.kind = 2;
    // The back pointer and kind 2 belong together: TrafficCarOfBody checks the kind before it
    // casts the pointer.
    Body.ownerRecord = this;
}

TrafficCar::~TrafficCar() {
    // Only out of the world it was added to while that world still exists
    // (the race unload destroys the world before it frees the traffic).
    if (World != nullptr && World == RacePhysics.RacePhysicsWorld) World->RemoveBody(&Body);
    // The wheel pointer leads into this car's own array, so it must not outlive the car.
    Body.wheels = nullptr;
    Body.wheelCount = 0;
}

// Looked up anew on each call, so a changed TypeIndex takes effect at once. Null while the car has
// no owner.
const TrafficVehicleType* TrafficCar::Type() const {
    return Owner != nullptr ? Owner->TypeAt(TypeIndex) : nullptr;
}
TrafficVehicleType* TrafficCar::Type() {
    return Owner != nullptr ? Owner->TypeAt(TypeIndex) : nullptr;
}

// Turns a wanted wheel angle into a target that also corrects the car's actual turning. The angle
// implies a turn rate of sin(a) * v / wheelbase; if the measured rate differs by more than 0.1,
// half of the angle that would make up the difference is added. The result is limited again, as
// the correction may pass the limit.
void TrafficCar::SetSteering(float angle) {
    const TrafficVehicleType* t = Type();
    float a = std::clamp(angle, -kTrafficSteerLimit, kTrafficSteerLimit);
    const float wheelbase = t != nullptr ? (t->FrontAxleZ - t->RearAxleZ) * 0.1f : 0.0f;
    const float v = Speed;
    const float measured = -Dot(Body.angularVelocity, Row(Body.rotation, 1));
    if (wheelbase > 0.0f) {
        const float e = std::sin(a) * v / wheelbase - measured;
        if (std::fabs(e) > 0.1f) {
            // At 10 m/s with a wheelbase of 2.5 m and e = 0.2 this gives 0.2 * 5 * 2.5 / 10.01,
            // about 0.25, which adds about 0.126 to the angle. The 0.01 keeps the division finite
            // at rest, and the clamp keeps asin within its domain.
            const float x = std::clamp(e * std::max(v * 0.5f, 1.0f) * wheelbase / (v + 0.01f), -1.0f, 1.0f);
            a += std::asin(x) * 0.5f;
        }
    }
    SteerTarget = std::clamp(a, -kTrafficSteerLimit, kTrafficSteerLimit);
}

void TrafficCar::SetGas(float value) {
    Gas = std::clamp(value, 0.0f, 1.0f);
}

void TrafficCar::SetBrake(float value) {
    Brake = std::clamp(value, 0.0f, 1.0f);
}

void TrafficCar::GetVelocity(float out[3]) const {
    StoreVec3(Body.velocity, out);
}

void TrafficCar::GetPosition(float out[3]) const {
    StoreVec3(Body.position * 10.0f, out);
}

void TrafficCar::GetRotation(float out[9]) const {
    std::copy_n(Body.rotation.m, 9, out);
}

void TrafficCar::GetOrientation(float out[4]) const {
    std::copy_n(Body.orientation, 4, out);
}

void TrafficCar::GetAngularVelocity(float out[3]) const {
    StoreVec3(Body.angularVelocity, out);
}

int32_t TrafficCar::GetWheelsOnGround() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Body.wheelCount && Body.wheels != nullptr; ++i)
        if (Body.wheels[i].onGround != 0) ++n;
    return n;
}

bool TrafficCar::HasSiren() const {
    const TrafficVehicleType* t = Type();
    return t != nullptr && t->sirenSetting >= 0;
}

uint8_t TrafficCar::IsSlow() const {
    const TrafficVehicleType* t = Type();
    return t != nullptr ? t->Slow : 0;
}

float TrafficCar::GetTopSpeed() const {
    const TrafficVehicleType* t = Type();
    return t != nullptr ? t->TopSpeed * t->speedFactor : 0.0f;
}

void TrafficCar::GetBounds(float out[6]) const {
    const TrafficVehicleType* t = Type();
    for (int k = 0; k < 3; ++k) {
        out[k] = t != nullptr ? t->BoundsMin[k] : 0.0f;
        out[k + 3] = t != nullptr ? t->BoundsMax[k] : 0.0f;
    }
}

// Without a type or model both values are 0. A trailer replaces the rear value with its own
// length, turned from metres into game units.
void TrafficCar::GetExtents(float& front, float& rear) const {
    const TrafficVehicleType* t = Type();
    const Model* model = t != nullptr ? ModelAt(t->MainModel) : nullptr;
    front = model != nullptr ? model->bounds[5] : 0.0f;
    rear = model != nullptr ? model->bounds[2] : 0.0f;
    if (const Trailer* trailer = TrailerAt(TrailerIndex)) rear = trailer->Length * 10.0f;
}

int32_t TrafficCar::GetTrailerInfo() const {
    const Trailer* trailer = TrailerAt(TrailerIndex);
    return trailer != nullptr ? trailer->TypeIndex : 0;
}

bool TrafficCar::IsInClass(int16_t classId) const {
    const TrafficVehicleType* t = Type();
    return t != nullptr && (classId == t->classA || classId == t->classB);
}

TrafficCar* TrafficCarOfBody(const RigidBody& body) {
    // The kind tag is what makes the cast valid, because ownerRecord is an untyped pointer that
    // other bodies may use for other records.
    if (body.kind != 2 || body.ownerRecord == nullptr) return nullptr;
    return static_cast<TrafficCar*>(body.ownerRecord);
}

// ---- Set-up and the body ------------------------------------------------------------------------

namespace {

// The first set-up: the body, its wheels and its place in the world.
void MakeBody(TrafficCar& c, TrafficVehicleType& t, int32_t ci) {
    c.TrailerIndex = -1;
    // SetupTrafficCar tests this flag, so the body is made and added to the world once and then
    // reused by later set-ups.
    c.Initialised = 1;
    RigidBody& body = c.Body;
    body.Init();
    body.kind = 2;
    body.ownerRecord = &c;
    body.ownerIndex = ci;
    body.collisionGroup = kTrafficGroup;
    body.collisionMask = kTrafficFarMask;
    body.shapes = t.CollisionShapes;
    // The shapes supply a mass first, and a mass given by the type replaces it. The outcome is
    // written back to the type, because the car's Mass and the wheel inertia are read from there.
    body.ComputeMassProperties(150.0f, 1.4f);
    if (t.Mass > 0.0f) body.SetMass(t.Mass);
    t.Mass = body.mass;
    body.friction = 0.5f;
    // The world is remembered so that the destructor and ReleaseTrafficCar can tell whether it is
    // still the current one before removing the body.
    c.World = RacePhysics.RacePhysicsWorld;
    if (c.World != nullptr) c.World->AddBody(&body);
    // The count is held to the size of the car's wheel array, whatever the type says.
    const int32_t n = std::clamp(t.WheelCount, 0, kTrafficCarWheels);
    body.wheels = c.Wheels;
    body.wheelCount = n;
    t.SuspensionHigh = 2.0f;
    t.SuspensionLow = -2.0f;
    // Twice one wheel's share of the weight: with four wheels each spring gets half the weight as
    // its rate. Without wheels the division is skipped.
    const float load = n > 0 ? kTrafficVehicleGravity * body.mass * 2.0f / static_cast<float>(n) : 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        Wheel& w = c.Wheels[i];
        w = Wheel{};
        w.attachment = LoadVec3(t.WheelPositions[i]);
        w.axle = Vec3{1.0f, 0.0f, 0.0f};
        w.suspensionAxis = Vec3{0.0f, 1.0f, 0.0f};
        w.detached = 0;
        w.radius = t.WheelRadius * 0.1f;
        w.droopLength = -kWheelTravel;
        w.bumpLength = kWheelTravel;
        w.restLength = -kWheelTravel;
        w.length = -kWheelTravel;
        w.springRate = load;
        w.damping = load * 0.5f;
        // The tyre's stiffness: the front pair a little softer.
        w.skidScale = (i & 2) == 0 ? 4.5f : 5.0f;
        w.grip = 1.0f;
        // The larger of two estimates. A radius of 0.35 gives 10.5 and a mass of 1500 gives 15, so
        // 15 is used; below a mass of 1050 the radius term would win.
        w.spinInertia = std::max(w.radius * 30.0f, t.Mass * 0.01f);
        w.Update(body, 0.0f);
    }
    DeformationHistory& d = c.Deformation;
    d.DeformationFactor = 8.0f;
    d.StrengthFactor = 12.0f;
    d.ModelIndex = t.MainModel;
    // These pointers, like the wheel and owner pointers of the body, lead back into the car
    // itself, so a car must stay at its address once it is set up.
    d.BodyParts = &c.Parts;
    d.Body = &c.Body;
    d.RearAxleZ = t.RearAxleZ;
    d.FrontAxleZ = t.FrontAxleZ;
    c.EngineVoice = c.HornVoice = c.SirenVoice = -1;
}

void SetMask(RigidBody& body, uint32_t mask) {
    body.collisionMask = mask;
}

}  // namespace

// Gives a car slot its type and resets it for use; an unknown type leaves the slot with TypeIndex
// -1 and the rest untouched. The order matters: position, orientation and centre of mass are set
// before SyncBodyFromState hands them to the body, and the trailer is coupled after that, when the
// body it hangs on is in place.
void SetupTrafficCar(TrafficRecord& record, int32_t ti, int32_t ci, bool firstTime) {
    TrafficCar* c = record.CarAt(ci);
    if (c == nullptr) return;
    // 1.
    TrafficVehicleType* t = record.TypeAt(ti);
    if (t == nullptr) {
        c->TypeIndex = -1;
        return;
    }
    c->TypeIndex = ti;
    c->Index = ci;
    c->Owner = &record;
    // 2. (firstTime only says that the caller expects a new car; a car
    // that has its body keeps it.)
    (void)firstTime;
    if (c->Initialised == 0) MakeBody(*c, *t, ci);
    Trailer* trailer = TrailerAt(c->TrailerIndex);
    // 3.1
    c->SirenTime = -1.0f;
    c->Audible = 0;
    // The car starts out disabled and inactive, with the collision mask for cars far from the
    // player, and the trailer follows suit.
    c->Body.enabled = 0;
    c->Active = 0;
    c->NearPlayer = 0;
    c->ContactFlag = 0;
    SetMask(c->Body, kTrafficFarMask);
    if (trailer != nullptr) SetMask(trailer->Body, kTrafficFarMask);
    // 3.2
    std::fill(std::begin(c->Position), std::end(c->Position), 0.0f);
    c->Orientation = Identity3();
    const float m = t->MassBalance;
    c->CentreOfMass[0] = 0.0f;
    c->CentreOfMass[1] = 1.5f;
    // Blends the axle positions by the mass balance. With the rear axle at -12, the front at 14
    // and a balance of 0.6 the centre lies at -4.8 + 8.4 = 3.6 game units.
    c->CentreOfMass[2] = (1.0f - m) * t->RearAxleZ + m * t->FrontAxleZ;
    c->Mass = t->Mass;
    c->YawInertia = t->YawInertia;
    c->WheelRadius = t->WheelRadius;
    c->EngineRpm = kIdleRpm;
    c->Clutch = 0.0f;
    c->SmokeTime = 0.0f;
    c->Offender = -1;
    c->ReactionTimer = 0.0f;
    c->PartsFloor = -5000.0f;
    c->FireTimer = c->FireSmokeTimer = c->BurnTime = 0.0f;
    c->Wrecked = 0;
    c->DestructionDelay = 0.0f;
    // 3.3
    const Model* main = ModelAt(t->MainModel);
    c->PointsValue = c->PointsLeft = main != nullptr ? main->objValue : 0;
    // 3.4
    for (Wheel& w : c->Wheels) {
        w.baseOrientation[0] = w.baseOrientation[1] = w.baseOrientation[2] = 0.0f;
        // (0, 0, 0, 1) is the quaternion of no rotation.
        w.baseOrientation[3] = 1.0f;
        w.detached = 0;
    }
    // 3.5
    SyncBodyFromState(*c);
    // 3.6 The body mesh loses its dents and dirt.
    c->Parts.Init(t->MainModel, &c->Body);
    c->Deformation.Reset(true, ReplayMoment{});
    c->DirtLevel = 0.0f;
    // 3.7
    c->PositionHistory.Count = 0;
    c->TriggerEventCount = 0;
    // 3.8 A car keeps its trailer for the whole race.
    if (t->TrailerType >= 0 && c->TrailerIndex < 0) {
        // Attaching can fail; the lookup then yields null and the trailer reset below is skipped.
        c->TrailerIndex = Trailer::AttachTo(t->TrailerType, c->Body, t->HitchPosition);
        trailer = TrailerAt(c->TrailerIndex);
        if (trailer != nullptr) SetMask(trailer->Body, kTrafficFarMask);
    }
    // 3.9
    if (trailer != nullptr) {
        for (int32_t i = 0; i < trailer->Body.wheelCount; ++i) {
            Wheel& w = trailer->WheelStore[i];
            w.baseOrientation[0] = w.baseOrientation[1] = w.baseOrientation[2] = 0.0f;
            w.baseOrientation[3] = 1.0f;
            w.detached = 0;
        }
        trailer->Deformation.Reset(true, ReplayMoment{});
        // A coupling step of zero time lines the trailer up with the car's new place before it
        // takes over the car's velocity and enabled state.
        trailer->UpdateCoupling(0.0f);
        trailer->Body.velocity = LoadVec3(c->Velocity);
        trailer->Body.enabled = c->Body.enabled;
        trailer->BodyParts.Init(trailer->Type != nullptr ? trailer->Type->Model : -1, &trailer->Body);
        trailer->SwitchCollisionSet(false);
        trailer->FireTimer = trailer->SmokeTimer = trailer->BurnTime = 0.0f;
        trailer->DrawDistance = record.TrafficViewRange;
    }
}

// Writes the car's state into the body, converting lengths to metres and transposing the
// orientation. The drag is left alone when the car has no type.
void SyncBodyFromState(TrafficCar& car) {
    RigidBody& body = car.Body;
    body.position = LoadVec3(car.Position) * 0.1f;
    body.velocity = LoadVec3(car.Velocity);
    const Mat3 rotation = Transposed(car.Orientation);
    body.angularVelocity = Mul(car.Orientation, LoadVec3(car.LocalAngularVelocity));
    body.centreOfMass = LoadVec3(car.CentreOfMass) * 0.1f;
    QuaternionFromRotation(rotation, body.orientation);
    if (const TrafficVehicleType* t = car.Type()) body.drag = t->Drag;
    for (int32_t i = 0; i < body.wheelCount && body.wheels != nullptr; ++i) {
        Wheel& w = body.wheels[i];
        // The wheel is updated as if it stood on the ground at the middle of its travel, which
        // runs from -0.2 to 0.2, and the flag is cleared again so that no contact is claimed
        // before the physics finds one.
        w.onGround = 1;
        w.length = 0.0f;
        w.spinRate = car.WheelSpinRate[i];
        w.spinAngle = car.WheelSpinAngle[i];
        w.Update(body, 0.0f);
        w.onGround = 0;
    }
    // Comes last, after the fields above have their new values.
    body.UpdateDerived();
}

// Copies the body's result back into the car's state, for use after the body has moved.
// replayClock stamps the new entry in the position history.
void SyncStateFromBody(TrafficCar& car, float replayClock) {
    const RigidBody& body = car.Body;
    // 1.
    std::copy_n(car.Position, 3, car.PrevPosition);
    // The previous pose has to be saved before the lines below overwrite the current one.
    car.PrevOrientation = car.Orientation;
    // 2.
    StoreVec3(body.position * 10.0f, car.Position);
    car.Orientation = Transposed(body.rotation);
    // 3.
    car.PositionHistory.Record(car.Position, replayClock);
    // 4.
    StoreVec3(body.velocity, car.Velocity);
    const Vec3 local = Mul(body.rotation, body.angularVelocity);
    car.LocalAngularVelocity[0] = -local.x;
    car.LocalAngularVelocity[1] = -local.y;
    car.LocalAngularVelocity[2] = local.z;
    // A length, so the speed is never negative, not even when the car rolls backwards.
    car.Speed = Length(body.velocity);
    // 5.
    for (int32_t i = 0; i < body.wheelCount && body.wheels != nullptr; ++i) {
        const Wheel& w = body.wheels[i];
        car.WheelSpinRate[i] = w.spinRate;
        car.WheelSpinAngle[i] = w.spinAngle;
        car.WheelSuspension[i] = w.length * 10.0f;
        car.WheelOnGround[i] = w.onGround;
    }
}

// Switches car and trailer between the far and near collision masks. The current mask serves as
// the memory of the last state: the first near call finds the far mask, changes it and raises
// ContactFlag. Later near calls drop the flag again unless ContactLatch or TrailerContactLatch is
// set.
void SetNearPlayer(TrafficCar& car, bool near) {
    Trailer* trailer = TrailerAt(car.TrailerIndex);
    if (!near) {
        SetMask(car.Body, kTrafficFarMask);
        car.ContactFlag = 0;
        if (trailer != nullptr) SetMask(trailer->Body, kTrafficFarMask);
        return;
    }
    if (car.Body.collisionMask == kTrafficFarMask) {
        SetMask(car.Body, kTrafficNearMask);
        car.ContactFlag = 1;
        car.ContactValue = -5.0f;
        if (trailer != nullptr) SetMask(trailer->Body, kTrafficNearMask);
        return;
    }
    if (car.ContactFlag != 0) {
        // A contact of the trailer counts as one of the car, so either latch keeps the flag up.
        if (car.TrailerContactLatch != 0) car.ContactLatch = 1;
        if (car.ContactLatch == 0) {
            car.ContactFlag = 0;
            car.TrailerContactLatch = 0;
        }
    }
}

// Takes the car out of the race: trailer first, then the body, wheels, dents and parts. A body is
// removed only from the world that is still current.
void ReleaseTrafficCar(TrafficCar& car) {
    if (Trailer* trailer = TrailerAt(car.TrailerIndex)) trailer->Release();
    car.TrailerIndex = -1;
    if (car.World != nullptr && car.World == RacePhysics.RacePhysicsWorld) car.World->RemoveBody(&car.Body);
    // With World at null the destructor will not remove the body a second time.
    car.World = nullptr;
    car.Body.wheelCount = 0;
    car.Body.wheels = nullptr;
    car.Deformation.Clear();
    car.Parts.Init(-1, nullptr);
}

}  // namespace bm
