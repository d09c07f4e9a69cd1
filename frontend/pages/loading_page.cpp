/*
 * Starts the race from the page's constructor, then animates the title and the hint in Update
 * until a notification destroys the page. When StartRace returns true, hint stays null and Update
 * leaves out the whole hint part. Otherwise two clocks take turns: hintTime measures the rest and
 * switchTime the slide, with the idle one parked far below zero. slideIn tells which of the two
 * slides has just ended.
 */
#include "frontend/pages/loading_page.h"

#include <cmath>
#include <string>

#include "frontend/front_end.h"
#include "frontend/front_end_events.h"
#include "frontend/page_operations.h"
#include "frontend/race_start.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {

namespace {
constexpr float kHintX = 400.0f;
constexpr float kHintY = 610.0f;
constexpr float kHintWidth = 597.0f;
constexpr float kHintRest = 7.0f;
constexpr float kHintSlide = 0.5f;
// A parked clock still gains dt in each update, so it starts a thousand seconds below zero to stay
// under its limit while the other one runs.
constexpr float kNoTime = -1000.0f;
}  // namespace

uint32_t LoadingTitleColour(float phase) {
    // The cosine gives a blend weight from 256 at phase 0 down to 0 at 0.5 and back. At 0.25 it is
    // 128, and the channel 0xA8 (168) becomes (255 * 128 + 168 * 128) / 256 = 211.
    const int32_t i = static_cast<int32_t>(
        std::floor(128.0 * (std::cos(2.0 * M_PI * static_cast<double>(phase)) + 1.0) + 0.5));
    const auto channel = [i](uint32_t c) { return static_cast<uint32_t>((255 * i + c * (256 - i)) / 256); };
    return 0xFF000000u | channel(0xF2) << 16 | channel(0xDA) << 8 | channel(0xA8);
}

LoadingPage::LoadingPage(Widget* parentIn, FrontEnd& frontEnd) : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    BackgroundDesc desc;
    desc.keepBackdrop = true;
    BackgroundWidget* background = CreateBackground(this, desc, true);
    ImageWidget* stripe =
        CreateImageWidget(this, 854.0f, 67.0f, 256.0f, 64.0f, "BGrounds\\Warnbalken_tile.tga");
    if (stripe != nullptr) {
        auto* scroll = new TitleScrollAnimator;
        scroll->rate = 0.2f;
        stripe->AddAnimator(scroll);
    }
    title = CreatePageTitle(this, "[60]");
    // The title is made after the stripe, so its x is known only now and replaces the 854 given
    // above.
    if (stripe != nullptr && title != nullptr) stripe->layout.x = stripe->drawn.x = title->layout.x;
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
    id = kLoadingPageId;
    if (StartRace(frontEnd_)) return;  // only the cars change: no hints
    if (background == nullptr || frontEnd_.Options == nullptr) return;
    const std::string text = NextLoadingHint(frontEnd_.Setup.Mode, *frontEnd_.Options, frontEnd_.Database);
    hint = CreateTextLabel(background, kHintX, kHintY, kHintWidth, 30.0f, "Fonts\\VecFontNu.vtf",
                           text.c_str(), 0xFFFFFFFFu);
    if (hint != nullptr) hint->textFlags = 0x331;
}

bool LoadingPage::Update(float dt) {
    if (hint != nullptr) {
        hintTime += dt;
        switchTime += dt;
        if (hintTime > kHintRest) {
            // The target is minus the label's width, so the right edge ends at -597 + 597 = 0,
            // just off the screen.
            hint->AddAnimator(CreateMoveAnimator(-kHintWidth, kHintY, kHintSlide));
            switchTime = 0.0f;
            hintTime = kNoTime;
        }
        if (switchTime > kHintSlide) {
            if (!slideIn) {
                // The old hint is out of sight on the left, so it can jump to the right edge and
                // change its text unseen before sliding in.
                hint->layout.x = hint->drawn.x = 1280.0f;
                hint->layout.y = hint->drawn.y = kHintY;
                if (frontEnd_.Options != nullptr) {
                    const std::string text =
                        NextLoadingHint(frontEnd_.Setup.Mode, *frontEnd_.Options, frontEnd_.Database);
                    SetLabelText(hint, text.c_str());
                }
                hint->AddAnimator(CreateMoveAnimator(kHintX, kHintY, kHintSlide));
                switchTime = 0.0f;
                slideIn = true;
            } else {
                // The new hint has arrived: its rest starts and the slide clock is parked.
                hintTime = 0.0f;
                switchTime = kNoTime;
                slideIn = false;
            }
        }
    }
    pulse += dt;
    // Keeps the fraction only, so 1.02 becomes 0.02 and even a frame longer than a second stays in
    // range.
    pulse -= std::floor(pulse);
    if (title != nullptr) title->SetColour(LoadingTitleColour(pulse));
    return true;
}

void LoadingPage::OnNotify(int32_t) {
    Widget::Destroy(this);
}

LoadingPage* CreateLoadingPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new LoadingPage(parent, frontEnd);
}

}  // namespace bm
