#pragma once
// The objective kinds that drive the player through the points of a
// waypoint route: Waypoint (visit the points in order, stopping at each
// when asked) and Flipper (chase one randomly chosen point after another
// and count the hits). Both make their route the active waypoint route;
// the newest route objective owns it, and an older one's deletion leaves a
// newer route alone. Every read of a point by index is bounded by the
// route: after the last point the Waypoint objective waits for the script.
//
// Thread rule: main thread (see control/objectives.h).

#include <cstdint>

#include "control/objectives.h"

namespace bm {

inline constexpr int32_t kTextStopBar = 582;

class WaypointObjective final : public Objective {
public:
    // route counts from 1; stopTime, first and count are not negative (the
    // script call checks them); count 0: the whole route.
    WaypointObjective(int32_t callback, int32_t route, float stopTime, int32_t first, int32_t count);
    ~WaypointObjective() override;
    void Activate() override { MakeActive(); }
    void Update(float frameTime) override;
    [[nodiscard]] bool SetValue(std::string_view key, std::optional<double> value) override;
    int32_t GoalIndex() const override { return 22; }
    int32_t TypeId() const override { return kObjectiveWaypoint; }
    bool IsReached() const override { return State == ObjectiveState::Success; }
    bool GetHudBar(ObjectiveHudBar& bar) const override;
    bool GetWaypointPosition(float (&position)[3]) const override;

    int32_t Route = 0;
    float StopTime = 0.0f;
    float Timer = 0.0f;
    int32_t Index = 0;  // the next point to reach
    bool Entered = false;
    int32_t Generation = 0;

private:
    void SetMarkers();
    void Reach(int32_t i);
    int32_t PointCount() const;
};

class FlipperObjective final : public Objective {
public:
    FlipperObjective(int32_t callback, int32_t route);
    ~FlipperObjective() override;
    void Activate() override { MakeActive(); }
    void Update(float frameTime) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 26; }
    int32_t TypeId() const override { return kObjectiveFlipper; }
    bool IsReached() const override;
    bool GetWaypointPosition(float (&position)[3]) const override;
    // Swaps a point of the middle third by distance (fewer than four
    // points: any other point) into place 0, the target.
    void PickTarget();

    int32_t Route = 0;
    int32_t Hits = 0;
    int32_t Generation = 0;
};

}  // namespace bm
