/*
 * Turns the road loop, houses, lamps and trees of DemoLayout into the scenario's level, planting,
 * shadow, road network, track and waypoint files. BuildDemoLevel collects triangles in a level
 * builder, lets it fill the geometry and object tables, and then completes those tables with
 * objects, cells, surfaces and emitters. The other files come from independent functions that
 * query the same layout, so roads, shadows and grass agree on positions without passing data to
 * each other. Lengths are in game units, ten to the metre.
 */
#include "tools/datapack/pack_terrain.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tests/support/level_files.h"
#include "tests/support/planting_writer.h"
#include "tests/support/road_writers.h"
#include "tools/datapack/demo_layout.h"
#include "tools/datapack/pack_geometry.h"
#include "tools/datapack/pack_noise.h"
#include "tools/datapack/pack_objects.h"
#include "tools/datapack/pack_textures.h"

namespace bm::datapack {
namespace {

using test::LevelVertexValues;

// The level's textures, in slot order, with their surfaces.
enum GroundTexture : int16_t {
    // The numbers serve both as indexes into kGroundTextures and as the texture slots passed to
    // AddMaterial, so a new texture has to be put at the same place here and in that table.
    kGrass,
    kDirt,
    kAsphalt,
    kAsphaltGrain,
    kGravel,
    kKerb,
    kGuardRail,
    kWall,
    kRoof,
    kConcrete,
    kLightPool,
    kGroundTextureCount
};

struct GroundTextureFile {
    const char* name;
    uint16_t surface;
    std::vector<uint8_t> (*make)();
};

const GroundTextureFile kGroundTextures[kGroundTextureCount] = {
    {"Gras", kMeadowSurface, GrassTexture},
    {"Erde", kMeadowSurface, DirtTexture},
    {"Asphalt", kAsphaltSurface, AsphaltTexture},
    {"Asphalt_Korn", kAsphaltSurface, AsphaltGrainTexture},
    {"Kies", kGravelSurface, GravelTexture},
    {"BSteig_Kerb", kConcreteSurface, KerbTexture},    // the kerb flag by its name
    {"Leitplanke_2", kRailSurface, GuardRailTexture},  // the guard-rail flag by its name
    {"Hauswand", kConcreteSurface, WallTexture},
    {"Dach", kConcreteSurface, RoofTexture},
    {"Beton", kConcreteSurface, ConcreteTexture},
    {"Lichtkegel", kAsphaltSurface, LightPoolTexture},
};

// The materials (texture chunks): the class in the high bits of the value.
struct Materials {
    // Material numbers as AddMaterial returns them. AddRoad compares them to choose a strip's
    // texture mapping, so road, kerb and gravel have to be distinct materials.
    int16_t ground, road, gravel, kerb, rail, wall, roof, pool;
};

constexpr uint16_t Class(uint16_t materialClass) {
    return static_cast<uint16_t>(materialClass << 4);
}

Materials AddMaterials(test::LevelFileBuilder& level) {
    // Textures are registered before the materials and in table order, so that the slots match the
    // enum values the materials name.
    for (const GroundTextureFile& t : kGroundTextures)
        level.AddTexture(t.name);
    Materials m;
    // Meadow: grass, with dirt by the vertex weight red (its picture 1.3
    // times larger).
    m.ground = level.AddMaterial(Class(10), {kGrass, kDirt}, {0.75f, 0.75f, 0.0f, 0.0f});
    // Asphalt with its grain multiplied over it, four grains across a tile.
    m.road = level.AddMaterial(Class(6), {kAsphalt, kAsphaltGrain}, {4.0f, 4.0f, 0.0f, 0.0f});
    m.gravel = level.AddMaterial(Class(1), {kGravel});
    m.kerb = level.AddMaterial(Class(1), {kKerb});
    // The guard rail: alpha-tested, lit from both sides.
    m.rail = level.AddMaterial(Class(20), {kGuardRail, kConcrete});
    // Walls whose windows glow by their alpha at night.
    m.wall = level.AddMaterial(Class(5), {kWall});
    m.roof = level.AddMaterial(Class(1), {kRoof});
    // A decal lit by the illumination colour where its detail's alpha is.
    m.pool = level.AddMaterial(Class(26), {kLightPool, kLightPool});
    return m;
}

// Noise over the world (x, z in game units) in [0, 1], `size` units a cell.
float WorldNoise(float x, float z, float size, uint32_t seed) {
    // The shift by 512 cells keeps the noise coordinates positive on the negative half of the map:
    // with cells of 40 units, down to -20480.
    return TileNoise(x / size + 512.0f, z / size + 512.0f, 4096, seed);
}

// The meadow's look at a place: texture coordinates, the share of dirt, the
// tint; the position and normal are the caller's.
void MeadowLook(LevelVertexValues& v) {
    // Position and normal must be set before this runs: x and z drive the lookups, and the slope
    // comes from the normal. Texture coordinates, dirt and tint follow from the place rather than
    // from the mesh, so they run on from the terrain squares into the meadow strips beside the
    // road.
    const DemoLayout& layout = DemoLayout::Get();
    const float x = v.position[0], z = v.position[2];
    v.uv[0] = x / 40.0f;
    v.uv[1] = z / 40.0f;
    v.uv2[0] = x / 70.0f;
    v.uv2[1] = z / 70.0f;
    const DemoLayout::Nearest near = layout.NearestOnTrack(x, z);
    // Worn ground along the road, in the yards, in patches.
    float dirt = 0.5f * (1.0f - SmoothStep(kVerge, 140.0f, near.distance)) *
                 (0.4f + 0.6f * WorldNoise(x, z, 40.0f, 501));
    // The causes of dirt combine by maximum, not by sum: the road gives at most 0.5, a yard sets
    // at least 0.6 and the patches reach 0.55, so the share stays within 0.6.
    if (layout.InsideHouseYard(x, z, 25.0f)) dirt = std::max(dirt, 0.6f);
    dirt = std::max(dirt, 0.55f * SmoothStep(0.66f, 0.8f, WorldNoise(x, z, 260.0f, 502)));
    // The sine of the angle to the vertical: a normal with y = 0.8 gives 0.6. The clamp at zero
    // guards the root against a y that rounding has put slightly above 1.
    const float slope = std::sqrt(std::max(0.0f, 1.0f - v.normal[1] * v.normal[1]));
    v.weights = VertexWeights(dirt, 0.0f, std::min(1.0f, slope), 1.0f);
    // Fuller, darker stretches and drier, yellower ones.
    const float lush = SmoothStep(0.35f, 0.7f, WorldNoise(x, z, 420.0f, 503));
    const float dry = SmoothStep(0.5f, 0.8f, WorldNoise(x, z, 700.0f, 504));
    Rgb tint = Mix(Rgb{255, 255, 255}, Rgb{200, 230, 190}, lush);
    tint = Mix(tint, Rgb{255, 238, 190}, dry);
    const float occlusion = layout.InsideHouseYard(x, z, 8.0f) ? 0.75f : 1.0f;
    v.tint = Argb(tint, 255.0f * occlusion);
}

// Central differences over 16 units. Ground that rises by 4 towards +x gives (-4, 16, 0),
// normalised to about (-0.24, 0.97, 0). As y is 16 before the division, the length cannot be zero.
void GroundNormal(float x, float z, float out[3]) {
    const DemoLayout& layout = DemoLayout::Get();
    const float e = 8.0f;
    const float nx = layout.GroundHeight(x - e, z) - layout.GroundHeight(x + e, z);
    const float nz = layout.GroundHeight(x, z - e) - layout.GroundHeight(x, z + e);
    const float ny = 2.0f * e;
    const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    out[0] = nx / l;
    out[1] = ny / l;
    out[2] = nz / l;
}

LevelVertexValues GroundVertex(float x, float z) {
    LevelVertexValues v;
    v.position[0] = x;
    v.position[1] = DemoLayout::Get().GroundHeight(x, z);
    v.position[2] = z;
    GroundNormal(x, z, v.normal);
    MeadowLook(v);
    return v;
}

// ---- The terrain ---------------------------------------------------------------------

constexpr float kTerrainStep = 64.0f;

void AddTerrain(test::LevelFileBuilder& level, const Materials& m) {
    const DemoLayout& layout = DemoLayout::Get();
    // 16 squares a side, with 17 rows of 17 vertices. Neighbouring cells compute their common edge
    // from the same world coordinates, so it closes without a crack.
    constexpr int32_t kSquares = static_cast<int32_t>(1024.0f / kTerrainStep);
    for (int32_t cz = 0; cz < kDemoCells; ++cz) {
        for (int32_t cx = 0; cx < kDemoCells; ++cx) {
            // Puts the world's origin in the middle of the grid; CellOf uses the same offset of
            // half the cells, so an object on the map is filed under the cell whose ground it
            // stands on.
            const float x0 = static_cast<float>(cx - kDemoCells / 2) * 1024.0f;
            const float z0 = static_cast<float>(cz - kDemoCells / 2) * 1024.0f;
            std::vector<LevelVertexValues> grid;
            std::vector<float> distance;
            for (int32_t j = 0; j <= kSquares; ++j) {
                for (int32_t i = 0; i <= kSquares; ++i) {
                    const float x = x0 + kTerrainStep * static_cast<float>(i);
                    const float z = z0 + kTerrainStep * static_cast<float>(j);
                    grid.push_back(GroundVertex(x, z));
                    distance.push_back(layout.NearestOnTrack(x, z).distance);
                }
            }
            auto at = [&](int32_t i, int32_t j) { return static_cast<size_t>(j * (kSquares + 1) + i); };
            for (int32_t j = 0; j < kSquares; ++j) {
                for (int32_t i = 0; i < kSquares; ++i) {
                    const size_t a = at(i, j), b = at(i, j + 1), c = at(i + 1, j), d = at(i + 1, j + 1);
                    // Squares wholly under the carriageway are left out.
                    if (std::max({distance[a], distance[b], distance[c], distance[d]}) < kCarriageway)
                        continue;
                    level.AddTriangle(grid[a], grid[b], grid[c], m.ground);
                    level.AddTriangle(grid[c], grid[b], grid[d], m.ground);
                }
            }
        }
    }
}

// ---- The road --------------------------------------------------------------------------

// The surface at a place near the road: the section where it lies on the
// road, else the ground.
float SurfaceAt(float x, float z) {
    // Beyond the shoulder the meadow takes over. AddLightPools lays its decals on this height, and
    // DemoShadowMap passes the function on as the surface to sample.
    const DemoLayout& layout = DemoLayout::Get();
    const DemoLayout::Nearest near = layout.NearestOnTrack(x, z);
    if (near.distance <= kShoulder) return SectionHeight(near.roadHeight, near.distance);
    return layout.GroundHeight(x, z);
}

void AddRoad(test::LevelFileBuilder& level, const Materials& m) {
    const DemoLayout& layout = DemoLayout::Get();
    const std::vector<TrackPoint>& track = layout.Track();
    const auto n = static_cast<int32_t>(track.size());
    // Takes the track points to be evenly spaced, with the closing stretch from the last point to
    // the first as long as the others; total and the grades rest on this.
    const float step = track[1].distance - track[0].distance;
    const float total = step * static_cast<float>(n);
    // Whole tiles round the loop, so that the markings meet at the start.
    const float roadTiles = std::round(total / 80.0f);
    // Rounding fits the tiles to the loop: a loop of 8030 units would get 100 road tiles of 80.3
    // units and 402 kerb tiles of just under 20.
    const float kerbTiles = std::round(total / 20.0f);
    // Edges of ten strips from the left shoulder to the right one, positive to the left of travel.
    // The limits of carriageway and verge must be among them, because each strip gets a single
    // material chosen by its middle.
    const float offsets[] = {kShoulder, 74.0f,         kVerge,  kCarriageway, 20.0f,     0.0f,
                             -20.0f,    -kCarriageway, -kVerge, -74.0f,       -kShoulder};
    auto vertex = [&](int32_t point, float offset, int16_t material, bool end) {
        const TrackPoint& t = track[static_cast<size_t>(point % n)];
        // The last quad ends on point 0, whose own distance belongs to the start of the loop.
        // Using total there lets v rise to roadTiles; otherwise it would run backwards through the
        // whole loop's texture in one quad.
        const float distance = end && point % n == 0 ? total : t.distance;
        LevelVertexValues v;
        layout.RoadPoint(point % n, offset, 0.0f, v.position);
        v.position[1] = SectionHeight(t.position[1], offset);
        const TrackPoint& before = track[static_cast<size_t>((point + n - 1) % n)];
        const TrackPoint& after = track[static_cast<size_t>((point + 1) % n)];
        // The normal tilts back against a climb: a rise of 2 units over 40 is a grade of 0.05. The
        // fall of the cross-section to the sides is left out.
        const float grade = (after.position[1] - before.position[1]) / (2.0f * step);
        const float l = std::sqrt(1.0f + grade * grade);
        v.normal[0] = -grade * t.direction[0] / l;
        v.normal[1] = 1.0f / l;
        v.normal[2] = -grade * t.direction[1] / l;
        if (material == m.road) {
            v.uv[0] = (kCarriageway - offset) / (2.0f * kCarriageway);
            v.uv[1] = distance * roadTiles / total;
        } else if (material == m.kerb) {
            v.uv[0] = (std::fabs(offset) - kCarriageway) / (kVerge - kCarriageway);
            v.uv[1] = distance * kerbTiles / total;
        } else if (material == m.gravel) {
            v.uv[0] = v.position[0] / 30.0f;
            v.uv[1] = v.position[2] / 30.0f;
        } else {
            // Returns here because MeadowLook sets both texture coordinates, the weights and the
            // tint itself, and the plain values below would overwrite its dirt and tint.
            MeadowLook(v);
            return v;
        }
        v.uv2[0] = v.uv[0];
        v.uv2[1] = v.uv[1];
        v.weights = VertexWeights(0.0f, 0.0f, 0.0f, 1.0f);
        v.tint = 0xFFFFFFFFu;
        return v;
    };
    for (int32_t i = 0; i < n; ++i) {
        for (size_t k = 0; k + 1 < std::size(offsets); ++k) {
            const float outer = offsets[k], inner = offsets[k + 1];
            const float middle = 0.5f * (outer + inner);
            const float side = middle > 0.0f ? 1.0f : -1.0f;
            int16_t material = m.road;
            if (std::fabs(middle) > kVerge) {
                material = m.ground;
            } else if (std::fabs(middle) > kCarriageway) {
                // A kerb strip needs a kerb at both of its ends, so a run of kerbs on points 5 to
                // 9 covers the four quads between them; quads with one kerbed end stay gravel.
                material = layout.KerbAt(i, side) && layout.KerbAt((i + 1) % n, side) ? m.kerb : m.gravel;
            }
            AddQuadFacing(level, vertex(i, outer, material, false), vertex(i + 1, outer, material, true),
                          vertex(i + 1, inner, material, true), vertex(i, inner, material, false), kUp,
                          material);
        }
    }
}

// The guard rails: 0.8 m of rail and posts on the shoulder, seen from both
// sides.
void AddRails(test::LevelFileBuilder& level, const Materials& m) {
    const DemoLayout& layout = DemoLayout::Get();
    const auto n = static_cast<int32_t>(layout.Track().size());
    constexpr float kRailOffset = 62.0f;
    constexpr float kRailHeight = 8.0f;
    for (const RailRun& run : layout.Rails()) {
        for (int32_t k = 0; k < run.count; ++k) {
            // The modulo lets a run pass the start of the loop: with 400 points, a run from 398
            // with count 4 covers the segments from 398, 399, 0 and 1 and ends at point 2.
            const int32_t i = (run.first + k) % n;
            const int32_t j = (i + 1) % n;
            LevelVertexValues corner[4];  // i bottom, i top, j top, j bottom
            for (int c = 0; c < 4; ++c) {
                const int32_t point = c < 2 ? i : j;
                LevelVertexValues& v = corner[c];
                layout.RoadPoint(point, run.side * kRailOffset, 0.0f, v.position);
                const float ground =
                    SectionHeight(layout.Track()[static_cast<size_t>(point)].position[1], kRailOffset);
                const bool top = c == 1 || c == 2;
                // The foot sits 0.5 below the surface so that no gap shows under the rail, and the
                // added half unit leaves the top 8 above the surface.
                v.position[1] = ground - 0.5f + (top ? kRailHeight + 0.5f : 0.0f);
                v.uv[0] = static_cast<float>(c < 2 ? k : k + 1);
                v.uv[1] = top ? 0.0f : 1.0f;
                v.uv2[0] = v.uv[0];
                v.uv2[1] = v.uv[1];
                v.weights = VertexWeights(0.0f, 0.0f, 0.0f, 1.0f);
            }
            float left[2];
            layout.Left(i, left);
            // Facing the road, then facing away from it.
            for (const float towards : {-run.side, run.side}) {
                // The left vector of the segment's first point serves all four corners, so each
                // panel is shaded flat. For a rail on the left, side is 1, and the first pass
                // turns the normal to the right, towards the road.
                const float facing[3] = {left[0] * towards, 0.0f, left[1] * towards};
                LevelVertexValues face[4];
                for (int c = 0; c < 4; ++c) {
                    face[c] = corner[c];
                    std::copy(facing, facing + 3, face[c].normal);
                }
                AddQuadFacing(level, face[0], face[1], face[2], face[3], facing, m.rail);
            }
        }
    }
}

// ---- The lamps' light by night ---------------------------------------------------------------

void AddLightPools(test::LevelFileBuilder& level, const Materials& m) {
    const DemoLayout& layout = DemoLayout::Get();
    constexpr float kRadius = 95.0f;
    constexpr int32_t kSteps = 8;
    for (size_t lamp = 0; lamp < layout.Lamps().size(); ++lamp) {
        float head[3];
        LampHead(static_cast<int32_t>(lamp), head);
        const RoadSpot& spot = layout.Lamps()[lamp];
        const TrackPoint& t = layout.Track()[static_cast<size_t>(spot.point)];
        float left[2];
        layout.Left(spot.point, left);
        std::vector<LevelVertexValues> grid;
        for (int32_t j = 0; j <= kSteps; ++j) {
            for (int32_t i = 0; i <= kSteps; ++i) {
                // The grid is centred under the lamp head and follows the road: i = 0, 4 and 8
                // give -95, 0 and 95 units along the travel, j the same to the left.
                const float a = (static_cast<float>(i) / kSteps - 0.5f) * 2.0f * kRadius;
                const float b = (static_cast<float>(j) / kSteps - 0.5f) * 2.0f * kRadius;
                LevelVertexValues v;
                v.position[0] = head[0] + t.direction[0] * a + left[0] * b;
                v.position[2] = head[2] + t.direction[1] * a + left[1] * b;
                // Set after x and z, which SurfaceAt needs. The decal follows the road's section
                // and the ground, and the 0.5 lifts it clear of them so that the two do not fight
                // over depth.
                v.position[1] = SurfaceAt(v.position[0], v.position[2]) + 0.5f;
                v.uv[0] = v.uv2[0] = static_cast<float>(i) / kSteps;
                v.uv[1] = v.uv2[1] = static_cast<float>(j) / kSteps;
                v.weights = VertexWeights(0.0f, 0.0f, 0.0f, 1.0f);
                v.tint = 0xFFFFFFFFu;
                grid.push_back(v);
            }
        }
        for (int32_t j = 0; j < kSteps; ++j) {
            for (int32_t i = 0; i < kSteps; ++i) {
                const auto at = [&](int32_t x, int32_t y) {
                    return grid[static_cast<size_t>(y * (kSteps + 1) + x)];
                };
                AddQuadFacing(level, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), kUp, m.pool,
                              false);
            }
        }
    }
}

void AddSurfaces(test::QadFileData& qad) {
    qad.surfaces = LevelSurfaces();
    qad.surfaceByTexture.fill(kMeadowSurface);
    for (size_t t = 0; t < std::size(kGroundTextures); ++t)
        qad.surfaceByTexture[t] = kGroundTextures[t].surface;
}

}  // namespace

// The order has to agree with the surface constants that kGroundTextures uses, since a surface is
// found by its place in this list.
std::vector<test::QadSurface> LevelSurfaces() {
    auto surface = [](const char* name, std::array<uint16_t, 6> values, uint32_t colour, uint16_t noShadow) {
        test::QadSurface s;
        s.name = name;
        std::copy(values.begin(), values.end(), s.values);
        s.groundColour = colour;
        s.shadowExclude = noShadow;
        return s;
    };
    // Sound class (0 asphalt, 1 grass, 2 gravel), front and rear grip and
    // drag in percent, the dust of the wheels, flags (bit 0: the wheels lay
    // marks while they slide or spin, and raise dust when they slide hard),
    // and the ground's colour (tyre marks and dust), close to the texture's.
    // The roads carry bit 0 as the default surface of a level does: a
    // braking or spinning car leaves its marks on the asphalt.
    return {surface("Wiese", {1, 90, 85, 8, 40, 1}, 0x5A6E34, 1),
            surface("Asphalt", {0, 100, 100, 0, 0, 1}, 0x4A4A4A, 1),
            surface("Kies", {2, 95, 92, 5, 70, 1}, 0x8C806A, 1),
            surface("Beton", {0, 100, 100, 0, 10, 1}, 0x9A9892, 0),
            surface("Leitplanke", {0, 100, 100, 0, 0, 0}, 0x707070, 0)};
}

// ---- Objects by cell ------------------------------------------------------------------------

// The world pass finds a cell's placements and lights through the cell's
// runs (first, count), so both are grouped by the cell they stand in,
// keeping their order within a cell; the named objects follow their
// placements.
namespace {

int32_t CellOf(float x, float z) {
    const auto index = [](float v) {
        // Floor, not truncation, keeps x = -1 in the cell left of the origin; truncating would put
        // it with x = 1. The clamp files anything off the map under the nearest border cell, so
        // each object belongs to exactly one cell.
        return std::clamp(static_cast<int32_t>(std::floor(v / 1024.0f)) + kDemoCells / 2, 0, kDemoCells - 1);
    };
    return index(z) * kDemoCells + index(x);
}

}  // namespace

void GroupObjectsByCell(test::QadFileData& qad) {
    std::vector<test::QadSceneObject> objects;
    // Maps an old place to the new one. If cell 0 holds the old objects 2 and 5, newIndex[2]
    // becomes 0 and newIndex[5] becomes 1.
    std::vector<uint16_t> newIndex(qad.sceneObjects.size());
    std::vector<test::QadDummy> dummies;
    for (int32_t cell = 0; cell < kDemoCells * kDemoCells; ++cell) {
        test::QadQuad& quad = qad.quads[static_cast<size_t>(cell)];
        // A cell without objects still gets a start and a count of 0. Starts and counts are
        // 16-bit, so the lists must stay below 65536 entries.
        quad.renderValue0 = static_cast<uint16_t>(objects.size());
        for (size_t i = 0; i < qad.sceneObjects.size(); ++i) {
            const test::QadSceneObject& o = qad.sceneObjects[i];
            if (CellOf(o.position[0], o.position[2]) != cell) continue;
            newIndex[i] = static_cast<uint16_t>(objects.size());
            objects.push_back(o);
        }
        quad.renderValue1 = static_cast<uint16_t>(objects.size() - quad.renderValue0);
        quad.firstDummy = static_cast<uint16_t>(dummies.size());
        for (const test::QadDummy& d : qad.dummies) {
            if (CellOf(d.transform[12], d.transform[14]) == cell) dummies.push_back(d);
        }
        quad.dummyCount = static_cast<uint16_t>(dummies.size() - quad.firstDummy);
    }
    // The names refer to objects by place, and the places have just changed; without this the
    // crate's name could end up on another object.
    for (test::QadNamedObject& named : qad.namedObjects)
        named.sceneObject = newIndex[named.sceneObject];
    qad.sceneObjects = std::move(objects);
    qad.dummies = std::move(dummies);
}

// Triangles have to be in the builder before Build, and the objects in the tables before they are
// grouped, since the grouping also writes the cells' runs. The light pools are the one part of the
// mesh that depends on night.
DemoLevel BuildDemoLevel(bool night) {
    test::LevelFileBuilder level(kDemoCells, kDemoCells);
    const Materials m = AddMaterials(level);
    AddTerrain(level, m);
    AddRoad(level, m);
    AddRails(level, m);
    for (const House& h : DemoLayout::Get().Houses())
        AddHouse(level, m.wall, m.roof, h);
    if (night) AddLightPools(level, m);
    DemoLevel out;
    level.Build(out.geo, out.qad);
    AddDemoObjects(out.qad);
    GroupObjectsByCell(out.qad);
    AddSurfaces(out.qad);
    // The wind in the oaks nearest the middle of the map.
    const auto& trees = DemoLayout::Get().Trees();
    // On an empty list min_element would return the end, which must not be dereferenced.
    if (!trees.empty()) {
        const auto nearest = std::min_element(trees.begin(), trees.end(), [](const auto& a, const auto& b) {
            return a[0] * a[0] + a[1] * a[1] < b[0] * b[0] + b[1] * b[1];
        });
        test::QadEmitter wind;
        wind.position[0] = (*nearest)[0];
        // 80 units up, and the bird at 120, both lie within the crown that ShadowMapOf places from
        // 52 to 132 above the foot.
        wind.position[1] = DemoLayout::Get().GroundHeight((*nearest)[0], (*nearest)[1]) + 80.0f;
        wind.position[2] = (*nearest)[1];
        wind.sampleName = "Wind";
        wind.volume = 60;
        wind.pitch = 100;
        wind.range = 400;
        // A bird in the same crown calls now and then, at a random pitch.
        test::QadEmitter bird = wind;
        bird.position[1] += 40.0f;
        bird.sampleName = "Vogel";
        bird.volume = 80;
        bird.range = 60;
        bird.flags = 1 | 2;
        bird.minInterval = 40;
        bird.maxInterval = 120;
        out.qad.emitters = {wind, bird};
    }
    return out;
}

// Uses the names that AddMaterials gave the level, so each texture the level refers to has its
// file. base has to end with a slash.
void AddDemoGroundTextures(std::vector<PackFile>& files, const std::string& base) {
    for (const GroundTextureFile& t : kGroundTextures)
        files.push_back({base + "Textures/" + t.name + ".PTX", t.make()});
}

std::vector<uint8_t> DemoPlanting() {
    const DemoLayout& layout = DemoLayout::Get();
    test::PlgFile f;
    f.names = {"Plants.tga"};
    // Tufts of grass (tinted by the colour maps) and flowers.
    test::PlgKind tuft;
    tuft.texLeft = 0.0f;
    tuft.texRight = 0.5f;
    tuft.texTop = 0.0f;
    tuft.texBottom = 1.0f;
    tuft.quadWidth = 14.0f;
    tuft.quadHeight = 7.0f;
    tuft.minSize = 0.7f;
    tuft.maxSize = 1.3f;
    tuft.weight = 3.0f;
    tuft.flags = 1;
    test::PlgKind tall = tuft;
    tall.quadWidth = 16.0f;
    tall.quadHeight = 11.0f;
    tall.weight = 1.0f;
    test::PlgKind flowers = tuft;
    flowers.texLeft = 0.5f;
    flowers.texRight = 1.0f;
    flowers.quadWidth = 9.0f;
    flowers.quadHeight = 9.0f;
    flowers.flags = 0;
    f.kinds = {tuft, tall, flowers};
    // Each pair is a first kind and a count: group 0 is tuft and tall, group 1 the flowers alone.
    f.groups = {{0, 2}, {2, 1}};
    std::vector<uint32_t> meadow(256), dry(256), patches(256);
    for (uint32_t t = 0; t < 256; ++t) {
        const uint32_t x = t % 16, y = t / 16;
        const float u = static_cast<float>(x) / 16.0f, v = static_cast<float>(y) / 16.0f;
        const float g = TileFbm(u, v, 4, 3, 601);
        meadow[t] = Argb(Mix(MakeRgb(0x587A38), MakeRgb(0x6E8A40), g));
        dry[t] = Argb(Mix(MakeRgb(0x9C9458), MakeRgb(0xAE9E62), g));
        const float p = TileFbm(u, v, 4, 3, 602);
        patches[t] = Argb(Rgb{255, 255, 255}, p > 0.55f ? 220.0f : 90.0f);
    }
    f.maps = {{meadow, 1.0f}, {dry, 0.6f}, {patches, 0.9f}};
    constexpr uint32_t kCells = kDemoCells * 2;
    constexpr int32_t kSquares = 16;
    constexpr float kStep = 512.0f / kSquares;
    f.gridWidth = kCells;
    f.gridHeight = kCells;
    f.cells.resize(kCells * kCells);
    for (uint32_t j = 0; j < kCells; ++j) {
        for (uint32_t i = 0; i < kCells; ++i) {
            const float x0 = (static_cast<float>(i) - static_cast<float>(kCells / 2)) * 512.0f;
            const float z0 = (static_cast<float>(j) - static_cast<float>(kCells / 2)) * 512.0f;
            test::PlgCell& cell = f.cells[j * kCells + i];
            cell.seed = 5000 + j * kCells + i;
            // The meadow's squares: none near the road or in a yard.
            std::vector<bool> open(static_cast<size_t>((kSquares + 1) * (kSquares + 1)));
            std::vector<float> height(open.size());
            for (int32_t b = 0; b <= kSquares; ++b) {
                for (int32_t a = 0; a <= kSquares; ++a) {
                    const float x = x0 + kStep * static_cast<float>(a),
                                z = z0 + kStep * static_cast<float>(b);
                    const size_t k = static_cast<size_t>(b * (kSquares + 1) + a);
                    // Tested at the corners; below, a square is planted when all four are open, so
                    // a single corner on the levelled strip by the road or in a yard leaves it
                    // bare.
                    open[k] = layout.NearestOnTrack(x, z).distance > kLevelled &&
                              !layout.InsideHouseYard(x, z, 30.0f);
                    height[k] = layout.GroundHeight(x, z);
                }
            }
            std::vector<std::array<uint16_t, 3>> triangles;
            std::map<size_t, uint16_t> used;
            // Numbers a grid corner at its first use, so that the cell stores just the corners its
            // triangles touch. An open first square has corners 0, 17, 1 and 18, numbered 0 to 3;
            // braces evaluate left to right, which fixes that order.
            auto use = [&](size_t k) {
                const auto found = used.find(k);
                if (found != used.end()) return found->second;
                const auto index = static_cast<uint16_t>(used.size());
                used.emplace(k, index);
                return index;
            };
            for (int32_t b = 0; b < kSquares; ++b) {
                for (int32_t a = 0; a < kSquares; ++a) {
                    const size_t p = static_cast<size_t>(b * (kSquares + 1) + a);
                    const size_t q = p + static_cast<size_t>(kSquares + 1);
                    if (!(open[p] && open[p + 1] && open[q] && open[q + 1])) continue;
                    triangles.push_back({use(p), use(q), use(p + 1)});
                    triangles.push_back({use(p + 1), use(q), use(q + 1)});
                }
            }
            // Set before the check for an empty cell, so a cell without planting still has its
            // starts while its counts keep their defaults. The vertex numbers in the triangles
            // count from firstVertex.
            cell.firstVertex = static_cast<uint32_t>(f.vertices.size());
            cell.firstTriangle = static_cast<uint32_t>(f.triangles.size());
            cell.firstLayer = static_cast<uint32_t>(f.layers.size());
            if (triangles.empty()) continue;
            cell.minY = 1e9f;
            cell.maxY = -1e9f;
            for (const auto& [k, index] : used) {
                cell.minY = std::min(cell.minY, height[k]);
                cell.maxY = std::max(cell.maxY, height[k]);
            }
            std::vector<test::PlgVertex> vertices(used.size());
            for (const auto& [k, index] : used) {
                const auto a = static_cast<int32_t>(k % (kSquares + 1));
                const auto b = static_cast<int32_t>(k / (kSquares + 1));
                const float x = x0 + kStep * static_cast<float>(a), z = z0 + kStep * static_cast<float>(b);
                test::PlgVertex& v = vertices[index];
                v.x = test::QuantiseCellCoordinate(kStep * static_cast<float>(a));
                v.z = test::QuantiseCellCoordinate(kStep * static_cast<float>(b));
                const float range = cell.maxY - cell.minY;
                // Heights are fractions of the cell's extent: with 10 to 30, a height of 15 is a
                // quarter, stored as 16384. A flat cell has no range to divide by and stores 0.
                v.y = range > 0.0f
                          ? static_cast<uint16_t>(std::lround((height[k] - cell.minY) / range * 65535.0f))
                          : 0;
                float normal[3];
                GroundNormal(x, z, normal);
                for (int c = 0; c < 3; ++c)
                    v.normal[c] = static_cast<int8_t>(std::lround(127.0f * normal[c]));
                // World coordinates, not cell ones, so the colour maps run on across cell borders;
                // the map coordinate grows by one every 3072 units, the blend's every 1536.
                v.mapU = test::EncodeShortFloat(x / 3072.0f);
                v.mapV = test::EncodeShortFloat(z / 3072.0f);
                v.blendU = test::EncodeShortFloat(x / 1536.0f);
                v.blendV = test::EncodeShortFloat(z / 1536.0f);
                // The first weight: towards the dry map; the second: half.
                const float dryness = 0.55f * SmoothStep(0.45f, 0.8f, WorldNoise(x, z, 700.0f, 504));
                // The byte spans -3.5 to 4.5 in 255 steps: 0 is stored as 112, 0.55 as 129, and
                // the 0.5 of the second weight as 128.
                v.blend1 = static_cast<uint8_t>(std::lround((dryness + 3.5f) * 255.0f / 8.0f));
                v.blend2 = static_cast<uint8_t>(std::lround((0.5f + 3.5f) * 255.0f / 8.0f));
                v.colour = static_cast<uint16_t>(7u << 11 | 26u << 5 | 5u);
            }
            f.vertices.insert(f.vertices.end(), vertices.begin(), vertices.end());
            cell.vertexCount = static_cast<uint16_t>(vertices.size());
            // Grass over every open square, flowers over the same squares.
            test::PlgLayer grass;
            grass.mode = 0;
            grass.group = 0;
            grass.maps[0] = 0;
            grass.maps[1] = 1;
            grass.maps[2] = 2;
            grass.texScale = 90;
            grass.density = 90;
            grass.triangleCount = static_cast<uint16_t>(triangles.size());
            test::PlgLayer blossoms;
            blossoms.mode = 2;
            blossoms.group = 1;
            blossoms.density = 14;
            blossoms.triangleCount = static_cast<uint16_t>(triangles.size());
            // The list is written twice because each layer takes its own run of triangleCount
            // triangles, one after the other from firstTriangle.
            for (int layer = 0; layer < 2; ++layer)
                for (const auto& t : triangles)
                    f.triangles.push_back({t[0], t[1], t[2]});
            f.layers.push_back(grass);
            f.layers.push_back(blossoms);
            cell.layerCount = 2;
        }
    }
    return f.Build();
}

namespace {

// Two unit vectors across the sun's direction (the first level) and the
// direction towards the sun.
void SunFrame(const float sun[3], float across[3], float up[3], float towards[3]) {
    // sun must not be the zero vector. For (0.4, 0.8, 0.3) the length is about 0.943, and across
    // becomes (0.6, 0, -0.8): horizontal and at right angles to the sun.
    const float l = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int a = 0; a < 3; ++a)
        towards[a] = sun[a] / l;
    const float h = std::hypot(towards[0], towards[2]);
    // With the sun straight overhead there is no horizontal part to turn, so the x axis stands in
    // and the division by zero is avoided.
    across[0] = h > 0.0f ? towards[2] / h : 1.0f;
    across[1] = 0.0f;
    across[2] = h > 0.0f ? -towards[0] / h : 0.0f;
    up[0] = towards[1] * across[2] - towards[2] * across[1];
    up[1] = towards[2] * across[0] - towards[0] * across[2];
    up[2] = towards[0] * across[1] - towards[1] * across[0];
}

float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

std::vector<uint8_t> DemoShadowMap(const float sun[3]) {
    const DemoLayout& layout = DemoLayout::Get();
    std::vector<std::array<float, 3>> trees;
    for (const auto& t : layout.Trees())
        trees.push_back({t[0], layout.GroundHeight(t[0], t[1]), t[1]});
    return ShadowMapOf(sun, kDemoHalfExtent, SurfaceAt, layout.Houses(), trees);
}

std::vector<uint8_t> ShadowMapOf(const float sun[3], float halfExtent, float (*surface)(float, float),
                                 const std::vector<House>& houses,
                                 const std::vector<std::array<float, 3>>& trees) {
    // The scenery seen from the sun: for every texel of 32 units the depth
    // of what the sun meets first (the ground, the houses, the oaks'
    // crowns), the depth growing away from the sun.
    float across[3], up[3], towards[3];
    SunFrame(sun, across, up, towards);
    test::ShadowMapFileData map;
    constexpr float kTexel = 32.0f;
    // A corner of the square lies 1.41 times halfExtent from the middle, so 1.5 holds the ground
    // whichever way the sun turns it, with some room for height.
    const float reach = halfExtent * 1.5f;
    // One more than the number of steps, as both ends have a texel: a halfExtent of 2048 gives
    // 6144 / 32 + 1 = 193.
    map.width = map.height = static_cast<int32_t>(2.0f * reach / kTexel) + 1;
    map.uOffset = map.vOffset = -reach;
    map.uScale = map.vScale = kTexel;
    map.depthOffset = 0.0f;
    map.depthScale = 1.0f;
    // Stored so that a point as a row vector times the matrix gives across, up and depth; depth is
    // minus the way towards the sun.
    const float projection[9] = {across[0],   up[0],     -towards[0], across[1],  up[1],
                                 -towards[1], across[2], up[2],       -towards[2]};
    std::copy(projection, projection + 9, map.projection);
    map.grid.assign(static_cast<size_t>(map.width) * static_cast<size_t>(map.height), 1e9f);
    // Rounds to the nearest texel and keeps the smallest depth, the point nearest the sun. Points
    // outside the grid are dropped.
    auto splat = [&](float x, float y, float z) {
        const float p[3] = {x, y, z};
        const auto u = static_cast<int32_t>(std::lround((Dot3(p, across) - map.uOffset) / kTexel));
        const auto v = static_cast<int32_t>(std::lround((Dot3(p, up) - map.vOffset) / kTexel));
        if (u < 0 || v < 0 || u >= map.width || v >= map.height) return;
        float& depth =
            map.grid[static_cast<size_t>(v) * static_cast<size_t>(map.width) + static_cast<size_t>(u)];
        depth = std::min(depth, -Dot3(p, towards));
    };
    // The ground is sampled every 12 units, well under the texel of 32, and the projection
    // shortens flat distances rather than stretching them, so level ground leaves no holes.
    for (float z = -halfExtent; z <= halfExtent; z += 12.0f)
        for (float x = -halfExtent; x <= halfExtent; x += 12.0f)
            splat(x, surface(x, z), z);
    for (const House& h : houses) {
        const float c = std::cos(h.angle), s = std::sin(h.angle);
        // Fills the house's volume with points 8 units apart. A column's top is the full roof
        // height at the ridge, lz = 0, and falls to the wall's height at lz = halfSize[1]; the
        // ridge runs along local x.
        for (float lz = -h.halfSize[1]; lz <= h.halfSize[1]; lz += 8.0f)
            for (float lx = -h.halfSize[0]; lx <= h.halfSize[0]; lx += 8.0f)
                for (float y = h.base;
                     y <= h.base + h.wallHeight + h.roofHeight * (1.0f - std::fabs(lz) / h.halfSize[1]);
                     y += 8.0f)
                    splat(h.centre[0] + c * lx + s * lz, y, h.centre[1] - s * lx + c * lz);
    }
    for (const auto& t : trees) {
        const float base = t[1];
        // The crown is an ellipsoid with half axes of 56, 40 and 52 units, centred 92 above the
        // foot; 1600 is 40 squared. The trunk is left out.
        for (float dy = -40.0f; dy <= 40.0f; dy += 8.0f)
            for (float dz = -52.0f; dz <= 52.0f; dz += 8.0f)
                for (float dx = -56.0f; dx <= 56.0f; dx += 8.0f)
                    if (dx * dx / (56.0f * 56.0f) + dy * dy / 1600.0f + dz * dz / (52.0f * 52.0f) <= 1.0f)
                        splat(t[0] + dx, base + 92.0f + dy, t[2] + dz);
    }
    // Texels nothing reached stay far away.
    for (float& depth : map.grid)
        if (depth > 1e8f) depth = 1e6f;
    return test::WriteSmp(map);
}

std::vector<uint8_t> DemoShadowGeometry(const float sun[3]) {
    return ShadowGeometryOf(sun, DemoLayout::Get().Houses());
}

std::vector<uint8_t> ShadowGeometryOf(const float sun[3], const std::vector<House>& houses) {
    // The houses as shadow casters, in the cells of a grid of 1024 units
    // laid across the sun's direction.
    float across[3], up[3], towards[3];
    SunFrame(sun, across, up, towards);
    test::ShadowGeometryFileData g;
    constexpr int32_t kGrid = 8;
    g.gridWidth = g.gridHeight = kGrid;
    // Rows across, up and towards, with towards not negated, unlike the columns of the shadow
    // map's projection.
    const float rotation[9] = {across[0], across[1],  across[2],  up[0],     up[1],
                               up[2],     towards[0], towards[1], towards[2]};
    std::copy(rotation, rotation + 9, g.lightRotation);
    g.buffers.resize(1);
    auto& vertices = g.buffers[0].vertices;
    std::vector<std::vector<uint16_t>> cellIndices(kGrid * kGrid);
    std::vector<std::array<float, 4>> bounds(kGrid * kGrid, {1e9f, 1e9f, -1e9f, -1e9f});
    std::vector<std::pair<uint32_t, uint32_t>> ranges(kGrid * kGrid, {UINT32_MAX, 0});
    for (const House& h : houses) {
        const float c = std::cos(h.angle), s = std::sin(h.angle);
        // Every corner with the full shadow bias: walls and roofs face the
        // sun steeply or not at all, and must not shade themselves.
        auto corner = [&](float lx, float y, float lz) -> std::array<float, 4> {
            return {h.centre[0] + c * lx + s * lz, y, h.centre[1] - s * lx + c * lz, 1.0f};
        };
        // The caster lies 15 cm inside the house's walls and roof, so that
        // the sunlit walls never fall into their own shadow.
        constexpr float kInset = 1.5f;
        const float hx = h.halfSize[0] - kInset, hz = h.halfSize[1] - kInset;
        // The inset counts twice at the ridge: walls of 60 and a roof of 30 over a base of 0 give
        // y1 = 58.5 and top = 87.
        const float y0 = h.base, y1 = h.base + h.wallHeight - kInset, top = y1 + h.roofHeight - kInset;
        // Taken before the ten points are added. Indices are 16-bit, which leaves room for 6553
        // houses.
        const auto base = static_cast<uint16_t>(vertices.size());
        const std::array<float, 4> points[10] = {
            corner(-hx, y0, -hz),   corner(hx, y0, -hz),  corner(hx, y0, hz), corner(-hx, y0, hz),
            corner(-hx, y1, -hz),   corner(hx, y1, -hz),  corner(hx, y1, hz), corner(-hx, y1, hz),
            corner(-hx, top, 0.0f), corner(hx, top, 0.0f)};
        float centre[3] = {};
        for (const auto& p : points) {
            vertices.push_back(p);
            for (int a = 0; a < 3; ++a)
                centre[a] += p[static_cast<size_t>(a)] / 10.0f;
        }
        // The whole house goes to the cell of its centre and is not split, so it can reach past
        // the cell's square; the bounds below record the real extent.
        const float gx = Dot3(centre, across), gy = Dot3(centre, up);
        const int32_t cx =
            std::clamp(static_cast<int32_t>(std::floor(gx / 1024.0f)) + kGrid / 2, 0, kGrid - 1);
        const int32_t cy =
            std::clamp(static_cast<int32_t>(std::floor(gy / 1024.0f)) + kGrid / 2, 0, kGrid - 1);
        const auto cell = static_cast<size_t>(cy * kGrid + cx);
        // Points 0 to 3 are the foot, 4 to 7 the eaves, 8 and 9 the ridge. Eight triangles make
        // the walls, four the roof and two the gables; the underside stays open.
        const uint16_t faces[][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7},
                                     {2, 7, 6}, {3, 0, 4}, {3, 4, 7}, {4, 5, 9}, {4, 9, 8},
                                     {6, 7, 8}, {6, 8, 9}, {5, 6, 9}, {7, 4, 8}};
        for (const auto& f : faces)
            for (const uint16_t k : f)
                cellIndices[cell].push_back(static_cast<uint16_t>(base + k));
        for (const auto& p : points) {
            const float q[3] = {p[0], p[1], p[2]};
            auto& b = bounds[cell];
            b[0] = std::min(b[0], Dot3(q, across));
            b[1] = std::min(b[1], Dot3(q, up));
            b[2] = std::max(b[2], Dot3(q, across));
            b[3] = std::max(b[3], Dot3(q, up));
        }
        ranges[cell].first = std::min<uint32_t>(ranges[cell].first, base);
        ranges[cell].second = std::max<uint32_t>(ranges[cell].second, base + 10u);
    }
    for (size_t cell = 0; cell < cellIndices.size(); ++cell) {
        // Empty cells are written as well, because a cell is found by its place in the list; their
        // bounds and vertex range keep the defaults.
        test::ShgCell out;
        out.firstIndex = static_cast<uint32_t>(g.indices.size());
        out.triangleCount = static_cast<uint32_t>(cellIndices[cell].size() / 3);
        if (out.triangleCount > 0) {
            out.firstVertex = ranges[cell].first;
            out.vertexCount = ranges[cell].second - ranges[cell].first;
            std::copy(bounds[cell].begin(), bounds[cell].end(), out.bounds);
        }
        g.indices.insert(g.indices.end(), cellIndices[cell].begin(), cellIndices[cell].end());
        g.cells.push_back(out);
    }
    return test::WriteShg(g);
}

namespace {

std::vector<test::Vec3> TrackPositions() {
    std::vector<test::Vec3> points;
    for (const TrackPoint& t : DemoLayout::Get().Track())
        points.push_back({t.position[0], t.position[1], t.position[2]});
    return points;
}

}  // namespace

std::vector<uint8_t> DemoRoadNet() {
    // A node every 20 m of the loop, two-way roads whose curves run through
    // the neighbouring nodes, with a lane each way.
    const std::vector<test::Vec3> loop = TrackPositions();
    // The last road takes what remains: 405 points give 41 nodes, and the road from the last one
    // back to the first spans 5 points instead of 10.
    constexpr size_t kEvery = 10;
    test::RoadNetWriter w;
    std::vector<test::Vec3> at;
    for (size_t i = 0; i < loop.size(); i += kEvery)
        at.push_back(loop[i]);
    for (const test::Vec3& p : at)
        w.AddNode(p[0], p[1], p[2]);
    const size_t n = at.size();
    // Half the chord between the neighbours, as in a Catmull-Rom spline. The roads that meet at a
    // node share its tangent, so the direction runs through without a kink.
    auto tangent = [&](size_t i) {
        const test::Vec3& before = at[(i + n - 1) % n];
        const test::Vec3& after = at[(i + 1) % n];
        return test::Vec3{0.5f * (after[0] - before[0]), 0.5f * (after[1] - before[1]),
                          0.5f * (after[2] - before[2])};
    };
    for (size_t i = 0; i < n; ++i) {
        const size_t next = (i + 1) % n;
        w.AddRoad(static_cast<int>(i), static_cast<int>(next));
        w.segments.back().curve = test::RoadNetCurve{at[i], at[next], tangent(i), tangent(next)};
        w.segments.back().level = 1;
        w.segments.back().SetProfile(-kVerge, -kCarriageway, kCarriageway, kVerge);
        // A lane each way, each on the right of its travel (the network's
        // lateral offsets are positive to the right of the curve).
        w.segments.back().lanes[0] = {0.5f * kCarriageway, 1, 0, 0, 0, 0};
        // The sign is opposite to that in AddRoad, where offsets are positive to the left.
        w.segments.back().lanes[1] = {-0.5f * kCarriageway, 1, 1, 0, 0, 0};
    }
    w.GroupLinks();
    return w.Build();
}

std::vector<uint8_t> DemoTrack() {
    // The loop closed by its first point again; each record's radius that
    // of its point (metres, negative turning left) and its edges those of
    // the carriageway. Where houses stand by the road the computer drivers
    // keep to at most 22 m/s (about 80 km/h).
    std::vector<test::Vec3> points = TrackPositions();
    points.push_back(points.front());
    test::TrkWriter trk;
    trk.closed = 1;
    trk.version = 0x10002;
    trk.SetPoints(points);
    const DemoLayout& layout = DemoLayout::Get();
    const std::vector<TrackPoint>& track = layout.Track();
    constexpr float kBuiltUp = 450.0f;  // units from a house's centre
    constexpr uint16_t kBuiltUpSpeed = 22;
    for (size_t i = 0; i < trk.segments.size(); ++i) {
        const TrackPoint& point = track[i % track.size()];
        const float c = point.curvature;
        // Curvature is per game unit, hence the 0.1 to metres: 0.002 is a radius of 500 units,
        // written as -50. At 0.00001 or less, a radius of 10 km or more, the stretch counts as
        // straight and gets 0.
        trk.segments[i].radius = std::fabs(c) > 1e-5f ? -0.1f / c : 0.0f;
        trk.segments[i].leftEdge = static_cast<int16_t>(-kCarriageway * 10.0f);
        trk.segments[i].rightEdge = static_cast<int16_t>(kCarriageway * 10.0f);
        for (const House& house : layout.Houses()) {
            const float dx = house.centre[0] - point.position[0], dz = house.centre[1] - point.position[2];
            // Squared distance on the ground plane; the first house within 45 m settles it.
            if (dx * dx + dz * dz < kBuiltUp * kBuiltUp) {
                trk.segments[i].speedMarks = kBuiltUpSpeed;
                break;
            }
        }
    }
    return trk.Build();
}

// A writer without entries gives a file that holds no track objects.
std::vector<uint8_t> DemoTrackObjects() {
    return test::TobWriter{}.Build();
}

std::vector<uint8_t> DemoWaypoints() {
    const std::vector<test::Vec3> loop = TrackPositions();
    test::WypWriter wyp;
    wyp.version = 0x10000;  // the road positions come from the network at load
    wyp.routes.push_back({"Loop", 0, 0});
    // Every twentieth point, 40 m apart; the start is not repeated at the end.
    for (size_t i = 0; i < loop.size(); i += 20) {
        test::WypPoint point;
        point.position = loop[i];
        wyp.points.push_back(point);
    }
    wyp.routes[0].pointCount = static_cast<uint16_t>(wyp.points.size());
    return wyp.Build();
}

}  // namespace bm::datapack
