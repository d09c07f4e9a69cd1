/*
 * Creates the race HUD's elements with new and wires most of them to data, car and source objects
 * held by this maker. Those elements receive pointers to members, so the maker has to outlive
 * them. The mirror's source gathers its state anew at each Read, but its scene pointer stays as
 * the last SetScene left it.
 */
#include "hud/elements/game_hud_elements.h"

#include <algorithm>

#include "control/race_views.h"
#include "hud/elements/action_indicator.h"
#include "hud/elements/cluster.h"
#include "hud/elements/countdown.h"
#include "hud/infobox/info_box.h"
#include "hud/mapview/map_info.h"
#include "hud/mapview/map_legends.h"
#include "hud/minimap/minimap.h"
#include "platform/config.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "roads/road_state.h"

namespace bm {

const MirrorFrame& GameMirrorSource::Read(const RenderView* view) {
    const int32_t slot = view != nullptr ? RaceViewSlot(*view) : -1;
    // A null view and a negative slot both become 0, so the CockpitShown lookup below never gets a
    // negative index.
    frame_.raceView = std::max(slot, 0);
    frame_.freeCamera = CurrentRaceState().FreeCameraMode != 0;
    const bool asked = Switches.MirrorEnabled || CurrentRaceMenuState().Display.MirrorShown != 0;
    // The cockpit and the free camera override both requests. The caller gets a reference to the
    // one frame kept here, which the next Read overwrites.
    frame_.wanted = asked && !CurrentRaceViews().CockpitShown[frame_.raceView] && !frame_.freeCamera;
    return frame_;
}

HudElement* GameHudElements::MakeCountdown(int32_t car) {
    return new HudCountdown(&data_, cars_, car);
}

HudElement* GameHudElements::MakeCluster(float /*sizeScale*/) {
    return new HudCombi(&data_, cars_);
}

HudElement* GameHudElements::MakeActionIndicator() {
    return new HudActionIndicator();
}

HudElement* GameHudElements::MakeWaypointArrow() {
    return new HudWaypointArrow(&arrow_);
}

HudElement* GameHudElements::MakeMirror() {
    return new HudMirror(&mirror_);
}

HudElement* GameHudElements::MakeInfoBox(float scale) {
    return new HudInfoBox(&data_, &infoValues_, scale);
}

HudElement* GameHudElements::MakeMinimap(float /*sizeScale*/, float zoomScale) {
    return new HudMinimap(&data_.map, &data_, &minimap_, zoomScale);
}

HudElement* GameHudElements::MakeMapInfoOverlay() {
    return new HudMapInfo(&mapInfo_);
}

HudElement* GameHudElements::MakeLegend() {
    // The map view picks a navigation target on the road network.
    return new HudButtonLegend(&data_, Roads().net.segmentCount() > 0);
}

HudElement* GameHudElements::MakeIconLegend() {
    return new HudSymbolLegend(&data_);
}

}  // namespace bm
