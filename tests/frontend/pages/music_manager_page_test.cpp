// The music manager page: which files are music, the shortened names, the
// folders' order, a link back up the folder tree, the playlist's edits with
// the playing track, its limit of 9998 paths, and a count text of the
// database that is no format of its own.

#include "frontend/pages/music_manager_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/playlist.h"
#include "frontend/front_end.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/ds_writer.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

class MusicManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::DsWriter ds = test::CareerTables();
        for (const int32_t language : {2, 3, 4}) {
            ds.Set(0, language, 1, test::DsCell::Text("Brindle"));
            ds.Set(0, language, 781, test::DsCell::Text("Own music"));
            ds.Set(0, language, 763, test::DsCell::Text("%n%s %d tracks %x"));
        }
        dir_.Write("FrontEnd2/FrontEnd.ds", ds.Build());
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        MusicPlaylist() = Playlist{};
    }
    void TearDown() override {
        StopMusic();
        MusicPlaylist() = Playlist{};
        frontEnd_.reset();
        cwd_.reset();
    }
    std::string Track(const std::string& relative) { return dir_.Write(relative, "music"); }
    Widget* Find(MusicManagerPage* page, uint32_t id) { return page->FindById(id, page->firstChild); }
    void Confirm(MusicManagerPage* page, uint32_t id) {
        Widget* w = Find(page, id);
        ASSERT_NE(w, nullptr) << id;
        frontEnd_->Input->SetFocus(0, w);
        page->OnKey(ui_key::kConfirm, 0);
    }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

TEST_F(MusicManagerTest, TheExtensionTable) {
    struct Case {
        const char* file;
        bool music;
    };
    const Case cases[] = {{"a.Mp3", true},  {"b.mp4", false}, {"noextension", false}, {"c.aiff", true},
                          {"d.FLAC", true}, {"e.wma", true},  {"dir.ogg/f", false},   {"g.txt", false}};
    for (const Case& c : cases) {
        const std::string path = Track(std::string("files/") + c.file);
        EXPECT_EQ(MakeMusicTrack(path).has_value(), c.music) << c.file;
    }
    EXPECT_FALSE(MakeMusicTrack(dir_.path() + "/files/missing.mp3").has_value());
    // The soundtrack's files carry their titles.
    EXPECT_EQ(MakeMusicTrack(Track("files/BRINDLE_MARCH.wma"))->name, "Main theme");
    EXPECT_EQ(MakeMusicTrack(Track("files/leather_and_sins.wma"))->name, "Leather and sins");
    const std::string forty(40, 'n');
    EXPECT_EQ(ShortenTrackName(forty), std::string(29, 'n') + '\x85');
    EXPECT_EQ(ShortenTrackName(std::string(30, 'n')), std::string(30, 'n'));
}

TEST_F(MusicManagerTest, TheFolderOrderAndALinkBackUpTheTree) {
    Track("Music/Rock/Live/one.mp3");
    Track("Music/Rock/two.ogg");
    Track("Music/three.wma");
    Track("MyMusic/four.mp3");
    // A link from deep inside back to "Music": the scan ends all the same,
    // and the folder is listed once.
    ASSERT_EQ(symlink((dir_.path() + "/Music").c_str(), (dir_.path() + "/Music/Rock/Live/again").c_str()), 0);
    ASSERT_EQ(symlink(".", (dir_.path() + "/MyMusic/here").c_str()), 0);
    MusicManagerPage* page = CreateMusicManagerPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    std::vector<std::string> names;
    for (const MusicFolder& f : page->folders)
        names.push_back(f.name + ":" + std::to_string(f.tracks.size()));
    EXPECT_EQ(names, (std::vector<std::string>{"Live:1", "Rock:1", "Brindle Soundtracks:1", "Own music:1"}));
    // Left on the first folder shows the last one.
    page->OnKey(ui_key::kLeft, 0);
    EXPECT_EQ(page->currentFolder, static_cast<int32_t>(page->folders.size()) - 1);
    // The count text: the number where the text asks for one, nothing
    // else of it read as a format.
    EXPECT_EQ(page->countLabelTop->text, "%n1 %d tracks %x");
}

TEST_F(MusicManagerTest, PlaylistEditsKeepThePlayingTrack) {
    Track("Music/a.mp3");
    Track("Music/b.mp3");
    Track("Music/c.mp3");
    Playlist& playlist = MusicPlaylist();
    playlist.Tracks = {dir_.path() + "/Music/a.mp3", dir_.path() + "/gone.mp3", dir_.path() + "/Music/b.mp3",
                       dir_.path() + "/Music/c.mp3"};
    MusicManagerPage* page = CreateMusicManagerPage(frontEnd_->Root, *frontEnd_);
    EXPECT_EQ(playlist.Tracks.size(), 3u) << "the missing file left the playlist";
    ASSERT_EQ(page->playlistFolder.tracks.size(), 3u);
    playlist.Position = 2;
    frontEnd_->StepWidgets(0.016f);
    auto* ticked =
        dynamic_cast<TextLabel*>(page->playlistList->FindById(20002, page->playlistList->firstChild));
    ASSERT_NE(ticked, nullptr);
    EXPECT_EQ(ticked->text, "c.mp3 ${FChen}");
    // Removing an entry above the playing one moves the tick up.
    Confirm(page, 3);
    ASSERT_EQ(page->mode, 2);
    Confirm(page, 20000);
    EXPECT_EQ(playlist.Position, 1);
    EXPECT_EQ(playlist.Tracks.back(), dir_.path() + "/Music/c.mp3");
    // Removing the playing one starts again from the first.
    Confirm(page, 20001);
    EXPECT_LE(playlist.Position, 0);
    ASSERT_EQ(playlist.Tracks.size(), 1u);
    // Removing the last one returns to the buttons.
    Confirm(page, 20000);
    EXPECT_TRUE(playlist.Tracks.empty());
    EXPECT_EQ(page->mode, 0);
    // A track from the folder list; back saves the playlist and leaves.
    Confirm(page, 1);
    ASSERT_EQ(page->mode, 1);
    Confirm(page, 10001);
    ASSERT_EQ(playlist.Tracks.size(), 1u);
    EXPECT_EQ(playlist.Tracks[0], dir_.path() + "/Music/b.mp3");
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(page->mode, 0);
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_NE(dynamic_cast<MainMenuPage*>(frontEnd_->Root->lastChild), nullptr);
}

TEST_F(MusicManagerTest, ThePlaylistHoldsAtMost9998Paths) {
    const std::string one = Track("Music/one.mp3");
    Track("Music/two.mp3");
    Playlist& playlist = MusicPlaylist();
    playlist.Tracks.assign(9996, one);
    MusicManagerPage* page = CreateMusicManagerPage(frontEnd_->Root, *frontEnd_);
    ASSERT_EQ(page->playlistFolder.tracks.size(), 9996u);
    Confirm(page, 2);  // the whole folder: 9996 + 2 is not below 9998
    EXPECT_EQ(playlist.Tracks.size(), 9996u);
    Confirm(page, 1);
    Confirm(page, 10000);
    Confirm(page, 10000);
    EXPECT_EQ(playlist.Tracks.size(), 9998u) << "single tracks up to 9998";
    Confirm(page, 10000);
    EXPECT_EQ(playlist.Tracks.size(), 9998u);
    EXPECT_EQ(page->playlistFolder.tracks.size(), 9998u);
}

}  // namespace
}  // namespace bm
