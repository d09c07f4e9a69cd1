/*
 * Runs the water forces over each kind of race body in turn: cars, traffic cars, trailers in use,
 * then loose props. Each record keeps its own water level and splash time, which are handed to
 * ApplyBuoyancy together with its body. The levels come in by a separate path: RaceOwners looks up
 * the record behind a body and raises its level. The drones' alignment is a pass of its own that
 * shares no state with the water.
 */
#include "control/race_water.h"

#include <algorithm>
#include <cmath>

#include "control/car_flags.h"
#include "physics/level_shape.h"
#include "physics/loose_props.h"
#include "physics/water_forces.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

using namespace race_cars;

class RaceOwners final : public BodyOwnerAccess {
public:
    // The lookups run in turn and the first record that claims the body wins; a body none of them
    // knows leaves everything unchanged.
    void RaiseWaterLevel(RigidBody& body, float height) override {
        float* level = nullptr;
        if (CarCore* car = CarCoreOfBody(body)) {
            level = &car->WaterLevel;
        } else if (Trailer* trailer = TrailerOfBody(body)) {
            level = &trailer->WaterLevel;
        } else if (TrafficCar* traffic = TrafficCarOfBody(body)) {
            level = &traffic->WaterLevel;
        } else if (LooseProp* prop = LoosePropOfBody(RaceLooseProps, body)) {
            level = &prop->waterLevel;
        }
        // Reports only ever raise the level: from 2.0, a report of 1.5 keeps 2.0 and one of 3.0
        // makes it 3.0.
        if (level != nullptr) *level = std::fmax(*level, height);
    }
};

}  // namespace

void ApplyWaterForces(const WaterCars& cars, TrafficRecord& traffic, TrailerTables& trailers,
                      LoosePropPool& props, const WaterStep& step) {
    for (int32_t i = 0; i < cars.Count(); ++i) {
        CarCore& car = cars[i];
        CarBody& body = cars[i];
        ApplyBuoyancy(body.Body, car.WaterLevel, car.SplashTime, step);
    }
    // Every traffic car (a parked one's body is disabled and left alone); a
    // burning one goes out in the water.
    for (int32_t i = 0; i < traffic.TrafficCapacity; ++i) {
        TrafficCar* car = traffic.CarAt(i);
        // A true result from ApplyBuoyancy is what ends the fire, so all three burn values are
        // cleared together.
        if (car != nullptr && ApplyBuoyancy(car->Body, car->WaterLevel, car->SplashTime, step)) {
            car->FireTimer = 0.0f;
            car->FireSmokeTimer = 0.0f;
            car->BurnTime = 0.0f;
        }
    }
    // The count is clamped to the table size, so a bad count cannot index past the array.
    const int32_t trailerCount = std::clamp(trailers.TrailerCount, 0, kMaxTrailers);
    for (int32_t i = 0; i < trailerCount; ++i) {
        Trailer& trailer = trailers.Trailers[static_cast<size_t>(i)];
        if (trailer.Free != 0) continue;
        if (ApplyBuoyancy(trailer.Body, trailer.WaterLevel, trailer.SplashTime, step)) {
            trailer.FireTimer = 0.0f;
            trailer.SmokeTimer = 0.0f;
            trailer.BurnTime = 0.0f;
        }
    }
    ApplyLoosePropWaterForces(props, step);
}

void AlignAirborneDrones(const DroneCars& cars, float frameTime) {
    for (int32_t i = 0; i < cars.Count(); ++i) {
        const auto car = cars[i];
        CarBody& body = car;
        if (PairedDrone(car)) AlignAirborneDrone(body.Body, frameTime);
    }
}

BodyOwnerAccess& RaceBodyOwners() {
    static RaceOwners owners;
    return owners;
}

}  // namespace bm
