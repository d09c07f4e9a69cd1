/*
 * Builds the scenery around the pages as widgets on a 1280 by 720 design screen, and offers
 * helpers that adjust existing widgets. The background decides at construction what it needs from
 * the race state and the screen aspect, and balances a counter in the race menu state between its
 * constructor and destructor. The letterbox keeps its state in the root: another thread only
 * leaves a request there, which the tree's thread later takes and runs through the same function.
 */
#include "frontend/ui/decorations.h"

#include <thread>

#include "frontend/ui/animators.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/painter_interface.h"
#include "frontend/ui/text_layout.h"
#include "frontend/ui/ui_root.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"

namespace bm {

void PlaceWidget(Widget* w, float x, float y, float width, float height) {
    if (w == nullptr) return;
    w->layout = {x, y, width, height};
    w->drawn = w->layout;
}

void SetScrollArrowCorners(ImageWidget* arrow, bool down) {
    if (arrow == nullptr) return;
    // The corners run bottom left, top left, top right, bottom right, the order in which
    // ImageWidget::Draw pairs them with the screen. For the down arrow u runs from 0.5 to 1, for
    // the up arrow from 0 to 0.5.
    const float u0 = down ? 0.5f : 0.0f;
    const float u1 = down ? 1.0f : 0.5f;
    const float corners[4][2] = {{u0, 1.0f}, {u0, 0.5f}, {u1, 0.5f}, {u1, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        arrow->corners[i][0] = corners[i][0];
        arrow->corners[i][1] = corners[i][1];
    }
}

namespace {

BoxWidget* BlackBar(Widget* parent, float x, float y, float width, float height) {
    BoxWidget* bar = CreateBoxWidget(parent);
    PlaceWidget(bar, x, y, width, height);
    bar->colour = 0xFF000000u;
    return bar;
}

}  // namespace

// ---- Box ------------------------------------------------------------------------

BoxWidget::BoxWidget(UiRoot* rootIn, Widget* parentIn) : Widget(rootIn, parentIn) {}

void BoxWidget::Draw(PainterInterface& painter) {
    const float r[4] = {drawn.x, drawn.y, drawn.x + drawn.width, drawn.y + drawn.height};
    if (solid) {
        painter.InvertRect(r, colour);
    } else {
        painter.FillRoundedRect(r, edge::kAll, radius, feather, segments, colour);
    }
    DrawChildren(painter);
}

BoxWidget* CreateBoxWidget(Widget* parent) {
    if (parent == nullptr) return nullptr;
    auto* box = new BoxWidget(parent->root, parent);
    box->colour = 0x80202020u;
    return box;
}

// ---- Background -----------------------------------------------------------------

BackgroundWidget::BackgroundWidget(Widget* parentIn, const BackgroundDesc& desc, bool teamIcon)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {
    PlaceWidget(this, 0.0f, 0.0f, 1280.0f, 720.0f);
    // Read once, so that the backdrop and the black bars below are decided from the same answer
    // even if it changes meanwhile.
    const bool raceLoaded = RaceReady.load(std::memory_order_acquire) != 0;
    if (!raceLoaded || desc.keepBackdrop) {
        CreateImageWidget(this, 0.0f, 0.0f, 1280.0f, 720.0f, "BGrounds\\HTG.tga");
        if (root != nullptr && root->raceMenu != nullptr) {
            ++root->raceMenu->BackgroundCount;
            // Remembers that this widget raised the counter, so that the destructor lowers it only
            // then; a background that lets the race show must leave it alone.
            counted = true;
        }
    }
    if (raceLoaded) {
        const float a = root != nullptr ? root->screenAspect : kDesignAspect;
        if (a < kDesignAspect) {
            // On a screen narrower than 16:9 the visible height exceeds 720, with half the excess
            // above and half below. At 4:3 the height is 960, so e is 120 and the bars cover y
            // from -120 to 0 and from 720 to 840.
            const float e = (kDesignAspect / a * 720.0f - 720.0f) / 2.0f;
            BlackBar(this, 0.0f, -e, 1280.0f, e);
            BlackBar(this, 0.0f, 720.0f, 1280.0f, e);
        } else if (a > kDesignAspect) {
            // On a wider screen the excess is in the width: an aspect of 2.0 gives 2.0 * 0.5625 *
            // 1280 = 1440, so each side bar is 80 wide.
            const float e = (a * 0.5625f * 1280.0f - 1280.0f) / 2.0f;
            BlackBar(this, -e, 0.0f, e, 720.0f);
            BlackBar(this, 1280.0f, 0.0f, e, 720.0f);
        }
    }
    auto* holder = new Widget(root, this);
    PlaceWidget(holder, 0.0f, 0.0f, 1280.0f, 720.0f);
    CreateImageWidget(holder, 0.0f, 0.0f, 1280.0f, 720.0f, "BGrounds\\Overlay.tga")->id =
        kBackgroundOverlayId;
    ImageWidget* ring = CreateImageWidget(holder, 27.0f, 6.0f, 275.0f, 275.0f, "BGrounds\\kreisstuecke.tga");
    auto* spin = new BackgroundSpinAnimator;
    spin->rate = 0.6f;
    spin->initialAngle = root != nullptr ? root->backgroundAngle : 0.0f;
    ring->AddAnimator(spin);
    CreateImageWidget(holder, 730.0f, 0.0f, 550.0f, 442.0f, "BGrounds\\Kreiselement.tga")->id =
        kBackgroundRingPieceId;
    if (teamIcon)
        CreateImageWidget(holder, 62.0f, 60.0f, 371.0f, 618.0f, "BGrounds\\Team_Icon.tga")->id =
            kBackgroundTeamIconId;
    if (desc.title != nullptr) {
        TextLabel* title = CreateTextLabel(holder, 1110.0f, 47.0f, 0.0f, 70.0f, "Fonts\\VecFontNu_B.vtf",
                                           desc.title, 0xFFF2DAA8u);
        title->textFlags = 0x12;
        FitLabelToText(title);
    }
}

BackgroundWidget::~BackgroundWidget() {
    if (counted && root != nullptr && root->raceMenu != nullptr) --root->raceMenu->BackgroundCount;
}

BackgroundWidget* CreateBackground(Widget* parent, const BackgroundDesc& desc, bool teamIcon) {
    if (parent == nullptr) return nullptr;
    return new BackgroundWidget(parent, desc, teamIcon);
}

// ---- Letterbox ------------------------------------------------------------------

void ShowLetterbox(UiRoot* root, bool show) {
    if (root == nullptr) return;
    if (std::this_thread::get_id() != root->mainThread) {
        // The tree belongs to its own thread: the request waits for its frame.
        root->pendingLetterbox.store(show ? 1 : 0, std::memory_order_release);
        return;
    }
    // The aspect is fixed by the first request on the tree's thread, so a later change of the
    // screen aspect does not move the bars' places.
    if (!root->letterboxAspectKnown) {
        root->letterboxAspect = root->screenAspect;
        root->letterboxAspectKnown = true;
    }
    const float aspect = root->letterboxAspect;
    if (aspect > kDesignAspect) return;
    Widget* top = root->topWidget;
    if (top == nullptr) return;
    // The bars are 100 high and sit at the real screen edges. At 4:3, e is 120: the shown tops are
    // -120 and 740, the hidden ones -220 and 840, just outside the screen.
    const float e = aspect < kDesignAspect ? (kDesignAspect / aspect * 720.0f - 720.0f) / 2.0f : 0.0f;
    const float shownY[2] = {-e, 620.0f + e};
    const float hiddenY[2] = {-e - 100.0f, 720.0f + e};
    const uint32_t ids[2] = {kLetterboxTopId, kLetterboxBottomId};
    Widget* bars[2];
    for (int i = 0; i < 2; ++i) {
        bars[i] = top->FindById(ids[i]);
        // A missing bar is made directly in the place and colour of the requested state, before
        // the check below, so both pointers are valid when the animators are added.
        if (bars[i] != nullptr) continue;
        BoxWidget* bar = CreateBoxWidget(top);
        bar->id = ids[i];
        PlaceWidget(bar, 0.0f, show ? shownY[i] : hiddenY[i], 1280.0f, 100.0f);
        bar->SetColour(show ? 0xFF000000u : 0u);
        bars[i] = bar;
    }
    if (show == root->letterboxShown) return;
    for (int i = 0; i < 2; ++i) {
        bars[i]->AddAnimator(CreateMoveAnimator(0.0f, show ? shownY[i] : hiddenY[i], 1.0f));
        bars[i]->AddAnimator(CreateColourFadeAnimator(show ? 0xFF000000u : 0u, 1.0f));
    }
    root->letterboxShown = show;
    if (root->raceMenu != nullptr) root->raceMenu->LetterboxShown = show ? 1 : 0;
}

void TakeLetterboxRequest(UiRoot* root) {
    if (root == nullptr) return;
    // Taking the request and resetting it to -1 is one atomic step, so a request stored at the
    // same moment is not lost. The slot holds one value: of several requests the last wins.
    const int32_t request = root->pendingLetterbox.exchange(-1, std::memory_order_acq_rel);
    if (request >= 0) ShowLetterbox(root, request != 0);
}

// ---- Small operations -----------------------------------------------------------

void FitLabelToText(TextLabel* label) {
    if (label == nullptr) return;
    const bool multiLine = (label->textFlags & text_flag::kMultiLine) != 0;
    const bool wrap = (label->textFlags & text_flag::kWrap) != 0;
    const TextExtent extent = MeasureText(label->font, label->glyphFont, label->text.c_str(), label->textSize,
                                          multiLine, wrap ? label->layout.width : 0.0f);
    const float width = wrap ? label->layout.width : extent.width;
    const float height = extent.height;
    float x = label->layout.x;
    float y = label->layout.y;
    switch (label->textFlags & text_flag::kAlignMask) {
        case text_flag::kCentre:
            // Moving the left edge by half the spare width keeps the middle in place: x 100, width
            // 200 and a text 80 wide give x 160, and the middle remains at 200. With a layout
            // width of 0 the spare is negative and the label grows to both sides.
            x = label->layout.x + (label->layout.width - width) / 2.0f;
            break;
        case text_flag::kRight:
            x = label->layout.x + label->layout.width - width;
            break;
        default:
            break;
    }
    switch (label->textFlags & text_flag::kVerticalMask) {
        case text_flag::kVerticalCentre:
            y = label->layout.y + (label->layout.height - height) / 2.0f;
            break;
        case text_flag::kBottom:
            y = label->layout.y + label->layout.height - height;
            break;
        default:
            break;
    }
    PlaceWidget(label, x, y, width, height);
}

void SetWidgetVisible(Widget* widget, bool on) {
    if (widget == nullptr) return;
    if (on) {
        widget->flags |= widget_flag::kVisible;
    } else {
        widget->flags &= ~widget_flag::kVisible;
    }
}

void WrapIncrement(WrapSelector& selector) {
    if (selector.count <= 1) return;
    // Correcting by count once is enough, because a step is one and the index is expected within 0
    // to count - 1: with 5 entries, 4 goes to 0, and WrapDecrement takes 0 to 4.
    if (++selector.index >= selector.count) selector.index -= selector.count;
}

void WrapDecrement(WrapSelector& selector) {
    if (selector.count <= 1) return;
    if (--selector.index < 0) selector.index += selector.count;
}

int32_t WrapStep(int32_t index, int32_t count, bool back) {
    WrapSelector selector{index, count};
    if (back) {
        WrapDecrement(selector);
    } else {
        WrapIncrement(selector);
    }
    return selector.index;
}

}  // namespace bm
