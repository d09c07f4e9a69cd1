/*
 * Implements the objective kinds that count towards a target or keep a value under a limit.
 * Constructors set the limits and prepare race fields, Activate opens the display, and updates,
 * game events or script values then move the count until the objective succeeds or fails;
 * destructors take back panels or race fields. Much of the progress lives in RaceInfo and the car
 * records rather than in the objects, so other race code sees the same numbers. Panels are
 * optional, and InfoPanels is tested for null before each use.
 */
#include "control/objective_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "race/objective_panels.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "vehicles/car.h"

namespace bm {
namespace {

bool ValidCar(int32_t car) {
    return car >= 0 && car < kMaxCars;
}

// Clamps first, because converting a double outside the int32_t range is undefined in C++. The
// cast then drops the fraction: -2.9 gives -2, and 3e9 gives 2147483647.
int32_t Truncated(double value) {
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// Drops the fraction, so 20.9 does not yet count as above 20. An index outside the cars reads as
// no damage.
int32_t FloorDamage(int32_t car) {
    return ValidCar(car) ? static_cast<int32_t>(std::floor(Cars()[car].Damage)) : 0;
}

}  // namespace

// On false the target is left untouched, so callers must check the result before reading it.
bool ObjectiveCarTarget(int32_t car, int32_t flags, ObjectiveTargetPosition& target) {
    if (!ValidCar(car)) return false;
    const RigidBody& body = Cars()[car].Body;
    target.Position[0] = body.position.x * 10.0f;
    target.Position[1] = body.position.y * 10.0f;
    target.Position[2] = body.position.z * 10.0f;
    target.Car = car;
    target.Flags = flags;
    return true;
}

// Threshold uses Step, which works because Step is declared before it in the struct and is
// therefore initialised first. A maximum of 60 with base 0 gives Step 10 and Threshold 10; a range
// below 6 would divide to 0 and is raised to 1.
PointsLadder::PointsLadder(int32_t maximum, int32_t base, int32_t firstLevel)
    : Maximum(maximum),
      Base(base),
      Step(std::max((maximum - base) / 6, 1)),
      Level(firstLevel),
      Threshold(base + Step),
      Scored(maximum > 0) {}

// Level 1 is worth 5 points, and level 6 or higher none.
int32_t PointsLadder::Points() const {
    return std::max(6 - Level, 0);
}

// Next is the value that may not be passed without losing a level. For 20 to 70, Step is 10 and
// Next starts at 20, so five steps lead exactly to the maximum.
LimitLadder::LimitLadder(int32_t minimum, int32_t maximum)
    : Minimum(minimum),
      Maximum(maximum),
      Step(std::max((maximum - minimum) / 5, 1)),
      Next(minimum),
      Scored(minimum > 0 && minimum < maximum) {}

// ---- Bombs

BombsObjective::BombsObjective(int32_t callback, int32_t car, int32_t minimum, int32_t maximum)
    : Objective(callback), TargetCar(car), Minimum(minimum), Maximum(maximum) {
    // SetValue compares the script's count with this shared target, while OnBombed compares its
    // own Done with Maximum.
    RaceInfo.BombTarget = maximum;
    if (ValidCar(car)) Cars()[car].BombCount = 0;
}

BombsObjective::~BombsObjective() {
    if (ObjectivePanels* panels = InfoPanels()) panels->HideComboMode(TargetCar, ComboMode::Bombs);
}

void BombsObjective::Activate() {
    MakeActive();
    if (ObjectivePanels* panels = InfoPanels())
        panels->ShowComboMode(TargetCar, ComboMode::Bombs, Maximum, false);
}

void BombsObjective::OnBombed() {
    if (ValidCar(TargetCar)) Cars()[TargetCar].BombCount += 1;
    // The player drops the bombs: the player's info box turns to them.
    const int32_t player = Cars().PlayerCar;
    // Raised for the player's index, not for the bombed car.
    if (ValidCar(player)) Objectives().ExplosionEvent[player] = true;
    // A minimum of 0 means the car must not be bombed at all: the first bomb fails the objective
    // and is not added to Done.
    if (Minimum == 0) {
        Fail();
        return;
    }
    Done += 1;
    // Equality lets success fire from here once: with Maximum 3, the third bomb triggers it and a
    // fourth does not.
    if (Done == Maximum) Succeed();
}

bool BombsObjective::SetValue(std::string_view key, std::optional<double> value) {
    // Unknown keys and inactive objectives are accepted without effect. False is kept for a known
    // key that arrives without a number.
    if (key != "BombsDone" || !IsActive()) return true;
    if (!value) return false;
    RaceInfo.GoalProgress[kGoalMinTankBooms] = Truncated(*value);
    if (RaceInfo.BombTarget <= RaceInfo.GoalProgress[kGoalMinTankBooms]) Succeed();
    return true;
}

ObjectiveDisplayInfo BombsObjective::FillHudInfo() const {
    // Starts from an empty record instead of the base class's, so only these fields carry
    // information.
    ObjectiveDisplayInfo info;
    info.Style = kDisplayNoValues;
    info.TypeId = 0;
    info.Succeeded = State == ObjectiveState::Success ? 1 : 0;
    return info;
}

bool BombsObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    // First and last car are the same, a range of one. Icon 7 contains the bit 4, so
    // UpdateCarNavigation also takes this car as a target.
    target = {TargetCar, TargetCar, 7};
    return true;
}

bool BombsObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, 7, target);
}

// ---- Ramps

RampsObjective::RampsObjective(int32_t callback, int32_t minimum, int32_t maximum)
    : Objective(callback), Minimum(minimum), Maximum(maximum) {
    RaceInfo.NumRamps = maximum;
}

void RampsObjective::Update(float) {
    const int32_t done = RaceInfo.GoalProgress[kGoalMinRampJumps];
    // Acts only when the shared count has changed since the last look. LastSeen starts at 0, so a
    // count still at 0 does nothing, whatever the maximum.
    if (done == LastSeen) return;
    if (done >= Maximum) Succeed();
    LastSeen = done;
}

bool RampsObjective::SetValue(std::string_view key, std::optional<double> value) {
    if (key != "RampsDone" || !IsActive()) return true;
    if (!value) return false;
    RaceInfo.GoalProgress[kGoalMinRampJumps] = Truncated(*value);
    if (RaceInfo.NumRamps <= RaceInfo.GoalProgress[kGoalMinRampJumps]) Succeed();
    return true;
}

ObjectiveDisplayInfo RampsObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info = Objective::FillHudInfo();
    info.Target = Minimum;
    info.Limit = Maximum;
    info.Current = RaceInfo.GoalProgress[kGoalMinRampJumps];
    info.Style = kDisplayCounter;
    // Points are the jumps beyond the minimum: 5 seen with a minimum of 3 give 2. They follow
    // LastSeen, while Current reads the shared count directly.
    info.Points = std::max(LastSeen - Minimum, 0);
    return info;
}

// ---- HitCount

HitCountObjective::HitCountObjective(int32_t callback, int32_t car, int32_t hits)
    : Objective(callback), TargetCar(car), Required(hits) {
    Reward = 0;
    // Mode and target car are single race-wide fields, so constructing another hit objective
    // overwrites the target set here.
    RaceInfo.HitCountMode = 1;
    RaceInfo.HitCountTargetCar = car;
    const int32_t player = Cars().PlayerCar;
    // Counted also starts at 0. The two must begin equal, or Update would book old hits as new
    // ones.
    if (ValidCar(player) && ValidCar(car)) Cars()[player].OpponentHits[car] = 0;
}

HitCountObjective::~HitCountObjective() {
    RaceInfo.HitCountMode = 0;
    if (ObjectivePanels* panels = InfoPanels()) panels->HideComboMode(TargetCar, ComboMode::Hits);
}

void HitCountObjective::Activate() {
    MakeActive();
    if (ObjectivePanels* panels = InfoPanels())
        panels->ShowComboMode(TargetCar, ComboMode::Hits, Required, false);
}

void HitCountObjective::Update(float) {
    if (!IsActive()) return;
    const int32_t player = Cars().PlayerCar;
    if (!ValidCar(player) || !ValidCar(TargetCar)) return;
    const int32_t n = Cars()[player].OpponentHits[TargetCar];
    if (n != Counted) {
        // Adds only the difference, so going from 2 to 4 hits between updates adds 2. The script
        // is called once with the new total of 4, not once per hit.
        RaceInfo.GoalCounters[kGoalObjectiveHitCount] += n - Counted;
        if (MissionScript* script = Objectives().Links.Script) {
            const ScriptArg args[] = {ScriptArg::CarIndex(player), ScriptArg::CarIndex(TargetCar),
                                      ScriptArg::Int(n)};
            script->Call("OnHitCountCollision", args);
        }
        Counted = n;
    }
    // Tested outside the change check, so a requirement of 0 succeeds at the first active update.
    if (n >= Required) {
        ResultCode = 1;
        Succeed();
    }
}

ObjectiveDisplayInfo HitCountObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info = Objective::FillHudInfo();
    info.Target = Required;
    info.Current = Counted;
    info.Style = kDisplayCounter;
    return info;
}

// ---- Fake

FakeObjective::FakeObjective(int32_t callback, int32_t shown) : Objective(callback), Shown(shown) {
    Scored = 1;
}

bool FakeObjective::SetValue(std::string_view key, std::optional<double> value) {
    // Unlike the other kinds here, this accepts its value in any state, so a script can set the
    // result before or after the active phase.
    if (key != "ReachedValue") return true;
    if (!value) return false;
    Reached = Truncated(*value);
    return true;
}

ObjectiveDisplayInfo FakeObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info = Objective::FillHudInfo();
    info.Target = Shown;
    info.Current = Reached;
    info.Style = kDisplayCounter;
    // Points appear only while the objective is not active. A lower Reached scores higher: 2 gives
    // 4 points, 6 or more gives none.
    if (!IsActive()) info.Points = std::max(6 - Reached, 0);
    return info;
}

// ---- Marker

int32_t MarkerObjective::Icon() const {
    // The value serves as bit flags as well: kinds 1 and 2 lack the bit 4, so UpdateCarNavigation
    // does not steer towards those cars.
    switch (MarkerKind) {
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 4;
        case 4:
            return 6;
        default:
            return 7;
    }
}

bool MarkerObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    target = {TargetCar, TargetCar, Icon()};
    return true;
}

bool MarkerObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, Icon(), target);
}

// ---- DmgOpp and DmgPlayer

DamageLimitObjective::DamageLimitObjective(int32_t callback, int32_t car, int32_t minimum, int32_t maximum,
                                           int32_t mirrorGoal)
    : Objective(callback), TargetCar(car), Ladder(minimum, maximum), MirrorGoal(mirrorGoal) {
    Scored = Ladder.Scored ? 1 : 0;
}

DamageLimitObjective::~DamageLimitObjective() {
    // For the player's car the mirrored damage limit is taken back with the objective.
    if (TargetCar < 0) RaceInfo.GoalValues[kGoalMaxCarDamage] = 0;
    ObjectivePanels* panels = InfoPanels();
    if (panels == nullptr) return;
    // The shared damage panel stays, without the rating; an opponent's own
    // panel goes.
    if (TargetCar < 0)
        panels->SetPanelStars(PanelId, -1);
    else
        panels->CloseInfoPanel(PanelId);
}

// The player's index is looked up at each call, so the objective follows a change of the player's
// car.
int32_t DamageLimitObjective::CarIndex() const {
    return TargetCar < 0 ? Cars().PlayerCar : TargetCar;
}

void DamageLimitObjective::Activate() {
    MakeActive();
    // GoalValues is also where CheckMissionGoals reads its limits, so the ladder's current step
    // becomes the race goal's limit. For the player's car this is first written when a level is
    // lost.
    if (TargetCar >= 0) RaceInfo.GoalValues[MirrorGoal] = Ladder.Next;
    if (ObjectivePanels* panels = InfoPanels())
        PanelId = TargetCar < 0 ? panels->UseStandardPanel(kPanelDamage)
                                : panels->AddOwnPanel(OwnPanel::OppDamage, TargetCar, true);
}

void DamageLimitObjective::Update(float) {
    if (!IsActive()) return;
    Value = FloorDamage(CarIndex());
    // Costs at most one level per update. With a ladder from 20 to 70, a value of 21 moves Next to
    // 30 and leaves 4 points; a sudden 45 needs three updates to bring Next to 50.
    if (Ladder.Scored && Ladder.Level <= 5 && Value > Ladder.Next) {
        ResultCode = 3;
        NotifyScript();
        Ladder.Level += 1;
        if (ObjectivePanels* panels = InfoPanels()) panels->SetPanelStars(PanelId, Ladder.Points());
        char message[256];
        std::snprintf(message, sizeof message, "+%i %% %s", Ladder.Step, ObjectiveUiText(kTextDamagePercent));
        ShowObjectiveMessage(message);
        Ladder.Next += Ladder.Step;
        // Must follow the raise of Next, so that the shared limit matches the step now in force.
        RaceInfo.GoalValues[MirrorGoal] = Ladder.Next;
    }
    // Damage equal to the maximum is still allowed, except with a maximum of 100, where reaching
    // 100 already fails.
    if (Value > Ladder.Maximum || (Ladder.Maximum == 100 && Value > 99)) Fail();
}

ObjectiveDisplayInfo DamageLimitObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info = Objective::FillHudInfo();
    info.Target = Ladder.Minimum;
    info.Current = FloorDamage(CarIndex());
    info.Style = kDisplayNoValues;
    if (Scored != 0) info.Points = Ladder.Points();
    return info;
}

bool DmgOppObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    target = {TargetCar, TargetCar, 7};
    return true;
}

bool DmgOppObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, 7, target);
}

// ---- DmgProp

DmgPropObjective::DmgPropObjective(int32_t callback, int32_t minimum, int32_t maximum)
    : Objective(callback), Ladder(minimum, maximum) {
    Scored = Ladder.Scored ? 1 : 0;
}

DmgPropObjective::~DmgPropObjective() {
    // The shared limit must not outlast the objective. The panel itself stays open and only loses
    // its stars.
    RaceInfo.DamageCausedLimit = 0;
    if (ObjectivePanels* panels = InfoPanels()) panels->SetPanelStars(PanelId, -1);
}

void DmgPropObjective::Activate() {
    MakeActive();
    if (ObjectivePanels* panels = InfoPanels()) PanelId = panels->UseStandardPanel(kPanelDamageCaused);
}

void DmgPropObjective::Update(float) {
    if (!IsActive()) return;
    const int32_t caused = RaceInfo.GoalProgress[kGoalMaxDamageCaused];
    // Same descent as for car damage, one level per update: from 50000 to 100000 the step is
    // 10000, so 50001 moves the limit to 60000 and leaves 4 points.
    if (Ladder.Scored && Ladder.Level <= 5 && caused > Ladder.Next) {
        ResultCode = 3;
        NotifyScript();
        Ladder.Level += 1;
        if (ObjectivePanels* panels = InfoPanels()) panels->SetPanelStars(PanelId, Ladder.Points());
        char message[256];
        // The step is shown in whole thousands, so 10000 reads "+10K" and the remainder is
        // dropped.
        std::snprintf(message, sizeof message, "+%i%s %s %s", Ladder.Step / 1000, "K",
                      ObjectiveUiText(kTextDamageCausedA), ObjectiveUiText(kTextDamageCausedB));
        ShowObjectiveMessage(message);
        Ladder.Next += Ladder.Step;
        RaceInfo.DamageCausedLimit = Ladder.Next;
    }
    if (caused > Ladder.Maximum) Fail();
}

bool DmgPropObjective::SetValue(std::string_view key, std::optional<double> value) {
    if (key != "SetMaxDmgProp" || !IsActive()) return true;
    if (!value) return false;
    // Changes the race goal's limit and the shared limit together, but not the ladder: Update
    // still fails the objective at Ladder.Maximum.
    RaceInfo.GoalValues[kGoalMaxDamageCaused] = Truncated(*value);
    RaceInfo.DamageCausedLimit = Truncated(*value);
    return true;
}

ObjectiveDisplayInfo DmgPropObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info = Objective::FillHudInfo();
    info.Target = Ladder.Minimum;
    info.Current = RaceInfo.GoalProgress[kGoalMaxDamageCaused];
    info.Style = kDisplayDamageCaused;
    if (Scored != 0) info.Points = Ladder.Points();
    return info;
}

// ---- Time

TimeObjective::TimeObjective(int32_t callback, float minimum, float maximum, bool panel)
    : Objective(callback), TimeLeft(minimum), Minimum(minimum), Maximum(maximum), Panel(panel) {
    Scored = minimum > 0.0f && minimum < maximum ? 1 : 0;
    // One fifth of the span, rounded up to whole seconds: 60 to 100 gives 8, so five bonuses
    // stretch 60 s to exactly 100 s, while 60 to 72 gives 3.
    BonusStep = std::ceil((maximum - minimum) * 0.2f);
    // The negated test catches zero, negative and NaN steps alike, so a bonus always adds time.
    if (!(BonusStep > 0.0f)) BonusStep = 1.0f;
}

TimeObjective::~TimeObjective() {
    if (ObjectivePanels* panels = InfoPanels()) panels->CloseInfoPanel(PanelId);
}

void TimeObjective::Activate() {
    MakeActive();
    ObjectivePanels* panels = InfoPanels();
    // Without the panel flag PanelId keeps its -1 and the clock runs all the same.
    if (!Panel || panels == nullptr) return;
    PanelId = panels->AddOwnPanel(OwnPanel::Time, -1, Scored != 0);
    panels->SetPanelValue(PanelId, std::max(TimeLeft, 0.0f));
}

void TimeObjective::Update(float frameTime) {
    if (!IsActive()) return;
    TimeLeft -= frameTime;
    Elapsed += frameTime;
    ObjectivePanels* panels = InfoPanels();
    // The display stops at 0, while TimeLeft itself may go below.
    if (panels != nullptr) panels->SetPanelValue(PanelId, std::max(TimeLeft, 0.0f));
    if (TimeLeft > 0.0f) return;
    // Level counts the bonuses already given, so a scored objective gets five, and the next time
    // the clock runs out it fails. An unscored one fails the first time.
    if (Scored != 0 && Level <= 4) {
        Level += 1;
        if (panels != nullptr) panels->SetPanelStars(PanelId, 5 - Level);
        // Added to the remainder rather than set, so overshoot is not given away: -0.02 plus 8
        // leaves 7.98.
        TimeLeft += BonusStep;
        ResultCode = 3;
        NotifyScript();
        char message[256];
        std::snprintf(message, sizeof message, "+%i %s %s", static_cast<int32_t>(BonusStep),
                      ObjectiveUiText(kTextTimeBonusA), ObjectiveUiText(kTextTimeBonusB));
        ShowObjectiveMessage(message);
    } else {
        Fail();
    }
}

bool TimeObjective::SetValue(std::string_view key, std::optional<double> value) {
    const bool add = key == "AddTime";
    const bool sub = key == "SubTime";
    const bool set = key == "SetTime";
    if ((!add && !sub && !set) || !IsActive()) return true;
    if (!value) return false;
    // Script times count in whole seconds, so 2.7 acts as 2.
    const float n = static_cast<float>(Truncated(*value));
    if (add) {
        TimeLeft += n;
        // Minimum moves along with the clock because FillHudInfo shows it as the target.
        Minimum += n;
    } else if (sub) {
        // This may push the clock to 0 or below. The consequence, a bonus or failure, comes with
        // the next Update.
        TimeLeft -= n;
        Minimum -= n;
    } else {
        TimeLeft = n;
        Minimum = n;
    }
    return true;
}

ObjectiveDisplayInfo TimeObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info = Objective::FillHudInfo();
    info.Target = static_cast<double>(Minimum);
    info.Current = static_cast<double>(Elapsed);
    info.Style = kDisplayTimes;
    // Limit and points are filled in only for scored objectives. After two bonuses, 3 points
    // remain.
    if (Scored != 0) {
        info.Limit = static_cast<double>(Maximum);
        info.Points = std::max(5 - Level, 0);
    }
    return info;
}

}  // namespace bm
