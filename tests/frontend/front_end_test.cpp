#include "frontend/front_end.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/front_end_events.h"
#include "frontend/save_files.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/widget.h"
#include "platform/config.h"
#include "race/race_interfaces.h"
#include "race/race_setup.h"
#include "tests/support/ds_writer.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(FrontEndLoop, AGapOfMoreThanHalfASecondCountsAsATenthOfASecond) {
    const uint32_t cases[][2] = {{0, 0}, {16, 16}, {500, 500}, {501, 100}, {60000, 100}, {0xFFFFFFFFu, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameStepMilliseconds(c[0]), c[1]) << c[0];
}

TEST(FrontEndLoop, TheTextDatabaseIsLoadedWhenTheFrontEndIsMade) {
    test::TempDir dir;
    test::DsWriter ds;
    ds.Set(0, 2, 1, test::DsCell::Text("Start"));
    ds.Set(23, 3, 1, test::DsCell::Text("Kestrel GT"));
    ds.Set(0, 3, 1, test::DsCell::Text("Start"));
    dir.Write("FrontEnd2/FrontEnd.ds", ds.Build());
    test::FakeWindowSystem windows;
    // Without stored options the user's language chooses the row.
    const char* saved = std::getenv("LANG");
    const std::string savedLang = saved != nullptr ? saved : "";
    for (const auto& [locale, row] :
         {std::pair<const char*, int32_t>{"de_DE.UTF-8", 2}, {"en_GB.UTF-8", 3}}) {
        setenv("LANG", locale, 1);
        test::ScopedCurrentDir here(dir.path());
        FrontEnd frontEnd(windows);
        EXPECT_STREQ(frontEnd.Database.GetCell(23, 3, 1).GetText(), "Kestrel GT");
        ASSERT_NE(frontEnd.Database.languageRow(), nullptr);
        EXPECT_EQ(frontEnd.Database.languageRow()->id(), row) << locale;
        EXPECT_EQ(frontEnd.Language, row);
    }
    if (saved != nullptr) {
        setenv("LANG", savedLang.c_str(), 1);
    } else {
        unsetenv("LANG");
    }
    // Without the file the tables are empty.
    test::TempDir empty;
    test::ScopedCurrentDir here(empty.path());
    FrontEnd frontEnd(windows);
    EXPECT_EQ(frontEnd.Database.GetCell(23, 3, 1).GetInt(), 0);
}

// The race setup is made after the database is loaded, so the opponents of
// a free race are the drivers of the driver table, each with his own name
// and colour, and not the first driver for every one.
TEST(FrontEndLoop, TheFreeRacesOpponentsAreTheDriversOfTheLoadedDatabase) {
    test::TempDir dir;
    test::DsWriter ds;
    ds.Set(0, 2, 25, test::DsCell::Text("Player"));
    const std::set<std::string> names = {"Ada", "Bo", "Cy", "Di"};
    ds.Set(9, 2, 0, test::DsCell::Text("names"));
    int32_t id = 1;
    for (const std::string& name : names) {
        ds.Set(9, 2, static_cast<size_t>(id), test::DsCell::Text(name));
        ds.Set(9, 3, static_cast<size_t>(id), test::DsCell::Int(100 + id));
        ++id;
    }
    dir.Write("FrontEnd2/FrontEnd.ds", ds.Build());
    test::FakeWindowSystem windows;
    test::ScopedCurrentDir here(dir.path());
    FrontEnd frontEnd(windows);
    ASSERT_EQ(frontEnd.Setup.OpponentCount, 4);
    FreeRaceOptions options;
    options.Opponents = 4;
    NullMissionScript script;
    frontEnd.Setup.SetupFreeRace(options, script);
    ASSERT_EQ(frontEnd.Setup.CarCount, 5);
    std::set<std::string> seen;
    for (int32_t slot = 1; slot < 5; ++slot) {
        const RaceSetupSlot& s = frontEnd.Setup.Slots[slot];
        seen.insert(s.Name);
        EXPECT_EQ(s.Color, 100 + s.Driver) << s.Name;
    }
    EXPECT_EQ(seen, names);
}

// The start's language: the stored one when "Global.opt" loads (the file
// left as it is), else the user's, stored at once; a stored value that
// names no language counts as none.
TEST(FrontEndLoop, TheStartTakesTheStoredLanguageOrStoresTheUsers) {
    test::TempDir dir;
    test::DsWriter ds;
    for (int32_t row = 2; row <= 4; ++row)
        ds.Set(0, row, 1, test::DsCell::Text("Start"));
    dir.Write("FrontEnd2/FrontEnd.ds", ds.Build());
    test::FakeWindowSystem windows;
    const char* saved = std::getenv("LANG");
    const std::string savedLang = saved != nullptr ? saved : "";
    setenv("LANG", "fr_FR.UTF-8", 1);
    test::ScopedCurrentDir here(dir.path());
    test::TempDir data;
    const SaveFolder folder{data.path()};
    {
        // No file: the user's French, written at once.
        FrontEnd frontEnd(windows);
        frontEnd.Saves = folder;
        frontEnd.ChooseStartLanguage();
        EXPECT_EQ(frontEnd.Language, 4);
        int32_t stored = 0;
        ASSERT_TRUE(LoadGlobalOptions(folder, stored));
        EXPECT_EQ(stored, 4);
    }
    {
        // A stored German wins over the locale; the file is not written again.
        ASSERT_TRUE(SaveGlobalOptions(folder, 2));
        const std::string before = test::ReadFileText(folder.GlobalOptionsPath());
        FrontEnd frontEnd(windows);
        frontEnd.Saves = folder;
        frontEnd.ChooseStartLanguage();
        EXPECT_EQ(frontEnd.Language, 2);
        ASSERT_NE(frontEnd.Database.languageRow(), nullptr);
        EXPECT_EQ(frontEnd.Database.languageRow()->id(), 2);
        EXPECT_EQ(test::ReadFileText(folder.GlobalOptionsPath()), before);
    }
    {
        // A stored 7 is no language: the user's French.
        ASSERT_TRUE(SaveGlobalOptions(folder, 7));
        FrontEnd frontEnd(windows);
        frontEnd.Saves = folder;
        frontEnd.ChooseStartLanguage();
        EXPECT_EQ(frontEnd.Language, 4);
    }
    if (saved != nullptr) {
        setenv("LANG", savedLang.c_str(), 1);
    } else {
        unsetenv("LANG");
    }
}

TEST(FrontEndLoop, MusicDimsWhileASpeakerTalksAndTheFadeNeverDropsBelowHalf) {
    ResetConfigForTesting();
    {
        test::FakeWindowSystem windows;
        FrontEnd frontEnd(windows);
        frontEnd.Options->GameValues[kGameOptMusicVolume] = 80;
        frontEnd.Options->GameValues[kGameOptSpeakerVolume] = 100;
        const float full = 0.8f;          // the music level at fade 1
        const float half = full * 0.25f;  // at fade 0.5

        frontEnd.SpeakerCount = 1;
        frontEnd.StepMusicFade(0.125f);  // falls by 2 per second
        EXPECT_FLOAT_EQ(frontEnd.MusicFade, 0.75f);
        EXPECT_NEAR(SoundLevels.MusicLevel.load(), full * 0.75f * 0.75f, 1e-6);
        frontEnd.StepMusicFade(0.5f);
        EXPECT_FLOAT_EQ(frontEnd.MusicFade, 0.0f);
        EXPECT_NEAR(SoundLevels.MusicLevel.load(), half, 1e-6);

        frontEnd.SpeakerCount = 0;
        frontEnd.StepMusicFade(0.5f);  // rises by 0.5 per second; the fade stays at 0.5
        EXPECT_FLOAT_EQ(frontEnd.MusicFade, 0.25f);
        EXPECT_NEAR(SoundLevels.MusicLevel.load(), half, 1e-6);
        frontEnd.StepMusicFade(10.0f);
        EXPECT_FLOAT_EQ(frontEnd.MusicFade, 1.0f);
        EXPECT_NEAR(SoundLevels.MusicLevel.load(), full, 1e-6);
    }
    ResetConfigForTesting();
}

TEST(TypedCharacters, TheRingKeepsOrderAcrossTheWrapAndDropsThe33rd) {
    UiInput input;
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(input.QueueTypedChar(static_cast<uint8_t>('a' + i % 26)));
    EXPECT_FALSE(input.QueueTypedChar('!'));
    EXPECT_EQ(input.TypedCount(), 32);
    uint8_t c = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(input.TakeTypedChar(&c));
        EXPECT_EQ(c, 'a' + i);
    }
    // Five places are free again; the new characters go round the end.
    for (const char n : std::string("VWXYZ"))
        EXPECT_TRUE(input.QueueTypedChar(static_cast<uint8_t>(n)));
    EXPECT_FALSE(input.QueueTypedChar('!'));
    std::string rest;
    while (input.TakeTypedChar(&c))
        rest.push_back(static_cast<char>(c));
    EXPECT_EQ(rest, "fghijklmnopqrstuvwxyzabcdefVWXYZ");
    EXPECT_FALSE(input.TakeTypedChar(&c));
}

// A stand-in for the loading page: it notes its notification, the first
// one posts the event again, and each closes itself as the page does.
class NotifyProbe final : public Widget {
public:
    NotifyProbe(Widget* owner, std::vector<std::string>& log, const char* name, bool postAgain)
        : Widget(owner->root, owner), log_(log), name_(name), postAgain_(postAgain) {
        id = kLoadingPageId;
    }
    void OnNotify(int32_t value) override {
        log_.push_back(name_ + ":" + std::to_string(value));
        // An event posted by a handler is handled in the same drain.
        if (postAgain_) PostFrontEndEvent("LoadReadyRace", 0);
        Widget::Destroy(this);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool postAgain_;
};

TEST(FrontEndEvents, AreDispatchedInPostingOrderWithinOneDrain) {
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    CurrentFrontEnd = &frontEnd;
    ASSERT_NE(frontEnd.Root, nullptr);
    std::vector<std::string> notified;
    new NotifyProbe(frontEnd.Root, notified, "first", true);
    new NotifyProbe(frontEnd.Root, notified, "second", false);
    // Unknown names are ignored; known ones match without regard to case.
    PostFrontEndEvent("NoSuchEvent", 3);
    PostFrontEndEvent("loadreadyrace", 0);
    frontEnd.DrainEvents();
    EXPECT_EQ(notified, (std::vector<std::string>{"first:0", "second:0"}));
    EXPECT_TRUE(frontEnd.Events.empty());
    // Without a loading page the event does nothing.
    PostFrontEndEvent("LoadReadyRace", 0);
    frontEnd.DrainEvents();
    EXPECT_EQ(notified.size(), 2u);
    CurrentFrontEnd = nullptr;
    // Without a front end nothing is queued anywhere.
    PostFrontEndEvent("QuitRace", 0);
}

}  // namespace
}  // namespace bm
