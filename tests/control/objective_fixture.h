#pragma once
// A race of three cars for the objective tests: the player in slot 0, a
// recording mission script and HUD as the objectives' links, and a race
// setup for the result list. Everything is reset before and after a test.

#include <gtest/gtest.h>

#include <memory>

#include "control/objectives.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "tests/support/race_recorders.h"
#include "vehicles/car.h"

namespace bm::test {

class ObjectiveFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 0.25f;  // exact in binary

    void SetUp() override {
        DeleteAllObjectives();
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        Cars().NumCars = 3;
        Cars().PlayerCar = 0;
        for (int32_t i = 0; i < 3; ++i)
            Cars()[i].AssignSlot(i);
        RaceInfo.CarCount = 3;
        script_ = RecordingMissionScript{};
        hud_ = RecordingRaceHud{};
        setup_ = std::make_unique<RaceSetup>(database_);
        ObjectiveLinks links;
        links.Script = &script_;
        links.Hud = &hud_;
        links.Setup = setup_.get();
        Objectives().Links = links;  // as the race start fills them
    }
    void TearDown() override {
        DeleteAllObjectives();
        Objectives().Links = ObjectiveLinks{};
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
    }

    RecordingMissionScript script_;
    RecordingRaceHud hud_;
    TextDatabase database_;
    std::unique_ptr<RaceSetup> setup_;
};

}  // namespace bm::test
