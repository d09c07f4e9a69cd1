// The intro video page's update: the opening videos' chain, the playlist
// file or the default playlist, and the menu music with its level.

#include "frontend/intro_video_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/music_stream.h"
#include "audio/playlist.h"
#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/media_writers.h"
#include "tests/support/temp_dir.h"

namespace bm::test {
namespace {

class IntroVideoPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfigForTesting();
        SetSoundEnableSetting(true);
        SetSampleRateSetting(48000);
        cwd_ = std::make_unique<ScopedCurrentDir>(dir.path());
        data_ = std::make_unique<ScopedDataHome>();
        MusicPlaylist() = Playlist{};
        IntroVideosPending = true;
        ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(device)));
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Options->GameValues[kGameOptMusicVolume] = 40;
    }
    void TearDown() override {
        StopMusic();
        frontEnd_.reset();
        SoundSystem::Shutdown();
        MusicPlaylist() = Playlist{};
        IntroVideosPending = true;
        data_.reset();
        ResetConfigForTesting();
        SetSoundEnableSetting(true);
    }
    std::string WriteTrack(const std::string& relative) {
        return dir.Write(relative, WriteWmaFile(TonePcm(2.0, 44100, 2, 440.0, 8000), 44100, 2));
    }

    TempDir dir;
    std::shared_ptr<FakeAudioDevice> device = std::make_shared<FakeAudioDevice>();
    FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
    std::unique_ptr<ScopedCurrentDir> cwd_;
    std::unique_ptr<ScopedDataHome> data_;
};

TEST_F(IntroVideoPageTest, WithoutAPlaylistFileTheDefaultListPlaysAndTheLevelFollowsTheOptions) {
    const std::string theme = WriteTrack("Music/brindle_march.wma");
    std::vector<std::string> log;
    LogToVector observer(log);
    SetLogObserver(&observer);
    UpdateIntroVideoPage(*frontEnd_);
    SetLogObserver(nullptr);
    EXPECT_FALSE(IntroVideosPending);
    // No device: the first video does not play, so the chain stops there.
    int videos = 0;
    for (const std::string& line : log)
        if (line.rfind("Video: Videos", 0) == 0) ++videos;
    EXPECT_EQ(videos, 1);
    MusicStream& stream = TheMusicStream();
    EXPECT_TRUE(stream.Running());
    EXPECT_EQ(stream.FileName(), theme);
    EXPECT_EQ(stream.Listener(), &PlaylistListener());
    EXPECT_FLOAT_EQ(SoundLevels.MusicLevel.load(), 0.4f);
}

TEST_F(IntroVideoPageTest, ThePlayersPlaylistFileComesFirst) {
    WriteTrack("Music/brindle_march.wma");
    const std::string own = WriteTrack("mine.wma");
    std::filesystem::create_directories(GetDataFolder() + "/SavedGame");
    {
        std::FILE* f = std::fopen((GetDataFolder() + "/SavedGame/Playlist.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs((own + "\r\n").c_str(), f);
        std::fclose(f);
    }
    UpdateIntroVideoPage(*frontEnd_);
    EXPECT_EQ(TheMusicStream().FileName(), own);
    EXPECT_EQ(MusicPlaylist().Tracks, std::vector<std::string>{own});
    // A second update plays no videos again.
    EXPECT_FALSE(IntroVideosPending);
}

TEST_F(IntroVideoPageTest, RestartMenuMusicWithMusicOffLeavesItSilentButSetsTheLevel) {
    WriteTrack("Music/brindle_march.wma");
    Config.MusicEnable = false;
    RestartMenuMusic(*frontEnd_->Options);
    EXPECT_FALSE(TheMusicStream().Running());
    EXPECT_EQ(TheMusicStream().Listener(), nullptr);
    EXPECT_FLOAT_EQ(SoundLevels.MusicLevel.load(), 0.4f);
    // Music on again: a restart while it plays starts the next track.
    Config.MusicEnable = true;
    RestartMenuMusic(*frontEnd_->Options);
    EXPECT_TRUE(TheMusicStream().Running());
    // A restart while it plays stops the track and starts the next one
    // (the only one here): one ring made per start.
    RestartMenuMusic(*frontEnd_->Options);
    EXPECT_TRUE(TheMusicStream().Running());
    EXPECT_EQ(MusicPlaylist().Position, 0);
    EXPECT_EQ(device->MusicRingsMade(), 2);
}

}  // namespace
}  // namespace bm::test
