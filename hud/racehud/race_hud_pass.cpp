#include "hud/racehud/race_hud_pass.h"

#include <cstdio>
#include <string_view>

#include "camera/hud_screen.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/core/vector_font.h"
#include "hud/racehud/hud_sprites.h"
#include "race/race_info.h"

namespace bm {
namespace {

constexpr uint32_t kTopLineColour = 0xFFF0BB6Du;
constexpr float kTopLineSize = 30.0f;
constexpr float kCrosshairSize = 103.0f;
constexpr float kClockWidth = 68.0f;
constexpr float kClockHeight = 88.0f;
constexpr float kRingBelowClock = 56.0f;

float Scaled(float v, float origin, float scale) {
    return (v - origin) * scale + origin;
}

void DrawCrosshair(const HudScreen& screen, const RaceHudPassFrame& f) {
    if (!f.aimShown) return;
    const float* t = kCrosshairTexels;
    DrawHudSprite(screen, HudPixelScale{}, f.fadeColour, 0xFFFFFFFFu, f.aimX - 51.5f, f.aimY - 51.5f,
                  kCrosshairSize, kCrosshairSize, t[0], t[1], t[2], t[3], false, f.elements);
}

void DrawTimeDisplay(const HudScreen& screen, const RaceHudPassFrame& f) {
    const float v = f.timeLeft;
    const float r = f.referenceTime;
    if (!(v > 0.0f) || !(r - v > 0.0f)) return;
    const float centre = screen.viewWidth * 0.5f;
    const HudPixelScale scale = ViewPixelScale(screen.viewHeight, centre, 0.0f);
    const VectorFont& bold = HudFontOf(HudFontId::VecFontBold);
    const float s = TopLineSize(MeasureVecFontText(bold, f.timeText, kTopLineSize), screen.viewWidth);
    const float y0 = 8.0f + f.mirrorOffset / scale.scaleY;
    SetHudMaterialPixels(screen);
    if (!f.timeText.empty())
        DrawVecTextShadowed(bold, f.timeText, centre, Scaled(y0 + 0.75f * s, 0.0f, scale.scaleY),
                            s * scale.scaleY, kTopLineColour, kVecTextCentre, true);
    const float* t = kClockTexels;
    DrawHudSprite(screen, scale, f.fadeColour, 0xFFFFFFFFu, centre - kClockWidth * 0.5f, y0 + s, kClockWidth,
                  kClockHeight, t[0], t[1], t[2], t[3], false, f.elements);
    const float ringY = y0 + s + kRingBelowClock;
    DrawTimerRing(scale, centre, ringY, v / r);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(v));
    DrawVecTextShadowed(HudFontOf(HudFontId::HudFontBold), seconds, centre, Scaled(ringY, 0.0f, scale.scaleY),
                        s * scale.scaleY, kTopLineColour, kVecTextCentre | kVecTextMiddle, true);
}

}  // namespace

int32_t TimeDisplayColumn(int32_t raceMode, float referenceTime, float timeLeft) {
    if (raceMode == kModeWaypoint) return referenceTime - timeLeft > 0.0f ? 582 : 583;
    return 584;
}

float TopLineSize(float widthAt30, float viewWidth) {
    return widthAt30 > viewWidth && widthAt30 > 0.0f ? kTopLineSize * viewWidth / widthAt30 : kTopLineSize;
}

void DrawRaceHudPass(const HudScreen& screen, const RaceHudPassFrame& f) {
    if (f.paused || f.raceOver || f.flyBy) return;
    DrawCrosshair(screen, f);
    DrawTimeDisplay(screen, f);
    FlushHudBatch();
}

}  // namespace bm
