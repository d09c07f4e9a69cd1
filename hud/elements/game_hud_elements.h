#pragma once
// The element kinds of the game's race screens, made over the shared data
// of the elements (layout tables, sounds, texts).
//
// Race loading thread while it builds the elements, else main thread.

#include "hud/core/hud.h"
#include "hud/core/hud_cars.h"
#include "hud/elements/hud_element_data.h"
#include "hud/elements/mirror.h"
#include "hud/infobox/info_values.h"
#include "hud/mapview/map_info_source.h"
#include "hud/minimap/minimap_source.h"

namespace bm {

// The game's mirror frame: the mirror option or the script's request, the
// cockpit and the free camera of the race, and the rear view the race frame
// hands over while it draws the HUD.
class GameMirrorSource final : public MirrorSource {
public:
    const MirrorFrame& Read(const RenderView* view) override;
    void SetScene(HudScene* scene) { frame_.scene = scene; }

private:
    MirrorFrame frame_;
};

class GameHudElements final : public HudElementMaker {
public:
    // cars: the race's cars the elements and their sources read.
    GameHudElements(HudElementData& data, const HudCars& cars) : data_(data), cars_(cars) {}

    HudElement* MakeCountdown(int32_t car) override;
    HudElement* MakeCluster(float sizeScale) override;
    HudElement* MakeActionIndicator() override;
    HudElement* MakeMirror() override;
    HudElement* MakeWaypointArrow() override;
    HudElement* MakeInfoBox(float scale) override;
    HudElement* MakeMinimap(float sizeScale, float zoomScale) override;
    HudElement* MakeMapInfoOverlay() override;
    HudElement* MakeLegend() override;
    HudElement* MakeIconLegend() override;
    float MinimapWidth() const override { return data_.map.elementWidth; }
    float MinimapHeight() const override { return data_.map.elementHeight; }
    float ClusterWidth() const override { return data_.combi.elementWidth; }
    float ClusterHeight() const override { return data_.combi.elementHeight; }
    // The rear view of the frame being drawn (null outside a race frame).
    void SetScene(HudScene* scene) {
        mirror_.SetScene(scene);
        arrow_.SetScene(scene);
    }

private:
    HudElementData& data_;
    HudCars cars_;
    GameInfoValues infoValues_{cars_};
    GameMinimapSource minimap_{&data_, cars_};
    GameMapInfoSource mapInfo_{&data_, cars_};
    GameMirrorSource mirror_;
    GameWaypointArrowSource arrow_{&data_, cars_};
};

}  // namespace bm
