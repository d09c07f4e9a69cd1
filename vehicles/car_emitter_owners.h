#pragma once
// The cars and the trailers as owners of smoke emitters (effects/clouds.h):
// - kind 5, the cars: the emitter dummies (kind 32) of each car's body
//   model, placed by the car's rotation at its position. A car's emitters
//   puff only while it is a drone with its throttle at least half open.
// - kind 7, the trailers: the emitter dummies of each trailer's type model,
//   placed by the body's rotation at the body's position (metres, x 10).
//   A released slot (or one without a type) is left out at the collection
//   and does not puff.
//
// Threads: the race loading thread collects the emitters after the cars and
// their trailers are loaded; the race step asks for the placements on the
// main thread.

#include <cstdint>

#include "effects/clouds.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarAssets;
struct CarControl;
struct CarMotion;

// What the emitters read of the cars: their models and drones, throttles
// and places.
using EmitterCars = CarPartsList<const CarAssets, const CarControl, const CarMotion>;
struct TrailerTables;

class CarEmitterOwners final : public EmitterOwnerSource {
public:
    explicit CarEmitterOwners(EmitterCars cars) : cars_(cars) {}
    // Puts itself into owners as the source of kind 5.
    void AddTo(EmitterOwners& owners) const { owners.sources[kEmitterCar] = this; }
    int32_t OwnerCount() const override;
    int32_t EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const override;
    bool Placement(int32_t owner, EmitterPlacement& out) const override;

private:
    EmitterCars cars_;
};

class TrailerEmitterOwners final : public EmitterOwnerSource {
public:
    explicit TrailerEmitterOwners(const TrailerTables& trailers) : trailers_(trailers) {}
    // Puts itself into owners as the source of kind 7.
    void AddTo(EmitterOwners& owners) const { owners.sources[kEmitterTrailer] = this; }
    int32_t OwnerCount() const override;
    int32_t EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const override;
    bool Placement(int32_t owner, EmitterPlacement& out) const override;

private:
    const TrailerTables& trailers_;
};

}  // namespace bm
