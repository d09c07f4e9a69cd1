// The car page's column of paint swatches: its places, the lit frame that
// follows the colour both ways round, and a hidden column that takes no keys.

#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/ui/car_list_widget.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/ui_root.h"
#include "frontend/ui/widget.h"

namespace bm {
namespace {

// The palette index whose frame is lit; -1 none, -2 more than one.
int32_t LitFrame(const CarListWidget& list) {
    // The first lit frame stores its index and a second turns the result into -2, which further
    // lit frames cannot change back. Items alternate frame and swatch, so palette index i has its
    // frame at 2 * i.
    int32_t lit = -1;
    for (int32_t i = 0; i < list.paletteCount; ++i) {
        if (!list.items[static_cast<size_t>(2 * i)]->Has(widget_flag::kFocused)) continue;
        lit = lit == -1 ? i : -2;
    }
    return lit;
}

class CarListTest : public ::testing::Test {
protected:
    // Destroying the top widget takes the list with it. This runs before the fixture's members are
    // destroyed, so root_ is still alive.
    void TearDown() override { Widget::Destroy(top_); }
    // Declaration order matters: the top widget is built with the root's address, and the list
    // with the top widget.
    UiRoot root_;
    Widget* top_ = new Widget(&root_, nullptr);
    CarListWidget* list_ = CreateCarListWidget(top_);
};

TEST_F(CarListTest, TenSwatchesWithTheFirstFrameLit) {
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(CreateCarListWidget(nullptr), nullptr);
    for (int32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const BoxWidget* frame = list_->items[static_cast<size_t>(2 * i)];
        const BoxWidget* swatch = list_->items[static_cast<size_t>(2 * i + 1)];
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(swatch, nullptr);
        EXPECT_EQ(swatch->parent, list_);
        EXPECT_FLOAT_EQ(swatch->layout.x, 121.0f);
        EXPECT_FLOAT_EQ(swatch->layout.y, 150.0f + 30.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(swatch->layout.width, 20.0f);
        EXPECT_EQ(swatch->colour, list_->palette[i]);
        // The frame reaches 2 units beyond the swatch on each side: x is 121 - 2 = 119 and the
        // width is 20 + 2 * 2 = 24.
        EXPECT_FLOAT_EQ(frame->layout.x, 119.0f);
        EXPECT_FLOAT_EQ(frame->layout.y, swatch->layout.y - 2.0f);
        EXPECT_FLOAT_EQ(frame->layout.width, 24.0f);
        EXPECT_EQ(frame->colour, 0x80000000u);
    }
    // Item 19 is the swatch of the last colour, index 9: 150 + 30 * 9 = 420.
    EXPECT_FLOAT_EQ(list_->items[19]->layout.y, 420.0f);
    EXPECT_EQ(LitFrame(*list_), 0);
}

TEST_F(CarListTest, PageKeysStepTheLitFrameRoundBothWays) {
    struct Step {
        int32_t key;
        int32_t index;
    };
    // The rows depend on each other, as each key starts from the index the row before left. From
    // 0, Page Up wraps to 9 and Page Down returns to 0; Confirm and Down leave the index at 1.
    const Step steps[] = {
        {ui_key::kPageUp, 9},  {ui_key::kPageDown, 0}, {ui_key::kPageDown, 1},
        {ui_key::kConfirm, 1}, {ui_key::kDown, 1},     {ui_key::kPageUp, 0},
    };
    for (const Step& step : steps) {
        list_->OnKey(step.key, 0);
        EXPECT_EQ(list_->index, step.index) << step.key;
        EXPECT_EQ(LitFrame(*list_), step.index) << step.key;
    }
    list_->SetIndex(9);
    list_->OnKey(ui_key::kPageDown, 0);
    EXPECT_EQ(LitFrame(*list_), 0) << "from the last colour to the first";
    // Valid indices run from 0 to 9, so 10 is just past the end and leaves both the index and the
    // lit frame at 0.
    list_->SetIndex(10);
    EXPECT_EQ(list_->index, 0) << "no such colour";
    EXPECT_EQ(LitFrame(*list_), 0);
}

// Hiding puts out the lit frame but keeps the chosen index.
TEST_F(CarListTest, AHiddenColumnIgnoresTheKeys) {
    list_->SetIndex(4);
    list_->SetVisible(false);
    EXPECT_FALSE(list_->IsVisible());
    EXPECT_EQ(LitFrame(*list_), -1);
    list_->OnKey(ui_key::kPageUp, 0);
    list_->OnKey(ui_key::kPageDown, 0);
    EXPECT_EQ(list_->index, 4);
    EXPECT_EQ(LitFrame(*list_), -1);
    list_->SetVisible(true);
    // Stepping goes on from the kept index, 4 to 5, and lights that frame again.
    list_->Next();
    EXPECT_EQ(list_->index, 5);
    EXPECT_EQ(LitFrame(*list_), 5);
}

}  // namespace
}  // namespace bm
