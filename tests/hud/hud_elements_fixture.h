#pragma once
// The HUD's elements on the recording backend: the bold font of the tests,
// race screen 0 shown at 800 x 600 layout units, the cars fresh (and the
// list of them the elements read), and the elements' shared data with the
// pack's layout tables read.

#include <string>

#include "camera/render_view.h"
#include "hud/core/hud.h"
#include "hud/core/hud_cars.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_element_data.h"
#include "platform/byte_source.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "tests/hud/hud_fixture.h"
#include "tests/support/hud_layout_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vtf_writer.h"
#include "vehicles/car.h"

namespace bm::test {

class HudElementsTest : public HudGraphicsTest {
protected:
    void SetUp() override {
        HudGraphicsTest::SetUp();
        const std::vector<uint8_t> bytes = WriteVtf(MakeTestVtfFont());
        MemorySource source(bytes);
        ASSERT_TRUE(ReadVecFont(source, "test.vtf", HudFontOf(HudFontId::VecFontBold)));
        Cars().ResetAll();
        Cars().NumCars = 1;
        CurrentRaceState() = RaceState{};
        RaceInfo.SplitScreen = 0;
        RaceInfo.StaggerInterval = 0.0f;
        ViewCount = 1;
        for (int32_t& mode : CameraSetting)
            mode = 1;
        HudScreen& s = Screen();
        s.layoutWidth = 800.0f;
        s.layoutHeight = 600.0f;
        s.inner = FloatRect{4.0f, 4.0f, 796.0f, 596.0f};
        s.safe = FloatRect{20.0f, 20.0f, 780.0f, 580.0f};
        s.shown = true;
        s.alpha = 1.0f;
        s.countdownHold = false;
        RaceViews[0].followedCar = 0;
    }
    void TearDown() override {
        Hud::DeleteAllElements();
        HudFontOf(HudFontId::VecFontBold) = VectorFont{};
        Cars().ResetAll();
        CurrentRaceState() = RaceState{};
        HudGraphicsTest::TearDown();
    }
    static HudScreen& Screen() { return RaceViews[0].hud; }
    // The pack's tables read into data_.
    void ReadPackTables() {
        dir_.Write("stdstuff/event.lc", EventLayoutScript());
        dir_.Write("stdstuff/combi2.lc", CombiLayoutScript());
        ScopedCurrentDir here(dir_.path());
        LoadEventDescription("stdstuff\\event.lua", data_.event);
        LoadCombiDescription("stdstuff\\combi2.lua", data_.combi);
    }
    // Draws submitted by the HUD batch since the last call.
    uint32_t NewDraws() {
        const uint32_t now = CurrentHudBatch().drawCount;
        const uint32_t n = now - draws_;
        draws_ = now;
        return n;
    }
    void Frame(float dt) {
        HudFrameInputs in;
        in.FrameTime = dt;
        Hud::UpdateAll(Screen(), RaceViews[0], in);
    }
    TempDir dir_;
    HudElementData data_;
    HudCars cars_{Cars()};
    uint32_t draws_ = 0;
};

}  // namespace bm::test
