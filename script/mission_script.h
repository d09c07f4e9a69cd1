#pragma once
// The mission script as race control reaches it (race/race_interfaces.h):
// the trigger system's state behind the race's calls. The program hands one
// down; without a state every call does nothing.

#include "race/race_interfaces.h"

namespace bm {

class TriggerSystem;

class LuaMissionScript final : public MissionScript {
public:
    explicit LuaMissionScript(TriggerSystem& system) : system_(system) {}
    using MissionScript::Call;
    bool Call(const char* name, std::span<const ScriptArg> args) override;
    void ClearAndPrepare() override;
    void PublishRaceObjects() override;
    void LoadTriggerFile(const char* path) override;
    void UpdateScripts(float frameTime) override;
    bool FireOnCancel() override;
    bool OnCancelPending() const override;

private:
    TriggerSystem& system_;
};

}  // namespace bm
