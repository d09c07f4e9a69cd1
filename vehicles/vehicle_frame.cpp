/*
 * A null table pointer is answered with one default-constructed table shared by all frames, so
 * callers get a valid reference without a null test.
 */
#include "vehicles/vehicle_frame.h"

#include "audio/sound_system.h"
#include "vehicles/car_damage.h"

namespace bm {

const RaceSamples& VehicleFrame::SampleTable() const {
    static const RaceSamples kNone;
    return Samples != nullptr ? *Samples : kNone;
}

const DamageParams& VehicleFrame::DamageTable() const {
    static const DamageParams kDefaults;
    return Damage != nullptr ? *Damage : kDefaults;
}

}  // namespace bm
