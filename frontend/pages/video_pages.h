#pragma once
// The pages around the videos and the single messages: the intro page,
// which plays the opening videos and opens the main menu; the game-goal
// page after the introductory race, which explains the game's goal and
// plays its video; and the page that reports a failed race load.
//
// Thread rule: main thread only.

#include <cstdint>

#include "frontend/ui/menu_page.h"

namespace bm {

class FrontEnd;

// Lives for one update: the opening videos, the music, then the main menu.
class IntroVideoPage final : public MenuPage {
public:
    IntroVideoPage(Widget* parent, FrontEnd& frontEnd);
    bool Update(float dt) override;
    bool AcceptsInput() override { return false; }

private:
    FrontEnd& frontEnd_;
};

// The goal of the game; confirm leaves the race, plays the goal video and
// opens the career.
class GameGoalPage final : public PlainPage {
public:
    GameGoalPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

private:
    FrontEnd& frontEnd_;
};

// A race that could not be loaded; the loading page goes when this page
// opens, confirm leads to the career menu.
class LoadFailedPage final : public PlainPage {
public:
    LoadFailedPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

private:
    FrontEnd& frontEnd_;
};

// Null without a parent.
IntroVideoPage* CreateIntroVideoPage(Widget* parent, FrontEnd& frontEnd);
GameGoalPage* CreateGameGoalVideoPage(Widget* parent, FrontEnd& frontEnd);
LoadFailedPage* CreateBadDiscPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
