#pragma once
// The widget tree of the front end: every page, button, list, text and
// image is a Widget, a node under the root page. Events a widget does not
// handle climb to its parent until a page handles them. Once a frame the
// main loop runs three passes over the tree: the animators, the updates
// (a widget whose update answers false is destroyed), and the drawing.
//
// Widgets end only through Widget::Destroy, which takes the whole subtree
// with it, hands the focus slots it held to its parent and tells the
// parent. A pass may meet a widget that destroys itself, a sibling or its
// parent while it runs: the walk goes on with the siblings that are left.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bm {

class Animator;
class PainterInterface;
class UiRoot;

// Flags of Widget.
namespace widget_flag {
constexpr uint32_t kVisible = 0x1;
constexpr uint32_t kSelectable = 0x4;   // may become the current item or a focus target
constexpr uint32_t kFocused = 0x8;      // holds a focus slot, or is its page's current item
constexpr uint32_t kNavigable = 0x10;   // takes part in sibling focus moves
constexpr uint32_t kHorizontal = 0x20;  // focus moves with left and right
constexpr uint32_t kHighlightOnFocus = 0x40;
constexpr uint32_t kDropShadow = 0x80;
constexpr uint32_t kTextOutline = 0x100;
constexpr uint32_t kNoHitTest = 0x1000;
constexpr uint32_t kInitial = 0x103;  // visible, 0x2 and the outline
}  // namespace widget_flag

// The key codes of OnKey: the bits of the input state's button words.
namespace ui_key {
constexpr int32_t kSelect = 0;
constexpr int32_t kConfirm = 1;
constexpr int32_t kCancel = 2;
constexpr int32_t kLeft = 3;
constexpr int32_t kRight = 4;
constexpr int32_t kUp = 5;
constexpr int32_t kDown = 6;
constexpr int32_t kKeyX = 7;
constexpr int32_t kKeyY = 8;
constexpr int32_t kHome = 9;
constexpr int32_t kEnd = 10;
constexpr int32_t kDelete = 11;
constexpr int32_t kPageUp = 12;
constexpr int32_t kPageDown = 13;
constexpr int32_t kCount = 14;
}  // namespace ui_key

struct WidgetRect {
    float x = 0.0f, y = 0.0f, width = 20.0f, height = 20.0f;
};

class Widget {
public:
    // Links the widget as the last child of the parent or, without one, as
    // the last top-level widget of the root; the focus slot is the
    // parent's.
    Widget(UiRoot* root, Widget* parent);
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // ---- The operations (defaults as below) ----------------------------------
    // Draws the visible children.
    virtual void Draw(PainterInterface& painter);
    // True; false makes the update pass destroy the widget.
    virtual bool Update(float dt);
    // The first step of Destroy.
    virtual void OnClose() {}
    // Passed to the parent.
    virtual void OnChildRemoved(Widget* child);
    // Inside the drawn size (own coordinates), unless kNoHitTest.
    virtual bool HitTest(float x, float y);
    // Passed to the parent in its coordinates (nothing produces pointer
    // events in this program).
    virtual void OnPointer(int32_t kind, float x, float y, int32_t value, int32_t extra);
    // FocusMove; a key that moves nothing goes to the parent.
    virtual void OnKey(int32_t key, int32_t slot);
    virtual void OnMessage(int32_t a, int32_t b);
    virtual void OnChar(uint8_t c);
    virtual void OnFocusLost(Widget* old, Widget* now, int32_t slot);
    virtual void OnFocusGained(Widget* old, Widget* now, int32_t slot);
    // Plays menu sound 0 ... 3 (confirm, step, back, value change).
    virtual void PlaySound(int32_t index);
    virtual void OnNotify(int32_t value);
    // Image widgets turn and scroll their pictures; nothing here.
    virtual void Rotate(float /*angle*/) {}
    virtual void ScrollTexture(float /*amount*/) {}
    // Scales about the centre: committed into the layout, or only drawn.
    virtual void Scale(float factor, bool commit, float unused);
    virtual void ResetLayout() { drawn = layout; }
    // Moves the layout position (the drawn one stays).
    virtual void Move(float x, float y);
    // Whether the widget is a menu item.
    virtual bool CanSelect() { return false; }
    virtual void GetOffset(float out[2]);

    // ---- Tree ----------------------------------------------------------------
    // Removes the widget and its subtree, then deletes it.
    static void Destroy(Widget* widget);
    // Depth first from start (or this widget): the widget, its subtree, then
    // its following siblings with theirs; null when none has the id.
    Widget* FindById(uint32_t wanted, Widget* start = nullptr);
    void DrawChildren(PainterInterface& painter);
    // The sum of the layout positions up to (not including) the root's top
    // widget: design-area coordinates. (0, 0) for null.
    static void AbsolutePosition(const Widget* widget, float out[2]);
    // Centres the layout rectangle on the top widget's.
    void CenterOnScreen();
    // Attaches an animator (not when null or attached elsewhere) and starts it.
    void AddAnimator(Animator* animator);
    // Sets the colour and tells the animators.
    void SetColour(uint32_t colour);
    // Moves the focus to the nearest selectable, navigable sibling in the
    // key's direction; false when it moves nothing.
    bool FocusMove(int32_t key);

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }

    UiRoot* root;
    Widget* previousSibling = nullptr;
    Widget* nextSibling = nullptr;
    Widget* firstChild = nullptr;
    Widget* lastChild = nullptr;
    Widget* parent;
    Animator* firstAnimator = nullptr;
    Animator* lastAnimator = nullptr;
    uint32_t id = 0;
    uint32_t flags = widget_flag::kInitial;
    bool alive = true;
    int32_t focusSlot = 0;
    WidgetRect layout;
    WidgetRect drawn;
    float shadowOffset[2] = {2.0f, 1.5f};
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t highlightColour = 0xFFFFFFFFu;
    uint32_t shadowColour = 0xFF000000u;
    float scale = 1.0f;
};

// A small object attached to a widget that changes it over time (moves,
// fades, spins); it ends by its duration or with its widget. The kinds are
// built by the widgets and pages that use them.
class Animator {
public:
    Animator() = default;
    // Leaves its widget's list.
    virtual ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    virtual void Update(float dt) = 0;
    // Once, when attached.
    virtual void Start() {}
    // The widget's colour was set from outside.
    virtual void OnColourChanged() {}
    // Holds the animator until the blocker is gone: while it waits for any
    // animator, no pass advances it. Nothing for null, itself, or a blocker
    // it waits for already. The link ends with either of the two.
    void WaitFor(Animator* blocker);
    // While true the animator is not advanced (it waits on others).
    bool Waiting() const { return !waitsOn_.empty(); }
    // How many animators wait for this one.
    size_t BlockedCount() const { return blocks_.size(); }

    Widget* target = nullptr;
    Animator* previous = nullptr;
    Animator* next = nullptr;
    float elapsed = 0.0f;
    float duration = 0.0f;  // 0 or less: runs until deleted

private:
    std::vector<Animator*> waitsOn_;  // the animators this one waits for
    std::vector<Animator*> blocks_;   // the animators that wait for this one
};

// The three passes, over a chain of siblings and their subtrees.
void AnimateWidgetTree(Widget* first, float dt);
void UpdateWidgetTree(Widget* first, float dt);
// Draws every visible top-level widget of the root through its painter,
// with the projection at the back buffer's pixels, inside a painter frame.
void DrawWidgetTree(UiRoot* root);

}  // namespace bm
