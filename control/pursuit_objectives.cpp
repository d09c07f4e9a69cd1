/*
 * Runs the mission objectives that tie the player's car to one target car: holding a place beside
 * it, wrecking it, stopping it, shooting it, keeping within a distance band, or driving near it
 * without frightening it. A constructor stores the parameters and, for some kinds, already marks
 * RaceInfo or the target's car record; Activate opens the panel, and Update measures the situation
 * and may end in Succeed or Fail. Collision and shot callbacks arrive between updates and either
 * change counters, which the next Update judges, or fail the objective outright. Contact, Destroy,
 * Stop and Shoot share a points ladder whose level rises as the counted tries reach its
 * thresholds.
 */
#include "control/pursuit_objectives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/marker_zones.h"
#include "control/race_load.h"
#include "race/objective_panels.h"
#include "race/race_info.h"
#include "roads/road_position.h"
#include "roads/road_state.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm {
namespace {

bool IsCar(int32_t car) {
    return car >= 0 && car < kMaxCars;
}

int32_t Player() {
    return Cars().PlayerCar;
}

// floor(distance + 0.5): the distance rounded to whole metres.
int32_t RoundedDistance(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::floor(CarDistance(a, b) + 0.5f));
}

// The ladder's step up of the kinds that count contacts and stops.
void LadderStep(Objective& o, PointsLadder& ladder, int32_t hits, int32_t text) {
    // One call climbs at most one step, so a count that passed several thresholds catches up over
    // later calls. With Threshold 3 and Step 2, the third hit moves the threshold to 5 and the
    // level up by one. Nothing more is announced once the level is above 5.
    if (hits < ladder.Threshold || !ladder.Scored || ladder.Level > 5) return;
    ladder.Threshold += ladder.Step;
    o.ResultCode = 3;
    // The callers may have called Fail just before, so the script hears of the step only while the
    // objective is still active.
    if (o.State == ObjectiveState::Active) o.NotifyScript();
    char message[256];
    std::snprintf(message, sizeof message, "+%i %s", ladder.Step, ObjectiveUiText(text));
    ShowObjectiveMessage(message);
    ladder.Level += 1;
}

// The rating the ladder gives, on the objective's panel.
void ShowLadderStars(const Objective& o, const PointsLadder& ladder);

// The HUD data shared by the counting kinds. A scored ladder shows the first step as its target,
// so Base 3 and Step 2 show 5; an unscored one shows Base alone and leaves Points at its default.
ObjectiveDisplayInfo LadderInfo(const Objective& o, const PointsLadder& ladder, int32_t hits,
                                int32_t typeId) {
    ObjectiveDisplayInfo info;
    info.TypeId = typeId;
    info.Succeeded = o.State == ObjectiveState::Success ? 1 : 0;
    info.Current = hits;
    info.Target = ladder.Base + (ladder.Scored ? ladder.Step : 0);
    info.Style = kDisplayCounter;
    if (ladder.Scored) info.Points = ladder.Points();
    return info;
}

// The player drives well: along the road in the direction of the nearest
// lane (a segment of one lane or none counts), inside the road's
// cross-section.
bool DrivesWell(const Car& player) {
    const RoadState& roads = Roads();
    const RoadPosition& p = roads.cars[static_cast<size_t>(player.Slot & (kMaxCars - 1))].roadPosition;
    // A car without a valid segment counts as driving well, so leaving the known road net is not
    // held against the player here.
    if (p.segment < 0 || p.segment >= static_cast<int32_t>(roads.net.segments().size())) return true;
    const RoadSegment& segment = roads.net.segments()[static_cast<size_t>(p.segment)];
    int32_t lanes = 0;
    const RoadLane* nearest = nullptr;
    for (const RoadLane& lane : segment.lanes) {
        // Absent lanes are neither counted nor matched. On equal distance the earlier lane in the
        // list stays the nearest.
        if (lane.present == 0) continue;
        ++lanes;
        if (nearest == nullptr ||
            std::fabs(lane.offset - p.lateralOffset) < std::fabs(nearest->offset - p.lateralOffset))
            nearest = &lane;
    }
    bool along = true;
    if (lanes > 1 && nearest != nullptr) {
        const bool forward = IsAlongRoad(roads.net, player.Vel, p.segment, p.t);
        // Direction 0 is a lane that runs along the segment, so the player is right when both
        // agree: forward in a lane of direction 0, or backward in one of another direction.
        along = forward == (nearest->direction == 0);
    }
    // Picks the cross-section sample nearest to p.t: 0.5 * 7 = 3.5 rounds to sample 4. The clamp
    // keeps the index inside the profile when p.t lies outside the segment.
    const int32_t k = std::clamp(static_cast<int32_t>(std::lround(p.t * 7.0f)), 0, kRoadProfileSamples - 1);
    const RoadProfileSample& profile = segment.profile[k];
    const bool inside = p.lateralOffset >= profile.offsets[0] && p.lateralOffset <= profile.offsets[3];
    return along && inside;
}

}  // namespace

float CarDistance(int32_t a, int32_t b) {
    // An invalid slot gives 0, not an error, so a small distance alone does not prove that both
    // cars exist.
    if (!IsCar(a) || !IsCar(b)) return 0.0f;
    return Length(Cars()[a].Body.position - Cars()[b].Body.position);
}

// ---- Contact

ContactObjective::ContactObjective(int32_t callback, int32_t car, float minTime, float timeOut,
                                   float contactPercent, int32_t maximum, int32_t base)
    : Objective(callback),
      TargetCar(car),
      MinTime(minTime),
      TimeOut(timeOut),
      ContactSize(contactPercent * 0.01f),
      Ladder(maximum, base, 1) {
    // ContactSize is the percentage as a factor (50 becomes 0.5), and it scales both the box
    // tested here and the marker reported by GetMarkerTarget.
    Scored = Ladder.Scored ? 1 : 0;
}

ContactObjective::~ContactObjective() {
    if (ObjectivePanels* panels = InfoPanels()) panels->CloseInfoPanel(PanelId);
}

namespace {

// Finds the panel by the objective's concrete type: Contact owns a panel with its own id, while
// Destroy and Stop show their stars in the combo panel of the target car. An objective of another
// type is ignored.
void ShowLadderStars(const Objective& o, const PointsLadder& ladder) {
    ObjectivePanels* panels = InfoPanels();
    if (panels == nullptr || !ladder.Scored) return;
    const int32_t stars = std::clamp(ladder.Points(), 0, 5);
    if (const auto* contact = dynamic_cast<const ContactObjective*>(&o))
        panels->SetPanelStars(contact->PanelId, stars);
    else if (const auto* destroy = dynamic_cast<const DestroyObjective*>(&o))
        panels->SetComboStars(destroy->TargetCar, ComboMode::Destroy, stars);
    else if (const auto* stop = dynamic_cast<const StopObjective*>(&o))
        panels->SetComboStars(stop->TargetCar, ComboMode::Stop, stars);
}

}  // namespace

// The PanelId check keeps a second activation from opening a second panel. The target, hold time
// and box size are also published in RaceInfo, overwriting whatever was there.
void ContactObjective::Activate() {
    MakeActive();
    if (ObjectivePanels* panels = InfoPanels(); panels != nullptr && PanelId < 0)
        PanelId = panels->AddOwnPanel(OwnPanel::Contact, TargetCar, Scored != 0);
    RaceInfo.ObjectiveTargetCar = TargetCar;
    RaceInfo.StopTime = TimeOut;
    RaceInfo.ContactSize = ContactSize;
    CountedThisContact = false;
}

// Tests the player's car against two boxes, one on either side of the target and turned with it.
// The box model is scaled to the player's car times ContactSize, so a smaller percentage demands a
// more exact position.
bool ContactObjective::PlayerBesideTarget() const {
    const int32_t player = Player();
    if (!IsCar(TargetCar) || !IsCar(player)) return false;
    const int32_t model = CurrentRaceLoad().BoxObject;
    const Model* m = ModelAt(model);
    // The bounds are divisors below. Written as a negated comparison, the test rejects NaN as well
    // as zero and negative values.
    if (m == nullptr || !(m->bounds[3] > 0.0f) || !(m->bounds[5] > 0.0f)) return false;
    const Car& p = Cars()[player];
    const Car& t = Cars()[TargetCar];
    const float scale[3] = {p.Bounds[3] / m->bounds[3] * ContactSize, 1.0f,
                            (p.Bounds[5] - p.Bounds[2]) / m->bounds[5] * 0.5f * ContactSize};
    // The model's own width cancels out, leaving the scaled half width of the player's car, the
    // target's half width and a gap of 3. With both half widths 1 and ContactSize 0.5, the centre
    // lies 0.5 + 1 + 3 = 4.5 from the target.
    const float k = m->bounds[3] * scale[0] + t.Bounds[3] + 3.0f;
    // The first column of the target's rotation is its sideways axis, so the boxes follow the car
    // through turns and slopes.
    const float side[3] = {t.Rot[0], t.Rot[3], t.Rot[6]};
    for (const float sign : {1.0f, -1.0f}) {
        const float centre[3] = {t.Pos[0] + sign * k * side[0], t.Pos[1] + sign * k * side[1],
                                 t.Pos[2] + sign * k * side[2]};
        if (IsCarInMarkerBox(p, centre, t.Rot, scale, model)) return true;
    }
    return false;
}

void ContactObjective::Update(float frameTime) {
    if (!IsActive()) return;
    ResultCode = 0;
    // The distance test comes first to spare the box test when the cars are far apart.
    // PlayerBesideTarget also rejects invalid slots, for which the distance would be 0.
    if (CarDistance(Player(), TargetCar) < 50.0f && PlayerBesideTarget()) ResultCode = 1;
    if (ResultCode == 1) {
        ContactTime += frameTime;
        // A contact counts as a try after a third of the hold time, once per contact. With TimeOut
        // 6 it counts at 2 seconds and succeeds at 6; brushing past for one second costs nothing.
        if (!CountedThisContact && ContactTime >= TimeOut * 0.33333334f) {
            Hits += 1;
            CountedThisContact = true;
        }
        if (ContactTime >= TimeOut) {
            ContactTime = 0.0f;
            Succeed();
        }
        return;
    }
    // Reached only out of contact. The limit and the ladder are thus judged after the player lets
    // go, and a last permitted try can still be held to success.
    if (Ladder.Exceeded(Hits)) Fail();
    LadderStep(*this, Ladder, Hits, kTextContactStep);
    ShowLadderStars(*this, Ladder);
    // Leaving the box loses the whole hold time; separate contacts do not add up.
    CountedThisContact = false;
    ContactTime = 0.0f;
}

ObjectiveDisplayInfo ContactObjective::FillHudInfo() const {
    return LadderInfo(*this, Ladder, Hits, kObjectiveContact);
}

bool ContactObjective::GetHudBar(ObjectiveHudBar& bar) const {
    if (!IsActive() || !(ContactTime > 0.0f)) return false;
    bar = {ContactTime, TimeOut, kTextHoldBar};
    return true;
}

bool ContactObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    target = {TargetCar, TargetCar, 7};
    return true;
}

bool ContactObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, 7, target);
}

bool ContactObjective::GetMarkerTarget(int32_t& car, float& size) const {
    if (!IsActive()) return false;
    car = TargetCar;
    size = ContactSize;
    return true;
}

// ---- Destroy

DestroyObjective::DestroyObjective(int32_t callback, int32_t car, int32_t maximum, int32_t base)
    : Objective(callback), TargetCar(car), Ladder(maximum, base, 1) {
    Scored = Ladder.Scored ? 1 : 0;
    RaceInfo.DestructionMode = 1;
    // Damage is compared in whole points, so the baseline is rounded down like the later reading
    // in Update.
    if (IsCar(car)) DamageBaseline = static_cast<int32_t>(std::floor(Cars()[car].Damage));
}

DestroyObjective::~DestroyObjective() {
    RaceInfo.DestructionMode = 0;
    if (ObjectivePanels* panels = InfoPanels()) panels->HideComboMode(TargetCar, ComboMode::Destroy);
}

void DestroyObjective::Activate() {
    MakeActive();
    if (ObjectivePanels* panels = InfoPanels()) {
        panels->ShowComboMode(TargetCar, ComboMode::Destroy, -1, true);
        panels->SetComboStars(TargetCar, ComboMode::Destroy, 5);
    }
}

void DestroyObjective::OnCollision(int32_t a, int32_t b, float) {
    const int32_t player = Player();
    const bool pair = (a == player && b == TargetCar) || (b == player && a == TargetCar);
    // A contact during the cooldown is ignored, so one long scrape does not count as many hits.
    // The value 1.0 set below also tells Update that a new hit awaits its verdict; changing it
    // means changing the comparison there.
    if (!pair || !IsActive() || Cooldown != 0.0f) return;
    Hits += 1;
    Cooldown = 1.0f;
}

void DestroyObjective::Update(float frameTime) {
    if (!IsActive() || !IsCar(TargetCar)) return;
    const Car& target = Cars()[TargetCar];
    // 1. A hit counts when it raised the target's damage by more than 2.
    if (Cooldown == 1.0f && Hits > AcceptedHits) {
        // The baseline comes from the end of the last active Update, so this is the damage since
        // then. From baseline 10, damage 13.4 gives 3 and the hit stands; 12.9 gives 2 and it is
        // withdrawn.
        if (static_cast<int32_t>(std::floor(target.Damage)) - DamageBaseline > 2) {
            // Marks the hit as judged. Cooldown is still 1.0, but the next Update now takes the
            // other branch and starts running it down.
            AcceptedHits = Hits;
        } else {
            Hits -= 1;
            // A withdrawn hit leaves no cooldown, so a harder one right after it can count.
            Cooldown = 0.0f;
        }
    } else if (Cooldown != 0.0f) {
        Cooldown = std::max(Cooldown - frameTime, 0.0f);
    }
    // 2.
    if (target.Wrecked != 0) Succeed();
    // 3.
    if (Ladder.Exceeded(Hits)) Fail();
    // 4.
    if (!IsActive()) return;
    // Must follow the verdict above: refreshed earlier, the baseline would swallow the very damage
    // being judged.
    DamageBaseline = static_cast<int32_t>(std::floor(target.Damage));
    LadderStep(*this, Ladder, Hits, kTextDestroyStep);
    ShowLadderStars(*this, Ladder);
}

ObjectiveDisplayInfo DestroyObjective::FillHudInfo() const {
    return LadderInfo(*this, Ladder, Hits, kObjectiveDestroy);
}

bool DestroyObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    target = {TargetCar, TargetCar, 7};
    return true;
}

bool DestroyObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, 7, target);
}

// ---- Stop

StopObjective::StopObjective(int32_t callback, int32_t car, float shockTime, float stopTime, int32_t maximum,
                             int32_t base)
    : Objective(callback), TargetCar(car), StopTime(stopTime), Ladder(maximum, base, 1) {
    Scored = Ladder.Scored ? 1 : 0;
    if (IsCar(car)) {
        // The target's record is filled in at construction, before the objective is activated.
        Cars()[car].StopperCar = Player();
        Cars()[car].ShockTime = shockTime;
    }
}

StopObjective::~StopObjective() {
    if (ObjectivePanels* panels = InfoPanels()) panels->HideComboMode(TargetCar, ComboMode::Stop);
    if (!IsCar(TargetCar)) return;
    // Clears the marks that Update puts on the target, which would otherwise outlive the
    // objective.
    Cars()[TargetCar].BeingStopped = 0;
    Cars()[TargetCar].StopObjectiveActive = 0;
}

void StopObjective::Activate() {
    MakeActive();
    if (ObjectivePanels* panels = InfoPanels()) {
        panels->ShowComboMode(TargetCar, ComboMode::Stop, -1, Scored != 0);
        if (Scored != 0) panels->SetComboStars(TargetCar, ComboMode::Stop, 5);
    }
}

void StopObjective::Update(float frameTime) {
    if (!IsCar(TargetCar)) return;
    Car& target = Cars()[TargetCar];
    // Both marks are cleared before the active check, so an Update of an inactive objective leaves
    // the car unmarked.
    target.BeingStopped = 0;
    target.StopObjectiveActive = 0;
    if (!IsActive()) return;
    target.StopObjectiveActive = 1;
    // Rounding makes the real limit 7.5: 7.4 gives 7 and passes, 7.5 gives 8 and does not. The
    // target must also be nearly at rest.
    ResultCode = RoundedDistance(Player(), TargetCar) < 8 && target.Speed < 1.0f ? 1 : 0;
    if (ResultCode == 1) {
        target.BeingStopped = 1;
        Timer += frameTime;
        // As with Contact, a stop counts as a try after a third of the time: with StopTime 3, at 1
        // second. If the target gets away, the code below resets the timer.
        if (!Counted && Timer >= StopTime * 0.33333334f) {
            Hits += 1;
            Counted = true;
        }
        if (Timer > StopTime) Succeed();
        return;
    }
    if (Ladder.Exceeded(Hits)) Fail();
    LadderStep(*this, Ladder, Hits, kTextContactStep);
    ShowLadderStars(*this, Ladder);
    Counted = false;
    Timer = 0.0f;
}

void StopObjective::Succeed() {
    // Flags the target car itself as failed, besides ending the objective.
    if (IsCar(TargetCar)) Cars()[TargetCar].Flags |= kCarFailed;
    Timer = 0.0f;
    Objective::Succeed();
}

void StopObjective::Fail() {
    Timer = 0.0f;
    Objective::Fail();
}

ObjectiveDisplayInfo StopObjective::FillHudInfo() const {
    return LadderInfo(*this, Ladder, Hits, kObjectiveStop);
}

bool StopObjective::GetHudBar(ObjectiveHudBar& bar) const {
    if (!IsActive() || !(Timer > 0.0f)) return false;
    bar = {Timer, StopTime, kTextHoldBar};
    return true;
}

bool StopObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    target = {TargetCar, TargetCar, 7};
    return true;
}

bool StopObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, 7, target);
}

// ---- Shoot

ShootObjective::ShootObjective(int32_t callback, int32_t car, int32_t minimum, int32_t maximum,
                               int32_t ammunition)
    : Objective(callback),
      TargetCar(car),
      Ammunition(ammunition),
      Minimum(minimum),
      Maximum(maximum),
      Ladder(ammunition, minimum, 0) {
    Scored = Ladder.Scored ? 1 : 0;
    RaceInfo.ShootingEnabled = 1;
    if (IsCar(car)) {
        // The car becomes a permitted target at construction. Succeed, Fail and the destructor
        // each take the mark back.
        RaceInfo.ShootingTargets[car] = 1;
        Cars()[car].HitsTaken = 0;
    }
}

ShootObjective::~ShootObjective() {
    if (IsCar(TargetCar)) RaceInfo.ShootingTargets[TargetCar] = 0;
    if (ObjectivePanels* panels = InfoPanels()) panels->HideComboMode(TargetCar, ComboMode::Shots);
}

void ShootObjective::Activate() {
    MakeActive();
    if (ObjectivePanels* panels = InfoPanels()) {
        panels->ShowComboMode(TargetCar, ComboMode::Shots, Maximum, true);
        panels->SetComboStars(TargetCar, ComboMode::Shots, 5);
    }
}

void ShootObjective::OnHit() {
    if (IsCar(TargetCar)) Cars()[TargetCar].HitsTaken += 1;
    // With Minimum 0 hits are not counted here, though the car's own HitsTaken still rises; in
    // that mode a single miss fails the objective.
    if (Minimum != 0) Hits += 1;
}

void ShootObjective::OnMiss() {
    if (Minimum != 0) {
        Misses += 1;
    } else {
        Fail();
    }
}

void ShootObjective::Update(float) {
    if (Hits >= Maximum) Succeed();
    if (!IsActive() || Scored == 0) return;
    // The ladder bounds all shots, hits and misses together. With Minimum 10 and Step 2, the
    // objective fails at 10 + 6 * 2 = 22 shots unless Maximum hits came first.
    if (Minimum + 6 * Ladder.Step <= Hits + Misses) Fail();
    // Fail above may have ended the objective, hence the second active check. At most one level is
    // taken per Update, and level 5 is the last, where no stars remain.
    if (!IsActive() || Hits + Misses < Ladder.Threshold || Ladder.Level >= 5) return;
    Ladder.Level += 1;
    Ladder.Threshold += Ladder.Step;
    if (ObjectivePanels* panels = InfoPanels())
        panels->SetComboStars(TargetCar, ComboMode::Shots, std::clamp(5 - Ladder.Level, 0, 5));
    ResultCode = 3;
    NotifyScript();
    char message[256];
    std::snprintf(message, sizeof message, "+%i %s", Ladder.Step, ObjectiveUiText(kTextShootStep));
    ShowObjectiveMessage(message);
}

void ShootObjective::Succeed() {
    Objective::Succeed();
    if (IsCar(TargetCar)) RaceInfo.ShootingTargets[TargetCar] = 0;
}

void ShootObjective::Fail() {
    Objective::Fail();
    if (IsCar(TargetCar)) RaceInfo.ShootingTargets[TargetCar] = 0;
}

ObjectiveDisplayInfo ShootObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info;
    info.TypeId = kObjectiveShoot;
    info.Succeeded = State == ObjectiveState::Success ? 1 : 0;
    info.Target = Minimum;
    info.Limit = Ammunition;
    info.Current = Hits;
    // Extra carries the shots fired, Current the ones that hit.
    info.Extra = Hits + Misses;
    info.Style = kDisplayShots;
    info.Points = std::max(5 - Ladder.Level, 0);
    return info;
}

bool ShootObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    target = {TargetCar, TargetCar, 7};
    return true;
}

bool ShootObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, 7, target);
}

// ---- Range

RangeObjective::RangeObjective(int32_t callback, int32_t car, float minDist, float minDTime, float maxDist,
                               float maxDTime, int32_t textTooClose, int32_t textTooFar, bool panel)
    : Objective(callback),
      TargetCar(car),
      MinDist(minDist),
      MinDTime(minDTime),
      MaxDist(maxDist),
      MaxDTime(maxDTime),
      TextTooClose(textTooClose),
      TextTooFar(textTooFar),
      Panel(panel) {}

RangeObjective::~RangeObjective() {
    if (ObjectivePanels* panels = InfoPanels()) panels->CloseInfoPanel(PanelId);
}

void RangeObjective::Activate() {
    MakeActive();
    ObjectivePanels* panels = InfoPanels();
    if (!Panel || panels == nullptr || PanelId >= 0) return;
    PanelId = panels->AddOwnPanel(OwnPanel::CarDistance, TargetCar, false);
    // The panel receives whole numbers with the fraction cut off, so a limit of 20.9 is shown as
    // 20, while Update compares with the full value.
    panels->SetDistanceLimits(PanelId, std::trunc(MinDist), std::trunc(MaxDist));
}

void RangeObjective::Update(float frameTime) {
    if (!IsActive()) return;
    const auto d = static_cast<float>(RoundedDistance(Player(), TargetCar));
    ResultCode = 0;
    // A limit of 0 or less switches its side off. The distance is rounded first: with MaxDist 100,
    // 100.4 is still in range and 100.5 is too far.
    if (MinDist > 0.0f && d < MinDist) ResultCode = 1;
    if (MaxDist > 0.0f && d > MaxDist) ResultCode = 2;
    if (ResultCode == 0) {
        // One measurement in range forgives all the time spent outside, so the time limits apply
        // to an unbroken stretch.
        Timer = 0.0f;
        return;
    }
    Timer += frameTime;
    if (Timer > (ResultCode == 1 ? MinDTime : MaxDTime)) Fail();
}

void RangeObjective::Fail() {
    Timer = 0.0f;
    Objective::Fail();
}

bool RangeObjective::GetHudBar(ObjectiveHudBar& bar) const {
    if (!IsActive() || !(Timer > 0.0f)) return false;
    // A running timer means that the last Update set ResultCode to 1 or 2, so this code selects
    // the matching time limit and text.
    bar = {Timer, ResultCode == 1 ? MinDTime : MaxDTime, ResultCode == 1 ? TextTooClose : TextTooFar};
    return true;
}

bool RangeObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    const int32_t icon = Panel ? 7 : 2;
    target = {TargetCar, TargetCar, icon};
    return true;
}

bool RangeObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, Panel ? 7 : 2, target);
}

// ---- Observe and Follow

ObserveObjective::ObserveObjective(int32_t callback, int32_t car, bool observe)
    : Objective(callback), TargetCar(car), Observe(observe) {}

ObserveObjective::~ObserveObjective() {
    if (ObjectivePanels* panels = InfoPanels()) panels->CloseInfoPanel(PanelId);
}

void ObserveObjective::Activate() {
    MakeActive();
    ObjectivePanels* panels = InfoPanels();
    if (panels == nullptr || PanelId >= 0) return;
    PanelId = panels->AddOwnPanel(OwnPanel::FrightMeter, TargetCar, false);
    panels->SetPanelValue(PanelId, static_cast<float>(Fright));
}

// Turns newly caused damage n into fright: one point per 100, held between 1 and 17, then more the
// nearer the target is. For n = 520 at 80 metres, 5.2 * 2 = 10.4 rounds up to 11; the largest jump
// is 34.
void ObserveObjective::FrightJump(int32_t n) {
    const int32_t r = RoundedDistance(Player(), TargetCar);
    const float v = std::clamp(static_cast<float>(n) * 0.002f * 5.0f, 1.0f, 17.0f);
    const float factor = r <= 100 ? 2.0f : (r <= 200 ? 1.5f : 1.0f);
    Fright += static_cast<int32_t>(std::ceil(factor * v));
    Cooldown = 1.0f;
    // The second of driving that is judged in Update starts afresh after a jump.
    SecondTimer = 0.0f;
}

// Damage or driving style is handled first, then the limit is tested, and the horn comes after
// that test. Its 3 points per call therefore reach the panel and the limit at the next Update.
void ObserveObjective::Update(float frameTime) {
    const int32_t player = Player();
    if (!IsActive() || !IsCar(player)) return;
    const Car& p = Cars()[player];
    // 1.
    if (Cooldown != 0.0f) Cooldown = std::max(Cooldown - frameTime, 0.0f);
    // 2.
    const int32_t caused = p.DamageCaused;
    if (caused > LastDamageCaused) {
        if (Cooldown == 0.0f) FrightJump(caused - LastDamageCaused);
        // Taken over even during the cooldown, so damage caused in that second is forgotten
        // instead of being charged later in one lump.
        LastDamageCaused = caused;
    } else {
        SecondTimer += frameTime;
        if (SecondTimer >= 1.0f) {
            // Driving is sampled once a second, not averaged: what counts is the player's place
            // and direction at that moment. Good driving takes off 2 points, bad driving adds 1.
            const bool well = DrivesWell(p);
            if (Fright > 0 && well) {
                Fright -= 2;
            } else if (Fright < 101 && !well) {
                Fright += 1;
            }
            SecondTimer = 0.0f;
        }
    }
    if (ObjectivePanels* panels = InfoPanels()) panels->SetPanelValue(PanelId, static_cast<float>(Fright));
    // 3.
    if (Fright > 99) {
        // The codes tell the reasons for failure apart: 2 for fright, 3 for touching the target, 4
        // for the siren. Each is set before Fail so that it is in place when Fail runs.
        ResultCode = 2;
        Fail();
    }
    // 4.
    if (p.Horn != 0.0f) Fright += 3;
    // 5.
    if (Observe && p.SirenState != 0) {
        ResultCode = 4;
        Fail();
    }
}

void ObserveObjective::OnCollision(int32_t a, int32_t b, float) {
    const int32_t player = Player();
    const bool pair = (a == player && b == TargetCar) || (b == player && a == TargetCar);
    // Touching the target fails the objective only in Observe mode; otherwise a collision can
    // still add fright through the damage it causes.
    if (!Observe || !pair || !IsActive()) return;
    ResultCode = 3;
    Fail();
}

bool ObserveObjective::GetRadarTarget(ObjectiveRadarTarget& target) const {
    if (!IsActive()) return false;
    target = {TargetCar, TargetCar, 7};
    return true;
}

bool ObserveObjective::GetTargetPosition(ObjectiveTargetPosition& target) const {
    return IsActive() && ObjectiveCarTarget(TargetCar, 7, target);
}

}  // namespace bm
