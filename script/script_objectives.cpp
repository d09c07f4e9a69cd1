/*
 * Turns one checked script request into a race control objective and places it under its name.
 * CreateScriptObjective clears the name first for the kinds RetiredFirst lists, BuildObjective
 * picks the class from the kind's text and writes the RaceInfo fields that kind uses, and
 * SetNamedObjective takes the result. The listed flag and the text are filled in last, on the
 * placed object. RaceInfo is shared state and changes before the new objective is in place.
 */
#include "script/script_objectives.h"

#include <memory>
#include <string_view>

#include "control/objective_kinds.h"
#include "control/objectives.h"
#include "control/pursuit_objectives.h"
#include "control/route_objectives.h"
#include "race/race_info.h"
#include "script/lua_binding.h"

namespace bm {
namespace {

int32_t Whole(float value) {
    return ScriptNumberToInt(value);
}

// The kinds whose objective already under the name goes before the new one
// is built.
bool RetiredFirst(std::string_view kind) {
    // Each kind listed here needs a branch in BuildObjective. The name is cleared before the
    // build, so a listed kind without a branch would lose its old objective and get no new one.
    for (const char* k : {"Observe", "Follow", "Escape", "Destroy", "Stop", "HitCount", "Contact", "Marker",
                          "Waypoint", "Fake"})
        if (kind == k) return true;
    return false;
}

// The objective of the kind; p holds arguments 5 onward.
std::unique_ptr<Objective> BuildObjective(const ScriptObjective& o, int32_t callback) {
    const std::string_view kind = o.kind;
    const float* p = o.params;
    // Time and Contact pass o.low and o.high on as floats instead of these whole numbers.
    const int32_t low = Whole(o.low);
    const int32_t high = Whole(o.high);
    if (kind == "Observe" || kind == "Follow") {
        RaceInfo.ObjectiveTargetCar = o.car;
        // One class serves both kinds: the last argument is true for Observe and false for Follow.
        return std::make_unique<ObserveObjective>(callback, o.car, kind == "Observe");
    }
    if (kind == "Escape") return std::make_unique<EscapeObjective>(callback, o.car);
    if (kind == "Destroy") {
        RaceInfo.ObjectiveTargetCar = o.car;
        return std::make_unique<DestroyObjective>(callback, o.car, Whole(p[1]), Whole(p[2]));
    }
    if (kind == "Stop") {
        RaceInfo.ObjectiveTargetCar = o.car;
        // The time comes from p[2] and the value from p[1], the reverse of the order in which they
        // are passed below.
        RaceInfo.StopTime = p[2];
        RaceInfo.StopValue = p[1];
        return std::make_unique<StopObjective>(callback, o.car, p[1], p[2], Whole(p[3]), Whole(p[4]));
    }
    if (kind == "HitCount") {
        RaceInfo.ObjectiveTargetCar = o.car;
        RaceInfo.HitCountTargetCar = o.car;
        return std::make_unique<HitCountObjective>(callback, o.car, Whole(p[1]));
    }
    if (kind == "Ramps") return std::make_unique<RampsObjective>(callback, low, high);
    if (kind == "Bombs") return std::make_unique<BombsObjective>(callback, Whole(p[0]), low, high);
    if (kind == "DmgPlayer") return std::make_unique<DmgPlayerObjective>(callback, low, high);
    if (kind == "DmgOpp") return std::make_unique<DmgOppObjective>(callback, o.car, low, high);
    if (kind == "DmgProp") return std::make_unique<DmgPropObjective>(callback, low, high);
    if (kind == "Range")
        return std::make_unique<RangeObjective>(callback, o.car, p[1], p[2], p[3], p[4], 589, 590, o.flag);
    if (kind == "Time") return std::make_unique<TimeObjective>(callback, o.low, o.high, o.flag);
    if (kind == "Shoot")
        return std::make_unique<ShootObjective>(callback, Whole(p[0]), low, high, Whole(p[2]));
    if (kind == "Contact")
        return std::make_unique<ContactObjective>(callback, o.car, o.low, o.high, p[2], Whole(p[3]),
                                                  Whole(p[4]));
    if (kind == "Marker") {
        RaceInfo.ObjectiveTargetCar = o.car;
        return std::make_unique<MarkerObjective>(callback, o.car, Whole(p[1]));
    }
    // The route objectives take the route as the script counts it (from 1).
    if (kind == "Waypoint")
        return std::make_unique<WaypointObjective>(callback, Whole(p[0]), p[1], Whole(p[2]), Whole(p[3]));
    if (kind == "Fake") return std::make_unique<FakeObjective>(callback, Whole(p[0]));
    if (kind == "Flipper") return std::make_unique<FlipperObjective>(callback, Whole(p[0]));
    // No branch matched, so RaceInfo is unchanged. No kind of RetiredFirst gets here, so an
    // objective already under the name stays.
    return nullptr;
}

}  // namespace

Objective* CreateScriptObjective(const ScriptObjective& objective, int32_t callback) {
    if (RetiredFirst(objective.kind)) SetNamedObjective(objective.name, nullptr);
    // Runs after the clearing above, so that the old objective of such a kind is retired before
    // BuildObjective overwrites the RaceInfo fields.
    std::unique_ptr<Objective> built = BuildObjective(objective, callback);
    if (built == nullptr) return nullptr;
    // Ownership moves out of built here; placed is a plain pointer for filling in the remaining
    // fields.
    Objective* placed = SetNamedObjective(objective.name, std::move(built));
    placed->Listed = objective.listed ? 1 : 0;
    // Tells an empty custom text from no custom text, since Text is empty in both cases.
    placed->HasText = objective.text != nullptr ? 1 : 0;
    placed->Text = objective.text != nullptr ? objective.text : "";
    return placed;
}

}  // namespace bm
