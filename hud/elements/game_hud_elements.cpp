#include "hud/elements/game_hud_elements.h"

#include "hud/elements/action_indicator.h"
#include "hud/elements/cluster.h"
#include "hud/elements/countdown.h"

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

}  // namespace bm
