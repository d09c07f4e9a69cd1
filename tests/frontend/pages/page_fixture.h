#pragma once
// The page tests' front end: a front end over a folder of its own that
// holds the text database's tables and the two menu fonts, reset to a new
// game of "Tester", with the pages of a kind under its root page.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "race/race_loader.h"
#include "tests/frontend/pages/page_lookup.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm::test {

class PageTest : public ::testing::Test {
protected:
    // The front end over the tables (a written text database); races load
    // at once with loadRacesNow.
    void OpenFrontEnd(const std::vector<uint8_t>& tables, bool loadRacesNow = false) {
        LoaderBusy.store(0);
        dir_.Write("FrontEnd2/FrontEnd.ds", tables);
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", HalfEmFont());
        cwd_ = std::make_unique<ScopedCurrentDir>(dir_.path());
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Saves = SaveFolder{dir_.path()};
        frontEnd_->LoadRacesNow = loadRacesNow;
        CurrentFrontEnd = frontEnd_.get();
        ResetGameState(*frontEnd_, "Tester");
    }
    void TearDown() override {
        // A race a page started loads on its thread with the front end's
        // records: it ends before they go, and before the next test.
        CloseLoaderHandle();
        CurrentFrontEnd = nullptr;
        frontEnd_.reset();
        cwd_.reset();
    }
    template <typename Page>
    int Count() const {
        return CountPages<Page>(*frontEnd_->Root);
    }
    template <typename Page>
    Page* Last() const {
        return LastPage<Page>(*frontEnd_->Root);
    }

    TempDir dir_;
    std::unique_ptr<ScopedCurrentDir> cwd_;
    FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

}  // namespace bm::test
