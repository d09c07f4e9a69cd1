#pragma once
// What the selection pages (car, track, garage) share: the rows of their
// lists (a label per entry, a lock glyph and dimmed colours for a locked
// one), the two pulsing arrows beside the heading, the four value bars of a
// car, and moving a widget sideways.

#include <array>
#include <cstdint>
#include <string>

namespace bm {

class BoxWidget;
class FrameBox;
class FrameBoxItemSource;
class ImageWidget;
class TextLabel;
class Widget;

inline constexpr uint32_t kSelectionRowColour = 0xFFC7A76Cu;

// A list row: the text (with " ${Schloss}" appended when locked) in the bold
// menu font, 42 units high, released or locked colours.
TextLabel* CreateSelectionRow(FrameBox* box, float x, float y, float width, float height, std::string text,
                              bool released);
// A 40 x 40 pulsing arrow of "Icons\Arrows.tga" (left or right quarter).
ImageWidget* CreateSelectionArrow(Widget* parent, float x, float y, bool right);
// The two arrows beside a heading (72 units left of it, 32 right of it,
// centred on its height) under the holder.
void CreateHeadingArrows(Widget* holder, const TextLabel* heading, ImageWidget*& left, ImageWidget*& right);
// The arrows (either may be null) follow the heading's text once it changed.
void MoveHeadingArrows(const TextLabel* heading, ImageWidget* left, ImageWidget* right);
// The list of a selection page under the holder: a frame box of the
// source's rows, 10 of 36 units shown, 500 wide, identifiers from 1, at
// (609, 200), opening on the item; its corners fly in with intro. The box
// takes the focus. Null when it cannot be made.
FrameBox* CreateSelectionList(Widget* holder, FrameBoxItemSource& source, int32_t itemCount,
                              int32_t initialSelection, bool intro);
// The four value bars of a car left of the preview: per bar a label, a dark
// frame and a light fill of (value / maximum) x 240 units, then a white line
// below them. A value above its maximum fills past the frame.
struct CarValueBars {
    static constexpr float kMaxima[4] = {352.0f, 0.5f, 2.2f, 9453.0f};
    static constexpr const char* kLabels[4] = {"[170]", "[168]", "[169]", "[1185]"};

    // Destroys the bars shown before, then makes the bars of the values
    // under the page.
    void Show(Widget* page, const std::array<float, 4>& values);

    std::array<TextLabel*, 4> labels{};
    std::array<BoxWidget*, 4> frames{};
    std::array<BoxWidget*, 4> fills{};
    ImageWidget* line = nullptr;
};

// Waits in 10 ms steps until no loading thread runs (LoaderBusy clear): the
// car pages leave, and fill the race setup, only after a preview load.
void WaitForLoaderThread();

// The layout and drawn x.
void MoveWidgetX(Widget* widget, float x);

}  // namespace bm
