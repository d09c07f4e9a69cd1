#pragma once
// The main menu: the page after the opening videos. Over the page
// background it shows the logo, a column of entries (continue a savegame,
// new career under a typed name, credits, language, options, music, quit)
// with the title bar gliding to the current one, and the version text.
//
// Thread rule: main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/ui/menu_page.h"

namespace bm {

class FrontEnd;
class GameSaver;
class TextDatabase;
class TitleBar;

// The name a new career starts with: the user's login name, else the
// machine's host name, else UI text 25; cut after its twelfth character.
std::string GetDefaultPlayerName(const TextDatabase& texts);
// The same from given names (empty: not available).
std::string DefaultPlayerNameOf(const char* user, const char* host, const TextDatabase& texts);

// What the saving boxes of the career call: the career's savegame written.
std::unique_ptr<GameSaver> MakeCareerSaver(FrontEnd& frontEnd);

// Loads the career of a savegame (the game state reset for its name first).
// A savegame that cannot be read opens a message over the owner naming its
// file, and the result is false.
[[nodiscard]] bool LoadCareerOrTell(FrontEnd& frontEnd, Widget* owner, const std::string& name);

// The entries' ids.
namespace main_menu {
constexpr uint32_t kContinue = 1;
constexpr uint32_t kNewCareer = 2;
constexpr uint32_t kCredits = 3;
constexpr uint32_t kLanguage = 4;
constexpr uint32_t kMusic = 5;
constexpr uint32_t kQuit = 6;
constexpr uint32_t kOptions = 7;
}  // namespace main_menu

class MainMenuPage final : public MenuPage {
public:
    MainMenuPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

    TitleBar* bar = nullptr;
    int32_t savegames = 0;

private:
    void Continue();
    FrontEnd& frontEnd_;
};

// Null without a parent.
MainMenuPage* CreateMainMenuPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
