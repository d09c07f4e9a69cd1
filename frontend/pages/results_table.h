#pragma once
// How a mission is judged on screen: the table of its objectives (each with
// its reached value, its limit, a check mark once it is decided and its
// stars), which the results page shows after the race with a summary line
// and the pause menu shows during it without one; and the row of five
// rating stars in half-star steps that the career pages show, each star
// popping in after the one before.
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>

#include "frontend/ui/widget.h"

namespace bm {

class FrontEnd;
class MissionsCasesData;
class RaceSetup;
class TextDatabase;
struct ObjectiveBook;
struct ObjectiveDisplayInfo;

// Hidden until its start time, then the widget grows along the parabola
// through (0, 0), (peak time, peak scale) and (settle time, 1); it ends at
// start + settle time with the scale exactly 1. Its clock runs at twice
// the frame time (it advances itself besides the tree's advance).
class PopInAnimator final : public Animator {
public:
    PopInAnimator(float startTime, float peakTime, float settleTime, float peakScale);
    ~PopInAnimator() override;
    void Start() override;
    void Update(float dt) override;
    // The scale e seconds after the start.
    float ScaleAt(float e) const;

    float peakTime;
    float startTime;
    float settleTime;
    float peakScale;
    bool hiddenUntilStart = true;
};

// Five 46 x 46 stars at (x + 40 i, y) under the parent for a rating in
// half stars: a full star for every two, a half star for one left, empty
// stars for the rest. With animate each pops in 0.2 s after the one
// before, and the full ones turn.
void ShowRatingStars(Widget* parent, int32_t rating, bool animate, float x, float y);
// The picture of a star with that many half stars left to show.
const char* RatingStarImage(int32_t halfStarsLeft);

// The value and limit texts of an objective's row, by its display style
// (times as "m:ss.t", or "s.t" with the seconds word below a minute;
// thousands rounded up with "k" on the limit; an unlimited count as the
// infinity glyph).
std::string FormatObjectiveValue(const ObjectiveDisplayInfo& row);
std::string FormatObjectiveLimit(const ObjectiveDisplayInfo& row);

// What the table reads: the race setup's decided rows and mission flag,
// the career's current case (for the heading; may be null), the texts, the
// running objectives and whether the player's car was wrecked.
struct MissionTableInputs {
    const RaceSetup& setup;
    const MissionsCasesData* career;
    const TextDatabase& texts;
    const ObjectiveBook& objectives;
    bool playerWrecked;
};

// Adds the table's widgets to the parent: the case and mission names, one
// row per objective with a label (decided rows first, then the running
// listed ones), and with the summary the mission's verdict with its
// stars. Nothing outside a mission. Result: the mission's rating in half
// stars (the rounded mean of the rated successes' doubled points), 0 when
// no rated objective succeeded.
int32_t BuildMissionResultsTable(Widget* parent, const MissionTableInputs& inputs, bool withSummary);
// The same over the front end's race: its setup, career and texts, the
// race's objectives and its wreck flag.
int32_t BuildMissionResultsTable(Widget* parent, const FrontEnd& frontEnd, bool withSummary);

}  // namespace bm
