// The objectives' panels in the info box of the first race screen: the
// shared combo panel of an opponent, the objectives' own panels with their
// numbers from 1000 on, the damage panels they reuse, stars and closing.

#include "hud/infobox/objective_panels.h"

#include <gtest/gtest.h>

#include "camera/render_view.h"
#include "control/objectives.h"
#include "hud/infobox/info_box.h"
#include "hud/infobox/info_panels.h"
#include "hud/infobox/info_values.h"
#include "roads/road_state.h"
#include "tests/hud/hud_elements_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

class NoValues final : public InfoValueSource {
public:
    InfoRaceValues Read(const RenderView* /*view*/) const override {
        InfoRaceValues v;
        v.carDamage = false;
        v.splitScreen = true;
        return v;
    }
};

class ObjectivePanelsTest : public test::HudElementsTest {
protected:
    HudInfoBox* Attach() {
        auto* box = new HudInfoBox(&data_, &values_, 1.0f);
        EXPECT_TRUE(Hud::AttachElement(box, nullptr, Screen()));
        return box;
    }
    NoValues values_;
    GameObjectivePanels panels_{&RaceViews[0].hud};
};

TEST_F(ObjectivePanelsTest, WithoutABoxNothingIsShown) {
    EXPECT_FALSE(panels_.ShowComboMode(1, ComboMode::Hits, 3, false));
    EXPECT_EQ(panels_.AddOwnPanel(OwnPanel::Time, -1, true), -1);
    EXPECT_EQ(panels_.UseStandardPanel(kPanelDamage), -1);
    panels_.SetPanelValue(1000, 5.0f);
    EXPECT_FALSE(panels_.CloseInfoPanel(1000));
}

TEST_F(ObjectivePanelsTest, OpponentModesShareOnePanel) {
    HudInfoBox* box = Attach();
    EXPECT_TRUE(panels_.ShowComboMode(2, ComboMode::Hits, 4, false));
    EXPECT_TRUE(panels_.ShowComboMode(2, ComboMode::Shots, 6, true));
    auto* combo = static_cast<OpponentComboPanel*>(box->FindPanel(kInfoOpponentCombo + 2));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->next, nullptr);  // one panel for both
    EXPECT_EQ(combo->collisionTarget, 4);
    EXPECT_EQ(combo->shotTarget, 6);
    EXPECT_EQ(combo->colourSlot, 2);
    EXPECT_TRUE(combo->modeStarsShown[4]);
    panels_.SetComboStars(2, ComboMode::Shots, 3);
    EXPECT_EQ(combo->modeStars[4], 3);
    panels_.HideComboMode(2, ComboMode::Hits);
    EXPECT_FALSE(combo->closing);
    panels_.HideComboMode(2, ComboMode::Shots);
    EXPECT_TRUE(combo->closing);  // no mode left
    EXPECT_FALSE(panels_.ShowComboMode(16, ComboMode::Hits, 1, false));
}

// A mode number the combo panel has no slot for shows, hides and rates
// nothing: no panel is made and the panel's modes stay as they were.
TEST_F(ObjectivePanelsTest, AModeOutsideTheComboPanelsModesChangesNothing) {
    HudInfoBox* box = Attach();
    for (const int32_t mode : {-1, 5, 1000}) {
        EXPECT_FALSE(panels_.ShowComboMode(3, static_cast<ComboMode>(mode), 2, true)) << mode;
        EXPECT_EQ(box->FindPanel(kInfoOpponentCombo + 3), nullptr) << mode;
    }
    ASSERT_TRUE(panels_.ShowComboMode(3, ComboMode::Stop, -1, true));
    auto* combo = static_cast<OpponentComboPanel*>(box->FindPanel(kInfoOpponentCombo + 3));
    ASSERT_NE(combo, nullptr);
    for (const int32_t mode : {-1, 5, 1000}) {
        panels_.SetComboStars(3, static_cast<ComboMode>(mode), 2);
        panels_.HideComboMode(3, static_cast<ComboMode>(mode));
    }
    EXPECT_TRUE(combo->modeEnabled[2]);
    EXPECT_EQ(combo->modeStars[2], 0);
    EXPECT_FALSE(combo->closing);
}

TEST_F(ObjectivePanelsTest, OwnPanelsTakeTheBoxNumbers) {
    HudInfoBox* box = Attach();
    const int32_t time = panels_.AddOwnPanel(OwnPanel::Time, -1, true);
    const int32_t fright = panels_.AddOwnPanel(OwnPanel::FrightMeter, 3, false);
    const int32_t range = panels_.AddOwnPanel(OwnPanel::CarDistance, 1, false);
    EXPECT_EQ(time, 1000);
    EXPECT_EQ(fright, 1001);
    EXPECT_EQ(range, 1002);
    panels_.SetPanelValue(time, 7.5f);
    panels_.SetPanelValue(fright, 130.0f);
    panels_.SetDistanceLimits(range, 20.0f, 80.0f);
    auto* t = static_cast<TimePanel*>(box->FindPanel(1000));
    auto* f = static_cast<FrightMeterPanel*>(box->FindPanel(1001));
    auto* r = static_cast<CarDistancePanel*>(box->FindPanel(1002));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(t->keepOpen);
    EXPECT_FLOAT_EQ(t->timeLeft, 7.5f);
    EXPECT_EQ(t->starsEarned, 5);
    EXPECT_EQ(f->fright, 100);
    EXPECT_EQ(f->colourSlot, 3);
    EXPECT_EQ(r->targetCar, 1);
    EXPECT_FLOAT_EQ(r->maxDistance, 80.0f);
    panels_.SetPanelStars(time, 2);
    EXPECT_EQ(t->starsEarned, 2);
    EXPECT_TRUE(panels_.CloseInfoPanel(time));
    EXPECT_TRUE(t->closing);
    EXPECT_EQ(panels_.AddOwnPanel(OwnPanel::Contact, 20, false), 1003);  // no car: no colour
}

TEST_F(ObjectivePanelsTest, TheDamagePanelsAreReusedOrMade) {
    HudInfoBox* box = Attach();
    EXPECT_EQ(box->FindPanel(kInfoDamage), nullptr);
    EXPECT_EQ(panels_.UseStandardPanel(kPanelDamage), kPanelDamage);
    HudInfoPanel* damage = box->FindPanel(kInfoDamage);
    ASSERT_NE(damage, nullptr);
    EXPECT_TRUE(damage->starsShown);
    EXPECT_EQ(panels_.UseStandardPanel(kPanelDamage), kPanelDamage);
    EXPECT_EQ(damage->next, nullptr);  // the same panel
    panels_.SetPanelStars(kPanelDamage, -1);
    EXPECT_FALSE(damage->starsShown);
    EXPECT_EQ(panels_.UseStandardPanel(kPanelDamageCaused), kPanelDamageCaused);
    EXPECT_EQ(panels_.UseStandardPanel(7), -1);
}

// The game's figures for the panels: the followed car's collisions with
// each car, every car's bombs and shots, the step's shot and bomb events of
// the objectives, and the first counted point of the active route.
TEST(GameInfoValues, TheComboCountersAndEventsComeFromTheCarsAndTheObjectives) {
    CarArray& cars = Cars();
    cars.ResetAll();
    cars.NumCars = 3;
    cars.PlayerCar = 0;
    cars[0].OpponentHits[2] = 3;
    cars[2].BombCount = 1;
    cars[2].HitsTaken = 4;
    ObjectiveBook& book = Objectives();
    book.ShotEvent = true;
    book.ExplosionEvent[0] = true;
    book.HudWaypoint = 2;
    Roads().waypoints.entries.resize(7);
    const HudCars list(cars);
    const GameInfoValues values(list);
    const InfoRaceValues v = values.Read(nullptr);  // the player's car
    EXPECT_EQ(v.collisionsWith[2], 3);
    EXPECT_EQ(v.explosions[2], 1);
    EXPECT_EQ(v.shots[2], 4);
    EXPECT_TRUE(v.shotEvent);
    EXPECT_TRUE(v.explosionEvent);
    EXPECT_EQ(v.waypointObjectiveMode, 0);  // no Waypoint objective runs
    EXPECT_EQ(v.firstCountedWaypoint, 2);
    EXPECT_EQ(v.routeWaypoints, 7);
    DeleteAllObjectives();
    EXPECT_FALSE(values.Read(nullptr).shotEvent);
    book.HudWaypoint = 1;
    Roads().waypoints.entries.clear();
    cars.ResetAll();
}

}  // namespace
}  // namespace bm
