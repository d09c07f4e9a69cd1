/*
 * Draws the race HUD of one view from a RaceHudPassFrame that holds the values of this frame.
 * DrawRaceHudPass decides which helpers run and flushes the batch after them. The frame itself is
 * only read, but the centre message it points to loses time, and at the end its text, as part of
 * being drawn. The time display and the top notice both go through DrawTopLine, and the clock
 * hangs below the height and size that this line reports.
 */
#include "hud/racehud/race_hud_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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
constexpr float kNoticeSize = 50.0f;
constexpr float kSignCellWidth = 170.0f;
constexpr float kSignCellHeight = 256.0f;

float Scaled(float v, float origin, float scale) {
    return (v - origin) * scale + origin;
}

void DrawCrosshair(const HudScreen& screen, const RaceHudPassFrame& f) {
    if (!f.aimShown) return;
    const float* t = kCrosshairTexels;
    // Drawn unscaled, one texel to a pixel: the texel rectangle is 103 wide and high like the
    // quad, and 51.5 is half of that, which puts its middle on the aim point.
    DrawHudSprite(screen, HudPixelScale{}, f.fadeColour, 0xFFFFFFFFu, f.aimX - 51.5f, f.aimY - 51.5f,
                  kCrosshairSize, kCrosshairSize, t[0], t[1], t[2], t[3], false, f.elements);
}

// Both conditions together mean 0 < timeLeft < referenceTime, so a time that has not begun to run
// shows nothing and the ring's division has a positive divisor.
bool TimeDisplayRuns(const RaceHudPassFrame& f) {
    return f.timeLeft > 0.0f && f.referenceTime - f.timeLeft > 0.0f;
}

// The top line's text (the time display's and the top notice's); its size
// s, and its top y0 in unscaled pixels, go to the caller.
void DrawTopLine(const HudScreen& screen, const RaceHudPassFrame& f, const std::string& text,
                 const HudPixelScale& scale, float& s, float& y0) {
    const VectorFont& bold = HudFontOf(HudFontId::VecFontBold);
    // The size and top are set before the test for empty text, because the time display places its
    // clock by them even when the line has no text.
    s = TopLineSize(MeasureVecFontText(bold, text, kTopLineSize), screen.viewWidth);
    // The mirror offset is in real view pixels, so it is divided by the scale that is applied
    // later. With an offset of 90 and a scale of 1.8, y0 is 8 + 50 = 58, which scales to 104.4:
    // 14.4 for the margin and the full 90.
    y0 = 8.0f + (f.splitScreen ? 0.0f : f.mirrorOffset / scale.scaleY);
    if (text.empty()) return;
    SetHudMaterialPixels(screen);
    DrawVecTextShadowed(bold, text, screen.viewWidth * 0.5f, Scaled(y0 + 0.75f * s, 0.0f, scale.scaleY),
                        s * scale.scaleY, kTopLineColour, kVecTextCentre, true);
}

void DrawTurnSign(const HudScreen& screen, const RaceHudPassFrame& f) {
    if (!f.turnSignShown || f.turnSign == 0 || !(f.turnSignAlpha > 0.0f)) return;
    const float centre = screen.viewWidth * 0.5f;
    const auto alpha = static_cast<uint32_t>(std::clamp(f.turnSignAlpha * 255.0f, 0.0f, 255.0f));
    const uint32_t colour = (alpha << 24) | (f.turnSignColour & 0x00FFFFFFu);
    float t[4];
    TurnSignTexels(f.turnSign, t);
    SetHudMaterialPixels(screen);
    if (f.splitScreen) {
        const HudPixelScale scale = ViewPixelScale(screen.viewHeight, centre, 0.0f);
        DrawHudSprite(screen, scale, f.fadeColour, colour, centre - 40.0f, 4.0f, 80.0f, 52.0f, t[0], t[1],
                      t[2], t[3], f.turnSign < 0, f.arrows);
        return;
    }
    // With one view the sign makes way for the time display.
    if (TimeDisplayRuns(f)) return;
    const float y = 15.0f + f.mirrorOffset;
    // The origin lies 4 above the sign, so only that gap grows with the view and the mirror offset
    // stays in real pixels. At scale 1.8 without a mirror, y is 15 and the sign's top lands at 11
    // + 4 x 1.8 = 18.2.
    const HudPixelScale scale = ViewPixelScale(screen.viewHeight, centre, y - 4.0f);
    DrawHudSprite(screen, scale, f.fadeColour, colour, centre - 80.0f, y, 160.0f, 104.0f, t[0], t[1], t[2],
                  t[3], f.turnSign < 0, f.arrows);
}

void DrawNoticeAndCentreMessage(const HudScreen& screen, const RaceHudPassFrame& f) {
    const float centre = screen.viewWidth * 0.5f;
    const VectorFont& bold = HudFontOf(HudFontId::VecFontBold);
    if (f.raceNotice && !f.noticeText.empty()) {
        SetHudMaterialPixels(screen);
        DrawVecTextShadowed(bold, f.noticeText, centre, screen.viewHeight / 3.0f + 15.0f, kNoticeSize,
                            kTopLineColour, kVecTextCentre | kVecTextMiddle, true);
    }
    CentreMessage* m = f.centreMessage;
    if (m == nullptr || m->hold) return;
    if (m->timer > 0.0f) {
        // The message ages here, so it stands still in frames where the pass returns early, and
        // drawing the same message twice in a frame would age it twice. The time is taken off
        // before the look is worked out.
        m->timer = std::max(m->timer - f.frameTime, 0.0f);
        const CentreMessageLook look = CentreMessageLookAt(m->timer);
        float size = look.size * 24.0f;
        const float width = MeasureVecFontText(bold, m->text, size);
        // Shrinks an overlong text in proportion: 1200 pixels wide in a view of 800, size 48
        // becomes 32.
        if (width > screen.viewWidth && width > 0.0f) size *= screen.viewWidth / width;
        if (m->text[0] != '\0' && look.alpha > 0 && size > 0.0f) {
            SetHudMaterialPixels(screen);
            DrawVecTextShadowed(bold, m->text, centre, screen.viewHeight / 3.0f, size,
                                (look.alpha << 24) | (m->colour & 0x00FFFFFFu),
                                kVecTextCentre | kVecTextMiddle, true);
        }
    }
    // An expired message loses its text; a held one returned above and keeps both text and timer.
    if (!(m->timer > 0.0f)) m->text[0] = '\0';
}

void DrawTimeDisplay(const HudScreen& screen, const RaceHudPassFrame& f) {
    const float v = f.timeLeft;
    const float r = f.referenceTime;
    if (!TimeDisplayRuns(f)) return;
    const float centre = screen.viewWidth * 0.5f;
    const HudPixelScale scale = ViewPixelScale(screen.viewHeight, centre, 0.0f);
    float s = 0.0f;
    float y0 = 0.0f;
    DrawTopLine(screen, f, f.timeText, scale, s, y0);
    const float* t = kClockTexels;
    DrawHudSprite(screen, scale, f.fadeColour, 0xFFFFFFFFu, centre - kClockWidth * 0.5f, y0 + s, kClockWidth,
                  kClockHeight, t[0], t[1], t[2], t[3], false, f.elements);
    // Measured from the clock's top in unscaled pixels. With y0 8 and s 30 the clock starts at 38
    // and the ring's centre is at 94, which a scale of 1.8 puts at 169.2.
    const float ringY = y0 + s + kRingBelowClock;
    // The ring sets no material itself and follows the clock sprite, which has set the view's
    // pixel material. 30 seconds left of 40 give 0.75, a quarter disc.
    DrawTimerRing(scale, centre, ringY, v / r);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(v));
    DrawVecTextShadowed(HudFontOf(HudFontId::HudFontBold), seconds, centre, Scaled(ringY, 0.0f, scale.scaleY),
                        s * scale.scaleY, kTopLineColour, kVecTextCentre | kVecTextMiddle, true);
}

void DrawTopNotice(const HudScreen& screen, const RaceHudPassFrame& f) {
    if (!f.topNotice) return;
    const HudPixelScale scale = ViewPixelScale(screen.viewHeight, screen.viewWidth * 0.5f, 0.0f);
    float s = 0.0f;
    float y0 = 0.0f;
    DrawTopLine(screen, f, f.topNoticeText, scale, s, y0);
}

}  // namespace

void SetCentreMessage(CentreMessage& message, const char* text, float timer, uint32_t colour) {
    // Leaves room for the terminator, so at most 68 bytes are copied; a null text gives an empty
    // message.
    const size_t n = text != nullptr ? strnlen(text, sizeof message.text - 1) : 0;
    if (n > 0) std::memcpy(message.text, text, n);
    message.text[n] = '\0';
    message.timer = timer;
    message.hold = false;
    message.colour = colour;
}

CentreMessageLook CentreMessageLookAt(float t) {
    CentreMessageLook look;
    float alpha = 0.0f;
    // The three pieces meet without a jump: alpha 255 and size 2 at both 2.5 and 2. At 2.75 the
    // text has alpha 127 and size 1. Above 3 both values come out negative and are clamped to 0,
    // so a longer timer delays the message until 3 seconds are left.
    if (t > 2.5f) {
        alpha = (3.0f - t) * 510.0f;
        look.size = (3.0f - t) * 4.0f;
    } else if (t >= 2.0f) {
        alpha = 255.0f;
        look.size = 2.0f;
    } else {
        alpha = t * 127.5f;
        look.size = t;
    }
    // Clamped before the cast, since converting a negative float to an unsigned integer is
    // undefined.
    look.alpha = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 255.0f));
    look.size = std::max(look.size, 0.0f);
    return look;
}

void TurnSignTexels(int32_t sign, float texels[4]) {
    // Sign -5 gives cell 4, column 1 and row 1: texels 170, 256 to 340, 512. The sign's direction
    // is dropped here and the caller mirrors the quad; sign 0 falls back to the first cell.
    const int32_t cell = std::max(std::abs(sign) - 1, 0);
    const float column = static_cast<float>(cell % 3);
    const float row = static_cast<float>(cell / 3);
    texels[0] = column * kSignCellWidth;
    texels[1] = row * kSignCellHeight;
    texels[2] = texels[0] + kSignCellWidth;
    texels[3] = texels[1] + kSignCellHeight;
}

int32_t TimeDisplayColumn(int32_t raceMode, float referenceTime, float timeLeft) {
    // Tests whether some time has been used up: 60 left of 60 gives 583, 59 left gives 582.
    if (raceMode == kModeWaypoint) return referenceTime - timeLeft > 0.0f ? 582 : 583;
    return 584;
}

bool ApplyRestartTimer(float restartTimer, float& timeLeft, float& referenceTime, int32_t& column) {
    // A time of the car's own takes precedence. A restart timer of 0.5 shows 1.5 seconds of 2;
    // from 2 on the time left is 0 or less, and though this still returns true, TimeDisplayRuns
    // then hides the display.
    if (timeLeft > 0.0f || !(restartTimer > 0.0f)) return false;
    referenceTime = 2.0f;
    timeLeft = 2.0f - restartTimer;
    column = kRestartTimeColumn;
    return true;
}

float TopLineSize(float widthAt30, float viewWidth) {
    return widthAt30 > viewWidth && widthAt30 > 0.0f ? kTopLineSize * viewWidth / widthAt30 : kTopLineSize;
}

void DrawRaceHudPass(const HudScreen& screen, const RaceHudPassFrame& f) {
    // This return also skips the flush and the ageing of the centre message. During the fly-by, by
    // contrast, the message still runs.
    if (f.paused || f.raceOver || f.noRaceHud) return;
    if (!f.flyBy) {
        DrawCrosshair(screen, f);
        DrawTurnSign(screen, f);
    }
    DrawNoticeAndCentreMessage(screen, f);
    if (!f.flyBy) {
        DrawTimeDisplay(screen, f);
        DrawTopNotice(screen, f);
    }
    FlushHudBatch();
}

}  // namespace bm
