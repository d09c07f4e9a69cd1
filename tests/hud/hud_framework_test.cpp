// The HUD element framework: attaching, the per-frame walk, the screens'
// fades and the elements every screen gets at race load, placed in layout
// units for several screen shapes and split views.

#include "hud/core/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "camera/view_math.h"

namespace bm {
namespace {

// An element that logs its updates and can destroy itself or attach another.
class LoggingElement final : public HudElement {
public:
    // log is not owned and is written on each Update, so it must live as long as the element is
    // being updated. Without a kind the element is tagged "test", which lets several elements
    // share a tag.
    LoggingElement(std::string name, std::vector<std::string>* log, uint32_t kind = HudTag("test"))
        : name_(std::move(name)), log_(log) {
        tag = kind;
    }
    void Update(float dt) override {
        log_->push_back(name_);
        HudElement::Update(dt);
        // Nothing of the element may be touched after delete this, so the function returns before
        // it looks at attachOnUpdate.
        if (destroySelf) {
            delete this;
            return;
        }
        if (attachOnUpdate != nullptr) {
            EXPECT_TRUE(Hud::AttachElement(attachOnUpdate, nullptr, *owner()));
            // Cleared after use: on the next frame the element is already in a list and attaching
            // it again would be refused.
            attachOnUpdate = nullptr;
        }
    }
    bool destroySelf = false;
    HudElement* attachOnUpdate = nullptr;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class HudFrameworkTest : public ::testing::Test {
protected:
    // Elements on the global views outlive the test body; they go here, while log_, to which they
    // may point, still exists.
    void TearDown() override { Hud::DeleteAllElements(); }
    std::vector<std::string> log_;
    RenderView view_;
};

// Lists the tags of a screen's elements from first to last, which lets a test compare the whole
// order at once. A tag holds four characters with the first in the top byte, so 0x636F6D62 reads
// as "comb".
std::vector<std::string> Order(const HudScreen& screen) {
    std::vector<std::string> tags;
    for (HudElementLink* e = screen.elements.first; e != nullptr; e = e->next()) {
        const uint32_t t = static_cast<HudElement*>(e)->tag;
        std::string s;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = static_cast<char>((t >> shift) & 0xFF);
            if (c != 0) s += c;
        }
        tags.push_back(s);
    }
    return tags;
}

TEST_F(HudFrameworkTest, AttachingRefusesNullTakenAndForeignPlaces) {
    HudScreen& a = view_.hud;
    RenderView other;
    auto* first = new LoggingElement("first", &log_);
    EXPECT_FALSE(Hud::AttachElement(nullptr, nullptr, a));
    ASSERT_TRUE(Hud::AttachElement(first, nullptr, a));
    EXPECT_EQ(first->owner(), &a);
    // Already in a list (this one or another).
    EXPECT_FALSE(Hud::AttachElement(first, nullptr, a));
    EXPECT_FALSE(Hud::AttachElement(first, nullptr, other.hud));
    // After an element of another screen.
    auto* second = new LoggingElement("second", &log_);
    // A refused element stays without an owner and with the caller, which is why second can still
    // be attached to the right screen below.
    EXPECT_FALSE(Hud::AttachElement(second, first, other.hud));
    EXPECT_EQ(second->owner(), nullptr);
    EXPECT_EQ(other.hud.elements.Count(), 0);
    EXPECT_EQ(a.elements.Count(), 1);
    // After an element of its own screen: behind it.
    ASSERT_TRUE(Hud::AttachElement(second, first, a));
    EXPECT_EQ(a.elements.first, first);
    EXPECT_EQ(a.elements.last, second);
    auto* third = new LoggingElement("third", &log_, HudTag("comb"));
    ASSERT_TRUE(Hud::AttachElement(third, first, a));
    EXPECT_EQ(first->next(), third);
    EXPECT_EQ(third->next(), second);
    EXPECT_EQ(Hud::FindElement(a, HudTag("comb")), third);
    // first and second carry the same tag; the search returns the one nearer the head.
    EXPECT_EQ(Hud::FindElement(a, HudTag("test")), first);
    EXPECT_EQ(Hud::FindElement(a, HudTag("none")), nullptr);
    EXPECT_EQ(HudTag("comb"), 0x636F6D62u);
    // Deleting unlinks.
    delete third;
    EXPECT_EQ(first->next(), second);
    EXPECT_EQ(a.elements.Count(), 2);
}

TEST_F(HudFrameworkTest, AnElementDestroyingItselfDoesNotStopTheWalk) {
    HudScreen& s = view_.hud;
    auto* c = new LoggingElement("c", &log_);
    auto* b = new LoggingElement("b", &log_);
    auto* a = new LoggingElement("a", &log_);
    // A null place puts the element at the head, so attaching c, b, a gives the order a, b, c.
    ASSERT_TRUE(Hud::AttachElement(c, nullptr, s));
    ASSERT_TRUE(Hud::AttachElement(b, nullptr, s));
    ASSERT_TRUE(Hud::AttachElement(a, nullptr, s));
    b->destroySelf = true;
    HudFrameInputs frame;
    frame.FrameTime = 0.1f;
    // b is freed inside its own Update, so the walk must not read the link to c from b afterwards.
    Hud::UpdateAll(s, view_, frame);
    EXPECT_EQ(log_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.elements.Count(), 2);
    log_.clear();
    Hud::UpdateAll(s, view_, frame);
    EXPECT_EQ(log_, (std::vector<std::string>{"a", "c"}));
}

TEST_F(HudFrameworkTest, AnElementAttachedDuringTheWalkWaitsForTheNextFrame) {
    HudScreen& s = view_.hud;
    auto* a = new LoggingElement("a", &log_);
    ASSERT_TRUE(Hud::AttachElement(a, nullptr, s));
    auto* late = new LoggingElement("late", &log_);
    a->attachOnUpdate = late;  // attached at the head, before a
    HudFrameInputs frame;
    frame.FrameTime = 0.1f;
    // late is linked in ahead of a while a is being updated, so it first runs on the next walk and
    // then comes before a.
    Hud::UpdateAll(s, view_, frame);
    EXPECT_EQ(log_, (std::vector<std::string>{"a"}));
    log_.clear();
    Hud::UpdateAll(s, view_, frame);
    EXPECT_EQ(log_, (std::vector<std::string>{"late", "a"}));
}

TEST_F(HudFrameworkTest, ScreensFadeOverOneSecondAndCapTheirElements) {
    HudScreen& s = view_.hud;
    s.shown = true;
    auto* a = new LoggingElement("a", &log_);
    ASSERT_TRUE(Hud::AttachElement(a, nullptr, s));
    HudFrameInputs frame;
    frame.FrameTime = 0.25f;
    Hud::UpdateAll(s, view_, frame);
    EXPECT_FLOAT_EQ(s.alpha, 0.25f);
    EXPECT_FLOAT_EQ(a->alpha, 0.25f);
    for (int i = 0; i < 5; ++i)
        Hud::UpdateAll(s, view_, frame);
    EXPECT_FLOAT_EQ(s.alpha, 1.0f);
    // Switched off by the script: the race screen fades out; the map view's
    // screen stays.
    frame.HudOff = true;
    Hud::UpdateAll(s, view_, frame);
    EXPECT_FALSE(s.shown);
    EXPECT_FLOAT_EQ(s.alpha, 0.75f);
    Hud::UpdateAll(s, view_, frame);
    EXPECT_FLOAT_EQ(s.alpha, 0.5f);
    RenderView map;
    map.map = true;
    map.hud.shown = true;
    // HudOff is still set here. It cleared shown on the race screen but leaves the map's alone,
    // whose alpha rises by the frame time.
    Hud::UpdateAll(map.hud, map, frame);
    EXPECT_TRUE(map.hud.shown);
    EXPECT_FLOAT_EQ(map.hud.alpha, 0.25f);
    // Leaving the race: the race screen at 0 in the same frame.
    frame.HudOff = false;
    frame.LeavingRace = true;
    Hud::UpdateAll(s, view_, frame);
    // The ordinary fade would go from 0.5 to 0.25 here; leaving skips it, and the element's alpha
    // follows because it is capped by the screen's.
    EXPECT_EQ(s.alpha, 0.0f);
    EXPECT_EQ(a->alpha, 0.0f);
    // A hidden element fades out on a shown screen.
    frame.LeavingRace = false;
    s.shown = true;
    a->hidden = true;
    a->alpha = 0.5f;
    Hud::UpdateAll(s, view_, frame);
    EXPECT_FLOAT_EQ(a->alpha, 0.25f);
}

// Makes an element of every kind with a recognisable tag.
class EveryKind final : public HudElementMaker {
public:
    // The array type accepts tags of four characters plus the terminator and refuses other lengths
    // at compile time. One value is stored per element made, in order of making, so values[0]
    // belongs to the first call. The elements log into this maker and must not be updated once it
    // is gone.
    HudElement* Make(const char (&tag)[5], float value = 0.0f) {
        auto* e = new LoggingElement(tag, &log);
        e->tag = HudTag(tag);
        values.push_back(value);
        return e;
    }
    HudElement* MakeInfoBox(float scale) override { return Make("info", scale); }
    HudElement* MakeMirror() override { return Make("mirr"); }
    HudElement* MakeActionIndicator() override { return Make("aind"); }
    HudElement* MakeWaypointArrow() override { return Make("wayp"); }
    // Size and zoom are packed into one number: 0.65 and 0.7 give 6.5 + 0.7 = 7.2.
    HudElement* MakeMinimap(float size, float zoom) override { return Make("mapx", size * 10.0f + zoom); }
    HudElement* MakeCluster(float size) override { return Make("comb", size); }
    HudElement* MakeCountdown(int32_t car) override { return Make("cdwn", static_cast<float>(car)); }
    HudElement* MakeMapInfoOverlay() override { return Make("info"); }
    HudElement* MakeLegend() override { return Make("lgnd"); }
    HudElement* MakeIconLegend() override { return Make("icon"); }
    float MinimapWidth() const override { return 200.0f; }
    float MinimapHeight() const override { return 150.0f; }
    float ClusterWidth() const override { return 220.0f; }
    float ClusterHeight() const override { return 180.0f; }
    std::vector<std::string> log;
    std::vector<float> values;
};

// Gives the view its rectangle in window pixels. Has to come before CreateRaceElements, whose
// layout units, safe area and scale depend on the view's shape.
void PlaceView(RenderView& view, float x, float y, float w, float h, float screenW, float screenH) {
    view.viewportX = x;
    view.viewportY = y;
    view.viewportWidth = w;
    view.viewportHeight = h;
    view.screenWidth = screenW;
    view.screenHeight = screenH;
    ComputeViewRect(view, IntRect{0, 0, static_cast<int32_t>(screenW), static_cast<int32_t>(screenH)});
}

HudElement* Find(const HudScreen& s, const char (&tag)[5]) {
    return Hud::FindElement(s, HudTag(tag));
}

TEST_F(HudFrameworkTest, RaceElementsArePlacedInLayoutUnitsOfEveryScreenShape) {
    struct Shape {
        float w, h, layoutWidth;
    };
    // The layout is 600 units high and as wide as the shape asks: 1280 / 720 * 600 = 1066.67 and
    // 2560 / 1080 * 600 = 1422.22.
    const Shape shapes[] = {
        {800, 600, 800}, {1280, 720, 1066.6667f}, {2560, 1080, 1422.2222f}, {640, 480, 800}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.w);
        PlaceView(RaceViews[0], 0, 0, shape.w, shape.h, shape.w, shape.h);
        PlaceView(MapView, 0, 0, shape.w, shape.h, shape.w, shape.h);
        ViewCount = 1;
        RaceViews[0].followedCar = 3;
        EveryKind maker;
        HudRaceLayout layout;
        layout.Maker = &maker;
        // Runs once per shape on the same views, so it has to remove the elements of the round
        // before; otherwise the orders below would hold them twice.
        Hud::CreateRaceElements(layout);
        const HudScreen& s = RaceViews[0].hud;
        EXPECT_NEAR(s.layoutWidth, shape.layoutWidth, 1e-3f);
        EXPECT_FLOAT_EQ(s.layoutHeight, 600.0f);
        EXPECT_TRUE(s.shown);
        EXPECT_EQ(Order(s),
                  (std::vector<std::string>{"cdwn", "comb", "mapx", "wayp", "aind", "mirr", "info"}));
        const HudElement* countdown = Find(s, "cdwn");
        // The countdown is 150 units square and centred: at 800 units its left edge is 400 - 75 =
        // 325.
        EXPECT_NEAR(countdown->left, shape.layoutWidth / 2 - 75.0f, 1e-3f);
        EXPECT_EQ(countdown->top, 100.0f);
        EXPECT_EQ(countdown->bottom, 250.0f);
        const HudElement* cluster = Find(s, "comb");
        EXPECT_FLOAT_EQ(cluster->right, s.safe.right);
        EXPECT_FLOAT_EQ(cluster->left, s.safe.right - 220.0f);
        EXPECT_FLOAT_EQ(cluster->top, s.safe.bottom - 180.0f);
        const HudElement* mirror = Find(s, "mirr");
        EXPECT_NEAR(mirror->right - mirror->left, 320.0f, 1e-3f);
        EXPECT_FLOAT_EQ(mirror->top, s.inner.top);
        const HudElement* arrow = Find(s, "wayp");
        EXPECT_FLOAT_EQ(arrow->top, 380.0f);
        const HudElement* indicator = Find(s, "aind");
        EXPECT_FLOAT_EQ(indicator->left, s.safe.right - 32.0f);
        // The safe area: 5 % of the screen in layout units.
        EXPECT_NEAR(s.safe.left, std::ceil(0.05f * shape.w) * shape.layoutWidth / shape.w, 1e-3f);
        EXPECT_EQ(Order(MapView.hud), (std::vector<std::string>{"icon", "lgnd", "info"}));
        EXPECT_EQ(maker.values.back(), 0.0f);
        EXPECT_EQ(Find(s, "cdwn") != nullptr, true);
    }
}

TEST_F(HudFrameworkTest, SplitViewsScaleTheirBoxesMapsAndClusters) {
    // Four views of 640 x 360 on 1280 x 720.
    PlaceView(RaceViews[0], 0, 0, 1280, 720, 1280, 720);
    PlaceView(RaceViews[1], 0, 0, 640, 360, 1280, 720);
    PlaceView(RaceViews[2], 640, 0, 640, 360, 1280, 720);
    PlaceView(RaceViews[3], 0, 360, 640, 360, 1280, 720);
    PlaceView(RaceViews[4], 640, 360, 640, 360, 1280, 720);
    PlaceView(MapView, 0, 0, 1280, 720, 1280, 720);
    EveryKind maker;
    HudRaceLayout layout;
    layout.Maker = &maker;
    layout.SplitScreen = true;
    layout.ViewCount = 4;
    Hud::CreateRaceElements(layout);
    for (int v = 1; v <= 4; ++v) {
        const HudScreen& s = RaceViews[v].hud;
        // The values checked below follow the order of making, which is box, map, cluster; the
        // list runs the other way, as a new element goes to the head.
        EXPECT_EQ(Order(s), (std::vector<std::string>{"comb", "mapx", "info"})) << v;
        // The units per pixel stay those of the whole window: 640 * 600 / 720 = 533.33.
        EXPECT_NEAR(s.layoutWidth, 533.3333f, 1e-3f);
        const HudElement* cluster = Find(s, "comb");
        EXPECT_NEAR(cluster->right - cluster->left, 220.0f * 0.65f, 1e-3f);
        const HudElement* map = Find(s, "mapx");
        EXPECT_NEAR(map->bottom - map->top, 150.0f * 0.65f, 1e-3f);
    }
    // Info boxes at 0.7, maps at 0.65 (zoom 0.7), clusters at 0.65.
    EXPECT_FLOAT_EQ(maker.values[0], 0.7f);
    EXPECT_FLOAT_EQ(maker.values[1], 6.5f + 0.7f);
    EXPECT_FLOAT_EQ(maker.values[2], 0.65f);
    // One countdown over the whole screen, centred vertically with four
    // views, following car 0.
    EXPECT_EQ(Order(RaceViews[0].hud), (std::vector<std::string>{"cdwn"}));
    const HudElement* countdown = Find(RaceViews[0].hud, "cdwn");
    // The middle of the 600 units less half the countdown's height of 150, so 225.
    EXPECT_FLOAT_EQ(countdown->top, 300.0f - 75.0f);
    // Two views side by side on a 4:3 window: scale 0.7 and a countdown at
    // the top.
    layout.ViewCount = 2;
    maker.values.clear();
    Hud::CreateRaceElements(layout);
    EXPECT_FLOAT_EQ(maker.values[0], 0.7f);
    EXPECT_FLOAT_EQ(maker.values[2], 0.7f);
    EXPECT_FLOAT_EQ(Find(RaceViews[0].hud, "cdwn")->top, 100.0f);
    // Stacked views: 0.85.
    PlaceView(RaceViews[2], 0, 360, 1280, 360, 1280, 720);
    maker.values.clear();
    Hud::CreateRaceElements(layout);
    // Just the second view has moved, from beside the first to below it, so its rectangle decides
    // between 0.7 and 0.85.
    EXPECT_FLOAT_EQ(maker.values[0], 0.85f);
    // Filled by the four-view layout above, this screen must have been emptied although the new
    // layout has two views.
    EXPECT_EQ(RaceViews[3].hud.elements.Count(), 0);
}

TEST_F(HudFrameworkTest, TheCarsScreenIsItsOwnViewsAndNeverTheWholeScreenInSplitScreen) {
    ViewCount = 1;
    RaceViews[0].followedCar = 2;
    EXPECT_EQ(Hud::FindCarScreen(2), &RaceViews[0].hud);
    EXPECT_EQ(Hud::FindCarScreen(1), nullptr);
    ViewCount = 2;
    RaceViews[1].followedCar = 0;
    RaceViews[2].followedCar = 2;
    // View 0 still follows car 2 but is passed over with two views, as it stands for the whole
    // window then.
    EXPECT_EQ(Hud::FindCarScreen(2), &RaceViews[2].hud);
    EXPECT_EQ(Hud::FindCarScreen(0), &RaceViews[1].hud);
    RaceViews[2].followedCar = 5;
    EXPECT_EQ(Hud::FindCarScreen(2), nullptr);
    // ViewCount is global and would carry over into later tests.
    ViewCount = 1;
}

TEST_F(HudFrameworkTest, DeletingAllElementsEmptiesEveryScreen) {
    ASSERT_TRUE(Hud::AttachElement(new LoggingElement("a", &log_), nullptr, RaceViews[2].hud));
    ASSERT_TRUE(Hud::AttachElement(new LoggingElement("b", &log_), nullptr, MapView.hud));
    // An arbitrary counter value, to show that deleting resets the counter along with the list.
    RaceViews[2].hud.elements.order = 9;
    Hud::DeleteAllElements();
    EXPECT_EQ(RaceViews[2].hud.elements.Count(), 0);
    EXPECT_EQ(MapView.hud.elements.Count(), 0);
    EXPECT_EQ(RaceViews[2].hud.elements.order, 0u);
}

}  // namespace
}  // namespace bm
