#pragma once
// The objective kinds that count or limit a value (bombs, ramp jumps, hits,
// a placeholder the script decides, escape, a radar marker, the damage of
// an opponent, of the player and of the scenery, and a time limit), and the
// two scoring ladders that the kinds share: the points ladder (a count that
// rises towards a maximum) and the limit ladder (a value that must stay
// low). Each ladder turns the running value into levels, HUD messages and
// points for the case score.
//
// Thread rule: main thread (see control/objectives.h).

#include <cstdint>

#include "control/objectives.h"

namespace bm {

// The UI texts of the ladder messages.
inline constexpr int32_t kTextDamagePercent = 184;
inline constexpr int32_t kTextDamageCausedA = 550;
inline constexpr int32_t kTextDamageCausedB = 551;
inline constexpr int32_t kTextTimeBonusA = 181;
inline constexpr int32_t kTextTimeBonusB = 202;

// A count that rises: maximum a, base b. Step (a - b) / 6, at least 1;
// the count fails beyond 5 steps and one.
struct PointsLadder {
    PointsLadder(int32_t maximum, int32_t base, int32_t firstLevel);
    int32_t Maximum = 0;
    int32_t Base = 0;
    int32_t Step = 1;
    int32_t Level = 1;
    int32_t Threshold = 0;
    bool Scored = false;
    bool Exceeded(int32_t count) const { return Scored && count > 5 * Step + 1; }
    int32_t Points() const;
};

// A value that must stay low: minimum m, maximum M. Step (M - m) / 5, at
// least 1; scored when 0 < m < M.
struct LimitLadder {
    LimitLadder(int32_t minimum, int32_t maximum);
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    int32_t Step = 1;
    int32_t Level = 1;
    int32_t Next = 0;
    bool Scored = false;
    int32_t Points() const { return Level < 6 ? 6 - Level : 0; }
};

class BombsObjective final : public Objective {
public:
    BombsObjective(int32_t callback, int32_t car, int32_t minimum, int32_t maximum);
    ~BombsObjective() override;
    // Active, with the bombs shown on the car's combo panel.
    void Activate() override;
    // A bomb dropped on the car; acts in any state.
    void OnBombed();
    [[nodiscard]] bool SetValue(std::string_view key, std::optional<double> value) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 14; }
    int32_t TypeId() const override { return kObjectiveBombs; }
    bool IsReached() const override { return State == ObjectiveState::Success; }
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;

    int32_t TargetCar = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    int32_t Done = 0;
};

class RampsObjective final : public Objective {
public:
    RampsObjective(int32_t callback, int32_t minimum, int32_t maximum);
    void Activate() override { MakeActive(); }
    void Update(float frameTime) override;
    [[nodiscard]] bool SetValue(std::string_view key, std::optional<double> value) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 13; }
    int32_t TypeId() const override { return kObjectiveRamps; }
    bool IsReached() const override { return State == ObjectiveState::Success; }

    int32_t Minimum = 0;
    int32_t Maximum = 0;
    int32_t LastSeen = 0;
};

class HitCountObjective final : public Objective {
public:
    HitCountObjective(int32_t callback, int32_t car, int32_t hits);
    ~HitCountObjective() override;
    // Active, with the hits shown on the car's combo panel.
    void Activate() override;
    void Update(float frameTime) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 21; }
    int32_t TypeId() const override { return kObjectiveHitCount; }
    bool IsReached() const override { return State == ObjectiveState::Success; }
    int32_t ResultPoints() const override { return 1; }

    int32_t TargetCar = 0;
    int32_t Required = 0;
    int32_t Counted = 0;
};

class FakeObjective final : public Objective {
public:
    FakeObjective(int32_t callback, int32_t shown);
    [[nodiscard]] bool SetValue(std::string_view key, std::optional<double> value) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 26; }
    int32_t TypeId() const override { return kObjectiveFake; }

    int32_t Shown = 0;
    int32_t Reached = -1;
};

class EscapeObjective final : public Objective {
public:
    EscapeObjective(int32_t callback, int32_t car) : Objective(callback), TargetCar(car) {}
    void Activate() override { MakeActive(); }
    int32_t GoalIndex() const override { return 23; }
    int32_t TypeId() const override { return kObjectiveEscape; }
    bool IsReached() const override { return State == ObjectiveState::Success; }

    int32_t TargetCar = 0;
};

class MarkerObjective final : public Objective {
public:
    MarkerObjective(int32_t callback, int32_t car, int32_t markerKind)
        : Objective(callback), TargetCar(car), MarkerKind(markerKind) {}
    void Activate() override { MakeActive(); }
    int32_t GoalIndex() const override { return -1; }
    int32_t TypeId() const override { return kObjectiveMarker; }
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;
    // The radar icon and the target's flags by the marker kind: 0 -> 7,
    // 1 -> 2, 2 -> 1, 3 -> 4, 4 -> 6, any other -> 7.
    int32_t Icon() const;

    int32_t TargetCar = 0;
    int32_t MarkerKind = 0;
};

// The damage of a car (the player's for DmgPlayer) under a limit ladder.
class DamageLimitObjective : public Objective {
public:
    DamageLimitObjective(int32_t callback, int32_t car, int32_t minimum, int32_t maximum, int32_t mirrorGoal);
    ~DamageLimitObjective() override;
    void Activate() override;
    void Update(float frameTime) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 2; }

    int32_t TargetCar = 0;  // -1: the player's car
    LimitLadder Ladder;
    int32_t Value = 0;
    int32_t PanelId = -1;  // the damage panel (5) or the opponent's own one

protected:
    int32_t CarIndex() const;
    int32_t MirrorGoal = 0;
};

class DmgOppObjective final : public DamageLimitObjective {
public:
    DmgOppObjective(int32_t callback, int32_t car, int32_t minimum, int32_t maximum)
        : DamageLimitObjective(callback, car, minimum, maximum, 11) {}
    int32_t TypeId() const override { return kObjectiveDmgOpp; }
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;
};

class DmgPlayerObjective final : public DamageLimitObjective {
public:
    DmgPlayerObjective(int32_t callback, int32_t minimum, int32_t maximum)
        : DamageLimitObjective(callback, -1, minimum, maximum, 2) {}
    int32_t TypeId() const override { return kObjectiveDmgPlayer; }
};

class DmgPropObjective final : public Objective {
public:
    DmgPropObjective(int32_t callback, int32_t minimum, int32_t maximum);
    ~DmgPropObjective() override;
    void Activate() override;
    void Update(float frameTime) override;
    [[nodiscard]] bool SetValue(std::string_view key, std::optional<double> value) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 15; }
    int32_t TypeId() const override { return kObjectiveDmgProp; }

    LimitLadder Ladder;
    int32_t PanelId = -1;  // the damage-caused panel (28)
};

class TimeObjective final : public Objective {
public:
    TimeObjective(int32_t callback, float minimum, float maximum, bool panel);
    ~TimeObjective() override;
    // Active; with the panel flag, a time panel of its own.
    void Activate() override;
    void Update(float frameTime) override;
    [[nodiscard]] bool SetValue(std::string_view key, std::optional<double> value) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 3; }
    int32_t TypeId() const override { return kObjectiveTime; }

    float TimeLeft = 0.0f;
    float Elapsed = 0.0f;
    float Minimum = 0.0f;
    float Maximum = 0.0f;
    float BonusStep = 1.0f;
    int32_t Level = 0;
    bool Panel = false;
    int32_t PanelId = -1;
};

// The position of a car in game units (body position x 10), the car and
// the flags (ObjectiveTargetPosition) for the target queries; false for an
// index outside the cars.
bool ObjectiveCarTarget(int32_t car, int32_t flags, ObjectiveTargetPosition& target);

}  // namespace bm
