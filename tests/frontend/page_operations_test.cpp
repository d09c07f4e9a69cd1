// The pages' shared operations: the button column's places and focus, the
// page title, the loading hints' rotation per category, and the bounded
// formatter.

#include "frontend/page_operations.h"

#include <gtest/gtest.h>

#include "frontend/game_options.h"
#include "frontend/ui/image_widgets.h"
#include "tests/frontend/ui/widget_kit.h"

namespace bm {
namespace {

using PageOperationsTest = test::WidgetKitTest;

TEST_F(PageOperationsTest, TheButtonColumnStepsByItsEntriesHeightsAndFocusesTheFirst) {
    const ButtonEntry entries[] = {{"[134]", 11, 30.0f}, {"[135]", 12, 30.0f}, {"[28]", 13, 60.0f}};
    auto* page = new Widget(root_.get(), top_);
    CreateButtonColumn(page, entries, 3, 0.0f);
    // Each entry starts 1.2 times the previous entry's height further down: 180, then 30 x 1.2 =
    // 36 more, twice. The third entry's own height of 60 does not move it.
    const float ys[] = {180.0f, 216.0f, 252.0f};
    for (int i = 0; i < 3; ++i) {
        auto* label = dynamic_cast<TextLabel*>(page->FindById(entries[i].id, page->firstChild));
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(label->layout.y, ys[i]) << i;
        // The right edge is fixed, so x depends on the label's width and only the sum can be
        // compared.
        EXPECT_FLOAT_EQ(label->layout.x + label->layout.width, 1110.0f) << "right edge at 1110";
        EXPECT_TRUE(label->Has(widget_flag::kNavigable));
    }
    EXPECT_EQ(input_.focus[0], page->FindById(11, page->firstChild));
    TextLabel* title = CreatePageTitle(page, "[5]");
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->layout.x + title->layout.width, 1110.0f);
    EXPECT_FLOAT_EQ(title->layout.y, 47.0f);
    EXPECT_EQ(CreatePageTitle(page, nullptr), nullptr);
}

TEST(LoadingHints, EachCategoryRotatesThroughItsOwnEntriesAndEntryZeroIsNeverShown) {
    // Entries 1, 2, 3 of categories 1, 2, 1 (cell 0 is no entry).
    const TextDatabase empty;
    test::DsWriter ds;
    const char* texts[] = {"zero", "Brake early.", "Mind the train.", "Tyres matter."};
    // Entry 0 also carries category 1, so a search that failed to skip it when wrapping would
    // return "zero".
    const int32_t categories[] = {1, 1, 2, 1};
    for (int32_t k = 0; k < 4; ++k) {
        ds.Set(79, 1, static_cast<size_t>(k), test::DsCell::Int(k));
        ds.Set(79, 2, static_cast<size_t>(k), test::DsCell::Text(texts[k]));
        ds.Set(79, 3, static_cast<size_t>(k), test::DsCell::Int(categories[k]));
    }
    TextDatabase loaded;
    ASSERT_TRUE(loaded.Read(ds.Build()));
    GameOptions options{};
    options.RaceOptions[kRaceOptHint1] = 3;
    EXPECT_EQ(NextLoadingHint(1, options, loaded), "Brake early.") << "wraps past the last entry to 1";
    EXPECT_EQ(options.RaceOptions[kRaceOptHint1], 1);
    // No entry has category 7, and it is served as category 1: the search goes on from the index 1
    // stored just before and finds entry 3.
    EXPECT_EQ(NextLoadingHint(7, options, loaded), "Tyres matter.");
    EXPECT_EQ(NextLoadingHint(2, options, loaded), "Mind the train.");
    // Category 2 has a single entry, so the search comes round to it again and the index stays at
    // 2.
    EXPECT_EQ(NextLoadingHint(2, options, loaded), "Mind the train.");
    EXPECT_EQ(options.RaceOptions[kRaceOptHint2], 2);
    options.RaceOptions[kRaceOptHint3] = 2;
    EXPECT_EQ(NextLoadingHint(3, options, loaded), "");
    EXPECT_EQ(options.RaceOptions[kRaceOptHint3], 2) << "no hint: the index stays";
    // A database that was never read has no hints, which gives an empty text as well.
    EXPECT_EQ(NextLoadingHint(1, options, empty), "");
}

TEST(FormatText32, CutsToThirtyTwoBytes) {
    char buffer[32];
    EXPECT_EQ(FormatText32(buffer, "Driver #%i", 16), 10);
    EXPECT_STREQ(buffer, "Driver #16");
    // The result is the length of the whole text, 40, as with snprintf, so a value above 31 tells
    // the caller that the text was cut. The buffer keeps 31 characters and the terminator.
    EXPECT_EQ(FormatText32(buffer, "%s", "0123456789012345678901234567890123456789"), 40);
    EXPECT_EQ(std::string(buffer).size(), 31u);
}

}  // namespace
}  // namespace bm
