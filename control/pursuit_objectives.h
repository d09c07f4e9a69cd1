#pragma once
// The objective kinds that follow another car: hold a contact position
// beside it (Contact), ram it until it is wrecked (Destroy), force it to
// stop beside you (Stop), shoot it (Shoot), stay within a distance band of
// it (Range), and follow or observe it without frightening its driver
// (Observe and Follow). Distances between cars are measured between their
// body positions in metres.
//
// Thread rule: main thread (see control/objectives.h).

#include <cstdint>

#include "control/objective_kinds.h"

namespace bm {

// The UI texts of the ladder messages.
inline constexpr int32_t kTextContactStep = 604;
inline constexpr int32_t kTextDestroyStep = 571;
inline constexpr int32_t kTextShootStep = 603;
inline constexpr int32_t kTextHoldBar = 584;

// The distance between two cars' bodies in metres (0 for a car outside the
// array).
float CarDistance(int32_t a, int32_t b);

class ContactObjective final : public Objective {
public:
    // contactPercent: the script's ContactSize in percent.
    ContactObjective(int32_t callback, int32_t car, float minTime, float timeOut, float contactPercent,
                     int32_t maximum, int32_t base);
    ~ContactObjective() override;
    // Active, with a contact panel of its own.
    void Activate() override;
    void Update(float frameTime) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 20; }
    int32_t TypeId() const override { return kObjectiveContact; }
    bool IsReached() const override { return State == ObjectiveState::Success; }
    bool GetHudBar(ObjectiveHudBar& bar) const override;
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;
    bool GetMarkerTarget(int32_t& car, float& size) const override;
    // Whether the player's footprint lies in one of the two boxes beside the
    // target (the box object model, loaded with the race).
    bool PlayerBesideTarget() const;

    int32_t TargetCar = 0;
    float MinTime = 0.0f;  // kept, not used
    float TimeOut = 0.0f;
    float ContactSize = 0.0f;
    PointsLadder Ladder;
    int32_t Hits = 0;
    float ContactTime = 0.0f;
    bool CountedThisContact = false;
    int32_t PanelId = -1;
};

class DestroyObjective final : public Objective {
public:
    DestroyObjective(int32_t callback, int32_t car, int32_t maximum, int32_t base);
    ~DestroyObjective() override;
    // Active, with its mode shown on the car's combo panel.
    void Activate() override;
    void Update(float frameTime) override;
    void OnCollision(int32_t a, int32_t b, float impact) override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 17; }
    int32_t TypeId() const override { return kObjectiveDestroy; }
    bool IsReached() const override { return State == ObjectiveState::Success; }
    int32_t ResultPoints() const override { return -1; }
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;

    int32_t TargetCar = 0;
    PointsLadder Ladder;
    int32_t Hits = 0;
    int32_t AcceptedHits = 0;
    int32_t DamageBaseline = 0;
    float Cooldown = 0.0f;
};

class StopObjective final : public Objective {
public:
    StopObjective(int32_t callback, int32_t car, float shockTime, float stopTime, int32_t maximum,
                  int32_t base);
    ~StopObjective() override;
    // Active, with its mode shown on the car's combo panel.
    void Activate() override;
    void Update(float frameTime) override;
    void Succeed() override;
    void Fail() override;
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return 16; }
    int32_t TypeId() const override { return kObjectiveStop; }
    bool IsReached() const override { return State == ObjectiveState::Success; }
    int32_t ResultPoints() const override { return 1; }
    bool GetHudBar(ObjectiveHudBar& bar) const override;
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;

    int32_t TargetCar = 0;
    float StopTime = 0.0f;
    PointsLadder Ladder;
    int32_t Hits = 0;
    bool Counted = false;
    float Timer = 0.0f;
};

class ShootObjective final : public Objective {
public:
    ShootObjective(int32_t callback, int32_t car, int32_t minimum, int32_t maximum, int32_t ammunition);
    ~ShootObjective() override;
    // Active, with its mode shown on the car's combo panel.
    void Activate() override;
    void Update(float frameTime) override;
    void Succeed() override;
    void Fail() override;
    // A shot hit the target.
    void OnHit();
    // A shot hit no target car while this objective's target was aimed at.
    void OnMiss();
    ObjectiveDisplayInfo FillHudInfo() const override;
    int32_t GoalIndex() const override { return -1; }
    int32_t TypeId() const override { return kObjectiveShoot; }
    bool IsReached() const override { return State == ObjectiveState::Success; }
    int32_t ResultPoints() const override { return -1; }
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;

    int32_t TargetCar = 0;
    int32_t Ammunition = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    PointsLadder Ladder;
    int32_t Hits = 0;
    int32_t Misses = 0;
};

class RangeObjective final : public Objective {
public:
    RangeObjective(int32_t callback, int32_t car, float minDist, float minDTime, float maxDist,
                   float maxDTime, int32_t textTooClose = 589, int32_t textTooFar = 590, bool panel = false);
    ~RangeObjective() override;
    // Active; with the panel flag, a car distance panel of its own.
    void Activate() override;
    void Update(float frameTime) override;
    void Fail() override;
    int32_t GoalIndex() const override { return 2; }
    int32_t TypeId() const override { return kObjectiveRange; }
    bool IsReached() const override { return State != ObjectiveState::Failed; }
    bool GetHudBar(ObjectiveHudBar& bar) const override;
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;

    int32_t PanelId = -1;
    int32_t TargetCar = 0;
    float MinDist = 0.0f;
    float MinDTime = 0.0f;
    float MaxDist = 0.0f;
    float MaxDTime = 0.0f;
    int32_t TextTooClose = 589;
    int32_t TextTooFar = 590;
    bool Panel = false;
    float Timer = 0.0f;
};

class ObserveObjective final : public Objective {
public:
    // observe: true for "Observe", false for "Follow".
    ObserveObjective(int32_t callback, int32_t car, bool observe);
    ~ObserveObjective() override;
    // Active, with a fright meter of its own.
    void Activate() override;
    void Update(float frameTime) override;
    void OnCollision(int32_t a, int32_t b, float impact) override;
    int32_t GoalIndex() const override { return Observe ? 18 : 19; }
    int32_t TypeId() const override { return kObjectiveObserve; }
    bool IsReached() const override { return State != ObjectiveState::Failed; }
    bool GetRadarTarget(ObjectiveRadarTarget& target) const override;
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override;
    // The fright a rise of the damage caused by n adds at the target's
    // distance.
    void FrightJump(int32_t n);

    int32_t PanelId = -1;
    int32_t TargetCar = 0;
    bool Observe = true;
    int32_t Fright = 0;
    int32_t LastDamageCaused = 0;
    float SecondTimer = 0.0f;
    float Cooldown = 0.0f;
};

}  // namespace bm
