// The free race's selection pages: the car page (classes and their arrows,
// locked cars, the paint kept with the car model, the value bars, where
// Cancel leads) and the track page (the tracks grouped and sorted by
// scenery, the track variant option, the length line, Confirm into the car
// page); the free ride's scenery page (the locations grouped and sorted by
// scenery, a locked location, Confirm into the car page with the location's
// cars) and the career's garage (its rows, the values of the focused car,
// the stand-in car of a locked slot, back to the hub).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/garage_page.h"
#include "frontend/pages/scenery_selection_page.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/ui/car_list_widget.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"
#include "race/race_loader.h"
#include "tests/frontend/pages/page_fixture.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// The career tables with what the selection pages read besides: the cars'
// model columns (model c for car c, paintable but model 2), their values,
// and tracks in two sceneries with names, lengths and car filters.
test::DsWriter SelectionTables() {
    test::DsWriter ds = test::CareerTables();
    for (size_t c = 1; c <= 4; ++c) {
        ds.Set(23, 2, c, test::DsCell::Int(static_cast<int32_t>(c)));
        ds.Set(30, 82, c, test::DsCell::Int(c == 2 ? 0 : 1));
        ds.Set(30, 25, c, test::DsCell::Int(0));
    }
    // Car 3: 264 km/h, 1 / 0.25, grip 2.0 - 0.1 x 3 - 0.1 x 1, class value 9453.
    ds.Set(23, 10, 3, test::DsCell::Float(264.0f));
    ds.Set(23, 56, 3, test::DsCell::Float(4.0f));
    ds.Set(23, 20, 3, test::DsCell::Float(2.0f));
    ds.Set(23, 28, 3, test::DsCell::Int(3));
    ds.Set(23, 43, 3, test::DsCell::Text("1"));
    ds.Set(23, 4, 3, test::DsCell::Int(9453));
    // Tracks 1 and 3 in scenery 2, track 2 (locked) in scenery 1; track 4 a
    // variant (row 15), track 5 hidden (row 12).
    const int32_t scenery[] = {2, 1, 2, 1, 1};
    const int32_t length[] = {12750, 3000, 5200, 8000, 1000};
    for (size_t t = 1; t <= 5; ++t) {
        ds.Set(13, 1, t, test::DsCell::Int(static_cast<int32_t>(t)));
        ds.Set(13, 2, t, test::DsCell::Int(scenery[t - 1]));
        ds.Set(13, 4, t, test::DsCell::Text("Track " + std::to_string(t)));
        ds.Set(13, 6, t, test::DsCell::Int(t == 2 ? 0 : 1));
        ds.Set(13, 9, t, test::DsCell::Int(length[t - 1]));
        ds.Set(13, 12, t, test::DsCell::Int(t == 5 ? 1 : 0));
        ds.Set(13, 15, t, test::DsCell::Int(t == 4 ? 1 : 0));
        ds.Set(13, 26, t, test::DsCell::Text(t == 3 ? "1,3" : ""));
    }
    ds.Set(15, 5, 1, test::DsCell::Text("Hills"));
    ds.Set(15, 5, 2, test::DsCell::Text("Coast"));
    // Locations 1, 3 and 5 in scenery 2 (3 listed late: row 27), 2 (locked)
    // and 4 (never listed: row 28) in scenery 1; location 5 allows cars 1
    // and 3.
    const int32_t locationScenery[] = {2, 1, 2, 1, 2};
    for (size_t l = 1; l <= 5; ++l) {
        ds.Set(113, 1, l, test::DsCell::Int(1));
        ds.Set(113, 2, l, test::DsCell::Int(locationScenery[l - 1]));
        ds.Set(113, 4, l, test::DsCell::Text("Place " + std::to_string(l)));
        ds.Set(113, 6, l, test::DsCell::Int(l == 2 ? 0 : 1));
        ds.Set(113, 27, l, test::DsCell::Int(l == 3 ? 1 : 0));
        ds.Set(113, 28, l, test::DsCell::Int(l == 4 ? 1 : 0));
        ds.Set(113, 29, l, test::DsCell::Text(l == 5 ? "1,3" : ""));
    }
    for (int32_t language = 0; language <= 4; ++language) {
        ds.Set(0, language, 513, test::DsCell::Text("Length"));
        ds.Set(0, language, 455, test::DsCell::Text("km"));
    }
    return ds;
}

class SelectionPagesTest : public test::PageTest {
protected:
    void SetUp() override {
        OpenFrontEnd(SelectionTables().Build());
        frontEnd_->Setup.Mode = 2;
    }
    // The label text of the box's item that holds the focus.
    static std::string FocusedRow(const FrameBox* box) {
        for (const Widget* item : box->items)
            if (item != nullptr && item->Has(widget_flag::kFocused))
                return static_cast<const TextLabel*>(item)->text;
        return "";
    }
    CarClassPage* OpenCarPage(const IdFilter* filter = nullptr) {
        return CreateCarClassPage(frontEnd_->Root, *frontEnd_, filter, true);
    }
};

// ---- Car page -----------------------------------------------------------------------

TEST_F(SelectionPagesTest, TheClassArrowsStepTheClassesAndKeepEachSelection) {
    frontEnd_->Setup.ChosenCar = 1;
    CarClassPage* page = OpenCarPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cars.ClassCount, 2);
    ASSERT_NE(page->leftArrow, nullptr);
    ASSERT_NE(page->rightArrow, nullptr);
    ASSERT_NE(page->carBox, nullptr);
    EXPECT_EQ(page->carBox->itemCount, 2) << "class 2: cars 3 and 1";
    EXPECT_EQ(page->selectedCar, 1);
    EXPECT_EQ(FocusedRow(page->carBox), "Car 1");
    EXPECT_EQ(page->title->text, "Make 1");
    page->OnKey(ui_key::kRight, 0);
    ASSERT_NE(page->carBox, nullptr);
    EXPECT_EQ(page->carBox->itemCount, 1) << "class 1: car 2";
    EXPECT_EQ(page->selectedCar, 2);
    page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(page->carBox->itemCount, 2);
    EXPECT_EQ(page->selectedCar, 1) << "the class's selection was kept";
    EXPECT_FLOAT_EQ(page->rightArrow->layout.x, page->title->layout.x + page->title->layout.width + 32.0f);
}

TEST_F(SelectionPagesTest, OneClassHasNoArrowsAndTheClassKeysDoNothing) {
    IdFilter filter;
    filter.Parse("1,3");
    CarClassPage* page = OpenCarPage(&filter);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cars.ClassCount, 1);
    EXPECT_EQ(page->leftArrow, nullptr);
    EXPECT_EQ(page->rightArrow, nullptr);
    const FrameBox* box = page->carBox;
    page->OnKey(ui_key::kLeft, 0);
    page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(page->carBox, box) << "not rebuilt";
}

TEST_F(SelectionPagesTest, ALockedCarHidesThePaintAndItsStartIsIgnored) {
    frontEnd_->Setup.ChosenCar = 2;
    CarClassPage* page = OpenCarPage();
    ASSERT_NE(page, nullptr);
    page->OnKey(ui_key::kRight, 0);  // class 1: the locked car 2
    ASSERT_EQ(page->selectedCar, 2);
    EXPECT_NE(FocusedRow(page->carBox).find("${Schloss}"), std::string::npos) << "the lock glyph";
    ASSERT_NE(page->paintSelector, nullptr);
    EXPECT_FALSE(page->paintSelector->IsVisible());
    ASSERT_NE(page->buttonHint, nullptr);
    EXPECT_FALSE(page->buttonHint->Has(widget_flag::kVisible));
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<CarClassPage>(), 1) << "the page stays";
    const int32_t paint = page->paintSelector->index;
    page->OnKey(ui_key::kPageDown, 0);
    EXPECT_EQ(page->paintSelector->index, paint) << "no paint for a hidden selector";
}

TEST_F(SelectionPagesTest, ThePaintStaysWithTheCarModel) {
    frontEnd_->Setup.ChosenCar = 3;
    CarClassPage* page = OpenCarPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->selectedCar, 3);
    ASSERT_TRUE(page->paintSelector->IsVisible());
    // The new career gave model 3 its default paint (7).
    EXPECT_EQ(page->paintIndex, 7);
    EXPECT_EQ(page->paintSelector->index, 7);
    page->OnKey(ui_key::kPageDown, 0);
    page->OnKey(ui_key::kPageDown, 0);
    page->OnKey(ui_key::kPageDown, 0);
    page->OnKey(ui_key::kPageUp, 0);
    EXPECT_EQ(page->paintIndex, 9);
    page->OnKey(ui_key::kPageDown, 0);
    EXPECT_EQ(page->paintIndex, 0) << "round to the first colour";
    Widget::Destroy(page);
    page = OpenCarPage();
    ASSERT_EQ(page->selectedCar, 3);
    EXPECT_EQ(page->paintSelector->index, 0) << "the model's paint came back";
    EXPECT_EQ(page->paintIndex, 0);
}

TEST_F(SelectionPagesTest, TheValueBarsFollowTheCar) {
    frontEnd_->Setup.ChosenCar = 3;
    CarClassPage* page = OpenCarPage();
    ASSERT_NE(page, nullptr);
    const float widths[4] = {264.0f / 352.0f * 240.0f, 0.25f / 0.5f * 240.0f, 1.6f / 2.2f * 240.0f, 240.0f};
    const float labelY[4] = {459.0f, 502.0f, 545.0f, 603.0f};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(page->bars.fills[k], nullptr);
        EXPECT_NEAR(page->bars.fills[k]->layout.width, widths[k], 1e-3f);
        EXPECT_FLOAT_EQ(page->bars.fills[k]->layout.y, labelY[k] + 29.0f);
        EXPECT_FLOAT_EQ(page->bars.frames[k]->layout.width, 244.0f);
    }
    page->carBox->OnKey(ui_key::kDown, 0);  // car 1: no values
    EXPECT_EQ(page->selectedCar, 1);
    EXPECT_FLOAT_EQ(page->bars.fills[0]->layout.width, 0.0f);
}

TEST_F(SelectionPagesTest, CancelLeadsBackByTheGameMode) {
    struct Case {
        int32_t mode;
        bool trackPage;
        bool hub;      // the career's hub (a career mission's car page)
        bool scenery;  // the scenery page (a free ride's car page)
        bool stays;
    };
    const Case cases[] = {{2, true, false, false, false},
                          {0, false, true, false, false},
                          {1, false, false, true, false},
                          {7, false, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        frontEnd_->Setup.Mode = c.mode;
        CarClassPage* page = OpenCarPage();
        page->OnKey(ui_key::kCancel, 0);
        EXPECT_EQ(Count<CarClassPage>(), c.stays ? 1 : 0);
        EXPECT_EQ(Count<TrackSelectionPage>(), c.trackPage ? 1 : 0);
        EXPECT_EQ(Count<CareerHubPage>(), c.hub ? 1 : 0);
        EXPECT_EQ(Count<ScenerySelectionPage>(), c.scenery ? 1 : 0);
        while (Widget* child = frontEnd_->Root->firstChild)
            Widget::Destroy(child);
    }
}

// ---- Track page ---------------------------------------------------------------------

TEST(SceneryListing, GroupsByItsFirstKeysAndOpensOnTheSelectedEntry) {
    // {id, keys (scenery first), choosable, released, last key}
    const std::vector<ListedEntry> entries = {{1, {2, 0, 0}, true, true, 30}, {2, {1, 1, 0}, true, false, 10},
                                              {3, {2, 1, 0}, true, true, 5},  {4, {1, 0, 0}, true, false, 20},
                                              {5, {1, 0, 0}, false, true, 1}, {6, {1, 0, 0}, true, true, 40}};
    struct Case {
        int32_t groupKeys;
        int32_t selected;
        std::vector<int32_t> order;  // the choosable ids in listing order
        std::vector<int32_t> counts;
        int32_t shown;
        int32_t current;
    };
    const Case cases[] = {
        {1, 3, {6, 4, 2, 1, 3}, {3, 2}, 1, 1},        // the second key only orders a scenery's entries
        {2, 3, {6, 4, 2, 1, 3}, {2, 1, 1, 1}, 3, 0},  // ... or splits it
        {1, 5, {6, 4, 2, 1, 3}, {3, 2}, 0, 0},        // a hidden entry: the first scenery at its first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupKeys * 10 + c.selected);
        SceneryListing list;
        list.Build(entries, c.groupKeys, c.selected);
        std::vector<int32_t> order;
        for (const ListedEntry& e : list.Records)
            if (e.Choosable) order.push_back(e.Id);
        EXPECT_EQ(order, c.order) << "released first within equal keys, then by the last key";
        std::vector<int32_t> counts;
        for (const SceneryGroup& g : list.Sceneries)
            counts.push_back(g.Count);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(list.Shown, c.shown);
        ASSERT_NE(list.ShownGroup(), nullptr);
        EXPECT_EQ(list.ShownGroup()->Current, c.current);
    }
    SceneryListing list;
    list.Build(entries, 1, 6);
    EXPECT_EQ(list.Focus(3), nullptr) << "below the shown scenery's rows";
    EXPECT_EQ(list.Focus(-1), nullptr);
    ASSERT_NE(list.Focus(2), nullptr);
    EXPECT_EQ(list.Focus(2)->Id, 2);
    EXPECT_EQ(list.ShownGroup()->Current, 2);
    EXPECT_TRUE(list.Step(true));
    EXPECT_EQ(list.Shown, 1) << "back from the first wraps to the last";
    EXPECT_TRUE(list.Step(false));
    EXPECT_EQ(list.Shown, 0);
    SceneryListing empty;
    empty.Build({}, 3, 1);
    EXPECT_FALSE(empty.Step(false));
    EXPECT_EQ(empty.ShownGroup(), nullptr);
    EXPECT_EQ(empty.Focus(0), nullptr);
}

TEST(TrackListing, GroupsAndSortsTheTracksByScenery) {
    TextDatabase database;
    ASSERT_TRUE(database.Read(SelectionTables().Build()));
    const std::vector<bool> released = {false, true, false, true, true, true};
    struct Case {
        int32_t option3;
        int32_t selected;
        std::vector<int32_t> order;  // the choosable tracks in listing order
        std::vector<int32_t> counts;
        int32_t shown;
    };
    const Case cases[] = {
        {0, 3, {2, 3, 1}, {1, 2}, 1},  // scenery 1: track 2; scenery 2: 3 (5.2 km) before 1 (12.75 km)
        {0, 2, {2, 3, 1}, {1, 2}, 0},
        {1, 4, {4}, {1}, 0},  // the variants only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option3 * 10 + c.selected);
        const SceneryListing list = BuildTrackListing(database, c.option3, c.selected, released);
        std::vector<int32_t> order;
        for (const ListedEntry& r : list.Records)
            if (r.Choosable) order.push_back(r.Id);
        EXPECT_EQ(order, c.order);
        std::vector<int32_t> counts;
        for (const SceneryGroup& s : list.Sceneries)
            counts.push_back(s.Count);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(list.Shown, c.shown);
        for (const ListedEntry& r : list.Records)
            EXPECT_FALSE(r.Choosable && r.Id == 5) << "a track with row 12 is never listed";
    }
}

TEST_F(SelectionPagesTest, TheTrackPageShowsTheSetupsTrackAndItsLength) {
    frontEnd_->Setup.ChosenTrack = 1;
    TrackSelectionPage* page = CreateTrackSelectionPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->tracks.Sceneries.size(), 2u);
    EXPECT_EQ(page->tracks.Shown, 1) << "track 1 lies in the second scenery";
    ASSERT_NE(page->trackList, nullptr);
    EXPECT_EQ(FocusedRow(page->trackList), "Track 1");
    EXPECT_EQ(page->heading->text, "Coast");
    EXPECT_EQ(page->info->text, "Length: 12 km") << "12,750 m";
    ASSERT_NE(page->leftArrow, nullptr);
    page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(page->tracks.Shown, 0);
    EXPECT_NE(FocusedRow(page->trackList).find("${Schloss}"), std::string::npos);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<TrackSelectionPage>(), 1) << "a locked track is not chosen";
    EXPECT_EQ(frontEnd_->Setup.ChosenTrack, 1);
}

// Every image group below a widget, depth first.
void CollectImageGroups(Widget* w, std::vector<ImageGroupWidget*>& out) {
    for (Widget* c = w->firstChild; c != nullptr; c = c->nextSibling) {
        if (auto* group = dynamic_cast<ImageGroupWidget*>(c)) out.push_back(group);
        CollectImageGroups(c, out);
    }
}

// The shown scenery's icon stands beside the list: the city's for the
// second scenery, the motorway's once Left or Right shows the first, and
// only one at a time. The icon's parts, by day and by night.
TEST_F(SelectionPagesTest, TheTrackPageShowsTheIconOfTheShownScenery) {
    frontEnd_->Setup.ChosenTrack = 1;
    TrackSelectionPage* page = CreateTrackSelectionPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    const struct {
        int32_t key;  // -1: none
        int32_t shown;
        const char* picture;
    } steps[] = {{-1, 1, "Animations\\City_Icon_rohgrafik.tga"},
                 {ui_key::kRight, 0, "Animations\\Autobahn_Icon_rohgrafik.tga"},
                 {ui_key::kLeft, 1, "Animations\\City_Icon_rohgrafik.tga"},
                 {ui_key::kLeft, 0, "Animations\\Autobahn_Icon_rohgrafik.tga"}};
    for (const auto& step : steps) {
        if (step.key >= 0) page->OnKey(step.key, 0);
        EXPECT_EQ(page->tracks.Shown, step.shown);
        std::vector<ImageGroupWidget*> groups;
        CollectImageGroups(page, groups);
        ASSERT_EQ(groups.size(), 1u) << "the old icon goes with its scenery";
        EXPECT_EQ(groups[0], page->icon);
        EXPECT_STREQ(page->icon->imageName, step.picture);
    }

    const struct {
        int32_t scenery;
        bool daytime;
        size_t count;
        float lastLeft;  // the last part's texture: the sun's cell or the moon's
    } icons[] = {{0, true, 8, 0.0f}, {0, false, 8, 0.25f}, {1, true, 13, 0.0f}, {1, false, 13, 0.25f}};
    for (const auto& c : icons) {
        const std::vector<SceneryIconPart> parts = SceneryIconParts(c.scenery, c.daytime);
        ASSERT_EQ(parts.size(), c.count);
        EXPECT_FLOAT_EQ(parts.back().uv[0], c.lastLeft);
        EXPECT_FLOAT_EQ(parts.back().uv[1], 0.75f);
        const std::vector<SceneryIconPart> other = SceneryIconParts(c.scenery, !c.daytime);
        EXPECT_FLOAT_EQ(parts.back().x, other.back().x) << "day and night share the place";
    }
    EXPECT_TRUE(SceneryIconParts(2, true).empty());
}

TEST_F(SelectionPagesTest, ConfirmingATrackOpensTheCarPageWithItsCars) {
    frontEnd_->Setup.ChosenTrack = 3;
    TrackSelectionPage* page = CreateTrackSelectionPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<TrackSelectionPage>(), 0);
    EXPECT_EQ(frontEnd_->Setup.ChosenTrack, 3);
    EXPECT_EQ(frontEnd_->Setup.CarFilter.Ids, (std::vector<int32_t>{1, 3}));
    CarClassPage* cars = Last<CarClassPage>();
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(cars->cars.ClassCount, 1) << "cars 1 and 3 only";
    EXPECT_NE(cars->paintSelector, nullptr);
    // Back: the track page again, on the same track.
    cars->OnKey(ui_key::kCancel, 0);
    page = Last<TrackSelectionPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(FocusedRow(page->trackList), "Track 3");
    // Cancel: the race options.
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(Count<TrackSelectionPage>(), 0);
    EXPECT_NE(Last<SettingsList>(), nullptr);
}

// ---- Scenery page -------------------------------------------------------------------

TEST(LocationListing, GroupsAndSortsTheLocationsByScenery) {
    TextDatabase database;
    ASSERT_TRUE(database.Read(SelectionTables().Build()));
    const std::vector<bool> released = {false, true, false, true, true, true};
    struct Case {
        int32_t selected;
        int32_t shown;
        int32_t current;
    };
    // Scenery 1: location 2; scenery 2: 1, 5, then 3 (row 27); 4 never.
    const Case cases[] = {{3, 1, 2}, {2, 0, 0}, {5, 1, 1}, {4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        const SceneryListing list = BuildLocationListing(database, c.selected, released);
        std::vector<int32_t> order;
        for (const ListedEntry& r : list.Records) {
            if (r.Choosable) order.push_back(r.Id);
        }
        EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 5, 3}));
        ASSERT_EQ(list.Sceneries.size(), 2u);
        EXPECT_EQ(list.Sceneries[0].Count, 1);
        EXPECT_EQ(list.Sceneries[1].Count, 3);
        EXPECT_EQ(list.Shown, c.shown);
        EXPECT_EQ(list.Sceneries[static_cast<size_t>(list.Shown)].Current, c.current);
    }
}

TEST_F(SelectionPagesTest, TheSceneryPageLeadsToTheCarPageWithTheLocationsCars) {
    frontEnd_->Setup.Mode = 1;
    frontEnd_->Career->CurrentLocation = 5;
    ScenerySelectionPage* page = CreateScenerySelectionPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->locations.Shown, 1);
    ASSERT_NE(page->locationList, nullptr);
    EXPECT_EQ(page->locationList->itemCount, 3);
    EXPECT_EQ(FocusedRow(page->locationList), "Place 5");
    EXPECT_EQ(page->heading->text, "Coast");
    ASSERT_NE(page->leftArrow, nullptr);
    ASSERT_NE(page->rightArrow, nullptr);
    // The other scenery: its locked location is not chosen.
    page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(page->locations.Shown, 0);
    EXPECT_EQ(page->heading->text, "Hills");
    EXPECT_EQ(FocusedRow(page->locationList), "Place 2 ${Schloss}");
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<ScenerySelectionPage>(), 1);
    EXPECT_EQ(frontEnd_->Career->CurrentLocation, 5);
    // Back round to location 5 and on to the car page with cars 1 and 3.
    page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(FocusedRow(page->locationList), "Place 5");
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<ScenerySelectionPage>(), 0);
    EXPECT_EQ(frontEnd_->Career->CurrentLocation, 5);
    CarClassPage* cars = Last<CarClassPage>();
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(cars->cars.ClassCount, 1) << "cars 1 and 3 only";
    // Back from the car page, back from the scenery page: the hub.
    cars->OnKey(ui_key::kCancel, 0);
    page = Last<ScenerySelectionPage>();
    ASSERT_NE(page, nullptr);
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(Count<ScenerySelectionPage>(), 0);
    EXPECT_EQ(Count<CareerHubPage>(), 1);
}

// ---- Garage -------------------------------------------------------------------------

// Slots 0, 2 and 4 filled (car 3 unlocked, the unreleased car 2 locked, car
// 1 unlocked), slot 1 empty: three rows in slot order, the first focused.
TEST_F(SelectionPagesTest, TheGarageListsItsFilledSlotsWithTheFocusedCarsValues) {
    GameOptions& options = *frontEnd_->Options;
    const int32_t cars[5] = {3, 0, 2, 0, 1};
    const int32_t unlocked[5] = {1, 1, 0, 0, 1};
    for (int32_t slot = 0; slot < 5; ++slot) {
        options.CarsToSteal[slot] = cars[slot];
        options.StolenCars[slot] = unlocked[slot];
    }
    GaragePage* page = CreateGaragePage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->slots, (std::vector<int32_t>{0, 2, 4}));
    ASSERT_NE(page->garageList, nullptr);
    ASSERT_EQ(page->garageList->itemCount, 3);
    EXPECT_EQ(FocusedRow(page->garageList), "Car 3");
    EXPECT_EQ(static_cast<const TextLabel*>(page->garageList->items[1])->text, "Car 2 ${Schloss}");
    // Car 3's values: row 56 of 4.0 fills bar 1 to (0.25 / 0.5) x 240.
    ASSERT_NE(page->bars.fills[1], nullptr);
    EXPECT_NEAR(page->bars.fills[1]->layout.width, 120.0f, 1e-3f);
    EXPECT_FLOAT_EQ(page->bars.fills[3]->layout.width, 240.0f);
    page->garageList->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(FocusedRow(page->garageList), "Car 2 ${Schloss}");
    EXPECT_FLOAT_EQ(page->bars.fills[1]->layout.width, 0.0f) << "car 2 has no values";
    // The preview's car: the slot's own unless the car is unreleased and the
    // slot locked.
    EXPECT_EQ(page->PreviewCarOf(0), 3);
    EXPECT_EQ(page->PreviewCarOf(2), GaragePage::kLockedCar);
    EXPECT_EQ(page->PreviewCarOf(4), 1);
    EXPECT_EQ(page->PreviewCarOf(42), GaragePage::kLockedCar) << "outside the slots";
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<GaragePage>(), 1) << "a viewing page";
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(Count<GaragePage>(), 0);
    EXPECT_EQ(Count<CareerHubPage>(), 1);
}

TEST_F(SelectionPagesTest, AnEmptyGarageHasNoRows) {
    for (int32_t& car : frontEnd_->Options->CarsToSteal)
        car = 0;
    GaragePage* page = CreateGaragePage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->slots.empty());
    ASSERT_NE(page->garageList, nullptr);
    EXPECT_EQ(page->garageList->itemCount, 0);
    EXPECT_EQ(page->bars.fills[0], nullptr);
}

}  // namespace
}  // namespace bm
