#pragma once
// The mission script as race control reaches it (race/race_interfaces.h):
// the trigger system's state behind the race's calls. The program hands one
// down; without a state every call does nothing.

#include "physics/entity_grid.h"
#include "race/race_interfaces.h"

namespace bm {

class TriggerSystem;

class LuaMissionScript final : public MissionScript {
public:
    explicit LuaMissionScript(TriggerSystem& system) : system_(system) {}
    using MissionScript::Call;
    bool Call(const char* name, std::span<const ScriptArg> args) override;
    void ClearAndPrepare() override;
    void PublishRaceObjects(const ScriptVehicleLists& vehicles) override;
    void WithdrawRaceVehicles() override;
    void LoadTriggerFile(const char* path) override;
    void SyncStopLines() override;
    void UpdateScripts(float frameTime) override;
    bool FireOnCancel() override;
    bool OnCancelPending() const override;
    void CallObjectiveCallback(int32_t reference, int32_t state, int32_t resultCode,
                               const char* name) override;
    void ReleaseObjectiveCallback(int32_t reference) override;

private:
    TriggerSystem& system_;
};

// The cars' trigger tests as race control reaches them: the trigger set of
// the system's state and the triggers' callbacks.
class LuaCarTriggers final : public CarTriggers {
public:
    explicit LuaCarTriggers(TriggerSystem& system) : system_(system) {}
    // At most this many entries per object (the cars have 8).
    static constexpr int32_t kMaxEntries = 16;
    int32_t TestTriggers(const float from[3], const float to[3], uint32_t category, CarTriggerEntry* entries,
                         int32_t count, int32_t capacity) override;
    void CallTriggerCallback(int32_t trigger, int32_t event, const char* table, int32_t index,
                             const float direction[3]) override;
    int32_t TriggerMarkers(TriggerMarkerSlot* slots, int32_t capacity) override;

private:
    TriggerSystem& system_;
};

// The obstacles of the system's triggers as the race step's entity grid
// registers them, and the track segments they block while they stand.
class LuaTriggerObstacles final : public EntityGridObstacles {
public:
    explicit LuaTriggerObstacles(TriggerSystem& system) : system_(system) {}
    void AddObstaclesToEntityGrid(EntityGrid& grid) override;
    bool SegmentsLoaded() const override;
    void MarkObstacleSegments(MovingObject& object, bool blocked) override;

private:
    TriggerSystem& system_;
};

}  // namespace bm
