#pragma once
// The pages after a race: the race results (the standings of a free race,
// or the mission's objective table with its verdict), which record what
// was driven and lead on to the next mission, a retry, the hub or the menu
// the race came from; the short stop that saves the career before the
// next mission loads; and the bonus page that closes a case won with a
// damage bonus.
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>

#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;

namespace race_results {
constexpr uint32_t kNext = 1;   // on to the next mission, or the case's close
constexpr uint32_t kBack = 2;   // the hub (or the menu the race came from)
constexpr uint32_t kRetry = 3;  // a failed mission again
}  // namespace race_results

// Where the results page's confirm leads.
enum class ResultsRoute {
    Restart,        // the race again
    NextMission,    // the next mission, through the transition page
    Unlocks,        // the case's close with its unlocks
    Bonus,          // the case's close with its damage bonus
    HubSaving,      // the hub, the career saved
    ClassRaceMenu,  // the class-and-car race options, saved
    CareerMenu,     // the career menu, saved
};

class RaceResultsPage final : public PlainPage {
public:
    RaceResultsPage(Widget* parent, FrontEnd& frontEnd);
    bool Update(float dt) override;
    void OnKey(int32_t key, int32_t slot) override;
    // Where a confirm on the button with the id leads (no change made).
    ResultsRoute RouteFor(uint32_t buttonId) const;

    bool nextMission = false;
    bool failedMission = false;
    bool skip = false;
    BackgroundWidget* background = nullptr;

private:
    void AddButton(uint32_t buttonId, const char* text, float y);
    FrontEnd& frontEnd_;
};

// Null without a parent.
RaceResultsPage* CreateResultsPage(Widget* parent, FrontEnd& frontEnd);

// The stop between a race and the next mission: the background and the
// saving box; the frame after the box has gone the loading page opens.
class PostRaceTransitionPage final : public PlainPage {
public:
    PostRaceTransitionPage(Widget* parent, FrontEnd& frontEnd);
    bool Update(float dt) override;
    void OnKey(int32_t, int32_t) override {}

private:
    FrontEnd& frontEnd_;
};

PostRaceTransitionPage* CreatePostRaceTransitionPage(Widget* parent, FrontEnd& frontEnd);

// The close of a case won with a damage bonus: the case recorded as
// solved, the damage totals, the statistics rating and, while one is
// left, the award of a bonus car; the game is saved.
class BonusPage final : public PlainPage {
public:
    BonusPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

    float columnX = 840.0f;
    float columnY = 200.0f;
    int32_t awardedCar = -1;  // the bonus car this visit released, -1 none
    std::string values[4];    // the four value lines' texts

private:
    void AddValueLine(const char* label, int32_t value, int32_t index);
    BackgroundWidget* background_ = nullptr;
    FrontEnd& frontEnd_;
};

BonusPage* CreateBonusPage(Widget* parent, FrontEnd& frontEnd);

// A number's absolute value in digits with "." between groups of three.
std::string GroupedNumber(int32_t value);

// The car release condition of the bonus cars.
inline constexpr int32_t kBonusCarCondition = 5241;

}  // namespace bm
