// The SDL output, run headless: SDL's "disk" driver writes what the device
// plays into a file, which must hold the mixed signal of one voice and the
// samples of a stand-alone buffer.

#include "audio/sdl/sdl_audio_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    // Runs the mixer every 4 ms until done() holds. The device plays at its
    // own pace on SDL's audio thread, so what the tests wait for is counted
    // in what the device wrote, never in time passed; the long limit only
    // ends a run whose device stopped writing altogether.
    template <typename Done>
    [[nodiscard]] static bool MixUntil(Done done) {
        const uint32_t start = MillisecondClock();
        while (!done()) {
            if (MillisecondClock() - start > kHangMs) return false;
            SoundSystem::Update();
            SleepMilliseconds(4);
        }
        return true;
    }
    // Stereo frames the device has written to the file so far.
    size_t FramesWritten() const {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(file_, error);
        return error ? 0 : static_cast<size_t>(bytes) / 4;
    }
    static constexpr uint32_t kHangMs = 60000;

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
    // At least 0.7 s of output, holding a whole turn of the looped voice.
    // A mixer that falls behind the device (a busy machine) leaves stale
    // parts of the ring to be played, so the voice is mixed until a whole
    // turn has come through; under no load that is at once.
    const bool voiceCameThrough =
        MixUntil([&] { return FramesWritten() >= 33600 && LongestRun(ReadPcm(file_), pcm) >= pcm.size(); });
    EXPECT_TRUE(voiceCameThrough);
    SoundSystem::StopVoice(v);

    // A stand-alone buffer plays beside the stream, at full volume. The
    // stream is restarted first, which clears its ring: with no voice left
    // it holds silence whether or not the mixer keeps up, so every sample
    // of the clip must come out exactly.
    ASSERT_TRUE(SoundSystem::RestartStream());
    const std::vector<int16_t> clip = Noise(4000, 99);
    auto buffer = CreateSoundBufferFromWavImage(MonoWav16(clip, 48000));
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->SetVolume(0));
    EXPECT_TRUE(buffer->Play(false));
    // A one-shot stops at its end (the device's callback ends it), and the
    // device then writes two more periods, the clip's last frames among them.
    EXPECT_TRUE(MixUntil([&] { return !buffer->IsPlaying(); }));
    const size_t framesAtEnd = FramesWritten();
    EXPECT_TRUE(MixUntil([&] { return FramesWritten() >= framesAtEnd + 2048; }));
    buffer.reset();
    SoundSystem::FreeAllSamples();
    SoundSystem::Shutdown();

    const std::vector<int16_t> out = ReadPcm(file_);
    ASSERT_GT(out.size(), 48000u);  // at least half a second of stereo
    // Blocks of the voice arrive whole: a long run of exact sample values.
    EXPECT_GE(LongestRun(out, pcm), 1000u);
    EXPECT_GE(LongestRun(out, clip), clip.size());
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
    std::atomic<bool> ringDone{false};
    std::thread writer([&] {
        // Set however this thread ends, also by a failed assertion.
        struct SetWhenEnded {
            std::atomic<bool>& flag;
            ~SetWhenEnded() { flag = true; }
        } done{ringDone};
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
        // Until the noise has played (the limit only ends a stopped device).
        const uint32_t start = MillisecondClock();
        while (MillisecondClock() - start < kHangMs) {
            ASSERT_TRUE(ring->GetCurrentPosition(&play, &write));
            if (play / 4 > 13000) break;
            SleepMilliseconds(5);
        }
        EXPECT_TRUE(ring->Stop());
    });
    EXPECT_TRUE(MixUntil([&] { return ringDone.load(); }));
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
