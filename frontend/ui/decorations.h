#pragma once
// What every page is dressed in: the box widget (a rounded or inverting
// rectangle), the full-screen page background with its turning ring and
// title, the letterbox bars, and the small shared operations of the pages
// (fitting a label to its text, visibility, wrapping selectors).

#include <cstdint>

#include "frontend/ui/widget.h"

namespace bm {

class ImageWidget;
class TextLabel;

// The display aspect the pages are designed for.
inline constexpr float kDesignAspect = 16.0f / 9.0f;
// Menu items: their colour, dimmed colour and font.
inline constexpr uint32_t kMenuItemColour = 0xFFC7A76Cu;
inline constexpr uint32_t kDimmedItemColour = 0xFF726856u;
inline constexpr const char* kMenuBoldFont = "Fonts\\VecFontNu_B.vtf";

// Sets the layout and the drawn rectangle alike.
void PlaceWidget(Widget* widget, float x, float y, float width, float height);
// The scroll arrows are the two lower quarters of "Icons\Arrows.tga".
void SetScrollArrowCorners(ImageWidget* arrow, bool down);

class BoxWidget : public Widget {
public:
    BoxWidget(UiRoot* root, Widget* parent);
    // Solid: the drawn rectangle inverts what lies below in the colour;
    // otherwise a rounded rectangle with all four edges.
    void Draw(PainterInterface& painter) override;
    float radius = 0.0f;
    float feather = 0.0f;
    int32_t segments = 0;
    bool solid = false;
};

// A box under the parent: colour 0x80202020, square, not solid.
BoxWidget* CreateBoxWidget(Widget* parent);

// Widget identifiers inside a page background.
inline constexpr uint32_t kBackgroundOverlayId = 7320;
inline constexpr uint32_t kBackgroundRingPieceId = 7321;
inline constexpr uint32_t kBackgroundTeamIconId = 7322;
// The letterbox bars: 'bar1' (top) and 'bar2' (bottom).
inline constexpr uint32_t kLetterboxTopId = 0x62617231u;
inline constexpr uint32_t kLetterboxBottomId = 0x62617232u;

struct BackgroundDesc {
    const char* title = nullptr;  // the page title (a text or a "[n]" reference), or none
    bool keepBackdrop = false;    // hide a loaded race behind the backdrop too
};

// The full-screen background of a page: the backdrop picture (unless a
// race is loaded and the page lets it show), black side bars outside the
// 16:9 area over a race, the overlay, the turning ring, the ring piece,
// the team icon and the title. While a background shows the backdrop the
// race frame is skipped.
class BackgroundWidget : public Widget {
public:
    BackgroundWidget(Widget* parent, const BackgroundDesc& desc, bool teamIcon);
    ~BackgroundWidget() override;
    bool counted = false;  // added itself to the background count
};

BackgroundWidget* CreateBackground(Widget* parent, const BackgroundDesc& desc, bool teamIcon);

// Slides the two letterbox bars in or out (a second request of the state
// last asked for only makes missing bars). At a display wider than 16:9
// it does nothing. From another thread than the widget tree's, the request
// is handed to the tree's next frame (TakeLetterboxRequest).
void ShowLetterbox(UiRoot* root, bool show);
// On the tree's thread: carries out a request another thread left.
void TakeLetterboxRequest(UiRoot* root);

// Resizes a label to its measured text, keeping its alignment anchor (the
// width stays when it wraps).
void FitLabelToText(TextLabel* label);

void SetWidgetVisible(Widget* widget, bool on);

// {index, count}: stepped with wrap-around when count is above 1.
struct WrapSelector {
    int32_t index = 0;
    int32_t count = 0;
};
void WrapIncrement(WrapSelector& selector);
void WrapDecrement(WrapSelector& selector);
// The index one back (or one on) in a ring of count entries: the pages'
// left and right keys stepping through their classes and sceneries.
int32_t WrapStep(int32_t index, int32_t count, bool back);

}  // namespace bm
