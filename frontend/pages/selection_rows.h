#pragma once
// What the selection pages (car, track) share: the rows of their lists
// (a label per entry, a lock glyph and dimmed colours for a locked one), the
// two pulsing arrows beside the heading, and moving a widget sideways.

#include <cstdint>
#include <string>

namespace bm {

class FrameBox;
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
// The layout and drawn x.
void MoveWidgetX(Widget* widget, float x);

}  // namespace bm
