// The class-and-car page of a race for several players: players joining
// with their controllers, choosing and getting ready, controllers plugged
// in and pulled out, the race set up from the ready players in player
// order, and the options list before it.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/class_car_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/preview/car_preview_loader.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/ui/car_list_widget.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_root.h"
#include "platform/input_file.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "tests/frontend/pages/page_fixture.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace bm {
namespace {

using namespace player_state;

// Controllers plugged into the four slots at will.
class VirtualControllers final : public ControllerSlots {
public:
    bool Present(int32_t slot) const override {
        return slot >= 0 && slot < 4 && plugged[static_cast<size_t>(slot)];
    }
    std::array<bool, 4> plugged{};
};

// The career tables with the cars' model columns (model c for car c, every
// model paintable, all of them named "Kestrel"). Released cars: 1 and 3,
// both of class 2.
test::DsWriter SplitTables() {
    test::DsWriter ds = test::CareerTables();
    for (size_t c = 1; c <= 4; ++c) {
        ds.Set(23, 2, c, test::DsCell::Int(static_cast<int32_t>(c)));
        ds.Set(30, 2, c, test::DsCell::Text("Kestrel"));
        ds.Set(30, 82, c, test::DsCell::Int(1));
    }
    return ds;
}

// Holds the first disk read of any thread but the test's until the test
// opens the gate, and keeps the test thread's reads.
class GateLoaderRead final : public InputFileReadObserver {
public:
    GateLoaderRead() { SetInputFileReadObserver(this); }
    ~GateLoaderRead() override {
        Open();
        SetInputFileReadObserver(nullptr);
    }
    GateLoaderRead(const GateLoaderRead&) = delete;
    GateLoaderRead& operator=(const GateLoaderRead&) = delete;

    void OnRead(uint32_t /*requested*/, int64_t result) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (std::this_thread::get_id() == testThread_) {
            testReads_.push_back(result);
            return;
        }
        if (held_) return;
        held_ = true;
        heldResult_ = result;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Whether another thread came to its read within the time.
    bool WaitForHeldRead() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<int64_t> TestReads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return testReads_;
    }
    int64_t HeldResult() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heldResult_;
    }

private:
    const std::thread::id testThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
    int64_t heldResult_ = 0;
    std::vector<int64_t> testReads_;
};

class ClassCarPageTest : public test::PageTest {
protected:
    void SetUp() override {
        OpenFrontEnd(SplitTables().Build());
        frontEnd_->Setup.Mode = 3;
        frontEnd_->Race.Script = &script_;
        // The panes' car previews load on this thread: on a loaded machine a
        // preview's loader thread was still reading its files when a key of
        // the next step opened one on the main thread.
    }
    ClassCarPage* Open(const IdFilter* filter = nullptr) {
        return CreateClassCarPage(frontEnd_->Root, *frontEnd_, filter, &controllers_);
    }
    static std::array<int32_t, 4> States(const ClassCarPage& page) {
        std::array<int32_t, 4> states{};
        for (size_t i = 0; i < 4; ++i)
            states[i] = page.panels[i].state;
        return states;
    }
    // A key of the player's controller (focus slot player + 1).
    static void Press(ClassCarPage& page, int32_t player, int32_t key) { page.OnKey(key, player + 1); }

    NullMissionScript script_;
    VirtualControllers controllers_;
};

// Players 2 and 3 (controller slots 1 and 2) join while slot 0 stays empty;
// the race starts only once both are ready, with their cars and paints in
// player order.
TEST_F(ClassCarPageTest, TwoPlayersJoinGetReadyAndStartTheRace) {
    controllers_.plugged = {false, true, true, false};
    ClassCarPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(States(*page), (std::array<int32_t, 4>{kNoController, kPresent, kPresent, kNoController}));
    Press(*page, 1, ui_key::kConfirm);
    Press(*page, 2, ui_key::kConfirm);
    EXPECT_EQ(States(*page), (std::array<int32_t, 4>{kNoController, kChoosing, kChoosing, kNoController}));
    // Player 2 takes the class's other car (the class holds cars 3 and 1)
    // and the next paint.
    const int32_t first = frontEnd_->Options->SplitSels[1];
    Press(*page, 1, ui_key::kDown);
    const int32_t second = frontEnd_->Options->SplitSels[1];
    EXPECT_NE(second, first);
    EXPECT_TRUE(second == 1 || second == 3);
    Press(*page, 1, ui_key::kPageDown);
    EXPECT_EQ(frontEnd_->PlayerPaints[1], 3);
    Press(*page, 1, ui_key::kConfirm);
    EXPECT_EQ(page->panels[1].state, kReady);
    EXPECT_TRUE(page->Update(0.1f)) << "player 3 is still choosing";
    EXPECT_EQ(test::CountPages<LoadingPage>(*frontEnd_->Root), 0);
    // A key of no controller (focus slot 0) does nothing.
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(page->panels[2].state, kChoosing);
    Press(*page, 2, ui_key::kConfirm);
    EXPECT_FALSE(page->Update(0.1f)) << "the page goes";
    EXPECT_EQ(test::CountPages<LoadingPage>(*frontEnd_->Root), 1);
    const RaceSetup& setup = frontEnd_->Setup;
    ASSERT_EQ(setup.CarCount, 2);
    EXPECT_EQ(setup.Slots[0].Driver, 2) << "controller slot 1";
    EXPECT_EQ(setup.Slots[0].Car, second);
    EXPECT_EQ(setup.Slots[0].Color, 3);
    EXPECT_EQ(setup.Slots[1].Driver, 3);
    EXPECT_EQ(setup.Slots[1].Car, frontEnd_->Options->SplitSels[2]);
    EXPECT_EQ(setup.Slots[1].Color, 2) << "the first paint of every player";
    EXPECT_EQ(setup.PlayerSlot, 1);
}

// The join and ready table: each key in each state, and the controller
// pulled out of a ready player.
TEST_F(ClassCarPageTest, TheStatesFollowTheKeysAndTheControllers) {
    controllers_.plugged = {true, true, false, false};
    ClassCarPage* page = Open();
    ASSERT_NE(page, nullptr);
    struct Step {
        int32_t player;
        int32_t key;  // -1: pull player 0's controller out, -2: plug it back
        int32_t state0;
        int32_t state1;
    };
    const Step steps[] = {
        {0, ui_key::kConfirm, kChoosing, kPresent},    // joins
        {0, ui_key::kCancel, kPresent, kPresent},      // leaves
        {0, ui_key::kConfirm, kChoosing, kPresent},    //
        {0, ui_key::kConfirm, kReady, kPresent},       // ready
        {0, ui_key::kLeft, kReady, kPresent},          // swallowed
        {0, ui_key::kCancel, kChoosing, kPresent},     // not ready again
        {0, ui_key::kConfirm, kReady, kPresent},       //
        {1, ui_key::kConfirm, kReady, kChoosing},      // the second joins
        {0, -1, kNoController, kChoosing},             // the ready player's pad goes
        {1, ui_key::kConfirm, kNoController, kReady},  // alone: nothing starts
        {0, -2, kPresent, kReady},                     // the pad comes back
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(&s - steps);
        if (s.key >= 0) {
            Press(*page, s.player, s.key);
        } else {
            controllers_.plugged[0] = s.key == -2;
        }
        EXPECT_TRUE(page->Update(0.1f));
        EXPECT_EQ(page->panels[0].state, s.state0);
        EXPECT_EQ(page->panels[1].state, s.state1);
    }
    EXPECT_EQ(test::CountPages<LoadingPage>(*frontEnd_->Root), 0);
    // A present player's Cancel leaves the page for everyone.
    Press(*page, 0, ui_key::kCancel);
    EXPECT_EQ(test::CountPages<ClassCarPage>(*frontEnd_->Root), 0);
    EXPECT_EQ(test::CountPages<TrackSelectionPage>(*frontEnd_->Root), 1);
}

// One car allowed: one class, no car arrows; the class keys change nothing
// and the car keys do nothing.
TEST_F(ClassCarPageTest, OneCarHasNoCarArrows) {
    controllers_.plugged = {true, false, false, false};
    IdFilter filter;
    filter.Parse("3");
    ClassCarPage* page = Open(&filter);
    ASSERT_NE(page, nullptr);
    Press(*page, 0, ui_key::kConfirm);
    const PlayerPanel& p = page->panels[0];
    EXPECT_EQ(page->cars[0].ClassCount, 1);
    EXPECT_EQ(p.leftArrow, nullptr);
    ASSERT_NE(p.upArrow, nullptr);
    EXPECT_FALSE(p.upArrow->Has(widget_flag::kVisible));
    EXPECT_FALSE(p.downArrow->Has(widget_flag::kVisible));
    Press(*page, 0, ui_key::kRight);
    Press(*page, 0, ui_key::kDown);
    EXPECT_EQ(frontEnd_->Options->SplitSels[0], 3);
    EXPECT_EQ(p.title->text, "Make 3 - Car 3");
    ASSERT_NE(p.paint, nullptr);
    EXPECT_TRUE(p.paint->IsVisible());
}

// The paint a player chose stays with that player slot on a later visit.
TEST_F(ClassCarPageTest, ThePaintStaysWithThePlayer) {
    controllers_.plugged = {false, false, true, false};
    ClassCarPage* page = Open();
    Press(*page, 2, ui_key::kConfirm);
    Press(*page, 2, ui_key::kPageUp);
    Press(*page, 2, ui_key::kPageUp);
    EXPECT_EQ(frontEnd_->PlayerPaints[2], 0);
    Widget::Destroy(page);
    page = Open();
    ASSERT_NE(page->panels[2].paint, nullptr);
    EXPECT_EQ(page->panels[2].paint->index, 0);
    EXPECT_EQ(frontEnd_->PlayerPaints[0], 2) << "the other players keep theirs";
}

// A player's keys while another player's car loads on the preview's loader
// thread: the key's sound is read from its file on the page's thread in the
// middle of the car's read, and both reads stand.
TEST_F(ClassCarPageTest, TheKeysSoundsLoadWhileAPreviewCarLoads) {
    const std::vector<uint8_t> model(40000, 0x5A);
    dir_.Write("Autos/Kestrel/Kestrel.mox", model);
    const std::vector<int16_t> tone = test::SineTone(2205, 440.0, 22050, 0.5);
    const std::vector<uint8_t> click = test::MonoWav16(tone, 22050);
    dir_.Write("FrontEnd2/Sounds/MenuClick.wav", click);
    controllers_.plugged = {true, true, false, false};
    ClassCarPage* page = Open();
    ASSERT_NE(page, nullptr);
    CarPreviewWidget* preview = page->panels[0].preview;
    ASSERT_NE(preview, nullptr);

    GateLoaderRead gate;
    Press(*page, 0, ui_key::kConfirm);
    static_cast<void>(preview->Update(0.1f));
    ASSERT_NE(preview->Loader(), nullptr);
    ASSERT_EQ(preview->Loader()->State(), PreviewLoadState::Loading);
    ASSERT_TRUE(gate.WaitForHeldRead()) << "the car's model is being read on the loader thread";
    EXPECT_EQ(gate.HeldResult(), 32768) << "the first block of the car's model";

    // The second player joins: the click sound is read whole while the car's
    // model file is open on the other thread.
    Press(*page, 1, ui_key::kConfirm);
    EXPECT_EQ(page->panels[1].state, player_state::kChoosing);
    const std::vector<int64_t> reads = gate.TestReads();
    ASSERT_FALSE(reads.empty()) << "the click sound was read";
    for (const int64_t read : reads)
        EXPECT_EQ(read, static_cast<int64_t>(click.size()));

    gate.Open();
    for (int i = 0;
         i < 2000 && preview->Loader() != nullptr && preview->Loader()->State() == PreviewLoadState::Loading;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        static_cast<void>(preview->Update(0.1f));
    }
    EXPECT_EQ(LoaderBusy.load(), 0) << "the load has ended";
}

}  // namespace
}  // namespace bm
