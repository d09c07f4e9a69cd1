#include "script/mission_script.h"

#include "script/named_obj_class.h"
#include "script/race_objects.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"

namespace bm {

bool LuaMissionScript::Call(const char* name, std::span<const ScriptArg> args) {
    return system_.CallFunction(name, args);
}

void LuaMissionScript::ClearAndPrepare() {
    system_.Clear(false, false);
    system_.Prepare(0, 0);
}

void LuaMissionScript::PublishRaceObjects() {
    if (system_.state() == nullptr) return;
    system_.Clear(true, false);
    bm::PublishRaceObjects(system_);
    PublishNamedObjects(system_);
}

void LuaMissionScript::LoadTriggerFile(const char* path) {
    if (system_.state() == nullptr) return;
    // A scenario without a trigger file, or with a damaged one, races
    // without (its triggers read before the damage stay); the log says why.
    (void)bm::LoadTriggerFile(system_, path, true);
}

void LuaMissionScript::UpdateScripts(float frameTime) {
    system_.UpdateScriptTimers(frameTime);
    system_.UpdateOnCancelTimeout(frameTime);
    system_.CollectStep();
}

bool LuaMissionScript::FireOnCancel() {
    return system_.FireOnCancel();
}

bool LuaMissionScript::OnCancelPending() const {
    return system_.OnCancelPending();
}

}  // namespace bm
