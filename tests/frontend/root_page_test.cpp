// The root page's virtual screen, the shared resources and the language
// choice of the front end.

#include <gtest/gtest.h>

#include "frontend/root_page.h"
#include "frontend/ui/ui_root.h"

namespace bm {
namespace {

TEST(VirtualScreen, EveryAspectKeepsTheDesignAreaWholeAndCentred) {
    // The design area is 1280 by 720. A narrower screen keeps the width and grows in height: at
    // 4:3 it is 1280 / 1.333 = 960 high, and half of the spare 240 gives y = 120. A wider one
    // keeps the height: 720 * 2.3333 = 1680, and half of the spare 400 gives x = 200.
    const struct {
        float aspect;
        float width, height, x, y;
    } cases[] = {
        {4.0f / 3.0f, 1280.0f, 960.0f, 0.0f, 120.0f},
        {1.7777778f, 1280.0f, 720.0f, 0.0f, 0.0f},
        {2.3333333f, 1680.0f, 720.0f, 200.0f, 0.0f},
        {1.6f, 1280.0f, 800.0f, 0.0f, 40.0f},
    };
    for (const auto& c : cases) {
        const VirtualScreen s = ComputeVirtualScreen(c.aspect);
        EXPECT_NEAR(s.width, c.width, 0.01f) << c.aspect;
        EXPECT_NEAR(s.height, c.height, 0.01f) << c.aspect;
        EXPECT_NEAR(s.x, c.x, 0.01f) << c.aspect;
        EXPECT_NEAR(s.y, c.y, 0.01f) << c.aspect;
    }
}

TEST(RootPage, IsTheTopWidgetLaidOutInTheDesignAreaAndTakesNoKeys) {
    UiRoot root;
    auto* page = new RootPage(&root, ComputeVirtualScreen(4.0f / 3.0f));
    EXPECT_EQ(root.topWidget, page);
    EXPECT_FLOAT_EQ(page->layout.y, 120.0f);
    EXPECT_FLOAT_EQ(page->layout.width, 1280.0f);
    // The page keeps the full virtual height, while its layout starts 120 below the top of it.
    EXPECT_FLOAT_EQ(page->VirtualHeight, 960.0f);
    EXPECT_FALSE(page->AcceptsInput());
    // Without a resource manager the shared resources are all missing.
    auto* shared = static_cast<SharedResources*>(CreateSharedResources(page));
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->Has(widget_flag::kVisible));
    for (Rsc* r : shared->resources)
        EXPECT_EQ(r, nullptr);
}

TEST(Language, StoredFirstThenTheUsersLocale) {
    // A stored language wins over the locale, as in 4 with de_DE. With 0 stored, the locale's
    // language part decides whatever the region: de gives 2, fr gives 4, and the rest, including
    // null and "C", give 3.
    const struct {
        int32_t stored;
        const char* locale;
        int32_t language;
    } cases[] =
        {
            {0, "de_DE.UTF-8", 2}, {0, "fr_FR.UTF-8", 4}, {0, "en_GB.UTF-8", 3}, {0, "it_IT", 3},
            {0, nullptr, 3},       {0, "C", 3},           {4, "de_DE", 4},       {2, "en_US", 2},
            {7, "fr_CA", 4},  // a stored value that is no language counts as none
        };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLanguage(c.stored, c.locale), c.language)
            << (c.locale != nullptr ? c.locale : "null");
}

}  // namespace
}  // namespace bm
