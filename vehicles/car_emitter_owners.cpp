/*
 * Answers, by owner index, which emitter nodes a car's or trailer's model carries and where that
 * owner stands now. Both sources read the car and trailer tables afresh on each call and keep no
 * results, so a placement follows the current rotation and position. An index outside the table
 * gives 0 nodes, or false with the output left untouched.
 */
#include "vehicles/car_emitter_owners.h"

#include <algorithm>

#include "vehicles/car_assets.h"
#include "vehicles/car_control.h"
#include "vehicles/car_motion.h"
#include "vehicles/trailers.h"
#include "world/emitter_owners.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr float kDroneSmokeThrottle = 0.5f;

// The trailer of a slot that takes part: in use and with a type.
const Trailer* TrailerInUse(const TrailerTables& tables, int32_t owner) {
    // Clamping the count keeps an index from passing kMaxTrailers - 1 even when TrailerCount is
    // larger; a negative count leaves no valid owner.
    if (owner < 0 || owner >= std::clamp(tables.TrailerCount, 0, kMaxTrailers)) return nullptr;
    const Trailer& trailer = tables.Trailers[static_cast<size_t>(owner)];
    return trailer.Free == 0 && trailer.Type != nullptr ? &trailer : nullptr;
}

}  // namespace

int32_t CarEmitterOwners::OwnerCount() const {
    return cars_.Count();
}

int32_t CarEmitterOwners::EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const {
    if (owner < 0 || owner >= OwnerCount() || room <= 0) return 0;
    const CarAssets& assets = cars_[owner];
    return ModelEmitterNodes(ModelAt(assets.ModelIndex), out, room);
}

bool CarEmitterOwners::Placement(int32_t owner, EmitterPlacement& out) const {
    if (owner < 0 || owner >= OwnerCount()) return false;
    const CarAssets& assets = cars_[owner];
    const CarControl& control = cars_[owner];
    const CarMotion& motion = cars_[owner];
    std::copy_n(motion.Rot, 9, out.rotation);
    std::copy_n(motion.Pos, 3, out.position);
    out.scale = 1.0f;
    // The placement is already filled in when this gives false: a drone at throttle 0.49 still
    // reports where it is, and exactly 0.5 puffs.
    return assets.IsDrone != 0 && control.Throttle >= kDroneSmokeThrottle;
}

int32_t TrailerEmitterOwners::OwnerCount() const {
    // Released slots are counted too, so that an owner index stays the slot index.
    return std::clamp(trailers_.TrailerCount, 0, kMaxTrailers);
}

int32_t TrailerEmitterOwners::EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const {
    const Trailer* trailer = TrailerInUse(trailers_, owner);
    if (trailer == nullptr || room <= 0) return 0;
    return ModelEmitterNodes(ModelAt(trailer->Type->Model), out, room);
}

bool TrailerEmitterOwners::Placement(int32_t owner, EmitterPlacement& out) const {
    const Trailer* trailer = TrailerInUse(trailers_, owner);
    if (trailer == nullptr) return false;
    std::copy_n(trailer->Body.rotation.m, 9, out.rotation);
    const Vec3 position = trailer->Body.position * 10.0f;
    out.position[0] = position.x;
    out.position[1] = position.y;
    out.position[2] = position.z;
    out.scale = 1.0f;
    return true;
}

}  // namespace bm
