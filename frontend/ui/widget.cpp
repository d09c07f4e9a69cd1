/*
 * Keeps the widget tree linked, carries events up it and runs the per-frame passes. A constructor
 * appends its widget to a sibling chain and Widget::Destroy takes it off again, correcting the
 * walks registered with the root so that a running pass survives the removal. Unhandled events
 * climb by parent pointers until an override keeps them or the top is reached. Layout holds the
 * resting rectangle, drawn the one used for painting and hit tests. The animate and update passes
 * register a walk per tree level; drawing loops plainly over the siblings, so a Draw must not
 * destroy widgets.
 */
#include "frontend/ui/widget.h"

#include <algorithm>

#include "frontend/ui/painter_interface.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {

// ---- Widget ----------------------------------------------------------------------

Widget::Widget(UiRoot* rootIn, Widget* parentIn) : root(rootIn), parent(parentIn) {
    if (parent != nullptr) {
        focusSlot = parent->focusSlot;
        previousSibling = parent->lastChild;
        if (parent->lastChild != nullptr) {
            parent->lastChild->nextSibling = this;
        } else {
            parent->firstChild = this;
        }
        parent->lastChild = this;
    } else if (root != nullptr) {
        // Top-level widgets have no tail pointer, so the end of their chain is found by walking.
        // The first one becomes the reference for AbsolutePosition and CenterOnScreen.
        if (root->topWidget == nullptr) {
            root->topWidget = this;
        } else {
            Widget* last = root->topWidget;
            while (last->nextSibling != nullptr)
                last = last->nextSibling;
            last->nextSibling = this;
            previousSibling = last;
        }
    }
    // Copies the default rectangle only; code that sets layout later needs ResetLayout before
    // drawing and hit tests follow.
    drawn = layout;
}

// Unlinks nothing: a plain delete would leave siblings, parent and walks pointing at freed memory,
// hence Destroy.
Widget::~Widget() = default;

void Widget::Draw(PainterInterface& painter) {
    DrawChildren(painter);
}

bool Widget::Update(float /*dt*/) {
    return true;
}

// The child is already unlinked and its subtree gone, but it is not yet deleted; the pointer holds
// only during the call.
void Widget::OnChildRemoved(Widget* child) {
    if (parent != nullptr) parent->OnChildRemoved(child);
}

bool Widget::HitTest(float x, float y) {
    if (Has(widget_flag::kNoHitTest)) return false;
    return x >= 0.0f && x <= drawn.width && y >= 0.0f && y <= drawn.height;
}

// A point at x 5 in a widget drawn at x 30 reaches the parent as 35.
void Widget::OnPointer(int32_t kind, float x, float y, int32_t value, int32_t extra) {
    if (parent != nullptr) parent->OnPointer(kind, x + drawn.x, y + drawn.y, value, extra);
}

void Widget::OnKey(int32_t key, int32_t slot) {
    if (FocusMove(key)) return;
    if (parent != nullptr) parent->OnKey(key, slot);
}

void Widget::OnMessage(int32_t a, int32_t b) {
    if (parent != nullptr) parent->OnMessage(a, b);
}

void Widget::OnChar(uint8_t c) {
    if (parent != nullptr) parent->OnChar(c);
}

void Widget::OnFocusLost(Widget* old, Widget* now, int32_t slot) {
    if (parent != nullptr) parent->OnFocusLost(old, now, slot);
}

void Widget::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    if (parent != nullptr) parent->OnFocusGained(old, now, slot);
}

void Widget::PlaySound(int32_t index) {
    if (root == nullptr || index < 0 || index > 3) return;
    PlayUiSound(root->resources, root->soundNames[index], root->soundVolume);
}

void Widget::OnNotify(int32_t value) {
    if (parent != nullptr) parent->OnNotify(value);
}

// Width 20 at x 10 with factor 1.5 gives width 30 at x 5, so the centre stays at 20. Committed
// calls compound; uncommitted ones start from the layout each time and do not add up.
void Widget::Scale(float factor, bool commit, float /*unused*/) {
    const float width = layout.width * factor;
    const float height = layout.height * factor;
    if (commit) {
        // The position must move first, since the shift needs the old size.
        layout.x -= (width - layout.width) * 0.5f;
        layout.y -= (height - layout.height) * 0.5f;
        layout.width = width;
        layout.height = height;
        ResetLayout();
    } else {
        drawn.width = width;
        drawn.height = height;
        drawn.x = layout.x - (width - layout.width) * 0.5f;
        drawn.y = layout.y - (height - layout.height) * 0.5f;
    }
}

void Widget::Move(float x, float y) {
    layout.x += x;
    layout.y += y;
}

void Widget::GetOffset(float out[2]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
}

// OnClose runs while the subtree is still whole; the children then go, last to first, before the
// widget leaves its own chain.
void Widget::Destroy(Widget* widget) {
    if (widget == nullptr) return;
    widget->OnClose();
    while (widget->lastChild != nullptr)
        Destroy(widget->lastChild);
    UiRoot* root = widget->root;
    // Walks standing on the widget or about to step onto it move on.
    if (root != nullptr) {
        // Must run while nextSibling is still set. With siblings A, B, C and a pass on A,
        // destroying B turns the walk's next from B to C.
        for (UiRoot::Walk* walk = root->walks; walk != nullptr; walk = walk->outer) {
            if (walk->current == widget) walk->current = nullptr;
            if (walk->next == widget) walk->next = widget->nextSibling;
        }
    }
    Widget* parent = widget->parent;
    if (parent != nullptr) {
        if (parent->firstChild == widget) parent->firstChild = widget->nextSibling;
        if (parent->lastChild == widget) parent->lastChild = widget->previousSibling;
    } else if (root != nullptr && root->topWidget == widget) {
        root->topWidget = widget->nextSibling;
    }
    if (widget->previousSibling != nullptr) widget->previousSibling->nextSibling = widget->nextSibling;
    if (widget->nextSibling != nullptr) widget->nextSibling->previousSibling = widget->previousSibling;
    widget->previousSibling = widget->nextSibling = nullptr;
    // Each deletion moves lastAnimator back, which ends the loop, and releases animators on other
    // widgets that waited for it.
    while (widget->lastAnimator != nullptr)
        delete widget->lastAnimator;  // unlinks itself
    if (parent != nullptr) parent->OnChildRemoved(widget);
    if (root != nullptr && root->input != nullptr) root->input->DropFocus(widget);
    widget->alive = false;
    delete widget;
}

// Recursion goes down and the loop goes along the siblings, so a match may lie outside this
// widget's subtree. With duplicate ids the first in this order wins.
Widget* Widget::FindById(uint32_t wanted, Widget* start) {
    for (Widget* w = start != nullptr ? start : this; w != nullptr; w = w->nextSibling) {
        if (w->id == wanted) return w;
        if (w->firstChild != nullptr) {
            if (Widget* found = FindById(wanted, w->firstChild)) return found;
        }
    }
    return nullptr;
}

void Widget::DrawChildren(PainterInterface& painter) {
    if (firstChild == nullptr) return;
    float saved[2];
    // Origins add up level by level: 100 plus a drawn x of 30 puts the children at 130. The old
    // origin is put back so that the next sibling does not inherit the shift.
    painter.GetOrigin(saved);
    const float moved[2] = {saved[0] + drawn.x, saved[1] + drawn.y};
    painter.SetOrigin(moved);
    for (Widget* child = firstChild; child != nullptr; child = child->nextSibling) {
        if (child->Has(widget_flag::kVisible)) child->Draw(painter);
    }
    painter.SetOrigin(saved);
}

void Widget::AbsolutePosition(const Widget* widget, float out[2]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    // Under another top-level widget the climb never meets this one, so that widget's own position
    // is counted too.
    const Widget* top = widget != nullptr && widget->root != nullptr ? widget->root->topWidget : nullptr;
    for (const Widget* w = widget; w != nullptr && w != top; w = w->parent) {
        out[0] += w->layout.x;
        out[1] += w->layout.y;
    }
}

void Widget::CenterOnScreen() {
    const Widget* top = root != nullptr ? root->topWidget : nullptr;
    if (top == nullptr) return;
    float origin[2];
    AbsolutePosition(parent, origin);
    // Layout is relative to the parent, so the parent's position is taken off. Top width 640,
    // parent at 100 and own width 200 give 320 - 100 - 100 = 120, which spans 220 to 420 on the
    // top widget.
    layout.x = top->layout.width * 0.5f - origin[0] - layout.width * 0.5f;
    layout.y = top->layout.height * 0.5f - origin[1] - layout.height * 0.5f;
    drawn.x = layout.x;
    drawn.y = layout.y;
}

void Widget::AddAnimator(Animator* animator) {
    // A refused animator stays with the caller. An accepted one belongs to the widget and is freed
    // with delete, so it must come from new.
    if (animator == nullptr || animator->target != nullptr) return;
    animator->target = this;
    animator->previous = lastAnimator;
    animator->next = nullptr;
    if (lastAnimator != nullptr) {
        lastAnimator->next = animator;
    } else {
        firstAnimator = animator;
    }
    lastAnimator = animator;
    // Started after linking, so Start can already use its target.
    animator->Start();
}

void Widget::SetColour(uint32_t value) {
    // Stored before the calls so that animators read the new colour; writing the field directly
    // tells none of them.
    colour = value;
    for (Animator* a = firstAnimator; a != nullptr; a = a->next)
        a->OnColourChanged();
}

bool Widget::FocusMove(int32_t key) {
    if (!Has(widget_flag::kFocused) || !Has(widget_flag::kNavigable)) return false;
    bool forward;
    if (Has(widget_flag::kHorizontal)) {
        if (key != ui_key::kLeft && key != ui_key::kRight) return false;
        forward = key == ui_key::kRight;
    } else {
        if (key != ui_key::kUp && key != ui_key::kDown) return false;
        forward = key == ui_key::kDown;
    }
    const uint32_t wanted = widget_flag::kSelectable | widget_flag::kNavigable;
    Widget* found = nullptr;
    for (Widget* w = forward ? nextSibling : previousSibling; w != nullptr;
         w = forward ? w->nextSibling : w->previousSibling) {
        // Both bits are required; Has would accept either one alone.
        if ((w->flags & wanted) == wanted) {
            found = w;
            break;
        }
    }
    // There is no wrap-around: at the end of the chain the key counts as unhandled and OnKey
    // passes it to the parent.
    if (found == nullptr) return false;
    if (found != this) PlaySound(1);
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(-1, found);
    return true;
}

// ---- Animator --------------------------------------------------------------------

void Animator::WaitFor(Animator* blocker) {
    // The link is recorded on both sides so that either destructor can remove it. Animators must
    // not wait on each other in a ring, as none of them would advance again.
    if (blocker == nullptr || blocker == this) return;
    if (std::find(waitsOn_.begin(), waitsOn_.end(), blocker) != waitsOn_.end()) return;
    waitsOn_.push_back(blocker);
    blocker->blocks_.push_back(this);
}

Animator::~Animator() {
    // Both sides forget every link that names this animator.
    for (Animator* blocker : waitsOn_)
        std::erase(blocker->blocks_, this);
    for (Animator* waiter : blocks_)
        std::erase(waiter->waitsOn_, this);
    // An animator that was never attached is in no list.
    if (target == nullptr) return;
    if (previous != nullptr) {
        previous->next = next;
    } else {
        target->firstAnimator = next;
    }
    if (next != nullptr) {
        next->previous = previous;
    } else {
        target->lastAnimator = previous;
    }
}

// ---- The passes ------------------------------------------------------------------

namespace {

// Registers a walk over a sibling chain with the root for its life.
class WalkScope {
public:
    explicit WalkScope(UiRoot* root) : root_(root) {
        // Scopes form a stack threaded through the root, so they must end in reverse order, as
        // nested locals do.
        if (root_ != nullptr) {
            walk.outer = root_->walks;
            root_->walks = &walk;
        }
    }
    ~WalkScope() {
        if (root_ != nullptr) root_->walks = walk.outer;
    }
    // The root holds the address of the walk inside this object, so a copy would not be the
    // registered one.
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    // Steps onto a widget; false at the end of the chain.
    bool Step(Widget* w) {
        walk.current = w;
        // Read before the widget gets its turn, because afterwards the widget may be freed. A
        // sibling appended while the walk stands on the last widget waits for the next pass.
        walk.next = w != nullptr ? w->nextSibling : nullptr;
        return w != nullptr;
    }
    // Ask this after any call that may destroy widgets and before touching the current one again.
    bool CurrentAlive() const { return walk.current != nullptr; }
    UiRoot::Walk walk;

private:
    UiRoot* root_;
};

}  // namespace

void AnimateWidgetTree(Widget* first, float dt) {
    if (first == nullptr) return;
    WalkScope scope(first->root);
    for (Widget* w = first; scope.Step(w); w = scope.walk.next) {
        for (Animator* a = w->firstAnimator; a != nullptr;) {
            // Taken early because the animator may be deleted below; an Update must therefore
            // leave its successor in place.
            Animator* nextAnimator = a->next;
            // Time does not count while waiting, so elapsed resumes where it stood.
            if (!a->Waiting()) {
                a->elapsed += dt;
                if (a->duration > 0.0f && a->elapsed >= a->duration) {
                    // With duration 1.0, elapsed 0.95 and dt 0.1 the overshoot is 0.05: the last
                    // Update gets a step of 0.05 and sees elapsed at exactly 1.0.
                    const float overshoot = a->elapsed - a->duration;
                    a->elapsed = a->duration;
                    a->Update(dt - overshoot);
                    // If Update destroyed the widget, Destroy has already deleted this animator.
                    if (scope.CurrentAlive()) delete a;
                } else {
                    a->Update(dt);
                }
                // An animator that ended its widget ended its animators too.
                if (!scope.CurrentAlive()) break;
            }
            a = nextAnimator;
        }
        if (scope.CurrentAlive()) AnimateWidgetTree(w->firstChild, dt);
    }
}

void UpdateWidgetTree(Widget* first, float dt) {
    if (first == nullptr) return;
    WalkScope scope(first->root);
    for (Widget* w = first; scope.Step(w); w = scope.walk.next) {
        if (!w->Update(dt)) {
            // A widget may destroy itself in Update and still answer false; the check prevents a
            // second Destroy.
            if (scope.CurrentAlive()) Widget::Destroy(w);
            continue;
        }
        if (scope.CurrentAlive()) UpdateWidgetTree(w->firstChild, dt);
    }
}

void DrawWidgetTree(UiRoot* root) {
    if (root == nullptr || root->topWidget == nullptr || root->painter == nullptr) return;
    // A hidden first widget suppresses the whole frame, other top-level widgets included.
    if (!root->topWidget->Has(widget_flag::kVisible)) return;
    PainterInterface& painter = *root->painter;
    painter.BeginFrame();
    painter.SetProjection(0.0f, 0.0f);
    for (Widget* w = root->topWidget; w != nullptr; w = w->nextSibling) {
        if (w->Has(widget_flag::kVisible)) w->Draw(painter);
    }
    painter.EndFrame();
}

// ---- UiRoot ----------------------------------------------------------------------

UiRoot::~UiRoot() {
    // Destroy moves topWidget on to the next sibling, so this empties the chain. It runs while the
    // input is linked, because Destroy drops focus through it, and before the sounds are released,
    // because closing widgets may start some.
    while (topWidget != nullptr)
        Widget::Destroy(topWidget);
    playing.ReleaseAll();
    if (input != nullptr) {
        input->ClearFocus();
        input->root = nullptr;
    }
    input = nullptr;
    painter = nullptr;
    // The manager holds a pointer to the playing list, which ends with this object.
    if (resources != nullptr) resources->SetPlayingList(nullptr);
    resources = nullptr;
}

void UiRoot::LinkResources(ResourceManager* manager) {
    if (resources != nullptr) resources->SetPlayingList(nullptr);
    resources = manager;
    if (resources != nullptr) resources->SetPlayingList(&playing);
}

void UiRoot::LinkPainter(PainterInterface* p) {
    painter = p;
}

void UiRoot::LinkInput(UiInput* in) {
    // Clearing the old link before setting the new one also lets the same input be linked again.
    if (input != nullptr) input->root = nullptr;
    input = in;
    if (input != nullptr) input->root = this;
}

void PlayUiSound(ResourceProvider* resources, const char* name, float volume) {
    if (resources == nullptr || name == nullptr) return;
    Rsc* loaded = resources->Load(name, nullptr);
    if (auto* sound = ResourceCast<RscSound>(loaded)) {
        sound->SetVolume(volume);
        sound->Play(false);
    }
    // Outside the cast check, so a resource of another type gives its use back too.
    RefCounted::Release(loaded);
}

}  // namespace bm
