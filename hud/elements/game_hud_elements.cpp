#include "hud/elements/game_hud_elements.h"

#include "hud/elements/action_indicator.h"
#include "hud/elements/cluster.h"
#include "hud/elements/countdown.h"
#include "hud/infobox/info_box.h"
#include "hud/mapview/map_info.h"
#include "hud/mapview/map_legends.h"
#include "hud/minimap/minimap.h"
#include "roads/road_state.h"

namespace bm {

HudElement* GameHudElements::MakeCountdown(int32_t car) {
    return new HudCountdown(&data_, car);
}

HudElement* GameHudElements::MakeCluster(float /*sizeScale*/) {
    return new HudCombi(&data_);
}

HudElement* GameHudElements::MakeActionIndicator() {
    return new HudActionIndicator();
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
