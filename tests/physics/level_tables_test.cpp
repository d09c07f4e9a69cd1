/*
 * Checks that the level tables refuse grids whose sizes cannot be right, and that queries over
 * damaged tables end early instead of reading outside them. The tests fill a LevelBuilder with
 * quads, materials and objects, build LevelTables from it and pass them to a LevelGeometry through
 * Assign. Assign settles the grid and the array sizes; wrong values inside the arrays pass it and
 * are met later, by the ray casts, sweeps and gathers that walk from cell to triangle to surface.
 * The tables are views into the builder's arrays, so a builder has to outlive the level that was
 * given its tables.
 */
#include "physics/level_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "camera/render_view.h"
#include "physics/kick_views.h"
#include "physics/kickables.h"
#include "physics/level_queries.h"
#include "physics/level_shape.h"
#include "physics/world_queries.h"
#include "tests/support/level_builder.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::LevelBuilder;

// GridFloor rounds down, not towards zero: -0.5 gives -1, and -1.0 stays -1. Values too large for
// the grid, infinity included, still succeed but are held at plus or minus 1073741824, which is 2
// to the power 30. That leaves room to add small cell offsets without overflowing 32 bits. NaN has
// no floor and is the one input here that returns false.
TEST(LevelTables, GridFloorTreatsHugeAndNonNumbersAsOutside) {
    struct Case {
        float value;
        bool ok;
        int32_t floor;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{0.5f, true, 0},
                          {-0.5f, true, -1},
                          {-1.0f, true, -1},
                          {2.0f, true, 2},
                          {1e20f, true, 1073741824},
                          {-inf, true, -1073741824},
                          {std::numeric_limits<float>::quiet_NaN(), false, 0}};
    for (const Case& c : cases) {
        // No case expects 12345, so a call that returns true without writing its result fails the
        // check below.
        int32_t out = 12345;
        EXPECT_EQ(GridFloor(c.value, out), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(out, c.floor) << c.value;
        }
    }
}

// Assign returns false when the grid and the arrays do not fit each other. The valid tables go in
// first, so the first damaged case also shows that a refused Assign drops the level held before it
// instead of keeping the old one.
TEST(LevelTables, AssignRefusesImpossibleGrids) {
    LevelBuilder builder(2, 2);
    builder.AddQuad({-100, 0, -100}, {100, 0, 100});
    const LevelTables valid = builder.Build();
    LevelGeometry level;
    ASSERT_TRUE(level.Assign(valid));
    EXPECT_TRUE(level.loaded());
    EXPECT_EQ(level.triangleCount(), 2);

    struct Case {
        const char* what;
        void (*damage)(LevelTables&);
    };
    // The 2 by 2 grid needs 4 chunks and 8 by 8 = 64 cell offsets of 4 bytes each. The last two
    // cases cut one element off: 3 chunks, then 63 offsets. The damage works on a copy of the
    // views, so the arrays in the builder stay whole for the next case.
    const Case cases[] = {
        {"negative width", [](LevelTables& t) { t.ScenarioHalfWidth = -1; }},
        {"negative depth", [](LevelTables& t) { t.ScenarioHalfDepth = -2; }},
        {"huge grid", [](LevelTables& t) { t.ScenarioHalfWidth = 100000; }},
        {"chunks short", [](LevelTables& t) { t.LevelChunks = t.LevelChunks.first(3); }},
        {"cell offsets short", [](LevelTables& t) { t.LevelCellTable = t.LevelCellTable.first(4 * 63); }},
    };
    for (const Case& c : cases) {
        LevelTables damaged = valid;
        c.damage(damaged);
        EXPECT_FALSE(level.Assign(damaged)) << c.what;
        EXPECT_FALSE(level.loaded()) << c.what;
        float distance = 100.0f;
        // A refused level must still be usable as an empty one: the ray that starts 5 units above
        // the former floor finds nothing.
        EXPECT_FALSE(RayCastLevel(level, {0, 5, 0}, {0, -1, 0}, distance)) << c.what;
    }
}

// A chunk outside the grid, or of a level that is not loaded, is not there
// and lists no objects: the walk over it visits nothing.
TEST(LevelTables, AChunkThatIsNotThereListsNoObjects) {
    LevelBuilder builder(2, 2);
    builder.AddQuad({-100, 0, -100}, {100, 0, 100});
    const LevelTables tables = builder.Build();
    LevelGeometry level;
    int32_t visits = 0;
    // The visitor counts its calls and returns true, since the count is at least 1 after the
    // increment. It therefore never asks for the walk to stop, and a true result from the walk
    // means it ran to its end.
    const auto count = [&](PlacementList, int32_t, LevelPlacement&) { return ++visits > 0; };
    EXPECT_TRUE(level.ForEachObjectInChunk(level.Chunk(0, 0), count)) << "no level";
    ASSERT_TRUE(level.Assign(tables));
    EXPECT_TRUE(level.ForEachObjectInChunk(level.Chunk(-1, 0), count));
    EXPECT_TRUE(level.ForEachObjectInChunk(level.Chunk(0, 1000), count));
    EXPECT_EQ(visits, 0);
}

// Each quad adds two triangles and each change of material starts a new range, so three quads give
// triangles 0 to 5 in ranges 0 to 2. The kerb bit comes from the flags of the texture, while solid
// and water come from its surface type; a kerb on solid ground therefore reports both bits.
TEST(LevelTables, SurfaceLookupFindsTheRangeAndItsSurface) {
    LevelBuilder builder(2, 2);
    const int16_t kerbTexture = builder.AddTexture(LevelBuilder::kSolidSurface, kTextureFlagKerb);
    const int16_t kerb = builder.AddMaterial(kerbTexture);
    builder.AddQuad({0, 0, 0}, {100, 0, 100});                                  // triangles 0, 1: ground
    builder.AddQuad({0, 0, 100}, {100, 0, 200}, LevelBuilder::kWaterMaterial);  // 2, 3: water
    builder.AddQuad({100, 0, 0}, {200, 0, 100}, kerb);                          // 4, 5: kerb
    LevelGeometry level;
    ASSERT_TRUE(level.Assign(builder.Build()));
    ASSERT_EQ(builder.ranges.size(), 3u);
    const int32_t chunk = 3;  // (1, 1): x and z from 0 to 1024
    struct Case {
        int32_t triangle;
        uint8_t surface;
        int32_t range;
    };
    const Case cases[] = {{0, kSurfaceFound | kSurfaceSolid, 0},
                          {3, kSurfaceFound | kSurfaceWater, 1},
                          {5, kSurfaceFound | kSurfaceSolid | kSurfaceKerb, 2},
                          {1, kSurfaceFound | kSurfaceSolid, 0},
                          {6, 0, -1}};
    // One lookup serves all the cases, so the range found last is the starting state of the next
    // search. The order matters: after range 2 the search must get back to range 0 for triangle 1.
    // Triangle 6 belongs to no range, returns 0 and leaves the remembered range as it was.
    SurfaceLookup lookup;
    for (const Case& c : cases) {
        const int32_t before = lookup.range;
        EXPECT_EQ(level.Surface(chunk, c.triangle, lookup), c.surface) << c.triangle;
        EXPECT_EQ(lookup.range, c.range < 0 ? before : c.range) << c.triangle;
    }
}

// Damaged tables are bounded where they are used: every query below runs on
// each damaged level without reading outside the tables (the sanitizers
// watch), and skips what is damaged.
TEST(LevelTables, DamagedTablesAreBoundedAtEveryUse) {
    struct Case {
        const char* what;
        void (*damage)(LevelBuilder&);
        bool floorStaysSolid;  // the ray still finds the floor
    };
    // A floor hit depends on a chain: cell offset, group, chunk, triangle, vertices, normal,
    // range, material, texture, surface. Damage to a link makes the floor vanish, which is why
    // those cases expect false. Texture flags only add to a surface, and object tables are not
    // part of the chain, so the floor stays in those cases.
    const Case cases[] = {
        {"cell offset negative", [](LevelBuilder& b) { std::memset(b.cellTable.data(), 0xFF, 4 * 64); },
         false},
        {"cell offset beyond the table",
         [](LevelBuilder& b) {
             const uint32_t far = static_cast<uint32_t>(b.cellTable.size()) + 100;
             for (int i = 0; i < 64; ++i)
                 std::memcpy(b.cellTable.data() + 4 * i, &far, 4);
         },
         false},
        {"cell offset at the last byte",
         [](LevelBuilder& b) {
             // The offset itself lies inside the table, but a group starts with a two-byte count
             // followed by a chunk byte. Checking only the offset would let the read of that
             // header run past the end.
             const uint32_t last = static_cast<uint32_t>(b.cellTable.size()) - 1;
             for (int i = 0; i < 64; ++i)
                 std::memcpy(b.cellTable.data() + 4 * i, &last, 4);
         },
         false},
        {"group names a chunk that does not exist",
         [](LevelBuilder& b) {
             for (int i = 0; i < 64; ++i) {
                 // Cells are numbered row by row, 8 to a row: i = 10 is column 2 of row 1.
                 const int32_t offset = b.CellOffset(i % 8, i / 8);
                 b.cellTable[static_cast<size_t>(offset) + 2] = 0x7F;
             }
         },
         false},
        {"group count runs past the table",
         [](LevelBuilder& b) {
             for (int i = 0; i < 64; ++i) {
                 const int32_t offset = b.CellOffset(i % 8, i / 8);
                 // Both count bytes set to 0xFF make a count of 65535, far more than the bytes
                 // left in the table.
                 b.cellTable[static_cast<size_t>(offset)] = 0xFF;
                 b.cellTable[static_cast<size_t>(offset) + 1] = 0xFF;
             }
         },
         false},
        {"local triangle index beyond the triangles",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks)
                 chunk.firstTriangle += 1000;
         },
         false},
        {"negative first triangle",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks)
                 chunk.firstTriangle = -70000;
         },
         false},
        {"vertex index beyond its array",
         [](LevelBuilder& b) {
             for (auto& index : b.triangles)
                 index = 60000;
         },
         false},
        {"vertex array 64",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks)
                 chunk.vertexArray = 64;
         },
         false},
        {"vertex array negative",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks)
                 chunk.vertexArray = -3;
         },
         false},
        {"chunk ranges beyond the range table",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks)
                 chunk.firstRange += 50;
         },
         false},
        {"negative range count",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks)
                 chunk.rangeCount = -1;
         },
         false},
        {"range material beyond the materials",
         [](LevelBuilder& b) {
             for (auto& range : b.ranges)
                 range.material = 99;
         },
         false},
        {"material texture beyond the textures", [](LevelBuilder& b) { b.materials[0].texture = 300; },
         false},
        {"texture surface beyond the surfaces", [](LevelBuilder& b) { b.textureSurfaceType[0] = 40; }, false},
        {"texture flags missing", [](LevelBuilder& b) { b.textureFlags.clear(); }, true},
        {"normals missing", [](LevelBuilder& b) { b.normals.clear(); }, false},
        {"placement definitions beyond the table",
         [](LevelBuilder& b) {
             for (auto& object : b.sceneObjects)
                 object.def = 500;
         },
         true},
        {"named objects beyond the table",
         [](LevelBuilder& b) {
             for (auto& object : b.sceneObjects)
                 object.namedObj = 40;
         },
         true},
        {"object runs beyond the lists",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks) {
                 // 30000 + 30000 is 60000 and 1 + 32767 is 32768, both above 32767, so an end
                 // computed in signed 16 bits would turn negative and slip under a bounds check.
                 chunk.firstSceneObject = 30000;
                 chunk.sceneObjectCount = 30000;
                 chunk.firstTrackObject = 1;
                 chunk.trackObjectCount = 32767;
             }
         },
         true},
        {"dynamic list cycles",
         [](LevelBuilder& b) {
             // Object 0 now follows itself, so a walk that only waits for an end marker would
             // never finish.
             for (auto& object : b.dynamicObjects)
                 object.nextInChunk = 0;
         },
         true},
        {"dynamic list head beyond the list",
         [](LevelBuilder& b) {
             for (auto& chunk : b.chunks)
                 chunk.firstDynamicObject = 1000;
         },
         true},
        {"model beyond the shape lists", [](LevelBuilder& b) { b.objectDefs[0].model = 3000; }, true},
    };
    for (const Case& c : cases) {
        // The box is declared before the builder and the level, which refer to it by address, so
        // it is destroyed after them.
        ConvexShape box;
        box.SetBox({2, 2, 2});
        FinishShapeList(&box);
        LevelBuilder builder(2, 2);
        builder.AddQuad({-1000, 0, -1000}, {1000, 0, 1000});
        builder.SetModelShapes(0, &box);
        const int16_t def = builder.AddObjectDef(0);
        builder.AddObjectAt(PlacementList::Scene, def, {0, 10, 0}, 1.0f);
        builder.AddObjectAt(PlacementList::Dynamic, def, {20, 10, 0}, 1.0f);
        builder.AddObjectAt(PlacementList::Dynamic, def, {40, 10, 0}, 1.0f);
        builder.Build();
        // Damage comes after Build, which lays out the arrays, and before Views, which takes their
        // addresses and sizes. Some cases clear an array, so views taken earlier would be stale.
        // The builder is made anew for each case because the damage stays in it.
        c.damage(builder);
        LevelGeometry level;
        ASSERT_TRUE(level.Assign(builder.Views())) << c.what;

        float distance = 100.0f;
        const bool hit = RayCastLevel(level, {5.0f, 5.0f, 5.0f}, {0, -1, 0}, distance);
        EXPECT_EQ(hit, c.floorStaysSolid) << c.what;
        // The distance is set again before each query so that its reach does not depend on what
        // the previous one left there. From here to the gather, the results are ignored: these
        // calls matter for the memory they touch.
        distance = 100.0f;
        int32_t list = -1, index = -1;
        RayCastObjects(level, {-50.0f, 1.0f, 0.0f}, {1, 0, 0}, distance, list, index);
        distance = 10.0f;
        SweepSphereAgainstLevel(level, {5.0f, 2.0f, 5.0f}, 0.5f, {0, -1, 0}, distance);
        distance = 10.0f;
        SweepProbeAgainstLevel(level, {5.0f, 0.1f, 5.0f}, {0, 1, 0}, distance);
        PointTouchesLevel(level, {50.0f, 5.0f, 50.0f});

        LevelShape shape;
        shape.level = &level;
        auto kicks = std::make_unique<KickCandidateTable>();
        shape.kickCandidates = kicks.get();
        RigidBody body;
        body.kind = 1;
        body.shapes = &box;
        body.position = {0.5f, 1.0f, 0.5f};
        body.Integrate(0.0f);
        GatherLevelTriangles(shape, body, 5.0f);
        // Gathering triangles around a body walks the same tables as the ray, so it must find the
        // floor in exactly the cases where the ray does.
        EXPECT_EQ(shape.triangleRefCount > 0, c.floorStaysSolid) << c.what;
        const RenderView view;  // at the origin, looking along +z
        GatherLevelProxies(shape, body, 5.0f, RaceKickViews({&view, 1}, 1));
        WakeKickablesInSphere(level, *kicks, {0.0f, 1.0f, 0.0f}, 10.0f);
    }
}

}  // namespace
}  // namespace bm
