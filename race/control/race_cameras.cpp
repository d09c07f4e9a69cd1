/*
 * Gathers the race block, the options and the safe area into one RaceViewSetup and hands it to the
 * camera code in a single call.
 */
#include "race/control/race_cameras.h"

#include <algorithm>

#include "camera/race_view_setup.h"
#include "platform/config.h"
#include "race/race_info.h"
#include "render/screen_view.h"

namespace bm {

void SetUpRaceViewsFor(const RaceInfoBlock& race) {
    RaceViewSetup setup;
    setup.SplitScreen = race.SplitScreen != 0;
    setup.CarCount = race.CarCount;
    // An index outside the car slots moves to the nearest end: -1 becomes 0 and 16 becomes 15.
    setup.PlayerCar = std::clamp(race.PlayerCar, 0, kRaceCarCount - 1);
    for (int32_t i = 0; i < 4; ++i)
        setup.InputPort[i] = race.Controller[i];
    setup.SideBySide = Switches.SplitSideBySide;
    setup.StartProj = Config.StartProj;
    setup.SafeRect = SafeScreenRect;
    SetUpRaceViews(setup);
}

}  // namespace bm
