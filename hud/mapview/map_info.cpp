/*
 * Draws the information layer of the map view: a band along the track, a band along the navigation
 * route, icons, and name labels. Toggle and Refresh only set flags; Update turns these into three
 * fades, and Draw multiplies them with the element's alpha. Both Update and Draw read the current
 * frame from the source and derive a zoom from the camera height, which sizes icons and labels and
 * decides when location names appear. World positions go through Projector to layout coordinates,
 * and the bands are collected in Band and drawn in batches.
 */
#include "hud/mapview/map_info.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "camera/hud_screen.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "render/std_textures.h"
#include "roads/hermite.h"
#include "roads/road_net.h"
#include "roads/road_state.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

// Indexed by the value of MapInfoIcon, so the rows must keep the order of that enum. Each row
// holds a texture rectangle as u0, v0, u1, v1 and the two sizes that DrawMark blends by zoom.
constexpr MapInfoIconStyle kIcons[kMapInfoIconCount] = {
    {{0.125f, 0.5f, 0.25f, 1.0f}, 40.0f, 60.0f},   // Player
    {{0.125f, 0.0f, 0.25f, 0.5f}, 30.0f, 45.0f},   // Opponent
    {{0.75f, 0.0f, 0.875f, 0.5f}, 30.0f, 45.0f},   // Police Car
    {{0.375f, 0.5f, 0.5f, 1.0f}, 40.0f, 60.0f},    // Mission Location
    {{0.5f, 0.5f, 0.625f, 1.0f}, 30.0f, 45.0f},    // Repairpoint
    {{0.25f, 0.5f, 0.375f, 1.0f}, 40.0f, 60.0f},   // Changepoint
    {{0.5f, 0.0f, 0.625f, 0.5f}, 40.0f, 60.0f},    // location kind 2
    {{0.375f, 0.0f, 0.5f, 0.5f}, 40.0f, 60.0f},    // Waypoint (Drive)
    {{0.25f, 0.0f, 0.375f, 0.5f}, 40.0f, 60.0f},   // Waypoint (Stop)
    {{0.625f, 0.0f, 0.75f, 0.5f}, 40.0f, 60.0f},   // Navigation Target
    {{0.625f, 0.5f, 0.75f, 1.0f}, 40.0f, 60.0f}};  // map target

constexpr float kTrackBandHalf = 80.0f;
// Bands and icons share one texture: the track band uses u from 0 to 0.09375, the route band goes
// on from there to 0.125, and the icons begin at 0.125.
constexpr float kTrackBandU = 0.09375f;
constexpr float kRouteBandHalf = 50.0f;
constexpr float kRouteBandU0 = 0.09375f;
constexpr float kRouteBandU1 = 0.125f;
constexpr int32_t kBandQuads = 64;
// Steps over a whole road segment; a partly driven one uses only the steps that touch its range.
constexpr int32_t kRouteSamples = 16;

// Turns a world point into layout coordinates. The matrix has its translation in elements 12 to 15
// and is only pointed to, so the frame it comes from must outlive the projector.
struct Projector {
    const float* m;
    float width;
    float height;
    // False behind the camera.
    bool operator()(const float p[3], float& x, float& y) const {
        const float cx = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const float cy = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        const float cw = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
        // Written as a negation so that a NaN is rejected as well. It also keeps the divisions
        // below away from 0.
        if (!(cw > 0.0f)) return false;
        x = (cx / cw + 1.0f) * 0.5f * width;
        // Screen y runs down: a projected y of 1 lands at 0, the top edge, and -1 at the full
        // height.
        y = (0.5f - cy / cw * 0.5f) * height;
        return true;
    }
};

// Quad q of a band: (2q, 2q+2, 2q+1) and (2q+1, 2q+2, 2q+3).
constexpr std::array<uint16_t, 6 * kBandQuads> MakeBandIndices() {
    // Quad 1, for example, gets 2, 4, 3 and 3, 4, 5, so it shares vertices 2 and 3 with quad 0.
    std::array<uint16_t, 6 * kBandQuads> idx{};
    for (int q = 0; q < kBandQuads; ++q) {
        const auto b = static_cast<uint16_t>(2 * q);
        const uint16_t quad[6] = {b,
                                  static_cast<uint16_t>(b + 2),
                                  static_cast<uint16_t>(b + 1),
                                  static_cast<uint16_t>(b + 1),
                                  static_cast<uint16_t>(b + 2),
                                  static_cast<uint16_t>(b + 3)};
        for (int k = 0; k < 6; ++k)
            idx[static_cast<size_t>(6 * q + k)] = quad[k];
    }
    return idx;
}
constexpr std::array<uint16_t, 6 * kBandQuads> kBandIndices = MakeBandIndices();

// Collects a strip of vertex pairs, left and right edge, in which each pair after the first closes
// one quad. count_ counts pairs, not vertices, and may reach kBandQuads + 1.
class Band {
public:
    explicit Band(TextureBase* texture) : texture_(texture) {}
    void Add(float x0, float y0, float x1, float y1, float u0, float u1, float v, uint32_t colour) {
        // Makes room if the caller has not emptied a full band. The cut is lost here, so a caller
        // with a long band checks full() itself and corrects its v, as DrawTrackBand does.
        if (count_ > kBandQuads) Draw(true);
        vertices_[static_cast<size_t>(2 * count_)] = HudVertex{x0, y0, 0.0f, colour, u0, v, 0.0f, 0.0f};
        vertices_[static_cast<size_t>(2 * count_ + 1)] = HudVertex{x1, y1, 0.0f, colour, u1, v, 0.0f, 0.0f};
        ++count_;
    }
    bool full() const { return count_ > kBandQuads; }
    // Draws the pairs; the last pair starts the next batch with its v cut to
    // its fraction (returned).
    float Draw(bool keepLast) {
        // A single pair spans no quad, so nothing is drawn for it.
        if (count_ >= 2) {
            const auto quads = static_cast<size_t>(count_ - 1);
            DrawHudMesh(texture_, std::span<const uint16_t>(kBandIndices.data(), 6 * quads),
                        std::span<const HudVertex>(vertices_.data(), 2 * quads + 2), true);
        }
        float cut = 0.0f;
        if (keepLast && count_ > 0) {
            // The last pair is repeated at the front so that the next batch joins on without a
            // gap. A v of 17.25 becomes 0.25 and 17 is returned; the caller has to subtract the
            // same amount from its running v. Removing whole texture repeats keeps v small without
            // shifting the pattern.
            vertices_[0] = vertices_[static_cast<size_t>(2 * count_ - 2)];
            vertices_[1] = vertices_[static_cast<size_t>(2 * count_ - 1)];
            cut = std::floor(vertices_[0].v);
            vertices_[0].v -= cut;
            vertices_[1].v -= cut;
            count_ = 1;
        } else {
            count_ = 0;
        }
        return cut;
    }

private:
    TextureBase* texture_;
    // One pair more than there are quads, since 64 quads need 65 pairs.
    std::array<HudVertex, 2 * (kBandQuads + 1)> vertices_{};
    int32_t count_ = 0;
};

uint32_t AlphaColour(float a) {
    // Rounds to the nearest byte, so 0.5 gives 128. The clamp keeps values outside 0 to 1 from
    // spilling into other bits.
    const auto byte = static_cast<uint32_t>(std::clamp(std::floor(a * 255.0f + 0.5f), 0.0f, 255.0f));
    return (byte << 24) | 0x00FFFFFFu;
}

void DrawTrackBand(const MapInfoFrame& f, const Projector& project, uint32_t colour) {
    if (f.track == nullptr || !f.track->loaded()) return;
    const TrackRoads& track = *f.track;
    const int32_t n = std::min(track.count, static_cast<int32_t>(track.segments.size()));
    // More than enough room for the thinned list; MapTrackBandPairs would drop pairs that don't
    // fit.
    std::vector<MapBandPair> pairs(static_cast<size_t>(n + 8));
    const int32_t count = MapTrackBandPairs(n, track.closed, pairs);
    const float k = MapTrackBandScale(track.RoadLength, track.closed);
    Band band(StdTextures.MapInfosTexture);
    float v = 0.0f, previous = 0.0f;
    const uint32_t alpha = colour >> 24;
    for (int32_t i = 0; i < count; ++i) {
        const MapBandPair& pair = pairs[static_cast<size_t>(i)];
        // The index n marks the closing pair of a circuit: it takes the position of record 0 but
        // the full track length as its distance, so v runs on instead of falling back to 0.
        const bool closing = pair.index >= n;
        const TrackSegment& s = track.segments[static_cast<size_t>(closing ? 0 : pair.index)];
        const float distance = closing ? track.RoadLength : s.distance;
        // The first pair's distance counts as 0.
        if (i > 0) v += (distance - previous) * k;
        previous = i == 0 ? 0.0f : distance;
        float a[3], b[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = s.position[c] - s.SideAxis(c) * kTrackBandHalf;
            b[c] = s.position[c] + s.SideAxis(c) * kTrackBandHalf;
        }
        float ax = 0, ay = 0, bx = 0, by = 0;
        // v has already moved on by this point, so the pattern stays in place along the track even
        // when a pair behind the camera is left out.
        if (!project(a, ax, ay) || !project(b, bx, by)) continue;
        // Fade counts quarters of the alpha: 2 of 4 turns an alpha of 255 into 127.
        const uint32_t pairColour =
            pair.fade >= 4 ? colour
                           : ((alpha * static_cast<uint32_t>(pair.fade) / 4u) << 24) | (colour & 0xFFFFFFu);
        band.Add(ax, ay, bx, by, 0.0f, kTrackBandU, v, pairColour);
        if (band.full()) v -= band.Draw(true);
    }
    band.Draw(false);
}

void DrawRouteBand(const MapInfoFrame& f, const Projector& project, uint32_t colour) {
    const NaviDisplayPath* navi = f.navi;
    if (navi == nullptr || f.roads == nullptr || navi->count <= 0) return;
    const RoadNet& net = *f.roads;
    const int32_t count = std::min(navi->count, static_cast<int32_t>(navi->links.size()));
    float v = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t linkIndex = navi->links[static_cast<size_t>(i)];
        if (linkIndex < 0 || linkIndex >= net.linkCount()) continue;
        const RoadLink& link = net.links()[static_cast<size_t>(linkIndex)];
        if (link.segment < 0 || link.segment >= net.segmentCount()) continue;
        // A copy, because ReverseHermite changes the curve and the road net must stay as it is.
        HermiteSegment curve = net.segments()[static_cast<size_t>(link.segment)].curve;
        const bool reversed = link.reversed != 0;
        // Only the first link is cut at the car and only the last at the goal; links in between
        // are drawn in full.
        float start = i == 0 ? navi->carParameter : 0.0f;
        float end = i == count - 1 ? navi->goalParameter : 1.0f;
        if (reversed) {
            ReverseHermite(curve);
            // Both parameters follow the segment's own direction, so they are mirrored along with
            // the curve: 0.3 becomes 0.7.
            if (i == 0) start = 1.0f - start;
            if (i == count - 1) end = 1.0f - end;
        }
        // Car and goal can lie on the same link in either order, and the clamp in the loop needs
        // start to be no greater than end.
        if (start > end) std::swap(start, end);
        start = std::clamp(start, 0.0f, 1.0f);
        end = std::clamp(end, 0.0f, 1.0f);
        // Rounds outwards to whole steps, and the clamp in the loop then pulls the end samples
        // back. A start of 0.3 begins at step 4, whose 0.25 is raised to 0.3, so the band starts
        // exactly at the car.
        const int32_t i0 = std::max(0, static_cast<int32_t>(std::floor(start * kRouteSamples)));
        const int32_t i1 =
            std::max(i0, std::min(kRouteSamples, static_cast<int32_t>(std::ceil(end * kRouteSamples))));
        // A new band for each link, so links are never joined to each other by a quad; only v
        // carries over.
        Band band(StdTextures.MapInfosTexture);
        float previousT = 0.0f, previousG = 0.0f;
        for (int32_t k = i0; k <= i1; ++k) {
            const float t = std::clamp(static_cast<float>(k) / kRouteSamples, start, end);
            float p[3], d[3];
            HermitePoint(curve, t, p);
            HermiteTangent(curve, t, d);
            const float g = std::sqrt(d[0] * d[0] + d[2] * d[2]);
            // The mean of the two ground speeds times the step in t approximates the length
            // covered. The factors make one texture repeat per 800 world units, and v falls along
            // the route.
            if (k > i0) v -= (t - previousT) * (g + previousG) * 0.005f * 0.125f;
            previousT = t;
            previousG = g;
            // The side offset is the ground tangent turned by a quarter and scaled to the half
            // width. Where the tangent has no ground length, the offset is 0 instead of a division
            // by 0.
            const float sx = g > 0.0f ? -d[2] / g * kRouteBandHalf : 0.0f;
            const float sz = g > 0.0f ? d[0] / g * kRouteBandHalf : 0.0f;
            const float a[3] = {p[0] + sx, p[1], p[2] + sz};
            const float b[3] = {p[0] - sx, p[1], p[2] - sz};
            float ax = 0, ay = 0, bx = 0, by = 0;
            if (!project(a, ax, ay) || !project(b, bx, by)) continue;
            band.Add(ax, ay, bx, by, kRouteBandU0, kRouteBandU1, v, colour);
        }
        band.Draw(false);
        // Keeps only the fraction, so a long route doesn't build up a large v: -2.3 becomes 0.7,
        // the same place in the pattern.
        v -= std::floor(v);
    }
}

void DrawMark(const MapInfoMark& mark, const Projector& project, float z, uint32_t colour) {
    float x = 0.0f, y = 0.0f;
    if (!project(mark.position, x, y)) return;
    const MapInfoIconStyle& s = MapInfoIconStyleOf(mark.icon);
    // Zoom 0 gives the far size and zoom 1 the near size; with 40 and 60, a zoom of 0.5 gives a
    // side of 50.
    const float side = (1.0f - z) * s.far + z * s.near;
    const float h = side * 0.5f;
    const float* r = s.texRect;
    const float len = std::sqrt(mark.forwardX * mark.forwardX + mark.forwardZ * mark.forwardZ);
    if (!mark.turned || std::fabs(mark.forwardX) < 1e-4f || !(len > 0.0f)) {
        DrawHudQuad(StdTextures.MapInfosTexture, colour, x - h, y - h, x + h, y + h, r[0], r[1], r[2], r[3],
                    true);
        return;
    }
    // The icon's up along the car's forward axis (world z up the screen).
    const float ux = mark.forwardX / len * h, uy = -mark.forwardZ / len * h;
    // The up vector turned by a quarter: a car heading along +x has up (h, 0) and right (0, h),
    // with screen y running down.
    const float rx = -uy, ry = ux;
    DrawHudQuadCorners(x - rx - ux, y - ry - uy, x + rx - ux, y + ry - uy, x + rx + ux, y + ry + uy,
                       x - rx + ux, y - ry + uy, r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3], colour,
                       StdTextures.MapInfosTexture, true);
}

void DrawLabel(const MapInfoLabel& label, const Projector& project, float z, float a) {
    float x = 0.0f, y = 0.0f;
    if (label.text.empty() || !project(label.position, x, y)) return;
    const auto byte = static_cast<uint32_t>(std::clamp(std::floor(a * 255.0f + 0.5f), 0.0f, 255.0f));
    if (byte == 0) return;
    // Long names are cut to 63 bytes.
    const std::string_view text(label.text.data(), std::min<size_t>(label.text.size(), 63));
    const float h = MapInfoLabelHeight(z);
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    // The black copy goes first and slightly down and to the right, so the white text drawn next
    // lies on top of its shadow.
    DrawVecFontText(font, text, x + 0.0125f * h, y + 0.0125f * h, h, byte << 24, 0.025f * h,
                    kVecTextCentre | kVecTextMiddle, true);
    DrawVecFontText(font, text, x, y, h, (byte << 24) | 0x00FFFFFFu, 0.0f, kVecTextCentre | kVecTextMiddle,
                    true);
}

}  // namespace

float MapInfoLabelHeight(float zoom) {
    // Runs from 12 at zoom 0 to 18 at zoom 1, so 0.75 gives 16.5.
    return (1.0f - zoom) * 12.0f + zoom * 18.0f;
}

const MapInfoIconStyle& MapInfoIconStyleOf(MapInfoIcon icon) {
    // A value outside the enum gets the first or last style instead of reading past the table.
    const auto i = std::clamp(static_cast<int32_t>(icon), 0, kMapInfoIconCount - 1);
    return kIcons[i];
}

// Gives 1 with the camera at its lowest and 0 at its highest. With limits of 100 and 16383, a
// height of 8241.5 gives 0.5, and heights outside the limits are clamped. Equal limits would
// divide by 0 and count as fully zoomed in.
float MapInfoZoom(const MapInfoFrame& f) {
    const float low = f.nearPlane + f.levelTop + 1.0f;
    const float high = f.levelBottom + 16384.0f - 1.0f;
    if (!(high != low)) return 1.0f;
    return std::clamp(1.0f - (f.cameraHeight - low) / (high - low), 0.0f, 1.0f);
}

// Picks the track records that become band pairs, about every second one, each with a fade from 0
// to 4. Records come out in ascending order, as the distance sums in DrawTrackBand need.
int32_t MapTrackBandPairs(int32_t n, bool closed, std::span<MapBandPair> out) {
    size_t count = 0;
    auto add = [&](int32_t index, int32_t fade) {
        // Pairs beyond the end of out are dropped and not counted, so the returned count never
        // exceeds its size.
        if (count < out.size()) out[count++] = MapBandPair{index, fade};
    };
    if (n < 2) return 0;
    if (closed) {
        for (int32_t i = 0; i < n; i += 2)
            add(i, 4);
        add(n, 4);  // the closing pair: the first record again, at the track's length
    } else if (n < 9) {
        // Too short for the fades at both ends: every even record and the last.
        for (int32_t i = 0; i < n; i += 2)
            add(i, 4);
        // With 6 records the loop gives 0, 2 and 4, and this adds 5 so that the band reaches the
        // end.
        if ((n - 1) % 2 != 0) add(n - 1, 4);
    } else {
        // A long open track fades in over its first three pairs and out over its last three. With
        // 12 records the list is 0, 2, 4, 6, 7, 9, 11 with fades 0, 2, 4, 4, 4, 2, 0.
        add(0, 0);
        add(2, 2);
        add(4, 4);
        for (int32_t i = 6; i <= n - 5; i += 2)
            add(i, 4);
        // The fade-out starts at n - 5, which the even steps miss when it is odd.
        if ((n - 5) % 2 != 0) add(n - 5, 4);
        add(n - 3, 2);
        add(n - 1, 0);
    }
    return static_cast<int32_t>(count);
}

float MapTrackBandScale(float length, bool closed) {
    constexpr float k = 0.00234375f;
    if (!closed || !(length > 0.0f)) return k;
    // On a circuit the scale is adjusted to a whole number of repeats, so the pattern meets itself
    // at the start. A length of 10000 would give 23.4375 repeats; it is rounded to 23, a scale of
    // 0.0023.
    return std::floor(length * k + 0.5f) / length;
}

HudMapInfo::HudMapInfo(MapInfoSource* source) : source_(source) {
    tag = kHudTagInfo;
}

void HudMapInfo::Reset() {
    HudElement::Reset();
    // The next Update sets the fades to their targets at once instead of moving towards them.
    snapFades = true;
}

// Steps through three states: nothing, overlay, overlay with names, and back to nothing. Further
// calls are ignored until Update has run, so one frame can't skip a state.
void HudMapInfo::Toggle() {
    if (toggledThisFrame) return;
    if (showNames) {
        showOverlay = false;
        showNames = false;
    } else {
        // Has to read showOverlay before the next line sets it; otherwise the names would come on
        // with the first step.
        showNames = showOverlay;
        showOverlay = true;
    }
    toggledThisFrame = true;
}

void HudMapInfo::Refresh(bool careerDone) {
    careerComplete = careerDone;
    snapFades = true;
}

void HudMapInfo::Update(float dt) {
    HudElement::Update(dt);
    if (hidden && alpha == 0.0f) {
        // The element removes itself once it has faded out after being hidden. No member may be
        // touched after this, hence the return, and it must have been created with new.
        delete this;
        return;
    }
    const float z = source_ != nullptr ? MapInfoZoom(source_->Read()) : 0.0f;
    // Location names need more than the names state: the camera must also be close enough for a
    // zoom above 0.75. Without a source the zoom is 0 and they stay off.
    const float targets[3] = {showOverlay ? 1.0f : 0.0f, showNames ? 1.0f : 0.0f,
                              showNames && z > 0.75f ? 1.0f : 0.0f};
    float* fades[3] = {&overlayFade, &namesFade, &locationNamesFade};
    for (int i = 0; i < 3; ++i) {
        // Outside a snap, each fade moves by 2 per second and stops at its target, so a full
        // change takes half a second.
        if (snapFades) {
            *fades[i] = targets[i];
        } else if (*fades[i] < targets[i]) {
            *fades[i] = std::min(*fades[i] + 2.0f * dt, targets[i]);
        } else {
            *fades[i] = std::max(*fades[i] - 2.0f * dt, targets[i]);
        }
    }
    snapFades = false;
    toggledThisFrame = false;
}

void HudMapInfo::Draw() {
    const HudScreen* screen = owner();
    if (screen == nullptr || source_ == nullptr || alpha <= 0.0f) return;
    const MapInfoFrame& f = source_->Read();
    const float z = MapInfoZoom(f);
    // Holds a pointer into the frame's matrix, which is why the frame is kept by reference for the
    // whole call.
    const Projector project{f.viewProjection, screen->layoutWidth, screen->layoutHeight};
    if (overlayFade > 0.0f) {
        const uint32_t colour = AlphaColour(alpha * overlayFade);
        DrawTrackBand(f, project, colour);
        DrawRouteBand(f, project, colour);
        // Marks come after the bands and so lie over them. Those flagged careerDoneOnly are left
        // out until Refresh reports the career as complete.
        for (const MapInfoMark& mark : f.marks)
            if (careerComplete || !mark.careerDoneOnly) DrawMark(mark, project, z, colour);
    }
    // Goes through the list backwards so that the first label is drawn last and ends up on top
    // where names overlap.
    for (auto label = f.labels.rbegin(); label != f.labels.rend(); ++label) {
        const float fade = label->location ? locationNamesFade : namesFade;
        if (fade > 0.0f) DrawLabel(*label, project, z, alpha * fade);
    }
    FlushHudBatch();
}

}  // namespace bm
