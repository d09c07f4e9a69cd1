// HUD sounds: stand-alone buffers at the HUD's volume, kept in one list.

#include "hud/core/hud_sounds.h"

#include <gtest/gtest.h>

#include "tests/audio/sound_fixture.h"

namespace bm {
namespace {

// Loads, plays and unloads HUD sounds on a fake output whose buffers record volume, position and
// state. LoadHudSound adds a buffer to the shared list and hands it back through the handle,
// PlayHudSound restarts it at the current level, and UnloadHudSound takes it off the list and
// clears the handle. The level is global, so a test that checks volumes sets it first.
class HudSoundsTest : public test::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(device)));
        dir.Write("tick.wav", test::MonoWav16(std::vector<int16_t>(200, 1000), 22050));
    }
    void TearDown() override {
        // The list is global and is emptied here so that no sound is carried into the next test.
        CurrentHudSounds().buffers.clear();
        SoundTest::TearDown();
    }
};

TEST_F(HudSoundsTest, ASoundLoadedAfterSilencingIsSilentFromTheStart) {
    SetHudSoundVolume(-10000);
    HudSound tick = nullptr;
    EXPECT_NE(LoadHudSound("tick.wav", tick), nullptr);
    ASSERT_EQ(device->buffers.size(), 1u);
    EXPECT_EQ(device->buffers[0]->volume, -10000);
    PlayHudSound(tick);
    EXPECT_TRUE(device->buffers[0]->playing);
    EXPECT_EQ(device->buffers[0]->volume, -10000);
    // The options bring it back, on every sound of the list.
    SetHudSoundVolume(-300);
    EXPECT_EQ(device->buffers[0]->volume, -300);
    // A leave-race event silences the level; the next play follows it.
    SoundLevels.HudSoundMillibels.store(-10000);
    // Storing the level does not touch the buffers, so it is PlayHudSound that has to apply it.
    PlayHudSound(tick);
    EXPECT_EQ(device->buffers[0]->volume, -10000);
}

TEST_F(HudSoundsTest, AnEmptyOrMissingNameMakesNoEntryAndPlaysNothing) {
    // Starts as a non-null value, so the null below proves that a refused load writes the handle.
    HudSound sound = reinterpret_cast<HudSound>(1);
    EXPECT_EQ(LoadHudSound("", sound), nullptr);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(LoadHudSound(nullptr, sound), nullptr);
    EXPECT_EQ(LoadHudSound("missing.wav", sound), nullptr);
    EXPECT_TRUE(CurrentHudSounds().buffers.empty());
    EXPECT_TRUE(device->buffers.empty());
    PlayHudSound(sound);  // nothing
}

TEST_F(HudSoundsTest, PlayingRewindsAndUnloadingStopsAndReleases) {
    HudSound tick = nullptr;
    LoadHudSound("tick.wav", tick);
    ASSERT_NE(tick, nullptr);
    device->buffers[0]->position = 120;
    PlayHudSound(tick);
    EXPECT_EQ(device->buffers[0]->position, 0u);
    EXPECT_FALSE(device->buffers[0]->looping);
    UnloadHudSound(tick);
    EXPECT_EQ(tick, nullptr);
    EXPECT_TRUE(CurrentHudSounds().buffers.empty());
    EXPECT_TRUE(device->buffers[0]->released);
    EXPECT_FALSE(device->buffers[0]->playing);
}

}  // namespace
}  // namespace bm
