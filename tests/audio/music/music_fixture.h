#pragma once
// The music tests: the sound system on the fake output, a folder of the
// test's own as the current folder and as the data folder, WMA files encoded
// there, and a listener that counts the track ends it is told of.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/music_stream.h"
#include "audio/playlist.h"
#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/media_writers.h"
#include "tests/support/temp_dir.h"

namespace bm::test {

class CountingListener final : public MusicStreamListener {
public:
    void OnTrackEnded(MusicStream& stream) override {
        ++ends;
        runningWhenTold = stream.Running();
    }
    int ends = 0;
    bool runningWhenTold = false;
};

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfigForTesting();
        SetSoundEnableSetting(true);
        SetSampleRateSetting(48000);
        SetQuadroOutSetting(false);
        device = std::make_shared<FakeAudioDevice>();
        cwd_ = std::make_unique<ScopedCurrentDir>(dir.path());
        MusicPlaylist() = Playlist{};
    }

    void TearDown() override {
        MusicStream& stream = TheMusicStream();
        stream.SetListener(nullptr);
        stream.Stop();
        MusicPlaylist() = Playlist{};
        SoundSystem::Shutdown();
        ResetConfigForTesting();
        SetSoundEnableSetting(true);
    }

    bool StartSound() { return SoundSystem::Init(std::make_unique<FakeAudioOutput>(device)); }

    // A stereo WMA file of a tone at 44.1 kHz; returns its path.
    std::string WriteTrack(const std::string& relative, double seconds, double hz = 440.0) {
        return dir.Write(relative, WriteWmaFile(TonePcm(seconds, 44100, 2, hz, 8000), 44100, 2));
    }

    // Delivers track ends until the listener heard of one, for at most ms
    // milliseconds of the wall clock (the fake ring runs in real time).
    static bool WaitForEnd(MusicStream& stream, const CountingListener& listener, uint32_t ms) {
        const uint32_t start = MillisecondClock();
        while (MillisecondClock() - start < ms) {
            stream.DeliverTrackEnd();
            if (listener.ends > 0) return true;
            SleepMilliseconds(5);
        }
        return false;
    }

    TempDir dir;
    std::shared_ptr<FakeAudioDevice> device;

private:
    std::unique_ptr<ScopedCurrentDir> cwd_;
};

}  // namespace bm::test
