/*
 * Owns a doubly linked list of panels and drives them from one snapshot of the race values. An
 * update refreshes the snapshot, opens or closes the mission panels, moves the fades and updates
 * the panels, then sorts the list and lays it out; drawing only reads the result. A panel that is
 * closed stays in the list until it has faded out and is then deleted, so a closing panel and its
 * successor of the same kind can be in the list together.
 */
#include "hud/infobox/info_box.h"

#include <algorithm>
#include <cmath>

#include "hud/core/hud_batch.h"
#include "hud/elements/hud_element_data.h"
#include "hud/infobox/info_panels.h"

namespace bm {

HudInfoBox::HudInfoBox(const HudElementData* data, const InfoValueSource* source, float scale_)
    : scale(scale_), data_(data), source_(source) {
    // FindInfoBox searches by this tag and casts what it finds to HudInfoBox, so no other element
    // class may carry it.
    tag = kHudTagInfo;
}

HudInfoBox::~HudInfoBox() {
    // The panel's destructor calls Unlink, which moves panelHead on to the next panel. That is
    // what ends this loop.
    while (panelHead != nullptr)
        delete panelHead;
}

const InfoDescriptions& HudInfoBox::descriptions() const {
    return data_->info;
}

void HudInfoBox::RefreshValues() {
    // Without a source the values stay as they were.
    if (source_ != nullptr) values_ = source_->Read(view());
}

void HudInfoBox::Reset() {
    alpha = 0.0f;
    hidden = false;
    for (HudInfoPanel* p = panelHead; p != nullptr; p = p->next)
        p->screen = owner();
    // The values must be fresh before the standard panels are chosen, since the conditions read
    // them and AddPanel resets new panels with them.
    RefreshValues();
    SetUpStandardPanels();
}

HudInfoPanel* HudInfoBox::MakePanel(uint32_t kind) {
    const InfoDescriptions& d = descriptions();
    switch (kind) {
        case kInfoPosition:
            return new PositionPanel(d);
        case kInfoLapCount:
            return new LapCountPanel(d);
        case kInfoLapTime:
            return new LapTimePanel(d);
        case kInfoRaceDist:
            return new RaceDistPanel(d);
        case kInfoDamage:
            return new DamagePanel(d);
        case kInfoDamageCaused:
            return new DamageCausedPanel(d);
        case kInfoWaypoints:
            return new WaypointsPanel(d);
        case kInfoRamps:
            return new RampsPanel(d);
        case kInfoTime:
            return new TimePanel(d, data_->sounds.timer);
        default:
            return nullptr;
    }
}

void HudInfoBox::Ensure(uint32_t kind) {
    if (FindPanel(kind) != nullptr) return;
    HudInfoPanel* panel = MakePanel(kind);
    // AddPanel refuses null, so a kind MakePanel doesn't know ends here as a harmless delete of
    // null.
    if (!AddPanel(panel)) delete panel;
}

// Removes the panel at once, without the fade that ClosePanel starts. The loop must stop after the
// delete because p is gone.
void HudInfoBox::DestroyFirst(uint32_t kind) {
    for (HudInfoPanel* p = panelHead; p != nullptr; p = p->next)
        if (p->kind == kind) {
            delete p;
            return;
        }
}

void HudInfoBox::SetUpStandardPanels() {
    const InfoRaceValues& v = values_;
    const bool laps = v.hasTrack && v.circuit && v.totalLaps > 1;
    // Runs parallel to kinds below: condition i decides about kind i, so both lists have to change
    // together.
    const bool conditions[] = {
        (!v.mission || v.raceMode == 1 || v.raceMode == 7) && v.rankedCars > 1,
        laps,
        laps,
        v.hasTrack && (!v.circuit || v.totalLaps == 1),
        v.carDamage,
        !v.splitScreen,
    };
    const uint32_t kinds[] = {kInfoPosition, kInfoLapCount, kInfoLapTime,
                              kInfoRaceDist, kInfoDamage,   kInfoDamageCaused};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        if (conditions[i])
            Ensure(kinds[i]);
        else
            DestroyFirst(kinds[i]);
    }
}

void HudInfoBox::UpdateMissionPanels() {
    const InfoRaceValues& v = values_;
    // Outside missions the mission panels are neither made nor closed here.
    if (!v.mission) return;
    if (v.raceMode == 3 || v.waypointObjectiveMode != 0)
        Ensure(kInfoWaypoints);
    else
        CloseInfoPanel(kInfoWaypoints);
    if (v.numRamps > 0)
        Ensure(kInfoRamps);
    else
        CloseInfoPanel(kInfoRamps);
    if (v.startTime > 0 || v.waypointObjectiveMode == 2 || v.timeLimit > 0) {
        // The time panel also stays, whatever the values say, while its keepOpen is set. The cast
        // holds because MakePanel creates only a TimePanel for kInfoTime.
        Ensure(kInfoTime);
    } else if (auto* time = static_cast<TimePanel*>(FindPanel(kInfoTime));
               time != nullptr && !time->keepOpen) {
        ClosePanel(time);
    }
}

bool HudInfoBox::AddPanel(HudInfoPanel* panel) {
    if (panel == nullptr || panel->box != nullptr) return false;
    // Starting below zero delays the panel: it isn't drawn until the fade has climbed past 0,
    // though Layout already keeps its row.
    panel->alpha = -1.0f;
    panel->closing = false;
    panel->screen = owner();
    panel->box = this;
    panel->prev = panelTail;
    panel->next = nullptr;
    panel->newlyAdded = true;
    if (panelTail != nullptr)
        panelTail->next = panel;
    else
        panelHead = panel;
    panelTail = panel;
    // Comes last, so the panel's Reset finds box, screen and list links already set.
    panel->Reset(values_);
    return true;
}

bool HudInfoBox::ClosePanel(HudInfoPanel* panel) {
    if (panel == nullptr || panel->box != this) return false;
    panel->closing = true;
    return true;
}

bool HudInfoBox::CloseInfoPanel(uint32_t kind) {
    for (HudInfoPanel* p = panelHead; p != nullptr; p = p->next)
        if (p->kind == kind) return ClosePanel(p);
    return false;
}

HudInfoPanel* HudInfoBox::FindPanel(uint32_t kind) const {
    for (HudInfoPanel* p = panelHead; p != nullptr; p = p->next)
        if (p->kind == kind && !p->closing) return p;
    return nullptr;
}

// Takes the panel out without deleting it. Clearing box keeps the destructor from unlinking twice
// and lets AddPanel accept the panel again.
void HudInfoBox::Unlink(HudInfoPanel* panel) {
    if (panel->prev != nullptr)
        panel->prev->next = panel->next;
    else if (panelHead == panel)
        panelHead = panel->next;
    if (panel->next != nullptr)
        panel->next->prev = panel->prev;
    else if (panelTail == panel)
        panelTail = panel->prev;
    panel->prev = panel->next = nullptr;
    panel->box = nullptr;
}

void HudInfoBox::Update(float dt) {
    RefreshValues();
    UpdateMissionPanels();
    const HudScreen* screen = owner();
    const bool shown = screen != nullptr && screen->shown;
    if (shown && !hidden)
        alpha = std::min(alpha + dt, 1.0f);
    else
        alpha = std::max(alpha - dt, 0.0f);
    // The box is never more opaque than its screen.
    if (screen != nullptr) alpha = std::min(alpha, screen->alpha);
    // A hidden box deletes itself once faded out. Nothing may touch a member after this, hence the
    // immediate return, and callers mustn't use the box after such an update.
    if (hidden && alpha == 0.0f) {
        delete this;
        return;
    }
    for (HudInfoPanel* p = panelHead; p != nullptr;) {
        // Fetched first because p may be deleted below.
        HudInfoPanel* next = p->next;
        const float s = kInfoFadeSpeed * dt;
        if (p->hidden || p->closing) {
            p->alpha -= s;
            // A panel that has faded out rests at -1, the value a new panel starts from.
            if (p->alpha < 0.0f) p->alpha = -1.0f;
        } else {
            p->alpha = std::min(p->alpha + s, alpha);
        }
        p->Update(dt, values_);
        // The panel still gets its Update in the frame in which it is deleted.
        if (p->closing && p->alpha <= 0.0f) delete p;
        p = next;
    }
    Sort();
    Layout(dt);
}

// An insertion sort on the linked list, starting at the second panel so that p->prev exists.
// Orders 1, 3, 2: the 2 walks back past the 3 and is put in behind the 1. The walk stops at an
// equal order, so panels of the same order keep the sequence in which they were added.
void HudInfoBox::Sort() {
    HudInfoPanel* p = panelHead != nullptr ? panelHead->next : nullptr;
    while (p != nullptr) {
        HudInfoPanel* next = p->next;
        if (p->order < p->prev->order) {
            HudInfoPanel* after = p->prev;
            while (after != nullptr && after->order > p->order)
                after = after->prev;
            Unlink(p);
            // Unlink has cleared box; without this the panel would no longer count as belonging
            // here.
            p->box = this;
            p->prev = after;
            p->next = after != nullptr ? after->next : panelHead;
            if (p->next != nullptr)
                p->next->prev = p;
            else
                panelTail = p;
            if (after != nullptr)
                after->next = p;
            else
                panelHead = p;
        }
        p = next;
    }
}

void HudInfoBox::Layout(float dt) {
    const InfoDescriptions& d = descriptions();
    // The share of a distance still left after dt. One second leaves 1 percent, in however many
    // frames it passes.
    const float k = std::pow(0.01f, dt);
    const float S = scale;
    const float x0 = left + d.margin[0] * S;
    float y = top + d.margin[1] * S;
    float maxWidth = 0.0f;
    for (HudInfoPanel* p = panelHead; p != nullptr; p = p->next) {
        const float t = p->alpha;
        const float w = p->width * S, h = p->height * S;
        // This is (1 - t) squared times 100 scaled units: 100 to the left at alpha 0, 25 at 0.5
        // and none at 1.
        const float slide = (1.0f - 2.0f * t + t * t) * S * 100.0f;
        // A new panel takes its place and size directly, as it has no earlier rectangle to ease
        // from.
        if (p->newlyAdded) {
            p->rect[0] = x0 - slide;
            p->rect[1] = y;
            p->rect[2] = p->rect[0] + w;
            p->rect[3] = y + h;
            p->newlyAdded = false;
        } else {
            const float curW = (p->rect[2] - p->rect[0] - w) * k + w;
            const float curH = (p->rect[3] - p->rect[1] - h) * k + h;
            p->rect[0] = x0 - slide;
            p->rect[1] = (p->rect[1] - y) * k + y;
            p->rect[2] = p->rect[0] + curW;
            p->rect[3] = p->rect[1] + curH;
        }
        // A hidden or closing panel keeps its row until its alpha reaches 0; then the panels below
        // ease up into the gap.
        if (t > 0.0f || !(p->hidden || p->closing)) y += (p->height + d.spacing) * S;
        maxWidth = std::max(maxWidth, w);
    }
    const float targetRight = x0 + maxWidth + d.margin[2] * S;
    // y already includes the spacing after the last panel, which is taken off again here.
    const float targetBottom = y + (d.margin[3] - d.spacing) * S;
    right = (right - targetRight) * k + targetRight;
    bottom = (bottom - targetBottom) * k + targetBottom;
}

void HudInfoBox::Draw() {
    if (InfoTexture() == nullptr) return;
    for (const HudInfoPanel* p = panelHead; p != nullptr; p = p->next)
        if (p->alpha > 0.0f) p->Draw();
    FlushHudBatch();
}

HudInfoBox* FindInfoBox(HudScreen& screen) {
    return static_cast<HudInfoBox*>(Hud::FindElement(screen, kHudTagInfo));
}

}  // namespace bm
