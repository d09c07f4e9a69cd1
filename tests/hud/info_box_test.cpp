// The info box: its layout table, the panel list (order, fades, closing),
// the layout of the column and its frame, the standard and mission panel
// sets, and the panel base's stars, colours, times and mapping.

#include "hud/infobox/info_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hud/infobox/info_description.h"
#include "hud/infobox/info_panels.h"
#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

// Checks the info box from its layout script to the placing of its panels. ReadInfo writes a
// script into a temporary directory and loads it, so the parsing tests need no HUD. The box tests
// attach a box to race screen 0, feed it race figures through FixedValues and mostly advance it
// with Frame, which runs the element walk; adding, sorting, fading and removing then show in the
// panel list and the rectangles. The last group drives a single panel or the helper functions
// without a box.
InfoDescriptions ReadInfo(const std::string& source) {
    test::TempDir dir;
    dir.Write("stdstuff/HUDInfos.lc", source);
    test::ScopedCurrentDir here(dir.path());
    InfoDescriptions d;
    LoadInfoDescriptions(kInfoDescriptionFile, d);
    return d;
}

TEST(InfoDescription, GlobalsHeaderAndDefaults) {
    const InfoDescriptions none = ReadInfo("");
    EXPECT_FLOAT_EQ(none.margin[3], 4.0f);
    EXPECT_FLOAT_EQ(none.spacing, 4.0f);
    EXPECT_FLOAT_EQ(none.timerSoundNumSeconds, 5.0f);
    EXPECT_FLOAT_EQ(none[kTablePosition].elementWidth, 0.0f);

    const InfoDescriptions d = ReadInfo(
        "TextOutlineColor = {0, 0, 0, 0} TextOutlineSizeRel = 0.1\n"
        "Position = { ReferenceRect = {0, 0, 200, 50}, ElementWidth = 100, BgColor = 0x11223300,\n"
        "  BgColorMarked = { [2] = 0xFF00FF00 }, IconCoords = {0, 0, 1, 1},\n"
        "  StarCoordsFull = {0, 0, 1, 1}, StarCoordsEmpty = {0, 0, 1, 1},\n"
        "  StarPosition = { {0,0,1,1}, {0,0,1,1}, {0,0,1,1}, {0,0,1,1}, {0,0,1,1} } }\n"
        "LapTime = { BgColor = 0xFF001000, HoldLastTime = 3, BgBlendTime = 0.5 }\n"
        "FrightMeter = { FrightBars = { {{0,0,1,1}, 0xFFFFFFFF, 0xFF000000}, 7, [4] = {{2,0,3,1}, 0, 0} } "
        "}\n");
    EXPECT_EQ(d.textOutlineColor, 0u);  // a clear outline is no outline
    EXPECT_FLOAT_EQ(d.textOutlineSizeRel, 0.0f);
    const InfoPanelDescription& p = d[kTablePosition];
    // From the reference's proportions: 100 * 50 / 200 = 25.
    EXPECT_FLOAT_EQ(p.elementHeight, 25.0f);
    // The script sets entry 2 alone, which is index 1 here; the entry left out takes BgColor.
    EXPECT_EQ(p.bgColorMarked[0], 0x11223300u);
    EXPECT_EQ(p.bgColorMarked[1], 0xFF00FF00u);
    EXPECT_FALSE(p.hasIcon);  // coordinates without a position
    EXPECT_TRUE(p.hasStars);
    EXPECT_EQ(p.flashColor, 0x11223300u);  // "BgColorUp" defaults to the background
    const InfoPanelDescription& t = d[kTableLapTime];
    EXPECT_FLOAT_EQ(t.holdBestTime, 3.0f);  // the last time's hold
    EXPECT_FLOAT_EQ(t.blendInTime, 0.5f);   // the blend time
    EXPECT_EQ(t.colorBest, 0xFF001000u);
    // Bars by index: the gap stays empty, the count counts the tables.
    EXPECT_EQ(d[kTableFrightMeter].barCount, 2);
    // The script's [4] is index 3 here, so the last filled bar can lie beyond barCount, which is
    // 2.
    EXPECT_FLOAT_EQ(d[kTableFrightMeter].bars[3].rect[0], 2.0f);

    const InfoDescriptions pack = ReadInfo(test::HudInfosLayoutScript());
    EXPECT_STREQ(pack.timerSoundFile, "Sounds\\ticktick.wav");
    EXPECT_NE(pack.textOutlineColor, 0u);
    for (const InfoPanelDescription& panel : pack.panels) {
        EXPECT_GT(panel.elementWidth, 0.0f);
        EXPECT_GT(panel.elementHeight, 0.0f);
        EXPECT_TRUE(panel.hasStars);
    }
    EXPECT_EQ(pack[kTableFrightMeter].barCount, 10);
    EXPECT_EQ(pack[kTableTime].warning.color[2], 0xF0FF4632u);
    EXPECT_TRUE(pack[kTableOpponentCombo].hasOverlay);
}

// The figures a test hands the box.
class FixedValues final : public InfoValueSource {
public:
    InfoRaceValues Read(const RenderView* /*view*/) const override { return v; }
    InfoRaceValues v;
};

class InfoBoxTest : public test::HudElementsTest {
protected:
    void SetUp() override {
        HudElementsTest::SetUp();
        // No standard panels unless a test asks for them.
        values_.v.carDamage = false;
        values_.v.splitScreen = true;
        data_.info.panels[kTableContact].elementWidth = 100.0f;
        data_.info.panels[kTableContact].elementHeight = 30.0f;
    }
    // The box starts with no extent at (20, 20) and grows with its panels. The screen takes it
    // over, and the base's TearDown deletes it with the other elements while data_ and values_, to
    // which it points, still exist.
    HudInfoBox* Attach() {
        auto* box = new HudInfoBox(&data_, &values_, 1.0f);
        box->left = box->right = 20.0f;
        box->top = box->bottom = 20.0f;
        EXPECT_TRUE(Hud::AttachElement(box, nullptr, Screen()));
        return box;
    }
    // Panels made here share the kind kInfoContact, so a lookup by kind cannot tell them apart;
    // the tests keep the pointers for that.
    ContactPanel* Panel(int32_t order) {
        auto* p = new ContactPanel(data_.info);
        p->order = order;
        return p;
    }
    FixedValues values_;
};

TEST_F(InfoBoxTest, EqualOrdersKeepTheirOrderAndASmallerOneMovesUp) {
    HudInfoBox* box = Attach();
    ContactPanel* a = Panel(50);
    ContactPanel* b = Panel(50);
    ContactPanel* c = Panel(20);
    EXPECT_TRUE(box->AddPanel(a));
    EXPECT_EQ(box->panelHead, a);
    EXPECT_EQ(box->panelTail, a);
    EXPECT_TRUE(box->AddPanel(b));
    EXPECT_TRUE(box->AddPanel(c));
    EXPECT_FALSE(box->AddPanel(c));  // already in a box
    EXPECT_FALSE(box->AddPanel(nullptr));
    // The sorted order is checked after one frame: c with 20 has moved to the head, and a stays
    // before b because their orders are equal.
    Frame(0.02f);
    EXPECT_EQ(box->panelHead, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(box->panelTail, b);
    EXPECT_EQ(b->prev, a);
}

TEST_F(InfoBoxTest, AClosingPanelKeepsItsPlaceUntilInvisible) {
    HudInfoBox* box = Attach();
    ContactPanel* a = Panel(1);
    ContactPanel* b = Panel(2);
    box->AddPanel(a);
    box->AddPanel(b);
    for (int i = 0; i < 20; ++i)
        Frame(0.5f);
    EXPECT_FLOAT_EQ(a->alpha, 1.0f);
    const float below = b->rect[1];
    // Box top 20, margin 4, panel a 30, spacing 4: b starts at 58.
    EXPECT_NEAR(below, 20.0f + 4.0f + 30.0f + 4.0f, 1e-3f);
    // Both panels are of this kind; the first in the list, a, is the one that closes.
    EXPECT_TRUE(box->CloseInfoPanel(kInfoContact));
    Frame(0.2f);  // fading: 0.4
    EXPECT_GT(a->alpha, 0.0f);
    EXPECT_FLOAT_EQ(b->rect[1], below);
    // The fade runs at 3 a second: 1 - 0.6 = 0.4 after the first step, and the second takes it
    // below 0. Not before then is a unlinked and b moves up.
    Frame(0.2f);  // invisible: the panel goes
    EXPECT_EQ(box->panelHead, b);
    EXPECT_EQ(box->panelTail, b);
    EXPECT_LT(b->rect[1], below);
    EXPECT_FALSE(box->CloseInfoPanel(kInfoContact + 1));
}

TEST_F(InfoBoxTest, TheFrameEndsOneMarginBelowTheLastPanel) {
    HudInfoBox* box = Attach();
    ContactPanel* a = Panel(1);
    box->AddPanel(a);
    for (int i = 0; i < 10; ++i)
        Frame(1.0f);
    // 4 margin + 30 panel + 4 margin (the last spacing is taken back).
    EXPECT_NEAR(box->bottom, 20.0f + 38.0f, 1e-3f);
    EXPECT_NEAR(box->right, 20.0f + 4.0f + 100.0f + 4.0f, 1e-3f);
    EXPECT_FLOAT_EQ(a->rect[0], 24.0f);  // slid in
}

TEST_F(InfoBoxTest, ANewPanelWaitsAThirdOfASecondAndSlidesIn) {
    HudInfoBox* box = Attach();
    for (int i = 0; i < 3; ++i)
        Frame(0.5f);
    ContactPanel* a = Panel(1);
    box->AddPanel(a);
    EXPECT_FLOAT_EQ(a->alpha, -1.0f);
    Frame(0.1f);
    // -1 + 3 * 0.1 = -0.7; the panel stays unseen until the alpha passes 0, a third of a second
    // after it was added.
    EXPECT_NEAR(a->alpha, -0.7f, 1e-5f);
    // The offset to the left is the square of what is missing to full alpha, times 100: 1 + 0.7 =
    // 1.7, squared 2.89, so 24 - 289 = -265.
    EXPECT_NEAR(a->rect[0], 24.0f - 1.7f * 1.7f * 100.0f, 1e-3f);
}

TEST_F(InfoBoxTest, StandardPanelsFollowTheRace) {
    InfoRaceValues& v = values_.v;
    v.rankedCars = 4;
    v.hasTrack = true;
    v.circuit = true;
    v.totalLaps = 3;
    v.carDamage = true;
    v.splitScreen = false;
    // The figures have to be set before this, as the standard panels are there after attaching
    // without a frame in between.
    HudInfoBox* box = Attach();
    for (uint32_t kind : {kInfoPosition, kInfoLapCount, kInfoLapTime, kInfoDamage, kInfoDamageCaused})
        EXPECT_NE(box->FindPanel(kind), nullptr) << kind;
    EXPECT_EQ(box->FindPanel(kInfoRaceDist), nullptr);
    // One lap: the distance instead of the laps, at once.
    v.totalLaps = 1;
    v.mission = true;
    v.raceMode = 4;  // a mission in another mode has no position
    box->RefreshValues();
    box->SetUpStandardPanels();
    EXPECT_EQ(box->FindPanel(kInfoLapCount), nullptr);
    EXPECT_EQ(box->FindPanel(kInfoLapTime), nullptr);
    EXPECT_EQ(box->FindPanel(kInfoPosition), nullptr);
    EXPECT_NE(box->FindPanel(kInfoRaceDist), nullptr);
}

TEST_F(InfoBoxTest, MissionPanelsComeAndFade) {
    InfoRaceValues& v = values_.v;
    v.mission = true;
    v.raceMode = 3;
    v.numRamps = 2;
    v.timeLimit = 600;
    HudInfoBox* box = Attach();
    for (int i = 0; i < 10; ++i)
        Frame(0.5f);
    HudInfoPanel* waypoints = box->FindPanel(kInfoWaypoints);
    ASSERT_NE(waypoints, nullptr);
    ASSERT_NE(box->FindPanel(kInfoRamps), nullptr);
    auto* time = static_cast<TimePanel*>(box->FindPanel(kInfoTime));
    ASSERT_NE(time, nullptr);
    // The limit is in tenths of a second: 600 gives 60.
    EXPECT_FLOAT_EQ(time->timeLeft, 60.0f);
    time->keepOpen = true;
    v.raceMode = 1;
    v.numRamps = 0;
    v.timeLimit = 0;
    // One short frame tells the three ways apart: waypoints fade from 1 to about 0.7, ramps go at
    // once, and the time panel stays because keepOpen is set.
    Frame(0.1f);
    EXPECT_TRUE(waypoints->closing);  // fading out
    EXPECT_GT(waypoints->alpha, 0.0f);
    EXPECT_EQ(box->FindPanel(kInfoRamps), nullptr);
    EXPECT_EQ(box->FindPanel(kInfoTime), time);  // kept open by its objective
}

TEST_F(InfoBoxTest, ABoxOnAHiddenScreenFadesButStays) {
    HudInfoBox* box = Attach();
    for (int i = 0; i < 3; ++i)
        Frame(0.5f);
    Screen().shown = false;
    box->Update(0.5f);
    EXPECT_FLOAT_EQ(box->alpha, 0.5f);
    box->Update(0.5f);
    box->Update(0.5f);
    EXPECT_EQ(FindInfoBox(Screen()), box);
    box->hidden = true;
    // A hidden box removes itself once it is invisible, so from here the test asks the screen and
    // does not touch box.
    box->Update(0.5f);
    EXPECT_EQ(FindInfoBox(Screen()), nullptr);
}

TEST_F(InfoBoxTest, NothingIsDrawnWithoutTheTexture) {
    HudInfoBox* box = Attach();
    box->AddPanel(Panel(1));
    for (int i = 0; i < 5; ++i)
        Frame(0.5f);
    // Takes up the draws made so far, so the count below is that of DrawAll alone.
    NewDraws();
    Hud::DrawAll(Screen(), RaceViews[0], HudFrameInputs{});
    EXPECT_EQ(NewDraws(), 0u);
}

// ---- The panel base.
TEST(InfoPanel, StarsStartOnlyAtFullAlpha) {
    InfoDescriptions d;
    ContactPanel p(d);
    p.SetStars(9);
    EXPECT_EQ(p.starsEarned, 5);
    p.alpha = 0.999f;
    p.Update(0.1f, InfoRaceValues{});
    EXPECT_FLOAT_EQ(p.starTimer, 0.0f);
    p.alpha = 1.0f;
    p.Update(0.1f, InfoRaceValues{});
    EXPECT_NEAR(p.starTimer, 0.3f, 1e-6f);
    EXPECT_NEAR(p.starValue, 0.3f, 1e-6f);
    p.alpha = 0.5f;  // once started they keep running
    p.Update(0.1f, InfoRaceValues{});
    EXPECT_NEAR(p.starTimer, 0.6f, 1e-6f);
    for (int i = 0; i < 30; ++i)
        p.Update(0.1f, InfoRaceValues{});
    // 30 steps of 0.3 would add 9; timer and value stop at the five stars earned.
    EXPECT_FLOAT_EQ(p.starValue, 5.0f);
    p.starsEarned = 2;  // the full stars shrink back at 3 a second
    p.Update(0.5f, InfoRaceValues{});
    // 5 - 3 * 0.5 = 3.5. The value falls while the timer stays where it stopped.
    EXPECT_FLOAT_EQ(p.starValue, 3.5f);
    EXPECT_FLOAT_EQ(p.starTimer, 5.0f);
}

TEST(InfoPanel, ColourOperations) {
    EXPECT_EQ(ScaleAlpha(0xFF102030u, 0.5f) >> 24, 128u);
    EXPECT_EQ(ScaleAlpha(0xFF102030u, 0.5f) & 0xFFFFFFu, 0x102030u);
    const uint32_t a = 0xFF0000FFu, b = 0x80FF0000u;
    EXPECT_EQ(LerpColour(a, b, 1.0f, 1.7f), LerpColour(a, b, 1.0f, 1.0f));
    // The last argument is the weight of the first colour, held to 0 ... 1, so 1 gives a and 0
    // gives b.
    EXPECT_EQ(LerpColour(a, b, 1.0f, 1.0f), a);
    EXPECT_EQ(LerpColour(a, b, 1.0f, -3.0f), b);
    // The third argument scales the alpha: 0x80 is 128, and half of it 64.
    EXPECT_EQ(LerpColour(a, b, 0.5f, 0.0f) >> 24, 64u);
    // A blend of no length (0 / 0) ends at the base colour.
    EXPECT_EQ(LerpColour(a, b, 1.0f, std::nanf("")), b);
}

// 83.456 ends in 45, not 46: the hundredths are cut, not rounded. A negative time counts as 0.
TEST(InfoPanel, TimesReadMinutesSecondsAndHundredths) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{83.456f, "1:23.45"}, {0.0f, "0:00.00"}, {61.5f, "1:01.50"}, {-2.0f, "0:00.00"}};
    for (const auto& c : cases) {
        char text[32];
        FormatPanelTime(c.seconds, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

TEST(InfoPanel, AReferenceWithoutSizeMapsNothing) {
    InfoDescriptions d;
    d.panels[kTableContact].referenceRect[2] = 100.0f;  // no height
    ContactPanel p(d);
    p.rect[2] = p.rect[3] = 50.0f;
    EXPECT_FALSE(MapReference(p).valid);
    // The panel refers to d and holds no copy, so the change reaches p without building it anew.
    d.panels[kTableContact].referenceRect[3] = 25.0f;
    const ReferenceMapping m = MapReference(p);
    EXPECT_TRUE(m.valid);
    // 50 / 100 across and 50 / 25 down: the two axes scale independently.
    EXPECT_FLOAT_EQ(m.X(100.0f), 50.0f);
    EXPECT_FLOAT_EQ(m.Y(25.0f), 50.0f);
}

}  // namespace
}  // namespace bm
