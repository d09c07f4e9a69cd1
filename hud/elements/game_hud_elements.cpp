#include "hud/elements/game_hud_elements.h"

#include "hud/elements/action_indicator.h"
#include "hud/elements/cluster.h"
#include "hud/elements/countdown.h"
#include "hud/infobox/info_box.h"
#include "hud/minimap/minimap.h"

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

}  // namespace bm
