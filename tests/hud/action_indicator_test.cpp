// The action indicator: its icon grid (none for a texture smaller than a
// cell), the show time with its fade, switching on again, and the
// arguments of the script's call.

#include "hud/elements/action_indicator.h"

#include <gtest/gtest.h>

#include <string>

#include "hud/core/race_hud.h"
#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

TEST(ActionIconGrid, CellsWrapAndSmallTexturesHaveNone) {
    EXPECT_FALSE(ActionIconGridOf(32, 256).valid());  // narrower than a cell: no column
    EXPECT_FALSE(ActionIconGridOf(256, 63).valid());
    EXPECT_FALSE(ActionIconGridOf(0, 0).valid());
    const ActionIconGrid grid = ActionIconGridOf(128, 128);  // 2 x 2 cells
    ASSERT_TRUE(grid.valid());
    float cell[4];
    grid.Cell(3, cell);
    EXPECT_FLOAT_EQ(cell[0], 0.5f);
    EXPECT_FLOAT_EQ(cell[1], 0.5f);
    grid.Cell(5, cell);  // wraps to cell 1
    EXPECT_FLOAT_EQ(cell[0], 0.5f);
    EXPECT_FLOAT_EQ(cell[1], 0.0f);
}

class ActionIndicatorTest : public test::HudElementsTest {
protected:
    HudActionIndicator* Attach() {
        auto* a = new HudActionIndicator();
        a->left = 748.0f;
        a->top = 20.0f;
        a->right = 780.0f;
        a->bottom = 52.0f;
        EXPECT_TRUE(Hud::AttachElement(a, nullptr, Screen()));
        return a;
    }
};

TEST_F(ActionIndicatorTest, AShowTimeOfTwoHoldsTwoSecondsThenFades) {
    HudActionIndicator* a = Attach();
    a->Show("Jump!", 1, 2.0f);
    EXPECT_FLOAT_EQ(a->pop, 1.1f);
    Frame(0.05f);  // the pop holds for a frame ...
    EXPECT_FLOAT_EQ(a->alpha, 1.0f);
    for (int i = 0; i < 5; ++i)
        Frame(0.05f);  // ... then lasts 0.25 s
    EXPECT_NEAR(a->pop, 0.0f, 1e-6f);
    float visible = 0.0f;
    while (a->alpha == 1.0f && visible < 5.0f) {
        Frame(0.05f);
        visible += 0.05f;
    }
    EXPECT_NEAR(visible, 2.05f, 0.051f);
    float fading = 0.0f;
    while (a->alpha > 0.0f && fading < 5.0f) {
        Frame(0.05f);
        fading += 0.05f;
    }
    EXPECT_NEAR(fading, 0.95f, 0.051f);
    EXPECT_TRUE(a->active);  // still on: switching on shows it again
    a->SetActive(true);
    EXPECT_FLOAT_EQ(a->pop, 1.1f);
    Frame(0.05f);
    EXPECT_FLOAT_EQ(a->alpha, 1.0f);
    EXPECT_FLOAT_EQ(a->shownFor, 0.0f);
}

TEST_F(ActionIndicatorTest, NegativeArgumentsCountAsZeroAndTextsAreCut) {
    HudActionIndicator* a = Attach();
    a->Show(std::string(300, 'x'), -4, -1.0f);
    EXPECT_EQ(a->icon, 0);
    EXPECT_FLOAT_EQ(a->showTime, 0.0f);
    EXPECT_EQ(std::string(a->text).size(), 255u);
    a->SetText(std::string(255, 'y').c_str());
    EXPECT_EQ(std::string(a->text), std::string(255, 'y'));
    a->SetActive(false);
    Frame(2.0f);
    EXPECT_FLOAT_EQ(a->alpha, 0.0f);
}

// Without the action texture (or with one smaller than a cell) the grid has
// no cells: nothing is drawn instead of a division by zero.
TEST_F(ActionIndicatorTest, NoTextureDrawsNothing) {
    HudActionIndicator* a = Attach();
    a->Show("Go", 3, 0.0f);
    Frame(0.1f);
    NewDraws();
    a->Draw();
    EXPECT_EQ(NewDraws(), 0u);
}

// The race frame's cancel hint moves towards the indicator of the view it
// is drawn in: the game's HUD answers with that screen's indicator, and
// with nothing for a screen without one or a view that is no race view.
TEST_F(ActionIndicatorTest, TheHudTellsTheCancelHintWhereItsViewsIndicatorIs) {
    GameRaceHud hud;
    float left = -1.0f;
    float alpha = -1.0f;
    EXPECT_FALSE(hud.ActionIndicatorPlace(0, left, alpha)) << "no indicator yet";
    HudActionIndicator* a = Attach();
    a->alpha = 0.25f;
    struct Case {
        int32_t view;
        bool found;
    } cases[] = {{0, true}, {1, false}, {4, false}, {5, false}, {-1, false}};
    for (const Case& c : cases) {
        left = -1.0f;
        alpha = -1.0f;
        EXPECT_EQ(hud.ActionIndicatorPlace(c.view, left, alpha), c.found) << c.view;
        EXPECT_FLOAT_EQ(left, c.found ? 748.0f : -1.0f) << c.view;
        EXPECT_FLOAT_EQ(alpha, c.found ? 0.25f : -1.0f) << c.view;
    }
}

}  // namespace
}  // namespace bm
