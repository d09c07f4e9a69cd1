#pragma once
// The info box ('info'): the column of info panels at the top-left corner of
// a race view's safe area. It keeps its panels sorted by their order, fades
// them in and out, slides them in from the left, stacks them one below the
// other inside a frame that follows them smoothly, and draws them. It makes
// the race's standard panels itself (position, laps, lap time, distance,
// damage, damage caused) at its reset and the mission's counters (waypoints,
// ramps, time) in every update; the objectives add their own panels.
//
// Main thread (made on the race loading thread while the main thread waits).

#include <cstdint>

#include "hud/core/hud.h"
#include "hud/infobox/info_panel.h"
#include "hud/infobox/info_values.h"

namespace bm {

struct HudElementData;

class HudInfoBox final : public HudElement {
public:
    // The data and the source outlive the box.
    HudInfoBox(const HudElementData* data, const InfoValueSource* source, float scale);
    ~HudInfoBox() override;

    void Reset() override;
    void Update(float dt) override;
    void Draw() override;

    // Appends a panel and resets it; false (the caller keeps it) for null or a
    // panel that already belongs to a box. The next update sorts it in.
    bool AddPanel(HudInfoPanel* panel);
    // Marks the panel closing when it belongs to this box.
    bool ClosePanel(HudInfoPanel* panel);
    // The first panel of the kind (closing or not) marked closing.
    bool CloseInfoPanel(uint32_t kind);
    // The first panel of the kind that is not closing, or null.
    HudInfoPanel* FindPanel(uint32_t kind) const;
    // A kind number of its own for an objective's panel: 1000, 1001 ...
    uint32_t NextObjectiveKind() { return nextObjectiveKind++; }

    // The standard set (at reset) and the mission set (every update).
    void SetUpStandardPanels();
    void UpdateMissionPanels();

    // A panel leaves the list (its destructor calls it).
    void Unlink(HudInfoPanel* panel);

    const HudElementData& data() const { return *data_; }
    const InfoDescriptions& descriptions() const;
    const InfoRaceValues& values() const { return values_; }
    // Reads the source anew (each update does).
    void RefreshValues();

    HudInfoPanel* panelHead = nullptr;
    HudInfoPanel* panelTail = nullptr;
    float scale = 1.0f;
    uint32_t nextObjectiveKind = kFirstObjectiveKind;

private:
    // Makes a panel of one of the box's own kinds.
    HudInfoPanel* MakePanel(uint32_t kind);
    // A non-closing panel of the kind exists (made when none).
    void Ensure(uint32_t kind);
    void DestroyFirst(uint32_t kind);
    void Sort();
    void Layout(float dt);

    const HudElementData* data_;
    const InfoValueSource* source_;
    InfoRaceValues values_;
};

// The box of the first race screen (objectives look for it), or null.
HudInfoBox* FindInfoBox(HudScreen& screen);

}  // namespace bm
