// The minimap's Draw: the render pass into its target (the roads by layer,
// the navigation route, the race track around the car, the symbols and the
// markers) and the composition on the HUD (background, the map through the
// mask, overlay, the arrows at the rim and the info display).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "gfx/render_device.h"
#include "gfx/shaders.h"
#include "gfx/textures.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_element_data.h"
#include "hud/minimap/minimap.h"
#include "hud/minimap/minimap_camera.h"
#include "hud/minimap/minimap_symbols.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "roads/road_net.h"
#include "roads/road_state.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

// A curve cut into n segments needs n + 1 pairs, one at each end of every segment.
constexpr int32_t kStripPairs = kMapMaxSegments + 1;
constexpr uint32_t kClearColourOnly = 0;  // the device's clear kind of the colour alone

// Quad k of a strip of pairs: (2k, 2k+2, 2k+1) and (2k+1, 2k+2, 2k+3).
constexpr std::array<uint16_t, 6 * kMapMaxSegments> MakeStripIndices() {
    // Neighbouring quads share a pair, so each quad moves on by 2 vertices and 6 indices: quad 1
    // is (2, 4, 3) and (3, 4, 5). One table serves every strip length, since a shorter strip uses
    // just the front of it.
    std::array<uint16_t, 6 * kMapMaxSegments> idx{};
    for (int k = 0; k < kMapMaxSegments; ++k) {
        const auto b = static_cast<uint16_t>(2 * k);
        idx[static_cast<size_t>(6 * k + 0)] = b;
        idx[static_cast<size_t>(6 * k + 1)] = static_cast<uint16_t>(b + 2);
        idx[static_cast<size_t>(6 * k + 2)] = static_cast<uint16_t>(b + 1);
        idx[static_cast<size_t>(6 * k + 3)] = static_cast<uint16_t>(b + 1);
        idx[static_cast<size_t>(6 * k + 4)] = static_cast<uint16_t>(b + 2);
        idx[static_cast<size_t>(6 * k + 5)] = static_cast<uint16_t>(b + 3);
    }
    return idx;
}
constexpr std::array<uint16_t, 6 * kMapMaxSegments> kStripIndices = MakeStripIndices();

// A strip of up to 17 vertex pairs on the ground; a vertex's x and y are the
// world's x and z (the map's shader rows put y into z).
class Strip {
public:
    // The side vector points to the strip's right; the left vertex takes uLeft and the right one
    // uRight. A pair that arrives when the strip is full is dropped, so a longer run has to call
    // Draw with keepLast in between.
    void Add(float x, float z, float sideX, float sideZ, float halfWidth, const SplineDef& s, float v,
             uint32_t colour) {
        if (count_ >= kStripPairs) return;
        HudVertex& l = vertices_[static_cast<size_t>(2 * count_)];
        HudVertex& r = vertices_[static_cast<size_t>(2 * count_ + 1)];
        l = HudVertex{x - sideX * halfWidth, z - sideZ * halfWidth, 0.0f, colour, s.uLeft, v, 0.0f, 0.0f};
        r = HudVertex{x + sideX * halfWidth, z + sideZ * halfWidth, 0.0f, colour, s.uRight, v, 0.0f, 0.0f};
        ++count_;
    }
    int32_t count() const { return count_; }
    bool full() const { return count_ >= kStripPairs; }
    // Draws the pairs (nothing below two) and keeps the last one as the
    // first of the next strip when asked.
    void Draw(TextureBase* texture, bool keepLast) {
        if (count_ >= 2) {
            const auto quads = static_cast<size_t>(count_ - 1);
            DrawHudMesh(texture, std::span<const uint16_t>(kStripIndices.data(), 6 * quads),
                        std::span<const HudVertex>(vertices_.data(), 2 * quads + 2), true);
        }
        // After 17 pairs, 16 quads have been drawn and the last pair moves to the front, so the
        // next strip begins exactly where this one ended.
        if (keepLast && count_ > 0) {
            vertices_[0] = vertices_[static_cast<size_t>(2 * count_ - 2)];
            vertices_[1] = vertices_[static_cast<size_t>(2 * count_ - 1)];
            count_ = 1;
        } else {
            count_ = 0;
        }
    }

private:
    std::array<HudVertex, 2 * kStripPairs> vertices_{};
    int32_t count_ = 0;
};

void CurvePoint(const HermiteSegment& c, float t, float p[3], float d[3]) {
    HermitePoint(c, t, p);
    HermiteTangent(c, t, d);
}

// Leaves out the height, so that a sloping road is not narrowed on the map.
float GroundLength(const float d[3]) {
    return std::sqrt(d[0] * d[0] + d[2] * d[2]);
}

// The pair of a curve point: across the ground direction of the tangent.
void AddCurvePair(Strip& strip, const float p[3], const float d[3], const SplineDef& s, float v) {
    // A tangent with no ground part has no direction, so the pair then faces +z instead of
    // dividing by 0. For a road along +z the side passed on is (1, 0), towards +x.
    const float g = GroundLength(d);
    const float dx = g > 0.0f ? d[0] / g : 0.0f, dz = g > 0.0f ? d[2] / g : 1.0f;
    // Left of the direction is (-dz, dx).
    strip.Add(p[0], p[2], dz, -dx, s.width * 0.5f, s, v, 0xFFFFFFFFu);
}

bool Usable(const SplineDef* s) {
    // A strip of no width has no texture scale along it.
    return s != nullptr && s->width > 0.0f;
}

// What one Draw hands to its passes. It holds references, so it must not outlive the description,
// frame and camera of that call.
struct PassContext {
    const MapDescription& d;
    const MinimapFrame& f;
    const MinimapCamera& cam;
    TextureBase* texture;
    float zoomFraction;
    float angle;
};

void DrawRoads(const PassContext& c, std::span<const MapRoadEntry> roads) {
    if (c.f.roads == nullptr || c.d.segments <= 0) return;
    const std::span<const RoadSegment> segments = c.f.roads->segments();
    for (const MapRoadEntry& e : roads) {
        if (!(e.maxX > c.cam.minX && e.minX < c.cam.maxX && e.maxZ > c.cam.minZ && e.minZ < c.cam.maxZ))
            continue;
        if (e.segment < 0 || static_cast<size_t>(e.segment) >= segments.size()) continue;
        const RoadSegment& s = segments[static_cast<size_t>(e.segment)];
        const SplineDef* style = c.d.RoadStyle(s.layer, s.subKind);
        if (!Usable(style)) continue;
        // Longer roads get more pieces: with 16 segments a length of 100 gives 0.4 * 16, rounded
        // down to 6, and from about 500 on the full 16. The limit of a million keeps the cast
        // within int32_t. With fewer than 4 segments a very short road comes to 0 pieces and is
        // not drawn.
        const float pieces = std::floor((s.length * 0.0015f + 0.25f) * static_cast<float>(c.d.segments));
        const int32_t n = std::clamp(static_cast<int32_t>(std::min(pieces, 1.0e6f)), 0, c.d.segments);
        if (n <= 0) continue;
        Strip strip;
        float v = 1.0f;
        float previous = 0.0f;
        for (int32_t i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            float p[3], d[3];
            CurvePoint(s.curve, t, p, d);
            const float g = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // The mean of the two tangent lengths over n approximates the length of the piece,
            // height included. Scaled by the u range over the width, it keeps the image's
            // proportions: at width 8 and u from 0 to 0.5, 16 units of road move v by 1.
            if (i > 0)
                v -= (previous + g) * (style->uRight - style->uLeft) * 0.5f /
                     (style->width * static_cast<float>(n));
            previous = g;
            AddCurvePair(strip, p, d, *style, v);
        }
        strip.Draw(c.texture, false);
    }
}

// Draws the navigation path link by link, cut at the car and at the goal. v runs on from one drawn
// link to the next so that the pattern joins at the nodes; a link outside the view resets it to 0.
void DrawRoute(const PassContext& c) {
    const NaviDisplayPath* navi = c.f.navi;
    if (navi == nullptr || c.f.roads == nullptr || navi->count <= 0) return;
    const SplineDef& style = c.d.splineDefs[kMapPathHintStyle];
    const int32_t S = c.d.segments;
    if (!Usable(&style) || S <= 0) return;
    const RoadNet& net = *c.f.roads;
    const int32_t count = std::min(navi->count, static_cast<int32_t>(navi->links.size()));
    float v = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t linkIndex = navi->links[static_cast<size_t>(i)];
        if (linkIndex < 0 || linkIndex >= net.linkCount()) continue;
        const RoadLink& link = net.links()[static_cast<size_t>(linkIndex)];
        if (link.segment < 0 || link.segment >= net.segmentCount()) continue;
        const RoadSegment& s = net.segments()[static_cast<size_t>(link.segment)];
        float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
        {
            float p[3];
            // The box to compare with the view comes from nine points of the curve: its start and
            // t = 1/8 to 1.
            minX = maxX = s.curve.p0[0];
            minZ = maxZ = s.curve.p0[2];
            for (int k = 1; k <= 8; ++k) {
                HermitePoint(s.curve, static_cast<float>(k) / 8.0f, p);
                minX = std::min(minX, p[0]);
                maxX = std::max(maxX, p[0]);
                minZ = std::min(minZ, p[2]);
                maxZ = std::max(maxZ, p[2]);
            }
        }
        if (!(maxX >= c.cam.minX && minX <= c.cam.maxX && maxZ >= c.cam.minZ && minZ <= c.cam.maxZ)) {
            v = 0.0f;
            continue;
        }
        // A copy, because ReverseHermite changes the curve it is given and the segment belongs to
        // the road net. A link that does not leave from the segment's start node runs against it,
        // and the parameters turn with the curve: 0.3 becomes 0.7.
        HermiteSegment curve = s.curve;
        const bool reversed = link.fromNode != s.startNode;
        float tStart = navi->carParameter, tEnd = navi->goalParameter;
        if (reversed) {
            ReverseHermite(curve);
            tStart = 1.0f - tStart;
            tEnd = 1.0f - tEnd;
        }
        // Just the first link is cut at the car and just the last at the goal; a path of one link
        // is cut at both ends.
        const MapRouteRange range = RouteLinkRange(i == 0 ? tStart : 0.0f, i == count - 1 ? tEnd : 1.0f, S);
        const float ta = range.ta, tb = range.tb;
        const int32_t k0 = range.k0, k1 = range.k1;
        Strip strip;
        float previousT = 0.0f, previousG = 0.0f;
        for (int32_t k = k0; k <= k1; ++k) {
            // The clamp moves the outer grid steps onto the cuts. For 0.3 to 0.7 with S = 8, k
            // runs from 2 to 6 and t is 0.3, 0.375, 0.5, 0.625 and 0.7. The steps are therefore
            // uneven, and the length above v uses t - previousT rather than 1/S.
            const float t = std::clamp(static_cast<float>(k) / static_cast<float>(S), ta, tb);
            float p[3], d[3];
            CurvePoint(curve, t, p, d);
            const float g = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (k > k0)
                v -= (t - previousT) * (previousG + g) * 0.5f * (style.uRight - style.uLeft) / style.width;
            previousT = t;
            previousG = g;
            AddCurvePair(strip, p, d, style, v);
        }
        strip.Draw(c.texture, false);
        // Keeps the fraction alone, -2.3 becoming 0.7, so v stays small on a long route while a
        // repeating texture continues unchanged.
        v -= std::floor(v);
    }
}

// White with the given alpha, rounded down: 0.5 gives 127.
uint32_t WithAlpha(float a) {
    const auto byte = static_cast<uint32_t>(std::clamp(std::floor(a * 255.0f), 0.0f, 255.0f));
    return (byte << 24) | 0x00FFFFFFu;
}

// The samples of one half of the track marker from the car's sample:
// backwards (step -2) or forwards (step 2), each handed to visit.
template <typename Visit>
void WalkTrackHalf(const MapDescription& d, const TrackRoads& track, int32_t start, int32_t step,
                   Visit&& visit) {
    const SplineDef& style = d.splineDefs[kMapTrackMarkerStyle];
    const int32_t n = std::min(track.count, static_cast<int32_t>(track.segments.size()));
    if (n <= 0 || !(style.width > 0.0f)) return;
    const float opaque = step < 0 ? d.roadDrawBehind : d.roadDrawDist;
    const float fade = step < 0 ? d.roadFadeIn : d.roadFadeOut;
    const float vScale = (style.uRight - style.uLeft) / style.width;
    // The walk takes every second sample, so the start is made even: 7 becomes 6. Both halves
    // begin at this same sample with alpha 1 and v 0, which joins them at the car.
    int32_t index = std::clamp(start, 0, n - 1) & ~1;
    float covered = 0.0f, a = 1.0f, v = 0.0f;
    visit(TrackMarkerSample{index, a, v});
    bool fading = opaque <= 0.0f;
    // A closed track is walked at most once round.
    for (int32_t guard = 0; guard <= n / 2 + 2; ++guard) {
        int32_t next = index + step;
        float extra = 0.0f;
        if (next < 0 || next >= n) {
            if (track.closed) {
                next += next < 0 ? n : -n;
                extra = track.RoadLength;
            } else {
                // An open track goes once to its end and stops there.
                const int32_t end = next < 0 ? 0 : n - 1;
                if (index == end) break;
                next = end;
            }
        }
        // The distance is positive in both directions. RoadLength makes up for the wrap of a
        // closed track: with a length of 1000, stepping forwards from 990 to 5 gives 5 - 990 +
        // 1000 = 15.
        const float distance = step < 0
                                   ? SegmentDistanceOf(track, index) - SegmentDistanceOf(track, next) + extra
                                   : SegmentDistanceOf(track, next) - SegmentDistanceOf(track, index) + extra;
        covered += distance;
        // v falls backwards and rises forwards, so the texture runs one way through the car's
        // sample.
        v += (step < 0 ? -distance : distance) * vScale;
        if (!fading && covered >= opaque) fading = true;
        // The step that reaches the opaque length already fades by its whole distance. With 100
        // opaque, a fade of 50 and samples 20 apart, alpha is 1 up to 80, then 0.6 at 100, 0.2 at
        // 120 and 0 at 140. A fade of 0 drops it to 0 at once.
        if (fading) a = fade > 0.0f ? std::max(0.0f, a - distance / fade) : 0.0f;
        visit(TrackMarkerSample{next, a, v});
        index = next;
        // The sample with alpha 0 has been visited before the stop, so the strip fades out to
        // nothing instead of ending in a visible edge.
        if (a <= 0.0f) break;
    }
}

void DrawTrackHalf(const PassContext& c, int32_t start, int32_t step) {
    const TrackRoads& track = *c.f.track;
    const SplineDef& style = c.d.splineDefs[kMapTrackMarkerStyle];
    Strip strip;
    WalkTrackHalf(c.d, track, start, step, [&](const TrackMarkerSample& sample) {
        const TrackSegment& s = track.segments[static_cast<size_t>(sample.segment)];
        // The plus side takes uRight: the strip's left is the minus side.
        strip.Add(s.position[0], s.position[2], s.SideAxis(0), s.SideAxis(2), style.width * 0.5f, style,
                  sample.v, WithAlpha(sample.alpha));
        // The marker may have more samples than a strip holds; drawing here, before the next Add,
        // keeps that sample from being dropped.
        if (strip.full()) strip.Draw(c.texture, true);
    });
    strip.Draw(c.texture, false);
}

void DrawTrack(const PassContext& c) {
    if (c.f.track == nullptr || !c.f.track->loaded()) return;
    const SplineDef& style = c.d.splineDefs[kMapTrackMarkerStyle];
    if (!Usable(&style)) return;
    const int32_t n = std::min(c.f.track->count, static_cast<int32_t>(c.f.track->segments.size()));
    if (n <= 0) return;
    const int32_t start = std::clamp(c.f.trackSegment, 0, n - 1) & ~1;
    DrawTrackHalf(c, start, -2);
    DrawTrackHalf(c, start, 2);
}

}  // namespace

// Turns the two ends of the route on a link into an ordered range within 0 to 1 and the grid steps
// around it, k0 rounded down and k1 up. k1 is at least k0, so an empty range on a grid step yields
// a single pair, which draws nothing.
MapRouteRange RouteLinkRange(float ta, float tb, int32_t segments) {
    MapRouteRange r;
    if (ta > tb) std::swap(ta, tb);
    r.ta = std::clamp(ta, 0.0f, 1.0f);
    r.tb = std::clamp(tb, 0.0f, 1.0f);
    const auto s = static_cast<float>(segments);
    r.k0 = std::max(0, static_cast<int32_t>(std::floor(r.ta * s)));
    r.k1 = std::max(r.k0, std::min(segments, static_cast<int32_t>(std::ceil(r.tb * s))));
    return r;
}

// Runs the same walk that DrawTrackHalf draws from, but stores the samples in out. The result
// counts the samples stored; those that do not fit are dropped and not counted.
int32_t TrackMarkerHalf(const MapDescription& d, const TrackRoads& track, int32_t start, int32_t step,
                        std::span<TrackMarkerSample> out) {
    size_t n = 0;
    WalkTrackHalf(d, track, start, step, [&](const TrackMarkerSample& sample) {
        if (n < out.size()) out[n++] = sample;
    });
    return static_cast<int32_t>(n);
}

// Renders the map into its own target and then composes it on the HUD. The order matters: the
// layout gives the viewport, the viewport the camera's half-pixel terms, and the same camera
// serves the pass and the arrows. The batch is flushed before the target changes and before it
// changes back, so queued geometry lands where it was meant to. The device state changed for the
// pass is set again before ComposeMinimap.
void HudMinimap::Draw() {
    const HudScreen* screen = owner();
    if (alpha == 0.0f || screen == nullptr || desc_ == nullptr || source_ == nullptr) return;
    const MapDescription& d = *desc_;
    const MinimapFrame& f = source_->Read(view());
    // The slide of a fading map, away from the screen's centre.
    float l = left, t = top, r = right, b = bottom;
    if (alpha < 1.0f) {
        const float cx = (left + right - screen->layoutWidth) * 0.5f;
        const float cy = (top + bottom - screen->layoutHeight) * 0.5f;
        const float len = std::sqrt(cx * cx + cy * cy);
        if (len > 0.000001f) {
            // The map moves 100 * (1 - alpha)^2 units along the line from the screen's centre: 25
            // at alpha 0.5, or 18.75 in split screen. Dividing by len makes the direction unit
            // length; a map at the very centre has none and stays put.
            const float k = (1.0f - alpha) * (1.0f - alpha) * 100.0f * (f.splitScreen ? 0.75f : 1.0f) / len;
            l += cx * k;
            r += cx * k;
            t += cy * k;
            b += cy * k;
        }
    }
    MinimapLayout lay;
    lay.alphaByte = static_cast<uint32_t>(std::floor(alpha * 255.0f + 0.5f));
    const float refW = d.referenceRect[2] - d.referenceRect[0];
    const float refH = d.referenceRect[3] - d.referenceRect[1];
    // Scale and offset lay the description's reference rectangle onto the slid element:
    // referenceRect[0] lands on l and referenceRect[2] on r. An empty reference gives scale 0
    // instead of a division by 0.
    lay.sx = refW != 0.0f ? (r - l) / refW : 0.0f;
    lay.sy = refH != 0.0f ? (b - t) / refH : 0.0f;
    lay.ox = l - d.referenceRect[0] * lay.sx;
    lay.oy = t - d.referenceRect[1] * lay.sy;
    lay.mask[0] = d.maskPosition[0] * lay.sx + lay.ox;
    lay.mask[1] = d.maskPosition[1] * lay.sy + lay.oy;
    lay.mask[2] = d.maskPosition[2] * lay.sx + lay.ox;
    lay.mask[3] = d.maskPosition[3] * lay.sy + lay.oy;
    // 0 at minZoom and 1 at maxZoom; an empty zoom range counts as 1.
    const float zoomFraction = maxZoom > minZoom ? (zoom - minZoom) / (maxZoom - minZoom) : 1.0f;
    RenderDevice* device = CurrentRenderDevice;
    if (mapSurface_ == nullptr || device == nullptr) return;

    // The render target's viewport: twice the mask's pixels and a pixel
    // around them.
    lay.px0 = std::floor(lay.mask[0] * screen->unitScaleX) - 1.0f;
    lay.py0 = std::floor(lay.mask[1] * screen->unitScaleY) - 1.0f;
    const float px1 = std::ceil(lay.mask[2] * screen->unitScaleX) + 1.0f;
    const float py1 = std::ceil(lay.mask[3] * screen->unitScaleY) + 1.0f;
    // A mask from pixel 20.4 to 120.2 widens to 19 and 122, so the viewport is 206 wide. The clamp
    // keeps it within the target and at least 1 pixel in size.
    const float vpW = std::clamp(2.0f * (px1 - lay.px0), 1.0f, static_cast<float>(targetWidth));
    const float vpH = std::clamp(2.0f * (py1 - lay.py0), 1.0f, static_cast<float>(targetHeight));
    lay.targetWidth = static_cast<float>(targetWidth);
    lay.targetHeight = static_cast<float>(targetHeight);

    MinimapCameraInputs in;
    in.angle = angle;
    in.zoom = zoom;
    in.carX = f.carPosition[0];
    in.carZ = f.carPosition[2];
    in.carPosInMap[0] = d.carPosInMap[0];
    in.carPosInMap[1] = d.carPosInMap[1];
    in.viewAngle = d.viewAngle;
    in.drawMargin = d.drawMargin;
    in.viewportWidth = vpW;
    in.viewportHeight = vpH;
    const MinimapCamera cam = BuildMinimapCamera(in);

    // The pass into the target.
    FlushHudBatch();
    const Viewport keptViewport = device->GetViewport();
    // The reference obtained here is released at the end of the pass, after the surface has been
    // bound again.
    DepthSurface* keptDepth = device->GetBoundDepthSurface();
    device->SetDepthSurface(nullptr);
    device->PushRenderTarget(mapSurface_);
    const Viewport vp{0, 0, static_cast<uint32_t>(vpW), static_cast<uint32_t>(vpH), 0.0f, 1.0f};
    device->SetViewport(vp);
    // Done before the texture is bound, so if that fails the map still shows its plain background
    // colour rather than the last frame.
    device->ClearViewport(kClearColourOnly, d.bgColor, 1.0f);
    TextureBase* mapArt = StdTextures.MapTexture;
    if (BindHudTexture(mapArt)) {
        device->SetBlendState(SharedStates.BlendAlphaKeepMaxAlpha);
        float rows[16];
        MinimapShaderRows(cam, rows);
        // From here MatHUD takes ground coordinates instead of HUD units, until
        // SetHudMaterialLayout sets the HUD's own layout again.
        SetVertexShaderConstant(device, "MatHUD", rows, 4);
        const PassContext c{d, f, cam, mapArt, zoomFraction, angle};
        // Later calls paint over earlier ones: the roads lie at the bottom, then the route, the
        // track and the symbols.
        DrawRoads(c, roads_);
        DrawRoute(c);
        DrawTrack(c);
        DrawMapSymbols(d, f, cam, mapArt, zoomFraction, angle);
        FlushHudBatch();
    }
    device->SetBlendState(SharedStates.BlendAlpha);
    device->PopRenderTarget();
    device->SetDepthSurface(keptDepth);
    RefCounted::Release(keptDepth);
    // Set after the pop, when the former target is bound again and the kept viewport fits it.
    device->SetViewport(keptViewport);
    SetHudMaterialLayout(*screen);

    ComposeMinimap(d, f, cam, lay, *screen, mapTexture_, *this, data_);
}

}  // namespace bm
