#pragma once
// Writers of a car: the files of a car folder under "Autos\<name>\" (the body
// model with its material file, its textures, collision file, rims, driver,
// cockpit and arms) and the rows of the car tables of the front end's text
// database that the car data reader takes. Shared by the tests, the
// benchmarks and the data pack.
//
// The body is a small two-door coupe: a wedge-shaped lower body, a cabin
// with windscreen, side and rear windows of breakable tinted glass that the
// driver shows through, framed by A, B and C pillars and a roof rail in the
// paint and black rubber along the windows' lower edges, headlights, a
// grille and tail lights, exhaust, headlight and optional siren, hitch and
// third-axle dummies, and the four suspension rigs ("AVL_" ... with their
// B, C, D and L nodes) that turn with the wheels. Lengths in game units
// (ten to the metre); x right, y up, z forward; the origin lies on the
// ground between the axles.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/cpo_writer.h"
#include "tests/support/ds_writer.h"
#include "tests/support/model_writers.h"
#include "tests/support/texture_writers.h"

namespace bm::test {

// The material numbers of the body model (its material file's "#n").
enum : uint32_t {
    kCarPaint = 0,
    kCarGlass = 1,
    kCarHeadlight = 2,
    kCarTailLight = 3,
    kCarTrim = 4,
};

struct CarBodyLook {
    int32_t rigs = 4;          // complete suspension rigs (the first n of front left ... rear right)
    bool thirdAxle = false;    // a kind-20 dummy at thirdAxleZ
    float thirdAxleZ = -4.0f;  // between the axles
    bool hitch = false;        // a kind-24 dummy at hitchZ
    float hitchZ = -14.5f;
    bool siren = false;         // a kind-8 dummy on the roof
    uint32_t paint = 0x1E5FB4;  // 0xRRGGBB
};

// The chassis values the body is built around (game units).
inline constexpr float kCarTrackHalf = 7.4f;   // half track of both axles
inline constexpr float kCarAxleFront = 12.5f;  // front axle z
inline constexpr float kCarAxleRear = -12.5f;  // rear axle z
inline constexpr float kCarWheelY = 3.1f;      // wheel centre height
inline constexpr float kCarTyreRadius = 3.1f;
inline constexpr float kCarRimRadius = 2.0f;
inline constexpr float kCarTyreWidth = 2.2f;

// The orientation of a car standing level and facing +z (row-major 3x3).
inline constexpr float kCarLevel[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace car_detail {

inline void Normal(const float a[3], const float b[3], const float c[3], float n[3]) {
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (l > 0.0f) {
        for (int i = 0; i < 3; ++i)
            n[i] /= l;
    }
}

// A convex polygon as one part (a triangle fan with its own vertices). Its
// normal, (c1 - c0) x (c2 - c0), points out of its front: the side from
// which, in the game's left-handed axes, the corners run clockwise on the
// screen, as the renderer's front faces do.
inline void Polygon(MoxData& mox, const std::vector<std::array<float, 3>>& corners, uint32_t material) {
    float n[3];
    Normal(corners[0].data(), corners[1].data(), corners[2].data(), n);
    const auto base = static_cast<uint32_t>(mox.vertices.size());
    for (const auto& c : corners) {
        MoxVertexData v;
        for (int i = 0; i < 3; ++i) {
            v.position[i] = c[static_cast<size_t>(i)];
            v.normal[i] = n[i];
        }
        v.uv[0] = c[2] * 0.05f;
        v.uv[1] = c[1] * 0.05f;
        mox.vertices.push_back(v);
    }
    const auto firstTriangle = static_cast<uint32_t>(mox.indices.size() / 3);
    const auto count = static_cast<uint32_t>(corners.size());
    for (uint32_t i = 1; i + 1 < count; ++i) {
        mox.indices.push_back(base);
        mox.indices.push_back(base + i);
        mox.indices.push_back(base + i + 1);
    }
    mox.parts.push_back({material, 0, firstTriangle, count - 2, base, base + count - 1});
}

// A quad from four corners, its front outside (as for Polygon).
inline void Quad(MoxData& mox, std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c,
                 std::array<float, 3> d, uint32_t material) {
    Polygon(mox, {a, b, c, d}, material);
}

// The body's side profile (z, y), convex, counter-clockwise seen from +x.
inline const std::vector<std::pair<float, float>>& LowerProfile() {
    static const std::vector<std::pair<float, float>> profile = {
        {-20.5f, 1.9f}, {-17.0f, 1.5f}, {17.0f, 1.5f},  {21.0f, 2.2f},
        {20.2f, 4.7f},  {5.0f, 6.3f},   {-15.0f, 6.6f}, {-20.5f, 6.0f},
    };
    return profile;
}

// One glass face of the cabin: its corners in Polygon's order (the front
// outside), the lower edge first (lower start, lower end, upper end, upper
// start), and the axis (0 x, 2 z) that runs along that edge.
struct CabinFace {
    std::array<std::array<float, 3>, 4> corner;
    size_t axis = 0;

    // The point of the face at height share v (0 lower, 1 upper edge)
    // whose axis coordinate is `along`.
    std::array<float, 3> At(float along, float v) const {
        const float start = corner[0][axis] + (corner[3][axis] - corner[0][axis]) * v;
        const float end = corner[1][axis] + (corner[2][axis] - corner[1][axis]) * v;
        const float u = (along - start) / (end - start);
        std::array<float, 3> p{};
        for (size_t i = 0; i < 3; ++i) {
            const float lower = corner[0][i] + (corner[1][i] - corner[0][i]) * u;
            const float upper = corner[3][i] + (corner[2][i] - corner[3][i]) * u;
            p[i] = lower + (upper - lower) * v;
        }
        return p;
    }
};

// A strip of paint or trim laid over a cabin face between the height shares
// v0 and v1, spanning the axis coordinates `lower` at v0 and `upper` at v1
// (each pair in either order). It stands 0.05 proud of the glass, pushed
// out level so that it never rises above the roof (the body's bounds, which
// the handling takes, stay those of the shell).
inline void CabinStrip(MoxData& mox, const CabinFace& face, float v0, float v1, std::pair<float, float> lower,
                       std::pair<float, float> upper, uint32_t material) {
    constexpr float kProud = 0.05f;
    float n[3];
    Normal(face.corner[0].data(), face.corner[1].data(), face.corner[3].data(), n);
    const float level = std::sqrt(n[0] * n[0] + n[2] * n[2]);
    const float push = kProud / level;  // the level unit vector's reach out of the face is `level`
    const float out[3] = {n[0] / level * push, 0.0f, n[2] / level * push};
    const size_t a = face.axis;
    const bool forward = face.corner[1][a] > face.corner[0][a];
    if ((lower.first > lower.second) == forward) std::swap(lower.first, lower.second);
    if ((upper.first > upper.second) == forward) std::swap(upper.first, upper.second);
    std::array<std::array<float, 3>, 4> c = {face.At(lower.first, v0), face.At(lower.second, v0),
                                             face.At(upper.second, v1), face.At(upper.first, v1)};
    for (auto& p : c) {
        for (size_t i = 0; i < 3; ++i)
            p[i] += out[i];
    }
    Quad(mox, c[0], c[1], c[2], c[3], material);
}

}  // namespace car_detail

// The body model of the car.
inline MoxData CarBodyModel(const CarBodyLook& look = {}) {
    using car_detail::Quad;
    MoxData mox;
    const float hx = 8.4f;
    const auto& profile = car_detail::LowerProfile();
    // Lower body: two side polygons and the surfaces between profile points.
    std::vector<std::array<float, 3>> right, left;
    for (const auto& [z, y] : profile)
        right.push_back({hx, y, z});
    for (auto it = profile.rbegin(); it != profile.rend(); ++it)
        left.push_back({-hx, it->second, it->first});
    // Seen from +x, z runs to the right: the profile order winds
    // counter-clockwise there, so the right side takes the reversed order.
    std::vector<std::array<float, 3>> rightSide(right.rbegin(), right.rend());
    car_detail::Polygon(mox, rightSide, kCarPaint);
    std::vector<std::array<float, 3>> leftSide(left.rbegin(), left.rend());
    car_detail::Polygon(mox, leftSide, kCarPaint);
    for (size_t i = 0; i < profile.size(); ++i) {
        const auto& [z0, y0] = profile[i];
        const auto& [z1, y1] = profile[(i + 1) % profile.size()];
        Quad(mox, {hx, y0, z0}, {hx, y1, z1}, {-hx, y1, z1}, {-hx, y0, z0}, kCarPaint);
    }
    // Cabin: windscreen, roof, rear window and the side windows.
    const float bx = 7.6f, tx = 6.2f;
    const std::array<float, 3> baseFrontL{-bx, 6.35f, 4.0f}, baseFrontR{bx, 6.35f, 4.0f};
    const std::array<float, 3> baseRearL{-bx, 6.65f, -14.0f}, baseRearR{bx, 6.65f, -14.0f};
    const std::array<float, 3> topFrontL{-tx, 10.8f, -2.0f}, topFrontR{tx, 10.8f, -2.0f};
    const std::array<float, 3> topRearL{-tx, 10.9f, -10.0f}, topRearR{tx, 10.9f, -10.0f};
    Quad(mox, baseFrontL, baseFrontR, topFrontR, topFrontL, kCarGlass);
    Quad(mox, topFrontL, topFrontR, topRearR, topRearL, kCarPaint);
    Quad(mox, topRearL, topRearR, baseRearR, baseRearL, kCarGlass);
    Quad(mox, baseRearR, topRearR, topFrontR, baseFrontR, kCarGlass);
    Quad(mox, baseFrontL, topFrontL, topRearL, baseRearL, kCarGlass);
    // Lights and grille, just in front of the body's faces.
    for (const float s : {-1.0f, 1.0f}) {
        const float x0 = s * 4.6f, x1 = s * 7.6f;
        const float lo = std::fmin(x0, x1), hi = std::fmax(x0, x1);
        Quad(mox, {lo, 3.3f, 21.05f}, {hi, 3.3f, 21.05f}, {hi, 4.3f, 20.85f}, {lo, 4.3f, 20.85f},
             kCarHeadlight);
        Quad(mox, {hi, 4.4f, -20.55f}, {lo, 4.4f, -20.55f}, {lo, 5.5f, -20.55f}, {hi, 5.5f, -20.55f},
             kCarTailLight);
    }
    Quad(mox, {-3.6f, 2.4f, 21.1f}, {3.6f, 2.4f, 21.1f}, {3.6f, 3.4f, 21.1f}, {-3.6f, 3.4f, 21.1f}, kCarTrim);
    Quad(mox, {8.0f, 2.0f, -20.6f}, {-8.0f, 2.0f, -20.6f}, {-8.0f, 3.0f, -20.6f}, {8.0f, 3.0f, -20.6f},
         kCarTrim);
    // The cabin's frame over the glass, in the body's paint: the A pillars
    // beside the windscreen, the B pillars behind the doors, the broad C
    // pillars beside the rear window and the roof rail around the roof;
    // black rubber along the lower edges of the windows.
    {
        using car_detail::CabinFace;
        using car_detail::CabinStrip;
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        auto halfWidth = [&](float v) { return lerp(bx, tx, v); };
        auto frontZ = [&](float v) { return lerp(baseFrontR[2], topFrontR[2], v); };
        auto rearZ = [&](float v) { return lerp(baseRearR[2], topRearR[2], v); };
        // The height share of a distance up a face, measured in the middle.
        auto up = [](const CabinFace& f, float distance) {
            float d2 = 0.0f;
            for (size_t i = 0; i < 3; ++i) {
                const float d = (f.corner[2][i] + f.corner[3][i] - f.corner[0][i] - f.corner[1][i]) * 0.5f;
                d2 += d * d;
            }
            return distance / std::sqrt(d2);
        };
        const CabinFace screen{{baseFrontL, baseFrontR, topFrontR, topFrontL}, 0};
        const CabinFace rear{{baseRearR, baseRearL, topRearL, topRearR}, 0};
        // Windscreen and rear window: a pillar up each side (A 0.9 wide, C
        // 1.6), a header along the roof, rubber along the lower edge.
        for (const auto& [face, pillar, header] :
             {std::tuple{screen, 0.9f, 0.6f}, std::tuple{rear, 1.6f, 0.5f}}) {
            const float top = 1.0f - up(face, header), rubber = up(face, 0.3f);
            for (const float s : {-1.0f, 1.0f})
                CabinStrip(mox, face, 0.0f, top, {s * halfWidth(0.0f), s * (halfWidth(0.0f) - pillar)},
                           {s * halfWidth(top), s * (halfWidth(top) - pillar)}, kCarPaint);
            CabinStrip(mox, face, top, 1.0f, {-halfWidth(top), halfWidth(top)}, {-tx, tx}, kCarPaint);
            const float inner = halfWidth(0.0f) - pillar, innerUp = halfWidth(rubber) - pillar;
            CabinStrip(mox, face, 0.0f, rubber, {-inner, inner}, {-innerUp, innerUp}, kCarTrim);
        }
        // The side windows: the door's window between the A and the B
        // pillar, a small quarter window before the C pillar, the roof rail
        // over both, rubber along the sill.
        const CabinFace rightWindow{{baseFrontR, baseRearR, topRearR, topFrontR}, 2};
        const CabinFace leftWindow{{baseRearL, baseFrontL, topFrontL, topRearL}, 2};
        for (const CabinFace& side : {rightWindow, leftWindow}) {
            const float top = 1.0f - up(side, 0.6f), rubber = up(side, 0.3f);
            const float aLow = frontZ(0.0f) - 1.4f, aTop = frontZ(top) - 1.4f;  // the A pillar's back edge
            const std::pair<float, float> bLow{-6.9f, -5.7f}, bTop{-6.5f, -5.4f};
            const float cLow = -10.2f, cTop = rearZ(top) + 2.2f;  // the C pillar's front edge
            CabinStrip(mox, side, 0.0f, top, {frontZ(0.0f), aLow}, {frontZ(top), aTop}, kCarPaint);
            CabinStrip(mox, side, 0.0f, top, bLow, bTop, kCarPaint);
            CabinStrip(mox, side, 0.0f, top, {rearZ(0.0f), cLow}, {rearZ(top), cTop}, kCarPaint);
            CabinStrip(mox, side, top, 1.0f, {frontZ(top), rearZ(top)}, {frontZ(1.0f), rearZ(1.0f)},
                       kCarPaint);
            // A pillar's edge at the rubber's upper edge.
            auto edge = [&](float low, float high) { return lerp(low, high, rubber / top); };
            CabinStrip(mox, side, 0.0f, rubber, {aLow, bLow.second},
                       {edge(aLow, aTop), edge(bLow.second, bTop.second)}, kCarTrim);
            CabinStrip(mox, side, 0.0f, rubber, {bLow.first, cLow},
                       {edge(bLow.first, bTop.first), edge(cLow, cTop)}, kCarTrim);
        }
    }
    mox.materialIds = {1, 2, 3, 4, 5};

    // Nodes: the body, then per rig A (axle mount), B (arm), C (strut top),
    // D (strut) and L (hub). The chain is built for the right side, its arm
    // along +x; a left rig's A node is turned half a turn about the
    // vertical, so that the same chain reaches out to the left.
    MoxNodeData body;
    body.name = "Karosserie";
    body.firstPart = 0;
    body.partCount = static_cast<int16_t>(mox.parts.size());
    mox.nodes.push_back(body);
    const char* names[4] = {"AVL_", "AVR_", "AHL_", "AHR_"};
    int16_t previousA = -1;
    for (int32_t w = 0; w < look.rigs && w < 4; ++w) {
        const float side = w % 2 == 0 ? -1.0f : 1.0f;
        const float z = w < 2 ? kCarAxleFront : kCarAxleRear;
        const auto a = static_cast<int16_t>(mox.nodes.size());
        MoxNodeData nodeA;
        nodeA.name = names[w];
        nodeA.Translate(side * 3.0f, kCarWheelY, z);
        nodeA.local[0] = side;
        nodeA.local[10] = side;
        nodeA.words[0] = 5;
        nodeA.parent = 0;
        nodeA.firstChild = static_cast<int16_t>(a + 1);
        MoxNodeData nodeB;
        nodeB.name = "B_arm";
        nodeB.Translate(4.0f, 0.0f, 0.0f);
        nodeB.parent = a;
        nodeB.firstChild = static_cast<int16_t>(a + 2);
        MoxNodeData nodeC;
        nodeC.name = "C_strut";
        nodeC.Translate(0.0f, 4.0f, 0.0f);
        nodeC.parent = static_cast<int16_t>(a + 1);
        nodeC.firstChild = static_cast<int16_t>(a + 3);
        nodeC.nextSibling = static_cast<int16_t>(a + 4);
        MoxNodeData nodeD;
        nodeD.name = "D_damper";
        nodeD.Translate(-2.0f, 0.0f, 0.0f);
        nodeD.parent = static_cast<int16_t>(a + 2);
        MoxNodeData nodeL;
        nodeL.name = "L_hub";
        nodeL.parent = static_cast<int16_t>(a + 1);
        mox.nodes.push_back(nodeA);
        mox.nodes.push_back(nodeB);
        mox.nodes.push_back(nodeC);
        mox.nodes.push_back(nodeD);
        mox.nodes.push_back(nodeL);
        if (previousA < 0) {
            mox.nodes[0].firstChild = a;
        } else {
            mox.nodes[static_cast<size_t>(previousA)].nextSibling = a;
        }
        previousA = a;
    }

    // Dummies.
    auto dummy = [&](uint32_t kind, float x, float y, float z) {
        MoxDummyData d;
        d.kind = kind;
        d.position[0] = x;
        d.position[1] = y;
        d.position[2] = z;
        d.parameters[12] = x;
        d.parameters[13] = y;
        d.parameters[14] = z;
        d.parameters[0] = d.parameters[5] = d.parameters[10] = d.parameters[15] = 1.0f;
        mox.dummies.push_back(d);
    };
    dummy(1, -5.5f, 2.2f, -20.7f);
    dummy(1, 5.5f, 2.2f, -20.7f);
    dummy(2, 0.0f, 3.8f, 21.0f);
    if (look.siren) dummy(8, 0.0f, 11.2f, -6.0f);
    if (look.thirdAxle) dummy(20, 0.0f, kCarWheelY, look.thirdAxleZ);
    if (look.hitch) dummy(24, 0.0f, 2.5f, look.hitchZ);
    return mox;
}

inline std::string CarBodyMtl(uint32_t paint) {
    char diffuse[32];
    std::snprintf(diffuse, sizeof diffuse, "Diffuse 0x%06X", paint & 0xFFFFFFu);
    char ambient[32];
    std::snprintf(ambient, sizeof ambient, "Ambient 0x%06X", paint & 0xFFFFFFu);
    return MtlText({"; body: paint, glass, headlights, tail lights, trim",
                    "#1",
                    "MatClass 0 0 0 0",
                    diffuse,
                    ambient,
                    "Specular 0xFFFFFF",
                    "#2",
                    "MatClass 0 4 1 0",
                    "Diffuse 0x203040",
                    "Ambient 0x203040",
                    "Tex1Name Shattglass.tga",
                    "Transparency 0.4",
                    "Fresnel 30 50 80",
                    "#3",
                    "MatClass 0 0 0 0",
                    "Diffuse 0xFFFFF0",
                    "Ambient 0xFFFFF0",
                    "#4",
                    "MatClass 0 0 0 0",
                    "Diffuse 0xC01010",
                    "Ambient 0xC01010",
                    "#5",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x181818",
                    "Ambient 0x181818"});
}

// A wheel: the tyre (tread and two side walls between the rim and the tyre
// radius, of the tyre material) and the rim disc on its outer side, about
// the x axis; the outer side is +x (the loader mirrors the right wheels).
inline MoxData CarRimModel() {
    MoxData mox;
    constexpr int kSides = 16;
    const float hw = kCarTyreWidth * 0.5f;
    auto at = [](float r, int i) {
        const float a = static_cast<float>(i) * 6.2831853f / kSides;
        return std::pair<float, float>{r * std::cos(a), r * std::sin(a)};
    };
    for (int i = 0; i < kSides; ++i) {
        const auto [y0, z0] = at(kCarTyreRadius, i);
        const auto [y1, z1] = at(kCarTyreRadius, i + 1);
        const auto [iy0, iz0] = at(kCarRimRadius, i);
        const auto [iy1, iz1] = at(kCarRimRadius, i + 1);
        car_detail::Quad(mox, {-hw, y0, z0}, {-hw, y1, z1}, {hw, y1, z1}, {hw, y0, z0}, 0);
        car_detail::Quad(mox, {hw, iy0, iz0}, {hw, y0, z0}, {hw, y1, z1}, {hw, iy1, iz1}, 0);
        car_detail::Quad(mox, {-hw, iy1, iz1}, {-hw, y1, z1}, {-hw, y0, z0}, {-hw, iy0, iz0}, 0);
    }
    std::vector<std::array<float, 3>> disc;
    for (int i = 0; i < kSides; ++i) {
        const auto [y, z] = at(kCarRimRadius, i);
        disc.push_back({hw - 0.3f, y, z});
    }
    car_detail::Polygon(mox, disc, 1);
    std::vector<std::array<float, 3>> hub;
    for (int i = 0; i < 6; ++i) {
        const auto [y, z] = at(0.6f, i * kSides / 6);
        hub.push_back({hw - 0.2f, y, z});
    }
    car_detail::Polygon(mox, hub, 2);
    mox.materialIds = {1, 2, 3};
    return mox;
}

inline std::string CarRimMtl() {
    return MtlText({"; wheel: tyre, rim, hub", "#1", "MatClass 0 1 0 0", "Diffuse 0x505050",
                    "Ambient 0x505050", "Tex1Name profiel01.tga", "#2", "MatClass 0 0 0 0",
                    "Diffuse 0xC8C8D0", "Ambient 0xC8C8D0", "Specular 0xFFFFFF", "#3", "MatClass 0 0 0 0",
                    "Diffuse 0x303030", "Ambient 0x303030"});
}

// A seated figure (torso and head) for the driver's seat.
inline MoxData CarDriverModel() {
    MoxData mox;
    const float torsoLo[3] = {-1.8f, 4.5f, -7.5f}, torsoHi[3] = {1.8f, 8.8f, -5.5f};
    mox.AddBox(torsoLo, torsoHi, 0, true);
    const float headLo[3] = {-1.0f, 8.9f, -7.2f}, headHi[3] = {1.0f, 10.6f, -5.4f};
    mox.AddBox(headLo, headHi, 1, true);
    mox.materialIds = {1, 2};
    return mox;
}

inline std::string CarDriverMtl() {
    return MtlText({"; driver: suit, head", "#1", "MatClass 0 0 0 0", "Diffuse 0x2A2A60", "Ambient 0x2A2A60",
                    "#2", "MatClass 0 0 0 0", "Diffuse 0xD8A888", "Ambient 0xD8A888"});
}

// Driver 1 (the figure the race's participants get): a torso in the left
// seat, under the head that is drawn on its own at the car's head position
// (model rows 43 to 45, the cockpit eye), so that it can sway.
inline MoxData CarDriverTorsoModel() {
    MoxData mox;
    const float torsoLo[3] = {-4.9f, 4.5f, -7.3f}, torsoHi[3] = {-1.5f, 8.2f, -5.3f};
    mox.AddBox(torsoLo, torsoHi, 0, true);
    mox.materialIds = {1};
    return mox;
}

// The head of driver 1 around its pivot at the head position: the eye
// height lies a little below its middle, the neck reaches down to the
// torso.
inline MoxData CarDriverHeadModel() {
    MoxData mox;
    const float headLo[3] = {-1.0f, -0.9f, -0.9f}, headHi[3] = {1.0f, 1.2f, 0.9f};
    mox.AddBox(headLo, headHi, 0, true);
    mox.materialIds = {2};
    return mox;
}

// The cockpit: the dashboard and, in front of the driver's eye (rows 43 to
// 45 of the model table), the steering wheel as a square ring.
// The glass of the cockpit's rear-view mirror (car axes, game units): in
// the car's middle at the top of the windscreen, a little ahead of the
// steering wheel.
inline constexpr float kCarMirrorLeft = -1.6f;
inline constexpr float kCarMirrorRight = 1.6f;
inline constexpr float kCarMirrorBottom = 10.9f;
inline constexpr float kCarMirrorTop = 11.7f;
inline constexpr float kCarMirrorZ = 3.0f;

inline MoxData CarCockpitModel() {
    MoxData mox;
    const float dashLo[3] = {-7.0f, 6.0f, 0.0f}, dashHi[3] = {7.0f, 7.6f, 3.0f};
    mox.AddBox(dashLo, dashHi, 0, true);
    const float cx = -3.2f, cy = 7.8f, r = 1.5f, t = 0.3f, z0 = -1.2f, z1 = -0.9f;
    const float bars[4][2][3] = {
        {{cx - r, cy - r, z0}, {cx + r, cy - r + t, z1}},
        {{cx - r, cy + r - t, z0}, {cx + r, cy + r, z1}},
        {{cx - r, cy - r + t, z0}, {cx - r + t, cy + r - t, z1}},
        {{cx + r - t, cy - r + t, z0}, {cx + r, cy + r - t, z1}},
    };
    for (const auto& bar : bars)
        mox.AddBox(bar[0], bar[1], 1, true);
    // The rear-view mirror at the top of the windscreen in the car's middle:
    // a housing on a stalk from the roof, and the glass facing the driver,
    // its picture upright and its left on the left as the driver sees it.
    const float housingLo[3] = {kCarMirrorLeft - 0.15f, kCarMirrorBottom - 0.15f, kCarMirrorZ},
                housingHi[3] = {kCarMirrorRight + 0.15f, kCarMirrorTop + 0.15f, kCarMirrorZ + 0.4f};
    mox.AddBox(housingLo, housingHi, 1, true);
    const float stalkLo[3] = {-0.15f, kCarMirrorTop + 0.15f, kCarMirrorZ + 0.1f},
                stalkHi[3] = {0.15f, 13.5f, kCarMirrorZ + 0.3f};
    mox.AddBox(stalkLo, stalkHi, 1, true);
    const float z = kCarMirrorZ - 0.02f;
    const float glass[4][3] = {{kCarMirrorLeft, kCarMirrorTop, z},
                               {kCarMirrorRight, kCarMirrorTop, z},
                               {kCarMirrorRight, kCarMirrorBottom, z},
                               {kCarMirrorLeft, kCarMirrorBottom, z}};
    const float towardsTheDriver[3] = {0.0f, 0.0f, -1.0f};
    mox.AddQuad(glass, 2, towardsTheDriver);
    mox.materialIds = {1, 2, 3};
    return mox;
}

// A warm grey dashboard and a darker steering wheel, light enough to read
// against each other and the road in daylight.
inline std::string CarCockpitMtl() {
    return MtlText({"; cockpit: dashboard, steering wheel and mirror housing, mirror glass", "#1",
                    "MatClass 0 0 0 0", "Diffuse 0x787068", "Ambient 0x787068", "#2", "MatClass 0 0 0 0",
                    "Diffuse 0x383838", "Ambient 0x383838", "#3", "MatClass 0 1 0 0", "Diffuse 0xF0F0F0",
                    "Tex1Name __mirror.tga"});
}

// The driver's forearms reaching forward to the wheel, placed at the
// wheel's centre (rows 46 to 48 of the model table, 0.8 up): sleeves in
// the suit's blue, the hands on the rim's sides.
inline MoxData CarArmsModel() {
    MoxData mox;
    for (const float s : {-1.0f, 1.0f}) {
        const float lo[3] = {s * 1.5f - 0.35f, 6.4f, -3.6f}, hi[3] = {s * 1.5f + 0.35f, 7.0f, -1.9f};
        mox.AddBox(lo, hi, 0, true);
        const float handLo[3] = {s * 1.5f - 0.3f, 6.6f, -1.9f}, handHi[3] = {s * 1.5f + 0.3f, 7.4f, -1.0f};
        mox.AddBox(handLo, handHi, 1, true);
    }
    mox.materialIds = {1, 2};
    return mox;
}

inline std::string CarArmsMtl() {
    return MtlText({"; arms: sleeves, hands", "#1", "MatClass 0 0 0 0", "Diffuse 0x4058B0",
                    "Ambient 0x4058B0", "#2", "MatClass 0 0 0 0", "Diffuse 0xD8A888", "Ambient 0xD8A888"});
}

// One file of a car folder: its path below the game folder ("/"
// separated) and its bytes.
struct CarFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> CarTextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A one-level A8R8G8B8 texture file (".PTX", what a "<name>.tga" of a
// material or the loader resolves to) of size x size pixels.
template <typename Pixel>
std::vector<uint8_t> CarTexture(uint32_t size, Pixel pixel) {
    PtxLevelData level;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t argb = pixel(x, y);
            for (int b = 0; b < 4; ++b)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
        }
    return WritePtx(PtxFormatWord(32, false), size, size, 1, {level});
}

// The rear-view mirror's texture: 128 x 32 texels of dark glass.
inline constexpr uint32_t kCarMirrorWidth = 128;
inline constexpr uint32_t kCarMirrorHeight = 32;
inline std::vector<uint8_t> CarMirrorTexture() {
    PtxLevelData level;
    for (uint32_t i = 0; i < kCarMirrorWidth * kCarMirrorHeight; ++i)
        for (const uint8_t b : {0x30, 0x28, 0x20, 0xFF})
            level.bytes.push_back(b);
    return WritePtx(PtxFormatWord(32, false), kCarMirrorWidth, kCarMirrorHeight, 1, {level});
}

// Everything of "Autos/<name>/": body, material file, textures, collision
// file, the four rims, the drivers 0 and 1 (with its own head), the cockpit
// and the arms (number 0).
inline std::vector<CarFile> CarFolderFiles(const std::string& name, const CarBodyLook& look = {}) {
    const std::string base = "Autos/" + name + "/";
    std::vector<CarFile> files;
    files.push_back({base + name + ".mox", WriteMox(CarBodyModel(look))});
    files.push_back({base + name + ".MTL", CarTextBytes(CarBodyMtl(look.paint))});
    // Textures: the glass, the tyre tread and the car's ground shadow.
    files.push_back(
        {base + "Textures/Shattglass.PTX", CarTexture(16, [](uint32_t, uint32_t) { return 0x80304050u; })});
    files.push_back({base + "Textures/profiel01.PTX", CarTexture(16, [](uint32_t x, uint32_t y) {
                         return (y + x % 4) % 4 == 0 ? 0xFF181818u : 0xFF3A3A3Au;
                     })});
    files.push_back({base + "Textures/Shadow.PTX", CarTexture(32, [](uint32_t px, uint32_t py) {
                         const float x = (static_cast<float>(px) - 15.5f) / 16.0f;
                         const float y = (static_cast<float>(py) - 15.5f) / 16.0f;
                         const float edge = std::fmax(std::fabs(x), std::fabs(y));
                         const float alpha =
                             edge < 0.7f ? 200.0f : std::fmax(0.0f, (1.0f - edge) / 0.3f * 200.0f);
                         return static_cast<uint32_t>(alpha) << 24;
                     })});
    files.push_back(
        {base + name + "_colli.cpo", CpoWriter().Box({16.8f, 9.0f, 41.5f}, {0.0f, 6.0f, 0.25f}).Build()});
    for (const char* rim : {"hl", "hr", "vl", "vr"}) {
        files.push_back({base + name + "_r_" + rim + ".mox", WriteMox(CarRimModel())});
        files.push_back({base + name + "_r_" + rim + ".MTL", CarTextBytes(CarRimMtl())});
    }
    files.push_back({base + "Driver/" + name + "_dr00_1.mox", WriteMox(CarDriverModel())});
    files.push_back({base + "Driver/" + name + "_dr00_1.MTL", CarTextBytes(CarDriverMtl())});
    files.push_back({base + "Driver/" + name + "_dr01_1.mox", WriteMox(CarDriverTorsoModel())});
    files.push_back({base + "Driver/" + name + "_dr01_1.MTL", CarTextBytes(CarDriverMtl())});
    files.push_back({base + "Driver/" + name + "_hd01.mox", WriteMox(CarDriverHeadModel())});
    files.push_back({base + "Driver/" + name + "_hd01.MTL", CarTextBytes(CarDriverMtl())});
    files.push_back({base + "Cpit/CPIT_" + name + ".MOX", WriteMox(CarCockpitModel())});
    files.push_back({base + "Cpit/CPIT_" + name + ".MTL", CarTextBytes(CarCockpitMtl())});
    // The mirror's texture gives the size of the picture the mirror view
    // renders (4 : 1 like the glass); its own texels show only where no
    // mirror target can be made.
    files.push_back({base + "Cpit/Textures/__mirror.PTX", CarMirrorTexture()});
    // The arms of driver models 0 and 1 (the free race gives every car
    // model 1).
    for (const char* arms : {"Arms00_", "Arms01_"}) {
        files.push_back({base + "Cpit/" + arms + name + ".MOX", WriteMox(CarArmsModel())});
        files.push_back({base + "Cpit/" + arms + name + ".MTL", CarTextBytes(CarArmsMtl())});
    }
    return files;
}

// The car table values of one car (the rows of the car, model, gearbox,
// engine and tyre tables that the car data reader takes). The defaults are
// the pack's car; see tools/datapack for each value's reason.
struct CarTableValues {
    int32_t carId = 1;
    int32_t modelId = 1;
    int32_t gearboxId = 1;
    int32_t engineId = 1;
    int32_t tyreFront = 1;
    int32_t tyreRear = 2;
    std::string name = "Kestrel GT";
    std::string modelName = "Kestrel";
    std::string trailerName;  // row 51: the trailer type the car tows ("Haenger\<name>\"); empty none
    // Car table.
    float topSpeedKmh = 245.0f;  // row 10
    float springMin = 2.0f;      // row 18 (travel down, game units)
    float springMax = 1.5f;      // row 19 (travel up)
    int32_t damper = 12;         // row 16
    int32_t springRate = 7000;   // row 17
    float grip = 0.37f;          // row 20
    float rearGrip = 1.1f;       // row 21 (GripHX)
    int32_t inertia = 1;         // row 22
    float slipFront = 0.35f;     // row 23
    float slipRear = 0.32f;      // row 24
    float restoring = 0.6f;      // row 25
    float antiRoll = 3.0f;       // row 26
    int32_t frontWeight = 52;    // row 27, percent
    float cogHeight = 4.5f;      // row 28 (game units)
    int32_t torqueFactor = 100;  // row 29, percent
    int32_t mass = 1150;         // row 32, kg
    int32_t driven = 1;          // row 36: 1 rear, 2 front, 3 all four
    float finalDrive = 3.9f;     // row 37
    float airDrag = 0.32f;       // row 38
    int32_t slipRedFront = 40;   // row 39
    int32_t slipRedRear = 40;    // row 40
    int32_t diffLock = 30;       // row 41, percent
    float wheelY = kCarWheelY;   // row 43
    float inertiaScale = 1.0f;   // row 44
    float burnoutGrip = 0.8f;    // row 57: the rear grip left in a burnout
    // Model table.
    float trackFront = kCarTrackHalf;  // row 5
    float trackRear = kCarTrackHalf;   // row 6
    float axleFront = kCarAxleFront;   // row 7
    float axleRear = kCarAxleRear;     // row 8
    // Rows 9 to 11: the brake lights, 1-based material numbers of the body
    // (0 none): the tail lights glow while the car brakes.
    std::array<int32_t, 3> brakeLights = {static_cast<int32_t>(kCarTailLight) + 1, 0, 0};
    int32_t vinylCount = 0;  // row 77
    // Model table: the cameras' values (game units, car axes) and the
    // driver's eye in the cockpit.
    float chaseDistance = 48.0f;                      // row 16
    float chaseHeight = 16.0f;                        // row 15
    float bumperHeight = 7.0f;                        // row 26: over the bonnet at the front axle
    float hoodForward = 8.0f;                         // row 19, ahead of the origin
    float hoodHeight = 11.5f;                         // row 20: at the roof, also for the rear view
    float targetHeight = 6.0f;                        // row 17: the point the chase camera keeps in view
    float targetExtra = 4.0f;                         // row 18: added while the car stands upright
    std::array<float, 3> eye = {-3.2f, 9.0f, -5.0f};  // rows 43 to 45
    // Rows 46 to 49: the arms' place (their hands at the steering wheel's
    // sides) and pitch.
    std::array<float, 4> arms = {-3.2f, 0.8f, 0.0f, 0.0f};
    // Gearbox table: ratios of first to the top gear, reverse.
    std::vector<float> gears = {3.3f, 2.1f, 1.5f, 1.15f, 0.92f};
    float reverse = -3.2f;
    // Engine table.
    float maxRpm = 7000.0f;  // row 2
    float rpmStep = 500.0f;  // row 24
    std::vector<float> torque = {110, 140, 165, 185, 200, 212, 220, 225, 228,
                                 228, 225, 218, 208, 195, 178, 150, 0};  // Nm per rpm step from 0
    float soundBase = 900.0f;                                            // row 27
    int32_t soundVolume = 100;                                           // row 36
    int32_t soundNumber = 1;  // rows 37 ... 40: intake, load, exhaust and motor sounds
    // Tyre table (front and rear): radius, width, rim radius.
    float tyreRadius = kCarTyreRadius;
    float tyreWidth = kCarTyreWidth;
    float rimRadius = kCarRimRadius;
};

// The engine table rows of torque entry i (0 ... 30).
inline int32_t CarTorqueRow(int32_t i) {
    if (i <= 20) return 3 + i;
    if (i <= 22) return 25 + (i - 21);
    return 42 + (i - 23);
}

inline void AddCarTableRows(DsWriter& ds, const CarTableValues& v) {
    constexpr int32_t kCar = 23, kModel = 30, kEngine = 39, kGearbox = 40, kTyre = 41;
    const int32_t c = v.carId;
    ds.Set(kCar, 2, c, DsCell::Int(v.modelId));
    ds.Set(kCar, 3, c, DsCell::Text(v.name));
    if (!v.trailerName.empty()) ds.Set(kCar, 51, c, DsCell::Text(v.trailerName));
    ds.Set(kCar, 10, c, DsCell::Float(v.topSpeedKmh));
    ds.Set(kCar, 11, c, DsCell::Int(v.engineId));
    ds.Set(kCar, 12, c, DsCell::Int(v.gearboxId));
    ds.Set(kCar, 13, c, DsCell::Int(v.tyreFront));
    ds.Set(kCar, 14, c, DsCell::Int(v.tyreRear));
    ds.Set(kCar, 16, c, DsCell::Int(v.damper));
    ds.Set(kCar, 17, c, DsCell::Int(v.springRate));
    ds.Set(kCar, 18, c, DsCell::Float(v.springMin));
    ds.Set(kCar, 19, c, DsCell::Float(v.springMax));
    ds.Set(kCar, 20, c, DsCell::Float(v.grip));
    ds.Set(kCar, 21, c, DsCell::Float(v.rearGrip));
    ds.Set(kCar, 22, c, DsCell::Int(v.inertia));
    ds.Set(kCar, 23, c, DsCell::Float(v.slipFront));
    ds.Set(kCar, 24, c, DsCell::Float(v.slipRear));
    ds.Set(kCar, 25, c, DsCell::Float(v.restoring));
    ds.Set(kCar, 26, c, DsCell::Float(v.antiRoll));
    ds.Set(kCar, 27, c, DsCell::Int(v.frontWeight));
    ds.Set(kCar, 28, c, DsCell::Float(v.cogHeight));
    ds.Set(kCar, 29, c, DsCell::Int(v.torqueFactor));
    ds.Set(kCar, 32, c, DsCell::Int(v.mass));
    ds.Set(kCar, 36, c, DsCell::Int(v.driven));
    ds.Set(kCar, 37, c, DsCell::Float(v.finalDrive));
    ds.Set(kCar, 38, c, DsCell::Float(v.airDrag));
    ds.Set(kCar, 39, c, DsCell::Int(v.slipRedFront));
    ds.Set(kCar, 40, c, DsCell::Int(v.slipRedRear));
    ds.Set(kCar, 41, c, DsCell::Int(v.diffLock));
    ds.Set(kCar, 43, c, DsCell::Float(v.wheelY));
    ds.Set(kCar, 44, c, DsCell::Float(v.inertiaScale));
    ds.Set(kCar, 57, c, DsCell::Float(v.burnoutGrip));
    const int32_t m = v.modelId;
    ds.Set(kModel, 2, m, DsCell::Text(v.modelName));
    ds.Set(kModel, 5, m, DsCell::Float(v.trackFront));
    ds.Set(kModel, 6, m, DsCell::Float(v.trackRear));
    ds.Set(kModel, 7, m, DsCell::Float(v.axleFront));
    ds.Set(kModel, 8, m, DsCell::Float(v.axleRear));
    for (int32_t i = 0; i < 3; ++i)
        ds.Set(kModel, 9 + i, m, DsCell::Int(v.brakeLights[static_cast<size_t>(i)]));
    ds.Set(kModel, 77, m, DsCell::Int(v.vinylCount));
    ds.Set(kModel, 16, m, DsCell::Float(v.chaseDistance));
    ds.Set(kModel, 15, m, DsCell::Float(v.chaseHeight));
    ds.Set(kModel, 26, m, DsCell::Float(v.bumperHeight));
    ds.Set(kModel, 19, m, DsCell::Float(v.hoodForward));
    ds.Set(kModel, 20, m, DsCell::Float(v.hoodHeight));
    ds.Set(kModel, 17, m, DsCell::Float(v.targetHeight));
    ds.Set(kModel, 18, m, DsCell::Float(v.targetExtra));
    for (int32_t i = 0; i < 3; ++i)
        ds.Set(kModel, 43 + i, m, DsCell::Float(v.eye[static_cast<size_t>(i)]));
    for (int32_t i = 0; i < 4; ++i)
        ds.Set(kModel, 46 + i, m, DsCell::Float(v.arms[static_cast<size_t>(i)]));
    const int32_t g = v.gearboxId;
    ds.Set(kGearbox, 2, g, DsCell::Int(static_cast<int32_t>(v.gears.size())));
    for (size_t i = 0; i < v.gears.size() && i < 7; ++i)
        ds.Set(kGearbox, 3 + static_cast<int32_t>(i), g, DsCell::Float(v.gears[i]));
    ds.Set(kGearbox, 10, g, DsCell::Float(v.reverse));
    const int32_t e = v.engineId;
    ds.Set(kEngine, 2, e, DsCell::Float(v.maxRpm));
    ds.Set(kEngine, 24, e, DsCell::Float(v.rpmStep));
    ds.Set(kEngine, 27, e, DsCell::Float(v.soundBase));
    ds.Set(kEngine, 36, e, DsCell::Int(v.soundVolume));
    for (int32_t row = 37; row <= 40; ++row)
        ds.Set(kEngine, row, e, DsCell::Int(v.soundNumber));
    for (size_t i = 0; i < v.torque.size() && i < 31; ++i)
        ds.Set(kEngine, CarTorqueRow(static_cast<int32_t>(i)), e, DsCell::Float(v.torque[i]));
    for (const int32_t t : {v.tyreFront, v.tyreRear}) {
        ds.Set(kTyre, 2, t, DsCell::Float(v.tyreRadius));
        ds.Set(kTyre, 3, t, DsCell::Float(v.tyreWidth));
        ds.Set(kTyre, 4, t, DsCell::Float(v.rimRadius));
    }
}

}  // namespace bm::test
