/*
 * Animates widgets by writing their rectangles, colour, scale or rotation step by step. Start
 * notes the widget's state, and Update works from that base, so rounding does not pile up; the
 * spins instead add to the rotation. Colour steps run from 0 to 256 and are shared through
 * FractionStep, ScaleAlpha and BlendColour. A colour fade tells the widget's animators about each
 * change, and a focus highlight puts a follow animator on its frame. The reveal and the frame box
 * intro delete themselves in Update, so they must not be touched after their last step.
 */
#include "frontend/ui/animators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_root.h"

namespace bm {

namespace {
constexpr float kPulseTurn = 2.0f * std::numbers::pi_v<float>;
}  // namespace

uint32_t ScaleAlpha(uint32_t colour, int32_t n) {
    // Shifting down first makes room for the product: at n = 256 the alpha returns to its place
    // unchanged. Alpha 0x80 with n = 128 gives 0x40.
    const uint32_t alpha = ((colour >> 8) * static_cast<uint32_t>(n)) & 0xFF000000u;
    return alpha | (colour & 0x00FFFFFFu);
}

uint32_t BlendColour(uint32_t a, uint32_t b, int32_t n) {
    // The weights add up to 256, so n = 0 gives a and n = 256 gives b exactly. Halfway from 0 to
    // 255 a channel is 255 x 128 >> 8 = 127. An n outside that range would wrap a weight round.
    const auto keep = static_cast<uint32_t>(256 - n);
    const auto take = static_cast<uint32_t>(n);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFFu;
        const uint32_t cb = (b >> shift) & 0xFFu;
        out |= (((ca * keep + cb * take) >> 8) & 0xFFu) << shift;
    }
    return out;
}

int32_t FractionStep(float fraction) {
    return static_cast<int32_t>(std::floor(fraction * 256.0f + 0.5f));
}

// ---- Move -----------------------------------------------------------------------

void MoveAnimator::Start() {
    start[0] = target->drawn.x;
    start[1] = target->drawn.y;
    // The layout jumps to the goal at once, so a frame following this widget aims at the final
    // place while the drawn position is still on its way.
    target->layout.x = goal[0];
    target->layout.y = goal[1];
}

void MoveAnimator::Update(float /*dt*/) {
    // u is the share of time left and its square the share of the way left: at half time from 0 to
    // 100 the position is 100 - 100 x 0.25 = 75. A duration of 0 lands on the goal at once.
    float u = duration > 0.0f ? 1.0f - elapsed / duration : 0.0f;
    u = std::min(u, 1.0f);
    target->drawn.x = goal[0] - (goal[0] - start[0]) * u * u;
    target->drawn.y = goal[1] - (goal[1] - start[1]) * u * u;
}

MoveAnimator* CreateMoveAnimator(float x, float y, float duration) {
    auto* a = new MoveAnimator;
    a->goal[0] = x;
    a->goal[1] = y;
    a->duration = duration;
    return a;
}

// ---- Reveal ---------------------------------------------------------------------

void RevealAnimator::Start() {
    savedLayout = target->layout;
    savedColour = target->colour;
    Apply(0.0f);
}

void RevealAnimator::Apply(float t) {
    switch (mode) {
        case 0:
            target->colour = ScaleAlpha(savedColour, FractionStep(t));
            break;
        case 1:
            target->colour = ScaleAlpha(savedColour, static_cast<int32_t>(std::floor(256.5f - t * 256.0f)));
            break;
        case 2:
        case 3: {
            const float grown = mode == 2 ? t : 1.0f - (1.0f - t) * (1.0f - t);
            target->drawn.height = savedLayout.height * grown;
            // Keeps the bottom edge in place: y 10 and height 40, grown to a quarter, give height
            // 10 and y 40, so the bottom stays at 50.
            target->drawn.y = savedLayout.y + savedLayout.height - target->drawn.height;
            break;
        }
        default:
            break;
    }
}

void RevealAnimator::Update(float dt) {
    float rest = dt;
    // A step longer than the delay passes on its remainder: 0.05 s of delay and a step of 0.08 s
    // leave 0.03 s for the reveal.
    if (delay > 0.0f) {
        const float taken = std::min(delay, rest);
        delay -= taken;
        rest -= taken;
    }
    running += rest;
    if (running < length) {
        Apply(running / length);
        return;
    }
    // Delay can be left here only when length is not above 0; such a reveal still waits out its
    // delay before it ends.
    if (delay > 0.0f) return;
    // With restore, a fade-out ends with the widget back in its saved colour; without it the
    // widget stays at alpha 0.
    if (!restore) {
        Apply(1.0f);
    } else if (mode == 0 || mode == 1) {
        target->colour = savedColour;
    } else {
        target->drawn = savedLayout;
    }
    delete this;
}

// ---- Spins ----------------------------------------------------------------------

void SpinAnimator::Start() {
    target->Rotate(initialAngle);
}

void SpinAnimator::Update(float dt) {
    target->Rotate(rate * dt);
}

void BackgroundSpinAnimator::Update(float dt) {
    SpinAnimator::Update(dt);
    if (auto* image = dynamic_cast<ImageWidget*>(target); image != nullptr && target->root != nullptr)
        target->root->backgroundAngle = image->GetRotation();
}

// ---- Colour fade ----------------------------------------------------------------

void ColourFadeAnimator::Start() {
    startColour = target->colour;
}

void ColourFadeAnimator::Update(float /*dt*/) {
    // The last step lands on the target exactly: the quotient of the two
    // floats may fall short of 256 by a rounding step.
    int32_t n = 256;
    // With a duration of 0.5 s, 0.125 s gives 512 x 0.125 = 64, a quarter of the blend. A duration
    // of 0 goes straight to the target colour.
    if (duration > 0.0f && elapsed < duration)
        n = std::clamp(static_cast<int32_t>((256.0f / duration) * elapsed), 0, 256);
    target->colour = BlendColour(startColour, targetColour, n);
    // Lets a focus highlight adopt the faded colour as its normal colour; otherwise it would fall
    // back to the one from before the fade.
    for (Animator* a = target->firstAnimator; a != nullptr; a = a->next)
        a->OnColourChanged();
}

ColourFadeAnimator* CreateColourFadeAnimator(uint32_t colour, float duration) {
    auto* a = new ColourFadeAnimator;
    a->targetColour = colour;
    a->duration = duration;
    return a;
}

// ---- Frame follow ---------------------------------------------------------------

void FrameFollowAnimator::Start() {
    startRect = target->layout;
    Update(0.0f);
}

void FrameFollowAnimator::Update(float dt) {
    if (followed == nullptr) return;
    const WidgetRect& f = followed->layout;
    // Worked out anew on each call, so the frame keeps up when the followed layout moves.
    const WidgetRect goal{f.x - 8.0f, f.y - 3.0f, f.width + 16.0f, f.height + 6.0f};
    if (progress < 1.0f) {
        progress = std::min(progress + 10.0f * dt, 1.0f);
        const float p = progress;
        const float q = 1.0f - p;
        target->drawn = {startRect.x * q + goal.x * p, startRect.y * q + goal.y * p,
                         startRect.width * q + goal.width * p, startRect.height * q + goal.height * p};
        if (progress < 1.0f) return;
    }
    target->drawn = goal;
}

FrameFollowAnimator* CreateFrameFollowAnimator(Widget* followed) {
    if (followed == nullptr) return nullptr;
    auto* a = new FrameFollowAnimator;
    a->followed = followed;
    return a;
}

// ---- Highlights -----------------------------------------------------------------

bool HighlightAnimator::Ramp(float dt, float rate, uint32_t towards) {
    // The tests below run in sequence, so one call can pass through several states: a lit widget
    // that loses the focus starts to fall in the same step. The level carries over when the
    // direction changes, which keeps the colour from jumping.
    time += dt;
    const bool focused = target->Has(widget_flag::kFocused);
    if (!focused && state == kIdle) {
        time = 0.0f;
        return false;
    }
    if (state == kIdle || (focused && state == kFalling)) {
        OnRise();
        state = kRising;
    }
    if (!focused && state == kRising) state = kFalling;
    if (state == kRising) {
        level += rate * dt;
        if (level >= 1.0f) {
            level = 1.0f;
            state = kLit;
        }
    }
    if (state == kLit) {
        target->colour = target->highlightColour;
        if (!focused) state = kFalling;
    }
    if (state == kFalling) {
        level -= rate * dt;
        // The step that reaches rest still returns true, so FocusHighlightAnimator sets the scale
        // once more, now with level 0, exactly to its base.
        if (level <= 0.0f) {
            level = 0.0f;
            state = kIdle;
            target->colour = normalColour;
        }
    }
    if (state == kRising || state == kFalling)
        target->colour = BlendColour(normalColour, towards, FractionStep(level));
    return true;
}

void FocusHighlightAnimator::Start() {
    normalColour = target->colour;
    baseScale = target->scale;
    level = 0.0f;
    state = kIdle;
    time = 0.0f;
}

void FocusHighlightAnimator::OnColourChanged() {
    normalColour = target->colour;
}

void FocusHighlightAnimator::OnRise() {
    if (focusFrame == nullptr) return;
    // Earlier animators go first, or an old follow would keep writing the frame's drawn rectangle
    // alongside the new one.
    while (focusFrame->lastAnimator != nullptr)
        delete focusFrame->lastAnimator;
    focusFrame->AddAnimator(CreateFrameFollowAnimator(target));
}

void FocusHighlightAnimator::Update(float dt) {
    if (!Ramp(dt, 10.0f, target->highlightColour)) return;
    // A gentle throb at 8 radians a second while lit.
    target->scale = baseScale * (1.0f + 0.2f * level * (1.0f + 0.15f * std::sin(8.0f * time)));
}

void ButtonHighlightAnimator::Start() {
    normalColour = target->colour;
    state = kIdle;
    // Ramp takes the lit colour from the widget, so it is set here, to the default value of
    // highlight.
    target->highlightColour = 0xFFFFFFFFu;
}

void ButtonHighlightAnimator::Update(float dt) {
    Ramp(dt, 8.0f, highlight);
}

// ---- Pulse ----------------------------------------------------------------------

void PulseAnimator::Start() {
    normalColour = target->colour;
    level = on ? 1.0f : 0.0f;
}

void PulseAnimator::Update(float dt) {
    phase += kPulseTurn * dt;
    level = std::clamp(level + (on ? 2.0f : -2.0f) * dt, 0.0f, 1.0f);
    const auto a = static_cast<float>(normalColour >> 24);
    // At level 1 an alpha of 200 swings between 200 and 50; at level 0 the cosine drops out and it
    // rests at 50. The level moves by 2 a second, so switching takes up to half a second.
    const float f = 0.25f + 0.75f * level * (1.0f + std::cos(phase)) / 2.0f;
    const auto alpha = static_cast<uint32_t>(std::floor(a * f + 0.5f));
    target->colour = (alpha << 24) | (normalColour & 0x00FFFFFFu);
}

// ---- Frame box intro ------------------------------------------------------------

void FrameBoxIntroAnimator::Start() {
    // The end point is noted before Update(0.0f), which overwrites the layout with the start
    // point.
    end[0] = target->layout.x;
    end[1] = target->layout.y;
    savedColour = target->colour;
    Update(0.0f);
}

void FrameBoxIntroAnimator::Update(float dt) {
    time += dt;
    if (time >= length) {
        target->layout.x = target->drawn.x = end[0];
        target->layout.y = target->drawn.y = end[1];
        target->colour = savedColour;
        delete this;
        return;
    }
    const float t = time / length;
    // Position is eased but alpha is linear: at half time the corner has covered 0.75 of the way
    // with 128 / 256 of its alpha.
    const float e = 1.0f - (1.0f - t) * (1.0f - t);
    target->layout.x = target->drawn.x = start[0] + (end[0] - start[0]) * e;
    target->layout.y = target->drawn.y = start[1] + (end[1] - start[1]) * e;
    target->colour = ScaleAlpha(savedColour, FractionStep(t));
}

}  // namespace bm
