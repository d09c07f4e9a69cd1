/*
 * Draws the map's two legends, one for the buttons and one for the symbols, as rows of icon and
 * text on a rounded frame. Each update first fades the legend with its screen, then eases its
 * expansion towards open or closed; drawing derives position, frame and row opacity from these two
 * values and the measured texts. The button legend grows up and left from its anchor and keeps its
 * title when closed, while the symbol legend slides in from the top left and vanishes entirely.
 * One toggle drives both.
 */
#include "hud/mapview/map_legends.h"

#include <algorithm>
#include <cmath>

#include "camera/hud_screen.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_element_data.h"
#include "render/std_textures.h"

namespace bm {
namespace {

// texRect is left, top, right, bottom as fractions of the icon texture; text is the id looked up
// for the row's wording.
struct LegendRow {
    float texRect[4];
    int32_t text;
};

// Draw takes the first RowCount() rows, so a row that can be left out must stand last. Row 0 must
// stay the title, the one row shown when closed.
constexpr LegendRow kButtonRows[7] = {{{0.0f, 0.5f, 0.25f, 1.0f}, 977},   // Legend (title)
                                      {{0.0f, 0.0f, 0.25f, 0.5f}, 978},   // Pan View
                                      {{0.5f, 0.0f, 0.75f, 0.5f}, 980},   // Zoom In
                                      {{0.25f, 0.0f, 0.5f, 0.5f}, 979},   // Zoom Out
                                      {{0.5f, 0.5f, 0.75f, 1.0f}, 981},   // Center Car
                                      {{0.25f, 0.5f, 0.5f, 1.0f}, 982},   // Toggle Infos
                                      {{0.75f, 0.0f, 1.0f, 0.5f}, 407}};  // Set Target

// The symbol legend's Draw repeats this count as 9 and builds it into its 288 and 330, so a new
// row means changing those too.
constexpr LegendRow kSymbolRows[9] = {{{0.125f, 0.5f, 0.25f, 1.0f}, 25},     // Player
                                      {{0.125f, 0.0f, 0.25f, 0.5f}, 1184},   // Opponent
                                      {{0.75f, 0.0f, 0.875f, 0.5f}, 1186},   // Police Car
                                      {{0.25f, 0.0f, 0.375f, 0.5f}, 984},    // Waypoint (Stop)
                                      {{0.375f, 0.0f, 0.5f, 0.5f}, 983},     // Waypoint (Drive)
                                      {{0.625f, 0.0f, 0.75f, 0.5f}, 2393},   // Navigation Target
                                      {{0.375f, 0.5f, 0.5f, 1.0f}, 2394},    // Mission Location
                                      {{0.5f, 0.5f, 0.625f, 1.0f}, 743},     // Repairpoint
                                      {{0.25f, 0.5f, 0.375f, 1.0f}, 2395}};  // Changepoint

constexpr float kTextSize = 20.0f;
constexpr float kIconSize = 32.0f;
constexpr float kRowPitch = 36.0f;
constexpr float kTextColumn = 40.0f;
constexpr float kTextCentre = 16.0f;
constexpr float kCornerMargin = 10.0f;
constexpr float kFrameMargin = 20.0f;
constexpr float kFrameRim = 30.0f;
constexpr float kFrameFringe = 10.0f;

// Without data the text is empty, and the row still shows its icon.
std::string RowText(const HudElementData* data, int32_t id) {
    std::string t = data != nullptr ? data->UiText(id) : std::string();
    if (t.size() > 63) t.resize(63);
    return t;
}

// Rounds the opacity to the top byte of a white colour: 0.5 gives floor(128.0) = 128, so
// 0x80FFFFFF. The clamp keeps values outside 0 to 1 from spilling over the byte.
uint32_t White(float a) {
    const auto byte = static_cast<uint32_t>(std::clamp(std::floor(a * 255.0f + 0.5f), 0.0f, 255.0f));
    return (byte << 24) | 0x00FFFFFFu;
}

void DrawRow(TextureBase* icons, const LegendRow& row, const std::string& text, float x, float y,
             uint32_t colour) {
    const float* r = row.texRect;
    DrawHudQuad(icons, colour, x, y, x + kIconSize, y + kIconSize, r[0], r[1], r[2], r[3], true);
    // The text is drawn twice: first in black at the same opacity, a quarter unit right and down,
    // then in the row's colour on top. Swapping the calls would put the shadow over the text.
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    DrawVecFontText(font, text, x + kTextColumn + 0.25f, y + kTextCentre + 0.25f, kTextSize,
                    colour & 0xFF000000u, 0.5f, kVecTextMiddle, true);
    DrawVecFontText(font, text, x + kTextColumn, y + kTextCentre, kTextSize, colour, 0.0f, kVecTextMiddle,
                    true);
}

// The fade of both legends (their update's first step).
bool FadeLegend(HudElement& e, float dt) {
    // A full fade takes one second, as alpha moves by dt. False tells the caller to delete the
    // element, which happens only once it is hidden and fully faded; a screen that is merely not
    // shown keeps its legends.
    const HudScreen* screen = e.owner();
    if (screen == nullptr) return true;
    if (screen->shown && !e.hidden) {
        e.alpha = std::min(e.alpha + dt, 1.0f);
    } else {
        e.alpha = std::max(e.alpha - dt, 0.0f);
    }
    // Caps the legend at its screen's opacity, so it cannot outshine a screen that is still fading
    // in.
    e.alpha = std::min(e.alpha, screen->alpha);
    return !(e.hidden && e.alpha == 0.0f);
}

}  // namespace

// Pushes a point away from the layout's centre by 50 * (1 - alpha) squared units, so a legend
// glides into place as it fades in: 12.5 units off at alpha 0.5, 0.5 at 0.9.
void SlideLegendPoint(const HudScreen& screen, float alpha, float& x, float& y) {
    if (!(alpha > 0.0f && alpha < 1.0f)) return;
    const float dx = x - screen.layoutWidth * 0.5f, dy = y - screen.layoutHeight * 0.5f;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A point at the centre has no direction to move in, and the division below would be by zero.
    if (!(len > 0.000001f)) return;
    const float k = 50.0f * (1.0f - alpha) * (1.0f - alpha) / len;
    x += dx * k;
    y += dy * k;
}

// The gap to the target shrinks to a hundredth per second whatever the frame rate: half a second
// leaves 0.1 of it, and so do two steps of a quarter second. From 0, opening reaches 0.9 after
// half a second.
float StepLegendExpansion(float expansion, bool open, float dt) {
    const float k = std::pow(0.01f, dt);
    return open ? 1.0f - k * (1.0f - expansion) : k * expansion;
}

void ToggleMapLegends(HudButtonLegend* buttons, HudSymbolLegend* symbols) {
    // The flag lets one toggle through until the button legend's next Update clears it, so two
    // calls in a frame do not cancel out.
    if (buttons == nullptr || buttons->toggledThisFrame) return;
    buttons->expanded = !buttons->expanded;
    buttons->toggledThisFrame = true;
    // Copied, not flipped, so the two legends cannot drift apart.
    if (symbols != nullptr) symbols->open = buttons->expanded;
}

HudButtonLegend::HudButtonLegend(const HudElementData* data, bool withTarget)
    : data_(data), withTarget_(withTarget) {
    tag = kHudTagLegend;
}

void HudButtonLegend::Update(float dt) {
    if (!FadeLegend(*this, dt)) {
        // The element must come from new, and nothing may touch a member after this, hence the
        // return at once.
        delete this;
        return;
    }
    expansion = StepLegendExpansion(expansion, expanded, dt);
    toggledThisFrame = false;
}

void HudButtonLegend::Draw() {
    const HudScreen* screen = owner();
    if (screen == nullptr || alpha <= 0.0f) return;
    float ax = left, ay = top;
    SlideLegendPoint(*screen, alpha, ax, ay);
    const int32_t n = RowCount();
    std::string texts[7];
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    float wMax = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        texts[i] = RowText(data_, kButtonRows[i].text);
        wMax = std::max(wMax, MeasureVecFontText(font, texts[i], kTextSize));
    }
    const float w0 = MeasureVecFontText(font, texts[0], kTextSize);
    const float e = expansion;
    // Closed, the width fits the title alone; open, it fits the widest row. With ax 800, w0 60 and
    // wMax 160, x moves from 690 to 590. Likewise y rises by 36 for each further row, 216 for
    // seven.
    const float x = ax - kCornerMargin - (w0 + kTextColumn) - (wMax - w0) * e;
    const float y = ay - kCornerMargin - kIconSize - static_cast<float>(n - 1) * e * kRowPitch;
    // Black at about 45 percent when fully faded in. It ignores the expansion, because the title's
    // frame stays when the legend is closed.
    const auto frameAlpha = static_cast<uint32_t>(std::floor(alpha * 115.2f + 0.5f));
    DrawHudRoundedRect(x - kFrameMargin, y - kFrameMargin, screen->layoutWidth, screen->layoutHeight, 3u,
                       kFrameRim, kFrameFringe, 8, frameAlpha << 24, true);
    TextureBase* icons = StdTextures.MapButtonsTexture;
    DrawRow(icons, kButtonRows[0], texts[0], x, y, White(alpha));
    const uint32_t rows = White(alpha * e);
    // Skips the rows once their opacity rounds to 0, as in a closed legend.
    if ((rows >> 24) != 0) {
        for (int32_t i = 1; i < n; ++i)
            DrawRow(icons, kButtonRows[i], texts[i], x, y + kRowPitch * static_cast<float>(i), rows);
    }
    FlushHudBatch();
}

HudSymbolLegend::HudSymbolLegend(const HudElementData* data) : data_(data) {
    tag = kHudTagIconLegend;
}

void HudSymbolLegend::Update(float dt) {
    if (!FadeLegend(*this, dt)) {
        delete this;
        return;
    }
    expansion = StepLegendExpansion(expansion, open, dt);
}

void HudSymbolLegend::Draw() {
    const HudScreen* screen = owner();
    if (screen == nullptr || alpha * expansion < 0.0001f) return;
    float ax = left, ay = top;
    SlideLegendPoint(*screen, alpha, ax, ay);
    std::string texts[9];
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    float wMax = 0.0f;
    for (int32_t i = 0; i < 9; ++i) {
        texts[i] = RowText(data_, kSymbolRows[i].text);
        wMax = std::max(wMax, MeasureVecFontText(font, texts[i], kTextSize));
    }
    const float w = wMax + kTextColumn;
    const float e = expansion;
    // Closed, the rows lie their whole width to the left and 288 (eight row pitches) higher; both
    // offsets shrink to 0 as the legend opens.
    const float x = ax - (1.0f - e) * w;
    const float y = ay - (1.0f - e) * 288.0f;
    const auto frameAlpha = static_cast<uint32_t>(std::floor(e * alpha * 115.2f + 0.5f));
    // The frame is pinned to the layout's top left corner and only its far corner follows the
    // rows. 330 is the last row's offset 288, its icon's 32 and the corner margin 10.
    DrawHudRoundedRect(0.0f, 0.0f, x + w + kCornerMargin + kFrameMargin, y + 330.0f + kFrameMargin, 12u,
                       kFrameRim, kFrameFringe, 8, frameAlpha << 24, true);
    const uint32_t colour = White(alpha * e);
    for (int32_t i = 0; i < 9; ++i)
        DrawRow(StdTextures.MapInfosTexture, kSymbolRows[i], texts[i], x,
                y + kRowPitch * static_cast<float>(i), colour);
    FlushHudBatch();
}

}  // namespace bm
