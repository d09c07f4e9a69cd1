#pragma once
// The animator kinds: every slide, fade, glow and spin of the menus. An
// animator is made unattached, attached to one widget (Widget::AddAnimator
// starts it), advanced once a frame by the animate pass and deleted by its
// own clock, by the pass at the end of its duration, by an owner or with
// its widget. It writes straight into its widget's rectangles, colour or
// scale.

#include <cstdint>

#include "frontend/ui/widget.h"

namespace bm {

// Colour arithmetic (ARGB): the alpha scaled by n / 256 (n 0 ... 256), and
// every channel blended from a towards b by n / 256.
uint32_t ScaleAlpha(uint32_t colour, int32_t n);
uint32_t BlendColour(uint32_t a, uint32_t b, int32_t n);
// n of a fraction: floor(f x 256 + 0.5).
int32_t FractionStep(float fraction);

// Slides the drawn position to a target (quadratic ease-out); the layout
// position is the target from the start.
class MoveAnimator final : public Animator {
public:
    void Start() override;
    void Update(float dt) override;
    float start[2] = {0.0f, 0.0f};
    float goal[2] = {0.0f, 0.0f};
};

// Fades in or out (modes 0, 1) or grows from the bottom edge (2 linear,
// 3 eased) after a delay, then puts the saved state back (restore) or
// stays at the end; ends itself.
class RevealAnimator final : public Animator {
public:
    void Start() override;
    void Update(float dt) override;
    void Apply(float t);
    int32_t mode = 0;
    WidgetRect savedLayout;
    uint32_t savedColour = 0;
    float delay = 0.0f;
    float running = 0.0f;
    float length = 1.0f;
    bool restore = true;
};

// Turns an image widget: by the initial angle at the start, then by the
// rate (radians a second).
class SpinAnimator : public Animator {
public:
    void Start() override;
    void Update(float dt) override;
    float rate = 0.0f;
    float initialAngle = 0.0f;
};

// The page backgrounds' ring: a spin that keeps its angle in the root, so
// that the next page's ring turns on from there.
class BackgroundSpinAnimator final : public SpinAnimator {
public:
    void Update(float dt) override;
};

// Blends the widget's colour from the one it had to a target over the
// duration, ending exactly at the target; the widget's other animators are
// told of every change.
class ColourFadeAnimator final : public Animator {
public:
    void Start() override;
    void Update(float dt) override;
    uint32_t startColour = 0;
    uint32_t targetColour = 0;
};

// Moves a focus frame onto a widget's layout rectangle (widened by 8 units
// left and right and 3 above and below) within 0.1 s and then keeps it
// there.
class FrameFollowAnimator final : public Animator {
public:
    void Start() override;
    void Update(float dt) override;
    Widget* followed = nullptr;
    WidgetRect startRect;
    float progress = 0.0f;
};

// The rise and fall shared by the highlights: while the widget is focused
// its colour rises from the normal colour to the highlight colour at the
// rate (levels a second) and stays lit; when the focus leaves it falls
// back from the level it had reached.
class HighlightAnimator : public Animator {
public:
    enum State : int32_t { kIdle = 0, kRising = 1, kLit = 2, kFalling = 3 };
    uint32_t normalColour = 0;
    float level = 0.0f;
    int32_t state = kIdle;
    float time = 0.0f;

protected:
    // One step; false when the widget rests unfocused (nothing changed).
    // The colour blends towards `towards` while rising or falling.
    bool Ramp(float dt, float rate, uint32_t towards);
    // Told when a rise starts (from rest, or while falling).
    virtual void OnRise() {}
};

// The glow of a focused item: it rises to its highlight colour in 0.1 s,
// throbs gently in scale while lit, and falls back when the focus leaves;
// the focus frame (if any) follows it.
class FocusHighlightAnimator final : public HighlightAnimator {
public:
    void Start() override;
    void Update(float dt) override;
    void OnColourChanged() override;
    Widget* focusFrame = nullptr;
    float baseScale = 1.0f;

private:
    void OnRise() override;
};

// The highlight of a menu button: as the focus highlight, at 8 a second,
// without frame or scale.
class ButtonHighlightAnimator final : public HighlightAnimator {
public:
    void Start() override;
    void Update(float dt) override;
    uint32_t highlight = 0xFFFFFFFFu;
};

// Pulses the widget's alpha between a quarter and all of it once a second
// while on; switched off it settles at a quarter.
class PulseAnimator final : public Animator {
public:
    void Start() override;
    void Update(float dt) override;
    uint32_t normalColour = 0;
    float phase = 0.0f;
    float level = 0.0f;
    bool on = false;
};

// A frame box corner flying in: it slides eased from its start point to
// its layout position while it fades in; ends itself.
class FrameBoxIntroAnimator final : public Animator {
public:
    void Start() override;
    void Update(float dt) override;
    float start[2] = {0.0f, 0.0f};
    float end[2] = {0.0f, 0.0f};
    uint32_t savedColour = 0;
    float time = 0.0f;
    float length = 0.4f;
};

MoveAnimator* CreateMoveAnimator(float x, float y, float duration);
ColourFadeAnimator* CreateColourFadeAnimator(uint32_t colour, float duration);
// Null for a null widget.
FrameFollowAnimator* CreateFrameFollowAnimator(Widget* followed);

}  // namespace bm
