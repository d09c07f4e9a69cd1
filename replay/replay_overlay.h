#pragma once
// The replay's 2D overlay on top of the rendered view: the film strip that
// scrolls along the top and bottom edges, the logo, the row of five
// playback buttons with their highlight and flash, and the key hint for
// leaving. It fades out with the picture while the playback ends.
//
// The overlay draws through ReplayOverlayCanvas, screen-pixel quads of four
// textures; the HUD's 2D batch implements it (hud/core/replay_canvas.h).
// Main thread only.

#include <cstdint>

namespace bm {

struct HudScreen;
struct RenderView;

enum class ReplayOverlayTexture : int32_t {
    FilmStrip = 0,  // "Filmstreifen.tga"
    Logo = 1,       // "NVX_logo.tga"
    Buttons = 2,    // "ReplayUI.tga": 6 columns, rows plain, highlight, flash
    KeyHint = 3,    // "Escape.tga", its left half
};

// The two blend states of the overlay, both alpha blended: the strip's
// repeats its texture across (u wraps, v is clamped), the logo's (also used
// by the buttons and the key hint) clamps both.
enum class ReplayOverlayBlend : int32_t {
    Strip = 0,
    Logo = 1,
};

// One quad in screen pixels with its texture rectangle and colour (ARGB).
struct ReplayQuad {
    ReplayOverlayTexture Texture = ReplayOverlayTexture::FilmStrip;
    float X0 = 0.0f;
    float Y0 = 0.0f;
    float X1 = 0.0f;
    float Y1 = 0.0f;
    float U0 = 0.0f;
    float V0 = 0.0f;
    float U1 = 0.0f;
    float V1 = 0.0f;
    uint32_t Colour = 0xFFFFFFFFu;
    bool KeepOpen = false;  // the batch stays open for the next quad
};

class ReplayOverlayCanvas {
public:
    // Screen-pixel mode of the HUD batch over the view's screen.
    virtual void PixelMode(const HudScreen& screen) = 0;
    // Closes the batch; the quads after it use the blend state.
    virtual void SetBlend(ReplayOverlayBlend blend) = 0;
    // Whether the texture was loaded.
    virtual bool HasTexture(ReplayOverlayTexture texture) const = 0;
    // A quad of a texture that was not loaded draws nothing.
    virtual void Quad(const ReplayQuad& quad) = 0;

protected:
    ~ReplayOverlayCanvas() = default;
};

inline constexpr int32_t kReplayButtons = 5;

// The control panel's state, shared with the replay frame that handles
// its keys.
struct ReplayPanel {
    int32_t Highlight = -1;  // -1 none; 0 to start, 1 back, 2 play or pause, 3 forward, 4 to end
    float Flash[8] = {};     // 0 ... 1 highlight, above 1 (up to 2) a flash after use
    float Fade = 0.0f;
    bool Shown = false;
};

// What both drawers read of the replay.
struct ReplayOverlayInputs {
    const RenderView* View = nullptr;  // the current view
    bool HudVisible = false;
    bool Ending = false;
    bool Paused = false;
    float PlayPosition = 0.0f;
    float PlayEnd = 0.0f;
    float FrameTime = 0.0f;
};

// The film strip and the logo; nothing without the HUD or once the
// closing fade is over.
void DrawFilmOverlay(const ReplayOverlayInputs& in, ReplayOverlayCanvas& canvas);

// The button row (with the atlas loaded and the panel shown; never while
// the playback ends) and the key hint.
void DrawControlPanel(ReplayPanel& panel, const ReplayOverlayInputs& in, ReplayOverlayCanvas& canvas);

// The fade of the closing 0.75 s: 1 before it, falling to 0 at the end.
float EndingFade(bool ending, float playEnd, float playPosition);

}  // namespace bm
