#include "tests/support/car_shapes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "tests/support/mesh_builder.h"

namespace bm::test {
namespace {

constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------
// Small vector helpers.

Vec3f Add(const Vec3f& a, const Vec3f& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3f Scale(const Vec3f& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
float Dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3f Lerp(const Vec3f& a, const Vec3f& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Vec3f Negated(const Vec3f& a) {
    return {-a[0], -a[1], -a[2]};
}
// Two unit vectors across a unit axis.
std::pair<Vec3f, Vec3f> Across(const Vec3f& axis) {
    const Vec3f helper = std::fabs(axis[1]) < 0.9f ? Vec3f{0, 1, 0} : Vec3f{1, 0, 0};
    const Vec3f s = Normalised3(Cross3(helper, axis));
    return {s, Cross3(axis, s)};
}

// The value of a curve at z: cubic Hermite through the keys with slopes
// from the neighbouring keys (flat at the ends).
float At(const CarCurve& keys, float z) {
    if (keys.empty()) return 0.0f;
    if (z <= keys.front()[0]) return keys.front()[1];
    if (z >= keys.back()[0]) return keys.back()[1];
    size_t k = 0;
    while (k + 2 < keys.size() && z > keys[k + 1][0])
        ++k;
    auto slope = [&](size_t i) {
        if (i == 0 || i + 1 >= keys.size()) return 0.0f;
        return (keys[i + 1][1] - keys[i - 1][1]) / (keys[i + 1][0] - keys[i - 1][0]);
    };
    const float z0 = keys[k][0], z1 = keys[k + 1][0];
    const float h = z1 - z0;
    const float t = (z - z0) / h;
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * keys[k][1] + (t3 - 2 * t2 + t) * h * slope(k) +
           (-2 * t3 + 3 * t2) * keys[k + 1][1] + (t3 - t2) * h * slope(k + 1);
}

// ---------------------------------------------------------------------------
// Triangles gathered by material, each vertex either shared (a key) or its
// own, then written into a mesh builder material by material.

struct Corner {
    Vec3f p;
    Vec3f n;
    float u = 0.0f, v = 0.0f;
    int64_t key = -1;  // corners of one material with the same key share a vertex
};

class TriangleSet {
public:
    // A triangle whose front is turned to where its corners' normals point.
    void Triangle(uint32_t material, Corner a, Corner b, Corner c) {
        const Vec3f front = Cross3(Sub3(b.p, a.p), Sub3(c.p, a.p));
        if (Dot(front, front) < 1e-10f) return;
        if (Dot(front, Add3(a.n, b.n, c.n)) < 0.0f) std::swap(b, c);
        tris_.push_back({material, {a, b, c}});
    }
    // A triangle kept in its order, dropped when its front and its normals
    // disagree (a sliver folded over by a cut).
    void AddOrDrop(uint32_t material, const Corner& a, const Corner& b, const Corner& c) {
        const Vec3f front = Cross3(Sub3(b.p, a.p), Sub3(c.p, a.p));
        if (Dot(front, front) < 1e-8f) return;
        if (Dot(front, Add3(a.n, b.n, c.n)) <= 0.0f) return;
        tris_.push_back({material, {a, b, c}});
    }
    void Quad(uint32_t material, const Corner& a, const Corner& b, const Corner& c, const Corner& d) {
        Triangle(material, a, b, c);
        Triangle(material, a, c, d);
    }
    // A flat convex polygon facing `normal`, as a fan about its middle.
    void Fan(uint32_t material, const std::vector<Vec3f>& outline, const Vec3f& normal) {
        Vec3f middle{};
        for (const Vec3f& p : outline)
            middle = Add(middle, p);
        middle = Scale(middle, 1.0f / static_cast<float>(outline.size()));
        const Vec3f n = Normalised3(normal);
        for (size_t i = 0; i < outline.size(); ++i) {
            const Vec3f& p = outline[i];
            const Vec3f& q = outline[(i + 1) % outline.size()];
            Triangle(material, {middle, n, 0.5f, 0.5f}, {p, n, 0.0f, 0.0f}, {q, n, 1.0f, 0.0f});
        }
    }
    // Writes the triangles of each material in turn (a part each).
    void WriteTo(MeshBuilder& mesh, uint32_t materials) const { WriteTo(mesh, 0, materials); }
    void WriteTo(MeshBuilder& mesh, uint32_t first, uint32_t end) const {
        for (uint32_t m = first; m < end; ++m) {
            std::map<int64_t, uint32_t> shared;
            mesh.SetMaterial(m);
            for (const Tri& t : tris_) {
                if (t.material != m) continue;
                uint32_t index[3];
                for (size_t k = 0; k < 3; ++k) {
                    const Corner& c = t.corner[k];
                    if (c.key >= 0) {
                        const auto found = shared.find(c.key);
                        if (found != shared.end()) {
                            index[k] = found->second;
                            continue;
                        }
                    }
                    index[k] = mesh.Vertex(c.p, Normalised3(c.n), c.u, c.v);
                    if (c.key >= 0) shared[c.key] = index[k];
                }
                mesh.Triangle(index[0], index[1], index[2]);
            }
        }
    }
    bool Empty() const { return tris_.empty(); }
    // Every corner turned by `angle` about the axis through `centre`
    // (counter-clockwise looking against the axis).
    void Turn(const Vec3f& centre, const Vec3f& axis, float angle) {
        const Vec3f k = Normalised3(axis);
        const float c = std::cos(angle), sn = std::sin(angle);
        auto turned = [&](const Vec3f& v) {
            return Add(Add(Scale(v, c), Scale(Cross3(k, v), sn)), Scale(k, Dot(k, v) * (1.0f - c)));
        };
        for (Tri& t : tris_)
            for (Corner& corner : t.corner) {
                corner.p = Add(centre, turned(Sub3(corner.p, centre)));
                corner.n = turned(corner.n);
            }
    }
    void Append(const TriangleSet& other) {
        tris_.insert(tris_.end(), other.tris_.begin(), other.tris_.end());
    }

private:
    static Vec3f Add3(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
        return {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
    }
    struct Tri {
        uint32_t material;
        Corner corner[3];
    };
    std::vector<Tri> tris_;
};

// A tube along a path of points, `sides` around, radius per point, with
// caps at both ends; smooth normals.
void Tube(TriangleSet& set, uint32_t material, const std::vector<Vec3f>& path,
          const std::vector<float>& radius, int sides, bool caps) {
    std::vector<std::vector<Corner>> rings;
    static int64_t next = 1'000'000'000;
    for (size_t k = 0; k < path.size(); ++k) {
        const Vec3f along =
            Normalised3(Sub3(path[std::min(k + 1, path.size() - 1)], path[k > 0 ? k - 1 : 0]));
        const auto [s, t] = Across(along);
        std::vector<Corner> ring;
        for (int i = 0; i <= sides; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i % sides) / static_cast<float>(sides);
            const Vec3f radial = Add(Scale(s, std::cos(a)), Scale(t, std::sin(a)));
            ring.push_back({Add(path[k], Scale(radial, radius[k])), radial, static_cast<float>(i) / sides,
                            static_cast<float>(k), next++});
        }
        rings.push_back(ring);
    }
    for (size_t k = 0; k + 1 < rings.size(); ++k)
        for (int i = 0; i < sides; ++i) {
            const auto j = static_cast<size_t>(i);
            set.Quad(material, rings[k][j], rings[k][j + 1], rings[k + 1][j + 1], rings[k + 1][j]);
        }
    if (!caps) return;
    for (const bool first : {true, false}) {
        const std::vector<Corner>& ring = first ? rings.front() : rings.back();
        std::vector<Vec3f> outline;
        for (int i = 0; i < sides; ++i)
            outline.push_back(ring[static_cast<size_t>(i)].p);
        const Vec3f along = first ? Sub3(path[0], path[1]) : Sub3(path.back(), path[path.size() - 2]);
        set.Fan(material, outline, along);
    }
}

// An ellipsoid about a centre.
void Ellipsoid(TriangleSet& set, uint32_t material, const Vec3f& centre, const Vec3f& radii, int rings,
               int sides) {
    static int64_t next = 2'000'000'000;
    std::vector<std::vector<Corner>> grid;
    for (int r = 0; r <= rings; ++r) {
        const float a = kPi * static_cast<float>(r) / static_cast<float>(rings);
        std::vector<Corner> ring;
        for (int i = 0; i <= sides; ++i) {
            const float b = 2.0f * kPi * static_cast<float>(i % sides) / static_cast<float>(sides);
            const Vec3f unit{std::sin(a) * std::cos(b), -std::cos(a), std::sin(a) * std::sin(b)};
            const Vec3f p{centre[0] + unit[0] * radii[0], centre[1] + unit[1] * radii[1],
                          centre[2] + unit[2] * radii[2]};
            const Vec3f n = Normalised3({unit[0] / radii[0], unit[1] / radii[1], unit[2] / radii[2]});
            ring.push_back({p, n, static_cast<float>(i) / sides, static_cast<float>(r) / rings,
                            r == 0 || r == rings ? -1 : next++});
        }
        grid.push_back(ring);
    }
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < sides; ++i) {
            const auto a = static_cast<size_t>(r), j = static_cast<size_t>(i);
            set.Quad(material, grid[a][j], grid[a][j + 1], grid[a + 1][j + 1], grid[a + 1][j]);
        }
}

// A box turned into the frame (right, up, forward) at a centre.
void FramedBox(TriangleSet& set, uint32_t material, const Vec3f& centre, const Vec3f& right, const Vec3f& up,
               const Vec3f& forward, const Vec3f& half) {
    const Vec3f axes[3] = {right, up, forward};
    for (int a = 0; a < 3; ++a) {
        for (const float sign : {-1.0f, 1.0f}) {
            const Vec3f n = Scale(axes[a], sign);
            const Vec3f& e1 = axes[(a + 1) % 3];
            const Vec3f& e2 = axes[(a + 2) % 3];
            const float h1 = half[static_cast<size_t>((a + 1) % 3)],
                        h2 = half[static_cast<size_t>((a + 2) % 3)];
            const Vec3f c = Add(centre, Scale(n, half[static_cast<size_t>(a)]));
            auto corner = [&](float s1, float s2) {
                return Corner{Add(Add(c, Scale(e1, s1 * h1)), Scale(e2, s2 * h2)), n, 0.0f, 0.0f};
            };
            set.Quad(material, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
        }
    }
}

// A flat rounded rectangle (superellipse) in the plane across `normal`.
std::vector<Vec3f> RoundedOutline(const Vec3f& centre, const Vec3f& e1, const Vec3f& e2, float a, float b,
                                  int points) {
    std::vector<Vec3f> out;
    for (int i = 0; i < points; ++i) {
        const float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(points);
        const float c = std::cos(t), s = std::sin(t);
        const float x = std::copysign(std::pow(std::fabs(c), 0.5f), c) * a;
        const float y = std::copysign(std::pow(std::fabs(s), 0.5f), s) * b;
        out.push_back(Add(Add(centre, Scale(e1, x)), Scale(e2, y)));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The body's loft.

// The lower body's cross-section: angles (degrees) of the right half from
// the bottom's middle up the side to the top's middle; the glasshouse
// stands on the points from kBelt on.
constexpr float kRing[] = {-90, -70, -45, -22, -8, 5, 18, 30, 38, 44, 50, 56, 62, 68, 74, 79, 84, 87.5f, 90};
constexpr int kHalf = static_cast<int>(sizeof kRing / sizeof kRing[0]);  // 19 points
constexpr int kRound = 2 * (kHalf - 1);                                  // 36 around
constexpr int kBelt = 9;
constexpr int kGlass = kHalf - kBelt;  // 10 points from the belt to the roof's middle
// The glasshouse's section: shares of the way from the belt (0) over the
// side window and the roof's edge to the roof's middle (1).
constexpr float kCabin[kGlass] = {0.0f, 0.05f, 0.16f, 0.28f, 0.40f, 0.51f, 0.63f, 0.75f, 0.88f, 1.0f};
// The glasshouse's bands (between its points): 0 the window seal, 1 to 3
// the side glass, 4 the roof's edge (the A pillar along the windscreen),
// 5 to 8 the roof, windscreen or rear window.
constexpr int kSealBand = 0;
constexpr int kRailBand = 4;
constexpr float kTopPower = 4.2f;     // the upper half's roundness
constexpr float kBottomPower = 6.0f;  // the lower half's squareness
constexpr float kCabinPower = 2.6f;

struct Section {
    float w, yc, h;
};

class Loft {
public:
    explicit Loft(const CarShape& shape) : s_(shape) {
        // Stations closer towards the ends, where the body rounds off in
        // plan and side view, but no closer than kMinStep.
        const int n = 46;
        std::vector<float> dense;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            dense.push_back(s_.rear + (s_.front - s_.rear) * (1.0f - std::cos(kPi * t)) * 0.5f);
        }
        constexpr float kMinStep = 0.7f;
        z_.push_back(dense.front());
        for (int i = 1; i + 1 < n; ++i) {
            const float z = dense[static_cast<size_t>(i)];
            if (z - z_.back() >= kMinStep && dense.back() - z >= kMinStep * 0.5f) z_.push_back(z);
        }
        z_.push_back(dense.back());
        // The glasshouse's ends lie on stations.
        iFront_ = Nearest(s_.screenBase);
        iRear_ = s_.tail == CarTail::Notch ? Nearest(s_.rearBase) : 0;
        for (int i = 0; i < n; ++i) {
            std::vector<Vec3f> ring;
            for (int k = 0; k < kRound; ++k)
                ring.push_back(LowerPoint(i, k));
            lower_.push_back(ring);
        }
    }

    int Stations() const { return static_cast<int>(z_.size()); }
    float Z(int i) const { return z_[static_cast<size_t>(i)]; }
    int FrontStation() const { return iFront_; }
    int RearStation() const { return iRear_; }
    const CarShape& Shape() const { return s_; }

    Section SectionAt(float z) const {
        const float top = At(s_.deck, z), bottom = At(s_.floor, z);
        return {At(s_.halfWidth, z), (top + bottom) * 0.5f, (top - bottom) * 0.5f};
    }
    // The lower body's half width at height y at z.
    float WidthAt(float z, float y) const {
        const Section c = SectionAt(z);
        const float v = std::clamp((y - c.yc) / c.h, -1.0f, 1.0f);
        const float p = v >= 0.0f ? kTopPower : kBottomPower;
        return c.w * std::pow(std::max(0.0f, 1.0f - std::pow(std::fabs(v), p)), 1.0f / p);
    }
    // Ring point k of station i (0 ... kHalf - 1 the right half from the
    // bottom up, then the left half down).
    Vec3f LowerPoint(int i, int k) const {
        const int j = k < kHalf ? k : kRound - k;
        const float side = k < kHalf ? 1.0f : -1.0f;
        const float theta = kRing[j] * kPi / 180.0f;
        const Section c = SectionAt(Z(i));
        const float co = std::fabs(std::cos(theta)), si = std::sin(theta);
        const float p = si >= 0.0f ? kTopPower : kBottomPower;
        const float x = (j == 0 || j == kHalf - 1) ? 0.0f : c.w * std::pow(co, 2.0f / p);
        const float y = c.yc + c.h * std::copysign(std::pow(std::fabs(si), 2.0f / p), si);
        return {side * x, y, Z(i)};
    }
    const Vec3f& Lower(int i, int k) const {
        return lower_[static_cast<size_t>(i)][static_cast<size_t>((k % kRound + kRound) % kRound)];
    }
    // The lower body's outward normal at a ring point.
    Vec3f LowerNormal(int i, int k) const {
        const int last = Stations() - 1;
        const Vec3f along = Sub3(Lower(std::min(i + 1, last), k), Lower(std::max(i - 1, 0), k));
        const Vec3f around = Sub3(Lower(i, k + 1), Lower(i, k - 1));
        Vec3f n = Normalised3(Cross3(around, along));
        const Vec3f& p = Lower(i, k);
        const Section c = SectionAt(Z(i));
        if (Dot(n, {p[0], p[1] - c.yc, 0.0f}) < 0.0f) n = Negated(n);
        return n;
    }

    // The glasshouse's height share at z: 0 where it meets the deck, 1 at
    // the roof.
    float Rise(float z) const {
        if (z >= s_.screenTop) {
            const float t = std::clamp((s_.screenBase - z) / (s_.screenBase - s_.screenTop), 0.0f, 1.0f);
            return std::pow(t, 0.85f);
        }
        if (z >= s_.roofRear) return 1.0f;
        switch (s_.tail) {
            case CarTail::Notch:
                return std::clamp((z - s_.rearBase) / (s_.roofRear - s_.rearBase), 0.0f, 1.0f);
            case CarTail::Hatch:
                return 1.0f - (1.0f - s_.tailRise) * (s_.roofRear - z) / (s_.roofRear - s_.rear);
            case CarTail::Box:
                break;
        }
        return 1.0f;
    }
    // The rise at station i: none where the glasshouse meets the deck.
    float RiseAt(int i) const {
        if (i == iFront_ || (i == iRear_ && s_.tail == CarTail::Notch)) return 0.0f;
        return Rise(Z(i));
    }
    // Point m of the glasshouse's section at station i: 0 the left belt, kGlass - 1
    // the roof's middle, 2 kGlass - 2 the right belt.
    Vec3f GlassPoint(int i, int m) const {
        const int g = kGlass - 1 - std::abs(m - (kGlass - 1));
        const float side = m < kGlass - 1 ? -1.0f : 1.0f;
        const Vec3f deck = Lower(i, kBelt + g);  // the right half
        const Vec3f belt = Lower(i, kBelt);
        const float roof = At(s_.roof, Z(i));
        const float a = kCabin[g] * kPi * 0.5f;
        const float ex = std::pow(std::cos(a), 2.0f / kCabinPower);
        const float ey = std::pow(std::sin(a), 2.0f / kCabinPower);
        const Vec3f cabin{belt[0] * ex * (1.0f - s_.tumble * ey), belt[1] + (roof - belt[1]) * ey, Z(i)};
        Vec3f p = Lerp(deck, cabin, RiseAt(i));
        if (g == kGlass - 1) p[0] = 0.0f;
        p[0] *= side;
        return p;
    }
    Vec3f GlassNormal(int i, int m) const {
        const int lo = std::max(i - 1, iRear_), hi = std::min(i + 1, iFront_);
        const int last = 2 * kGlass - 2;
        const Vec3f along = Sub3(GlassPoint(hi, m), GlassPoint(lo, m));
        const Vec3f around = Sub3(GlassPoint(i, std::min(m + 1, last)), GlassPoint(i, std::max(m - 1, 0)));
        Vec3f n = Normalised3(Cross3(around, along));
        const Vec3f p = GlassPoint(i, m);
        const Vec3f belt = Lower(i, kBelt);
        if (Dot(n, {p[0], p[1] - belt[1] + 2.0f, 0.0f}) < 0.0f) n = Negated(n);
        return n;
    }
    // The band of glasshouse point m's interval towards m + 1 (0 ... 8).
    static int Band(int m) {
        const int a = kGlass - 1 - std::abs(m - (kGlass - 1));
        const int b = kGlass - 1 - std::abs(m + 1 - (kGlass - 1));
        return std::min(a, b);
    }

private:
    int Nearest(float z) const {
        int best = 0;
        for (int i = 1; i < Stations(); ++i)
            if (std::fabs(Z(i) - z) < std::fabs(Z(best) - z)) best = i;
        return best;
    }

    const CarShape& s_;
    std::vector<float> z_;
    std::vector<std::vector<Vec3f>> lower_;
    int iFront_ = 0;
    int iRear_ = 0;
};

int64_t LowerKey(int i, int k) {
    return int64_t{i} * 1000 + ((k % kRound + kRound) % kRound);
}
int64_t GlassKey(int i, int m) {
    return 100'000'000 + int64_t{i} * 1000 + m;
}

// Where a wheel arch cuts the side: the arch's outline is a half circle
// over the wheel with straight sides down to the sill. A point of the side
// inside it is moved onto the outline; true when it was inside.
struct Arch {
    float z, y, r;
};
bool OntoArch(const Arch& a, Vec3f& p) {
    const float dz = p[2] - a.z, dy = p[1] - a.y;
    if (dy >= 0.0f) {
        const float d = std::sqrt(dz * dz + dy * dy);
        if (d >= a.r) return false;
        if (d < 1e-4f) {
            p[1] = a.y + a.r;
        } else {
            p[2] = a.z + dz / d * a.r;
            p[1] = a.y + dy / d * a.r;
        }
        return true;
    }
    if (std::fabs(dz) >= a.r) return false;
    p[2] = a.z + (dz >= 0.0f ? a.r : -a.r);
    return true;
}

// The glasshouse's material for a face between stations i and i + 1 in band
// `band`.
uint32_t GlassMaterial(const CarShape& s, float z0, float z1, int band) {
    const float z = (z0 + z1) * 0.5f;
    if (band == kSealBand) return kCarTrim;
    if (band == kRailBand) return kCarPaint;
    if (band > kRailBand) {
        // The windscreen and the rear window; the roof between them.
        if (z > s.screenTop) return kCarGlass;
        if (z < s.roofRear && s.tail != CarTail::Box) return kCarGlass;
        return kCarPaint;
    }
    // The side windows, between the pillars.
    if (z1 > s.sideGlassFront || z0 < s.sideGlassRear) return kCarPaint;
    for (const float pillar : s.pillars)
        if (std::fabs(z - pillar) < 0.7f) return kCarPaint;
    return kCarGlass;
}

// The lamps on the lower body's corners: the headlights wrap round the
// front's upper corners, the tail lights round the rear's (a van's stand
// tall at the rear corners).
uint32_t LampAt(const CarShape& s, float z0, float z1, int k) {
    const int j0 = k < kHalf ? k : kRound - k;
    const int j1 = (k + 1) < kHalf ? k + 1 : kRound - (k + 1);
    const int j = std::min(j0, j1);
    if (z0 >= s.front - 2.5f && j >= 5 && j <= 7) return kCarHeadlight;
    const bool tall = s.tail == CarTail::Box;
    if (z1 <= s.rear + (tall ? 1.0f : 1.9f) && j >= (tall ? 2 : 5) && j <= 7) return kCarTailLight;
    return kCarPaint;
}

// The steering wheel: a round rim on three spokes about a hub, its column
// reaching forward; the wheel faces along `facing` (towards the driver).
void SteeringWheel(TriangleSet& set, uint32_t material, const Vec3f& centre, const Vec3f& facing,
                   int around) {
    const auto [s, t] = Across(facing);
    std::vector<Vec3f> rim;
    for (int i = 0; i <= around; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i % around) / static_cast<float>(around);
        rim.push_back(Add(centre, Add(Scale(s, 1.5f * std::cos(a)), Scale(t, 1.5f * std::sin(a)))));
    }
    // A closed ring: its ends meet, so it needs no caps.
    Tube(set, material, rim, std::vector<float>(rim.size(), 0.17f), 8, false);
    // Spokes: left, right and down, from the hub to the rim.
    const Vec3f up = Normalised3(Sub3(Vec3f{0, 1, 0}, Scale(facing, facing[1])));
    const Vec3f right{1.0f, 0.0f, 0.0f};
    for (const Vec3f& d : {right, Negated(right), Negated(up)}) {
        const Vec3f from = Add(centre, Scale(d, 0.35f));
        const Vec3f to = Add(centre, Scale(d, 1.4f));
        Tube(set, material, {from, to}, {0.12f, 0.1f}, 6, false);
    }
    Ellipsoid(set, material, Add(centre, Scale(facing, -0.05f)), {0.45f, 0.45f, 0.45f}, 4, 10);
    Tube(set, material, {Add(centre, Scale(facing, -0.3f)), Add(centre, Scale(facing, -3.0f))},
         {0.22f, 0.22f}, 8, false);
}

// The steering wheel's centre and the way it faces (towards the driver).
Vec3f WheelCentre(const CarShape& s) {
    return {s.eye[0], s.eye[1] - 1.2f, s.eye[2] + 3.95f};
}
Vec3f WheelFacing() {
    return Normalised3({0.0f, 0.4f, -1.0f});
}

// A hand on the rim at angle `a` (0 the rim's right, counted towards its
// top) of the wheel turned by `turn`.
Vec3f RimPoint(const CarShape& s, float a) {
    const Vec3f facing = WheelFacing();
    const Vec3f up = Normalised3(Sub3(Vec3f{0, 1, 0}, Scale(facing, facing[1])));
    const Vec3f right{1.0f, 0.0f, 0.0f};
    return Add(WheelCentre(s), Add(Scale(right, 1.5f * std::cos(a)), Scale(up, 1.5f * std::sin(a))));
}

// An arm from the shoulder over the elbow to a gloved hand on the rim.
// `sides` round the sleeves (the arms in the cockpit are seen close up,
// the driver's from outside through the glass).
void Arm(TriangleSet& set, uint32_t sleeve, uint32_t glove, const Vec3f& shoulder, const Vec3f& hand,
         float side, int sides) {
    const Vec3f mid = Lerp(shoulder, hand, 0.5f);
    const Vec3f elbow = Add(mid, {side * 0.9f, -0.9f, -0.2f});
    Tube(set, sleeve, {shoulder, Lerp(shoulder, elbow, 0.5f), elbow}, {0.55f, 0.5f, 0.42f}, sides, true);
    const Vec3f wrist = Lerp(elbow, hand, 0.85f);
    Tube(set, sleeve, {elbow, Lerp(elbow, wrist, 0.5f), wrist}, {0.42f, 0.38f, 0.32f}, sides, true);
    const Vec3f along = Normalised3(Sub3(hand, wrist));
    Ellipsoid(set, glove, Add(hand, Scale(along, 0.05f)), {0.36f, 0.34f, 0.36f}, sides * 3 / 5, sides);
    Tube(set, glove, {Lerp(wrist, hand, -0.2f), Lerp(wrist, hand, 0.4f)}, {0.33f, 0.34f}, sides, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// The shapes.

CarShape CoupeShape() {
    CarShape s;
    s.kind = "coupe";
    s.front = 21.0f;
    s.rear = -20.25f;
    s.halfWidth = {{-20.25f, 7.0f}, {-19.6f, 7.8f}, {-18.0f, 8.15f}, {-12.5f, 8.45f},
                   {-6.0f, 8.1f},   {0.0f, 8.05f},  {6.0f, 8.15f},   {12.5f, 8.4f},
                   {18.5f, 8.1f},   {20.3f, 7.6f},  {21.0f, 6.9f}};
    s.deck = {{-20.25f, 5.8f}, {-19.4f, 6.9f}, {-17.0f, 7.5f}, {-12.0f, 7.8f}, {0.0f, 7.5f},
              {8.0f, 7.5f},    {12.5f, 7.45f}, {17.0f, 6.8f},  {19.8f, 5.9f},  {21.0f, 4.9f}};
    s.floor = {{-20.25f, 2.9f}, {-19.0f, 2.1f}, {-16.0f, 1.7f}, {16.0f, 1.7f}, {19.5f, 2.1f}, {21.0f, 2.7f}};
    s.tail = CarTail::Notch;
    s.screenBase = 7.5f;
    s.screenTop = 0.5f;
    s.roofRear = -7.0f;
    s.rearBase = -15.0f;
    s.roof = {{-15.0f, 10.8f}, {-8.0f, 11.7f}, {-3.0f, 12.0f}, {1.0f, 11.85f}, {7.5f, 11.0f}};
    s.tumble = 0.16f;
    s.sideGlassRear = -12.5f;
    s.pillars = {-6.4f};
    s.spokes = 5;
    s.paintedBumpers = true;
    s.rearSeats = true;
    return s;
}

CarShape SaloonShape() {
    CarShape s;
    s.kind = "saloon";
    s.front = 22.6f;
    s.rear = -22.2f;
    s.axleFront = 13.6f;
    s.axleRear = -13.4f;
    s.track = 7.5f;
    s.tyreRadius = 3.2f;
    s.rimRadius = 2.1f;
    s.tyreWidth = 2.1f;
    s.halfWidth = {{-22.2f, 7.3f}, {-21.4f, 8.1f}, {-19.0f, 8.5f}, {-13.4f, 8.6f}, {0.0f, 8.6f},
                   {13.6f, 8.6f},  {20.0f, 8.4f},  {22.0f, 7.9f},  {22.6f, 7.2f}};
    s.deck = {{-22.2f, 7.0f}, {-21.2f, 7.9f}, {-18.0f, 8.3f}, {-12.0f, 8.4f}, {0.0f, 8.1f},
              {9.0f, 7.9f},   {14.0f, 7.75f}, {19.0f, 7.2f},  {21.5f, 6.4f},  {22.6f, 5.6f}};
    s.floor = {{-22.2f, 3.0f}, {-20.5f, 2.1f}, {-17.0f, 1.8f}, {17.0f, 1.8f}, {21.0f, 2.2f}, {22.6f, 2.9f}};
    s.tail = CarTail::Notch;
    s.screenBase = 8.5f;
    s.screenTop = 1.8f;
    s.roofRear = -9.5f;
    s.rearBase = -15.5f;
    s.roof = {{-15.5f, 12.0f}, {-10.0f, 13.6f}, {-3.0f, 13.9f}, {2.0f, 13.7f}, {9.0f, 12.6f}};
    s.tumble = 0.13f;
    s.sideGlassRear = -13.0f;
    s.pillars = {-4.2f};
    s.eye = {-3.3f, 10.4f, -3.6f};
    s.spokes = 6;
    s.paintedBumpers = true;
    s.rearSeats = true;
    s.boxSize = {17.2f, 12.2f, 45.6f};
    s.boxCentre = {0.0f, 7.7f, 0.2f};
    return s;
}

CarShape HatchbackShape() {
    CarShape s;
    s.kind = "hatchback";
    s.front = 18.6f;
    s.rear = -17.6f;
    s.axleFront = 11.8f;
    s.axleRear = -11.4f;
    s.track = 7.1f;
    s.tyreRadius = 3.0f;
    s.rimRadius = 1.9f;
    s.tyreWidth = 2.0f;
    s.halfWidth = {{-17.6f, 7.2f}, {-17.0f, 7.8f}, {-15.0f, 8.1f}, {-11.4f, 8.2f}, {0.0f, 8.0f},
                   {11.8f, 8.2f},  {16.0f, 8.0f},  {18.0f, 7.5f},  {18.6f, 6.8f}};
    s.deck = {{-17.6f, 8.6f}, {-16.8f, 8.8f}, {-12.0f, 8.7f}, {0.0f, 8.2f}, {8.0f, 7.7f},
              {12.0f, 7.4f},  {15.5f, 6.8f},  {17.6f, 6.0f},  {18.6f, 5.2f}};
    s.floor = {{-17.6f, 2.9f}, {-16.0f, 2.0f}, {-13.0f, 1.7f}, {14.0f, 1.7f}, {17.5f, 2.1f}, {18.6f, 2.8f}};
    s.tail = CarTail::Hatch;
    s.screenBase = 9.0f;
    s.screenTop = 2.6f;
    s.roofRear = -12.5f;
    s.rearBase = -17.6f;
    s.tailRise = 0.55f;
    s.roof = {{-17.6f, 13.2f}, {-12.0f, 13.9f}, {-4.0f, 14.2f}, {2.0f, 14.0f}, {9.0f, 12.6f}};
    s.tumble = 0.12f;
    s.sideGlassRear = -13.2f;
    s.pillars = {-2.6f};
    s.eye = {-3.1f, 10.8f, -2.4f};
    s.spokes = 4;
    s.paintedBumpers = false;
    s.rearSeats = true;
    s.boxSize = {16.4f, 12.6f, 37.0f};
    s.boxCentre = {0.0f, 7.9f, 0.5f};
    return s;
}

CarShape VanShape() {
    CarShape s;
    s.kind = "van";
    s.front = 22.4f;
    s.rear = -23.4f;
    s.axleFront = 14.6f;
    s.axleRear = -14.0f;
    s.track = 7.8f;
    s.tyreRadius = 3.4f;
    s.rimRadius = 2.1f;
    s.tyreWidth = 2.3f;
    s.halfWidth = {{-23.4f, 8.6f}, {-22.9f, 8.9f}, {-20.0f, 9.0f}, {0.0f, 9.0f},
                   {14.6f, 9.0f},  {19.0f, 8.8f},  {21.8f, 8.2f},  {22.4f, 7.4f}};
    s.deck = {{-23.4f, 10.4f}, {-22.8f, 10.7f}, {0.0f, 10.7f}, {10.0f, 10.4f},
              {16.0f, 9.6f},   {20.5f, 8.4f},   {22.4f, 7.0f}};
    s.floor = {{-23.4f, 2.6f}, {-22.0f, 2.1f}, {-19.0f, 2.0f}, {18.0f, 2.0f}, {21.5f, 2.3f}, {22.4f, 3.0f}};
    s.tail = CarTail::Box;
    s.screenBase = 13.2f;
    s.screenTop = 7.2f;
    s.roofRear = -23.4f;
    s.rearBase = -23.4f;
    s.roof = {{-23.4f, 19.6f}, {0.0f, 19.8f}, {6.0f, 19.6f}, {10.0f, 18.6f}};
    s.tumble = 0.06f;
    s.sideGlassRear = -2.0f;
    s.pillars = {};
    s.eye = {-3.6f, 14.6f, 0.6f};
    s.spokes = 6;
    s.paintedBumpers = false;
    s.rearSeats = false;
    s.boxSize = {18.0f, 18.0f, 46.6f};
    s.boxCentre = {0.0f, 11.0f, -0.5f};
    return s;
}

// ---------------------------------------------------------------------------
// The body.

CarBodyMesh CarShapeBody(const CarShape& s) {
    const Loft loft(s);
    const int n = loft.Stations();
    const int iF = loft.FrontStation(), iR = loft.RearStation();
    TriangleSet shell;

    // The lower body: its grid with the arches cut out and the deck under
    // the glasshouse left open.
    // Each arch clears the tyre and stays under the wing's top.
    auto arch = [&](float z) {
        const Section c = loft.SectionAt(z);
        const float wing = s.track + s.tyreWidth * 0.5f;
        const float v = std::pow(std::max(0.0f, 1.0f - std::pow(std::min(wing / c.w, 1.0f), kTopPower)),
                                 1.0f / kTopPower);
        const float top = c.yc + c.h * v;
        return Arch{z, s.tyreRadius, std::min(s.tyreRadius + 0.7f, top - s.tyreRadius - 0.3f)};
    };
    const Arch arches[2] = {arch(s.axleFront), arch(s.axleRear)};
    const float archInner = s.track - s.tyreWidth * 0.5f - 0.6f;
    std::vector<std::vector<Corner>> grid(static_cast<size_t>(n));
    std::vector<std::vector<bool>> cut(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < kRound; ++k) {
            Corner c{loft.Lower(i, k), loft.LowerNormal(i, k), 0.0f, 0.0f, LowerKey(i, k)};
            bool inside = false;
            if (std::fabs(c.p[0]) > archInner)
                for (const Arch& a : arches)
                    inside = OntoArch(a, c.p) || inside;
            grid[static_cast<size_t>(i)].push_back(c);
            cut[static_cast<size_t>(i)].push_back(inside);
        }
    auto corner = [&](int i, int k) -> const Corner& {
        return grid[static_cast<size_t>(i)][static_cast<size_t>((k % kRound + kRound) % kRound)];
    };
    auto isCut = [&](int i, int k) {
        return cut[static_cast<size_t>(i)][static_cast<size_t>((k % kRound + kRound) % kRound)];
    };
    auto onDeck = [](int k) {
        const int j = k < kHalf ? k : kRound - k;
        return j >= kBelt;
    };
    for (int i = 0; i + 1 < n; ++i)
        for (int k = 0; k < kRound; ++k) {
            if (isCut(i, k) && isCut(i + 1, k) && isCut(i, k + 1) && isCut(i + 1, k + 1)) continue;
            if (i >= iR && i + 1 <= iF && onDeck(k) && onDeck(k + 1)) continue;
            // The right half's ring runs up, the left half's down: wound so
            // that the front faces out.
            const Corner& a = corner(i, k);
            const Corner& b = corner(i, k + 1);
            const Corner& c = corner(i + 1, k + 1);
            const Corner& d = corner(i + 1, k);
            const uint32_t material = LampAt(s, loft.Z(i), loft.Z(i + 1), k);
            shell.AddOrDrop(material, a, b, c);
            shell.AddOrDrop(material, a, c, d);
        }
    // The ends: flat panels behind the bumpers.
    for (const int i : {0, n - 1}) {
        std::vector<Vec3f> outline;
        for (int k = 0; k < kRound; ++k)
            outline.push_back(loft.Lower(i, k));
        shell.Fan(kCarPaint, outline, {0.0f, 0.0f, i == 0 ? -1.0f : 1.0f});
    }
    // The arches' linings: a band around each arch from the side in to the
    // wheel house's wall, and the wall itself.
    for (const Arch& a : arches) {
        std::vector<std::array<float, 2>> outline;  // (z, y)
        const float sill = At(s.floor, a.z) + 0.3f;
        for (int k = 0; k <= 2; ++k)
            outline.push_back({a.z + a.r, sill + (a.y - sill) * static_cast<float>(k) / 2.0f});
        for (int k = 1; k < 16; ++k) {
            const float angle = kPi * static_cast<float>(k) / 16.0f;
            outline.push_back({a.z + a.r * std::cos(angle), a.y + a.r * std::sin(angle)});
        }
        for (int k = 0; k <= 2; ++k)
            outline.push_back({a.z - a.r, a.y + (sill - a.y) * static_cast<float>(k) / 2.0f});
        for (const float side : {-1.0f, 1.0f}) {
            std::vector<Vec3f> wall;
            for (size_t k = 0; k < outline.size(); ++k) {
                const auto [z, y] = outline[k];
                wall.push_back({side * archInner, y, z});
                if (k + 1 == outline.size()) break;
                const auto [z1, y1] = outline[k + 1];
                const float outer0 = loft.WidthAt(z, y) + 0.05f, outer1 = loft.WidthAt(z1, y1) + 0.05f;
                auto inward = [&](float pz, float py) {
                    if (py <= a.y + 1e-3f) return Normalised3({0.0f, 0.0f, a.z - pz});
                    return Normalised3({0.0f, a.y - py, a.z - pz});
                };
                const Vec3f n0 = inward(z, y), n1 = inward(z1, y1);
                shell.Quad(kCarTrim, {{side * archInner, y, z}, n0}, {{side * outer0, y, z}, n0},
                           {{side * outer1, y1, z1}, n1}, {{side * archInner, y1, z1}, n1});
            }
            shell.Fan(kCarTrim, wall, {side, 0.0f, 0.0f});
        }
    }

    // The glasshouse, and its lining seen from inside.
    for (int i = iR; i < iF; ++i)
        for (int m = 0; m + 1 < 2 * kGlass - 1; ++m) {
            const uint32_t material = GlassMaterial(s, loft.Z(i), loft.Z(i + 1), Loft::Band(m));
            auto gc = [&](int si, int sm) {
                return Corner{loft.GlassPoint(si, sm), loft.GlassNormal(si, sm), loft.Z(si) * 0.05f,
                              static_cast<float>(sm) * 0.1f, GlassKey(si, sm)};
            };
            const Corner a = gc(i, m), b = gc(i, m + 1), c = gc(i + 1, m + 1), d = gc(i + 1, m);
            shell.Quad(material, a, b, c, d);
            if (material == kCarGlass) continue;
            auto lining = [](Corner x) {
                x.p = Add(x.p, Scale(x.n, -0.08f));
                x.n = Negated(x.n);
                x.key = x.key >= 0 ? x.key + 50'000'000 : -1;
                return x;
            };
            shell.Quad(kCarInterior, lining(a), lining(b), lining(c), lining(d));
        }
    // A tailgate or the van's rear doors close the glasshouse at the tail;
    // their window is dark glass over the dark inside.
    if (s.tail != CarTail::Notch) {
        std::vector<Vec3f> outline;
        for (int m = 0; m < 2 * kGlass - 1; ++m)
            outline.push_back(Add(loft.GlassPoint(0, m), {0.0f, 0.0f, 0.01f}));
        shell.Fan(kCarPaint, outline, {0, 0, -1});
        std::vector<Vec3f> inside;
        for (const Vec3f& p : outline)
            inside.push_back(Add(p, {0.0f, 0.0f, 0.1f}));
        shell.Fan(kCarInterior, inside, {0, 0, 1});
        if (s.tail == CarTail::Box) {
            const Vec3f belt = loft.Lower(0, kBelt);
            const float top = At(s.roof, s.rear);
            const float y = belt[1] + (top - belt[1]) * 0.62f, z = s.rear - 0.03f;
            for (const float side : {-1.0f, 1.0f}) {
                const Vec3f centre{side * belt[0] * 0.45f, y, z};
                shell.Fan(kCarTrim, RoundedOutline(centre, {1, 0, 0}, {0, 1, 0}, belt[0] * 0.36f, 2.4f, 20),
                          {0, 0, -1});
                shell.Fan(kCarGlass,
                          RoundedOutline(Add(centre, {0, 0, -0.03f}), {1, 0, 0}, {0, 1, 0}, belt[0] * 0.36f,
                                         2.4f, 20),
                          {0, 0, -1});
            }
        }
    }

    // The inside: the floor, the door panels up to the belt, the bulkheads,
    // dashboard, seats and steering wheel.
    {
        const float floorY = At(s.floor, 0.0f) + 1.2f;
        const float zFront = loft.Z(iF), zRear = loft.Z(iR);
        // The floor reaches under the door panels and the bulkheads, the
        // panels down through the floor: no gap between them.
        float inner = 1e9f, outer = 0.0f;
        for (int i = iR; i <= iF; ++i) {
            inner = std::min(inner, loft.Lower(i, kBelt)[0] - 0.1f);
            outer = std::max(outer, loft.Lower(i, kBelt)[0]);
        }
        shell.Quad(kCarInterior, {{-outer, floorY, zRear}, {0, 1, 0}}, {{-outer, floorY, zFront}, {0, 1, 0}},
                   {{outer, floorY, zFront}, {0, 1, 0}}, {{outer, floorY, zRear}, {0, 1, 0}});
        for (const float side : {-1.0f, 1.0f})
            for (int i = iR; i < iF; ++i) {
                const Vec3f inward{-side, 0.0f, 0.0f};
                const Vec3f t0 = loft.Lower(i, kBelt), t1 = loft.Lower(i + 1, kBelt);
                shell.Quad(kCarInterior, {{side * (t0[0] - 0.1f), t0[1] - 0.02f, t0[2]}, inward},
                           {{side * (t0[0] - 0.1f), floorY - 0.5f, t0[2]}, inward},
                           {{side * (t1[0] - 0.1f), floorY - 0.5f, t1[2]}, inward},
                           {{side * (t1[0] - 0.1f), t1[1] - 0.02f, t1[2]}, inward});
            }
        for (const int i : {iF, iR}) {
            const float z = loft.Z(i) + (i == iF ? -0.05f : 0.05f);
            std::vector<Vec3f> outline;
            for (int k = kBelt; k <= kRound - kBelt; ++k) {
                const Vec3f p = loft.Lower(i, k);
                outline.push_back({p[0] * 0.985f, p[1] - 0.03f, z});
            }
            const float x = outline.back()[0];
            outline.push_back({x, floorY - 0.5f, z});
            outline.push_back({-x, floorY - 0.5f, z});
            shell.Fan(kCarInterior, outline, {0.0f, 0.0f, i == iF ? -1.0f : 1.0f});
        }
        const Vec3f belt = loft.Lower(iF, kBelt);
        const float dashDepth = std::min(4.0f, (zFront - zRear) * 0.3f);
        FramedBox(shell, kCarInterior, {0.0f, belt[1] - 0.6f, zFront - dashDepth * 0.5f}, {1, 0, 0},
                  {0, 1, 0}, {0, 0, 1}, {belt[0] - 0.3f, 0.9f, dashDepth * 0.5f});
        const float seatY = floorY + 1.4f;
        for (const float x : {s.eye[0], -s.eye[0]}) {
            FramedBox(shell, kCarInterior, {x, seatY, s.eye[2] + 0.6f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                      {1.5f, 0.5f, 2.0f});
            const Vec3f back = Normalised3({0.0f, 1.0f, -0.25f});
            const Vec3f backForward = Cross3({1, 0, 0}, back);
            FramedBox(shell, kCarInterior, {x, seatY + 2.0f, s.eye[2] - 2.2f}, {1, 0, 0}, back, backForward,
                      {1.5f, 1.8f, 0.4f});
        }
        if (s.rearSeats) {
            const float z = s.eye[2] - 6.2f;
            FramedBox(shell, kCarInterior, {0.0f, seatY - 0.3f, z + 1.2f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                      {inner - 0.8f, 0.5f, 1.6f});
            FramedBox(shell, kCarInterior, {0.0f, seatY + 1.4f, z - 0.6f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                      {inner - 0.8f, 1.5f, 0.4f});
        } else {
            // The van's bulkhead behind the seats, up to the roof: the
            // glasshouse's section there, a little inside it.
            int station = iR;
            for (int i = iR; i <= iF; ++i)
                if (std::fabs(loft.Z(i) - (s.eye[2] - 3.4f)) < std::fabs(loft.Z(station) - (s.eye[2] - 3.4f)))
                    station = i;
            std::vector<Vec3f> outline;
            for (int m = 0; m < 2 * kGlass - 1; ++m) {
                const Vec3f p = loft.GlassPoint(station, m);
                outline.push_back({p[0] * 0.96f, p[1] - 0.25f, p[2]});
            }
            const float x = outline.back()[0];
            outline.push_back({x, floorY, loft.Z(station)});
            outline.push_back({-x, floorY, loft.Z(station)});
            for (const float facing : {-1.0f, 1.0f}) {
                std::vector<Vec3f> side;
                for (const Vec3f& p : outline)
                    side.push_back({p[0], p[1], p[2] + facing * 0.05f});
                shell.Fan(kCarInterior, side, {0.0f, 0.0f, facing});
            }
        }
        SteeringWheel(shell, kCarInterior, WheelCentre(s), WheelFacing(), 16);
    }

    // Lamps and grille on the end panels.
    {
        const Section f = loft.SectionAt(s.front);
        const float zf = s.front + 0.03f;
        shell.Fan(
            kCarTrim,
            RoundedOutline({0.0f, f.yc - f.h * 0.05f, zf}, {1, 0, 0}, {0, 1, 0}, f.w * 0.3f, f.h * 0.3f, 20),
            {0, 0, 1});
        const Section r = loft.SectionAt(s.rear);
        const float zr = s.rear - 0.03f;
        // The number plate's recess between them.
        shell.Fan(kCarTrim,
                  RoundedOutline({0.0f, r.yc - r.h * 0.05f, zr}, {1, 0, 0}, {0, 1, 0}, 2.0f, 0.5f, 16),
                  {0, 0, -1});
    }

    CarBodyMesh out;
    MeshBuilder mesh;
    shell.WriteTo(mesh, kCarBodyMaterials);
    out.shellParts = static_cast<int32_t>(mesh.PartCount());

    // The loose parts: bumpers and wing mirrors, each about its pivot.
    auto loose = [&](const std::string& name, const Vec3f& pivot, const TriangleSet& set) {
        const size_t firstVertex = mesh.VertexCount();
        const auto firstPart = static_cast<int32_t>(mesh.PartCount());
        mesh.BreakPart();
        set.WriteTo(mesh, kCarBodyMaterials);
        out.loose.push_back({name, firstPart, static_cast<int32_t>(mesh.PartCount()) - firstPart, pivot});
        return firstVertex;
    };
    std::vector<std::pair<size_t, Vec3f>> moves;  // first vertex of a loose part, its pivot
    for (const float end : {1.0f, -1.0f}) {
        TriangleSet bumper;
        const float tip = end > 0.0f ? s.front : s.rear;
        const float zBack = tip - end * 2.8f;
        const float width = loft.WidthAt(zBack, At(s.floor, zBack) + 1.0f) - 0.25f;
        const float y0 = At(s.floor, tip) - 0.5f, y1 = y0 + 1.7f;
        const float ym = (y0 + y1) * 0.5f;
        std::vector<std::pair<Vec3f, Vec3f>> path;  // point, outward in plan
        for (int k = 0; k <= 12; ++k) {
            const float beta = kPi * (static_cast<float>(k) / 12.0f - 0.5f);
            const float c = std::cos(beta), sn = std::sin(beta);
            const float reach = std::pow(std::max(c, 0.0f), 0.35f);
            const Vec3f p{width * sn, ym, zBack + end * 2.8f * reach};
            path.push_back({p, Normalised3({sn / width, 0.0f, end * std::max(c, 0.02f) / 3.0f})});
        }
        std::vector<std::vector<Corner>> rings;
        static int64_t key = 300'000'000;
        for (const auto& [p, outward] : path) {
            std::vector<Corner> ring;
            for (int i = 0; i <= 8; ++i) {
                const float a = 2.0f * kPi * static_cast<float>(i % 8) / 8.0f;
                const float ca = std::cos(a), sa = std::sin(a);
                const float ox = std::copysign(std::pow(std::fabs(ca), 0.6f), ca) * 0.45f - 0.1f;
                const float oy = std::copysign(std::pow(std::fabs(sa), 0.6f), sa) * (y1 - y0) * 0.5f;
                const Vec3f q = Add(Add(p, Scale(outward, ox)), {0.0f, oy, 0.0f});
                const Vec3f nn =
                    Normalised3(Add(Scale(outward, ca / 0.45f), {0.0f, sa / ((y1 - y0) * 0.5f), 0.0f}));
                ring.push_back({q, nn, 0.0f, 0.0f, key++});
            }
            rings.push_back(ring);
        }
        const uint32_t material = s.paintedBumpers ? kCarPaint : kCarTrim;
        for (size_t k = 0; k + 1 < rings.size(); ++k)
            for (size_t i = 0; i < 8; ++i)
                bumper.Quad(material, rings[k][i], rings[k][i + 1], rings[k + 1][i + 1], rings[k + 1][i]);
        for (const size_t k : {size_t{0}, rings.size() - 1}) {
            std::vector<Vec3f> outline;
            for (size_t i = 0; i < 8; ++i)
                outline.push_back(rings[k][i].p);
            bumper.Fan(material, outline, {k == 0 ? -1.0f : 1.0f, 0.0f, 0.0f});
        }
        const Vec3f pivot{0.0f, ym, tip};
        moves.push_back({loose(end > 0.0f ? "Stossf_v" : "Stossf_h", pivot, bumper), pivot});
    }
    for (const float side : {-1.0f, 1.0f}) {
        TriangleSet mirror;
        const Vec3f belt = loft.Lower(iF, kBelt);
        const float z = loft.Z(iF) - 1.8f;
        const Vec3f foot{side * (belt[0] + 0.1f), belt[1] + 0.4f, z};
        const Vec3f head{side * (belt[0] + 1.0f), belt[1] + 1.0f, z - 0.2f};
        Tube(mirror, kCarTrim, {foot, head}, {0.15f, 0.12f}, 6, false);
        Ellipsoid(mirror, kCarPaint, head, {0.55f, 0.4f, 0.3f}, 4, 8);
        mirror.Fan(kCarTrim,
                   RoundedOutline(Add(head, {0.0f, 0.0f, -0.29f}), {1, 0, 0}, {0, 1, 0}, 0.42f, 0.27f, 12),
                   {0, 0, -1});
        moves.push_back({loose(side < 0.0f ? "Spiegel_l" : "Spiegel_r", foot, mirror), foot});
    }
    MoxData mox = mesh.Finish({1, 2, 3, 4, 5, 6});
    // Each loose part's vertices about its pivot.
    for (size_t k = 0; k < moves.size(); ++k) {
        const size_t first = moves[k].first;
        const size_t last = k + 1 < moves.size() ? moves[k + 1].first : mox.vertices.size();
        for (size_t v = first; v < last; ++v)
            for (size_t a = 0; a < 3; ++a)
                mox.vertices[v].position[a] -= moves[k].second[a];
    }
    out.mox = std::move(mox);
    return out;
}

// ---------------------------------------------------------------------------
// The wheel.

MoxData CarShapeWheel(const CarShape& s) {
    MeshBuilder mesh;
    const float hw = s.tyreWidth * 0.5f, r = s.rimRadius, R = s.tyreRadius;
    const Vec3f base{0, 0, 0}, axis{1, 0, 0};
    // The tyre's profile from the outer bead round the shoulder, across the
    // tread with two grooves and back to the inner bead: (radius, x). The
    // inner shoulder, turned to the car, is seen only from below: fewer
    // points; 24 sides round, smooth normals.
    const float wall = R - r;
    // (Listed from the inner side out, so that the lathe's normals face out.)
    std::vector<std::array<float, 2>> tyre = {
        {r, hw - 0.12f},
        {r + wall * 0.35f, hw},
        {R - wall * 0.22f, hw - 0.04f},
        {R - 0.1f, hw - 0.3f},
        {R, hw - 0.55f},
        {R, hw * 0.35f + 0.1f},
        {R - 0.12f, hw * 0.35f},
        {R, hw * 0.35f - 0.1f},
        {R, -hw * 0.35f + 0.1f},
        {R - 0.12f, -hw * 0.35f},
        {R, -hw * 0.35f - 0.1f},
        {R - 0.06f, -hw + 0.4f},
        {R - wall * 0.3f, -hw + 0.02f},
        {r, -hw + 0.12f},
    };
    std::reverse(tyre.begin(), tyre.end());
    mesh.SetMaterial(0);
    mesh.Lathe(base, axis, tyre, 24, 0.25f, 10.0f);
    // The rim: its lip and the barrel behind the spokes.
    mesh.SetMaterial(1);
    mesh.Lathe(base, axis, {{r + 0.02f, hw - 0.1f}, {r - 0.3f, hw - 0.12f}, {r - 0.3f, -hw + 0.3f}}, 24, 0.0f,
               1.0f);
    TriangleSet spokes;
    const float face = hw - 0.4f;
    for (int k = 0; k < s.spokes; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(s.spokes);
        const Vec3f out{0.0f, std::cos(a), std::sin(a)};
        const Vec3f across{0.0f, -std::sin(a), std::cos(a)};
        const float r0 = 0.55f, r1 = r - 0.2f;
        const Vec3f mid = Add(Vec3f{face, 0, 0}, Scale(out, (r0 + r1) * 0.5f));
        FramedBox(spokes, 1, mid, out, across, {1, 0, 0}, {(r1 - r0) * 0.5f, 0.22f, 0.14f});
    }
    spokes.WriteTo(mesh, 4);
    // The hub with its cap.
    mesh.SetMaterial(2);
    mesh.Lathe({face - 0.2f, 0, 0}, axis, {{0.75f, 0.0f}, {0.75f, 0.35f}, {0.45f, 0.45f}, {0.0f, 0.5f}}, 8,
               0.0f, 1.0f);
    // The brake disc behind the spokes, and its hat.
    mesh.SetMaterial(3);
    mesh.Lathe({-0.1f, 0, 0}, axis,
               {{r * 0.86f, -0.25f}, {r * 0.86f, 0.05f}, {0.8f, 0.05f}, {0.8f, 0.3f}, {0.0f, 0.3f}}, 16, 0.0f,
               1.0f);
    return mesh.Finish({1, 2, 3, 4});
}

// ---------------------------------------------------------------------------
// The cockpit and the driver.

CarMirrorGlass CarShapeMirror(const CarShape& s) {
    // On the windscreen, a little below the roof's front edge.
    const float z = s.screenTop + 1.2f;
    const float base = At(s.deck, s.screenBase), roof = At(s.roof, s.screenTop);
    const float rise = std::pow((s.screenBase - z) / (s.screenBase - s.screenTop), 0.85f);
    const float top = base + (roof - base) * rise - 0.45f;
    return {-1.6f, 1.6f, top - 0.8f, top, z - 0.3f};
}

MoxData CarShapeCockpit(const CarShape& s) {
    const Loft loft(s);
    const int iF = loft.FrontStation(), iR = loft.RearStation();
    TriangleSet set;
    enum : uint32_t { kDash = 0, kDark = 1, kMirror = 2, kLining = 3, kDial = 4, kMarks = 5, kNeedle = 6 };
    // The pillars, the roof lining and the window seals, seen from inside.
    for (int i = iR; i < iF; ++i)
        for (int m = 0; m + 1 < 2 * kGlass - 1; ++m) {
            if (GlassMaterial(s, loft.Z(i), loft.Z(i + 1), Loft::Band(m)) == kCarGlass) continue;
            auto gc = [&](int si, int sm) {
                const Vec3f n = loft.GlassNormal(si, sm);
                return Corner{Add(loft.GlassPoint(si, sm), Scale(n, -0.12f)), Negated(n), 0.0f, 0.0f,
                              GlassKey(si, sm)};
            };
            set.Quad(kLining, gc(i, m), gc(i, m + 1), gc(i + 1, m + 1), gc(i + 1, m));
        }
    // The door tops along the belt, and the door panels below them.
    for (const float side : {-1.0f, 1.0f})
        for (int i = iR; i < iF; ++i) {
            const Vec3f b0 = loft.Lower(i, kBelt), b1 = loft.Lower(i + 1, kBelt);
            const float x0 = side * (b0[0] - 0.15f), x1 = side * (b1[0] - 0.15f);
            const float in0 = x0 - side * 1.0f, in1 = x1 - side * 1.0f;
            const Vec3f up{-side * 0.3f, 1.0f, 0.0f};
            set.Quad(kDash, {{x0, b0[1], b0[2]}, up}, {{in0, b0[1] - 0.2f, b0[2]}, up},
                     {{in1, b1[1] - 0.2f, b1[2]}, up}, {{x1, b1[1], b1[2]}, up});
            const Vec3f inward{-side, 0.0f, 0.0f};
            set.Quad(kLining, {{in0, b0[1] - 0.2f, b0[2]}, inward}, {{in0, b0[1] - 4.0f, b0[2]}, inward},
                     {{in1, b1[1] - 4.0f, b1[2]}, inward}, {{in1, b1[1] - 0.2f, b1[2]}, inward});
        }
    // The dashboard: its top from the windscreen's foot back towards the
    // driver, its face down to the knees.
    const Vec3f belt = loft.Lower(iF, kBelt);
    const float zFront = loft.Z(iF);
    const Vec3f wheel = WheelCentre(s);
    const float zBack = wheel[2] + 1.6f;
    const float yTop = std::min(belt[1] + 0.2f, s.eye[1] - 1.2f);
    const float yRear = s.eye[1] - 1.55f;
    const float half = belt[0] - 0.3f;
    {
        const Vec3f topN = Normalised3(Cross3({0.0f, yTop - yRear, zFront - zBack}, {1, 0, 0}));
        set.Quad(kDash, {{-half, yRear, zBack}, topN}, {{-half, yTop, zFront}, topN},
                 {{half, yTop, zFront}, topN}, {{half, yRear, zBack}, topN});
        // Its face down to the floor, and the footwell's floor back under
        // the seats.
        const float floorY = At(s.floor, 0.0f) + 1.2f;
        const Vec3f faceN{0.0f, -0.25f, -1.0f};
        set.Quad(kDash, {{-half, floorY, zBack + 2.5f}, faceN}, {{-half, yRear, zBack}, faceN},
                 {{half, yRear, zBack}, faceN}, {{half, floorY, zBack + 2.5f}, faceN});
        const Vec3f upN{0.0f, 1.0f, 0.0f};
        set.Quad(kDark, {{-half, floorY, s.eye[2] - 3.0f}, upN}, {{-half, floorY, zBack + 2.5f}, upN},
                 {{half, floorY, zBack + 2.5f}, upN}, {{half, floorY, s.eye[2] - 3.0f}, upN});
    }
    // The binnacle over the dials and the dials: the speedometer on the
    // left, the rev counter on the right, their needles at rest.
    const Vec3f toEye = Normalised3({0.0f, 0.35f, -1.0f});
    const Vec3f dialRight = Normalised3(Cross3({0, 1, 0}, Negated(toEye)));
    const Vec3f dialUp = Cross3(Negated(toEye), dialRight);
    for (const float side : {-1.0f, 1.0f}) {
        const Vec3f centre{s.eye[0] + side * 0.72f, yRear + 0.35f, zBack - 0.05f};
        set.Fan(kDial, RoundedOutline(centre, dialRight, dialUp, 0.62f, 0.62f, 24), toEye);
        // The bezel.
        std::vector<Vec3f> ring;
        for (int k = 0; k <= 24; ++k) {
            const float a = 2.0f * kPi * static_cast<float>(k) / 24.0f;
            ring.push_back(
                Add(centre, Add(Scale(dialRight, 0.66f * std::cos(a)), Scale(dialUp, 0.66f * std::sin(a)))));
        }
        Tube(set, kDark, ring, std::vector<float>(ring.size(), 0.05f), 5, false);
        // The scale's marks from -135 to 135 degrees.
        const Vec3f lift = Scale(toEye, 0.01f);
        for (int k = 0; k <= 8; ++k) {
            const float a = (-135.0f + 33.75f * static_cast<float>(k)) * kPi / 180.0f;
            const Vec3f d = Add(Scale(dialUp, std::cos(a)), Scale(dialRight, std::sin(a)));
            const Vec3f w = Add(Scale(dialUp, -std::sin(a)), Scale(dialRight, std::cos(a)));
            const Vec3f p0 = Add(Add(centre, Scale(d, 0.42f)), lift),
                        p1 = Add(Add(centre, Scale(d, 0.56f)), lift);
            set.Quad(kMarks, {Add(p0, Scale(w, -0.035f)), toEye}, {Add(p1, Scale(w, -0.035f)), toEye},
                     {Add(p1, Scale(w, 0.035f)), toEye}, {Add(p0, Scale(w, 0.035f)), toEye});
        }
        // The needle at rest (pointing at the scale's start).
        const float a = -130.0f * kPi / 180.0f;
        const Vec3f d = Add(Scale(dialUp, std::cos(a)), Scale(dialRight, std::sin(a)));
        const Vec3f w = Add(Scale(dialUp, -std::sin(a)), Scale(dialRight, std::cos(a)));
        const Vec3f up2 = Scale(toEye, 0.02f);
        const Vec3f tail = Add(Add(centre, Scale(d, -0.1f)), up2),
                    tip = Add(Add(centre, Scale(d, 0.52f)), up2);
        set.Quad(kNeedle, {Add(tail, Scale(w, -0.04f)), toEye}, {Add(tip, Scale(w, -0.012f)), toEye},
                 {Add(tip, Scale(w, 0.012f)), toEye}, {Add(tail, Scale(w, 0.04f)), toEye});
        Ellipsoid(set, kDark, Add(centre, Scale(toEye, 0.03f)), {0.07f, 0.07f, 0.07f}, 4, 8);
    }
    // The binnacle's hood: a half shell over both dials.
    {
        std::vector<std::vector<Corner>> rows;
        for (int k = 0; k <= 10; ++k) {
            const float a = kPi * static_cast<float>(k) / 10.0f;
            std::vector<Corner> row;
            for (const float depth : {0.0f, 1.0f}) {
                const Vec3f c{s.eye[0], yRear + 0.25f, zBack - 0.2f + depth};
                const Vec3f p = Add(c, {1.8f * std::cos(a), 1.0f * std::sin(a), 0.0f});
                row.push_back({p, Normalised3({-std::cos(a) / 1.8f, -std::sin(a), 0.0f}), 0.0f, 0.0f});
            }
            rows.push_back(row);
        }
        for (size_t k = 0; k + 1 < rows.size(); ++k) {
            set.Quad(kDash, rows[k][0], rows[k + 1][0], rows[k + 1][1], rows[k][1]);
            // Its outside, seen from over the top.
            auto outside = [](Corner c) {
                c.n = Negated(c.n);
                c.p = Add(c.p, Scale(c.n, 0.08f));
                return c;
            };
            set.Quad(kDash, outside(rows[k][0]), outside(rows[k + 1][0]), outside(rows[k + 1][1]),
                     outside(rows[k][1]));
            // The hood's near edge, closing the shell towards the driver.
            Corner a = rows[k][0], b = rows[k + 1][0];
            const Vec3f back{0.0f, 0.0f, -1.0f};
            a.n = b.n = back;
            Corner c = outside(rows[k + 1][0]), d = outside(rows[k][0]);
            c.n = d.n = back;
            set.Quad(kDash, a, b, c, d);
        }
    }
    // (The steering wheel turns with the arms: it is the arms model's.)
    // The rear-view mirror under the roof's front edge, on a stalk; its
    // glass faces the driver.
    const CarMirrorGlass g = CarShapeMirror(s);
    FramedBox(set, kDark, {0.0f, (g.bottom + g.top) * 0.5f, g.z + 0.22f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
              {(g.right - g.left) * 0.5f + 0.15f, (g.top - g.bottom) * 0.5f + 0.15f, 0.2f});
    Tube(set, kDark, {{0.0f, g.top + 0.1f, g.z + 0.3f}, {0.0f, g.top + 0.35f, g.z + 0.9f}}, {0.12f, 0.12f}, 6,
         true);
    MeshBuilder mesh;
    set.WriteTo(mesh, 0, kMirror);
    {
        // The glass as one quad with 0 ... 1 texture coordinates.
        mesh.SetMaterial(kMirror);
        const float z = g.z - 0.02f;
        const Vec3f n{0, 0, -1};
        const uint32_t a = mesh.Vertex({g.left, g.top, z}, n, 0.0f, 0.0f);
        const uint32_t b = mesh.Vertex({g.right, g.top, z}, n, 1.0f, 0.0f);
        const uint32_t c = mesh.Vertex({g.right, g.bottom, z}, n, 1.0f, 1.0f);
        const uint32_t d = mesh.Vertex({g.left, g.bottom, z}, n, 0.0f, 1.0f);
        mesh.Triangle(a, b, c);
        mesh.Triangle(a, c, d);
    }
    set.WriteTo(mesh, kLining, kNeedle + 1);
    return mesh.Finish({1, 2, 3, 4, 5, 6, 7});
}

namespace {

// The driver's body in car space: torso, arms and gloves on the steering
// wheel turned by `turn`; the torso only for the figure seen from outside
// (fewer sides round).
void DriverFigure(TriangleSet& set, const CarShape& s, float turn, bool withTorso) {
    const int sides = withTorso ? 6 : 10;
    enum : uint32_t { kSuit = 0, kGlove = 2 };
    const Vec3f eye{s.eye[0], s.eye[1], s.eye[2]};
    const float shoulderY = eye[1] - 1.7f, shoulderZ = eye[2] - 1.0f;
    if (withTorso) {
        Ellipsoid(set, kSuit, {eye[0], eye[1] - 3.3f, eye[2] - 1.1f}, {1.75f, 2.3f, 1.05f}, 6, 10);
        Ellipsoid(set, kSuit, {eye[0], eye[1] - 5.2f, eye[2] - 0.5f}, {1.6f, 1.0f, 1.4f}, 4, 8);
        // (The shoulders are the head's: they sway with it.)
    }
    for (const float side : {-1.0f, 1.0f}) {
        const Vec3f shoulder{eye[0] + side * 1.7f, shoulderY - 0.1f, shoulderZ + 0.2f};
        const float grip = side > 0.0f ? 0.35f : kPi - 0.35f;
        Arm(set, kSuit, kGlove, shoulder, RimPoint(s, grip - turn), side, sides);
    }
}

}  // namespace

MoxData CarShapeArms(const CarShape& s, float turn) {
    TriangleSet set;
    DriverFigure(set, s, turn, false);
    // The steering wheel in the hands: turned like the hands on its rim
    // (a hand at rim angle a goes to a - turn).
    TriangleSet wheel;
    SteeringWheel(wheel, 3, WheelCentre(s), WheelFacing(), 24);
    const Vec3f up = Normalised3(Sub3(Vec3f{0, 1, 0}, Scale(WheelFacing(), WheelFacing()[1])));
    wheel.Turn(WheelCentre(s), Cross3({1.0f, 0.0f, 0.0f}, up), -turn);
    set.Append(wheel);
    MeshBuilder mesh;
    set.WriteTo(mesh, 4);
    MoxData mox = mesh.Finish({1, 2, 3, 4});
    for (MoxVertexData& v : mox.vertices) {
        v.position[0] -= s.eye[0];
        v.position[1] -= kCarArmsLift;
    }
    return mox;
}

MoxData CarShapeDriver(const CarShape& s, float turn) {
    TriangleSet set;
    DriverFigure(set, s, turn, true);
    MeshBuilder mesh;
    set.WriteTo(mesh, 3);
    return mesh.Finish({1, 2, 3});
}

MoxData CarShapeHead() {
    TriangleSet set;
    enum : uint32_t { kHelmet = 0, kVisor = 1, kNeck = 2, kSuit = 3 };
    // The helmet: a shell round the pivot with a dark visor across the eyes.
    const Vec3f centre{0.0f, 0.35f, -0.15f};
    const Vec3f radii{1.1f, 1.2f, 1.25f};
    const int rings = 10, sides = 16;
    std::vector<std::vector<Corner>> grid;
    int64_t key = 0;
    for (int r = 0; r <= rings; ++r) {
        const float a = kPi * static_cast<float>(r) / static_cast<float>(rings);
        std::vector<Corner> row;
        for (int i = 0; i <= sides; ++i) {
            const float b = 2.0f * kPi * static_cast<float>(i % sides) / static_cast<float>(sides);
            const Vec3f unit{std::sin(a) * std::sin(b), -std::cos(a), std::sin(a) * std::cos(b)};
            row.push_back({{centre[0] + unit[0] * radii[0], centre[1] + unit[1] * radii[1],
                            centre[2] + unit[2] * radii[2]},
                           Normalised3({unit[0] / radii[0], unit[1] / radii[1], unit[2] / radii[2]}),
                           0.0f,
                           0.0f,
                           r == 0 || r == rings ? -1 : key++});
        }
        grid.push_back(row);
    }
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < sides; ++i) {
            const auto a = static_cast<size_t>(r), j = static_cast<size_t>(i);
            // The visor: the front band at eye height.
            const float ring = static_cast<float>(r) + 0.5f, around = static_cast<float>(i) + 0.5f;
            const float angle = 2.0f * kPi * around / static_cast<float>(sides);
            const float share = ring / static_cast<float>(rings);
            const bool visor = share > 0.417f && share < 0.625f && std::cos(angle) > 0.45f;
            const bool open = share < 0.208f;  // the neck's opening
            if (open) continue;
            set.Quad(visor ? kVisor : kHelmet, grid[a][j], grid[a][j + 1], grid[a + 1][j + 1],
                     grid[a + 1][j]);
        }
    // The neck down to the shoulders.
    Tube(set, kNeck, {{0.0f, -0.3f, -0.5f}, {0.0f, -1.5f, -0.6f}}, {0.5f, 0.55f}, 8, true);
    // The shoulders under the neck, over the arms' tops: they sway with the
    // head (the figure below stays with the seat).
    for (const float side : {-1.0f, 1.0f})
        Ellipsoid(set, kSuit, {side * 1.55f, -1.7f, -1.0f}, {0.7f, 0.6f, 0.7f}, 4, 8);
    MeshBuilder mesh;
    set.WriteTo(mesh, 4);
    return mesh.Finish({1, 2, 3, 4});
}

}  // namespace bm::test
