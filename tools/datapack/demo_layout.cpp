/*
 * Works out the whole plan of the scenario in one pass and then answers questions about it. The
 * constructor first lays the track: control points become a dense curve, the curve becomes evenly
 * spaced points, and these get headings, curvature, smoothed heights and a search grid. The
 * scenery follows, placed by track point number and by the finished ground. Heights run the same
 * way: the natural ground shapes the road, and the road then levels the ground near it. After
 * construction the public methods just read, so the order of the build steps is what matters when
 * changing them.
 */
#include "tools/datapack/demo_layout.h"

#include <algorithm>
#include <cmath>

#include "tools/datapack/pack_noise.h"

namespace bm::datapack {
namespace {

constexpr float kGridCell = 256.0f;
// 2 * 3072 / 256 gives 24 cells along each axis.
constexpr int32_t kGridSize = static_cast<int32_t>(2.0f * kDemoHalfExtent / kGridCell);

// The loop's shape: a kidney of eleven points (metres), driven from the
// long straight in the south towards +x, counter-clockwise seen from above.
constexpr float kControl[][2] = {{-150, -90}, {0, -105}, {150, -90},  {205, -20}, {180, 55},  {105, 88},
                                 {30, 72},    {-45, 92}, {-135, 100}, {-195, 45}, {-205, -35}};
constexpr int32_t kControlCount = static_cast<int32_t>(std::size(kControl));

// A point of the centripetal Catmull-Rom curve between p1 and p2.
void CatmullRom(const float* p0, const float* p1, const float* p2, const float* p3, float t, float out[2]) {
    // The knots are spaced by the square root of the distance between points, which is what makes
    // the curve centripetal and keeps it from looping where short and long spans meet. Two equal
    // neighbouring points would give equal knots and a division by zero in lerp.
    auto knot = [](float ti, const float* a, const float* b) {
        return ti + std::sqrt(std::hypot(b[0] - a[0], b[1] - a[1]));
    };
    const float t0 = 0.0f, t1 = knot(t0, p0, p1), t2 = knot(t1, p1, p2), t3 = knot(t2, p2, p3);
    const float tt = t1 + (t2 - t1) * t;
    auto lerp = [tt](const float* a, const float* b, float ta, float tb, float r[2]) {
        const float wa = (tb - tt) / (tb - ta), wb = (tt - ta) / (tb - ta);
        r[0] = wa * a[0] + wb * b[0];
        r[1] = wa * a[1] + wb * b[1];
    };
    float a1[2], a2[2], a3[2], b1[2], b2[2];
    // Repeated interpolation over ever wider knot spans: three points, then two, then the result.
    // At t = 0 it yields p1 and at t = 1 p2; p0 and p3 merely bend the curve.
    lerp(p0, p1, t0, t1, a1);
    lerp(p1, p2, t1, t2, a2);
    lerp(p2, p3, t2, t3, a3);
    lerp(a1, a2, t0, t2, b1);
    lerp(a2, a3, t1, t3, b2);
    lerp(b1, b2, t1, t2, out);
}

// Places beyond the map fall into the border cells. Filling and searching the grid both go through
// here, so they agree on the cell even out there.
int32_t GridIndex(float v) {
    return std::clamp(static_cast<int32_t>(std::floor((v + kDemoHalfExtent) / kGridCell)), 0, kGridSize - 1);
}

}  // namespace

// With the road at 0, an offset of 20 gives -0.3, 52 gives -0.6 and 96 gives -3.9. That leaves the
// shoulder's outer edge 0.1 above the levelled ground, which lies kRoadBed = 4 below the road. The
// side makes no difference, as the sign of the offset is dropped.
float SectionHeight(float road, float offset) {
    constexpr float kCamber = 0.6f;
    const float d = std::fabs(offset);
    if (d <= kCarriageway) return road - kCamber * d / kCarriageway;
    if (d <= kVerge) return road - kCamber;
    return road - kCamber - kShoulderDrop * (d - kVerge) / (kShoulder - kVerge);
}

const DemoLayout& DemoLayout::Get() {
    // Built at the first call; the language makes other threads wait until the constructor is
    // done.
    static const DemoLayout layout;
    return layout;
}

DemoLayout::DemoLayout() {
    // Must come first: the scenery reads the track, its centre and the search grid.
    BuildTrack();
    BuildScenery();
}

void DemoLayout::BuildTrack() {
    // The curve, densely, in game units.
    constexpr int32_t kDense = 200;
    std::vector<std::array<float, 2>> dense;
    for (int32_t i = 0; i < kControlCount; ++i) {
        float p[4][2];
        for (int32_t k = 0; k < 4; ++k) {
            // The four points around span i are i - 1 to i + 2, wrapped round the loop. Adding
            // kControlCount keeps the index from going negative at i = 0, k = 0, which picks point
            // 10.
            const float* c = kControl[(i + k - 1 + kControlCount) % kControlCount];
            p[k][0] = c[0] * 10.0f;
            p[k][1] = c[1] * 10.0f;
        }
        // The end of the span is left out, since the next span begins with it; a doubled point
        // would make a piece of zero length.
        for (int32_t k = 0; k < kDense; ++k) {
            std::array<float, 2> q;
            CatmullRom(p[0], p[1], p[2], p[3], static_cast<float>(k) / kDense, q.data());
            dense.push_back(q);
        }
    }
    // Equal steps along it.
    std::vector<double> length{0.0};
    // Runs one past the last point to add the closing piece, so length has one entry more than
    // dense and ends with the whole way round.
    for (size_t i = 1; i <= dense.size(); ++i) {
        const auto& a = dense[i - 1];
        const auto& b = dense[i % dense.size()];
        length.push_back(length.back() + std::hypot(static_cast<double>(b[0]) - static_cast<double>(a[0]),
                                                    static_cast<double>(b[1]) - static_cast<double>(a[1])));
    }
    const double total = length.back();
    // Rounded to a whole number of steps so that the loop closes without a short last one. The
    // true step, total / count, therefore differs slightly from kTrackSpacing, and the distances
    // and curvatures below use the true one.
    const auto count = static_cast<int32_t>(std::lround(total / static_cast<double>(kTrackSpacing)));
    std::vector<std::array<float, 2>> points;
    size_t j = 0;
    for (int32_t k = 0; k < count; ++k) {
        const double s = total * k / count;
        // s grows with k, so j moves forward through the curve once. s stays below total, which
        // keeps j + 1 within length.
        while (length[j + 1] < s)
            ++j;
        const auto& a = dense[j];
        const auto& b = dense[(j + 1) % dense.size()];
        const double f = (s - length[j]) / (length[j + 1] - length[j]);
        const auto f32 = static_cast<float>(f);
        points.push_back({a[0] + (b[0] - a[0]) * f32, a[1] + (b[1] - a[1]) * f32});
    }
    // The start on the long straight in the south.
    size_t start = 0;
    float best = 1e30f;
    for (size_t k = 0; k < points.size(); ++k) {
        const float d = std::hypot(points[k][0] + 500.0f, points[k][1] + 1000.0f);
        if (d < best) {
            best = d;
            start = k;
        }
    }
    // Point 0 is now the one nearest to (-500, -1000). The lamps, posts and houses are placed by
    // point number, so another start would move them.
    std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(start), points.end());

    const auto n = static_cast<int32_t>(points.size());
    track_.resize(points.size());
    const float step = static_cast<float>(total / count);
    for (int32_t i = 0; i < n; ++i) {
        TrackPoint& t = track_[static_cast<size_t>(i)];
        t.position[0] = points[static_cast<size_t>(i)][0];
        t.position[2] = points[static_cast<size_t>(i)][1];
        // The heading is taken across both neighbours, which centres it on the point and smooths
        // it.
        const auto& before = points[static_cast<size_t>((i + n - 1) % n)];
        const auto& after = points[static_cast<size_t>((i + 1) % n)];
        const float dx = after[0] - before[0], dz = after[1] - before[1];
        const float l = std::hypot(dx, dz);
        t.direction[0] = dx / l;
        t.direction[1] = dz / l;
        t.distance = step * static_cast<float>(i);
    }
    // A second loop, because the headings of both neighbours must be known first.
    for (int32_t i = 0; i < n; ++i) {
        const TrackPoint& a = track_[static_cast<size_t>((i + n - 1) % n)];
        const TrackPoint& b = track_[static_cast<size_t>((i + 1) % n)];
        // Heading grows turning right (towards +x from +z); left turns are
        // positive curvature.
        const float ha = std::atan2(a.direction[0], a.direction[1]);
        const float hb = std::atan2(b.direction[0], b.direction[1]);
        float turn = hb - ha;
        // Headings jump by a full circle at straight back (-z). From 3.1 to -3.1 the raw
        // difference is -6.2, which becomes a right turn of about 0.08.
        if (turn > 3.14159265f) turn -= 6.2831853f;
        if (turn < -3.14159265f) turn += 6.2831853f;
        // The two headings are two steps apart. A left curve of radius 450 turns by about -40 /
        // 450 over 40 units, giving +1 / 450.
        track_[static_cast<size_t>(i)].curvature = -turn / (2.0f * step);
    }
    // The road's height: the ground along it, smoothed three times over
    // 50 m, so that it rises and falls gently.
    std::vector<float> height(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        height[static_cast<size_t>(i)] = NaturalHeight(track_[static_cast<size_t>(i)].position[0],
                                                       track_[static_cast<size_t>(i)].position[2]);
    for (int pass = 0; pass < 3; ++pass) {
        // Averages go into a second array, so that a pass reads none of its own results.
        std::vector<float> smooth(height.size());
        for (int32_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int32_t k = -12; k <= 12; ++k)
                sum += height[static_cast<size_t>((i + k + n) % n)];
            smooth[static_cast<size_t>(i)] = sum / 25.0f;
        }
        height = smooth;
    }
    float sum[2] = {};
    for (int32_t i = 0; i < n; ++i) {
        track_[static_cast<size_t>(i)].position[1] = height[static_cast<size_t>(i)];
        sum[0] += track_[static_cast<size_t>(i)].position[0];
        sum[1] += track_[static_cast<size_t>(i)].position[2];
    }
    centre_[0] = sum[0] / static_cast<float>(n);
    centre_[1] = sum[1] / static_cast<float>(n);

    // The segments by grid cell, each in every cell within the blend
    // distance of it.
    grid_.assign(static_cast<size_t>(kGridSize * kGridSize), {});
    for (int32_t i = 0; i < n; ++i) {
        const TrackPoint& a = track_[static_cast<size_t>(i)];
        const TrackPoint& b = track_[static_cast<size_t>((i + 1) % n)];
        // A segment is entered in the cells its bounding box touches when grown by 516 units. A
        // lookup in a single cell is thus exact up to that distance, well beyond the 260 that
        // GroundHeight needs. Raising kBlendEnd widens this with it.
        const float reach = kBlendEnd + kGridCell;
        const int32_t x0 = GridIndex(std::min(a.position[0], b.position[0]) - reach);
        const int32_t x1 = GridIndex(std::max(a.position[0], b.position[0]) + reach);
        const int32_t z0 = GridIndex(std::min(a.position[2], b.position[2]) - reach);
        const int32_t z1 = GridIndex(std::max(a.position[2], b.position[2]) + reach);
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t x = x0; x <= x1; ++x)
                grid_[static_cast<size_t>(z * kGridSize + x)].push_back(i);
    }
}

// The heading turned by a quarter: driving towards +x, left is +z. The point must lie in 0 to n -
// 1; RoadPoint wraps its number before calling.
void DemoLayout::Left(int32_t point, float out[2]) const {
    const TrackPoint& t = track_[static_cast<size_t>(point)];
    out[0] = -t.direction[1];
    out[1] = t.direction[0];
}

float DemoLayout::OutsideSide(int32_t point) const {
    float left[2];
    Left(point, left);
    const TrackPoint& t = track_[static_cast<size_t>(point)];
    // Positive when the left vector points away from the mean of the track points. This goes by
    // the loop as a whole and not by the local bend, so where the kidney curves inwards it can
    // differ from the outside of that curve.
    const float away = left[0] * (t.position[0] - centre_[0]) + left[1] * (t.position[2] - centre_[1]);
    return away > 0.0f ? 1.0f : -1.0f;
}

// Point numbers wrap both ways, so -1 is the last point. The height is that of the track point
// whatever the offsets; SectionHeight gives the fall across the road.
void DemoLayout::RoadPoint(int32_t point, float offset, float along, float out[3]) const {
    const auto n = static_cast<int32_t>(track_.size());
    const TrackPoint& t = track_[static_cast<size_t>(((point % n) + n) % n)];
    float left[2];
    Left(((point % n) + n) % n, left);
    out[0] = t.position[0] + left[0] * offset + t.direction[0] * along;
    out[2] = t.position[2] + left[1] * offset + t.direction[1] * along;
    out[1] = t.position[1];
}

float DemoLayout::NaturalHeight(float x, float z) const {
    // Rolling meadow of about +-4 m, rising to hills of up to 20 m at the
    // edges of the map.
    float h = 22.0f * std::sin(x / 520.0f + 0.4f) * std::cos(z / 430.0f - 0.2f) +
              13.0f * std::sin((x * 0.6f + z) / 330.0f + 1.1f) + 6.0f * std::sin((x - z * 0.7f) / 170.0f);
    // The factor makes the hills begin nearer in z: at about 1770 units, against 2300 in x.
    const float edge = std::max(std::fabs(x), std::fabs(z) * 1.3f);
    const float hills = SmoothStep(2300.0f, 3000.0f, edge);
    h += hills * (140.0f + 60.0f * std::sin(x / 400.0f) * std::cos(z / 350.0f));
    return h;
}

DemoLayout::Nearest DemoLayout::NearestOnTrack(float x, float z) const {
    Nearest best;
    // The result then keeps segment -1 and distance 1e9, as it does when the cell lists no
    // segment. Callers must test for this before using the segment or the road height.
    if (std::fabs(x) > kDemoHalfExtent + kBlendEnd || std::fabs(z) > kDemoHalfExtent + kBlendEnd) return best;
    const auto n = static_cast<int32_t>(track_.size());
    for (const int32_t i : grid_[static_cast<size_t>(GridIndex(z) * kGridSize + GridIndex(x))]) {
        const TrackPoint& a = track_[static_cast<size_t>(i)];
        const TrackPoint& b = track_[static_cast<size_t>((i + 1) % n)];
        const float ex = b.position[0] - a.position[0], ez = b.position[2] - a.position[2];
        const float length2 = ex * ex + ez * ez;
        float t = ((x - a.position[0]) * ex + (z - a.position[2]) * ez) / length2;
        // Keeps the foot on the segment, so beyond its ends the distance is to the end point.
        t = std::clamp(t, 0.0f, 1.0f);
        const float px = a.position[0] + ex * t, pz = a.position[2] + ez * t;
        const float d = std::hypot(x - px, z - pz);
        if (d < best.distance) {
            best.distance = d;
            best.roadHeight = a.position[1] + (b.position[1] - a.position[1]) * t;
            best.segment = i;
            const float length = std::sqrt(length2);
            // The offset is measured square to the segment. Past a segment's end, on the outer
            // side of a bend, it can be smaller in size than the distance.
            best.offset = (-(ez / length) * (x - px) + (ex / length) * (z - pz));
        }
    }
    return best;
}

float DemoLayout::GroundHeight(float x, float z) const {
    const float natural = NaturalHeight(x, z);
    const Nearest near = NearestOnTrack(x, z);
    // Also catches the far default of 1e9, whose road height of 0 must not be blended in.
    if (near.distance >= kBlendEnd) return natural;
    // Under the road's surface, where the road and its shoulders lie on it.
    const float base = near.roadHeight - kRoadBed;
    return base + (natural - base) * SmoothStep(kLevelled, kBlendEnd, near.distance);
}

bool DemoLayout::KerbAt(int32_t point, float side) const {
    return (kerbs_[static_cast<size_t>(point)] & (side > 0.0f ? 1u : 2u)) != 0;
}

bool DemoLayout::RailAt(int32_t point, float side) const {
    return (railed_[static_cast<size_t>(point)] & (side > 0.0f ? 1u : 2u)) != 0;
}

bool DemoLayout::InsideHouseYard(float x, float z, float margin) const {
    for (const House& h : houses_) {
        const float dx = x - h.centre[0], dz = z - h.centre[1];
        const float c = std::cos(h.angle), s = std::sin(h.angle);
        // Turns the point into the house's own axes, undoing the rotation that BuildScenery uses
        // for the corners. The margin widens the rectangle on its four sides, and its corners stay
        // square.
        const float lx = dx * c - dz * s, lz = dx * s + dz * c;
        if (std::fabs(lx) < h.halfSize[0] + margin && std::fabs(lz) < h.halfSize[1] + margin) return true;
    }
    return false;
}

void DemoLayout::BuildScenery() {
    const auto n = static_cast<int32_t>(track_.size());
    kerbs_.assign(static_cast<size_t>(n), 0);
    railed_.assign(static_cast<size_t>(n), 0);
    // Tight curves (under 90 m): a kerb on the inside, a guard rail on the
    // outside, both reaching a little beyond the curve.
    constexpr float kTight = 1.0f / 900.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float c = track_[static_cast<size_t>(i)].curvature;
        if (std::fabs(c) < kTight) continue;
        const uint8_t inside = c > 0.0f ? 1u : 2u;
        const uint8_t outside = c > 0.0f ? 2u : 1u;
        // Bits are added, not set, because neighbouring points overlap and an S-bend can put a
        // kerb on both sides of a point. The reach is 3 points, or 6 m, each way; the rails below
        // take 12 m.
        for (int32_t k = -3; k <= 3; ++k)
            kerbs_[static_cast<size_t>((i + k + n) % n)] |= inside;
        for (int32_t k = -6; k <= 6; ++k)
            railed_[static_cast<size_t>((i + k + n) % n)] |= outside;
    }
    // The rails as runs.
    for (const float side : {1.0f, -1.0f}) {
        const uint8_t bit = side > 0.0f ? 1u : 2u;
        int32_t first = -1;
        // Start the walk at a point without a rail so that no run wraps.
        int32_t origin = 0;
        while (origin < n && (railed_[static_cast<size_t>(origin)] & bit) != 0)
            ++origin;
        // The extra step at k = n counts as rail-free and closes a run that is still open. If the
        // whole side is railed, origin ends at n and one run of n points from point 0 results.
        for (int32_t k = 0; k <= n; ++k) {
            const int32_t i = (origin + k) % n;
            const bool on = k < n && (railed_[static_cast<size_t>(i)] & bit) != 0;
            if (on && first < 0) first = k;
            if (!on && first >= 0) {
                // first counts steps of the walk, not points. With n = 500 and origin 10, a run
                // over steps 480 to 494 is stored as first 490, count 15, and so crosses point 0.
                rails_.push_back({(origin + first) % n, k - first, side});
                first = -1;
            }
        }
    }
    // Lamps every 44 m on the outside, in front of any rail; delineator
    // posts every 24 m on both sides where no rail runs.
    for (int32_t i = 4; i < n; i += 22)
        lamps_.push_back({i, OutsideSide(i) * 86.0f});
    for (int32_t i = 0; i < n; i += 12) {
        for (const float side : {1.0f, -1.0f}) {
            // Relies on railed_ being complete, so the posts come after the curves.
            if (!RailAt(i, side)) posts_.push_back({i, side * 60.0f});
        }
    }
    // The village: three houses south of the long straight, facing it.
    const int32_t village[3] = {n - 28, n - 14, 6};
    for (const int32_t i : village) {
        const int32_t p = (i + n) % n;
        const TrackPoint& t = track_[static_cast<size_t>(p)];
        const float side = OutsideSide(p);
        float left[2];
        Left(p, left);
        House h;
        h.centre[0] = t.position[0] + left[0] * side * 300.0f;
        h.centre[1] = t.position[2] + left[1] * side * 300.0f;
        h.halfSize[0] = 60.0f + 12.0f * Unit(Hash(p, 0, 0, 301));
        h.halfSize[1] = 45.0f;
        // Lays the house's own x axis along the road, so its longer side faces it.
        h.angle = -std::atan2(t.direction[1], t.direction[0]);
        h.wallHeight = 58.0f + 8.0f * Unit(Hash(p, 1, 0, 301));
        h.roofHeight = 32.0f;
        // The floor at the lowest corner's ground, so that no corner floats.
        float lowest = 1e9f;
        // The two bits of k choose the signs: k = 1 is the corner at +x, -z. GroundHeight is used
        // because the front wall, 255 units from the centre line, still touches the blended strip.
        for (int k = 0; k < 4; ++k) {
            const float lx = (k & 1 ? 1.0f : -1.0f) * h.halfSize[0];
            const float lz = (k & 2 ? 1.0f : -1.0f) * h.halfSize[1];
            const float c = std::cos(h.angle), s = std::sin(h.angle);
            lowest =
                std::min(lowest, GroundHeight(h.centre[0] + lx * c + lz * s, h.centre[1] - lx * s + lz * c));
        }
        h.base = lowest;
        houses_.push_back(h);
    }
    // Oaks: a jittered grid over the map, kept at random, away from the
    // road, the houses and the map's edge.
    constexpr float kTreeGrid = 170.0f;
    for (int32_t gz = -15; gz <= 15; ++gz) {
        for (int32_t gx = -15; gx <= 15; ++gx) {
            const uint32_t h = Hash(gx, gz, 0, 311);
            if (Unit(h) > 0.2f) continue;
            // The jitter keeps a tree off its cell's borders, so trees in neighbouring cells do
            // not crowd together.
            const float x = (static_cast<float>(gx) + 0.2f + 0.6f * Unit(h * 3u)) * kTreeGrid;
            const float z = (static_cast<float>(gz) + 0.2f + 0.6f * Unit(h * 5u)) * kTreeGrid;
            if (std::fabs(x) > 2700.0f || std::fabs(z) > 2500.0f) continue;
            // The houses must stand already. A place far from the road comes back with distance
            // 1e9 and passes.
            if (NearestOnTrack(x, z).distance < 220.0f || InsideHouseYard(x, z, 150.0f)) continue;
            trees_.push_back({x, z});
        }
    }
}

}  // namespace bm::datapack
