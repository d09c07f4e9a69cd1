#pragma once
// The savegame page: the player's savegames with the completion of the one
// under the focus. In load mode (from the main menu) confirming a savegame
// loads it into the career menu. In manage mode (from the career menu) the
// saving box first writes the current career, the current savegame carries
// a tick, and confirming a savegame offers to load it, save it under a new
// name, or delete it.
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrameBox;
class FrontEnd;
class TextLabel;

class SavegamePage final : public PlainPage {
public:
    // skipSavingBox: the manage mode does not write the current career first.
    SavegamePage(Widget* parent, FrontEnd& frontEnd, bool manage, bool skipSavingBox);
    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    // The list of the names, which takes the focus.
    void BuildList();
    // The completion text of a preview value 0 (a blank before the percent
    // sign in French).
    static std::string PercentText(uint64_t percent, int32_t language);

    std::vector<std::string> names;
    BackgroundWidget* background = nullptr;
    TextLabel* percentLabel = nullptr;
    FrameBox* list = nullptr;
    bool manage = false;

private:
    FrontEnd& frontEnd_;
};

// Null without a parent. The main menu opens the load mode with the saving
// box skipped; the career menu the manage mode with it.
SavegamePage* CreateSavegamePage(Widget* parent, FrontEnd& frontEnd, bool manage, bool skipSavingBox);

}  // namespace bm
