// The SDL output, run headless: SDL's "disk" driver writes what the device
// plays into a file, which must hold the mixed signal of one voice and the
// samples of a stand-alone buffer.

#include "audio/sdl/sdl_audio_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace bm::test {
namespace {

std::vector<int16_t> Noise(size_t n, uint32_t seed) {
    std::vector<int16_t> out(n);
    uint32_t x = seed;
    for (int16_t& v : out) {
        x = x * 1103515245u + 12345u;
        v = static_cast<int16_t>(((x >> 16) & 0x3FFF) - 0x2000);
    }
    return out;
}

std::vector<int16_t> ReadPcm(const std::string& path) {
    const std::string bytes = ReadFileText(path);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The longest run of stereo frames in out whose channels both equal
// pattern[(start + j) % pattern.size()] for some start.
size_t LongestRun(const std::vector<int16_t>& out, const std::vector<int16_t>& pattern) {
    std::map<int16_t, std::vector<size_t>> where;
    for (size_t i = 0; i < pattern.size(); ++i)
        where[pattern[i]].push_back(i);
    auto matches = [&](size_t frame, size_t at) {
        const int16_t want = pattern[at % pattern.size()];
        return out[frame * 2] == want && out[frame * 2 + 1] == want;
    };
    size_t best = 0;
    const size_t frames = out.size() / 2;
    for (size_t f = 0; f < frames;) {
        size_t longest = 0;
        const auto found = where.find(out[f * 2]);
        if (found != where.end()) {
            for (size_t start : found->second) {
                size_t run = 0;
                while (f + run < frames && matches(f + run, start + run))
                    ++run;
                longest = std::max(longest, run);
            }
        }
        best = std::max(best, longest);
        f += std::max<size_t>(longest, 1);  // a run's own tail is no longer
    }
    return best;
}

class SdlOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        oldDriver_ = old != nullptr ? old : "";
        SetSoundEnableSetting(true);
        SetSampleRateSetting(48000);
        SetQuadroOutSetting(false);
        file_ = dir_ / "out.raw";
        ::setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    void TearDown() override {
        SoundSystem::FreeAllSamples();
        SoundSystem::Shutdown();
        ::setenv("SDL_AUDIODRIVER", oldDriver_.c_str(), 1);
        SetSoundEnableSetting(true);
        SetSampleRateSetting(48000);
    }
    // Runs the mixer every 4 ms for the given time.
    static void RunFor(uint32_t ms) {
        const uint32_t start = MillisecondClock();
        while (MillisecondClock() - start < ms) {
            SoundSystem::Update();
            SleepMilliseconds(4);
        }
    }

    TempDir dir_;
    std::string file_;
    std::string oldDriver_;
};

TEST_F(SdlOutputTest, TheDeviceWritesTheMixedVoice) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ASSERT_TRUE(SoundSystem::Init(CreateSdlAudioOutput()));
    ASSERT_TRUE(SoundSystem::State().enabled);
    EXPECT_EQ(SoundSystem::State().outputRate, 48000);

    const std::vector<int16_t> pcm = Noise(1000, 7);
    dir_.Write("voice.wav", MonoWav16(pcm, 48000));
    const int32_t id = SoundSystem::LoadSample(dir_ / "voice.wav", true);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(SoundSystem::RestartStream());
    const int32_t v = SoundSystem::PlaySample(id, kPlayLoop, kVoicePreset);
    SoundSystem::SetVoiceVolume(v, 1.0f);
    RunFor(700);
    SoundSystem::StopVoice(v);
    RunFor(200);  // what was mixed ahead plays out

    // A stand-alone buffer plays beside the stream, at full volume.
    const std::vector<int16_t> clip = Noise(4000, 99);
    auto buffer = CreateSoundBufferFromWavImage(MonoWav16(clip, 48000));
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->SetVolume(0));
    EXPECT_TRUE(buffer->Play(false));
    RunFor(400);
    EXPECT_FALSE(buffer->IsPlaying());  // a one-shot stops at its end
    buffer.reset();
    SoundSystem::FreeAllSamples();
    SoundSystem::Shutdown();

    const std::vector<int16_t> out = ReadPcm(file_);
    ASSERT_GT(out.size(), 48000u);  // at least half a second of stereo
    // Blocks of the voice arrive whole: a long run of exact sample values.
    EXPECT_GE(LongestRun(out, pcm), 1000u);
    EXPECT_GE(LongestRun(out, clip), 3000u);
}

TEST_F(SdlOutputTest, AMusicRingFilledOnItsOwnThreadPlaysBesideTheStream) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ASSERT_TRUE(SoundSystem::Init(CreateSdlAudioOutput()));
    ASSERT_TRUE(SoundSystem::State().enabled);
    AudioOutput* output = SoundSystem::Device();
    // Rings run at the stream's rate, two at a time.
    EXPECT_EQ(output->CreateMusicRing(44100, 4096), nullptr);
    EXPECT_EQ(output->CreateMusicRing(48000, 0), nullptr);

    const std::vector<int16_t> music = Noise(12000, 31);
    std::thread writer([&] {
        std::unique_ptr<AudioStream> ring = output->CreateMusicRing(48000, 16384);
        ASSERT_NE(ring, nullptr);
        auto second = output->CreateMusicRing(48000, 16384);
        EXPECT_NE(second, nullptr);
        EXPECT_EQ(output->CreateMusicRing(48000, 16384), nullptr);
        second.reset();
        // The noise on both channels, then silence.
        LockedRegions regions;
        ASSERT_TRUE(ring->Lock(0, ring->SizeBytes(), &regions));
        std::memset(regions.first, 0, regions.firstBytes);
        for (size_t i = 0; i < music.size(); ++i) {
            std::memcpy(regions.first + i * 4, &music[i], 2);
            std::memcpy(regions.first + i * 4 + 2, &music[i], 2);
        }
        ring->Unlock(regions);
        EXPECT_TRUE(ring->SetVolume(0));
        EXPECT_TRUE(ring->Play(true));
        uint32_t play = 0;
        uint32_t write = 0;
        const uint32_t start = MillisecondClock();
        while (MillisecondClock() - start < 2000) {
            ASSERT_TRUE(ring->GetCurrentPosition(&play, &write));
            if (play / 4 > 13000) break;  // the noise has played
            SleepMilliseconds(5);
        }
        EXPECT_TRUE(ring->Stop());
    });
    RunFor(300);
    writer.join();
    SoundSystem::Shutdown();

    const std::vector<int16_t> out = ReadPcm(file_);
    EXPECT_GE(LongestRun(out, music), 11000u);
}

TEST_F(SdlOutputTest, TheDummyDriverPlaysNothingAndLeavesSoundOff) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(SoundSystem::Init(CreateSdlAudioOutput()));
    EXPECT_FALSE(SoundSystem::State().enabled);
    EXPECT_EQ(SoundSystem::Device(), nullptr);
}

}  // namespace
}  // namespace bm::test
