/*
 * Draws the film strips, logo, playback buttons and key hint of a replay as textured quads in
 * screen pixels, handed one by one to a canvas. DrawFilmOverlay comes first, since it sets the
 * clamping blend state that DrawControlPanel's quads then use without setting one.
 * DrawControlPanel also advances the panel's fade and flash levels by the frame time, so it has to
 * run once a frame. The replay frame's keys write the same ReplayPanel.
 */
#include "replay/replay_overlay.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "camera/render_view.h"

namespace bm {
namespace {

constexpr float kEndingFadeRate = 1.3333334f;  // the closing 0.75 s
constexpr float kButtonSize = 50.0f;           // layout units
constexpr int32_t kAtlasColumns = 6;
constexpr int32_t kAtlasRows = 3;

uint32_t White(int32_t alpha) {
    return (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0x00FFFFFFu;
}

// Alpha of a level 0 ... 1 (and above, capped) as the overlay rounds it.
int32_t Alpha(float level) {
    // Rounds to the nearest step, so 0.5 gives 128. Levels above 1 are capped here, which the
    // flash values up to 2 rely on.
    return std::min(255, static_cast<int32_t>(level * 255.0f + 0.5f));
}

// Column and row pick a cell of the atlas: column 2 spans u from 2/6 to 3/6, row 1 spans v from
// 1/3 to 2/3.
void AtlasQuad(ReplayOverlayCanvas& canvas, float x, float y, float w, float h, int32_t column, int32_t row,
               int32_t alpha) {
    ReplayQuad q;
    q.Texture = ReplayOverlayTexture::Buttons;
    q.X0 = x;
    q.Y0 = y;
    q.X1 = x + w;
    q.Y1 = y + h;
    q.U0 = static_cast<float>(column) / kAtlasColumns;
    q.U1 = static_cast<float>(column + 1) / kAtlasColumns;
    q.V0 = static_cast<float>(row) / kAtlasRows;
    q.V1 = static_cast<float>(row + 1) / kAtlasRows;
    q.Colour = White(alpha);
    canvas.Quad(q);
}

}  // namespace

float EndingFade(bool ending, float playEnd, float playPosition) {
    if (!ending) return 1.0f;
    // Falls below 0 when the position lies past the end; DrawFilmOverlay draws nothing then.
    return std::min(1.0f, (playEnd - playPosition) * kEndingFadeRate);
}

void DrawFilmOverlay(const ReplayOverlayInputs& in, ReplayOverlayCanvas& canvas) {
    if (!in.HudVisible || in.View == nullptr) return;
    const float f = EndingFade(in.Ending, in.PlayEnd, in.PlayPosition);
    if (f <= 0.0f) return;
    const RenderView& view = *in.View;
    const float scroll = in.PlayPosition * 10.0f;
    // The strip moves by ten repeats a second. Just the fraction is kept, which looks the same on
    // a wrapping texture and keeps u small.
    const float u = scroll - std::floor(scroll);
    const float width = view.viewportWidth;
    const float height = view.viewportHeight;
    canvas.PixelMode(view.hud);
    canvas.SetBlend(ReplayOverlayBlend::Strip);
    ReplayQuad top;
    top.Texture = ReplayOverlayTexture::FilmStrip;
    top.X1 = width;
    // Height and v range shrink together with the fade, so the strip slides out at the edge
    // instead of being squeezed.
    top.Y1 = (static_cast<float>(view.screenRect.top) + 0.1f * height) * f;
    top.U0 = u;
    top.U1 = u + 10.0f;
    top.V0 = 1.0f - f;
    top.V1 = 1.0f;
    top.KeepOpen = true;
    canvas.Quad(top);
    ReplayQuad bottom = top;
    bottom.KeepOpen = false;
    // With the lower screen edge at the full height and no fade the strip starts at 0.9 of the
    // height; at a fade of 0 it has left the screen.
    bottom.Y0 = (1.0f - 1.1f * f) * height + static_cast<float>(view.screenRect.bottom) * f;
    bottom.Y1 = height;
    bottom.V0 = 1.0f;
    bottom.V1 = 1.0f - f;
    canvas.Quad(bottom);
    canvas.SetBlend(ReplayOverlayBlend::Logo);
    const HudScreen& hud = view.hud;
    const float sx = hud.unitScaleX;
    const float sy = hud.unitScaleY;
    ReplayQuad logo;
    logo.Texture = ReplayOverlayTexture::Logo;
    logo.X0 = 6.0f * sx + hud.safePixels.left;
    logo.Y0 = 16.0f * sy + hud.safePixels.top;
    logo.X1 = 86.0f * sx + hud.safePixels.left;
    logo.Y1 = 36.0f * sy + hud.safePixels.top;
    logo.U1 = 1.0f;
    logo.V1 = 1.0f;
    logo.Colour = White(static_cast<int32_t>(255.0f * f + 0.5f));
    canvas.Quad(logo);
}

void DrawControlPanel(ReplayPanel& panel, const ReplayOverlayInputs& in, ReplayOverlayCanvas& canvas) {
    if (!in.HudVisible || in.Ending || in.View == nullptr) return;
    const HudScreen& hud = in.View->hud;
    const float sx = hud.unitScaleX;
    const float sy = hud.unitScaleY;
    canvas.PixelMode(hud);
    if (canvas.HasTexture(ReplayOverlayTexture::Buttons) && panel.Shown) {
        const float dt = in.FrameTime;
        // A panel shown without a highlight starts on play or pause.
        if (panel.Highlight < 0) {
            std::fill(std::begin(panel.Flash), std::end(panel.Flash), 0.0f);
            panel.Highlight = 2;
        } else {
            for (int32_t i = 0; i < 8; ++i) {
                float& v = panel.Flash[i];
                // A button that lost the highlight fades out in at most a second. The highlighted
                // one falls from a flash to 1, or rises to 1 within 0.2 s.
                if (i != panel.Highlight) {
                    v = std::max(0.0f, v - 2.0f * dt);
                } else if (v > 1.0f) {
                    v = std::max(1.0f, v - 2.0f * dt);
                } else {
                    v = std::min(1.0f, v + 5.0f * dt);
                }
            }
        }
        panel.Fade = std::min(1.0f, panel.Fade + dt);
        const float fade = panel.Fade;
        const int32_t a = static_cast<int32_t>(fade * 255.0f + 0.5f);
        for (int32_t i = 0; i < kReplayButtons; ++i) {
            // Centres the row: button 0 begins 125 units left of the middle, button 4 ends 125
            // units right of it.
            const float x = ((static_cast<float>(i) - 2.5f) * kButtonSize + hud.layoutWidth / 2.0f) * sx;
            const float y = (hud.layoutHeight - kButtonSize) * sy;
            // The middle button owns two atlas columns, 2 while paused and 3 while playing, so the
            // buttons after it are shifted by one.
            int32_t column = i < 2 ? i : i + 1;
            if (i == 2) column = in.Paused ? 2 : 3;
            AtlasQuad(canvas, x, y, kButtonSize * sx, kButtonSize * sy, column, 0, a);
            const float v = panel.Flash[i];
            if (v > 0.0f)
                AtlasQuad(canvas, x, y, kButtonSize * sx, kButtonSize * sy, column, 1, Alpha(v * fade));
            // The part above 1 is the flash's strength: 1.6 draws the highlight fully and the
            // flash at 0.6.
            if (v > 1.0f) {
                AtlasQuad(canvas, x, y, kButtonSize * sx, kButtonSize * sy, column, 2,
                          Alpha(std::fmod(v, 1.0f) * fade));
            }
        }
    }
    ReplayQuad hint;
    hint.Texture = ReplayOverlayTexture::KeyHint;
    hint.X0 = hud.safePixels.right - 32.0f * sx;
    hint.Y0 = hud.safePixels.top;
    hint.X1 = hud.safePixels.right;
    hint.Y1 = hud.safePixels.top + 32.0f * sy;
    hint.U1 = 0.5f;
    hint.V1 = 1.0f;
    hint.Colour = 0x80FFFFFFu;
    canvas.Quad(hint);
}

}  // namespace bm
