/*
 * Creates, finds and changes the info box panels that race objectives use. Combo panels are
 * addressed by car and mode, while the other panels are addressed by an id, which is the panel's
 * kind. AddOwnPanel and UseStandardPanel hand out that id, and the setters and CloseInfoPanel take
 * it back; -1 stands for failure and is ignored by them. A new panel belongs to this code until
 * AddPanel accepts it, so each refusal is followed by a delete.
 */
#include "hud/infobox/objective_panels.h"

#include <algorithm>

#include "hud/core/hud.h"
#include "hud/elements/hud_element_data.h"
#include "hud/infobox/info_box.h"
#include "hud/infobox/info_panels.h"

namespace bm {
namespace {

constexpr int32_t kFullStars = 5;

// Guards the per-car arrays and the range of combo kinds, which both run from 0 to kMaxCars - 1.
bool IsCar(int32_t car) {
    return car >= 0 && car < kMaxCars;
}

// The order and colour of a panel that belongs to a car's slot.
void PlaceBySlot(HudInfoPanel& panel, int32_t car) {
    // For a car out of range, the panel keeps the order and colour it was built with.
    if (!IsCar(car)) return;
    // With a base order of 10 and a step of 2, car 3 gets order 16.
    panel.order = panel.description().order + panel.description().orderBySlot * car;
    panel.colourSlot = car < kInfoColourSlots ? car : -1;
}

}  // namespace

HudInfoBox* GameObjectivePanels::Box() const {
    return screen_ != nullptr ? FindInfoBox(*screen_) : nullptr;
}

HudInfoPanel* GameObjectivePanels::Find(int32_t id) const {
    HudInfoBox* box = Box();
    // A negative id must be stopped before the cast, which would turn -1 into 4294967295.
    if (box == nullptr || id < 0) return nullptr;
    return box->FindPanel(static_cast<uint32_t>(id));
}

OpponentComboPanel* GameObjectivePanels::Combo(int32_t car) const {
    if (!IsCar(car)) return nullptr;
    // The cast is unchecked. It relies on the kinds from kInfoOpponentCombo up, one per car, being
    // used for OpponentComboPanel alone.
    return static_cast<OpponentComboPanel*>(Find(kInfoOpponentCombo + car));
}

// All modes for one car share a panel: the first call creates it and later calls only switch on
// further modes.
bool GameObjectivePanels::ShowComboMode(int32_t car, ComboMode mode, int32_t target, bool stars) {
    const auto m = static_cast<int32_t>(mode);
    HudInfoBox* box = Box();
    if (box == nullptr || !IsCar(car) || m < 0 || m >= kInfoComboModes) return false;
    OpponentComboPanel* panel = Combo(car);
    if (panel == nullptr) {
        panel = new OpponentComboPanel(box->descriptions(), car);
        if (!box->AddPanel(panel)) {
            delete panel;
            return false;
        }
    }
    panel->EnableMode(m, stars);
    // Showing a mode with stars starts its count again from 0, even if it had earned some before.
    // Without stars the old count is left alone.
    if (stars) panel->modeStars[m] = 0;
    // A negative target keeps the earlier one. Destroy and Stop have no target field, so a target
    // passed with them has no effect.
    if (target >= 0) {
        if (mode == ComboMode::Hits) panel->collisionTarget = target;
        if (mode == ComboMode::Bombs) panel->explosionTarget = target;
        if (mode == ComboMode::Shots) panel->shotTarget = target;
    }
    return true;
}

void GameObjectivePanels::HideComboMode(int32_t car, ComboMode mode) {
    const auto m = static_cast<int32_t>(mode);
    OpponentComboPanel* panel = Combo(car);
    if (panel == nullptr || m < 0 || m >= kInfoComboModes) return;
    panel->modeEnabled[m] = false;
    panel->modeStarsShown[m] = false;
    // The panel goes only when its last mode is switched off, since other objectives may still be
    // using it.
    if (std::none_of(std::begin(panel->modeEnabled), std::end(panel->modeEnabled),
                     [](bool on) { return on; }))
        panel->closing = true;
}

void GameObjectivePanels::SetComboStars(int32_t car, ComboMode mode, int32_t count) {
    const auto m = static_cast<int32_t>(mode);
    OpponentComboPanel* panel = Combo(car);
    if (panel == nullptr || m < 0 || m >= kInfoComboModes) return;
    // Only stored per mode here; the panel's Update copies the count of the mode on show into the
    // stars that are drawn.
    panel->modeStars[m] = std::clamp(count, 0, kInfoStars);
    panel->modeStarsShown[m] = true;
}

// Each call makes a new panel under a kind of its own, even if one of the same sort exists, so two
// objectives can run side by side.
int32_t GameObjectivePanels::AddOwnPanel(OwnPanel kind, int32_t car, bool stars) {
    HudInfoBox* box = Box();
    if (box == nullptr) return -1;
    const InfoDescriptions& d = box->descriptions();
    HudInfoPanel* panel = nullptr;
    switch (kind) {
        case OwnPanel::Contact:
            panel = new ContactPanel(d);
            break;
        case OwnPanel::OppDamage: {
            auto* p = new OppDamagePanel(d);
            p->opponent = IsCar(car) ? car : -1;
            panel = p;
            break;
        }
        case OwnPanel::FrightMeter:
            panel = new FrightMeterPanel(d);
            break;
        case OwnPanel::CarDistance: {
            auto* p = new CarDistancePanel(d);
            p->targetCar = IsCar(car) ? car : -1;
            panel = p;
            break;
        }
        case OwnPanel::Time: {
            auto* p = new TimePanel(d, box->data().sounds.timer);
            // Stops TimePanel from reading the race clocks; its time then comes through
            // SetPanelValue.
            p->keepOpen = true;
            panel = p;
            break;
        }
    }
    if (panel == nullptr) return -1;  // a kind outside the list
    // Replaces the kind from the constructor before the box gets the panel, because Find later
    // looks it up by this number.
    panel->kind = box->NextObjectiveKind();
    PlaceBySlot(*panel, car);
    if (stars) panel->SetStars(kFullStars);
    if (!box->AddPanel(panel)) {
        delete panel;
        return -1;
    }
    return static_cast<int32_t>(panel->kind);
}

int32_t GameObjectivePanels::UseStandardPanel(int32_t id) {
    HudInfoBox* box = Box();
    if (box == nullptr || (id != kPanelDamage && id != kPanelDamageCaused)) return -1;
    // A panel already in the box is reused, and its stars are set back to full just as for a new
    // one.
    HudInfoPanel* panel = box->FindPanel(static_cast<uint32_t>(id));
    if (panel == nullptr) {
        if (id == kPanelDamage)
            panel = new DamagePanel(box->descriptions());
        else
            panel = new DamageCausedPanel(box->descriptions());
        if (!box->AddPanel(panel)) {
            delete panel;
            return -1;
        }
    }
    panel->SetStars(kFullStars);
    return id;
}

void GameObjectivePanels::SetPanelStars(int32_t id, int32_t count) {
    HudInfoPanel* panel = Find(id);
    if (panel == nullptr) return;
    // A negative count hides the stars, which differs from 0, where they stay on show with none
    // earned.
    if (count < 0)
        panel->starsShown = false;
    else
        panel->SetStars(count);
}

void GameObjectivePanels::SetPanelValue(int32_t id, float value) {
    HudInfoPanel* panel = Find(id);
    // Find may return null; dynamic_cast passes null through, so an unknown id, like a panel of
    // another type, falls out of both tests. Fright is cut to a whole number: 73.9 becomes 73.
    if (auto* fright = dynamic_cast<FrightMeterPanel*>(panel))
        fright->fright = static_cast<int32_t>(std::clamp(value, 0.0f, 100.0f));
    else if (auto* time = dynamic_cast<TimePanel*>(panel))
        time->timeLeft = std::max(value, 0.0f);
}

void GameObjectivePanels::SetDistanceLimits(int32_t id, float minimum, float maximum) {
    if (auto* panel = dynamic_cast<CarDistancePanel*>(Find(id))) {
        panel->minDistance = minimum;
        panel->maxDistance = maximum;
    }
}

bool GameObjectivePanels::CloseInfoPanel(int32_t id) {
    HudInfoBox* box = Box();
    return box != nullptr && id >= 0 && box->CloseInfoPanel(static_cast<uint32_t>(id));
}

}  // namespace bm
