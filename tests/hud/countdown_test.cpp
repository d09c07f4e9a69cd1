// The start countdown: the look of each moment, the screen held back until
// the last seconds, nothing drawn on a hidden screen, and the element gone a
// second after the start.

#include "hud/elements/countdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

TEST(CountdownLook, DigitsPopInAndFadeEachSecond) {
    struct Case {
        float time;
        int32_t number;
        uint32_t alpha;
        float size;
    };
    const Case cases[] = {
        {3.0f, 3, 0, 1.0f},  // the second begins: not yet faded in
        // 0.05 s into the second (2.95 as a float lies a hair above 2.95):
        // half way into the 0.1 s fade-in, full size.
        {std::nextafter(2.95f, 0.0f), 3, 128, 1.0f},
        {2.9f, 3, 255, 1.0f},        // fully in
        {2.5f, 3, 172, 0.8693878f},  // fading and shrinking
        {2.2f, 3, 0, 0.6f},          // gone at 0.8 of the second
        {std::nextafter(0.95f, 0.0f), 1, 128, 1.0f},
        {-0.05f, 0, 128, 1.0f},  // the go text
        {-0.99f, 0, 0, 0.6f},
    };
    for (const Case& c : cases) {
        const CountdownLook look = CountdownLookAt(c.time);
        EXPECT_EQ(look.number, c.number) << c.time;
        EXPECT_EQ(look.alphaByte, c.alpha) << c.time;
        EXPECT_NEAR(look.sizeFactor, c.size, 1e-4f) << c.time;
    }
}

class CountdownTest : public test::HudElementsTest {};

TEST_F(CountdownTest, HoldsTheScreenUntilThreeSecondsAndLeavesAfterTheStart) {
    Cars()[0].StartDelay = 4.0f;
    auto* countdown = new HudCountdown(&data_, cars_, 0);
    ASSERT_TRUE(Hud::AttachElement(countdown, nullptr, Screen()));
    EXPECT_TRUE(Screen().countdownHold);
    Frame(0.1f);
    EXPECT_TRUE(countdown->holding);
    EXPECT_FALSE(Screen().shown);
    Cars()[0].StartDelay = 3.0f;
    Frame(0.1f);
    EXPECT_FALSE(countdown->holding);
    EXPECT_FALSE(Screen().countdownHold);
    Frame(0.0f);
    EXPECT_TRUE(Screen().shown);  // the screen fades in from the next frame
    EXPECT_FLOAT_EQ(countdown->time, 3.0f);
    Cars()[0].StartDelay = 0.0f;  // the start
    Frame(0.5f);
    EXPECT_FLOAT_EQ(countdown->time, 2.5f);
    Frame(0.5f);
    Frame(0.5f);
    Frame(0.5f);
    Frame(0.5f);
    Frame(0.5f);
    Frame(0.5f);
    EXPECT_NE(Hud::FindElement(Screen(), kHudTagCountdown), nullptr);  // at -0.5: the go text
    Frame(0.5f);
    EXPECT_EQ(Hud::FindElement(Screen(), kHudTagCountdown), nullptr);
}

TEST_F(CountdownTest, DrawsTheDigitOnlyOnAVisibleScreen) {
    Cars()[0].StartDelay = std::nextafter(2.95f, 0.0f);
    auto* countdown = new HudCountdown(&data_, cars_, 0);
    countdown->left = 325.0f;
    countdown->right = 475.0f;
    countdown->top = 100.0f;
    countdown->bottom = 250.0f;
    ASSERT_TRUE(Hud::AttachElement(countdown, nullptr, Screen()));
    Frame(0.0f);
    SetHudMaterialLayout(Screen());
    NewDraws();
    const uint32_t before = CurrentHudBatch().vertexEnd;
    countdown->Draw();
    EXPECT_GT(NewDraws(), 0u);
    // The digit and its shadow at alpha 128, 150 units high (full size).
    uint32_t alpha = 0;
    float lowest = 1e9f, highest = -1e9f;
    for (const HudVertex& v : Vertices(before, CurrentHudBatch().vertexEnd - before)) {
        alpha = std::max(alpha, v.colour >> 24);
        lowest = std::min(lowest, v.y);
        highest = std::max(highest, v.y);
    }
    EXPECT_EQ(alpha, 128u);
    EXPECT_GT(highest - lowest, 0.5f * 150.0f);
    Screen().alpha = 0.0f;
    countdown->Draw();
    EXPECT_EQ(NewDraws(), 0u);
    // Before the last three seconds nothing shows.
    Screen().alpha = 1.0f;
    Cars()[0].StartDelay = 3.5f;
    countdown->Draw();
    EXPECT_EQ(NewDraws(), 0u);
}

TEST_F(CountdownTest, ADroneShowsItsOwnCountdown) {
    Cars().NumCars = 2;
    Cars()[0].StartDelay = 5.0f;
    Cars()[0].DroneIndex = 1;
    Cars()[0].DroneFree = 1;
    Cars()[1].StartDelay = 2.5f;
    auto* countdown = new HudCountdown(&data_, cars_, 0);
    ASSERT_TRUE(Hud::AttachElement(countdown, nullptr, Screen()));
    Frame(0.1f);
    EXPECT_FLOAT_EQ(countdown->time, 2.5f);
    EXPECT_TRUE(countdown->holding);  // the release follows the car's own countdown
}

}  // namespace
}  // namespace bm
