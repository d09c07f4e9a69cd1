/*
 * The shared base of the panels and the drawing helpers they use. A panel copies its order and
 * size from its description, runs its star animation in Update and leaves fading and placing to
 * the box. To draw, it maps the reference rectangle onto its current rectangle, then passes that
 * mapping to the frame and text helpers, which take positions in reference units. Colours carry
 * their alpha in the top byte, and the helpers scale that byte by the panel's fade.
 */
#include "hud/infobox/info_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/infobox/info_box.h"
#include "render/std_textures.h"

namespace bm {

// Keeps pointers into the descriptions, so these must outlive the panel.
HudInfoPanel::HudInfoPanel(uint32_t kind_, const InfoDescriptions& descriptions, InfoTable table)
    : kind(kind_), descriptions_(&descriptions), description_(&descriptions.panels[table]) {
    order = description_->order;
    width = description_->elementWidth;
    height = description_->elementHeight;
}

HudInfoPanel::~HudInfoPanel() {
    // Leaves the box's list by itself, so a panel may be deleted directly without leaving dangling
    // links.
    if (box != nullptr) box->Unlink(this);
}

// Restarts only the animation; the star count set by SetStars stays.
void HudInfoPanel::Reset(const InfoRaceValues& /*v*/) {
    starValue = 0.0f;
    starTimer = 0.0f;
}

void HudInfoPanel::Update(float dt, const InfoRaceValues& /*v*/) {
    // The stars wait until the panel is fully faded in. Once the timer runs, they go on even if
    // the alpha drops again.
    if (!starsShown || !(starTimer > 0.0f || alpha == 1.0f)) return;
    const float s = kInfoFadeSpeed * dt;
    const auto earned = static_cast<float>(starsEarned);
    // Moves towards the earned count from either side without overshooting, so a lowered count
    // takes stars away gradually.
    if (earned > starValue)
        starValue = std::min(starValue + s, earned);
    else
        starValue = std::max(starValue - s, earned);
    starTimer = std::min(starTimer + s, static_cast<float>(kInfoStars));
}

void HudInfoPanel::SetStars(int32_t count) {
    // The limit keeps the star animation within the positions a description holds.
    starsEarned = std::clamp(count, 0, kInfoStars);
    starsShown = true;
}

uint32_t HudInfoPanel::BaseColour() const {
    // A slot outside the table, such as a negative one, means the plain background.
    if (colourSlot >= 0 && colourSlot < kInfoColourSlots) return description_->bgColorMarked[colourSlot];
    return description_->bgColor;
}

uint32_t ScaleAlpha(uint32_t colour, float f) {
    const auto a = static_cast<float>(colour >> 24);
    // Rounds to the nearest step: alpha 128 at f = 0.5 becomes 64. The clamp turns a negative f,
    // as a panel that is still waiting has, into 0.
    const float scaled = std::clamp(std::floor(a * f + 0.5f), 0.0f, 255.0f);
    return (static_cast<uint32_t>(scaled) << 24) | (colour & 0x00FFFFFFu);
}

// t is the share of a: 1 gives a, 0 gives b. Channel values 200 and 100 at t = 0.25 give 50 + 75 =
// 125. The factor f applies to the alpha byte alone.
uint32_t LerpColour(uint32_t a, uint32_t b, float f, float t) {
    // A NaN blend (a zero-length blend of zero time) counts as the end of it.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto ca = static_cast<float>((a >> shift) & 0xFFu);
        const auto cb = static_cast<float>((b >> shift) & 0xFFu);
        const float g = shift == 24 ? f : 1.0f;
        const float c = std::clamp(std::floor((ca * t + cb * (1.0f - t)) * g + 0.5f), 0.0f, 255.0f);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

uint32_t PanelAlphaByte(float alpha) {
    return static_cast<uint32_t>(std::clamp(std::floor(alpha * 255.0f + 0.5f), 0.0f, 255.0f));
}

void FormatPanelTime(float seconds, char (&out)[32]) {
    // Cuts off rather than rounds: 83.456 seconds are 8345 hundredths and print as "1:23.45".
    // Negative times show as 0:00.00, and the upper bound keeps the casts to int in range.
    const double hundredths = std::floor(static_cast<double>(seconds) * 100.0);
    const auto h = static_cast<int64_t>(std::clamp(hundredths, 0.0, 2.0e9));
    std::snprintf(out, sizeof out, "%i:%02i.%02i", static_cast<int>(h / 6000),
                  static_cast<int>((h / 100) % 60), static_cast<int>(h % 100));
}

ReferenceMapping MapReference(const HudInfoPanel& panel) {
    const float* ref = panel.description().referenceRect;
    ReferenceMapping m;
    const float rw = ref[2] - ref[0], rh = ref[3] - ref[1];
    // An empty reference rectangle would divide by zero. The mapping returned here isn't marked
    // valid, and callers have to check that before drawing.
    if (rw == 0.0f || rh == 0.0f) return m;
    // Scale and offset per axis: a reference from 0 to 100 on a panel from 20 to 220 gives scale 2
    // and offset 20, so 50 lands on 120.
    m.sx = (panel.rect[2] - panel.rect[0]) / rw;
    m.ox = panel.rect[0] - ref[0] * m.sx;
    m.sy = (panel.rect[3] - panel.rect[1]) / rh;
    m.oy = panel.rect[1] - ref[1] * m.sy;
    m.valid = true;
    return m;
}

TextureBase* InfoTexture() {
    return StdTextures.HudInfosTexture;
}

void DrawPanelQuad(const ReferenceMapping& m, const float position[4], const float coords[4],
                   uint32_t colour) {
    DrawHudQuad(InfoTexture(), colour, m.X(position[0]), m.Y(position[1]), m.X(position[2]), m.Y(position[3]),
                coords[0], coords[1], coords[2], coords[3], true);
}

void DrawPanelBackground(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t colour) {
    const InfoPanelDescription& d = panel.description();
    DrawPanelQuad(m, d.bgPosition, d.bgCoords, colour);
}

void DrawPanelIcon(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t alphaByte) {
    const InfoPanelDescription& d = panel.description();
    // White with the panel's alpha, so the icon keeps the colours of its texture.
    if (d.hasIcon) DrawPanelQuad(m, d.iconPosition, d.iconCoords, (alphaByte << 24) | 0x00FFFFFFu);
}

namespace {

// A star's rectangle scaled by p about its centre.
void DrawStar(const ReferenceMapping& m, const float rect[4], const float coords[4], float p,
              uint32_t colour) {
    // This is the centre times (1 - p), which keeps the centre fixed: edges 10 and 30 at p = 0.5
    // give an offset of 10 and the new edges 15 and 25.
    const float cx = (rect[0] + rect[2]) * (1.0f - p) * 0.5f, cy = (rect[1] + rect[3]) * (1.0f - p) * 0.5f;
    const float r[4] = {rect[0] * p + cx, rect[1] * p + cy, rect[2] * p + cx, rect[3] * p + cy};
    DrawPanelQuad(m, r, coords, colour);
}

void DrawStarRow(const ReferenceMapping& m, const InfoPanelDescription& d, float value, const float coords[4],
                 uint32_t colour) {
    const float whole = std::floor(value);
    const float part = value - whole;
    const int32_t n = std::clamp(static_cast<int32_t>(whole), 0, kInfoStars);
    for (int32_t k = 0; k < n; ++k)
        DrawStar(m, d.starPosition[k], coords, 1.0f, colour);
    // The star in progress pops in: its scale is 2 at half way and settles at 1 as the part nears
    // 1, where the whole stars take over. The test on n keeps the index inside the array when all
    // the stars are out.
    if (n < kInfoStars && part > 0.0f)
        DrawStar(m, d.starPosition[n], coords, 7.0f * part - 6.0f * part * part, colour);
}

}  // namespace

void DrawPanelStars(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t alphaByte) {
    const InfoPanelDescription& d = panel.description();
    if (!d.hasStars) return;
    const uint32_t colour = (alphaByte << 24) | 0x00FFFFFFu;
    // The empty stars go first, so the earned ones cover them.
    DrawStarRow(m, d, panel.starTimer, d.starCoordsEmpty, colour);
    DrawStarRow(m, d, panel.starValue, d.starCoordsFull, colour);
}

void DrawPanelFrame(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t background) {
    const uint32_t a = PanelAlphaByte(panel.alpha);
    // Drawn from back to front; the panel's texts follow after this call.
    DrawPanelBackground(panel, m, background);
    DrawPanelIcon(panel, m, a);
    DrawPanelStars(panel, m, a);
}

void DrawPanelText(const InfoDescriptions& d, std::string_view text, float x, float y, float size,
                   uint32_t colour, uint32_t flags) {
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    if (d.textOutlineColor != 0) {
        const uint32_t a = colour >> 24;
        // The outline's alpha follows the cube of the text's, so it fades faster: text alpha 128
        // leaves 32 of 255 before the outline's own alpha is applied. The largest cube, 255 * 255
        // * 255, still fits in 32 bits.
        const uint32_t outlineAlpha = ((a * a * a / 65025u) * (d.textOutlineColor >> 24)) / 255u;
        const uint32_t outline = (std::min(outlineAlpha, 255u) << 24) | (d.textOutlineColor & 0x00FFFFFFu);
        DrawVecFontText(font, text, x, y, size, outline, d.textOutlineSizeRel * size, flags, true);
    }
    DrawVecFontText(font, text, x, y, size, colour, 0.0f, flags, false);
}

void DrawPanelTextAt(const InfoDescriptions& d, const InfoText& t, std::string_view text,
                     const ReferenceMapping& m, float f) {
    // The text size follows the vertical scale only, so a panel stretched in width doesn't enlarge
    // its text.
    DrawPanelText(d, text, m.X(t.position[0]), m.Y(t.position[1]), t.size * m.sy, ScaleAlpha(t.color, f),
                  static_cast<uint32_t>(std::clamp(t.align, 0, 2)));
}

void DrawValueAndCount(const InfoDescriptions& d, const InfoValueCount& p, std::string_view value,
                       std::string_view count, const ReferenceMapping& m, float f) {
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    float x = m.X(p.count.position[0]);
    const float y = m.Y(p.count.position[1]);
    // Measured at the unscaled size, so w1 is in reference units and is multiplied by m.sx below.
    // The count is measured at its scaled size and needs no factor.
    const float w1 = MeasureVecFontText(font, value, p.valueSize);
    const float countSize = p.count.size * m.sy;
    // Afterwards x is the left edge of the count. Align 0 puts the number's left edge at the
    // position, 1 centres number and count as a group, 2 puts the count's right edge there. With
    // align 0, scale 1, position 10, a number 30 wide and offset -2, the count starts at 42 and
    // the number spans 10 to 40.
    switch (p.count.align) {
        case 0:
            x += (w1 - p.valueOffset[0]) * m.sx;
            break;
        case 1:
            x += (w1 - p.valueOffset[0]) * m.sx * 0.5f;
            x -= MeasureVecFontText(font, count, countSize) * 0.5f;
            break;
        case 2:
            x -= MeasureVecFontText(font, count, countSize);
            break;
        default:
            break;
    }
    DrawPanelText(d, count, x, y, countSize, ScaleAlpha(p.count.color, f), kVecTextLeft);
    // The number is drawn about its centre, so half its width and height are taken off; the offset
    // thus marks its right and lower edge relative to the count's origin.
    DrawPanelText(d, value, x + (p.valueOffset[0] - w1 * 0.5f) * m.sx,
                  y + (p.valueOffset[1] - p.valueSize * 0.5f) * m.sy, p.valueSize * m.sy,
                  ScaleAlpha(p.valueColor, f), kVecTextCentre | kVecTextMiddle);
}

}  // namespace bm
