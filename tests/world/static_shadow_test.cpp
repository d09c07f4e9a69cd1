// The static shadow map (.smp) with IsInStaticShadow, and the shadow
// geometry (.shg).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "gfx/buffers.h"
#include "tests/world/terrain_fixture.h"
#include "world/static_shadow_geometry.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

using test::ShadowGeometryFileData;
using test::ShadowMapFileData;

// Writes small shadow maps and shadow geometries to bytes, reads them back from memory and checks
// the state they leave in Scenario.ShadowMap and Scenario.ShadowGeo. The map tests compare
// IsInStaticShadow with heights interpolated by hand from a 3 x 3 grid. The geometry tests also
// compare the device's count of registered resources before and after, so a buffer that outlives a
// refusal or a release shows up. Refusal tests start each case from a valid structure and damage
// one aspect of it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class StaticShadowMapTest : public test::TerrainTest {
protected:
    bool Read(const ShadowMapFileData& map) {
        // The bytes are kept in a named local because the source is built over them and they have
        // to stay alive until the read is done.
        const std::vector<uint8_t> bytes = test::WriteSmp(map);
        MemorySource source(bytes);
        return ReadStaticShadowMap(source);
    }
    // A 3 x 3 grid, u = x, v = z, depth = y, all scales 1: the bias is 1.
    static ShadowMapFileData Grid3() {
        ShadowMapFileData m;
        m.width = 3;
        m.height = 3;
        // Each group of three weighs x, y and z for one output. The matrix is symmetric, so this
        // data cannot tell a row order from a column order.
        const float projection[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};
        std::copy(projection, projection + 9, m.projection);
        m.grid = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        return m;
    }
    // The grid value at column i, row j of Grid3.
    static float G(int i, int j) { return Grid3().grid[static_cast<size_t>(j * 3 + i)]; }
};

TEST_F(StaticShadowMapTest, WithoutAMapNothingIsInShadow) {
    dir.Write("Extra/other.smp", test::WriteSmp(Grid3()));
    // No file of this name has been written, so the load must leave an empty grid, and then no
    // height gives shadow.
    LoadStaticShadowMap("Extra\\ShdwMap.smp");
    EXPECT_TRUE(Scenario.ShadowMap.StaticShadowGrid.empty());
    for (const float y : {-1e6f, 0.0f, 1e6f})
        EXPECT_FALSE(IsInStaticShadow(1.0f, y, 1.0f));
    LoadStaticShadowMap("Extra\\other.smp");
    EXPECT_EQ(Scenario.ShadowMap.StaticShadowGrid.size(), 9u);
    // A height of 1000 is far above the largest value plus the bias, 90 + 1, so the answer depends
    // only on whether a map is loaded.
    EXPECT_TRUE(IsInStaticShadow(1.0f, 1000.0f, 1.0f));
    FreeStaticShadowMap();
    EXPECT_FALSE(IsInStaticShadow(1.0f, 1000.0f, 1.0f));
}

TEST_F(StaticShadowMapTest, ThresholdAndBorderPoints) {
    ASSERT_TRUE(Read(Grid3()));
    // On a texel: in shadow only strictly above the grid value plus the bias.
    const float h = G(1, 1) + 1.0f;
    EXPECT_FALSE(IsInStaticShadow(1.0f, h, 1.0f));
    EXPECT_TRUE(IsInStaticShadow(1.0f, std::nextafter(h, kInf), 1.0f));
    EXPECT_FALSE(IsInStaticShadow(1.0f, -1000.0f, 1.0f));

    struct Point {
        float u, v;
        int i, j;  // the clamped cell
        float fu, fv;
    };
    // The cell is clamped to 0 through W - 2 = 1 so that its right and lower neighbours exist, but
    // the fraction comes from the unclamped coordinate. It is cut toward zero: -2.75 gives -0.75,
    // where rounding down would give 0.25. At 7.0 the fraction is 0, so the far point takes the
    // value of cell (1, 1), 50.
    const Point points[] = {
        {0.5f, 0.5f, 0, 0, 0.5f, 0.5f},        // inside
        {-0.5f, 0.5f, 0, 0, -0.5f, 0.5f},      // left of the grid: raw negative fraction
        {0.25f, -2.75f, 0, 0, 0.25f, -0.75f},  // above the grid
        {2.5f, 1.5f, 1, 1, 0.5f, 0.5f},        // last column: clamped to W - 2
        {7.0f, 7.0f, 1, 1, 0.0f, 0.0f},        // far right and below
    };
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.u << ", " << p.v);
        // Bilinear weights of the four corners. At (0.5, 0.5) the values 10, 20, 40 and 50 average
        // to 30, so shadow starts above 31. A negative fraction extends the slope past the edge:
        // at (-0.5, 0.5) the same corners give 20.
        const float height = G(p.i, p.j) * (1 - p.fu) * (1 - p.fv) + G(p.i + 1, p.j) * p.fu * (1 - p.fv) +
                             G(p.i, p.j + 1) * (1 - p.fu) * p.fv + G(p.i + 1, p.j + 1) * p.fu * p.fv;
        EXPECT_FALSE(IsInStaticShadow(p.u, height + 1.0f, p.v));
        // The margin of 0.01 is far larger than float rounding at these heights, so a different
        // order of the multiplications does not upset the test.
        EXPECT_TRUE(IsInStaticShadow(p.u, height + 1.0f + 0.01f, p.v));
    }
    // Points whose projection is no number, or far outside every range.
    EXPECT_FALSE(IsInStaticShadow(kNaN, 1000.0f, 1.0f));
    EXPECT_FALSE(IsInStaticShadow(1.0f, kNaN, 1.0f));
    EXPECT_FALSE(IsInStaticShadow(1.0f, 1000.0f, kNaN));
    EXPECT_FALSE(IsInStaticShadow(kInf, 1000.0f, 1.0f));
    // 3e9 is beyond the range of a 32-bit integer, so a direct conversion of the coordinate would
    // be undefined. Finite points must still be clamped into the grid and answered by their
    // height, while NaN and infinity give no shadow.
    EXPECT_TRUE(IsInStaticShadow(3e9f, 1e12f, -3e9f));
    EXPECT_FALSE(IsInStaticShadow(-3e38f, -1e12f, 3e38f));
}

TEST_F(StaticShadowMapTest, TheOffsetsScalesAndProjectionApply) {
    ShadowMapFileData m = Grid3();
    m.uOffset = 100.0f;
    m.uScale = 10.0f;
    m.vOffset = -50.0f;
    m.vScale = 5.0f;
    m.depthOffset = 2.0f;
    m.depthScale = 0.5f;
    ASSERT_TRUE(Read(m));
    // x = 110, z = -45 is texel (1, 1); d = (y - 2) / 0.5 against 50 + 10 / 0.5.
    EXPECT_FALSE(IsInStaticShadow(110.0f, 2.0f + 70.0f * 0.5f, -45.0f));
    EXPECT_TRUE(IsInStaticShadow(110.0f, 2.0f + 70.5f * 0.5f, -45.0f));
}

TEST_F(StaticShadowMapTest, UnusableMapsGiveNoGrid) {
    struct Case {
        const char* what;
        std::function<void(ShadowMapFileData&)> damage;
    };
    // Width 1 is refused because interpolation needs a neighbour on each axis. 0x10000 x 0x10000
    // is 2^32, which becomes 0 in 32 bits and would pass for an empty grid. A scale of -0 compares
    // equal to 0 and is just as unusable as a divisor.
    const Case cases[] = {
        {"width 1", [](ShadowMapFileData& m) { m.width = 1; }},
        {"height 0", [](ShadowMapFileData& m) { m.height = 0; }},
        {"negative width", [](ShadowMapFileData& m) { m.width = -3; }},
        {"size past 32 bits", [](ShadowMapFileData& m) { m.width = m.height = 0x10000; }},
        {"size past 64-bit bytes", [](ShadowMapFileData& m) { m.width = m.height = 0x7FFFFFFF; }},
        {"u scale 0", [](ShadowMapFileData& m) { m.uScale = 0.0f; }},
        {"v scale infinite", [](ShadowMapFileData& m) { m.vScale = kInf; }},
        {"depth scale NaN", [](ShadowMapFileData& m) { m.depthScale = kNaN; }},
        {"depth scale -0", [](ShadowMapFileData& m) { m.depthScale = -0.0f; }},
        {"one value short", [](ShadowMapFileData& m) { m.grid.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one damage from hiding the next.
        ShadowMapFileData m = Grid3();
        c.damage(m);
        EXPECT_FALSE(Read(m));
        EXPECT_TRUE(Scenario.ShadowMap.StaticShadowGrid.empty());
        EXPECT_FALSE(IsInStaticShadow(1.0f, 1000.0f, 1.0f));
    }
    // A 2 x 2 grid is the smallest.
    ShadowMapFileData small = Grid3();
    small.width = small.height = 2;
    // The value count has to follow the new size, 2 x 2 = 4. With W - 2 = 0 the whole map is then
    // a single cell.
    small.grid.resize(4);
    EXPECT_TRUE(Read(small));
}

// ---- Shadow geometry ----------------------------------------------------------------

class ShadowGeometryTest : public test::TerrainTest {
protected:
    bool Read(const ShadowGeometryFileData& geo) {
        const std::vector<uint8_t> bytes = test::WriteShg(geo);
        MemorySource source(bytes);
        return ReadShadowGeometry(source);
    }
    void ExpectEmpty() const {
        const ShadowGeometry& g = Scenario.ShadowGeo;
        EXPECT_EQ(g.cellCount, 0u);
        EXPECT_EQ(g.gridWidth, 0);
        EXPECT_EQ(g.gridHeight, 0);
        EXPECT_TRUE(g.cells.empty());
        EXPECT_EQ(g.bufferCount, 0u);
        EXPECT_EQ(g.indexBuffer, nullptr);
        // Goes through all the slots and not only those below bufferCount, so a pointer left in a
        // higher slot is caught.
        for (uint32_t k = 0; k < kMaxShadowBuffers; ++k) {
            EXPECT_EQ(g.buffers[k], nullptr);
            EXPECT_EQ(g.vertexCounts[k], 0u);
        }
        // Entries 0, 4 and 8 are the diagonal, so an empty geometry has the identity as its light
        // rotation.
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(g.lightRotation[k], k % 4 == 0 ? 1.0f : 0.0f);
    }
    // The small geometry with its vertices spread over two buffers.
    static ShadowGeometryFileData TwoBuffers() {
        ShadowGeometryFileData g = test::MakeSmallShadowGeometry();
        // An off-diagonal value that the identity does not have, so that both keeping the rotation
        // and resetting it can be seen.
        g.lightRotation[1] = 0.5f;
        g.buffers.push_back({std::nullopt, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}});
        g.cells[3].buffer = 1;
        g.cells[3].firstVertex = 0;
        g.cells[3].vertexCount = 3;
        // Taken before the new indices are appended, so it points at the first of them, entry 96.
        // The 24 indices the cell used before stay in the list without a cell, which is why the
        // total is 99.
        g.cells[3].firstIndex = static_cast<uint32_t>(g.indices.size());
        g.cells[3].triangleCount = 1;
        for (uint16_t i : {0, 1, 2})
            g.indices.push_back(i);
        return g;
    }
};

TEST_F(ShadowGeometryTest, TheCellsBuffersAndRotationAreKept) {
    const int32_t before = device_->registered_count();
    ASSERT_TRUE(Read(TwoBuffers()));
    const ShadowGeometry& g = Scenario.ShadowGeo;
    EXPECT_EQ(g.gridWidth, 2);
    EXPECT_EQ(g.gridHeight, 2);
    EXPECT_EQ(g.cellCount, 4u);
    ASSERT_EQ(g.cells.size(), 4u);
    EXPECT_EQ(g.cells[1].firstVertex, 8u);
    EXPECT_EQ(g.cells[1].triangleCount, 8u);
    EXPECT_EQ(g.cells[2].bounds[0], -1024.0f + 400.0f);
    EXPECT_EQ(g.lightRotation[1], 0.5f);
    EXPECT_EQ(g.bufferCount, 2u);
    EXPECT_EQ(g.vertexCounts[0], 32u);
    EXPECT_EQ(g.vertexCounts[1], 3u);
    ASSERT_NE(g.buffers[1], nullptr);
    // Three vertices of four 4-byte floats each: 3 x 16 = 48 bytes.
    EXPECT_EQ(g.buffers[1]->size(), 48u);
    EXPECT_EQ(g.buffers[1]->kind(), ResourceUsage::Immutable);
    ASSERT_NE(g.indexBuffer, nullptr);
    // Four cells of 8 triangles give 96 indices, and the added triangle makes 99. At 2 bytes each
    // that is 198 bytes.
    EXPECT_EQ(g.indexBuffer->size(), (8u * 4 * 3 + 3) * 2);
    // Two vertex buffers and one index buffer. The release has to bring the count back by the same
    // three.
    EXPECT_EQ(device_->registered_count(), before + 3);
    ReleaseShadowGeometry();
    ExpectEmpty();
    EXPECT_EQ(device_->registered_count(), before);
}

TEST_F(ShadowGeometryTest, EveryRefusalEmptiesTheGeometry) {
    struct Case {
        const char* what;
        std::function<void(ShadowGeometryFileData&)> damage;
    };
    // The cases build on the second buffer of TwoBuffers, with 3 vertices and 99 indices in all. A
    // second triangle in the last cell would need indices up to 96 + 6 = 102, and a fourth vertex
    // does not exist.
    const Case cases[] = {
        {"magic", [](ShadowGeometryFileData& g) { g.magic = "mGhT"; }},
        {"version", [](ShadowGeometryFileData& g) { g.version = 0x10001; }},
        {"field at 8", [](ShadowGeometryFileData& g) { g.zeroField = 1; }},
        {"cell count other than GW x GH", [](ShadowGeometryFileData& g) { g.cellCountField = 3; }},
        {"grid whose cell count passes 32 bits",
         [](ShadowGeometryFileData& g) {
             // The product is 2^32, which is 0 in 32 bits and so agrees with the count field of 0.
             // Only a wider multiplication tells them apart.
             g.gridWidth = 0x10000;
             g.gridHeight = 0x10000;
             g.cellCountField = 0;
         }},
        {"no vertex buffers", [](ShadowGeometryFileData& g) { g.bufferCountField = 0; }},
        {"65 vertex buffers", [](ShadowGeometryFileData& g) { g.bufferCountField = 65; }},
        {"field at 28 below 3", [](ShadowGeometryFileData& g) { g.field28 = 2; }},
        {"index count 0", [](ShadowGeometryFileData& g) { g.indexCountField = 0; }},
        {"index count not a multiple of 3", [](ShadowGeometryFileData& g) { g.indexCountField = 100; }},
        {"vertex count 0 in the middle", [](ShadowGeometryFileData& g) { g.buffers[1].countField = 0; }},
        {"vertex count 65,537", [](ShadowGeometryFileData& g) { g.buffers[1].countField = 65537; }},
        {"more cells than the file holds",
         [](ShadowGeometryFileData& g) {
             // Here the product and the count field agree at 0x10000000 without any overflow, so
             // the refusal has to come from the size of the file.
             g.gridWidth = 0x4000;
             g.gridHeight = 0x4000;
             g.cellCountField = 0x10000000;
         }},
        {"cell of a buffer that does not exist", [](ShadowGeometryFileData& g) { g.cells[2].buffer = 2; }},
        {"cell vertices past its buffer", [](ShadowGeometryFileData& g) { g.cells[3].vertexCount = 4; }},
        {"cell vertex range that wraps",
         [](ShadowGeometryFileData& g) {
             // 0xFFFFFFFF + 2 wraps to 1, which would pass a 32-bit check against the 32 vertices
             // of the first buffer.
             g.cells[0].firstVertex = 0xFFFFFFFFu;
             g.cells[0].vertexCount = 2;
         }},
        {"cell indices past the index count",
         [](ShadowGeometryFileData& g) { g.cells[3].triangleCount = 2; }},
        {"cell index range that wraps",
         [](ShadowGeometryFileData& g) {
             // Three times 0x55555556 wraps to 2, and adding 0xFFFFFFFF wraps again to 1, well
             // below the 99 indices. Both the multiplication and the addition need more than 32
             // bits.
             g.cells[3].firstIndex = 0xFFFFFFFFu;
             g.cells[3].triangleCount = 0x55555556u;
         }},
        {"index past its buffer's vertices", [](ShadowGeometryFileData& g) { g.indices.back() = 3; }},
        {"index past the first buffer", [](ShadowGeometryFileData& g) { g.indices[0] = 32; }},
        {"one index short",
         [](ShadowGeometryFileData& g) {
             // The count is set after the removal and one higher, so the header still announces 99
             // indices while 98 follow.
             g.indices.pop_back();
             g.indexCountField = static_cast<uint32_t>(g.indices.size() + 1);
         }},
    };
    // Taken once ahead of all the cases, so a resource left behind by any refusal keeps showing in
    // the later comparisons.
    const int32_t before = device_->registered_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShadowGeometryFileData g = TwoBuffers();
        c.damage(g);
        EXPECT_FALSE(Read(g));
        ExpectEmpty();
        EXPECT_EQ(device_->registered_count(), before);
    }
    // A failed buffer or index buffer empties it all the same.
    for (const Call call : {Call::CreateVertexBuffer, Call::CreateIndexBuffer}) {
        backend_->FailNext(call, 1, call == Call::CreateVertexBuffer ? 1 : 0);
        EXPECT_FALSE(Read(TwoBuffers()));
        ExpectEmpty();
        // Buffers created ahead of the failing call have to be released as well, or the count
        // would stay above its start.
        EXPECT_EQ(device_->registered_count(), before);
    }
    // Every cut of the file.
    const std::vector<uint8_t> bytes = test::WriteShg(TwoBuffers());
    // Stops one byte short of the full length, since the complete file is valid and would be
    // accepted.
    for (size_t length = 0; length < bytes.size(); ++length) {
        MemorySource source(std::span<const uint8_t>(bytes.data(), length));
        EXPECT_FALSE(ReadShadowGeometry(source)) << length;
    }
    ExpectEmpty();
    EXPECT_EQ(device_->registered_count(), before);
}

TEST_F(ShadowGeometryTest, TheLimitsThemselvesAreAccepted) {
    ShadowGeometryFileData g = TwoBuffers();
    // 65,536 is the most that 16-bit indices can address, 0 through 65,535. The cell still uses
    // only the first three vertices, so the rest of the geometry remains valid.
    g.buffers[1].vertices.resize(65536);
    g.field28 = 3;
    ASSERT_TRUE(Read(g));
    EXPECT_EQ(Scenario.ShadowGeo.vertexCounts[1], 65536u);
    // A missing file leaves it empty.
    LoadShadowGeometry("Extra\\ShdwMap.shg");
    ExpectEmpty();
}

}  // namespace
}  // namespace bm
