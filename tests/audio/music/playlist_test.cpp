// The playlist: the default list and its shuffle, the order of advancing,
// the playlist file, and StartMusic, StopMusic and the 20 tries.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/random.h"
#include "tests/audio/music/music_fixture.h"

namespace bm::test {
namespace {

// Drives the playlist through its shared list, MusicPlaylist(), with tracks written to the test's
// own folder and a data home of its own for the playlist file. Tests that bring their own tracks
// clear Rebuild first, since the next advance would otherwise build the default list. The playback
// tests start the sound system on the fake output and read the stream's file name, its listener
// and the list position. A played-out track moves the list on only when the test's thread calls
// DeliverTrackEnd.
class PlaylistTest : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        data_ = std::make_unique<ScopedDataHome>();
    }
    void TearDown() override {
        MusicTest::TearDown();
        // Goes last: the base class stops the stream and shuts the sound down while the test's
        // data home is still in place.
        data_.reset();
    }
    std::string PlaylistFile() const { return GetDataFolder() + "/SavedGame/Playlist.txt"; }
    void WritePlaylistFile(const std::string& text) const {
        // fopen creates no folders, so SavedGame has to exist first. The binary mode keeps "\r\n"
        // in the text exactly as the test gave it.
        std::filesystem::create_directories(GetDataFolder() + "/SavedGame");
        FILE* f = std::fopen(PlaylistFile().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    std::unique_ptr<ScopedDataHome> data_;
};

TEST_F(PlaylistTest, ThreeTracksRunInOrderAndWrap) {
    MusicPlaylist().Tracks = {"a", "b", "c"};
    MusicPlaylist().Rebuild = false;
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(NextPlaylistTrack());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "a", "b"}));
    // Five advances from before the first track end at index (5 - 1) % 3 = 1, which is "b".
    EXPECT_EQ(MusicPlaylist().Position, 1);
}

TEST_F(PlaylistTest, AnEmptyListGivesAnEmptyPath) {
    MusicPlaylist().Rebuild = false;
    EXPECT_EQ(NextPlaylistTrack(), "");
}

TEST_F(PlaylistTest, TheFirstAdvanceBuildsTheDefaultListAndTakesItsFirstTrack) {
    // Only this one of the default tracks exists, so the shuffle cannot change which track comes
    // first.
    WriteTrack("Music/snowspeed.wma", 0.2);
    ASSERT_TRUE(MusicPlaylist().Rebuild);
    const std::string first = NextPlaylistTrack();
    EXPECT_EQ(first, dir.path() + "/Music/snowspeed.wma");
    EXPECT_EQ(MusicPlaylist().Position, 0);
    EXPECT_FALSE(MusicPlaylist().Rebuild);
}

TEST_F(PlaylistTest, OneDefaultTrackIsNotShuffledAndRepeats) {
    WriteTrack("Music/roaring.wma", 0.2);
    // An unchanged generator state proves that no number was drawn, which the order of a one-track
    // list could not show.
    const uint32_t before = SimpleRandomState().load();
    BuildDefaultPlaylist();
    EXPECT_EQ(SimpleRandomState().load(), before);  // no swaps drawn
    ASSERT_EQ(MusicPlaylist().Tracks.size(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(NextPlaylistTrack(), dir.path() + "/Music/roaring.wma");
}

TEST_F(PlaylistTest, TheDefaultListKeepsOldEntriesAndShufflesWithNinetySwaps) {
    // One byte of text is enough here: building the list does not decode the files. The old entry
    // "kept" names no file at all and still stays.
    for (const char* name : {"blood_strap.wma", "painbreaker.wma", "thunder_bike.wma"})
        dir.Write(std::string("Music/") + name, std::string("x"));
    MusicPlaylist().Tracks = {"kept"};
    SimpleRandomState().store(kSimpleRandomStart);
    BuildDefaultPlaylist();
    // The same swaps by hand.
    std::vector<std::string> want = {"kept", dir / "Music/blood_strap.wma", dir / "Music/painbreaker.wma",
                                     dir / "Music/thunder_bike.wma"};
    uint32_t state = kSimpleRandomStart;
    // Each draw multiplies the state and drops its low 8 bits. The product wraps at 32 bits, as
    // the unsigned type guarantees.
    auto next = [&] {
        state *= kSimpleRandomMultiplier;
        return state >> 8;
    };
    for (int k = 0; k < 90; ++k) {
        // i is drawn before j, and both are taken modulo the 4 entries, "kept" included. Swapping
        // the two draws would give another order. When i equals j the swap changes nothing but
        // still uses up two draws, 180 in all.
        const uint32_t i = next() % 4;
        const uint32_t j = next() % 4;
        std::swap(want[i], want[j]);
    }
    EXPECT_EQ(MusicPlaylist().Tracks, want);
    EXPECT_EQ(MusicPlaylist().Position, -1);
}

TEST_F(PlaylistTest, FileLinesAreCutAtTabsLineEndsAnd511Characters) {
    const std::string a = WriteTrack("a.wma", 0.2);
    const std::string b = WriteTrack("b.wma", 0.2);
    const std::string c = WriteTrack("c.wma", 0.2);
    // A long line whose first 511 characters name a file: the rest is not a
    // line of its own.
    std::string relative = std::string(200, 'd') + "/" + std::string(200, 'e') + "/";
    // Fills the name so that the whole path has 511 characters: 402 are taken by the two folders
    // with their slashes, 4 by ".wma" and 1 by the slash after the test folder. A test folder of
    // 20 characters leaves 84 for the n's; one of more than 104 would make the subtraction wrap.
    relative += std::string(511 - dir.path().size() - 1 - relative.size() - 4, 'n') + ".wma";
    const std::string longName = dir / relative;
    ASSERT_EQ(longName.size(), 511u);
    dir.Write(relative, std::string("x"));
    // This file exists, so if the part cut off the long line were read as a line of its own, it
    // would turn up in the list.
    const std::string tail = dir.path() + "/tail.wma";
    dir.Write("tail.wma", std::string("x"));
    // Five of these lines give a track. The blank line, the missing file, the two paths outside
    // the test's folder and the 2000 z's give none. The second c shows that duplicates stay and
    // that the last line needs no line end.
    WritePlaylistFile(a + "\r\n" + b + "\t\tcomment\n" + "\n" + c + "\n" + dir.path() + "/missing.wma\n" +
                      "/etc/hostname\n" + dir.path() + "/../escape.wma\n" + longName + tail + "\n" +
                      std::string(2000, 'z') + "\n" + c);
    // Values a successful load has to replace, so that the reset to -1 and false can be seen.
    MusicPlaylist().Position = 5;
    MusicPlaylist().Rebuild = true;
    ASSERT_TRUE(LoadPlaylistFile());
    EXPECT_EQ(MusicPlaylist().Tracks, (std::vector<std::string>{a, b, c, longName, c}));
    EXPECT_EQ(MusicPlaylist().Position, -1);
    EXPECT_FALSE(MusicPlaylist().Rebuild);
}

TEST_F(PlaylistTest, AMissingFileKeepsTheList) {
    MusicPlaylist().Tracks = {"x"};
    EXPECT_FALSE(LoadPlaylistFile());
    EXPECT_EQ(MusicPlaylist().Tracks, std::vector<std::string>{"x"});
    EXPECT_TRUE(MusicPlaylist().Rebuild);
}

TEST_F(PlaylistTest, SavedListsLoadBack) {
    const std::string a = WriteTrack("a.wma", 0.2);
    const std::string b = WriteTrack("b.wma", 0.2);
    MusicPlaylist().Tracks = {b, a};
    SavePlaylistFile();
    EXPECT_EQ(ReadFileText(PlaylistFile()), b + "\n" + a + "\n");
    EXPECT_FALSE(std::filesystem::exists(PlaylistFile() + ".tmp"));
    // Emptied so that the tracks checked below can only come from the file.
    MusicPlaylist().Tracks.clear();
    ASSERT_TRUE(LoadPlaylistFile());
    EXPECT_EQ(MusicPlaylist().Tracks, (std::vector<std::string>{b, a}));
}

TEST_F(PlaylistTest, StartMusicPlaysTheNextTrackAndTheTracksFollowEachOther) {
    ASSERT_TRUE(StartSound());
    device->musicRealTime = true;
    const std::string a = WriteTrack("a.wma", 0.3, 440.0);
    const std::string b = WriteTrack("b.wma", 0.3, 660.0);
    MusicPlaylist().Tracks = {a, b};
    MusicPlaylist().Rebuild = false;
    MusicStream& stream = TheMusicStream();
    StartMusic();
    EXPECT_TRUE(stream.Running());
    EXPECT_EQ(stream.Listener(), &PlaylistListener());
    EXPECT_EQ(stream.FileName(), a);
    // The main thread's deliveries start b, then a again.
    std::vector<std::string> played = {stream.FileName()};
    // A changed position is the sign that a delivery started another track. With two tracks each
    // single advance changes it, which a one-track list would not do.
    int32_t position = MusicPlaylist().Position;
    const uint32_t start = MillisecondClock();
    while (played.size() < 3 && MillisecondClock() - start < 8000) {
        stream.DeliverTrackEnd();
        if (MusicPlaylist().Position != position) {
            position = MusicPlaylist().Position;
            played.push_back(stream.FileName());
        }
        SleepMilliseconds(5);
    }
    EXPECT_EQ(played, (std::vector<std::string>{a, b, a}));
    StopMusic();
    EXPECT_FALSE(stream.Running());
    EXPECT_EQ(stream.Listener(), nullptr);
}

TEST_F(PlaylistTest, StartMusicDoesNothingWhileOffOrPlaying) {
    const std::string a = WriteTrack("a.wma", 3.0);
    MusicPlaylist().Tracks = {a};
    MusicPlaylist().Rebuild = false;
    MusicStream& stream = TheMusicStream();

    // Sound off.
    SetSoundEnableSetting(false);
    ASSERT_TRUE(StartSound());
    StartMusic();
    EXPECT_FALSE(stream.Running());
    EXPECT_EQ(stream.Listener(), nullptr);
    SetSoundEnableSetting(true);
    ASSERT_TRUE(StartSound());

    // Music off.
    Config.MusicEnable = false;
    StartMusic();
    EXPECT_FALSE(stream.Running());
    EXPECT_EQ(device->MusicRingsMade(), 0);
    Config.MusicEnable = true;

    // Playing: no second start.
    StartMusic();
    ASSERT_TRUE(stream.Running());
    EXPECT_EQ(MusicPlaylist().Position, 0);
    StartMusic();
    EXPECT_EQ(device->MusicRingsMade(), 1);
    EXPECT_EQ(MusicPlaylist().Position, 0);
}

TEST_F(PlaylistTest, TwentyFailedStartsDetachThePlaylist) {
    ASSERT_TRUE(StartSound());
    dir.Write("bad.wma", std::string(3000, 'b'));
    // Three ways to fail: bytes that do not decode, a missing file and an empty path. Each failed
    // start moves on to the next entry, until the 20 tries are used up.
    MusicPlaylist().Tracks = {dir / "bad.wma", dir / "gone.wma", ""};
    MusicPlaylist().Rebuild = false;
    MusicStream& stream = TheMusicStream();
    StartMusic();
    EXPECT_FALSE(stream.Running());
    EXPECT_EQ(stream.Listener(), nullptr);
    // 20 advances over three tracks: the last try was track (20 - 1) % 3.
    EXPECT_EQ(MusicPlaylist().Position, 19 % 3);
    EXPECT_EQ(device->MusicRingsMade(), 0);
}

TEST_F(PlaylistTest, StopMusicStopsAndStartsNothing) {
    ASSERT_TRUE(StartSound());
    const std::string a = WriteTrack("a.wma", 3.0);
    // The same track twice, so that an unwanted advance would move the position to 1. With a
    // single entry it would wrap back to 0 and go unnoticed.
    MusicPlaylist().Tracks = {a, a};
    MusicPlaylist().Rebuild = false;
    StartMusic();
    ASSERT_TRUE(TheMusicStream().Running());
    StopMusic();
    EXPECT_FALSE(TheMusicStream().Running());
    EXPECT_EQ(device->MusicRingsMade(), 1);
    EXPECT_EQ(MusicPlaylist().Position, 0);
}

}  // namespace
}  // namespace bm::test
