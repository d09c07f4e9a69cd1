// The image and text widgets: turning and scrolling a picture's corners,
// the label's three passes, the text field's editing, its caret and its
// limits, the colour cycle and the factories.

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "frontend/ui/image_widgets.h"
#include "tests/frontend/ui/widget_kit.h"

namespace bm {
namespace {

// Exercises the image, group, label, text field and colour cycle widgets by setting their state or
// sending them keys, then reading their fields or the calls the fixture's painter recorded.
// Paint() leaves the calls of one drawing in painter_.calls, in drawing order, so an index there
// names a pass. Step() runs frames, which a new text field needs before it takes input. Corners
// hold texture coordinates in the order bottom-left, top-left, top-right, bottom-right, with {0,
// 0} at the picture's top left. The colour cycle needs no painter and builds its own root.
constexpr float kPi = std::numbers::pi_v<float>;

using ImageWidgetsTest = test::WidgetKitTest;

void ExpectCorners(const ImageWidget& w, const float expected[4][2]) {
    for (int i = 0; i < 4; ++i) {
        // A tolerance is needed because turning by a float value of pi leaves small remainders
        // where 0 or 1 is expected.
        EXPECT_NEAR(w.corners[i][0], expected[i][0], 1e-5f) << "corner " << i;
        EXPECT_NEAR(w.corners[i][1], expected[i][1], 1e-5f) << "corner " << i;
    }
}

TEST_F(ImageWidgetsTest, AQuarterTurnMovesEveryCornerToTheNextAndBack) {
    ImageWidget* w = CreateImageWidget(top_, 10, 20, 100, 50, "BGrounds\\Fleck.tga");
    ASSERT_NE(w->image, nullptr);
    EXPECT_EQ(w->image->UseCount(), 1) << "the load's own use was released";
    // After this turn corner i holds what corner (i + 3) % 4 held: corner 1 now shows {0, 1},
    // which was corner 0's.
    w->Rotate(kPi / 2);
    EXPECT_TRUE(w->rotated);
    EXPECT_FLOAT_EQ(w->GetRotation(), kPi / 2);
    // Bottom-left shows what bottom-right showed, and so on round.
    const float turned[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    ExpectCorners(*w, turned);
    w->Rotate(-kPi / 2);
    EXPECT_FALSE(w->rotated);
    // Exactly zero, not merely close to it: turning back must end in the unrotated state, or the
    // flag above would stay set.
    EXPECT_EQ(w->GetRotation(), 0.0f);
    const float home[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    ExpectCorners(*w, home);
    w->Rotate(0.0f);
    // A full turn counts as no turn, so the flag stays clear and the corners stay at home.
    w->Rotate(2 * kPi);
    EXPECT_FALSE(w->rotated);
    ExpectCorners(*w, home);
}

TEST_F(ImageWidgetsTest, ScrollingMovesTheTextureAndKeepsItsLeftEdgeInTheFirstRepeat) {
    ImageWidget* w = CreateImageWidget(top_, 0, 0, 64, 64, "BGrounds\\Fleck.tga");
    w->ScrollTexture(0.25f);
    EXPECT_TRUE(w->tiled);
    EXPECT_FLOAT_EQ(w->corners[1][0], 0.25f);
    EXPECT_FLOAT_EQ(w->corners[3][0], 1.25f);
    // Three more steps make 4 x 0.25 = 1. A whole repeat is then taken off both edges, so the left
    // one returns to 0 and the right one to 1, and the shown width stays 1.
    for (int i = 0; i < 3; ++i)
        w->ScrollTexture(0.25f);
    EXPECT_NEAR(w->corners[1][0], 0.0f, 1e-6f);
    EXPECT_NEAR(w->corners[3][0], 1.0f, 1e-6f);
    Paint();
    // Wrapping is switched on for the tiled picture and off again afterwards, so widgets drawn
    // later are not affected.
    ASSERT_EQ(painter_.wraps.size(), 2u);
    EXPECT_TRUE(painter_.wraps[0]);
    EXPECT_FALSE(painter_.wraps[1]);
}

TEST_F(ImageWidgetsTest, AMissingPictureLeavesTheWidgetDrawingOnlyItsChildren) {
    ImageWidget* w = CreateImageWidget(top_, 0, 0, 64, 64, "BGrounds\\Missing.tga");
    EXPECT_EQ(w->image, nullptr);
    Paint();
    EXPECT_TRUE(painter_.calls.empty());
}

TEST_F(ImageWidgetsTest, AnImageGroupCountsOnlyThePartsItCouldLoad) {
    auto* group = new ImageGroupWidget(top_, "BGrounds\\Fleck.tga");
    const float half[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    // Sixteen calls go past the limit; the surplus ones add no part.
    for (int i = 0; i < 16; ++i)
        group->AddPart(half, static_cast<float>(i), 0, 10, 10);
    EXPECT_EQ(group->partCount, ImageGroupWidget::kMaxParts);
    EXPECT_FLOAT_EQ(group->parts[0]->corners[3][0], 0.5f);
    EXPECT_FLOAT_EQ(group->parts[0]->pivot[0], 0.5f);
    auto* broken = new ImageGroupWidget(top_, "BGrounds\\Missing.tga");
    broken->AddPart(half, 0, 0, 10, 10);
    // partCount can be lower than the number of children, so it is no measure of how many child
    // widgets the group has.
    EXPECT_EQ(broken->partCount, 0);
    EXPECT_NE(broken->firstChild, nullptr) << "an empty child stays";
    struct Still : Animator {
        void Update(float) override {}
    };
    Still animator;
    // An index beyond the last part gives null and leaves the animator without a target.
    EXPECT_EQ(group->AddAnimatorToPart(&animator, 14), nullptr);
    EXPECT_EQ(animator.target, nullptr);
}

TEST_F(ImageWidgetsTest, ALabelDrawsItsOutlineAndMainPassesAndAShadowThatGrowsWithTheScale) {
    TextLabel* label =
        CreateTextLabel(top_, 100, 50, 300, 40, "Fonts\\VecFontNu.vtf", "[134] and [135]", 0xFF00FF00u);
    // Each bracketed number is replaced by its text from the database, while the words between
    // them stay as they are.
    EXPECT_EQ(label->text, "On and Off");
    EXPECT_FLOAT_EQ(label->textSize, 40.0f);
    Paint();
    // The black bold outline is drawn first and the coloured text over it; the other order would
    // cover the text.
    ASSERT_EQ(painter_.calls.size(), 2u);
    EXPECT_TRUE(painter_.calls[0].bold);
    EXPECT_EQ(painter_.calls[0].colour, 0xFF000000u);
    EXPECT_FALSE(painter_.calls[1].bold);
    EXPECT_EQ(painter_.calls[1].colour, 0xFF00FF00u);

    label->flags |= widget_flag::kDropShadow;
    label->scale = 1.5f;
    Paint();
    ASSERT_EQ(painter_.calls.size(), 3u);
    // The shadow comes before the other two passes, so it lies beneath them. At scale 1.5 it is
    // moved by 4 and 3 units, to 104 and 53, and the main text's size becomes 40 x 1.5 = 60.
    EXPECT_FLOAT_EQ(painter_.calls[0].rect[0], 100.0f + 2.0f * 2.0f);
    EXPECT_FLOAT_EQ(painter_.calls[0].rect[1], 50.0f + 1.5f * 2.0f);
    EXPECT_FLOAT_EQ(painter_.calls[2].size, 60.0f);
    // Focused with HighlightOnFocus: the highlight colour.
    label->flags |= widget_flag::kFocused | widget_flag::kHighlightOnFocus;
    label->highlightColour = 0xFFFF0000u;
    Paint();
    EXPECT_EQ(painter_.calls.back().colour, 0xFFFF0000u);
}

class Listener final : public EditFieldListener {
public:
    void OnAccept(const char* text) override { accepted.push_back(text); }
    void OnCancel() override { ++cancels; }
    std::vector<std::string> accepted;
    int cancels = 0;
};

TEST_F(ImageWidgetsTest, AFieldIgnoresInputForThreeFramesAndAFreshTextIsReplacedByTheFirstKey) {
    TextField* field = CreateTextField(top_, 0, 0, 600, 40, "[428]");
    EXPECT_EQ(field->text, "o'clock");
    EXPECT_EQ(field->colour, 0xFFF2DAA8u);
    Listener listener;
    field->listener = &listener;
    // The input of each round arrives before that round's Step, so all three rounds fall within
    // the delay. Escape (27) is dropped like the rest, hence no cancel below.
    for (int frame = 0; frame < 3; ++frame) {
        field->OnChar('x');
        field->OnChar(27);
        field->OnKey(ui_key::kLeft, 0);
        EXPECT_EQ(field->text, "o'clock") << "frame " << frame;
        Step(0.016f);
    }
    EXPECT_EQ(listener.cancels, 0);
    field->OnChar('A');
    EXPECT_EQ(field->text, "A");
    EXPECT_FALSE(field->fresh);
    // From here "A" becomes "AB"; Home and 'C' give "CAB" with the caret after the C; Delete takes
    // the A behind the caret, and End with Backspace (8) takes the B. Return (13) then hands over
    // "C".
    field->OnChar('B');
    field->OnKey(ui_key::kHome, 0);
    field->OnChar('C');
    EXPECT_EQ(field->text, "CAB");
    field->OnKey(ui_key::kDelete, 0);
    EXPECT_EQ(field->text, "CB");
    field->OnKey(ui_key::kEnd, 0);
    field->OnChar(8);
    EXPECT_EQ(field->text, "C");
    field->OnChar(13);
    ASSERT_EQ(listener.accepted.size(), 1u);
    EXPECT_EQ(listener.accepted[0], "C");
}

TEST_F(ImageWidgetsTest, ACaretKeyEmptiesAFreshTextAndReturnOnAnEmptyFieldIsNotAccepted) {
    TextField* field = CreateTextField(top_, 0, 0, 600, 40, "Name");
    Listener listener;
    field->listener = &listener;
    // Three frames use up the input delay; without them the keys below would be ignored.
    Step(0.016f, 3);
    field->OnKey(ui_key::kLeft, 0);
    EXPECT_EQ(field->text, "");
    field->OnChar(13);
    EXPECT_TRUE(listener.accepted.empty());
    field->OnChar(27);
    EXPECT_EQ(listener.cancels, 1) << "Escape cancels even an empty field";
}

TEST_F(ImageWidgetsTest, TheFieldTakesNoCharacterBeyondItsWidthOrBeyond255Bytes) {
    TextField* narrow = CreateTextField(top_, 0, 0, 100, 40, "");
    narrow->inputDelay = 0;
    // Each character is 20 units wide, so five make exactly 100, which still fits; a sixth would
    // need 120 and is refused.
    for (int i = 0; i < 10; ++i)
        narrow->OnChar('w');
    EXPECT_EQ(narrow->text, "wwwww") << "five half-em characters of 40 fill 100 units";
    narrow->OnChar(0x80);  // no glyph in the font
    EXPECT_EQ(narrow->text, "wwwww");

    // So wide that 300 characters of 20 units (6000) fit easily, which leaves the byte limit as
    // the one that stops the typing.
    TextField* wide = CreateTextField(top_, 0, 0, 100000, 40, "");
    wide->inputDelay = 0;
    for (int i = 0; i < 300; ++i)
        wide->OnChar(static_cast<uint8_t>('a' + i % 26));
    EXPECT_EQ(wide->text.size(), TextField::kMaxTextBytes);
    EXPECT_EQ(wide->caret, 255);
    // Text set from code is cut to the same limit as typed text.
    wide->SetText(std::string(400, 'z').c_str());
    EXPECT_EQ(wide->text.size(), TextField::kMaxTextBytes);
}

TEST_F(ImageWidgetsTest, TheCaretOfACentredFieldStandsAfterTheTextBeforeIt) {
    TextField* field = CreateTextField(top_, 50, 10, 300, 40, "abcde");  // 5 x 20 = 100 units
    field->textFlags = 0x1;
    field->fresh = false;
    field->caret = 2;
    // Centring 100 units of text in 300 leaves 100 on the left, and the two characters before the
    // caret add 40: 190 in all.
    EXPECT_FLOAT_EQ(field->CaretX(), 50.0f + 100.0f + 40.0f);
    field->fresh = true;  // while fresh the caret stands at the end
    EXPECT_FLOAT_EQ(field->CaretX(), 50.0f + 100.0f + 100.0f);
    // It blinks: shown when trunc(time x 3.6) is odd.
    field->time = 0.3f;
    Paint();
    ASSERT_FALSE(painter_.calls.empty());
    EXPECT_EQ(painter_.calls.back().kind, "box");
    EXPECT_FLOAT_EQ(painter_.calls.back().rect[1], 10.0f - 40.0f);
    // 0.3 x 3.6 = 1.08 gives 1, odd, so the caret box was the last call; 0.6 x 3.6 = 2.16 gives 2,
    // even, so the text is last.
    field->time = 0.6f;
    Paint();
    EXPECT_EQ(painter_.calls.back().kind, "text");
}

TEST(ColourCycleWidget, TenColoursWrapBothWays) {
    UiRoot root;
    auto* top = new Widget(&root, nullptr);
    auto* cycle = new ColourCycleWidget(top);
    // The valid indexes are 0 to 9: the tenth step wraps from 9 to 0 and the eleventh reaches 1.
    // Setting 10 is then ignored, not wrapped or clamped.
    for (int i = 0; i < 11; ++i)
        cycle->Next();
    EXPECT_EQ(cycle->index, 1);
    cycle->SetIndex(10);
    EXPECT_EQ(cycle->index, 1);
    cycle->SetIndex(0);
    cycle->Previous();
    EXPECT_EQ(cycle->index, 9);
    EXPECT_EQ(cycle->palette[cycle->index], 0xFF314F25u);
}

}  // namespace
}  // namespace bm
