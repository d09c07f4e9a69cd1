/*
 * Puts up three full-screen pages: one runs the opening videos and gives way to the main menu in
 * its first update, the other two show a text and wait for the confirm key. Each constructor takes
 * the input focus, so keys reach the new page at once. On leaving, a page first creates its
 * successor and only then goes itself, by returning false from Update or through Widget::Destroy.
 */
#include "frontend/pages/video_pages.h"

#include "audio/playlist.h"
#include "audio/video_player.h"
#include "control/race_load.h"
#include "frontend/apply_options.h"
#include "frontend/front_end.h"
#include "frontend/front_end_events.h"
#include "frontend/intro_video_page.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {

IntroVideoPage::IntroVideoPage(Widget* parentIn, FrontEnd& frontEnd)
    : MenuPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
}

// Ignores the time step, because all the work happens in this one call: the intro step runs first,
// then the main menu is created as a sibling under the same parent. Returning false ends the page,
// so the menu is not created a second time.
bool IntroVideoPage::Update(float) {
    UpdateIntroVideoPage(frontEnd_);
    CreateMainMenuPage(parent, frontEnd_);
    return false;
}

GameGoalPage::GameGoalPage(Widget* parentIn, FrontEnd& frontEnd) : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    CreateBackground(this, {}, true);
    TextLabel* text =
        CreateTextLabel(this, 256.0f, 228.0f, 768.0f, 70.0f, kMenuBoldFont, "[799]", 0xFFF2DAA8u);
    if (text != nullptr) text->textFlags = 0x311;
    TextLabel* button =
        CreateTextLabel(this, 1110.0f, 586.0f, 0.0f, 42.0f, kMenuBoldFont, "[1033]", 0xFFC7A76Cu);
    if (button != nullptr) {
        button->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
        button->textFlags = 0x22;
        // The label was created with width 0, so it gets its size from its text here, after the
        // text flags are set.
        FitLabelToText(button);
        button->AddAnimator(new FocusHighlightAnimator);
        button->id = 1;
        if (root != nullptr && root->input != nullptr) root->input->SetFocus(button->focusSlot, button);
    }
}

void GameGoalPage::OnKey(int32_t key, int32_t) {
    if (key != ui_key::kConfirm) return;
    // The race is unloaded before the video plays, and the music is stopped first and restarted
    // afterwards so that the two do not sound together. The result of PlayVideo is ignored: the
    // career hub opens even if the video did not play.
    UnloadRace(SessionOf(frontEnd_), false);
    if (frontEnd_.Options != nullptr) ApplyVolumeOptions(*frontEnd_.Options, -1.0f);
    StopMusic();
    static_cast<void>(PlayVideo("Videos\\SpielZiel.wmv"));
    if (frontEnd_.Options != nullptr) RestartMenuMusic(*frontEnd_.Options);
    FrontEnd& frontEnd = frontEnd_;
    CreateCareerHubPage(frontEnd.Root, frontEnd);
    // Comes last, since the page's members must not be used after this call.
    Widget::Destroy(this);
}

LoadFailedPage::LoadFailedPage(Widget* parentIn, FrontEnd& frontEnd)
    : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    CreateBackground(this, {}, true);
    TextLabel* text =
        CreateTextLabel(this, 320.0f, 260.0f, 640.0f, 50.0f, "Fonts\\VecFontNu.vtf", "[519]", 0xFFC8C8C8u);
    if (text != nullptr) {
        text->flags |= widget_flag::kSelectable;
        text->textFlags = 0x311;
    }
    // This page has no button, so it takes the focus itself to receive the confirm key.
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
    // The loading page that started the race goes with this message.
    NotifyLoadingPage(root);
}

void LoadFailedPage::OnKey(int32_t key, int32_t) {
    if (key != ui_key::kConfirm) return;
    PlaySound(0);
    CreateCareerMenuPage(parent, frontEnd_);
    Widget::Destroy(this);
}

IntroVideoPage* CreateIntroVideoPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new IntroVideoPage(parent, frontEnd);
}

GameGoalPage* CreateGameGoalVideoPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new GameGoalPage(parent, frontEnd);
}

LoadFailedPage* CreateBadDiscPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new LoadFailedPage(parent, frontEnd);
}

}  // namespace bm
