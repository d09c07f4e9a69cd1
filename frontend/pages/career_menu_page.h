#pragma once
// The career menu: the menu of a loaded career. It continues the career
// (case 3's current mission while that case is open), starts a free race,
// opens the game options, or leaves for the main menu, which saves the
// career. A race still loaded when it opens is unloaded.
//
// Thread rule: main thread only.

#include <cstdint>

#include "frontend/ui/menu_page.h"

namespace bm {

class FrontEnd;
class TitleBar;

namespace career_menu {
constexpr uint32_t kContinue = 1;
constexpr uint32_t kClassRace = 2;
constexpr uint32_t kOptions = 3;
constexpr uint32_t kInputDevices = 4;
constexpr uint32_t kSavegames = 5;
constexpr uint32_t kMainMenu = 7;
constexpr uint32_t kRace = 22;
constexpr uint32_t kStatistics = 33;
}  // namespace career_menu

class CareerMenuPage final : public MenuPage {
public:
    CareerMenuPage(Widget* parent, FrontEnd& frontEnd);
    bool Update(float dt) override;
    void OnKey(int32_t key, int32_t slot) override;

    TitleBar* bar = nullptr;
    int32_t updates = 0;

private:
    void ContinueCareer();
    FrontEnd& frontEnd_;
};

// Null without a parent.
CareerMenuPage* CreateCareerMenuPage(Widget* parent, FrontEnd& frontEnd);

// The language page of the main menu: German, English and French. The
// choice takes effect at once for every text drawn from then on and is
// stored in the global options file; back stores the language kept.
class LanguagePage final : public MenuPage {
public:
    LanguagePage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

    TitleBar* bar = nullptr;
    bool stored = false;  // the global options file was written on leaving

private:
    FrontEnd& frontEnd_;
};

// Null without a parent.
LanguagePage* CreateLanguagePage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
