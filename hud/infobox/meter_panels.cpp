// The warning meters: the fright meter of the observe and follow objectives
// and the car distance panel of the range objective.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/textures.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/infobox/info_panels.h"

namespace bm {
namespace {

// One full turn in radians, so blinkFreq counts blinks per unit of phase, which is per second
// since the phase runs down by dt.
constexpr float kMeterBlinkTurn = 6.28318530718f;

// Phase 0 gives color[1], half a blink later color[2]. As the phase wraps by 1, the colour passes
// the wrap without a jump only when blinkFreq is a whole number.
uint32_t Blink(const InfoWarning& w, float phase, float alpha) {
    return LerpColour(w.color[2], w.color[1], alpha,
                      0.5f - 0.5f * std::cos(phase * w.blinkFreq * kMeterBlinkTurn));
}

// The phase runs down; it wraps into 0 ... 1 while blinking, else it stops at 0.
float StepBlink(float phase, float dt, bool blinking) {
    // While blinking, 0.01 less a dt of 0.03 is -0.02, whose floor is -1, so the phase becomes
    // 0.98.
    phase -= dt;
    if (blinking) return phase - std::floor(phase);
    return std::max(phase, 0.0f);
}

// A falling value (the room left): below the thresholds is worse.
uint32_t FallingWarningColour(const InfoWarning& w, uint32_t base, float m, float blinkPhase, float alpha) {
    // The tests run from harmless to worst and rely on falling thresholds. With threshold[0] 100
    // and blend[0] 10, a margin of 95 is halfway from base to color[0], and 90 is fully color[0].
    // A blend of 0 makes its range empty, so the division by it is not reached.
    if (m >= w.threshold[0]) return ScaleAlpha(base, alpha);
    if (m > w.threshold[0] - w.blend[0])
        return LerpColour(w.color[0], base, alpha, (w.threshold[0] - m) / w.blend[0]);
    if (m >= w.threshold[1]) return ScaleAlpha(w.color[0], alpha);
    if (m > w.threshold[1] - w.blend[1])
        return LerpColour(w.color[1], w.color[0], alpha, (w.threshold[1] - m) / w.blend[1]);
    if (m >= w.threshold[2]) return ScaleAlpha(w.color[1], alpha);
    return Blink(w, blinkPhase, alpha);
}

void FillRect(float x0, float y0, float x1, float y1, uint32_t colour) {
    DrawHudRoundedRect(x0, y0, x1, y1, 0, 0.0f, 0.0f, 0, colour, true);
}

}  // namespace

// Mirror of the falling case, with thresholds that rise and blends that lie above them:
// threshold[0] 40 and blend[0] 20 put a value of 50 halfway between base and color[0]. Blinking
// starts only above threshold[2].
uint32_t RisingWarningColour(const InfoWarning& w, uint32_t base, float v, float blinkPhase, float alpha) {
    if (v <= w.threshold[0]) return ScaleAlpha(base, alpha);
    if (v < w.threshold[0] + w.blend[0])
        return LerpColour(w.color[0], base, alpha, (v - w.threshold[0]) / w.blend[0]);
    if (v <= w.threshold[1]) return ScaleAlpha(w.color[0], alpha);
    if (v < w.threshold[1] + w.blend[1])
        return LerpColour(w.color[1], w.color[0], alpha, (v - w.threshold[1]) / w.blend[1]);
    if (v <= w.threshold[2]) return ScaleAlpha(w.color[1], alpha);
    return Blink(w, blinkPhase, alpha);
}

// ---- Fright meter.
void FrightMeterPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    // The value itself survives a reset and is only held in range; the shown value jumps to it so
    // that the meter does not glide in from an old reading.
    fright = std::clamp(fright, 0, 100);
    shownFright = static_cast<float>(fright);
    blinkPhase = 0.0f;
}

void FrightMeterPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    fright = std::clamp(fright, 0, 100);
    const auto target = static_cast<float>(fright);
    // The gap to the target shrinks to a hundredth per second whatever the frame rate: from 0
    // towards 80, half a second leaves a tenth of the gap, so 72 is shown.
    shownFright = std::pow(0.01f, dt) * (shownFright - target) + target;
    // Tests the smoothed value because Draw picks its colour from the same one; phase and colour
    // then enter the blinking range together.
    blinkPhase = StepBlink(blinkPhase, dt, shownFright >= description().warning.threshold[2]);
}

int32_t FrightMeterPanel::LitBars() const {
    const InfoPanelDescription& d = description();
    // Rounds to the nearest bar: with 10 bars, 44 lights 4 and 45 lights 5.
    const float n = std::floor(static_cast<float>(d.barCount) * shownFright * 0.01f + 0.5f);
    return std::clamp(static_cast<int32_t>(n), 0, d.barCount);
}

void FrightMeterPanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    const InfoPanelDescription& d = description();
    DrawPanelFrame(*this, m, RisingWarningColour(d.warning, BaseColour(), shownFright, blinkPhase, alpha));
    const int32_t lit = LitBars();
    const uint32_t outline = descriptions().textOutlineColor;
    // All outlines are drawn before any bar, since each reaches beyond its own bar and would
    // otherwise cover a neighbour already drawn.
    for (int32_t i = 0; i < d.barCount; ++i) {
        const InfoBar& bar = d.bars[i];
        const float x0 = m.X(bar.rect[0]), y0 = m.Y(bar.rect[1]), x1 = m.X(bar.rect[2]),
                    y1 = m.Y(bar.rect[3]);
        if (i < lit && outline != 0) {
            // The outline fades with the cube of the bar's opacity, so it vanishes sooner than the
            // bar: an opaque bar at panel alpha 0.5 leaves an opaque outline at byte 32, about an
            // eighth.
            const double A = static_cast<double>(bar.lit >> 24) * static_cast<double>(alpha);
            const double a =
                std::floor(static_cast<double>(outline >> 24) * A * A * A / (255.0 * 255.0 * 255.0) + 0.5);
            const auto byte = static_cast<uint32_t>(std::clamp(a, 0.0, 255.0));
            const float grow = 0.1f * (x1 - x0);
            FillRect(x0 - grow, y0 - grow, x1 + grow, y1 + grow, (byte << 24) | (outline & 0x00FFFFFFu));
        }
    }
    for (int32_t i = 0; i < d.barCount; ++i) {
        const InfoBar& bar = d.bars[i];
        FillRect(m.X(bar.rect[0]), m.Y(bar.rect[1]), m.X(bar.rect[2]), m.Y(bar.rect[3]),
                 ScaleAlpha(i < lit ? bar.lit : bar.unlit, alpha));
    }
}

// ---- Car distance.
float CarDistancePanel::Measure(const InfoRaceValues& v) const {
    // Without a valid pair of cars the distance is 0, which also keeps the indices below inside
    // the positions array.
    if (targetCar < 0 || targetCar >= kMaxCars || v.car < 0 || v.car >= kMaxCars) return 0.0f;
    const float* a = v.positions[targetCar];
    const float* b = v.positions[v.car];
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

float CarDistancePanel::Margin() const {
    // A limit of 0 is no limit, and its side then counts as threshold[0], the smallest margin that
    // gives no warning. With limits 20 and 100, a distance of 90 leaves min(70, 10) = 10; a broken
    // limit gives a negative margin.
    const float t1 = description().warning.threshold[0];
    const float low = minDistance != 0.0f ? distance - minDistance : t1;
    const float high = maxDistance != 0.0f ? maxDistance - distance : t1;
    return std::min(low, high);
}

float CarDistancePanel::KnobShare() const {
    // Without a maximum the knob travels over the 500 units above the minimum, so with no limits a
    // distance of 250 puts it in the middle.
    const float top = maxDistance != 0.0f ? maxDistance : minDistance + 500.0f;
    // Limits in one place leave the knob nothing to travel over.
    if (top == minDistance) return 0.0f;
    return std::clamp((shownDistance - minDistance) / (top - minDistance), 0.0f, 1.0f);
}

void CarDistancePanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    distance = shownDistance = Measure(v);
    blinkPhase = 0.0f;
}

void CarDistancePanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    distance = Measure(v);
    shownDistance = std::pow(0.01f, dt) * (shownDistance - distance) + distance;
    // Margin reads the measured distance, not the smoothed one, so it must follow the new
    // measurement; the warning reacts at once while the knob still glides.
    blinkPhase = StepBlink(blinkPhase, dt, Margin() <= description().warning.threshold[2]);
}

void CarDistancePanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    const InfoPanelDescription& d = description();
    DrawPanelFrame(*this, m, FallingWarningColour(d.warning, BaseColour(), Margin(), blinkPhase, alpha));
    // Working copy in reference units: each label drawn below moves l or r inwards, and the bar
    // and knob take what remains.
    float l = d.sliderRect[0], t = d.sliderRect[1], r = d.sliderRect[2], b = d.sliderRect[3];
    const float s = d.textSize * m.sy;
    const uint32_t colour = ScaleAlpha(d.textColor, alpha);
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    const struct {
        float limit;
        const char* label;
        bool isMin;
    } limits[] = {{minDistance, "Min", true}, {maxDistance, "Max", false}};
    for (const auto& lim : limits) {
        // An unset limit gets no label and takes no room; a zero scale would break the division by
        // m.sx below.
        if (lim.limit == 0.0f || m.sx == 0.0f) continue;
        char number[24];
        // Rounded and held to a range that fits int before the cast, as converting an out-of-range
        // float is undefined.
        std::snprintf(number, sizeof number, "%im",
                      static_cast<int>(std::clamp(std::floor(lim.limit + 0.5f), -1.0e9f, 1.0e9f)));
        // The wider of label and number sets the column, and both are aligned to its inner edge,
        // the side facing the bar.
        const float w = std::max(MeasureVecFontText(font, lim.label, s), MeasureVecFontText(font, number, s));
        const float x = lim.isMin ? l * m.sx + m.ox + w : r * m.sx + m.ox - w;
        const uint32_t flags = lim.isMin ? kVecTextRight : kVecTextLeft;
        DrawPanelText(descriptions(), lim.label, x, (t + b) * m.sy * 0.5f + m.oy, s, colour, flags);
        DrawPanelText(descriptions(), number, x, b * m.sy + m.oy, s, colour, flags);
        // The width is in drawn units and goes back to reference units: 30 at a scale of 1.5 takes
        // 20 from the bar.
        if (lim.isMin)
            l += w / m.sx;
        else
            r -= w / m.sx;
    }
    FillRect(m.X(d.barMargin[0] + l), m.Y(d.barMargin[1] + t), m.X(r - d.barMargin[2]),
             m.Y(b - d.barMargin[3]), ScaleAlpha(d.barColor, alpha));
    const TextureBase* texture = InfoTexture();
    const float* c = d.sliderCoords;
    const float* sm = d.sliderMargin;
    // The knob's shape comes from the texture's size, so without one only the knob is left out;
    // the other tests guard the two divisions.
    if (texture == nullptr || texture->height() == 0 || c[3] == c[1]) return;
    const float aspect = static_cast<float>(texture->width()) / static_cast<float>(texture->height());
    // Width follows from the height left between the margins and the proportions of the texture
    // piece: height 20, a 256 by 128 texture and a piece 0.1 by 0.2 give 20 x 2 x 0.5 = 20.
    const float kw = (b - t - sm[1] - sm[3]) * aspect * (c[2] - c[0]) / (c[3] - c[1]);
    // The knob's own width is taken off the travel, so share 0 rests it against the left margin
    // and share 1 against the right one.
    const float kx = (r - l - sm[0] - sm[2] - kw) * KnobShare() + sm[0] + l;
    const float knob[4] = {kx, t + sm[1], kx + kw, b - sm[3]};
    DrawPanelQuad(m, knob, c, (PanelAlphaByte(alpha) << 24) | 0x00FFFFFFu);
}

}  // namespace bm
