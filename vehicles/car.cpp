/*
 * Builds, resets and numbers the car records, and answers for them as moving objects. A car's
 * rigid body points back to its Car, which is how CarOfBody finds the car from the body alone. The
 * constructor and Reset both end in the same plain body set-up, and CarArray then gives each car
 * its slot. CarMovingObject keeps only a pointer and passes each question on, so its answers
 * follow the car's present state.
 */
#include "vehicles/car.h"

#include <cstddef>

#include "platform/units.h"
#include "vehicles/car_script.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

// The body of a fresh car: a plain rigid body of kind 1 that names the car
// as its owner.
void MakePlainBody(Car& car) {
    RigidBody& body = car.Body;
    body.Init();
    body.FreeWorldShapes();
    body.comOffset = {};
    body.islandSleepTimer = 0.0f;
    body.kind = 1;
    // This must be the address of the whole Car, not of one of its components, because CarOfBody
    // casts it straight back to Car.
    body.ownerRecord = &car;
    body.ownerIndex = car.Slot;
}

template <typename Part>
void ResetPart(Car& car) {
    // Assigns through the base reference, so only this component's fields change.
    static_cast<Part&>(car) = Part{};
}

}  // namespace

Car::Car() {
    MakePlainBody(*this);
}

Car::~Car() {
    Body.Init();
    Body.FreeWorldShapes();
}

void Car::Reset() {
    // Slot is among the fields reset below, so it is saved here and put back before MakePlainBody
    // copies it into the body's owner index.
    const int32_t slot = Slot;
    ResetPart<CarCore>(*this);
    ResetPart<CarScriptFields>(*this);
    ResetPart<CarSetupFields>(*this);
    ResetPart<CarAssets>(*this);
    ResetPart<CarSoundState>(*this);
    ResetPart<CarHandling>(*this);
    ResetPart<CarControl>(*this);
    ResetPart<CarMotion>(*this);
    ResetPart<CarDrivetrain>(*this);
    ResetPart<CarWheelEffects>(*this);
    ResetPart<CarPlacement>(*this);
    ResetPart<CarRenderState>(*this);
    ResetPart<CarLightState>(*this);
    ResetPart<CarDamageState>(*this);
    ResetPart<CarContactState>(*this);
    ResetPart<CarStepState>(*this);
    ResetPart<CarRaceState>(*this);
    ResetPart<CarRespawnState>(*this);
    ResetPart<CarStatistics>(*this);
    ResetPart<CarExplosionState>(*this);
    ResetPart<CarManoeuvres>(*this);
    ResetPart<CarCameraState>(*this);
    Slot = slot;
    for (Wheel& wheel : Wheels)
        wheel = Wheel{};
    MakePlainBody(*this);
    // Moving itself is kept, as it holds the pointer to this car; only its grid id is cleared.
    Moving.gridId = 0;
}

void Car::AssignSlot(int32_t slot) {
    Slot = slot;
    Body.ownerIndex = slot;
}

void Car::ClearRecentSegments() {
    for (uint16_t& segment : RecentSegments)
        segment = kNoSegment;
    RecentSegmentIndex = 0;
}

int32_t Car::GetKind() const {
    return (Flags & kCarComputerDriven) != 0 ? kMovingComputerCar : kMovingPlayerCar;
}

Vec3 Car::GetPosition() const {
    return CarBodyPosition(*this);
}

Vec3 Car::GetVelocity() const {
    return Body.velocity;
}

Mat3 Car::GetRotation() const {
    return Body.rotation;
}

float Car::GetMass() const {
    return Body.mass;
}

MovingBounds Car::GetBounds() const {
    return {{Bounds[0], Bounds[1], Bounds[2]}, {Bounds[3], Bounds[4], Bounds[5]}};
}

int32_t CarMovingObject::Kind() const {
    return car_->GetKind();
}

Vec3 CarMovingObject::Position() const {
    return car_->GetPosition();
}

Vec3 CarMovingObject::Velocity() const {
    return car_->GetVelocity();
}

Mat3 CarMovingObject::Rotation() const {
    return car_->GetRotation();
}

float CarMovingObject::Mass() const {
    return car_->GetMass();
}

MovingBounds CarMovingObject::Bounds() const {
    return car_->GetBounds();
}

CarArray::CarArray() {
    for (int32_t i = 0; i < kMaxCars; ++i)
        Cars[static_cast<size_t>(i)].AssignSlot(i);
}

void CarArray::ResetAll() {
    for (Car& car : Cars)
        car.Reset();
    NumCars = 0;
    PlayerCar = 0;
    ViewCar = 0;
}

void FreeAllTrailers(CarArray& cars) {
    for (Car& car : cars.Cars)
        ReleaseTrailer(car);
    // The tables go last, after each car has given up its trailer.
    FreeTrailerTables();
}

CarArray& Cars() {
    // Built on the first call and kept at one address, which the owner pointers in the bodies
    // depend on.
    static CarArray cars;
    return cars;
}

Car* CarOfBody(const RigidBody& body) {
    // Kind 1 is what makes the cast valid; a body of another kind gives null whatever its owner
    // is.
    if (body.kind != 1 || body.ownerRecord == nullptr) return nullptr;
    return static_cast<Car*>(body.ownerRecord);
}

CarCore* CarCoreOfBody(const RigidBody& body) {
    // The conversion to the base component keeps null as null.
    return CarOfBody(body);
}

CarScriptFields& ScriptFieldsOf(Car& car) {
    return car;
}

}  // namespace bm
