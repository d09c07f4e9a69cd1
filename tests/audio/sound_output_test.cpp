// Start-up, stream restart and shutdown of the sound output, and the
// millibel rule.

#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/audio/sound_fixture.h"
#include "tests/support/log_capture.h"

namespace bm::test {
namespace {

// Checks on a fake device when sound comes on, how the stream is laid out, what a restart clears
// and what shutdown releases, and then the conversion between levels, millibels and gains. Most
// tests call Start, which hands the fake output to Init, and then compare the sound state and the
// settings with what the device saw. Init and RestartStream are separate steps: after Init the
// stream exists but stays silent until it is restarted.
struct EnableCase {
    const char* what;
    bool setting;
    int32_t requestedRate;
    bool deviceOpens;
    int32_t deviceMax;
    bool emulated;
    bool streamFails;
    // What Init returns. It is true for sound switched off by the setting, since that is no
    // failure, so the result alone doesn't tell whether sound is on.
    bool expectResult;
    bool expectOn;
    int32_t expectRate;  // output rate when on
    // The sample rate setting after Init. A request above the device maximum is lowered to it,
    // 96000 to 48000, and this holds even when the start then fails, as with 16000.
    int32_t expectSetting;
};

TEST_F(SoundTest, EnableTable) {
    const EnableCase cases[] = {
        {"switched off", false, 48000, true, 48000, false, false, true, false, 0, 48000},
        {"no device", true, 48000, false, 48000, false, false, false, false, 0, 48000},
        {"emulated driver", true, 48000, true, 48000, true, false, false, false, 0, 48000},
        {"device maximum too low", true, 48000, true, 16000, false, false, false, false, 0, 16000},
        {"requested above the device", true, 96000, true, 48000, false, false, true, true, 48000, 48000},
        {"requested below the device", true, 44100, true, 48000, false, false, true, true, 44100, 44100},
        {"lowest rate", true, 22050, true, 48000, false, false, true, true, 22050, 22050},
        {"no stream buffer", true, 48000, true, 48000, false, true, false, false, 0, 48000},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSystem::Shutdown();
        device = std::make_shared<FakeAudioDevice>();
        device->opens = c.deviceOpens;
        device->maxRate = c.deviceMax;
        device->emulated = c.emulated;
        device->streamFails = c.streamFails;
        // Set anew for each case, because a start that fails also turns the enable setting off.
        SetSoundEnableSetting(c.setting);
        SetSampleRateSetting(c.requestedRate);
        std::vector<std::string> log;
        LogToVector keep(log);
        SetLogObserver(&keep);
        EXPECT_EQ(Start(), c.expectResult);
        // The observer lives only for this pass of the loop, so it is taken out before it goes out
        // of scope.
        SetLogObserver(nullptr);
        EXPECT_EQ(S().enabled, c.expectOn);
        EXPECT_EQ(SoundSystem::Device() != nullptr, c.expectOn);
        EXPECT_EQ(SoundEnableSetting(), c.expectOn);
        EXPECT_EQ(SampleRateSetting(), c.expectSetting);
        if (c.expectOn) {
            EXPECT_EQ(S().outputRate, c.expectRate);
            EXPECT_EQ(device->streamRate, c.expectRate);
        }
        if (!c.setting) {
            EXPECT_EQ(device->openCalls, 0);  // nothing is created
        }
        if (c.streamFails) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], "CreateSoundBuffer() failed, hr: 0x80004005\n");
        }
        // Sound off: every operation does nothing.
        if (!c.expectOn) {
            // The file exists and is valid, so the failed loads below come from sound being off
            // and not from a missing file.
            dir.Write("x.wav", MonoWav16(std::vector<int16_t>(100, 1), 48000));
            EXPECT_EQ(SoundSystem::LoadSample("x.wav", false), -1);
            EXPECT_EQ(SoundSystem::PlaySample(0, 0, kVoicePreset), -1);
            EXPECT_TRUE(SoundSystem::RestartStream());
            EXPECT_TRUE(SoundSystem::FreeAllSamples());
            SoundSystem::Update();
            EXPECT_EQ(SoundSystem::MixStereo(), 0);
            EXPECT_EQ(CreateSoundBufferFromWavFile("x.wav"), nullptr);
        }
    }
}

TEST_F(SoundTest, NoOutputAtAllLeavesSoundOff) {
    // Start always passes an output, so Init is called directly here. SetUp switched the setting
    // on, so it is Init that turns it off.
    EXPECT_FALSE(SoundSystem::Init(nullptr));
    EXPECT_FALSE(S().enabled);
    EXPECT_FALSE(SoundEnableSetting());
}

TEST_F(SoundTest, BufferSizesStereoAndQuad) {
    for (bool quad : {false, true}) {
        SCOPED_TRACE(quad ? "quad" : "stereo");
        SoundSystem::Shutdown();
        device = std::make_shared<FakeAudioDevice>();
        SetSoundEnableSetting(true);
        ASSERT_TRUE(Start(quad));
        // 131072 frames: 2.7 s at 48 kHz, room for a slow frame queued
        // ahead.
        EXPECT_EQ(S().stream->SizeBytes(), quad ? 1048576u : 524288u);
        EXPECT_EQ(device->streamChannels, quad ? 4 : 2);
        EXPECT_EQ(device->streamFrames, 131072u);
        EXPECT_EQ(S().BytesPerFrame(), quad ? 8 : 4);
        // A whole stream of accumulators per channel.
        EXPECT_NE(S().mixBuffer, nullptr);
        EXPECT_EQ(S().Channels(), quad ? 4 : 2);
    }
}

TEST_F(SoundTest, StartUpClearsTheStateAndTheStreamWaitsForTheRace) {
    ASSERT_TRUE(Start());
    // -1 means that no play cursor has been taken yet; the first mix after a restart only takes
    // it.
    EXPECT_EQ(S().lastPlayCursor, -1);
    EXPECT_EQ(S().mixAhead, 2048);
    EXPECT_EQ(S().largestGap, 0);
    EXPECT_EQ(S().sampleCount, 0);
    EXPECT_FALSE(device->playing);
    for (const SoundVoice& v : S().voices)
        EXPECT_EQ(v.active, 0u);
    // The loop starts at 1 because listener 0 is left all zero, while the others get an identity
    // orientation, with ones at 0, 4 and 8.
    for (int k = 1; k < kListenerCount; ++k) {
        EXPECT_EQ(S().listeners[k].orientation[0], 1.0f);
        EXPECT_EQ(S().listeners[k].orientation[4], 1.0f);
        EXPECT_EQ(S().listeners[k].orientation[8], 1.0f);
    }
    EXPECT_EQ(S().listeners[0].orientation[0], 0.0f);  // cleared
}

TEST_F(SoundTest, RestartRightAfterStartUpPlaysASilentLoopAtFullVolume) {
    ASSERT_TRUE(Start());
    // Values left over from earlier play, which the restart has to clear along with the ring.
    S().echoLevel = 100;
    S().lateCounter = 5000;
    S().hallEffect = true;
    EXPECT_TRUE(SoundSystem::RestartStream());
    EXPECT_EQ(device->stopCalls, 1);
    for (uint8_t b : device->ring)
        ASSERT_EQ(b, 0);
    EXPECT_TRUE(device->playing);
    EXPECT_TRUE(device->looping);
    EXPECT_EQ(device->frequency, 48000);
    EXPECT_EQ(device->volume, 0);
    EXPECT_TRUE(S().streamRestarted);
    EXPECT_EQ(S().echoLevel, 0);
    EXPECT_EQ(S().lateCounter, 0);
    EXPECT_FALSE(S().hallEffect);
}

TEST_F(SoundTest, ShutdownReleasesTheDeviceAndEndsSound) {
    ASSERT_TRUE(Start());
    SoundSystem::Shutdown();
    EXPECT_EQ(SoundSystem::Device(), nullptr);
    // The test holds its own share of the fake device, so it can still be looked at after the
    // sound system has let go of its output.
    EXPECT_FALSE(device->hasStream);
    EXPECT_FALSE(S().enabled);
    SoundSystem::Update();  // nothing to reach
    EXPECT_EQ(SoundSystem::PlaySample(0, 0, kVoicePreset), -1);
}

// A level becomes 2000 x log10(level), so 0.5 gives -602. Levels above 1 are held at 0, and zero
// or negative levels, which have no logarithm, give the floor of -10000.
TEST(SoundLevels, MillibelRule) {
    const struct {
        float level;
        int32_t millibels;
    } cases[] = {
        {1.0f, 0},      {2.0f, 0},      {0.5f, -602},    {0.1f, -2000},
        {0.01f, -4000}, {0.0f, -10000}, {-1.0f, -10000}, {0.00001f, -10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(LevelToMillibels(c.level), c.millibels);
    }
    EXPECT_FLOAT_EQ(Log10Float(1000.0f), 3.0f);
    EXPECT_EQ(MillibelsToGain16(0), 65536);
    // The floor counts as full silence. By the formula, 65536 x 10^(-10000 / 2000) would be about
    // 0.66, which rounds to 1, just as 6553.6 rounds to 6554 below.
    EXPECT_EQ(MillibelsToGain16(-10000), 0);
    EXPECT_EQ(MillibelsToGain16(-2000), 6554);  // a tenth
}

}  // namespace
}  // namespace bm::test
