#pragma once
// The script class "Car": how mission scripts see a car of the race (an
// entry of the script table "Cars"). The fields are those of the car's
// CarScriptFields record; offsets are into that record.

#include <cstddef>
#include <type_traits>

#include "race/script_view.h"
#include "vehicles/car_script_fields.h"

namespace bm {

struct Car;

static_assert(std::is_standard_layout_v<CarScriptFields>, "the script view addresses the fields by offset");

namespace car_script {

inline constexpr ScriptField kFields[] = {
    {"RespawnAltMode", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, RespawnAltMode)), true},
    {"NoRespawnHere", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, NoRespawnHere)), true},
    {"IgnoreBlocking", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, IgnoreBlocking)), true},
    {"NoChase2Camera", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, NoChase2Camera)), true},
    {"NoChaseForTrucks", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, NoChaseForTrucks)),
     true},
    {"NoWaterCheck", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, NoWaterCheck)), true},
    {"NoWheelDetach", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, NoWheelDetach)), true},
    {"IsInCarPark", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, IsInCarPark)), true},
    {"HallEffect", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, HallEffect)), true},
    {"NitroAllowed", ScriptFieldType::Bool, ScriptOffset(offsetof(CarScriptFields, NitroAllowed)), true},
    {"Position", ScriptFieldType::Int32, ScriptOffset(offsetof(CarScriptFields, Position)), false},
    {"Lap", ScriptFieldType::Int32, ScriptOffset(offsetof(CarScriptFields, Lap)), false},
    {"Damage", ScriptFieldType::Float, ScriptOffset(offsetof(CarScriptFields, Damage)), false},
};

inline constexpr const char* kMethods[] = {
    "Index",         "IsPlayer",     "Name",        "SetBack",    "SetKiModule", "SetSpeedMarker",
    "SetSiren",      "Explode",      "OnBombed",    "BelowIndex", "SetDirt",     "Repair",
    "GetDistanceTo", "SetRoadCosts", "AdjustPower", "Boost",
};

}  // namespace car_script

inline constexpr ScriptClassView kCarScriptView{"Car", car_script::kFields, car_script::kMethods};

// The record a car's script view addresses.
CarScriptFields& ScriptFieldsOf(Car& car);

}  // namespace bm
