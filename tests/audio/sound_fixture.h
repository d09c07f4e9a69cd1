#pragma once
// Shared set-up of the sound tests: the sound system on a fake output whose
// play cursor and clock the test moves, WAV fixtures written into a folder of
// the test's own (also the current folder, for game paths), and the replay
// state cleared.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/config.h"
#include "race/replay_state.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace bm::test {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSoundEnableSetting(true);
        SetSampleRateSetting(48000);
        SetQuadroOutSetting(false);
        SetMasterVolumeSetting(1.0f);
        SoundLevels.Reset();
        CurrentReplayState() = ReplayState{};
        CurrentRaceSamples() = RaceSamples{};
        device = std::make_shared<FakeAudioDevice>();
        cwd_ = std::make_unique<ScopedCurrentDir>(dir.path());
    }

    void TearDown() override {
        SoundSystem::FreeAllSamples();
        SoundSystem::Shutdown();
        SetSoundEnableSetting(true);
        SetSampleRateSetting(48000);
        SetQuadroOutSetting(false);
        SetMasterVolumeSetting(1.0f);
        SoundLevels.Reset();
        CurrentReplayState() = ReplayState{};
        CurrentRaceSamples() = RaceSamples{};
    }

    // Starts sound on the fake output.
    bool Start(bool quad = false) {
        SetQuadroOutSetting(quad);
        return SoundSystem::Init(std::make_unique<FakeAudioOutput>(device));
    }

    SoundState& S() { return SoundSystem::State(); }
    SoundVoice& Voice(int32_t v) { return S().voices[v]; }

    // Writes a mono 16-bit file at 48 kHz and loads it.
    int32_t Load(const std::string& name, const std::vector<int16_t>& pcm, bool loop, uint32_t rate = 48000) {
        dir.Write(name, MonoWav16(pcm, rate));
        return SoundSystem::LoadSample(name, loop);
    }

    // Restarts the stream and runs the first mix, which only takes the play
    // cursor.
    void Prime() {
        EXPECT_TRUE(SoundSystem::RestartStream());
        SoundSystem::Update();
    }

    // The device plays frames and ms milliseconds pass; then one update.
    void Step(uint32_t frames, uint32_t ms) {
        device->Advance(frames);
        device->clock += ms;
        SoundSystem::Update();
    }

    // The frame where the next block starts when no block is late.
    uint32_t NextBlockFrame() const {
        const SoundState& s = SoundSystem::State();
        return static_cast<uint32_t>(s.lastPlayCursor + s.mixAhead + s.largestGap) % kStreamFrames;
    }

    // Channel values of count stream frames from frame on.
    std::vector<int16_t> Output(uint32_t frame, uint32_t count, int channel) const {
        std::vector<int16_t> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(device->Sample(frame + i, channel));
        return out;
    }

    TempDir dir;
    std::shared_ptr<FakeAudioDevice> device;

private:
    std::unique_ptr<ScopedCurrentDir> cwd_;
};

// Listener orientation: identity (right +X, up +Y, forward +Z).
inline constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Pseudo-random 16-bit values, different enough that a run of them is found
// at one place only.
inline std::vector<int16_t> NoisePcm(size_t n, uint32_t seed = 1) {
    std::vector<int16_t> out(n);
    uint32_t x = seed;
    for (int16_t& v : out) {
        x = x * 1103515245u + 12345u;
        v = static_cast<int16_t>((x >> 16) & 0xFFFF);
    }
    return out;
}

}  // namespace bm::test
