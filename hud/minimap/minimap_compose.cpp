/*
 * Lays the rendered map on the HUD from back to front: background, map cut by the mask, overlay,
 * rim arrows and info display. ComposeMinimap runs the sequence, and the helpers above it place
 * their parts with the scale and offset in MinimapLayout, which the caller must have filled
 * together with the target's pixel origin. The camera has to be the one the map was rendered with,
 * or the arrows would not match the picture. The batch is flushed after the arrows and again after
 * the info display.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "camera/hud_screen.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_element_data.h"
#include "hud/minimap/minimap_symbols.h"
#include "render/std_textures.h"

namespace bm {
namespace {

// The UI text columns of the info display's captions.
constexpr int32_t kLapsCaption = 542;
constexpr int32_t kProgressCaption = 543;

struct Mapped {
    float x0, y0, x1, y1;
};

// Takes a left, top, right, bottom rectangle from the description's coordinates to the HUD's. With
// sx 0.5 and ox 10, an x of 40 becomes 30.
Mapped MapRect(const MinimapLayout& lay, const float r[4]) {
    return Mapped{r[0] * lay.sx + lay.ox, r[1] * lay.sy + lay.oy, r[2] * lay.sx + lay.ox,
                  r[3] * lay.sy + lay.oy};
}

// Rounds the fade to steps of 1/256 before scaling the colour's alpha: 0.3 becomes 77/256.
uint32_t FadedText(uint32_t colour, float f) {
    const float k = std::floor(f * 256.0f + 0.5f) / 256.0f;
    return ScaleColourAlpha(colour, k);
}

// Mixes the four bytes one by one, alpha included, so the channel order does not matter. k = 0
// gives a and k = 1 gives b; bytes 0 and 255 at k = 0.25 give 64.
uint32_t BlendColour(uint32_t a, uint32_t b, float k) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFFu),
                    cb = static_cast<float>((b >> shift) & 0xFFu);
        const float c = std::clamp(std::floor(ca * (1.0f - k) + cb * k + 0.5f), 0.0f, 255.0f);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

void DrawArrow(const MapDescription& d, const MinimapCamera& cam, const MinimapLayout& lay,
               const MinimapTarget& target, float elementAlpha) {
    if (!(target.visibility > 0.0f)) return;
    const MapItem& item = d.item(target.arrow);
    if (item.color == 0) return;
    float dir[2];
    if (!MinimapArrowDirection(cam, d.arrowRadius, target.x, target.z, dir)) return;
    // The mask's height scales both axes, so the arrows keep to a circle even where the mask is
    // not square. At a height of 200, an arrowAtRadius of 0.45 puts the arrow 90 units out for a
    // direction of length 1.
    const float h = lay.mask[3] - lay.mask[1];
    const float cx = (lay.mask[0] + lay.mask[2]) * 0.5f + dir[0] * d.arrowAtRadius * h;
    const float cy = (lay.mask[1] + lay.mask[3]) * 0.5f + dir[1] * d.arrowAtRadius * h;
    // The image's top edge points outwards: the symbol's corners with the
    // direction as its forward axis, right of it p = (-d.y, d.x).
    MapSymbol s;
    s.item = &item;
    s.x = cx;
    s.z = cy;
    s.extent = MapExtent{-item.extentX * h * 0.5f, item.extentX * h * 0.5f, -item.extentY * h * 0.5f,
                         item.extentY * h * 0.5f};
    float c[4][2], uv[4][2];
    // On the screen (y down) the right of d is (-d.y, d.x): the symbol's
    // ground formula with the forward axis (d.x, -d.y), mirrored back in y.
    s.dirX = dir[0];
    s.dirZ = -dir[1];
    s.z = -cy;
    MapSymbolCorners(s, c, uv);
    for (auto& corner : c)
        corner[1] = -corner[1];
    // A target that fades with the map takes both factors, 0.5 and 0.5 giving 0.25; any other
    // ignores the element's alpha and follows its own visibility.
    float share = 1.0f;
    if (target.fadesWithMap) {
        if (target.visibility < 1.0f || elementAlpha < 1.0f) share = target.visibility * elementAlpha;
    } else if (target.visibility < 1.0f) {
        share = target.visibility;
    }
    const uint32_t colour = share < 1.0f ? ScaleColourAlpha(item.color, share) : item.color;
    DrawHudQuadCorners(c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1], c[3][0], c[3][1], uv[0][0],
                       uv[0][1], uv[1][0], uv[1][1], uv[2][0], uv[2][1], uv[3][0], uv[3][1], colour,
                       StdTextures.MapTexture, true);
}

uint32_t AlignFlags(int32_t align) {
    return align == 1 ? kVecTextCentre : align == 2 ? kVecTextRight : kVecTextLeft;
}

void DrawInfo(const MapDescription& d, const MinimapLayout& lay, const HudMinimap& e,
              const HudElementData* data) {
    const float f = e.infoAlpha * e.alpha;
    const auto imageAlpha = static_cast<uint32_t>(std::clamp(std::floor(f * 255.0f + 0.5f), 0.0f, 255.0f));
    const Mapped bg = MapRect(lay, d.infoBgPosition);
    DrawHudQuad(StdTextures.Map2Texture, (imageAlpha << 24) | 0x00FFFFFFu, bg.x0, bg.y0, bg.x1, bg.y1,
                d.infoBgCoords[0], d.infoBgCoords[1], d.infoBgCoords[2], d.infoBgCoords[3], true);
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    // Without data the caption stays empty and is skipped; the numbers below are still drawn.
    const std::string caption =
        data != nullptr ? data->UiText(e.infoMode == 1 ? kLapsCaption : kProgressCaption) : std::string();
    if (!caption.empty())
        DrawVecTextShadowed(font, caption, d.textPosition[0] * lay.sx + lay.ox,
                            d.textPosition[1] * lay.sy + lay.oy, d.textSize * lay.sy,
                            FadedText(d.textColor, f), AlignFlags(d.textAlign), true);
    char t1[32], t2[32];
    if (e.infoMode == 1) {
        std::snprintf(t1, sizeof t1, "%i", e.shownLap);
        std::snprintf(t2, sizeof t2, "/%i", e.lapCount);
        const float x = d.lapCountPosition[0] * lay.sx + lay.ox;
        const float y = d.lapCountPosition[1] * lay.sy + lay.oy;
        // w1 is measured unscaled and multiplied by sx where it is used, while w2 is already in
        // HUD units. Taking lapSize1 even during the blend keeps the layout from shifting as the
        // number changes size.
        const float w1 = MeasureVecFontText(font, t1, d.lapSize1);
        const float w2 = MeasureVecFontText(font, t2, d.lapCountSize * lay.sy);
        // xs is where the lap count starts; the lap number stands at lapOffset from it. The
        // default ends the pair at x, align 0 starts it there and 1 centres it. With x 100, sx 1,
        // w1 20, w2 30 and an offset of -5, align 0 gives xs 125: the number covers 100 to 120 and
        // the count 125 to 155.
        float xs = x - w2;
        if (d.lapCountAlign == 0) {
            xs = x + (w1 - d.lapOffset[0]) * lay.sx;
        } else if (d.lapCountAlign == 1) {
            xs = x + (w1 - d.lapOffset[0]) * lay.sx * 0.5f - w2 * 0.5f;
        }
        DrawVecTextShadowed(font, t2, xs, y, d.lapCountSize * lay.sy, FadedText(d.lapCountColor, f), 0, true);
        float size = d.lapSize1;
        uint32_t colour = d.lapColor1;
        if (d.lapBlendTime > 0.0f) {
            // A timer at lapBlendTime gives lapSize2 and lapColor2, a timer at 0 the first size
            // and colour. The number is drawn around its centre, so it changes size in place.
            const float k = std::clamp(e.lapBlendTimer / d.lapBlendTime, 0.0f, 1.0f);
            size = d.lapSize2 * k + d.lapSize1 * (1.0f - k);
            colour = BlendColour(d.lapColor1, d.lapColor2, k);
        }
        DrawVecTextShadowed(font, t1, xs + (d.lapOffset[0] - w1 * 0.5f) * lay.sx,
                            y + (d.lapOffset[1] - d.lapSize1 * 0.5f) * lay.sy, size * lay.sy,
                            FadedText(colour, f), kVecTextCentre | kVecTextMiddle, true);
    } else {
        std::snprintf(t1, sizeof t1, "%i%%", e.percent);
        DrawVecTextShadowed(font, t1, d.percentPosition[0] * lay.sx + lay.ox,
                            d.percentPosition[1] * lay.sy + lay.oy, d.percentSize * lay.sy,
                            FadedText(d.percentColor, f), AlignFlags(d.percentAlign), true);
    }
    FlushHudBatch();
}

}  // namespace

void ComposeMinimap(const MapDescription& d, const MinimapFrame& f, const MinimapCamera& cam,
                    const MinimapLayout& lay, const HudScreen& screen, TextureBase* map,
                    const HudMinimap& element, const HudElementData* data) {
    const uint32_t white = (lay.alphaByte << 24) | 0x00FFFFFFu;
    TextureBase* art = StdTextures.Map2Texture;
    // 1. The background.
    const Mapped bg = MapRect(lay, d.bgPosition);
    DrawHudQuad(art, white, bg.x0, bg.y0, bg.x1, bg.y1, d.bgCoords[0], d.bgCoords[1], d.bgCoords[2],
                d.bgCoords[3], true);
    // 2. The map through the mask: the target was rendered at twice the
    // pixels, so it is read at half.
    const float* m = lay.mask;
    // From HUD units to screen pixels to the target's texture coordinates. px0 lies a pixel
    // outside the mask, so a mask edge on a whole pixel reads at texel 2, not 0. The divisor is
    // the whole target, not the viewport rendered into.
    auto u = [&](float x) { return (x * screen.unitScaleX - lay.px0) * 2.0f / lay.targetWidth; };
    auto v = [&](float y) { return (y * screen.unitScaleY - lay.py0) * 2.0f / lay.targetHeight; };
    const HudVertex quad[4] = {{m[0], m[1], 0.0f, white, u(m[0]), v(m[1]), 0.0f, 0.0f},
                               {m[2], m[1], 0.0f, white, u(m[2]), v(m[1]), 0.0f, 0.0f},
                               {m[0], m[3], 0.0f, white, u(m[0]), v(m[3]), 0.0f, 0.0f},
                               {m[2], m[3], 0.0f, white, u(m[2]), v(m[3]), 0.0f, 0.0f}};
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 2, 1, 3};
    SetHudMask(art, m[0], m[1], m[2], m[3], d.maskCoords[0], d.maskCoords[1], d.maskCoords[2],
               d.maskCoords[3]);
    DrawHudMesh(map, kQuad, quad, false);
    // The mask is shared HUD state and has to be cleared before the overlay and the arrows, which
    // are not meant to be cut by it.
    SetHudMask(nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // 3. The overlay.
    if (d.hasOverlay) {
        const Mapped o = MapRect(lay, d.overlayPosition);
        DrawHudQuad(art, white, o.x0, o.y0, o.x1, o.y1, d.overlayCoords[0], d.overlayCoords[1],
                    d.overlayCoords[2], d.overlayCoords[3], true);
    }
    // The arrows of the targets beyond the circle.
    for (const MinimapTarget& target : f.targets)
        DrawArrow(d, cam, lay, target, element.alpha);
    FlushHudBatch();
    // Mode 0 shows nothing, 1 the laps and any other value the percentage.
    if (d.hasInfo && element.infoMode != 0) DrawInfo(d, lay, element, data);
}

}  // namespace bm
