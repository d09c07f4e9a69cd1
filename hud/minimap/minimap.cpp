/*
 * Keeps the state behind the minimap up to date: the render target and its size, the sorted road
 * list, the smoothed zoom and angle, and the lap or progress display. Reset builds what lasts for
 * a race and sets the starting values; Update then reads one frame from the source and moves the
 * values towards what that frame asks for. The calculations are free functions without state of
 * their own, so they can be called without an element. The description is shared with the caller,
 * and Reset writes the item extents into it.
 */
#include "hud/minimap/minimap.h"

#include <algorithm>
#include <cmath>

#include "gfx/formats.h"
#include "gfx/render_device.h"
#include "gfx/textures.h"
#include "hud/minimap/minimap_symbols.h"
#include "roads/road_net.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

// The curve's point at t (one coordinate).
float HermiteAt(const HermiteSegment& c, int i, float t) {
    const float p0 = c.p0[i], p1 = c.p1[i], t0 = c.t0[i], t1 = c.t1[i];
    // The cubic in nested form: t = 0 gives p0 and t = 1 gives p1. With p0 = 0, p1 = 10 and both
    // tangents 0, t = 0.5 gives 5.
    return p0 + t * (t0 + t * (3.0f * (p1 - p0) - 2.0f * t0 - t1 + t * (2.0f * (p0 - p1) + t0 + t1)));
}

// The ground box of a curve: its ends and the turning points of x and z.
void GroundBounds(const HermiteSegment& c, float& minX, float& maxX, float& minZ, float& maxZ) {
    float lo[2] = {c.p0[0], c.p0[2]};
    float hi[2] = {c.p0[0], c.p0[2]};
    for (int k = 0; k < 2; ++k) {
        // Slot 0 of the box is x and slot 1 is z; the height, coordinate 1, plays no part.
        const int i = k == 0 ? 0 : 2;
        auto take = [&](float t) {
            // Turning points outside the piece do not count. Written as a negation, the test also
            // drops a NaN.
            if (!(t >= 0.0f && t <= 1.0f)) return;
            const float v = HermiteAt(c, i, t);
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        };
        take(1.0f);
        // dp/dt = a t^2 + b t + c
        const float p0 = c.p0[i], p1 = c.p1[i], t0 = c.t0[i], t1 = c.t1[i];
        // The ends alone can miss a bulge. With p0 = p1 = 0, t0 = 4 and t1 = -4, a is 0, b is -8
        // and cc is 4, so the curve turns at t = 0.5, where it reaches 1.
        const float a = 3.0f * (2.0f * (p0 - p1) + t0 + t1);
        const float b = 2.0f * (3.0f * (p1 - p0) - 2.0f * t0 - t1);
        const float cc = t0;
        // The slope is practically linear here, and the quadratic formula would divide by almost
        // zero.
        if (std::fabs(a) < 1e-12f) {
            if (std::fabs(b) > 1e-12f) take(-cc / b);
        } else {
            const float d = b * b - 4.0f * a * cc;
            if (d >= 0.0f) {
                const float s = std::sqrt(d);
                take((-b + s) / (2.0f * a));
                take((-b - s) / (2.0f * a));
            }
        }
    }
    minX = lo[0];
    maxX = hi[0];
    minZ = lo[1];
    maxZ = hi[1];
}

bool HasTrack(const MinimapFrame& f) {
    return f.track != nullptr && f.track->loaded();
}

}  // namespace

int32_t MinimapTargetEdge(float pixels) {
    const float p = std::ceil(std::fabs(pixels));
    // 0 stands for no usable size, and CreateResources then makes no target. The negated test
    // sends NaN the same way before the cast to an integer.
    if (!(p < 8192.0f)) return 0;
    // 100 pixels give 219 / 16 = 13 and so 208, a margin of 8; 102 pixels also give 208, with the
    // smallest margin of 4.
    return ((2 * static_cast<int32_t>(p) + 19) / 16) * 16;
}

float MinimapHeading(float fx, float fz) {
    // Also catches a zero vector, which would otherwise divide by zero below.
    if (std::fabs(fx) < 0.0001f) return fz >= 0.0f ? 0.0f : kPi;
    // acos covers just half a turn, so the sign of fx picks the side: (1, 0) gives pi / 2 and (-1,
    // 0) gives 3 pi / 2. The clamp keeps rounding from pushing the argument outside acos's domain.
    const float h = std::acos(std::clamp(fz / std::sqrt(fx * fx + fz * fz), -1.0f, 1.0f));
    return fx < 0.0f ? kTwoPi - h : h;
}

// Shifts the angle by a full turn when the error exceeds half a turn, then shrinks the error. From
// 6.2 towards 0.1 the angle becomes about -0.083; with angleErrMul 0.1, one second leaves a tenth
// of the error, about 0.082. The result can therefore lie slightly outside 0 ... 2 pi. Because of
// the power of dt, two half steps towards a fixed heading equal one whole step.
float StepMinimapAngle(float angle, float heading, float angleErrMul, float dt) {
    if (angle > heading + kPi) {
        angle -= kTwoPi;
    } else if (angle < heading - kPi) {
        angle += kTwoPi;
    }
    return heading + (angle - heading) * std::pow(angleErrMul, dt);
}

float MinimapZoomTarget(const MapDescription& d, float minZoom, float maxZoom, float speed) {
    float f = 0.0f;
    const float range = d.maxZoomSpeed - d.minZoomSpeed;
    if (range > 0.0f) {
        f = std::clamp((speed - d.minZoomSpeed) / range, 0.0f, 1.0f);
    } else {
        // Equal speeds: no range to blend over, the zoom steps at that speed.
        f = speed >= d.maxZoomSpeed ? 1.0f : 0.0f;
    }
    return minZoom + (maxZoom - minZoom) * f;
}

int32_t MinimapTrackPercent(const MinimapFrame& f, int32_t mode) {
    if (!HasTrack(f)) return 0;
    float p = 0.0f;
    if (mode == 2) {
        const float length = f.track->RoadLength;
        // The distance counts in lap 1 only; lap 0 shows 0 and any other lap shows 100.
        if (f.carLap == 1) {
            p = length > 0.0f ? std::floor(f.lapDistance / length * 100.0f) : 0.0f;
        } else {
            p = f.carLap != 0 ? 100.0f : 0.0f;
        }
    } else if (mode == 3) {
        // Progress is measured between the two segments, not from the track's beginning: with the
        // start at 200, the finish at 1200 and the car at 455, it is 25.
        const float start = SegmentDistanceOf(*f.track, f.startSegment);
        const float finish =
            f.finishSegment >= 0 ? SegmentDistanceOf(*f.track, f.finishSegment) : f.track->RoadLength;
        // A finish on the start has no way to go: nothing done yet.
        p = finish != start ? std::floor((f.trackDistance - start) * 100.0f / (finish - start)) : 0.0f;
    }
    // A car before the start gives a negative share, which shows as 0.
    if (!(p > 0.0f)) return 0;
    return static_cast<int32_t>(std::min(p, 100.0f));
}

// The longer side of the image gets the full size and the other keeps the proportion: size 50 with
// a texture 0.5 wide and 0.25 high gives 50 by 25. Since size and texRect are not changed,
// repeating this at each reset gives the same result.
void ComputeMapItemExtents(MapDescription& d) {
    for (MapItem& item : d.items) {
        if (!(item.size > 0.0f)) continue;
        const float l = item.texRect[0], t = item.texRect[1], r = item.texRect[2], b = item.texRect[3];
        float w = std::fabs(r - l), h = std::fabs(b - t);
        if ((b - t) * (r - l) < 0.0f) std::swap(w, h);  // the image lies turned a quarter
        const float m = std::max(w, h);
        if (m > 0.0f) {
            item.extentX = item.size * w / m;
            item.extentY = item.size * h / m;
        } else {
            item.extentX = item.extentY = 0.0f;
        }
    }
}

std::vector<MapRoadEntry> CollectMapRoads(const RoadNet& roads) {
    struct Keyed {
        float key;
        MapRoadEntry entry;
    };
    std::vector<Keyed> keyed;
    const std::span<const RoadSegment> segments = roads.segments();
    keyed.reserve(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const RoadSegment& s = segments[i];
        if (s.subKind < 0) continue;
        Keyed k;
        k.key = HermiteAt(s.curve, 1, 0.5f);
        // In layer 0 a higher sub-kind sorts as if it lay lower. At the same height of 5,
        // sub-kinds 0 and 3 get the keys 5 and 2, so sub-kind 3 comes first in the list.
        if (s.layer == 0) k.key -= static_cast<float>(s.subKind);
        k.entry.segment = static_cast<int32_t>(i);
        GroundBounds(s.curve, k.entry.minX, k.entry.maxX, k.entry.minZ, k.entry.maxZ);
        keyed.push_back(k);
    }
    // Stable, so roads with equal keys keep the order of the road net.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<MapRoadEntry> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed)
        out.push_back(k.entry);
    return out;
}

HudMinimap::HudMinimap(MapDescription* desc, const HudElementData* data, MinimapSource* source,
                       float zoomScale)
    : desc_(desc), data_(data), source_(source) {
    tag = kHudTagMinimap;
    if (desc_ != nullptr) {
        // The scaled range is kept in the element; the description keeps its own values.
        minZoom = desc_->minZoom * zoomScale;
        maxZoom = desc_->maxZoom * zoomScale;
    }
}

HudMinimap::~HudMinimap() {
    ReleaseResources();
}

void HudMinimap::ReleaseResources() {
    RefCounted::Release(mapSurface_);
    RefCounted::Release(mapTexture_);
    // Cleared so that a later release does not give up the same references twice.
    mapSurface_ = nullptr;
    mapTexture_ = nullptr;
}

void HudMinimap::CreateResources() {
    ReleaseResources();
    targetWidth = targetHeight = 0;
    const HudScreen* screen = owner();
    if (desc_ == nullptr || screen == nullptr) return;
    const MapDescription& d = *desc_;
    const float refW = d.referenceRect[2] - d.referenceRect[0];
    const float refH = d.referenceRect[3] - d.referenceRect[1];
    // Layout units become screen units here, and unitScaleX and unitScaleY turn those into pixels.
    // An element 100 wide over a reference of 200 gives 0.5; a mask 160 wide is then 80 units, or
    // 120 pixels at a scale of 1.5, and the target becomes 256 wide.
    const float sx = refW != 0.0f ? (right - left) / refW : 0.0f;
    const float sy = refH != 0.0f ? (bottom - top) / refH : 0.0f;
    const float w = std::fabs((d.maskPosition[2] - d.maskPosition[0]) * sx) * screen->unitScaleX;
    const float h = std::fabs((d.maskPosition[3] - d.maskPosition[1]) * sy) * screen->unitScaleY;
    targetWidth = MinimapTargetEdge(w);
    targetHeight = MinimapTargetEdge(h);
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || targetWidth <= 0 || targetHeight <= 0) return;
    mapTexture_ =
        device->CreateTexture(static_cast<uint32_t>(targetWidth), static_cast<uint32_t>(targetHeight), 1,
                              kFormatA8R8G8B8 | kFormatSrgbBit, ResourceUsage::RenderTarget, nullptr, 0);
    if (mapTexture_ != nullptr) mapSurface_ = mapTexture_->GetRenderTargetSurface(0);
    // A texture without its surface is dropped again, so the two exist together or not at all.
    if (mapSurface_ == nullptr) ReleaseResources();
}

void HudMinimap::Reset() {
    HudElement::Reset();
    const MinimapFrame* frame = source_ != nullptr ? &source_->Read(view()) : nullptr;
    roads_.clear();
    if (frame != nullptr && frame->roads != nullptr) roads_ = CollectMapRoads(*frame->roads);
    CreateResources();
    // Starts fully zoomed out; Update eases it towards the zoom for the car's speed.
    zoom = maxZoom;
    angle = 0.0f;
    infoMode = shownLap = lapCount = percent = 0;
    infoAlpha = lapBlendTimer = 0.0f;
    if (desc_ == nullptr) return;
    ComputeMapItemExtents(*desc_);
    if (desc_->hasInfo && frame != nullptr) {
        // Passing false keeps the first lap shown from starting a lap blend, and the display
        // begins fully visible instead of fading in.
        infoMode = InfoModeOf(*frame, false);
        if (infoMode != 0) infoAlpha = 1.0f;
    }
}

// Besides returning the mode, this refreshes the members that mode displays: the laps for mode 1,
// the percentage for modes 2 and 3.
int32_t HudMinimap::InfoModeOf(const MinimapFrame& f, bool lapChanges) {
    if (!HasTrack(f)) return 0;
    int32_t mode = 3;
    if (f.track->closed) mode = f.laps > 1 ? 1 : 2;
    if (mode == 1) {
        lapCount = f.laps;
        // After the last lap the count stays at the total: lap 4 of 3 shows as 3.
        const int32_t lap = std::min(f.carLap, lapCount);
        // Has to compare before shownLap is overwritten, or no change would be seen.
        if (lapChanges && lap != shownLap && desc_ != nullptr) lapBlendTimer = desc_->lapBlendTime;
        shownLap = lap;
    } else {
        percent = MinimapTrackPercent(f, mode);
    }
    return mode;
}

void HudMinimap::Update(float dt) {
    const HudScreen* screen = owner();
    if (screen == nullptr || source_ == nullptr || desc_ == nullptr) return;
    const MinimapFrame& f = source_->Read(view());
    // 1. The fade.
    StepFade(*screen, f.shown, dt);
    // Once faded out, a hidden element deletes itself; no member may be touched afterwards, hence
    // the immediate return.
    if (hidden && alpha == 0.0f) {
        delete this;
        return;
    }
    const MapDescription& d = *desc_;
    // 2. The zoom follows the speed.
    const float target = MinimapZoomTarget(d, minZoom, maxZoom, f.carSpeed);
    // zoomErrMul is the share of the error left after a second: at 0.25, half a second leaves half
    // of it.
    zoom = target + (zoom - target) * std::pow(d.zoomErrMul, dt);
    // 3. and 4. The heading, the short way round.
    angle = StepMinimapAngle(angle, MinimapHeading(f.carForward[0], f.carForward[2]), d.angleErrMul, dt);
    // 5. The info display.
    if (!d.hasInfo) {
        infoMode = 0;
        return;
    }
    // Counts down before InfoModeOf runs, so a blend started in this frame keeps its full time.
    lapBlendTimer = std::max(0.0f, lapBlendTimer - dt);
    const int32_t mode = f.raceFinished ? 0 : InfoModeOf(f, true);
    if (infoMode == 0) infoMode = mode;
    if (mode == infoMode) {
        infoAlpha = std::min(infoAlpha + dt, 1.0f);
    } else {
        // A different mode does not replace the one on show at once. The old one fades first,
        // taking a second from full alpha, and infoMode returns to 0 so that a later update can
        // take the new mode.
        infoAlpha -= dt;
        if (infoAlpha <= 0.0f) {
            infoAlpha = 0.0f;
            infoMode = 0;
        }
    }
}

}  // namespace bm
