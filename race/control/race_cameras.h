#pragma once
// The race's calls into the cameras: the race views set up from the race
// block, the options and the screen at every race load and car swap.
//
// Thread rule: SetUpRaceViewsFor runs on the race loading thread before the
// race's first frame.

namespace bm {

struct RaceInfoBlock;

// SetUpRaceViews with the race's split-screen flag, car count, player car and
// input ports, the split-layout option, "StartProj" and the screen's safe
// area.
void SetUpRaceViewsFor(const RaceInfoBlock& race);

}  // namespace bm
