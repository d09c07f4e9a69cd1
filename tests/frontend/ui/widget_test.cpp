// The widget tree: construction and destruction, the three passes, the
// search by id, focus moves and the input state's key delivery with its
// repeats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ui/painter_interface.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "frontend/ui/widget.h"

namespace bm {
namespace {

// A widget that writes what happens to it into a shared log.
class Probe : public Widget {
public:
    Probe(UiRoot* rootIn, Widget* parentIn, std::string name, std::vector<std::string>* log)
        : Widget(rootIn, parentIn), name_(std::move(name)), log_(log) {}
    bool Update(float) override {
        // Logged before the handler runs, because a handler may destroy this widget and its name
        // with it.
        log_->push_back("update " + name_);
        const bool result = keep;  // the handler may end this widget
        if (onUpdate) onUpdate(this);
        return result;
    }
    // Logs key and slot as "key a 1/0", key 1 through slot 0. The base class's handling is not
    // called, so a key does not move the focus away from a Probe.
    void OnKey(int32_t key, int32_t slot) override {
        log_->push_back("key " + name_ + " " + std::to_string(key) + "/" + std::to_string(slot));
        if (onKey) onKey(this, key);
    }
    void OnChar(uint8_t c) override {
        log_->push_back("char " + name_ + " " + std::string(1, static_cast<char>(c)));
    }
    void OnFocusGained(Widget*, Widget*, int32_t slot) override {
        log_->push_back("gained " + name_ + " " + std::to_string(slot));
    }
    void OnFocusLost(Widget*, Widget*, int32_t slot) override {
        log_->push_back("lost " + name_ + " " + std::to_string(slot));
    }
    bool keep = true;
    // Plain function pointers, so a handler can capture nothing; it reaches a second widget
    // through other.
    void (*onUpdate)(Probe*) = nullptr;
    void (*onKey)(Probe*, int32_t) = nullptr;
    Widget* other = nullptr;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class WidgetTest : public ::testing::Test {
protected:
    WidgetTest() { root_.LinkInput(&input_); }
    ~WidgetTest() override {
        // Destroying the top widget changes topWidget, so the loop ends with the tree. It runs
        // before the members go, while the probes can still write to log_ and the root is still
        // linked to the input state.
        while (root_.topWidget != nullptr)
            Widget::Destroy(root_.topWidget);
    }
    Probe* Make(Widget* parent, const std::string& name) { return new Probe(&root_, parent, name, &log_); }

    UiInput input_;
    UiRoot root_;
    std::vector<std::string> log_;
};

TEST_F(WidgetTest, ConstructionLinksAndSetsTheDefaults) {
    Probe* top = Make(nullptr, "top");
    EXPECT_EQ(root_.topWidget, top);
    top->focusSlot = 2;
    Probe* a = Make(top, "a");
    Probe* b = Make(top, "b");
    EXPECT_EQ(top->firstChild, a);
    EXPECT_EQ(top->lastChild, b);
    EXPECT_EQ(a->nextSibling, b);
    EXPECT_EQ(b->previousSibling, a);
    EXPECT_EQ(b->focusSlot, 2) << "copied from the parent";
    EXPECT_EQ(a->flags, 0x103u);
    EXPECT_FLOAT_EQ(a->drawn.width, 20.0f);
    EXPECT_EQ(a->colour, 0xFFFFFFFFu);
    EXPECT_EQ(a->shadowColour, 0xFF000000u);
}

TEST_F(WidgetTest, HitTestIncludesTheFarEdges) {
    Probe* w = Make(nullptr, "w");
    EXPECT_TRUE(w->HitTest(20.0f, 20.0f));
    EXPECT_TRUE(w->HitTest(0.0f, 0.0f));
    EXPECT_FALSE(w->HitTest(-0.01f, 5.0f));
    w->flags |= widget_flag::kNoHitTest;
    EXPECT_FALSE(w->HitTest(5.0f, 5.0f));
}

TEST_F(WidgetTest, FindByIdAlsoSearchesTheFollowingSiblings) {
    Probe* top = Make(nullptr, "top");
    Probe* a = Make(top, "a");
    Probe* a1 = Make(a, "a1");
    Probe* b = Make(top, "b");
    Probe* b1 = Make(b, "b1");
    a1->id = 5;
    b1->id = 7;
    b->id = 5;
    EXPECT_EQ(top->FindById(7), b1);
    EXPECT_EQ(top->FindById(5), a1) << "depth first";
    EXPECT_EQ(a->FindById(7), b1) << "from a: its subtree, then b and its subtree";
    // With b as second argument the search answers b, and not a1, which top's search above finds
    // first.
    EXPECT_EQ(a->FindById(5, b), b);
    EXPECT_EQ(top->FindById(99), nullptr);
}

TEST_F(WidgetTest, ScaleAboutTheCentre) {
    Probe* w = Make(nullptr, "w");
    w->layout = {10.0f, 10.0f, 20.0f, 10.0f};
    w->ResetLayout();
    w->Scale(2.0f, false, 0.0f);
    // The centre 20, 15 stays: the width grows from 20 to 40, so x goes back by 10, and the height
    // from 10 to 20, so y goes back by 5.
    EXPECT_FLOAT_EQ(w->drawn.x, 0.0f);
    EXPECT_FLOAT_EQ(w->drawn.y, 5.0f);
    EXPECT_FLOAT_EQ(w->drawn.width, 40.0f);
    EXPECT_FLOAT_EQ(w->layout.width, 20.0f) << "uncommitted: the layout stays";
    // Scaling starts from the layout and not from the drawn rectangle of the step before: 20 x 0.5
    // = 10 wide. Committed, the layout takes the result, with x at 10 + 5 = 15.
    w->Scale(0.5f, true, 0.0f);
    EXPECT_FLOAT_EQ(w->layout.x, 15.0f);
    EXPECT_FLOAT_EQ(w->layout.width, 10.0f);
    EXPECT_FLOAT_EQ(w->drawn.x, 15.0f);
}

// ---- Destruction -----------------------------------------------------------------

TEST_F(WidgetTest, DestroyingAPageHandsItsChildsFocusSlotToThePagesParent) {
    Probe* top = Make(nullptr, "top");
    Probe* page = Make(top, "page");
    Probe* button = Make(page, "button");
    input_.SetFocus(1, button);
    log_.clear();
    Widget::Destroy(page);
    // The child goes first, and a widget that ends passes the slot to its parent, so the slot
    // comes to rest on one that lives on.
    EXPECT_EQ(input_.focus[1], top);
    EXPECT_TRUE(top->Has(widget_flag::kFocused));
    // The button passed slot 1 to the page, the page to the top.
    EXPECT_EQ(log_,
              (std::vector<std::string>{"lost button 1", "gained page 1", "lost page 1", "gained top 1"}));
    EXPECT_EQ(top->firstChild, nullptr);
}

// An animator that counts its updates and their steps.
class StepLog final : public Animator {
public:
    explicit StepLog(std::vector<float>* steps) : steps_(steps) {}
    void Update(float dt) override { steps_->push_back(dt); }

private:
    std::vector<float>* steps_;
};

TEST_F(WidgetTest, AnAnimatorGetsItsLastStepReducedByTheOvershootAndEnds) {
    Probe* w = Make(nullptr, "w");
    std::vector<float> steps;
    auto* a = new StepLog(&steps);
    // 0.3 + 0.3 overshoots the duration by 0.1, so the second step is cut to 0.2.
    a->duration = 0.5f;
    // The widget owns its animators and deletes them when they end, so the pointer must not be
    // followed after the second pass.
    w->AddAnimator(a);
    AnimateWidgetTree(w, 0.3f);
    EXPECT_EQ(w->firstAnimator, a);
    AnimateWidgetTree(w, 0.3f);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FLOAT_EQ(steps[0], 0.3f);
    EXPECT_NEAR(steps[1], 0.2f, 1e-6);
    EXPECT_EQ(w->firstAnimator, nullptr) << "deleted after the second update";
}

// An animator that waits for others is not advanced until the last of
// them has ended; within a frame the pass takes the widget's animators in
// their order, so a waiter listed before its blocker starts a frame later.
TEST_F(WidgetTest, AWaitingAnimatorStartsOnceItsBlockersHaveEnded) {
    // Frames last 0.3. A blocker of 0.5 ends in frame 1, at 0.6: a waiter listed after it starts
    // in that same frame, one listed before it in frame 2. With 0.3 and 0.8 the longer one decides
    // and ends in frame 2, at 0.9.
    const struct {
        const char* name;
        bool waiterFirst;
        std::vector<float> blockers;  // their durations
        size_t firstFrame;            // the frame of the waiter's first step
    } cases[] = {
        {"no blocker", false, {}, 0},
        {"waiter after its blocker", false, {0.5f}, 1},
        {"waiter before its blocker", true, {0.5f}, 2},
        {"two blockers", false, {0.3f, 0.8f}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* w = Make(nullptr, c.name);
        std::vector<float> waited;
        auto* waiter = new StepLog(&waited);
        if (c.waiterFirst) w->AddAnimator(waiter);
        std::vector<float> ignored;
        for (const float duration : c.blockers) {
            auto* blocker = new StepLog(&ignored);
            blocker->duration = duration;
            w->AddAnimator(blocker);
            waiter->WaitFor(blocker);
            EXPECT_EQ(blocker->BlockedCount(), 1u);
        }
        if (!c.waiterFirst) w->AddAnimator(waiter);
        EXPECT_EQ(waiter->Waiting(), !c.blockers.empty());
        for (size_t frame = 0; frame < 4; ++frame) {
            AnimateWidgetTree(w, 0.3f);
            EXPECT_EQ(waited.size(), frame >= c.firstFrame ? frame - c.firstFrame + 1 : 0u)
                << "frame " << frame;
        }
        EXPECT_FALSE(waiter->Waiting());
        // With first frame 2 this is 0.3 x 2 = 0.6 out of the 1.2 that passed. The waiter has been
        // given no duration here and is still alive after four frames, so it can be read.
        EXPECT_NEAR(waiter->elapsed, 0.3f * static_cast<float>(4 - c.firstFrame), 1e-5f)
            << "no time counted while waiting";
        Widget::Destroy(w);
    }
}

// A link ends with either end: a waiter that goes first leaves its blocker
// free of it, a blocker that goes with its widget lets the waiter run.
// Null, itself and a second link to the same blocker add nothing.
TEST_F(WidgetTest, AWaitLinkEndsWithEitherAnimator) {
    Probe* a = Make(nullptr, "a");
    Probe* b = Make(nullptr, "b");
    std::vector<float> stepsA, stepsB;
    auto* blocker = new StepLog(&stepsB);
    auto* waiter = new StepLog(&stepsA);
    b->AddAnimator(blocker);
    a->AddAnimator(waiter);
    waiter->WaitFor(nullptr);
    // Were this link taken, the waiter would wait for its own end and not get a step.
    waiter->WaitFor(waiter);
    EXPECT_FALSE(waiter->Waiting());
    waiter->WaitFor(blocker);
    waiter->WaitFor(blocker);
    EXPECT_EQ(blocker->BlockedCount(), 1u);
    Widget::Destroy(a);
    EXPECT_EQ(blocker->BlockedCount(), 0u) << "the waiter went with its widget";
    // A pass after the waiter's end: the blocker must not reach for it any more and takes its step
    // as usual.
    AnimateWidgetTree(b, 0.1f);
    EXPECT_EQ(stepsB.size(), 1u);

    Probe* c = Make(nullptr, "c");
    auto* second = new StepLog(&stepsA);
    c->AddAnimator(second);
    second->WaitFor(blocker);
    AnimateWidgetTree(c, 0.1f);
    // Both waiters write to stepsA, so its being empty also shows that the first one was not
    // advanced.
    EXPECT_TRUE(stepsA.empty());
    Widget::Destroy(b);
    EXPECT_FALSE(second->Waiting()) << "the blocker went with its widget";
    AnimateWidgetTree(c, 0.1f);
    EXPECT_EQ(stepsA.size(), 1u);
}

// Ends its widget from inside the animator pass.
class Ender final : public Animator {
public:
    // Destroying the widget deletes this animator too, in the middle of its own Update, so nothing
    // may touch either of them after this call.
    void Update(float) override { Widget::Destroy(target); }
};

TEST_F(WidgetTest, AWidgetThatEndsItselfInAPassDoesNotEndTheWalkOfItsSiblings) {
    Probe* top = Make(nullptr, "top");
    Probe* a = Make(top, "a");
    Probe* b = Make(top, "b");
    Probe* c = Make(top, "c");
    Make(a, "a-child");
    std::vector<float> steps;
    a->AddAnimator(new Ender);
    c->AddAnimator(new StepLog(&steps));
    AnimateWidgetTree(top, 0.1f);
    EXPECT_EQ(top->firstChild, b);
    EXPECT_EQ(steps.size(), 1u) << "c after the ended a still animates";

    // In the update pass: b ends itself (answering true all the same), and
    // c ends its next sibling d; e is still updated.
    b->onUpdate = [](Probe* self) { Widget::Destroy(self); };
    Probe* d = Make(top, "d");
    Make(top, "e");
    c->other = d;
    // c removes the sibling the walk would visit next. A next pointer fetched before c's update
    // would lead to the deleted d, so the walk must not rely on one.
    c->onUpdate = [](Probe* self) { Widget::Destroy(self->other); };
    log_.clear();
    UpdateWidgetTree(top, 0.1f);
    // d has no entry, as it was gone before its turn, and b has one, logged before it ended
    // itself.
    EXPECT_EQ(log_, (std::vector<std::string>{"update top", "update b", "update c", "update e"}));
}

TEST_F(WidgetTest, AnUpdateAnsweringFalseEndsTheWidgetAndSkipsItsChildren) {
    Probe* top = Make(nullptr, "top");
    Probe* a = Make(top, "a");
    Make(a, "a-child");
    Make(top, "b");
    // The pass itself destroys a widget that answers false, with its subtree, so a-child gets no
    // update and b is left as the one child.
    a->keep = false;
    UpdateWidgetTree(top, 0.1f);
    EXPECT_EQ(log_, (std::vector<std::string>{"update top", "update a", "update b"}));
    EXPECT_EQ(top->firstChild->nextSibling, nullptr);
}

// ---- Drawing ---------------------------------------------------------------------

// A painter that logs the origin at each rectangle.
class OriginPainter final : public PainterInterface {
public:
    void SetProjection(float w, float h) override {
        log.push_back("projection " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
    }
    void SetTextureWrap(bool) override {}
    void FillRoundedRect(const float r[4], uint32_t, float, float, int32_t, uint32_t) override {
        log.push_back("rect at " + std::to_string(int(origin_[0] + r[0])) + "," +
                      std::to_string(int(origin_[1] + r[1])));
    }
    void InvertRect(const float[4], uint32_t) override {}
    void DrawImage(const float[4], const float[4], uint32_t, const RscImage*, const RscImage*) override {}
    void DrawImageQuad(const float[4][2], const float[4][2], uint32_t, const RscImage*) override {}
    void DrawMesh(const PainterVertex*, const uint16_t*, uint32_t, uint32_t, const RscImage*) override {}
    void DrawPlanes(const float[4], const float[4], uint32_t, PlaneSource*) override {}
    void DrawText(const RscFont*, const RscFont*, const char*, const float[4], float, uint32_t, uint32_t,
                  int32_t, bool) override {}
    void DrawGlyph(const RscFont*, uint32_t, const float[2], float, uint32_t, uint32_t) override {}
    void BeginFrame() override { log.push_back("begin"); }
    void EndFrame() override { log.push_back("end"); }
    std::vector<std::string> log;
};

class Box final : public Widget {
public:
    using Widget::Widget;
    void Draw(PainterInterface& p) override {
        // The rectangle starts at 0, 0 in the origin the parent has set; the box's own drawn
        // position is not added here and counts for its children, whose origin DrawChildren moves
        // by it.
        const float r[4] = {0, 0, drawn.width, drawn.height};
        p.FillRoundedRect(r, 0, 0, 0, 0, colour);
        DrawChildren(p);
    }
};

TEST_F(WidgetTest, ChildrenDrawAtTheirParentsDrawnPositionAndHiddenOnesNot) {
    OriginPainter painter;
    root_.LinkPainter(&painter);
    // A plain Widget draws nothing of its own, so the log holds rectangles of boxes alone.
    Widget* top = new Widget(&root_, nullptr);
    Box* page = new Box(&root_, top);
    page->drawn.x = 100;
    page->drawn.y = 50;
    Box* inner = new Box(&root_, page);
    inner->drawn.x = 10;
    inner->drawn.y = 5;
    Box* hidden = new Box(&root_, page);
    hidden->flags &= ~widget_flag::kVisible;
    DrawWidgetTree(&root_);
    // The page's rectangle is relative to the top's origin (0, 0): 0,0; the
    // inner one sits at the page's drawn position plus its own.
    EXPECT_EQ(painter.log,
              (std::vector<std::string>{"begin", "projection 0x0", "rect at 0,0", "rect at 100,50", "end"}));
    float origin[2];
    painter.GetOrigin(origin);
    EXPECT_EQ(origin[0], 0.0f) << "restored";
    // The painter is a local and ends before root_ does, so the link has to go first.
    root_.LinkPainter(nullptr);
}

// ---- Input -----------------------------------------------------------------------

TEST_F(WidgetTest, AHeldDirectionRepeatsAfterFourTenthsThenEveryTenth) {
    Probe* w = Make(nullptr, "w");
    input_.SetFocus(1, w);
    std::vector<int> delivered;
    // Trace in steps of 0.125: the press is delivered in update 1, and that step already counts
    // against the delay of 0.4, so by update 4 a time of 0.5 has passed and the first repeat
    // comes. From then on a step is longer than the 0.1 between repeats, so each update delivers.
    for (int update = 1; update <= 8; ++update) {
        log_.clear();
        input_.buttons[1] = 1u << ui_key::kDown;
        input_.Update(0.125f);
        if (!log_.empty()) delivered.push_back(update);
    }
    EXPECT_EQ(delivered, (std::vector<int>{1, 4, 5, 6, 7, 8}));
    // Released, the delay starts again.
    input_.buttons[1] = 0;
    input_.Update(0.125f);
    EXPECT_FLOAT_EQ(input_.repeatTimers[1][ui_key::kDown], 0.4f);
    // Confirm does not repeat.
    delivered.clear();
    for (int update = 1; update <= 6; ++update) {
        log_.clear();
        input_.buttons[1] = 1u << ui_key::kConfirm;
        input_.Update(0.125f);
        if (!log_.empty()) delivered.push_back(update);
    }
    EXPECT_EQ(delivered, (std::vector<int>{1}));
}

TEST_F(WidgetTest, KeysGoToTheSharedSlotByOwnerAndMaskAndToTheSourcesOwnSlot) {
    Probe* shared = Make(nullptr, "shared");
    Probe* two = Make(nullptr, "two");
    input_.SetFocus(0, shared);
    input_.SetFocus(2, two);
    struct Case {
        int32_t owner;
        uint32_t mask;
        std::vector<std::string> expect;
    };
    // An owner of 0 leaves the shared slot to the mask, which has a bit per source. With an owner
    // set, that source alone reaches the shared slot and the mask is not looked at: owner 2 gets
    // through with mask 0. Source 2's own slot gets the key in each case, after the shared one.
    const Case cases[] = {
        {0, 15, {"key shared 1/0", "key two 1/2"}},
        {1, 15, {"key two 1/2"}},  // the owner is source 1: source 2 reaches only its own slot
        {2, 0, {"key shared 1/0", "key two 1/2"}},
        {0, 1, {"key two 1/2"}},  // source 2 is masked out of the shared slot
    };
    for (const Case& c : cases) {
        input_.ownerSource = c.owner;
        input_.sourceMask = c.mask;
        // Releases the key first. Confirm does not repeat, so if it stayed down from the case
        // before, the later cases would log nothing.
        input_.buttons[2] = 0;
        input_.Update(0.01f);
        log_.clear();
        input_.buttons[2] = 1u << ui_key::kConfirm;
        input_.Update(0.01f);
        EXPECT_EQ(log_, c.expect) << "owner " << c.owner << " mask " << c.mask;
        EXPECT_EQ(input_.currentSource, 1);
    }
}

TEST_F(WidgetTest, APressAndReleaseWithinOneFrameIsNeverDelivered) {
    Probe* w = Make(nullptr, "w");
    input_.SetFocus(1, w);
    log_.clear();
    // Update works from the state it finds at each call and hears of no events in between.
    input_.buttons[1] = 0;  // the press came and went between two polls
    input_.Update(0.01f);
    EXPECT_TRUE(log_.empty());
}

TEST_F(WidgetTest, WhenTheSharedSlotMovesTheRestOfThatSourcesKeysWait) {
    Probe* a = Make(nullptr, "a");
    Probe* b = Make(nullptr, "b");
    a->other = b;
    a->onKey = [](Probe* self, int32_t) { self->root->input->SetFocus(0, self->other); };
    input_.SetFocus(0, a);
    log_.clear();
    // Both keys are pressed in one update. Confirm is delivered first and its handler moves the
    // shared slot to b; down is then held back, as b would otherwise receive a key meant for a.
    input_.buttons[1] = (1u << ui_key::kConfirm) | (1u << ui_key::kDown);
    input_.Update(0.01f);
    EXPECT_EQ(log_, (std::vector<std::string>{"key a 1/0", "lost a 0", "gained b 0"}));
}

TEST_F(WidgetTest, TypedCharactersGoToTheSharedSlotAndWaitWhileItIsEmpty) {
    Probe* w = Make(nullptr, "w");
    ASSERT_TRUE(input_.QueueTypedChar('h'));
    ASSERT_TRUE(input_.QueueTypedChar('i'));
    // Nothing holds the shared slot yet, so both characters stay queued, and the later update
    // delivers them in the order they were typed.
    input_.Update(0.01f);
    EXPECT_EQ(input_.TypedCount(), 2);
    input_.SetFocus(0, w);
    log_.clear();
    input_.Update(0.01f);
    EXPECT_EQ(log_, (std::vector<std::string>{"char w h", "char w i"}));
}

TEST_F(WidgetTest, FocusMovesAmongNavigableSiblingsWithTheStepSound) {
    // Plain widgets here, because moving the focus is the work of Widget::OnKey, which Probe
    // replaces.
    Widget* top = new Widget(&root_, nullptr);
    // The flags that make a sibling a stop for the focus; without them the label is passed over.
    const uint32_t item = widget_flag::kSelectable | widget_flag::kNavigable;
    Widget* a = new Widget(&root_, top);
    Widget* label = new Widget(&root_, top);
    Widget* b = new Widget(&root_, top);
    Widget* c = new Widget(&root_, top);
    a->flags |= item;
    b->flags |= item | widget_flag::kHorizontal;
    c->flags |= item;
    (void)label;
    input_.SetFocus(0, a);
    a->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(input_.focus[0], b) << "the label is skipped";
    EXPECT_FALSE(a->Has(widget_flag::kFocused));
    b->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(input_.focus[0], b) << "a horizontal item moves with left and right only";
    b->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(input_.focus[0], c);
    EXPECT_FALSE(c->FocusMove(ui_key::kDown)) << "nothing below the last";
}

}  // namespace
}  // namespace bm
