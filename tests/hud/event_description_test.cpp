// The event messages' layout table: the derived box size, icon frames and
// their durations, the derived phase lengths, and the pack's table.

#include "hud/elements/event_description.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/hud_layout_writers.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Writes the script as stdstuff/event.lc in a folder of its own and makes that folder current,
// because the loader is given a relative path. The path it gets ends in .lua and uses a backslash,
// so each test built on this helper also relies on that name leading to the .lc file. The result
// is returned by value and outlives the folder.
EventDescription Read(const std::string& source) {
    test::TempDir dir;
    dir.Write("stdstuff/event.lc", source);
    // Declared after the folder object, so it is destroyed before it.
    test::ScopedCurrentDir here(dir.path());
    EventDescription d;
    LoadEventDescription("stdstuff\\event.lua", d);
    return d;
}

// The reference frame is 400 x 100, so a side left out follows from the ratio 4:1: width 200 gives
// 200 * 100 / 400 = 50, and height 50 gives 50 * 400 / 100 = 200. Two given sides are kept even
// when they break the ratio (120 x 70), and with neither given both stay 0.
TEST(EventDescription, TheBoxSizeIsCompletedFromTheReferenceFrame) {
    struct Case {
        const char* keys;
        float width, height;
    };
    const Case cases[] = {
        {"ElementWidth = 200", 200.0f, 50.0f},
        {"ElementHeight = 50", 200.0f, 50.0f},
        {"ElementWidth = 120 ElementHeight = 70", 120.0f, 70.0f},
        {"", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const EventDescription d = Read(std::string("ReferenceRect = {0, 0, 400, 100} ") + c.keys);
        EXPECT_FLOAT_EQ(d.elementWidth, c.width) << c.keys;
        EXPECT_FLOAT_EQ(d.elementHeight, c.height) << c.keys;
    }
}

// A frame without a third value repeats the duration of the frame before it, and a first frame
// without one gets 0.125 s. In the second case the frames last 0.1, 0.1 (repeated) and 0.3 s,
// which makes a cycle of 0.5 s.
TEST(EventDescription, IconFramesTakeTheDurationBeforeThem) {
    struct Case {
        const char* data;
        int32_t count;
        float durations[3];
        float cycle;
    };
    const Case cases[] = {
        {"{ {{0,0,1,1}, 1}, {{0,0,1,1}, 1}, {{0,0,1,1}, 1} }", 3, {0.125f, 0.125f, 0.125f}, 0.375f},
        {"{ {{0,0,1,1}, 1, 0.1}, {{0,0,1,1}, 1}, {{0,0,1,1}, 1, 0.3} }", 3, {0.1f, 0.1f, 0.3f}, 0.5f},
        // Entries after the first missing one are not read.
        {"{ {{0,0,1,1}, 1, 0.2}, [3] = {{0,0,1,1}, 1, 0.3} }", 1, {0.2f, 0.0f, 0.0f}, 0.2f},
    };
    for (const Case& c : cases) {
        const EventDescription d = Read(std::string("WheelIcon = { IconData = ") + c.data + " }");
        // WheelIcon fills entry 0 of the icons; StarIcon, used in the next test, fills entry 1.
        const EventIconDescription& icon = d.icons[0];
        ASSERT_EQ(icon.frameCount, c.count) << c.data;
        // Runs to the expected count only, so the zeros that pad the shorter case are not
        // compared.
        for (int32_t f = 0; f < c.count; ++f) {
            EXPECT_FLOAT_EQ(icon.frameDuration[f], c.durations[f]) << c.data << " frame " << f;
        }
        EXPECT_FLOAT_EQ(icon.cycleLength, c.cycle) << c.data;
    }
}

// The durations add up to 0.5 s and the cycle is to last 1 s, so each is multiplied by 1 / 0.5 =
// 2: 0.1 becomes 0.2 and 0.3 becomes 0.6. The frame's scale, its second value, is left as written.
TEST(EventDescription, ACycleLengthRescalesTheFrames) {
    const EventDescription d = Read(
        "StarIcon = { IconData = { {{0,0,1,1}, 1, 0.1}, {{0,0,1,1}, 2, 0.1}, {{0,0,1,1}, 1, 0.3} }, "
        "IconAniCycleLength = 1 }");
    const EventIconDescription& icon = d.icons[1];
    EXPECT_FLOAT_EQ(icon.frameDuration[0], 0.2f);
    EXPECT_FLOAT_EQ(icon.frameDuration[1], 0.2f);
    EXPECT_FLOAT_EQ(icon.frameDuration[2], 0.6f);
    EXPECT_FLOAT_EQ(icon.frameScale[1], 2.0f);
    EXPECT_FLOAT_EQ(icon.cycleLength, 1.0f);
}

// Frames of no length (or a negative one) would let a looping animation
// step through its frames for ever; a cycle length over frames that add up
// to nothing has nothing to rescale.
TEST(EventDescription, FramesOfNoLengthAreKeptAboveZero) {
    const EventDescription zero = Read(
        "WheelIcon = { IconData = { {{0,0,1,1}, 1, 0}, {{0,0,1,1}, 1, -1} }, IconLoopAnimation = true }");
    const EventDescription noSum =
        Read("WheelIcon = { IconData = { {{0,0,1,1}, 1, 0}, {{0,0,1,1}, 1, 0} }, IconAniCycleLength = 2 }");
    for (const EventDescription* d : {&zero, &noSum}) {
        ASSERT_EQ(d->icons[0].frameCount, 2);
        for (int32_t f = 0; f < 2; ++f) {
            EXPECT_GT(d->icons[0].frameDuration[f], 0.0f);
        }
    }
    // The cycle length stays 0 although the script asks for 2 and both frames have a duration
    // above 0.
    EXPECT_FLOAT_EQ(noSum.icons[0].cycleLength, 0.0f);
}

TEST(EventDescription, AThirtyThirdFrameIsIgnored) {
    std::string frames;
    // The comma after the last frame is valid in a Lua table, so 33 complete entries reach the
    // loader and the count stops at 32.
    for (int i = 0; i < 33; ++i)
        frames += "{{0,0,1,1}, 1, 0.1},";
    EXPECT_EQ(Read("WheelIcon = { IconData = {" + frames + "} }").icons[0].frameCount, 32);
}

// A part ends at its start plus its time, and the latest end sets the phase. Blending in, the
// background ends at 0.5, the single text at 1 and the unit at 1.25, but the sound starting at 2
// outlasts them in both modes. Blending out, the background's 0.2 + 0.5 = 0.7 beats the unit's
// 0.1.
TEST(EventDescription, PhaseLengthsAreTheLongestOfTheirParts) {
    const EventDescription d = Read(
        "Background = { BgBlendInStart = 0, BgBlendInTime = 0.5, BgBlendOutStart = 0.2, BgBlendOutTime = 0.5 "
        "} "
        "SingleText = { TextBlendInStart = 0.5, TextBlendInTime = 0.5 } "
        "TitleAndValue = { UnitBlendInStart = 1, UnitBlendInTime = 0.25, UnitBlendOutTime = 0.1 } "
        "Sounds = { SoundBlendInStart = 2 }");
    EXPECT_FLOAT_EQ(d.singleTextBlendInLength, 2.0f);
    EXPECT_FLOAT_EQ(d.titleBlendInLength, 2.0f);
    EXPECT_FLOAT_EQ(d.singleTextBlendOutLength, 0.7f);
    EXPECT_FLOAT_EQ(d.titleBlendOutLength, 0.7f);
}

// The folder is left empty, so the values checked are those the description holds without a
// script.
TEST(EventDescription, AMissingFileKeepsTheDefaults) {
    test::TempDir dir;
    test::ScopedCurrentDir here(dir.path());
    EventDescription d;
    LoadEventDescription("stdstuff\\event.lua", d);
    EXPECT_FLOAT_EQ(d.defaultHoldTime, 3.0f);
    EXPECT_FLOAT_EQ(d.onChangeHoldTime, 2.0f);
    EXPECT_FLOAT_EQ(d.minimumHoldTime, 0.5f);
    EXPECT_FLOAT_EQ(d.countUpMaxDiff, 1000.0f);
    EXPECT_EQ(d.singleText.textColor, 0xFFFFFFFFu);
    // The same white as the text colour but with alpha 0 in the top byte, so a blend-in from it
    // changes only the opacity.
    EXPECT_EQ(d.singleText.textBlendInColor, 0x00FFFFFFu);
    EXPECT_EQ(d.icons[0].frameCount, 0);
}

TEST(EventDescription, ThePacksTableDescribesBothModes) {
    const EventDescription d = Read(test::EventLayoutScript());
    EXPECT_FLOAT_EQ(d.elementWidth, 400.0f);
    EXPECT_FLOAT_EQ(d.elementHeight, 100.0f);
    EXPECT_EQ(d.icons[0].frameCount, 4);
    EXPECT_EQ(d.icons[1].frameCount, 4);
    EXPECT_FLOAT_EQ(d.icons[1].cycleLength, 0.8f);
    EXPECT_EQ(d.singleText.textAlign, 1);
    // Sizes and phase lengths are only required to be above 0, so the pack's script can be retuned
    // without touching this test; the values compared exactly have to change together with it.
    EXPECT_GT(d.singleText.textSize, 0.0f);
    EXPECT_GT(d.unitSize, 0.0f);
    EXPECT_EQ(d.valueColor[1], 0xFF70FF70u);
    EXPECT_EQ(d.singleText.textBlendInColor, 0x00FFFFFFu);
    EXPECT_GT(d.singleTextBlendInLength, 0.0f);
    EXPECT_GT(d.titleBlendOutLength, 0.0f);
    // The five sounds, each a file of the pack.
    EXPECT_STREQ(d.soundBlendIn, "Sounds\\msg_in.wav");
    EXPECT_STREQ(d.soundBlendOut, "Sounds\\msg_out.wav");
    EXPECT_STREQ(d.soundCountUp, "Sounds\\msg_count.wav");
    EXPECT_STREQ(d.soundSuccess, "Sounds\\msg_success.wav");
    EXPECT_STREQ(d.soundFailure, "Sounds\\msg_failure.wav");
}

}  // namespace
}  // namespace bm
