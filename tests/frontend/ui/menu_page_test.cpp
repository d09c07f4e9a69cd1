// The menu page base: moving the current item with the direction keys,
// taking the focus, and losing the current item.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ui/menu_page.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {
namespace {

// A menu item (a button, a list entry); disabled items are not Selectable.
class Item final : public Widget {
public:
    Item(Widget* parentIn, bool enabled, bool horizontal = false) : Widget(parentIn->root, parentIn) {
        if (enabled) flags |= widget_flag::kSelectable;
        if (horizontal) flags |= widget_flag::kHorizontal;
    }
    // True for disabled items too, and this sets them apart from a label, which is a plain Widget:
    // the direction keys pass over a disabled item but stop at a label.
    bool CanSelect() override { return true; }
};

class ShowPage final : public MenuPage {
public:
    using MenuPage::MenuPage;
    // This alone makes the page ignore keys and take no current item when it gets the focus.
    bool AcceptsInput() override { return false; }
};

class MenuPageTest : public ::testing::Test {
protected:
    MenuPageTest() {
        // Linked before any widget exists, so the whole tree is built on a root that already has
        // its input.
        root_.LinkInput(&input_);
        top_ = new Widget(&root_, nullptr);
    }
    // Runs before the members are destroyed, so the widgets go while root_ and input_ still exist.
    // It also removes pages left behind when an ASSERT ends a test early.
    ~MenuPageTest() override { Widget::Destroy(top_); }

    UiInput input_;
    UiRoot root_;
    Widget* top_;
};

// Each case builds a page from its layout, puts the current item at "from" by hand, sends one key
// and checks where the current item and its focus flag end up.
TEST_F(MenuPageTest, TheNavigationTable) {
    struct Case {
        const char* what;
        std::vector<int> layout;  // 1 item, 0 disabled item, 2 label, 3 horizontal item
        int from;
        int32_t key;
        int to;  // -1: stays
    };
    const Case cases[] = {
        {"down to the next", {1, 1, 1}, 0, ui_key::kDown, 1},
        {"down on the last does nothing", {1, 1, 1}, 2, ui_key::kDown, -1},
        {"up on the first does nothing", {1, 1, 1}, 0, ui_key::kUp, -1},
        {"up to the previous", {1, 1, 1}, 2, ui_key::kUp, 1},
        {"a label between two items blocks", {1, 2, 1}, 0, ui_key::kDown, -1},
        {"a disabled item is skipped", {1, 0, 1}, 0, ui_key::kDown, 2},
        {"right moves nothing from a vertical item", {1, 1}, 0, ui_key::kRight, -1},
        {"right moves from a horizontal item", {3, 3}, 0, ui_key::kRight, 1},
        {"down also moves from a horizontal item", {3, 3}, 0, ui_key::kDown, 1},
        {"left moves back from a horizontal item", {3, 3}, 1, ui_key::kLeft, 0},
        {"confirm is the page's own", {1, 1}, 0, ui_key::kConfirm, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* page = new MenuPage(top_);
        std::vector<Widget*> widgets;
        for (int kind : c.layout) {
            // Kind 2 is a plain Widget. The rest are Items: 0 is not selectable, 1 is, and 3 is
            // both selectable and horizontal.
            Widget* w = kind == 2 ? new Widget(&root_, page) : new Item(page, kind != 0, kind == 3);
            widgets.push_back(w);
        }
        input_.SetFocus(0, page);
        // The focus lands on the first selectable item, so each layout must begin with kind 1 or
        // 3.
        ASSERT_EQ(page->currentItem, widgets[0]);
        // Start from the case's item.
        widgets[0]->flags &= ~widget_flag::kFocused;
        // Writing currentItem directly does not move the focus flag, so the flag is cleared on the
        // first widget above and set on the new one below. Otherwise two items would be lit at
        // once.
        page->currentItem = widgets[static_cast<size_t>(c.from)];
        page->currentItem->flags |= widget_flag::kFocused;
        page->OnKey(c.key, 0);
        // With -1 the expected item is the starting one.
        Widget* expected = widgets[static_cast<size_t>(c.to >= 0 ? c.to : c.from)];
        EXPECT_EQ(page->currentItem, expected);
        EXPECT_TRUE(expected->Has(widget_flag::kFocused));
        if (c.to >= 0) {
            EXPECT_FALSE(widgets[static_cast<size_t>(c.from)]->Has(widget_flag::kFocused));
            EXPECT_EQ(page->lastNavigationKey, c.key);
        }
        Widget::Destroy(page);
    }
}

TEST_F(MenuPageTest, ThePageHandsItsFocusToTheFirstSelectableItem) {
    auto* page = new MenuPage(top_);
    new Widget(&root_, page);  // a label
    auto* disabled = new Item(page, false);
    auto* first = new Item(page, true);
    input_.SetFocus(0, page);
    // Taking the focus passes over both the label and the disabled item, whereas a direction key
    // would stop at the label.
    EXPECT_EQ(page->currentItem, first);
    EXPECT_TRUE(first->Has(widget_flag::kFocused));
    EXPECT_FALSE(disabled->Has(widget_flag::kFocused));
}

TEST_F(MenuPageTest, APageThatOnlyShowsIgnoresKeysAndTakesNoItem) {
    auto* page = new ShowPage(top_);
    new Item(page, true);
    new Item(page, true);
    input_.SetFocus(0, page);
    // Both items are selectable, so it is the page that refuses them.
    EXPECT_EQ(page->currentItem, nullptr);
    page->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(page->currentItem, nullptr);
}

TEST_F(MenuPageTest, DestroyingTheCurrentItemLeavesNoCurrentItem) {
    auto* page = new MenuPage(top_);
    auto* a = new Item(page, true);
    auto* b = new Item(page, true);
    input_.SetFocus(0, page);
    ASSERT_EQ(page->currentItem, a);
    Widget::Destroy(a);
    // The page must drop its pointer when the item goes, or the key below would reach a destroyed
    // widget.
    EXPECT_EQ(page->currentItem, nullptr);
    page->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(page->currentItem, nullptr) << "nothing until the page gains the focus again";
    input_.SetFocus(0, page);
    EXPECT_EQ(page->currentItem, b);
}

TEST_F(MenuPageTest, PagesReplaceEachOtherAndTheFocusEndsOnTheNewPage) {
    auto* first = new MenuPage(top_);
    new Item(first, true);
    input_.SetFocus(0, first);
    // The handler of the first page: the next page under the top, then the
    // first page ends itself.
    auto* second = new MenuPage(top_);
    auto* item = new Item(second, true);
    // Given before the first page is destroyed, so its removal must not take the focus away from
    // the new page. No slot number is named, yet the focus ends in slot 0.
    input_.SetFocus(-1, second);
    Widget::Destroy(first);
    EXPECT_EQ(top_->firstChild, second);
    EXPECT_EQ(input_.focus[0], second);
    EXPECT_EQ(second->currentItem, item);
}

}  // namespace
}  // namespace bm
