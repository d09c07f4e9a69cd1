// The frame box and the title bar: the window that follows the selection,
// the scroll bar's thumb, focus handed to the selected item, keys at the
// ends leaving the box, empty rows of a source, and the corners.

#include <gtest/gtest.h>

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "tests/frontend/ui/widget_kit.h"

namespace bm {
namespace {

using FrameBoxTest = test::WidgetKitTest;

// A source of plain widgets, with ids counting from 100 and rows 40 units high, so that the
// expected places can be worked out by hand.
class Rows final : public FrameBoxItemSource {
public:
    Rows(int32_t count, int32_t rows, int32_t selected) {
        itemCount = count;
        visibleRows = rows;
        initialSelection = selected;
        firstId = 100;
        itemWidth = 300.0f;
        rowHeight = 40.0f;
    }
    // The new widget becomes a child of the box. Layout and drawn start equal, so an item stands
    // at its place from the first frame.
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override {
        if (index == missing) return nullptr;
        auto* w = new Widget(box->root, box);
        w->layout = w->drawn = {x, y, width, height};
        return w;
    }
    // No item has the index -1, so by default an item is made for each row.
    int32_t missing = -1;
};

// The window opens with the selection in its last row: 7 - 5 + 1 = 3, so items 3 to 7 show. Item 7
// then lies at (7 - 3) * 40 = 160. Items are hidden above and below the window, so both arrows
// pulse.
TEST_F(FrameBoxTest, TwelveItemsInFiveRowsOpenOnTheWindowThatEndsAtTheSelection) {
    Rows rows(12, 5, 7);
    FrameBox* box = CreateFrameBox(top_, rows);
    EXPECT_EQ(box->selection, 7);
    EXPECT_EQ(box->firstVisible, 3);
    EXPECT_FLOAT_EQ(box->layout.height, 200.0f);
    for (int32_t i = 0; i < 12; ++i) {
        const bool inside = i >= 3 && i <= 7;
        EXPECT_EQ(box->items[static_cast<size_t>(i)]->Has(widget_flag::kVisible), inside) << i;
        EXPECT_EQ(box->items[static_cast<size_t>(i)]->id, 100u + static_cast<uint32_t>(i));
    }
    EXPECT_FLOAT_EQ(box->items[3]->layout.y, 0.0f);
    EXPECT_FLOAT_EQ(box->items[7]->layout.y, 160.0f);
    ASSERT_TRUE(box->HasScrollBar());
    EXPECT_TRUE(box->scrollBar.upPulse->on);
    EXPECT_TRUE(box->scrollBar.downPulse->on);
}

TEST_F(FrameBoxTest, TheThumbOfTwentyItemsInFiveRowsIsAQuarterAndReachesTheBottom) {
    // The thumb keeps 3 units from each end of the track, leaving 128 - 2 * 3 = 122 to move in.
    // Five rows of twenty give a height of 30.5, starting at 36 + 3 = 39.
    const ThumbPlace top = PlaceScrollThumb(36.0f, 128.0f, 5, 20, 0);
    EXPECT_FLOAT_EQ(top.height, 122.0f * 5.0f / 20.0f);
    EXPECT_FLOAT_EQ(top.y, 39.0f);
    // 15 is the last possible first row, 20 - 5. The thumb starts at 39 + 122 * 15 / 20 = 130.5
    // and ends at 161, the bottom of its range.
    const ThumbPlace bottom = PlaceScrollThumb(36.0f, 128.0f, 5, 20, 15);
    EXPECT_FLOAT_EQ(bottom.y + bottom.height, 36.0f + 3.0f + 122.0f);

    Rows rows(20, 5, 19);
    FrameBox* box = CreateFrameBox(top_, rows);
    EXPECT_EQ(box->firstVisible, 15);
    EXPECT_FLOAT_EQ(box->scrollBar.track->layout.height, 200.0f - 72.0f);
    EXPECT_FLOAT_EQ(box->scrollBar.thumb->layout.y + box->scrollBar.thumb->layout.height,
                    box->scrollBar.track->layout.y + 3.0f + 122.0f);
    // The last item is in view, so nothing is left to scroll down to.
    EXPECT_FALSE(box->scrollBar.downPulse->on);
}

TEST_F(FrameBoxTest, FocusGivenToTheBoxReachesTheSelectedItemAndDownScrollsTheWindow) {
    Rows rows(12, 5, 4);
    FrameBox* box = CreateFrameBox(top_, rows);
    input_.SetFocus(0, box);
    EXPECT_EQ(input_.focus[0], box->items[4]);
    // Selection 4 fills the last row of a window that starts at 0. Moving to 5 shifts the window
    // by a single row, to 1 through 5, so item 0 is hidden and item 5 takes the bottom place at
    // 160.
    box->items[4]->OnKey(ui_key::kDown, 0);  // the item passes it to the box
    EXPECT_EQ(box->selection, 5);
    EXPECT_EQ(box->firstVisible, 1);
    EXPECT_EQ(input_.focus[0], box->items[5]);
    EXPECT_FALSE(box->items[0]->Has(widget_flag::kVisible));
    EXPECT_TRUE(box->items[5]->Has(widget_flag::kVisible));
    EXPECT_FLOAT_EQ(box->items[5]->layout.y, 160.0f);
    EXPECT_FLOAT_EQ(box->items[1]->layout.y, 0.0f);
    EXPECT_TRUE(box->scrollBar.upPulse->on);
}

TEST_F(FrameBoxTest, UpOnTheFirstItemLeavesTheSelectionAndGoesToTheParent) {
    struct Page : Widget {
        using Widget::Widget;
        // Records the key instead of passing it on, which shows that the box handed it to its
        // parent.
        void OnKey(int32_t key, int32_t) override { keys.push_back(key); }
        std::vector<int32_t> keys;
    };
    auto* page = new Page(root_.get(), top_);
    Rows rows(3, 5, 0);
    FrameBox* box = CreateFrameBox(page, rows);
    EXPECT_FALSE(box->HasScrollBar()) << "every item fits";
    // The selection does not wrap to the last item: at 0 the box leaves it alone and lets the key
    // go on, exactly once.
    box->OnKey(ui_key::kUp, 0);
    EXPECT_EQ(box->selection, 0);
    ASSERT_EQ(page->keys.size(), 1u);
    EXPECT_EQ(page->keys[0], ui_key::kUp);
}

TEST_F(FrameBoxTest, AnItemTheSourceDidNotMakeIsSkipped) {
    Rows rows(6, 3, 0);
    rows.missing = 3;
    FrameBox* box = CreateFrameBox(top_, rows);
    // The missing item keeps its place as a null entry, so later items keep their indices, and
    // code that walks items has to check for null.
    EXPECT_EQ(box->items[3], nullptr);
    for (int i = 0; i < 5; ++i)
        box->OnKey(ui_key::kDown, 0);  // through the empty row and on
    EXPECT_EQ(box->selection, 5);
    EXPECT_EQ(input_.focus[0], box->items[5]);
    for (int i = 0; i < 5; ++i)
        box->OnKey(ui_key::kUp, 0);
    EXPECT_EQ(box->firstVisible, 0);
    // Runs the widgets' update with the null entry still in the list.
    Step(0.1f);
}

TEST_F(FrameBoxTest, CornersSitAtTheItemWidthAndFlyInFromOutside) {
    Rows rows(3, 5, 0);
    rows.corners = true;
    rows.intro = true;
    FrameBox* box = CreateFrameBox(top_, rows);
    std::vector<ImageWidget*> corners;
    // The items are plain widgets and three items in five rows need no scroll bar, so the cast
    // picks out the corner images alone, in child order: four shadows, then four faces.
    for (Widget* w = box->firstChild; w != nullptr; w = w->nextSibling)
        if (auto* image = dynamic_cast<ImageWidget*>(w)) corners.push_back(image);
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_FLOAT_EQ(corners[5]->drawn.x, 265.0f + 100.0f) << "the face's top right starts further out";
    // The intro displaces only the drawn place; after 0.4 s the layout is checked. Indices 1 and 5
    // are the shadow and face of the same corner, so the shadow's x is 265 + 8 = 273.
    Step(0.4f);
    EXPECT_FLOAT_EQ(corners[5]->layout.x, 265.0f);
    EXPECT_FLOAT_EQ(corners[1]->layout.x, 273.0f) << "the shadow is moved by (8, 6)";
    EXPECT_EQ(corners[1]->colour, 0xC0000000u);
    EXPECT_EQ(corners[5]->colour, 0xFFC0C0C0u);
}

TEST_F(FrameBoxTest, TheTitleBarPutsItsPartsBesideItAndAnimatesThemByIndex) {
    TitleBar* bar = CreateTitleBar(top_, 600.0f, 40.0f);
    float at[2];
    bar->GetPartPosition(at, 0);
    EXPECT_FLOAT_EQ(at[0], 345.0f);
    EXPECT_FLOAT_EQ(at[1], 33.0f);
    bar->GetPartPosition(at, 1);
    EXPECT_FLOAT_EQ(at[0], 602.0f);
    // There are parts 0 and 1 only. For index 2 the output is set to 0, not left at the 602 of the
    // call before.
    bar->GetPartPosition(at, 2);
    EXPECT_FLOAT_EQ(at[0], 0.0f);
    // The parts are siblings of the bar, not its children, so their places are worked out from the
    // bar's position: 600 - 255 = 345 and 40 - 7 = 33 for part 0.
    EXPECT_EQ(bar->parts[0]->parent, top_);
    auto* move = CreateMoveAnimator(0, 0, 1);
    // A refused animator stays with the caller, which is why the same one can be added to part 0
    // next.
    EXPECT_EQ(bar->AddPartAnimator(move, 2), nullptr);
    EXPECT_EQ(bar->AddPartAnimator(move, 0), move);
    EXPECT_EQ(move->target, bar->parts[0]);
}

}  // namespace
}  // namespace bm
