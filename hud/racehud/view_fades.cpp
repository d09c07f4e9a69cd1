/*
 * Works out packed ARGB colours for full-view fills from timers counted in seconds.
 * ResetFadeColour and StepBlackoutFade take their timer by reference and may change it, so each is
 * a step to run once per frame; HitFlashColour and TimeoutFadeColour only read. An empty optional
 * means no fill, and FillViewWith passes over it.
 */
#include "hud/racehud/view_fades.h"

#include <algorithm>
#include <cmath>

#include "hud/racehud/hud_sprites.h"

namespace bm {
namespace {

// A product converted to a byte by truncation, kept in 0 ... 255.
uint32_t Byte(float value) {
    // Written as a negated test so that NaN also gives 0 instead of reaching the integer
    // conversion.
    if (!(value > 0.0f)) return 0;
    return static_cast<uint32_t>(std::min(value, 255.0f));
}

uint32_t Black(uint32_t alpha) {
    return alpha << 24;
}

}  // namespace

std::optional<uint32_t> ResetFadeColour(float& t, bool paused) {
    // 1.
    if (!(t > 0.0f) || t >= 2.0f) return std::nullopt;
    uint32_t colour = 0;
    if (t > 1.25f) {
        // 2.
        colour = Black(Byte((2.0f - t) * 340.0f));
    } else if (t > 0.75f) {
        // 3.
        const uint32_t g = Byte((1.0f - (t - 0.75f) * 2.0f) * 128.0f);
        // The stages meet without a jump: at 1.25 black has alpha 255 and g is 0, at 1.0 g is 64,
        // and at 0.75 the grey starts to fade from alpha 255.
        colour = 0xFF000000u | (g << 16) | (g << 8) | g;
    } else {
        // 4.
        colour = (Byte(t * 340.0f) << 24) | 0x7F7F7Fu;
        if (paused) t = 0.0f;
    }
    // 5.
    if (paused) return std::nullopt;
    return colour;
}

BlackoutStep StepBlackoutFade(float& t, bool& flyByKept, bool paused, float frameTime) {
    BlackoutStep step;
    // 1.
    if (!(t > 0.0f)) {
        t = 0.0f;
        flyByKept = false;
        return step;
    }
    // 2.
    if (t > 2.0f) {
        if (!paused) t -= frameTime;
        return step;
    }
    uint32_t colour = 0;
    if (t > 1.0f) {
        // 3.
        colour = Black(Byte((2.0f - t) * 255.0f));
    } else {
        // 4.
        step.freeFlyByPath = !flyByKept;
        colour = Black(Byte(t * 255.0f));
        if (paused) t = 0.0f;
    }
    // 5.
    if (paused) return step;
    // The colour belongs to the time before this step; a timer that drops below 0 here is set to 0
    // by the next call.
    t -= frameTime;
    step.colour = colour;
    return step;
}

std::optional<uint32_t> HitFlashColour(float hitTimer) {
    if (!(hitTimer > 0.0f)) return std::nullopt;
    const float t = std::clamp(hitTimer, 0.0f, 1.0f);
    // A timer of 0.5 gives floor(24.5) = 24, so 0x18FF4040.
    const auto alpha = static_cast<uint32_t>(std::floor(t * 48.0f + 0.5f));
    return (alpha << 24) | 0xFF4040u;
}

std::optional<uint32_t> TimeoutFadeColour(const TimeoutFadeInputs& in) {
    const float l = in.phaseLength;
    const float e = in.phaseTime;
    if (!in.mission || !in.closingPhase || in.missionGoals < 1 || !(l > 0.0f) || !(e > 0.0f) ||
        !(e > l - 1.0f))
        return std::nullopt;
    // 1.
    const float a = std::clamp(l < 1.0f ? e / l : e + 1.0f - l, 0.0f, 1.0f);
    // 2.
    return Black(static_cast<uint32_t>(std::floor(a * 255.0f + 0.5f)));
}

void FillViewWith(const HudScreen& screen, const std::optional<uint32_t>& colour) {
    if (colour) FillView(screen, *colour);
}

}  // namespace bm
