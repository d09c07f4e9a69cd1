/*
 * Turns the town's plan into a level: the mesh of ground, railway, roads, pavements and houses,
 * then the objects, lights and surfaces that go with it. BuildTownLevel drives it. AddMaterials
 * first hands out the material indices, the other Add functions read TownLayout and append faces
 * to one builder, Build fills the geo and qad data, and the objects and surfaces go into qad last.
 * The pieces are made apart and meet because they derive their edges from the same constants.
 * TownSurfaceHeight repeats the built ground as a formula, for things set down on it.
 */
#include "tools/datapack/town_level.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/support/level_files.h"
#include "tools/datapack/pack_geometry.h"
#include "tools/datapack/pack_noise.h"
#include "tools/datapack/pack_objects.h"
#include "tools/datapack/pack_textures.h"
#include "tools/datapack/town_layout.h"
#include "tools/datapack/town_textures.h"

namespace bm::datapack {
namespace {

using test::LevelVertexValues;

constexpr float kPi = 3.14159265f;

// The level's textures, in slot order, with their surfaces.
enum TownTexture : int16_t {
    // The order must match kTownTextures entry by entry. The values serve as the texture slots in
    // AddMaterials, and AddTownSurfaces numbers the surfaces in the same way, so a new texture
    // needs its place in both lists.
    kGrassTexture,
    kDirtTexture,
    kStreetTexture,
    kGrainTexture,
    kRingTexture,
    kPlainTexture,
    kPavementTexture,
    kKerbTexture,
    kGravelTexture,
    kWallTexture,
    kRoofTexture,
    kConcreteTexture,
    kPoolTexture,
    kRailTexture,
    kPaintTexture,
    kTownTextureCount
};

// One row ties together a texture's name in the level, the surface recorded for its slot, and the
// function that makes its picture. The function runs only when the texture files are written, not
// while the level is built.
struct TownTextureFile {
    const char* name;
    uint16_t surface;
    std::vector<uint8_t> (*make)();
};

const TownTextureFile kTownTextures[kTownTextureCount] = {
    {"Gras", kMeadowSurface, GrassTexture},
    {"Erde", kMeadowSurface, DirtTexture},
    {"Asphalt", kAsphaltSurface, AsphaltTexture},
    {"Asphalt_Korn", kAsphaltSurface, AsphaltGrainTexture},
    {"Asphalt_Ring", kAsphaltSurface, RingAsphaltTexture},
    {"Asphalt_Platz", kAsphaltSurface, PlainAsphaltTexture},
    {"Gehweg", kConcreteSurface, PavementTexture},
    {"BSteig_Bordstein", kConcreteSurface, KerbStoneTexture},  // the kerb flag by its name
    {"Kies", kGravelSurface, GravelTexture},
    {"Hauswand", kConcreteSurface, WallTexture},
    {"Dach", kConcreteSurface, RoofTexture},
    {"Beton", kConcreteSurface, ConcreteTexture},
    {"Lichtkegel", kAsphaltSurface, LightPoolTexture},
    {"Schiene", kRailSurface, RailTexture},
    {"Markierung", kAsphaltSurface, PaintTexture},
};

// The indices that AddMaterial returned, passed to the Add functions so that faces name their
// material without a lookup.
struct Materials {
    int16_t ground, street, ring, plain, pavement, kerb, gravel, wall, roof, concrete, pool, rail, paint;
};

// The class is stored above the low four bits, so class 6 becomes 96 and those bits stay zero.
constexpr uint16_t Class(uint16_t materialClass) {
    return static_cast<uint16_t>(materialClass << 4);
}

Materials AddMaterials(test::LevelFileBuilder& level) {
    // The textures go in first and in table order, which is what lets the materials below name
    // them by their TownTexture values.
    for (const TownTextureFile& t : kTownTextures)
        level.AddTexture(t.name);
    Materials m;
    m.ground = level.AddMaterial(Class(10), {kGrassTexture, kDirtTexture}, {0.75f, 0.75f, 0.0f, 0.0f});
    m.street = level.AddMaterial(Class(6), {kStreetTexture, kGrainTexture}, {4.0f, 4.0f, 0.0f, 0.0f});
    m.ring = level.AddMaterial(Class(6), {kRingTexture, kGrainTexture}, {4.0f, 4.0f, 0.0f, 0.0f});
    m.plain = level.AddMaterial(Class(6), {kPlainTexture, kGrainTexture}, {4.0f, 4.0f, 0.0f, 0.0f});
    m.pavement = level.AddMaterial(Class(1), {kPavementTexture});
    m.kerb = level.AddMaterial(Class(1), {kKerbTexture});
    m.gravel = level.AddMaterial(Class(1), {kGravelTexture});
    m.wall = level.AddMaterial(Class(5), {kWallTexture});
    m.roof = level.AddMaterial(Class(1), {kRoofTexture});
    m.concrete = level.AddMaterial(Class(1), {kConcreteTexture});
    m.pool = level.AddMaterial(Class(26), {kPoolTexture, kPoolTexture});
    m.rail = level.AddMaterial(Class(1), {kRailTexture});
    m.paint = level.AddMaterial(Class(1), {kPaintTexture});
    return m;
}

// The shift by 512 keeps the noise's coordinates above zero on both sides of the origin: x = -1300
// at a size of 260 gives -5 + 512 = 507. The size is the width of one noise step in units.
float WorldNoise(float x, float z, float size, uint32_t seed) {
    return TileNoise(x / size + 512.0f, z / size + 512.0f, 4096, seed);
}

// A vertex of a flat piece: the position, the normal, the texture
// coordinates (the second the same).
LevelVertexValues Vertex(float x, float y, float z, float u, float v, const float normal[3] = kUp) {
    LevelVertexValues p;
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    std::copy(normal, normal + 3, p.normal);
    // Both coordinate sets get the same values, so a material with a second texture works without
    // further care; GrassVertex overwrites the second set.
    p.uv[0] = p.uv2[0] = u;
    p.uv[1] = p.uv2[1] = v;
    p.weights = VertexWeights(0.0f, 0.0f, 0.0f, 1.0f);
    return p;
}

// A vertex of the grass: the fields or a yard's lawn.
LevelVertexValues GrassVertex(float x, float y, float z, const float normal[3]) {
    // The coordinates come from the world position, so neighbouring faces match without knowing of
    // each other. The two textures repeat at 40 and 70 units, which keeps their patterns from
    // lining up.
    LevelVertexValues v = Vertex(x, y, z, x / 40.0f, z / 40.0f, normal);
    v.uv2[0] = x / 70.0f;
    v.uv2[1] = z / 70.0f;
    // Patches of dirt show where the broad noise passes 0.62 and reach at most 0.55. In the town a
    // finer noise sets a lower bound of up to 0.35, so that the lawns aren't an even green.
    float dirt = 0.55f * SmoothStep(0.62f, 0.8f, WorldNoise(x, z, 260.0f, 1502));
    if (TownLayout::InTown(x, z, 0.0f)) dirt = std::max(dirt, 0.35f * WorldNoise(x, z, 50.0f, 1503));
    // The sine of the ground's tilt, 0 on level ground. The max guards the root against a normal
    // whose y comes out a hair above 1.
    const float slope = std::sqrt(std::max(0.0f, 1.0f - normal[1] * normal[1]));
    v.weights = VertexWeights(dirt, 0.0f, std::min(1.0f, slope), 1.0f);
    const float lush = SmoothStep(0.35f, 0.7f, WorldNoise(x, z, 420.0f, 1504));
    v.tint = Argb(Mix(Rgb{255, 255, 255}, Rgb{205, 230, 190}, lush));
    return v;
}

// ---- Where the streets are -------------------------------------------------------------

bool OnCarriageway(float x, float z) {
    // Goes through the streets from node to node, ignoring their trims, so the middles of the
    // junctions are covered too. What is left over, the flared corners of the junctions, is tested
    // last.
    const TownLayout& layout = TownLayout::Get();
    for (const TownStreet& s : layout.Streets()) {
        if (s.corner) {
            const float r = std::hypot(x - s.centre[0], z - s.centre[1]);
            // The corner's quarter lies away from the town's middle.
            const bool quarter =
                (x - s.centre[0]) * s.centre[0] >= 0.0f && (z - s.centre[1]) * s.centre[1] >= 0.0f;
            if (quarter && std::fabs(r - kRingCorner) <= s.halfWidth) return true;
            continue;
        }
        const float* p = layout.Nodes()[static_cast<size_t>(s.from)].position;
        const float* q = layout.Nodes()[static_cast<size_t>(s.to)].position;
        const float dx = q[0] - p[0], dz = q[1] - p[1];
        const float l2 = dx * dx + dz * dz;
        // The point's place along the street as a fraction of its length. Beyond either end it is
        // left to the next street or to a junction.
        const float t = ((x - p[0]) * dx + (z - p[1]) * dz) / l2;
        if (t < 0.0f || t > 1.0f) continue;
        // The cross product divided by the length is the distance from the centre line, whichever
        // way the street runs.
        const float lateral = std::fabs((x - p[0]) * dz - (z - p[1]) * dx) / std::sqrt(l2);
        if (lateral <= s.halfWidth) return true;
    }
    // The junctions' corners outside their kerbs' curves.
    for (const TownNode& n : layout.Nodes()) {
        if (!n.junction) continue;
        const float dx = x - n.position[0], dz = z - n.position[1];
        // The corner between two arms is a square whose far point is the centre of the kerb's
        // curve. At a four-way junction that point is (120, 120): an offset of (45, 45) lies 106
        // from it and is road, while (100, 100) lies 28 from it and is pavement.
        const float ex = n.halfZ + kCornerKerb, ez = n.halfX + kCornerKerb;
        if (std::fabs(dx) > ex || std::fabs(dz) > ez) continue;
        const int xa = dx >= 0.0f ? 0 : 2, za = dz >= 0.0f ? 1 : 3;
        // A T junction has no curve on its closed side, so both arms next to the quarter must
        // exist.
        if (!n.arms[xa] || !n.arms[za]) continue;
        const float cx = (dx >= 0.0f ? 1.0f : -1.0f) * ex, cz = (dz >= 0.0f ? 1.0f : -1.0f) * ez;
        if (std::hypot(dx - cx, dz - cz) >= kCornerKerb) return true;
    }
    return false;
}

// The road's height at x across a level crossing (the line runs along x = 0).
float CrossingHeight(float x) {
    // The panels lie level with the rails out to 25 units, then a ramp falls to the road at 50; at
    // 37.5 the height is 0.75. The layout's corridor floor follows another profile, and AddStreets
    // closes the gap between the two.
    const float d = std::fabs(x);
    if (d <= kCrossingPanel) return kRailTop;
    if (d >= kCrossingRamp) return 0.0f;
    return kRailTop * (kCrossingRamp - d) / (kCrossingRamp - kCrossingPanel);
}

}  // namespace

// The order of the tests decides where areas overlap. A road over the railway must win over the
// corridor's floor, and the corridor over the town's level, since the line runs through the town.
// The fields are what remains. Each call walks the list of streets, so it suits placing things
// better than dense sampling.
float TownSurfaceHeight(float x, float z) {
    if (OnCarriageway(x, z)) return CrossingHeight(x);
    if (std::fabs(x) < kRailCorridor) return TownLayout::CorridorHeight(x);
    if (TownLayout::InTown(x, z, 0.0f)) return kKerbHeight;
    return TownLayout::Get().GroundHeight(x, z);
}

namespace {

// ---- The fields ------------------------------------------------------------------------------

void GroundNormal(float x, float z, float out[3]) {
    // Takes the height 8 units to either side on both axes. Ground that rises by 0.1 per unit
    // along x gives nx = -1.6 and ny = 16, a normal leaning back towards -x. It reads the formula
    // and not the mesh, so the cells that share a corner get the same normal there.
    const TownLayout& layout = TownLayout::Get();
    const float e = 8.0f;
    const float nx = layout.GroundHeight(x - e, z) - layout.GroundHeight(x + e, z);
    const float nz = layout.GroundHeight(x, z - e) - layout.GroundHeight(x, z + e);
    const float ny = 2.0f * e;
    const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    out[0] = nx / l;
    out[1] = ny / l;
    out[2] = nz / l;
}

// Grid lines every 64 units with those of the town's edge and the
// corridor's added.
std::vector<float> GridLines(bool acrossLine) {
    // The set sorts the lines and drops repeats. With the town's and the corridor's edges among
    // them a cell lies wholly inside or wholly outside, so AddFields can decide by its centre
    // alone.
    std::set<float> lines;
    for (float v = -kTownHalfExtent; v <= kTownHalfExtent; v += 64.0f)
        lines.insert(v);
    lines.insert(-kTownEdge);
    lines.insert(kTownEdge);
    if (acrossLine) {
        lines.insert(-kRailCorridor);
        lines.insert(kRailCorridor);
    }
    return {lines.begin(), lines.end()};
}

void AddFields(test::LevelFileBuilder& level, const Materials& m) {
    const TownLayout& layout = TownLayout::Get();
    const std::vector<float> xs = GridLines(true), zs = GridLines(false);
    auto vertex = [&](float x, float z) {
        float n[3];
        GroundNormal(x, z, n);
        return GrassVertex(x, layout.GroundHeight(x, z), z, n);
    };
    for (size_t j = 0; j + 1 < zs.size(); ++j) {
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const float cx = 0.5f * (xs[i] + xs[i + 1]), cz = 0.5f * (zs[j] + zs[j + 1]);
            // Leaves a hole for the corridor along its whole length and for the town's square.
            // AddRailway and the streets and blocks fill them, and the fields' height on the rims
            // equals the kerb's, so no step shows.
            if (std::fabs(cx) < kRailCorridor || TownLayout::InTown(cx, cz, 0.0f)) continue;
            const LevelVertexValues a = vertex(xs[i], zs[j]), b = vertex(xs[i], zs[j + 1]),
                                    c = vertex(xs[i + 1], zs[j]), d = vertex(xs[i + 1], zs[j + 1]);
            // These triangles go in as they are, without a facing to correct them, so the order of
            // the corners matters: both run the same way round.
            level.AddTriangle(a, b, c, m.ground);
            level.AddTriangle(c, b, d, m.ground);
        }
    }
}

// ---- The railway ---------------------------------------------------------------------------

// The stretches of the line between the streets it crosses: (z from, z to).
std::vector<std::array<float, 2>> OpenLine() {
    // Four crossings leave five stretches. The first runs from the map's edge to -1350 - 54 =
    // -1404, the next from -1296 to -490. This relies on the crossings being sorted by z.
    std::vector<std::array<float, 2>> open;
    float from = -kTownHalfExtent;
    for (const auto& crossing : TownLayout::Get().Crossings()) {
        open.push_back({from, crossing[0] - crossing[1]});
        from = crossing[0] + crossing[1];
    }
    open.push_back({from, kTownHalfExtent});
    return open;
}

// A box's visible faces: the top and the four sides (none below), x, y and
// z from the low to the high corner; u across x (or z on the ends).
void AddBox(test::LevelFileBuilder& level, int16_t material, const float lo[3], const float hi[3],
            float uScale, bool solid) {
    // The corners of `lo` must be the smaller ones on each axis, since they decide which way a
    // face looks. The sides and ends use narrow strips of the texture, so that thin edges don't
    // show the whole picture squeezed.
    const float up[3] = {0.0f, 1.0f, 0.0f};
    AddQuadFacing(level, Vertex(lo[0], hi[1], lo[2], 0.0f, lo[2] / uScale, up),
                  Vertex(hi[0], hi[1], lo[2], 1.0f, lo[2] / uScale, up),
                  Vertex(hi[0], hi[1], hi[2], 1.0f, hi[2] / uScale, up),
                  Vertex(lo[0], hi[1], hi[2], 0.0f, hi[2] / uScale, up), up, material, solid);
    for (const float side : {-1.0f, 1.0f}) {
        const float x = side < 0.0f ? lo[0] : hi[0];
        const float n[3] = {side, 0.0f, 0.0f};
        AddQuadFacing(level, Vertex(x, lo[1], lo[2], 0.05f, lo[2] / uScale, n),
                      Vertex(x, hi[1], lo[2], 0.1f, lo[2] / uScale, n),
                      Vertex(x, hi[1], hi[2], 0.1f, hi[2] / uScale, n),
                      Vertex(x, lo[1], hi[2], 0.05f, hi[2] / uScale, n), n, material, solid);
        const float z = side < 0.0f ? lo[2] : hi[2];
        const float nz[3] = {0.0f, 0.0f, side};
        AddQuadFacing(level, Vertex(lo[0], lo[1], z, 0.0f, 0.9f, nz), Vertex(lo[0], hi[1], z, 0.0f, 1.0f, nz),
                      Vertex(hi[0], hi[1], z, 1.0f, 1.0f, nz), Vertex(hi[0], lo[1], z, 1.0f, 0.9f, nz), nz,
                      material, solid);
    }
}

void AddRailway(test::LevelFileBuilder& level, const Materials& m) {
    // The corridor's floor across: its profile's corners.
    const float across[] = {-kRailCorridor, -kRailFloor, -26.0f,     -20.0f,
                            20.0f,          26.0f,       kRailFloor, kRailCorridor};
    constexpr float kBallast = 0.3f;
    // A low bed of ballast, 0.3 high, lies on the corridor's floor out to 20 units and slopes away
    // to nothing at 26, where CorridorHeight takes over at 0.
    auto floorHeight = [&](float x) {
        const float d = std::fabs(x);
        if (d <= 20.0f) return kBallast;
        if (d <= 26.0f) return kBallast * (26.0f - d) / 6.0f;
        return TownLayout::CorridorHeight(x);
    };
    for (const auto& stretch : OpenLine()) {
        // The floor, in steps of at most 64 units.
        const auto steps = std::max(1, static_cast<int>(std::ceil((stretch[1] - stretch[0]) / 64.0f)));
        for (int k = 0; k < steps; ++k) {
            // The end of one step and the start of the next come from the same expression, so the
            // strips meet without a gap. The stretch from -1296 to -490 is cut into 13 steps of 62
            // units.
            const float z0 =
                stretch[0] + (stretch[1] - stretch[0]) * static_cast<float>(k) / static_cast<float>(steps);
            const float z1 = stretch[0] + (stretch[1] - stretch[0]) * static_cast<float>(k + 1) /
                                              static_cast<float>(steps);
            for (size_t i = 0; i + 1 < std::size(across); ++i) {
                const float x0 = across[i], x1 = across[i + 1];
                AddQuadFacing(level, Vertex(x0, floorHeight(x0), z0, x0 / 30.0f, z0 / 30.0f),
                              Vertex(x1, floorHeight(x1), z0, x1 / 30.0f, z0 / 30.0f),
                              Vertex(x1, floorHeight(x1), z1, x1 / 30.0f, z1 / 30.0f),
                              Vertex(x0, floorHeight(x0), z1, x0 / 30.0f, z1 / 30.0f), kUp, m.gravel);
            }
        }
        // Sleepers every 65 cm, the rails on them in lengths of 12.8 m.
        for (float z = stretch[0] + 4.0f; z + 1.2f < stretch[1]; z += 6.5f) {
            // The sleeper starts 0.1 inside the ballast, so that no gap shows under it, and ends
            // at 0.8, where the rails begin.
            const float lo[3] = {-13.0f, kBallast - 0.1f, z - 1.2f}, hi[3] = {13.0f, 0.8f, z + 1.2f};
            AddBox(level, m.concrete, lo, hi, 30.0f, true);
        }
        for (float z = stretch[0]; z < stretch[1]; z += 128.0f) {
            // The last length is cut at the stretch's end, so that no rail box runs into the
            // crossing.
            const float end = std::min(stretch[1], z + 128.0f);
            for (const float side : {-1.0f, 1.0f}) {
                const float x = side * kRailHalfGauge;
                const float lo[3] = {x - 0.35f, 0.8f, z}, hi[3] = {x + 0.35f, kRailTop, end};
                AddBox(level, m.rail, lo, hi, 40.0f, true);
            }
        }
    }
    // On the crossings the rails lie level with the panels.
    for (const auto& crossing : TownLayout::Get().Crossings()) {
        for (const float side : {-1.0f, 1.0f}) {
            const float x = side * kRailHalfGauge;
            const float z0 = crossing[0] - crossing[1], z1 = crossing[0] + crossing[1];
            // A flat strip in place of a box, as the panel hides the rail's sides. It lies 0.05
            // above the panel, since two faces at the same height would flicker.
            AddQuadFacing(level, Vertex(x - 0.35f, kRailTop + 0.05f, z0, 0.0f, z0 / 40.0f),
                          Vertex(x + 0.35f, kRailTop + 0.05f, z0, 1.0f, z0 / 40.0f),
                          Vertex(x + 0.35f, kRailTop + 0.05f, z1, 1.0f, z1 / 40.0f),
                          Vertex(x - 0.35f, kRailTop + 0.05f, z1, 0.0f, z1 / 40.0f), kUp, m.rail, false);
        }
    }
}

// ---- The streets -----------------------------------------------------------------------------

void AddStreets(test::LevelFileBuilder& level, const Materials& m) {
    const TownLayout& layout = TownLayout::Get();
    for (const TownStreet& s : layout.Streets()) {
        const float length = layout.StreetLength(s);
        // Only the part between the junctions is laid here; AddJunctions fills the rest up to the
        // same distances.
        const float from = s.trimStart, to = length - s.trimEnd;
        // The cuts along it: every 64 units, at the crossing's panels and
        // ramps where it crosses the railway.
        std::set<float> cuts{from, to};
        const auto steps = std::max(1, static_cast<int>(std::ceil((to - from) / 64.0f)));
        for (int k = 1; k < steps; ++k)
            cuts.insert(from + (to - from) * static_cast<float>(k) / static_cast<float>(steps));
        float p0[2], p1[2];
        layout.StreetPoint(s, 0.0f, p0);
        layout.StreetPoint(s, 1.0f, p1);
        // True for a straight street whose ends lie on opposite sides of x = 0: the middle pieces
        // of the ring's south and north sides and of the two east-west streets.
        const bool crosses = !s.corner && std::fabs(p1[0] - p0[0]) > 1.0f && p0[0] * p1[0] < 0.0f;
        if (crosses) {
            // The road's height bends at 25 and 50 units, and the corridor ends at 60. Cutting
            // there keeps the quads exact and lets the middle of a piece tell whether it is panel,
            // corridor or plain road. The formula turns an x into a distance along the street in
            // either direction of travel.
            for (const float x : {-kRailCorridor, -kCrossingRamp, -kCrossingPanel, kCrossingPanel,
                                  kCrossingRamp, kRailCorridor})
                cuts.insert((x - p0[0]) / (p1[0] - p0[0]) * length);
        }
        const std::vector<float> at(cuts.begin(), cuts.end());
        const int16_t lanes = s.ring ? m.ring : m.street;
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            float q[2][2], d[2][2];
            for (int e = 0; e < 2; ++e) {
                layout.StreetPoint(s, at[k + static_cast<size_t>(e)] / length, q[e]);
                layout.StreetDirection(s, at[k + static_cast<size_t>(e)] / length, d[e]);
            }
            const float mid = 0.5f * (q[0][0] + q[1][0]);
            const bool panel = crosses && std::fabs(mid) < kCrossingPanel;
            // The ring's corners in finer steps.
            const int sub = s.corner ? 6 : 1;
            for (int c = 0; c < sub; ++c) {
                float a[2], b[2], da[2], db[2];
                const float t0 =
                    at[k] + (at[k + 1] - at[k]) * static_cast<float>(c) / static_cast<float>(sub);
                const float t1 =
                    at[k] + (at[k + 1] - at[k]) * static_cast<float>(c + 1) / static_cast<float>(sub);
                layout.StreetPoint(s, t0 / length, a);
                layout.StreetPoint(s, t1 / length, b);
                layout.StreetDirection(s, t0 / length, da);
                layout.StreetDirection(s, t1 / length, db);
                const float h = s.halfWidth;
                // Left edge (u 0) to right edge (u 1) of the direction of
                // travel; right = (dz, -dx).
                auto edge = [&](const float* p, const float* dir, float side, float t) {
                    const float x = p[0] + dir[1] * side * h, z = p[1] - dir[0] * side * h;
                    const float u = side < 0.0f ? 0.0f : 1.0f;
                    return Vertex(x, CrossingHeight(x) * (crosses ? 1.0f : 0.0f), z, panel ? x / 30.0f : u,
                                  panel ? z / 30.0f : t / 80.0f);
                };
                AddQuadFacing(level, edge(a, da, -1.0f, t0), edge(a, da, 1.0f, t0), edge(b, db, 1.0f, t1),
                              edge(b, db, -1.0f, t1), kUp, panel ? m.concrete : lanes);
                // Over the railway's corridor the road's sides meet the
                // corridor's floor.
                if (crosses && std::fabs(mid) < kRailCorridor) {
                    // Closes the upright gap between road and corridor on both sides of the road.
                    // Its foot lies at -0.5, under both. At x = 0 the road is the higher, 1.5
                    // against 0; at x = 55 the corridor's slope is, 1.0 against 0, so the top
                    // takes whichever is more.
                    for (const float side : {-1.0f, 1.0f}) {
                        LevelVertexValues top0 = edge(a, da, side, t0), top1 = edge(b, db, side, t1);
                        LevelVertexValues foot0 = top0, foot1 = top1;
                        foot0.position[1] = foot1.position[1] = -0.5f;
                        // Up to the corridor's floor where that lies higher.
                        for (LevelVertexValues* v : {&top0, &top1})
                            v->position[1] =
                                std::max(v->position[1], TownLayout::CorridorHeight(v->position[0]));
                        const float out[3] = {da[1] * side, 0.0f, -da[0] * side};
                        for (LevelVertexValues* v : {&top0, &top1, &foot0, &foot1})
                            std::copy(out, out + 3, v->normal);
                        // Seen from the road where the floor lies higher, from the
                        // corridor where the road does.
                        AddQuadFacing(level, foot0, top0, top1, foot1, out, m.kerb);
                        const float in[3] = {-out[0], 0.0f, -out[2]};
                        for (LevelVertexValues* v : {&top0, &top1, &foot0, &foot1})
                            std::copy(in, in + 3, v->normal);
                        AddQuadFacing(level, foot0, top0, top1, foot1, in, m.kerb);
                    }
                }
            }
        }
    }
}

// The points of a junction's carriageway round its centre (relative), in
// turn: the exits of its arms and the curves of its kerbs between them.
std::vector<std::array<float, 2>> JunctionOutline(const TownNode& n) {
    // Goes round the four quarters counter-clockwise from the north-east. A quarter with both arms
    // gives nine points of the kerb's curve; one beside a missing arm gives just the exit of the
    // arm it has, so a T junction's closed side becomes a straight line. Each quarter needs at
    // least one arm.
    constexpr int kArc = 8;
    const float r = kCornerKerb, wx = n.halfX, wz = n.halfZ;
    const float quadrant[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    std::vector<std::array<float, 2>> points;
    for (int q = 0; q < 4; ++q) {
        const float sx = quadrant[q][0], sz = quadrant[q][1];
        const bool hasX = n.arms[sx > 0.0f ? 0 : 2], hasZ = n.arms[sz > 0.0f ? 1 : 3];
        const std::array<float, 2> px{sx * (wz + r), sz * wx}, pz{sx * wz, sz * (wx + r)};
        // Going round, the north-east quarter meets its x arm first and the north-west one its z
        // arm. The odd quarters therefore run their curve backwards; otherwise the outline would
        // cross itself.
        const bool xFirst = q % 2 == 0;
        if (hasX && hasZ) {
            const float cx = sx * (wz + r), cz = sz * (wx + r);
            const float ax = std::atan2(px[1] - cz, px[0] - cx), az = std::atan2(pz[1] - cz, pz[0] - cx);
            float delta = az - ax;
            // Takes the short way round. In the north-east quarter the angles are -90 and 180
            // degrees, a difference of 270, which becomes -90. Without this the curve would bulge
            // the wrong way.
            if (delta > kPi) delta -= 2.0f * kPi;
            if (delta < -kPi) delta += 2.0f * kPi;
            for (int k = 0; k <= kArc; ++k) {
                const float f = static_cast<float>(xFirst ? k : kArc - k) / kArc;
                const float angle = ax + delta * f;
                points.push_back({cx + r * std::cos(angle), cz + r * std::sin(angle)});
            }
        } else if (hasX) {
            points.push_back(px);
        } else {
            points.push_back(pz);
        }
    }
    return points;
}

void AddJunctions(test::LevelFileBuilder& level, const Materials& m) {
    for (const TownNode& n : TownLayout::Get().Nodes()) {
        if (!n.junction) continue;
        const std::vector<std::array<float, 2>> outline = JunctionOutline(n);
        const float x = n.position[0], z = n.position[1];
        // The surface is a fan round the centre, which works because every outline point can be
        // seen from there. It is flat at 0, as no junction lies on the railway.
        const LevelVertexValues centre = Vertex(x, 0.0f, z, x / 80.0f, z / 80.0f);
        for (size_t i = 0; i < outline.size(); ++i) {
            const auto& a = outline[i];
            const auto& b = outline[(i + 1) % outline.size()];
            const float ax = x + a[0], az = z + a[1], bx = x + b[0], bz = z + b[1];
            // Neighbouring quarters can end and begin at nearly the same place, and a triangle
            // that thin has no area worth adding.
            if (std::hypot(bx - ax, bz - az) < 0.01f) continue;
            AddFacing(level, centre, Vertex(ax, 0.0f, az, ax / 80.0f, az / 80.0f),
                      Vertex(bx, 0.0f, bz, bx / 80.0f, bz / 80.0f), kUp, m.plain);
        }
    }
}

// Zebra crossings over every arm of the four-way junctions, just beyond
// the kerbs' curves: stripes of 50 cm, 3 m long, painted on the road.
void AddZebraCrossings(test::LevelFileBuilder& level, const Materials& m) {
    constexpr float kStripe = 5.0f, kLength = 30.0f, kPaint = 0.05f;
    for (const TownNode& n : TownLayout::Get().Nodes()) {
        if (!n.junction || !(n.arms[0] && n.arms[1] && n.arms[2] && n.arms[3])) continue;
        for (int arm = 0; arm < 4; ++arm) {
            // The arm's direction away from the junction, from the arm order +x, +z, -x, -z.
            // `across` is a quarter turn to its right.
            const float along[2] = {arm == 0   ? 1.0f
                                    : arm == 2 ? -1.0f
                                               : 0.0f,
                                    arm == 1   ? 1.0f
                                    : arm == 3 ? -1.0f
                                               : 0.0f};
            const float across[2] = {along[1], -along[0]};
            const bool alongX = arm % 2 == 0;
            const float half = alongX ? n.halfX : n.halfZ;
            // On a four-way junction this is 40 + 80 + 20 = 140, so the stripes lie from 140 to
            // 170 out, 20 units past the start of the street's own surface.
            const float from = (alongX ? n.halfZ : n.halfX) + kCornerKerb + 20.0f;
            // Stripe and gap are both 5 wide. For a half width of 40 the stripes start at -36, -26
            // and so on up to 24; one at 34 would end at 39, beyond the limit of 37, so there are
            // seven.
            for (float a = -half + 4.0f; a + kStripe <= half - 3.0f; a += 2.0f * kStripe) {
                float corner[4][2];
                const float offsets[4][2] = {
                    {a, from}, {a + kStripe, from}, {a + kStripe, from + kLength}, {a, from + kLength}};
                for (int c = 0; c < 4; ++c) {
                    corner[c][0] = n.position[0] + across[0] * offsets[c][0] + along[0] * offsets[c][1];
                    corner[c][1] = n.position[1] + across[1] * offsets[c][0] + along[1] * offsets[c][1];
                }
                AddQuadFacing(level, Vertex(corner[0][0], kPaint, corner[0][1], 0.0f, 0.0f),
                              Vertex(corner[1][0], kPaint, corner[1][1], 1.0f, 0.0f),
                              Vertex(corner[2][0], kPaint, corner[2][1], 1.0f, 1.0f),
                              Vertex(corner[3][0], kPaint, corner[3][1], 0.0f, 1.0f), kUp, m.paint, false);
            }
        }
    }
}

// ---- The pavements and yards -------------------------------------------------------------------

// A rectangle's outline with rounded corners, counter-clockwise (seen with
// x east and z north) from its south-west corner, every corner in the same
// number of points (a square corner repeats its point); moved inwards by
// `shrink` (the corners' curves about the same centres).
std::vector<std::array<float, 2>> RoundedOutline(float x0, float z0, float x1, float z1,
                                                 const float radius[4], float shrink) {
    // Nine points a corner make 36 for any radius and shrink, so AddBand can join two outlines of
    // one block index by index.
    constexpr int kArc = 8;
    std::vector<std::array<float, 2>> points;
    const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};  // towards the inside
    const float start[4] = {kPi, 1.5f * kPi, 0.0f, 0.5f * kPi};
    for (int c = 0; c < 4; ++c) {
        const float r = std::max(0.0f, radius[c] - shrink);
        const float full = radius[c];
        // A rounded corner keeps its centre and gives up radius: 80 shrunk by 35 leaves 45 about
        // the same point. A square one moves its single point inwards by `shrink` on both axes. A
        // rounded corner therefore needs a radius no smaller than the shrink; here they are 80 and
        // 196 against at most 35.
        const float cx = corners[c][0] + signs[c][0] * (full > 0.0f ? full : shrink);
        const float cz = corners[c][1] + signs[c][1] * (full > 0.0f ? full : shrink);
        for (int k = 0; k <= kArc; ++k) {
            const float angle = start[c] + 0.5f * kPi * static_cast<float>(k) / kArc;
            points.push_back({cx + r * std::cos(angle), cz + r * std::sin(angle)});
        }
    }
    return points;
}

// The band between two outlines of equal point counts at the height y.
void AddBand(test::LevelFileBuilder& level, const std::vector<std::array<float, 2>>& outer,
             const std::vector<std::array<float, 2>>& inner, float y, float uvScale, int16_t material,
             bool closed) {
    const size_t n = outer.size();
    // A closed band joins its last point to the first; an open one stops a point earlier. Adding
    // on the left side avoids an unsigned underflow for an empty outline.
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        const size_t j = (i + 1) % n;
        const LevelVertexValues a = Vertex(outer[i][0], y, outer[i][1], outer[i][0] / uvScale,
                                           outer[i][1] / uvScale),
                                b = Vertex(outer[j][0], y, outer[j][1], outer[j][0] / uvScale,
                                           outer[j][1] / uvScale),
                                c = Vertex(inner[j][0], y, inner[j][1], inner[j][0] / uvScale,
                                           inner[j][1] / uvScale),
                                d = Vertex(inner[i][0], y, inner[i][1], inner[i][0] / uvScale,
                                           inner[i][1] / uvScale);
        // The two triangles are judged apart, because one outline may stand still while the other
        // moves on, as at the outer pavement's corners, where the edge's points coincide. A square
        // corner repeats both points and adds nothing.
        if (std::hypot(outer[j][0] - outer[i][0], outer[j][1] - outer[i][1]) > 0.01f)
            AddFacing(level, a, b, c, kUp, material);
        if (std::hypot(inner[j][0] - inner[i][0], inner[j][1] - inner[i][1]) > 0.01f)
            AddFacing(level, a, c, d, kUp, material);
    }
}

// The kerb's face from the road up to the pavement along an outline, facing
// away from `inside` (a point on the pavement's side), or towards the
// town's middle without one; pieces over the railway's corridor are left
// out.
void AddKerbFace(test::LevelFileBuilder& level, const std::vector<std::array<float, 2>>& outline, bool closed,
                 const float* inside, int16_t material) {
    const size_t n = outline.size();
    float along = 0.0f;
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        const float l = std::hypot(b[0] - a[0], b[1] - a[1]);
        if (l < 0.01f) continue;
        // Both ends within the corridor's width means the side of a block that faces the railway.
        // The floor slopes up to the pavement there, so there is no step to cover.
        if (std::fabs(a[0]) < kRailCorridor + 0.5f && std::fabs(b[0]) < kRailCorridor + 0.5f) continue;
        if (std::fabs(a[0] - b[0]) < 0.01f && std::fabs(std::fabs(a[0]) - kRailCorridor) < 0.5f) continue;
        // Perpendicular to the edge, but on either side depending on the outline's direction. The
        // test below turns it round when it points away from the road.
        float normal[3] = {(b[1] - a[1]) / l, 0.0f, (a[0] - b[0]) / l};
        float mx = 0.5f * (a[0] + b[0]), mz = 0.5f * (a[1] + b[1]);
        if (inside != nullptr) {
            mx -= inside[0];
            mz -= inside[1];
        } else {
            mx = -mx;
            mz = -mz;
        }
        if (normal[0] * mx + normal[2] * mz < 0.0f) {
            normal[0] = -normal[0];
            normal[2] = -normal[2];
        }
        // The face's foot a little under the road, so that no gap shows.
        AddQuadFacing(level, Vertex(a[0], -0.3f, a[1], 0.0f, along / 10.0f, normal),
                      Vertex(a[0], kKerbHeight, a[1], 0.15f, along / 10.0f, normal),
                      Vertex(b[0], kKerbHeight, b[1], 0.15f, (along + l) / 10.0f, normal),
                      Vertex(b[0], -0.3f, b[1], 0.0f, (along + l) / 10.0f, normal), normal, material);
        // The length runs on from face to face, so the stones' texture doesn't restart at the
        // short pieces of a curve.
        along += l;
    }
}

constexpr float kKerbStone = 3.0f;  // the kerb stones' top, 30 cm wide

void AddBlocks(test::LevelFileBuilder& level, const Materials& m) {
    for (const TownBlock& b : TownLayout::Get().Blocks()) {
        // Three outlines of one block, 0, 3 and 35 units in from the kerb, bound the kerb stones
        // and the pavement, and the last also bounds the lawn.
        const auto kerb = RoundedOutline(b.x0, b.z0, b.x1, b.z1, b.radius, 0.0f);
        const auto stone = RoundedOutline(b.x0, b.z0, b.x1, b.z1, b.radius, kKerbStone);
        const auto yard = RoundedOutline(b.x0, b.z0, b.x1, b.z1, b.radius, kPavementWidth);
        // Along the corridor the kerb stones are left out: the pavement meets
        // the corridor's slope.
        AddBand(level, kerb, stone, kKerbHeight, 10.0f, m.kerb, true);
        AddBand(level, stone, yard, kKerbHeight, 20.0f, m.pavement, true);
        const float centre[2] = {0.5f * (b.x0 + b.x1), 0.5f * (b.z0 + b.z1)};
        AddKerbFace(level, kerb, true, centre, m.kerb);
        // The yard: lawn.
        const LevelVertexValues middle = GrassVertex(centre[0], kKerbHeight, centre[1], kUp);
        for (size_t i = 0; i < yard.size(); ++i) {
            const auto& p = yard[i];
            const auto& q = yard[(i + 1) % yard.size()];
            if (std::hypot(q[0] - p[0], q[1] - p[1]) < 0.01f) continue;
            AddFacing(level, middle, GrassVertex(p[0], kKerbHeight, p[1], kUp),
                      GrassVertex(q[0], kKerbHeight, q[1], kUp), kUp, m.ground);
        }
    }
    // The pavement outside the ring, west and east of the railway: between
    // the ring's outer kerb and the square of the town's edge.
    constexpr int kArc = 12;
    // The outer kerb lies at 1404 and bends with a radius of 304 about the same centres, (+-1100,
    // +-1100), as the ring's centre line.
    const float outerKerb = kRingLine + kRingHalf, cornerRadius = kRingCorner + kRingHalf;
    const float c = kRingLine - kRingCorner;
    for (const float side : {-1.0f, 1.0f}) {
        std::vector<std::array<float, 2>> kerb, stone, edge;
        // Adds one point to each of the three lists, since AddBand pairs them by index. (nx, nz)
        // points away from the road, so the stones' back edge lies 3 units further out.
        auto add = [&](float x, float z, float ex, float ez, float nx, float nz) {
            kerb.push_back({x, z});
            stone.push_back({x + nx * kKerbStone, z + nz * kKerbStone});
            edge.push_back({ex, ez});
        };
        // From the railway along the south side, round the corner, along
        // the west (east) side, round the next corner to the railway in the
        // north.
        add(side * kRailCorridor, -outerKerb, side * kRailCorridor, -kTownEdge, 0.0f, -1.0f);
        for (int k = 0; k <= kArc; ++k) {
            // East of the railway the angle runs from -90 up to 0 degrees, west of it from -90
            // down to -180, so both halves go from the south side round to their own outer side.
            const float angle = -0.5f * kPi + side * 0.5f * kPi * static_cast<float>(k) / kArc;
            const float nx = std::cos(angle), nz = std::sin(angle);
            add(side * c + cornerRadius * nx, -c + cornerRadius * nz, side * kTownEdge, -kTownEdge, nx, nz);
        }
        for (int k = 0; k <= kArc; ++k) {
            const float angle = (side < 0.0f ? kPi : 0.0f) + side * 0.5f * kPi * static_cast<float>(k) / kArc;
            const float nx = std::cos(angle), nz = std::sin(angle);
            add(side * c + cornerRadius * nx, c + cornerRadius * nz, side * kTownEdge, kTownEdge, nx, nz);
        }
        add(side * kRailCorridor, outerKerb, side * kRailCorridor, kTownEdge, 0.0f, 1.0f);
        // The corners' ends meet the sides' straight edges.
        for (size_t i = 0; i < edge.size(); ++i) {
            // The curve's points were all tied to the corner of the town's square. The two where
            // it meets the straights are moved straight outwards instead, (1100, -1404) to (1100,
            // -1439), so that the pavement along the sides is a plain rectangle and the fan to the
            // square's corner stays within the curve.
            if (std::fabs(kerb[i][0] - side * c) < 0.5f &&
                std::fabs(std::fabs(kerb[i][1]) - outerKerb) < 0.5f)
                edge[i] = {kerb[i][0], kerb[i][1] < 0.0f ? -kTownEdge : kTownEdge};
            if (std::fabs(std::fabs(kerb[i][1]) - c) < 0.5f &&
                std::fabs(std::fabs(kerb[i][0]) - outerKerb) < 0.5f)
                edge[i] = {side * kTownEdge, kerb[i][1]};
        }
        AddBand(level, kerb, stone, kKerbHeight, 10.0f, m.kerb, false);
        AddBand(level, stone, edge, kKerbHeight, 20.0f, m.pavement, false);
        // With no inside point the faces turn towards the town's middle, which is where the ring
        // lies from here.
        AddKerbFace(level, kerb, false, nullptr, m.kerb);
    }
}

// ---- The houses and the lamps' light -------------------------------------------------------

// By night the plaster is darker than the sky's light would leave it, so
// that the lit windows stand out.
void AddHouses(test::LevelFileBuilder& level, const Materials& m, bool night) {
    const TownLayout& layout = TownLayout::Get();
    for (size_t i = 0; i < layout.Houses().size(); ++i) {
        const House& h = layout.Houses()[i];
        // Tints and houses are parallel lists, so the same index serves both.
        uint32_t tint = layout.HouseTints()[i];
        if (night) tint = Argb(Scale(MakeRgb(tint & 0xFFFFFFu), 0.5f));
        // A roof height of 0 marks a flat roof, which gets concrete in place of the roof's
        // texture.
        AddHouse(level, m.wall, h.roofHeight > 0.0f ? m.roof : m.concrete, h, tint);
    }
}

// Where a lamp's head stands over the road.
void TownLampHead(const TownLamp& lamp, float out[3]) {
    // `towards` is a unit vector, so kLampReach is the arm's true length. The pool of light and
    // the light itself both start from this point and so stay under one another.
    out[0] = lamp.position[0] + lamp.towards[0] * kLampReach;
    out[1] = kKerbHeight + kLampHeadHeight;
    out[2] = lamp.position[1] + lamp.towards[1] * kLampReach;
}

void AddLightPools(test::LevelFileBuilder& level, const Materials& m) {
    constexpr float kRadius = 95.0f;
    constexpr int32_t kSteps = 12;
    for (const TownLamp& lamp : TownLayout::Get().Lamps()) {
        float head[3];
        TownLampHead(lamp, head);
        std::vector<LevelVertexValues> grid;
        for (int32_t j = 0; j <= kSteps; ++j) {
            for (int32_t i = 0; i <= kSteps; ++i) {
                const float a = (static_cast<float>(i) / kSteps - 0.5f) * 2.0f * kRadius;
                const float b = (static_cast<float>(j) / kSteps - 0.5f) * 2.0f * kRadius;
                const float x = head[0] + a, z = head[2] + b;
                // A grid of 13 by 13 points over 190 units, each set on the surface beneath it,
                // lets the pool follow kerbs, ramps and slopes. The 0.5 lifts it clear of the
                // road's paint, at 0.05, and of the crossing's rails, 0.05 above their panels.
                LevelVertexValues v = Vertex(x, TownSurfaceHeight(x, z) + 0.5f, z,
                                             static_cast<float>(i) / kSteps, static_cast<float>(j) / kSteps);
                // Fainter than the Demo's single pools: two rows of lamps light
                // the streets, and much of their light falls on the pale
                // pavements.
                v.tint = 0x1CFFFFFFu;
                grid.push_back(v);
            }
        }
        // The points were stored row by row, 13 to a row, so the column counts singly and the row
        // by kSteps + 1.
        const auto at = [&](int32_t x, int32_t y) { return grid[static_cast<size_t>(y * (kSteps + 1) + x)]; };
        for (int32_t j = 0; j < kSteps; ++j)
            for (int32_t i = 0; i < kSteps; ++i)
                AddQuadFacing(level, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), kUp, m.pool,
                              false);
    }
}

// ---- Objects ---------------------------------------------------------------------------------

void AddTownObjects(test::QadFileData& qad) {
    const TownLayout& layout = TownLayout::Get();
    qad.objectDefs = ObjectDefinitions();
    std::vector<test::QadSceneObject>& objects = qad.sceneObjects;
    // The scene objects start from nothing here, whereas the lights below are appended to the
    // dummies already in the data.
    objects.clear();
    for (const TownLamp& lamp : layout.Lamps()) {
        // The angle is measured from +z towards +x, hence x before z in atan2: a lamp reaching
        // east, (1, 0), is turned by a quarter.
        objects.push_back(Placement(kLampObject, lamp.position[0], kKerbHeight, lamp.position[1],
                                    std::atan2(lamp.towards[0], lamp.towards[1])));
        float head[3];
        TownLampHead(lamp, head);
        test::QadDummy light;
        light.kind = 10;
        light.colour = 0xFFFFD8A0u;
        light.parameters[0] = 400.0f;
        // Elements 12 to 14 hold the light's position. It hangs one unit below the head.
        light.transform[12] = head[0];
        light.transform[13] = head[1] - 1.0f;
        light.transform[14] = head[2];
        qad.dummies.push_back(light);
    }
    // A bus stop on the pavement of the western inner street, open towards
    // the street; a kiosk on the pavement outside the ring's south-west
    // corner.
    objects.push_back(
        Placement(kShelterObject, -kInnerStreet + kStreetHalf + 22.0f, kKerbHeight, 150.0f, -0.5f * kPi));
    objects.push_back(Placement(kKioskObject, -1360.0f, kKerbHeight, -1360.0f, 0.25f * kPi));
    for (size_t k = 0; k < layout.Trees().size(); ++k) {
        const auto& t = layout.Trees()[k];
        // Turn and size are drawn from the tree's place in the list, so adding a tree early in the
        // list changes the look of those after it. The trunk is set 1.5 units into the ground,
        // which hides its foot on a slope.
        const uint32_t h = Hash(static_cast<int32_t>(k), 0, 0, 1411);
        objects.push_back(Placement(kOakObject, t[0], TownSurfaceHeight(t[0], t[1]) - 1.5f, t[1],
                                    6.2831853f * Unit(h), 0.8f + 0.4f * Unit(h * 3u)));
    }
}

void AddTownSurfaces(test::QadFileData& qad) {
    qad.surfaces = LevelSurfaces();
    // Gives the slots beyond the table a surface as well; the loop then sets those that the town
    // uses.
    qad.surfaceByTexture.fill(kMeadowSurface);
    for (size_t t = 0; t < std::size(kTownTextures); ++t)
        qad.surfaceByTexture[t] = kTownTextures[t].surface;
}

}  // namespace

// Night changes two things in the mesh, darker plaster and the pools of light under the lamps; the
// objects and lights are the same by day. The materials must come first, since the other steps use
// their indices.
DemoLevel BuildTownLevel(bool night) {
    test::LevelFileBuilder level(kTownCells, kTownCells);
    const Materials m = AddMaterials(level);
    AddFields(level, m);
    AddRailway(level, m);
    AddStreets(level, m);
    AddJunctions(level, m);
    AddZebraCrossings(level, m);
    AddBlocks(level, m);
    AddHouses(level, m, night);
    if (night) AddLightPools(level, m);
    DemoLevel out;
    // Turns the collected faces into the level's data. The steps after it work on that data and no
    // longer on the builder, and the objects must be in place before they are grouped by cell.
    level.Build(out.geo, out.qad);
    AddTownObjects(out.qad);
    GroupObjectsByCell(out.qad);
    AddTownSurfaces(out.qad);
    return out;
}

// Writes a file for each row of the table under the name that AddMaterials gave the level, so the
// two can't drift apart. `base` is put directly before "Textures/" and so must bring its own
// separator.
void AddTownGroundTextures(std::vector<PackFile>& files, const std::string& base) {
    for (const TownTextureFile& t : kTownTextures)
        files.push_back({base + "Textures/" + t.name + ".PTX", t.make()});
}

}  // namespace bm::datapack
