// The instrument cluster: its layout table, the speed digits and their
// widths, the needles, and the speed marker's event message.

#include "hud/elements/cluster.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hud/elements/combi_description.h"
#include "hud/elements/event_message.h"
#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

// The script is written as a .lc file but asked for by its .lua name with a backslash, so each
// call also relies on the loader finding the one from the other. The path is relative, hence the
// change of directory, which ends before the temporary directory is destroyed.
CombiDescription ReadCombi(const std::string& source) {
    test::TempDir dir;
    dir.Write("stdstuff/combi2.lc", source);
    test::ScopedCurrentDir here(dir.path());
    CombiDescription d;
    LoadCombiDescription("stdstuff\\combi2.lua", d);
    return d;
}

TEST(CombiDescription, KeysOfTheTable) {
    const CombiDescription flames =
        ReadCombi("NitroFlame = { FlameCoords = { {0,0,1,1}, {0,0,1,1}, {0,0,1,1}, [5] = {0,0,1,1} } }");
    // Frames are counted up to the first gap: entry 4 is absent, so entry 5 does not count.
    EXPECT_EQ(flames.flameFrameCount, 3);
    const CombiDescription width = ReadCombi("ReferenceRect = {0, 0, 400, 200} ElementWidth = 200");
    // Only the width is given; the height follows from the reference rectangle's shape, 200 x 200
    // / 400 = 100.
    EXPECT_FLOAT_EQ(width.elementHeight, 100.0f);
    EXPECT_FLOAT_EQ(width.bgPosition[2], 400.0f);  // the reference rectangle by default
    const CombiDescription angle = ReadCombi("Touring = { MinAngle = -90, NeedleCoords = {0, 0, 1, 1} }");
    // The script gives degrees, the description holds radians.
    EXPECT_FLOAT_EQ(angle.revMinAngle, -1.5707964f);
    const CombiDescription digits =
        ReadCombi("Speed = { DigitsCoords = { {1,2,3,4}, {5,6,7} , {8,9,10,11} } }");
    EXPECT_FLOAT_EQ(digits.speedDigits[0][3], 4.0f);
    EXPECT_FLOAT_EQ(digits.speedDigits[1][0], 0.0f);  // not a full rectangle
    // The incomplete entry keeps its place, so digit 2 does not move up to index 1.
    EXPECT_FLOAT_EQ(digits.speedDigits[2][0], 8.0f);
    const CombiDescription pack = ReadCombi(test::CombiLayoutScript());
    EXPECT_FLOAT_EQ(pack.elementWidth, 224.0f);
    EXPECT_FLOAT_EQ(pack.elementHeight, 140.0f);
    EXPECT_EQ(pack.flameFrameCount, 4);
    EXPECT_TRUE(pack.hasHintOn);
    EXPECT_EQ(pack.speedTextAlign, 2);
    EXPECT_FALSE(pack.revHasMask);
}

TEST(Cluster, SpeedDigitsFromTheMostSignificant) {
    // Zero still yields one digit, while a negative speed yields none.
    EXPECT_EQ(SpeedDigits(105), (std::vector<int32_t>{1, 0, 5}));
    EXPECT_EQ(SpeedDigits(0), (std::vector<int32_t>{0}));
    EXPECT_TRUE(SpeedDigits(-3).empty());
}

TEST(Cluster, NeedleCornersFollowTheAngle) {
    const float center[2] = {100.0f, 100.0f};
    const float upright[4] = {0.0f, 0.0f, 0.1f, 0.5f};  // 0.1 wide, 0.5 long (aspect 1)
    // The corners run inner left, outer left, outer right, inner right. With y pointing down, the
    // outer end is at 100 - 60 = 40 and the inner one at 100 - 10 = 90.
    const NeedleQuad up = MakeNeedleQuad(center, 10.0f, 60.0f, 0.0f, upright, 1.0f);
    // Straight up: half width (60 - 10) x 0.2 / 2 = 5.
    const float expectUp[4][2] = {{95.0f, 90.0f}, {95.0f, 40.0f}, {105.0f, 40.0f}, {105.0f, 90.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(up.p[i][0], expectUp[i][0], 1e-4f) << i;
        EXPECT_NEAR(up.p[i][1], expectUp[i][1], 1e-4f) << i;
    }
    EXPECT_FLOAT_EQ(up.t[0][1], 0.5f);  // the inner end at the picture's bottom
    const NeedleQuad right = MakeNeedleQuad(center, 10.0f, 60.0f, 1.5707964f, upright, 1.0f);
    // A quarter turn is clockwise on the screen: the outer left corner, 5 left and 60 up from the
    // centre, ends up 60 right and 5 up.
    EXPECT_NEAR(right.p[1][0], 160.0f, 1e-3f);
    EXPECT_NEAR(right.p[1][1], 95.0f, 1e-3f);
    const float lying[4] = {0.1f, 0.0f, 0.0f, 0.5f};  // tu1 < tu0: the picture lies on its side
    const NeedleQuad side = MakeNeedleQuad(center, 10.0f, 60.0f, 0.0f, lying, 1.0f);
    EXPECT_FLOAT_EQ(side.t[0][0], 0.0f);
    EXPECT_FLOAT_EQ(side.t[0][1], 0.0f);
}

TEST(Cluster, TheRevNeedleStopsAtTheScalesEnd) {
    CombiDescription d;
    d.revMinAngle = -2.0f;
    d.revRedLineAngle = 1.0f;
    d.revMaxAngle = 2.0f;
    EXPECT_FLOAT_EQ(RevNeedleAngle(d, 0.0f, 6000.0f), -2.0f);
    EXPECT_FLOAT_EQ(RevNeedleAngle(d, 6000.0f, 6000.0f), 1.0f);
    // A straight line through the first two points would give -2 + 1.5 x 3 = 2.5, so the angle is
    // held at the maximum of 2.
    EXPECT_FLOAT_EQ(RevNeedleAngle(d, 9000.0f, 6000.0f), 2.0f);
    // Without a red line there is nothing to divide by, and the needle rests at its minimum.
    EXPECT_FLOAT_EQ(RevNeedleAngle(d, 9000.0f, 0.0f), -2.0f);
}

class ClusterTest : public test::HudElementsTest {};

TEST_F(ClusterTest, ADrawnSpeedIsRightAlignedAtTheAnchor) {
    ReadPackTables();
    auto* cluster = new HudCombi(&data_, cars_);
    cluster->left = 556.0f;
    cluster->top = 440.0f;
    cluster->right = 780.0f;
    cluster->bottom = 580.0f;
    ASSERT_TRUE(Hud::AttachElement(cluster, nullptr, Screen()));
    // The car's speed is 3.6 times smaller than the figure shown, so this value must read as
    // exactly 105 and not slip to 104 through rounding.
    Cars()[0].Speed = 105.0f / 3.6f;
    Frame(1.0f);
    EXPECT_EQ(cluster->speedValue, 105);
    EXPECT_FLOAT_EQ(cluster->alpha, 1.0f);
    // Without the cluster texture nothing is drawn.
    NewDraws();
    cluster->Draw();
    EXPECT_EQ(NewDraws(), 0u);
}

TEST_F(ClusterTest, TheSpeedMarkerMessageIsReusedWhileShown) {
    ReadPackTables();
    auto* cluster = new HudCombi(&data_, cars_);
    ASSERT_TRUE(Hud::AttachElement(cluster, nullptr, Screen()));
    Cars()[0].SpeedMarkerShown = 1;
    Cars()[0].SpeedMarker = 80.7f;
    Frame(0.1f);
    // The cast relies on the tag: only event messages may carry it.
    auto* message = static_cast<HudEventMessage*>(Hud::FindElement(Screen(), kHudTagEvent));
    ASSERT_NE(message, nullptr);
    // The fraction is cut, not rounded: 80.7 shows as 80.
    EXPECT_EQ(message->value, 80);
    EXPECT_EQ(message->mode, kEventModeTitleAndValue);
    EXPECT_EQ(message->soundKind, kEventSoundsCluster);
    EXPECT_EQ(message->result, 1);
    Frame(0.1f);
    Cars()[0].SpeedMarker = 100.0f;
    Frame(0.1f);
    // Read through the old pointer on purpose: the new value must appear in the message already on
    // screen.
    EXPECT_EQ(message->value, 100);
    int32_t messages = 0;
    // Counting the tagged elements rules out a second message added beside the first.
    for (HudElementLink* e = Screen().elements.first; e != nullptr; e = e->next())
        messages += static_cast<HudElement*>(e)->tag == kHudTagEvent ? 1 : 0;
    EXPECT_EQ(messages, 1);
    // Switched off and on again: a new message once the old one is gone.
    Cars()[0].SpeedMarkerShown = 0;
    Frame(0.1f);
    EXPECT_FALSE(cluster->markerShown);
}

TEST_F(ClusterTest, FadesOutInTheCockpitView) {
    ReadPackTables();
    auto* cluster = new HudCombi(&data_, cars_);
    ASSERT_TRUE(Hud::AttachElement(cluster, nullptr, Screen()));
    Frame(1.0f);
    EXPECT_FLOAT_EQ(cluster->alpha, 1.0f);
    CameraSetting[0] = 3;
    // Alpha changes by 1 per second, so half a second takes it from 1 to 0.5.
    Frame(0.5f);
    EXPECT_FLOAT_EQ(cluster->alpha, 0.5f);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(cluster->alpha, 0.0f);
    CameraSetting[0] = 1;
    // Coming back fades in at the same rate from where the alpha stood, here 0, instead of jumping
    // to full.
    Frame(0.25f);
    EXPECT_FLOAT_EQ(cluster->alpha, 0.25f);
}

}  // namespace
}  // namespace bm
