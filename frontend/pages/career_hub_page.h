#pragma once
// The career hub: the home page of a running career. It leads to a free
// ride, the case overview, the garage once it is released, the career
// settings, the game options and back to the career menu, and shows five
// rating lines that sum up the career (cases, missions, the free drive's
// races, the statistics and their mean). Every visit checks the release
// that the damage total brings.
//
// Also here: how a case's current mission starts (StartCurrentMission) and
// the career's statistics rating.
//
// Thread rule: main thread only.

#include <cstdint>

#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
class TitleBar;
struct GameOptions;

namespace career_hub {
constexpr uint32_t kFreeRide = 1;
constexpr uint32_t kCases = 2;
constexpr uint32_t kOptions = 4;
constexpr uint32_t kCareerMenu = 5;
constexpr uint32_t kSettings = 7;
constexpr uint32_t kGarage = 33;
}  // namespace career_hub

// The release event that a damage total of a million brings (to the cases,
// cars, tracks and locations whose condition names it), and the case whose
// release ends the check.
inline constexpr int32_t kDamageReleaseEvent = 888;
inline constexpr int64_t kDamageReleaseTotal = 1000000;
inline constexpr int32_t kDamageReleaseCase = 41;

// The career's running damage total (all races) and its reference total
// (the races that count it), the two 64-bit statistics of the options.
int64_t& RunningTotal(GameOptions& options);
int64_t& ReferenceTotal(GameOptions& options);

// The statistics rating 0 ... 10: the missions' distance x 10 over a tenth
// of the damage caused outside the counted races (a divisor below 1 counts
// as 1).
int32_t GetStatsRating(const GameOptions& options);

// A share as a rating of 10: (10 n + d / 2) / d, 0 when d is below 1.
int32_t ShareRating(int32_t numerator, int32_t denominator);

class CareerHubPage final : public MenuPage {
public:
    CareerHubPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

    TitleBar* bar = nullptr;
    BackgroundWidget* background = nullptr;
    float ratingX = 470.0f;
    float ratingY = 210.0f;
    int32_t ratings[5] = {};  // the five lines' values, in order

private:
    void AddRatingLine(const char* label, int32_t value);
    FrontEnd& frontEnd_;
    int32_t ratingCount_ = 0;
};

// Null without a parent.
CareerHubPage* CreateCareerHubPage(Widget* parent, FrontEnd& frontEnd);

// Runs the career's current mission script into the race setup; false
// (nothing loaded) without a career, options or trigger system.
bool LoadCareerMission(FrontEnd& frontEnd, bool carryOver);

// Starts the current case's current mission and closes the asking page: a
// case without missions returns to the hub; a case never solved at its
// first mission begins with the free drive to its start location; a case
// that lets the player choose the car opens the car choice, otherwise the
// mission loads and the loading page opens.
void StartCurrentMission(Widget* page, FrontEnd& frontEnd);

}  // namespace bm
