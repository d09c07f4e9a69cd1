#include "vehicles/car_emitter_owners.h"

#include <algorithm>

#include "vehicles/car.h"
#include "world/emitter_owners.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr float kDroneSmokeThrottle = 0.5f;

}  // namespace

int32_t CarEmitterOwners::OwnerCount() const {
    return std::clamp(cars_.NumCars, 0, kMaxCars);
}

int32_t CarEmitterOwners::EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const {
    if (owner < 0 || owner >= OwnerCount() || room <= 0) return 0;
    return ModelEmitterNodes(ModelAt(cars_[owner].ModelIndex), out, room);
}

bool CarEmitterOwners::Placement(int32_t owner, EmitterPlacement& out) const {
    if (owner < 0 || owner >= OwnerCount()) return false;
    const Car& car = cars_[owner];
    std::copy_n(car.Rot, 9, out.rotation);
    std::copy_n(car.Pos, 3, out.position);
    out.scale = 1.0f;
    return car.IsDrone != 0 && car.Throttle >= kDroneSmokeThrottle;
}

}  // namespace bm
