#pragma once
// The pause menu over a halted race: continue, the map view, the game
// options, the in-race picture settings, quit and (outside the career)
// restart; in the introductory race only continue. It never touches the
// race itself: it tells the race what to do when the menu closes (the
// front end's ResumeAction: 1 continue, 2 restart, 3 the map view), and
// quitting opens the menu the race was started from.
//
// Thread rule: main thread only.

#include <cstdint>

#include "frontend/ui/menu_page.h"
#include "frontend/ui/message_box.h"

namespace bm {

class FrontEnd;
class TitleBar;

namespace engine_menu {
constexpr uint32_t kContinue = 1;
constexpr uint32_t kMapView = 2;
constexpr uint32_t kOptions = 3;
constexpr uint32_t kQuit = 4;
constexpr uint32_t kRestart = 5;
constexpr uint32_t kPictureSettings = 10;
}  // namespace engine_menu

class EngineMenuPage final : public MenuPage {
public:
    // With saveState the letterbox and the HUD's switch are remembered (to
    // be restored on continue), the letterbox hidden and the HUD shown.
    EngineMenuPage(Widget* parent, FrontEnd& frontEnd, bool saveState);
    void OnKey(int32_t key, int32_t slot) override;
    // Quits the race: the menu it was started from opens (the race stays
    // loaded and halted behind it until that menu unloads it) and the page
    // goes.
    void LeaveRace();

    TitleBar* bar = nullptr;

private:
    void Resume();
    FrontEnd& frontEnd_;
};

// The answers to the quit and restart questions.
class QuitRaceAction final : public MenuAction {
public:
    explicit QuitRaceAction(EngineMenuPage* page) : page_(page) {}
    void Run(int32_t answer, Widget* owner) override;
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<QuitRaceAction>(*this); }

private:
    EngineMenuPage* page_;
};

class RestartRaceAction final : public MenuAction {
public:
    RestartRaceAction(EngineMenuPage* page, FrontEnd& frontEnd) : page_(page), frontEnd_(&frontEnd) {}
    void Run(int32_t answer, Widget* owner) override;
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<RestartRaceAction>(*this); }

private:
    EngineMenuPage* page_;
    FrontEnd* frontEnd_;
};

// Null without a parent.
EngineMenuPage* CreateEngineMenuPage(Widget* parent, FrontEnd& frontEnd, bool saveState);

}  // namespace bm
