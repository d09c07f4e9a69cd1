// Loading models: versions, nodes and dummies, traffic lights, flattening,
// bounds, wheel fitting, device buffers, morph shapes and the slots.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "gfx/buffers.h"
#include "platform/strings.h"
#include "tests/world/model_fixture.h"
#include "world/model_loader.h"

namespace bm::test {
namespace {

// A part over the given points (one triangle over the first three).
uint32_t AddPoints(MoxData& mox, const std::vector<std::array<float, 3>>& points, uint32_t material) {
    // The new points go behind those already present, so everything below counts from this base.
    // At least three points are needed, because the triangle uses the first three.
    const auto base = static_cast<uint32_t>(mox.vertices.size());
    for (const auto& p : points) {
        MoxVertexData v;
        v.position[0] = p[0];
        v.position[1] = p[1];
        v.position[2] = p[2];
        mox.vertices.push_back(v);
    }
    // Read before the indices are added, so it is the number of the triangle about to be written.
    const auto firstTriangle = static_cast<uint32_t>(mox.indices.size() / 3);
    for (uint32_t i : {0u, 1u, 2u})
        mox.indices.push_back(base + i);
    // The last field is the last vertex itself, not one past it: five points from base 4 give the
    // range 4 to 8.
    mox.parts.push_back(
        {material, 0, firstTriangle, 1, base, base + static_cast<uint32_t>(points.size()) - 1});
    return static_cast<uint32_t>(mox.parts.size() - 1);
}

MoxNodeData Node(const char* name, int16_t firstPart, int16_t partCount) {
    // Matrix and links keep the defaults of MoxNodeData. A test that builds a tree has to set
    // parent, firstChild and nextSibling itself.
    MoxNodeData n;
    n.name = name;
    n.firstPart = firstPart;
    n.partCount = partCount;
    return n;
}

// The header claims four nodes and two dummies, but for version 1 both counts must be ignored. A
// root covering all three parts is made up instead.
TEST_F(ModelTest, LegacyFileGetsOneRootNodeAndNoDummies) {
    MoxData mox = QuadModel(3);
    mox.version = 1;
    mox.nodeCountField = 4;
    mox.dummyCountField = 2;
    WriteModel("a", mox);
    const int32_t slot = Load("a");
    ASSERT_EQ(slot, 0);
    const Model& m = *ModelAt(slot);
    ASSERT_EQ(m.nodes.size(), 1u);
    EXPECT_STREQ(m.nodes[0].name, "Root");
    EXPECT_EQ(m.nodes[0].firstPart, 0);
    EXPECT_EQ(m.nodes[0].partCount, 3);
    EXPECT_EQ(m.nodes[0].parent, -1);
    EXPECT_EQ(m.nodes[0].firstChild, -1);
    EXPECT_EQ(m.nodes[0].nextSibling, -1);
    // A full turn in radians, the range given to the made-up root.
    EXPECT_EQ(m.nodes[0].rotationRange[1], 6.2831855f);
    EXPECT_EQ(m.nodes[0].rotationRange[4], 0.0f);
    EXPECT_TRUE(m.dummies.empty());
    EXPECT_EQ(m.dummyCount, 0);
    EXPECT_FALSE(m.index32);
    EXPECT_EQ(m.drawStateCache, -1);
}

TEST_F(ModelTest, DummiesFromVersion0x0202On) {
    for (const uint16_t version : {uint16_t{0x0200}, uint16_t{0x0201}, uint16_t{0x0202}}) {
        MoxData mox = QuadModel();
        mox.version = version;
        MoxDummyData d;
        d.node = 0;
        if (version >= 0x0202) {
            mox.dummies = {d, d};
        } else {
            mox.dummyCountField = 2;  // counted, no records
        }
        WriteModel("d", mox);
        const int32_t slot = Load("d");
        ASSERT_GE(slot, 0) << version;
        // The older versions carry a count of 2 in the header with no records behind it. Reading
        // them would run past the data, so the list has to stay empty.
        EXPECT_EQ(ModelAt(slot)->dummies.size(), version >= 0x0202 ? 2u : 0u) << version;
        FreeModel(slot, false);
    }
}

TEST_F(ModelTest, DummyListsRunInFileOrderAndStrayNodesGetNoList) {
    MoxData mox = QuadModel(3);
    MoxNodeData root = Node("Root", 0, 1);
    root.firstChild = 1;
    MoxNodeData a = Node("A", 1, 1);
    a.parent = 0;
    a.nextSibling = 2;
    MoxNodeData b = Node("B", 2, 1);
    b.parent = 0;
    mox.nodes = {root, a, b};
    // The position in this array is the dummy's index. Node 1 is named at positions 0, 3 and 7, so
    // its list must be 0, 3, 7; the nodes 99, -5 and -1 do not exist.
    const int16_t owners[] = {1, 99, 0, 1, -5, -1, 2, 1};
    for (const int16_t owner : owners) {
        MoxDummyData d;
        d.node = owner;
        mox.dummies.push_back(d);
    }
    WriteModel("d", mox);
    const Model& m = *ModelAt(Load("d"));
    // Follows a node's chain from firstDummy through link until a negative value, the way the list
    // is stored in the model.
    auto list = [&](int node) {
        std::vector<int> items;
        for (int d = m.nodes[static_cast<size_t>(node)].firstDummy; d >= 0;
             d = m.dummies[static_cast<size_t>(d)].link)
            items.push_back(d);
        return items;
    };
    EXPECT_EQ(list(0), std::vector<int>({2}));
    EXPECT_EQ(list(1), std::vector<int>({0, 3, 7}));
    EXPECT_EQ(list(2), std::vector<int>({6}));
    // Dummies without a valid node stay in the table, so the indices of the others do not shift;
    // they are just in no chain.
    ASSERT_EQ(m.dummies.size(), 8u);
    for (const int stray : {1, 4, 5})
        EXPECT_EQ(m.dummies[static_cast<size_t>(stray)].link, -1)
            << "dummy " << stray << " (node 99, -5, -1)";
}

// The colour bits need three things together: kind 7, a recognised colour, and a file name that
// starts with "amp_" in either case. White, dark grey and a kind 3 light get none.
TEST_F(ModelTest, TrafficLightColoursOnlyInAmpModels) {
    struct Light {
        uint32_t kind;
        uint32_t colour;
        uint16_t bits;  // in an "amp_" model
    } lights[] = {
        {7, 0xFF20FF20, kDummyGreen}, {7, 0xFFFFFF20, kDummyYellow},
        {7, 0xFFFF2020, kDummyRed},   {7, 0xFFFFFFFF, 0},
        {7, 0xFF202020, 0},           {3, 0xFF20FF20, 0},
        {7, 0x00FF2020, kDummyRed},  // alpha 0 becomes 0xFF first
    };
    MoxData mox = QuadModel();
    for (const Light& l : lights) {
        MoxDummyData d;
        d.kind = l.kind;
        d.colour = l.colour;
        // From 0x8007 the 0x8000 stays and the 7 is dropped before the colour bits are added, so a
        // light without a colour reads exactly 0x8000.
        d.flags = 0x8007;  // the low byte is dropped
        mox.dummies.push_back(d);
    }
    for (const char* name :
         {"Lights/amp_Kreuzung", "Lights/AMP_Kreuzung", "Lights/Kreuzung", "Lights/lamp_x"}) {
        WriteModel(name, mox);
        const int32_t slot = Load(name);
        ASSERT_GE(slot, 0);
        // "Lights/" has seven characters, so this looks at the start of the file name. "lamp_x"
        // contains "amp_" one letter in and must not count.
        const bool amp = EqualsNoCase(std::string_view(name).substr(7, 4), "amp_");
        const Model& m = *ModelAt(slot);
        for (size_t i = 0; i < std::size(lights); ++i)
            EXPECT_EQ(m.dummies[i].value, 0x8000 | (amp ? lights[i].bits : 0)) << name << " light " << i;
        FreeModel(slot, false);
    }
}

// A root translated by (5, 0, 0) and turned a quarter about y, with one
// child translated by (0, 1, 0); each with one quad.
MoxData TranslatedRoot() {
    // The first quad spans x 0 to 1 as vertices 0 to 3, the second x 1 to 2 as vertices 4 to 7.
    // The tests below pick vertices 1 and 5 from these.
    MoxData mox = QuadModel(2);
    MoxNodeData root = Node("Root", 0, 1);
    // Quarter turn about y: x -> -z, z -> x (rows).
    const float turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 0, 0, 1};
    // The translation sits in elements 12 to 14, and points are multiplied as rows. Thus (1, 0, 0)
    // picks the first row (0, 0, -1) and adds (5, 0, 0).
    std::memcpy(root.local, turn, sizeof turn);
    root.firstChild = 1;
    MoxNodeData child = Node("Child", 1, 1);
    child.parent = 0;
    child.Translate(0, 1, 0);
    mox.nodes = {root, child};
    return mox;
}

TEST_F(ModelTest, FlatteningMovesTheTopLevelIntoVerticesAndChildren) {
    WriteModel("car", TranslatedRoot());
    // BakeTopNodes keeps its start value here; the scenery test that follows turns it off to get
    // the opposite result from the same file.
    const Model& m = *ModelAt(Load("car"));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.nodes[0].local[i], identity[i]) << i;
    // Vertex (1, 0, 0) of the root's quad: turned to (0, 0, -1), moved by 5.
    EXPECT_FLOAT_EQ(m.vertices[1].position[0], 5.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].position[2], -1.0f);
    // The normal (0, 0, 1) turns to (1, 0, 0) without the translation.
    EXPECT_FLOAT_EQ(m.vertices[1].normal[0], 1.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].normal[2], 0.0f);
    // The child's vertices stay; its matrix takes the root's.
    EXPECT_FLOAT_EQ(m.vertices[5].position[0], 2.0f);
    // The child's own translation (0, 1, 0) is unchanged by a turn about y, and the root's 5 is
    // added, which gives (5, 1, 0). The root's turn shows up in the first row.
    EXPECT_FLOAT_EQ(m.nodes[1].local[12], 5.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].local[13], 1.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].local[0], 0.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].local[2], -1.0f);
    // The child's world matrix after the rest pose is its new local matrix.
    EXPECT_FLOAT_EQ(m.nodes[1].worldPosition[0], 5.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].worldPosition[1], 1.0f);
}

TEST_F(ModelTest, SceneryKeepsItsNodeMatricesWithoutFlattening) {
    WriteModel("house", TranslatedRoot());
    // Must be set before the load, since flattening happens while the model is read.
    Models.BakeTopNodes = false;
    const Model& m = *ModelAt(Load("house"));
    EXPECT_FLOAT_EQ(m.nodes[0].local[12], 5.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].position[0], 1.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].local[12], 0.0f);
    // The rest pose puts the root's vertex (1, 0, 0) at (5, 0, -1).
    EXPECT_FLOAT_EQ(m.nodes[0].worldPosition[0], 5.0f);
    // The child's (2, 0, 0) lands at (5, 1, -2).
    EXPECT_FLOAT_EQ(m.bounds[0], 5.0f);
    // The child moves (2, 0, 0) to (2, 1, 0), the root turns that to (0, 1, -2) and adds 5 to x.
    // All quads lie at z 0, so every vertex ends at x 5 and the lowest x is 5 too.
    EXPECT_FLOAT_EQ(m.bounds[2], -2.0f);
}

TEST_F(ModelTest, NodeBoundsRadiusAndModelBounds) {
    MoxData mox;
    const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
    mox.AddBox(lo, hi, 0);
    const float lo2[3] = {0, 0, 0}, hi2[3] = {1, 1, 1};
    mox.AddBox(lo2, hi2, 0);
    mox.materialIds = {1};
    MoxNodeData root = Node("Root", 0, 1);
    root.firstChild = 1;
    MoxNodeData child = Node("Child", 1, 1);
    child.parent = 0;
    child.Translate(10, 0, 0);
    MoxNodeData empty = Node("Empty", 0, 0);
    child.nextSibling = 2;
    empty.parent = 0;
    empty.Translate(0, 20, 0);
    mox.nodes = {root, child, empty};
    WriteModel("box", mox);
    const Model& m = *ModelAt(Load("box"));
    // The farthest corner is (1, 2, 3), at distance sqrt(1 + 4 + 9) from the node's origin. Bounds
    // hold the three minima first and then the three maxima.
    EXPECT_FLOAT_EQ(m.nodes[0].radius, std::sqrt(14.0f));
    EXPECT_FLOAT_EQ(m.nodes[0].bounds[1], -2.0f);
    EXPECT_FLOAT_EQ(m.nodes[0].bounds[5], 3.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].radius, std::sqrt(3.0f));
    // A node without parts gets zeros, not the start values of a search for minimum and maximum.
    EXPECT_EQ(m.nodes[2].radius, 0.0f);
    EXPECT_EQ(m.nodes[2].bounds[3], 0.0f);
    // Largest of the root's radius and |translation| + radius of the others.
    EXPECT_FLOAT_EQ(m.radius, 20.0f);
    // Rest pose: the child's box sits at x 10 ... 11.
    EXPECT_FLOAT_EQ(m.bounds[0], -1.0f);
    EXPECT_FLOAT_EQ(m.bounds[3], 11.0f);
    // The empty node at y 20 does not enter the box, unlike the radius; the top is the root box's
    // 2.
    EXPECT_FLOAT_EQ(m.bounds[4], 2.0f);
}

TEST_F(ModelTest, DeviceBuffersAndRestCopy) {
    for (const uint16_t flags : {uint16_t{0}, uint16_t{1}}) {
        MoxData mox = QuadModel(2);
        mox.flags = flags;
        WriteModel("b", mox);
        // The third argument asks for the rest copy, which is checked below against the loaded
        // vertices.
        const int32_t slot = Load("b", nullptr, true);
        const Model& m = *ModelAt(slot);
        EXPECT_EQ(m.index32, flags == 1);
        EXPECT_EQ(m.vertexDataSize, 8u * 40u);
        ASSERT_NE(m.vertexBuffer, nullptr);
        EXPECT_EQ(m.vertexBuffer->size(), 320u);
        ASSERT_NE(m.indexBuffer, nullptr);
        // Two quads have 12 indices, so 24 bytes at 16 bits and 48 at 32 bits. The model's flag
        // bit 0 selects the wide form.
        EXPECT_EQ(m.indexBuffer->size(), flags == 1 ? 48u : 24u);
        EXPECT_EQ(m.indexBuffer->index32(), flags == 1);
        // The second quad starts at vertex 4 of the whole model, so its indices are not counted
        // anew for each part.
        EXPECT_EQ(m.indices[6], 4u);
        ASSERT_EQ(m.restCopy.size(), 8u);
        EXPECT_EQ(m.restCopy[5].position[0], m.vertices[5].position[0]);
        EXPECT_EQ(m.vertexCount, 8);
        EXPECT_EQ(m.triangleCount, 4);
        FreeModel(slot, false);
    }
}

TEST_F(ModelTest, WithoutADeviceNothingLoads) {
    WriteModel("b", QuadModel());
    CurrentRenderDevice = nullptr;
    EXPECT_EQ(Load("b"), -1);
    // Put back before the checks and the teardown. The failed load must have taken no slot, so the
    // used count is still 0.
    CurrentRenderDevice = device_;
    EXPECT_EQ(Models.UsedSlots, 0);
    EXPECT_EQ(ModelAt(0), nullptr);
}

TEST_F(ModelTest, TheTableHolds4096AndReusesTheLowestFreeSlot) {
    WriteModel("m", QuadModel());
    for (int32_t i = 0; i < kModelSlotCount; ++i)
        ASSERT_EQ(Load("m"), i);
    EXPECT_EQ(Load("m"), -1) << "the 4097th";
    EXPECT_EQ(Models.UsedSlots, kModelSlotCount);
    FreeModel(1000, false);
    FreeModel(7, false);
    EXPECT_EQ(Models.UsedSlots, kModelSlotCount) << "a middle slot leaves the count";
    // Slot 1000 was freed first, but the lowest free slot wins over the most recent one.
    EXPECT_EQ(Load("m"), 7);
    EXPECT_EQ(Load("m"), 1000);
    // Freeing the last slots lowers the count past every trailing empty one.
    FreeModel(4094, false);
    // Freeing 4094 alone changes nothing while 4095 is in use. Once 4095 goes too, the count steps
    // back over both to 4094.
    FreeModel(4095, false);
    EXPECT_EQ(Models.UsedSlots, 4094);
    FreeModel(4093, false);
    EXPECT_EQ(Models.UsedSlots, 4093);
    // A negative slot, one that is already empty and one beyond the table are all ignored and
    // leave the count as it is.
    FreeModel(-1, false);
    FreeModel(4095, false);
    FreeModel(5000, false);
    EXPECT_EQ(Models.UsedSlots, 4093);
}

TEST_F(ModelTest, TextureTransformOfThePartsMaterials) {
    MoxData mox = QuadModel(2, 2);
    WriteModel(
        "t", mox,
        MtlText({"#1", "TexScale 0 2", "TexOffset 0.5 0.25", "#2", "TexScale 2 3", "TexAngle 1.5707964"}));
    const Model& m = *ModelAt(Load("t"));
    // The file says 0, which would collapse the coordinate, so the loader stores 1 instead.
    EXPECT_EQ(m.materials[0].texScale[0], 1.0f);
    EXPECT_EQ(m.materials[0].texScale[1], 2.0f);
    // Corner (1, 1) of the first quad: u' = 1 + 0.5, v' = 2 + 0.25.
    EXPECT_FLOAT_EQ(m.vertices[2].uv[0], 1.5f);
    EXPECT_FLOAT_EQ(m.vertices[2].uv[1], 2.25f);
    // Quarter turn: u' = 2 v, v' = -3 u; corner (1, 0) of the second quad.
    EXPECT_NEAR(m.vertices[5].uv[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m.vertices[5].uv[1], -3.0f);
}

// Rim (untextured material 0) and tyre (material 1, "reifen_seite1.tga").
struct WheelCase {
    const char* what;
    std::vector<std::array<float, 3>> rim;
    std::vector<std::array<float, 3>> tyre;
    bool tyreNamed = true;
};

TEST_F(ModelTest, WheelFitting) {
    WriteTexture("Tex", "reifen_seite1");
    WriteTexture("Tex", "felge");
    // As the results below show, these are the wanted width 3, the rim radius 0.8 and the tyre's
    // outer radius 1.6.
    const WheelSize size{3.0f, 0.8f, 1.6f};
    int32_t slot = -1;
    // Builds, writes and loads one wheel, and leaves its slot in the outer variable. The returned
    // reference is valid until that slot is freed, so each block frees it last.
    auto loadWheel = [&](const WheelCase& c) -> const Model& {
        MoxData mox;
        AddPoints(mox, c.rim, 0);
        // Added after the rim, so with three rim points the tyre's vertices begin at index 3.
        AddPoints(mox, c.tyre, 1);
        mox.materialIds = {1, 2};
        // The tyre is recognised by its texture name; felge.tga is a texture like any other and
        // stands for a wheel without a tyre.
        const char* tyreName = c.tyreNamed ? "Tex1Name reifen_seite1.tga" : "Tex1Name felge.tga";
        WriteModel("Wheels/w", mox, MtlText({"#1", "MatClass 0 0 0 0", "#2", "MatClass 0 1 0 0", tyreName}));
        slot = Load("Wheels/w", "Tex", false, nullptr, &size);
        EXPECT_GE(slot, 0) << c.what;
        return *ModelAt(slot);
    };

    // Both sides: width 2, outer 2, inner 1.2 (x >= 0) and 1.3 (x < 0).
    {
        const WheelCase c{"two sides",
                          {{-0.5f, 1, 0}, {0.5f, 0, 1}, {0.2f, 0, 0}},
                          {{1, 2, 0}, {1, 0, 1.2f}, {-1, 0, 1.5f}, {-1, 1.3f, 0}}};
        const Model& m = loadWheel(c);
        // The measured width is 2 and the wanted one 3, so x is scaled by 1.5. This vertex has x
        // below 0 and therefore uses the inner radius 1.3 of its own side.
        EXPECT_FLOAT_EQ(m.vertices[0].position[0], -0.75f);
        EXPECT_FLOAT_EQ(m.vertices[0].position[1], 0.8f / 1.3f);
        EXPECT_FLOAT_EQ(m.vertices[1].position[2], 0.8f / 1.2f);
        EXPECT_FLOAT_EQ(m.vertices[2].position[0], 0.3f);
        EXPECT_EQ(m.vertices[2].position[1], 0.0f) << "a vertex on the axis stays there";
        EXPECT_FLOAT_EQ(m.vertices[3].position[0], 1.5f);
        EXPECT_FLOAT_EQ(m.vertices[3].position[1], 1.6f);
        EXPECT_FLOAT_EQ(m.vertices[4].position[2], 0.8f);
        // Between inner and outer radius the tyre is stretched in proportion: 1.5 lies 0.2 into a
        // band of 0.7, which maps to 0.8 plus 0.2 / 0.7 of the new band of 0.8, about 1.029.
        EXPECT_NEAR(m.vertices[5].position[2], 0.8f + 0.8f * 0.2f / 0.7f, 1e-5f);
        FreeModel(slot, false);
    }
    // One side: the other side's inner radius stays sqrt(100000) and the
    // fitting still runs.
    {
        const WheelCase c{
            "one side", {{-1, 1, 0}, {0.5f, 0, 1}, {0.5f, 1, 0}}, {{1, 2, 0}, {1, 0, 1}, {0, 1, 0}}};
        const Model& m = loadWheel(c);
        // Tyre x runs from 0 to 1, so the scale is 3. No tyre vertex has x below 0, so this rim
        // vertex is divided by the untouched start value of about 316 and shrinks to about 0.0025.
        EXPECT_FLOAT_EQ(m.vertices[0].position[0], -3.0f);
        EXPECT_FLOAT_EQ(m.vertices[0].position[1], 0.8f / std::sqrt(100000.0f));
        EXPECT_FLOAT_EQ(m.vertices[1].position[2], 0.8f);
        FreeModel(slot, false);
    }
    // Outer equal to inner: the tyre is scaled like the rim.
    {
        const WheelCase c{
            "outer = inner", {{-1, 1, 0}, {1, 0, 1}, {1, 1, 0}}, {{1, 1.5f, 0}, {1, 0, 1.5f}, {-1, 0, 1.5f}}};
        const Model& m = loadWheel(c);
        for (int v = 3; v < 6; ++v) {
            const float* p = m.vertices[static_cast<size_t>(v)].position;
            // With an inner and outer radius of 1.5 the band has no height, and stretching within
            // it would divide by 0. Scaling by 0.8 / 1.5 brings the tyre to the rim radius
            // instead.
            EXPECT_FLOAT_EQ(std::sqrt(p[1] * p[1] + p[2] * p[2]), 0.8f) << v;
            EXPECT_TRUE(std::isfinite(p[1]) && std::isfinite(p[2]));
        }
        FreeModel(slot, false);
    }
    // Without a tyre material the width is 0: nothing changes.
    {
        const WheelCase c{
            "no tyre", {{-1, 1, 0}, {1, 0, 1}, {1, 1, 0}}, {{1, 2, 0}, {1, 0, 1}, {-1, 0, 1}}, false};
        const Model& m = loadWheel(c);
        EXPECT_EQ(m.vertices[3].position[1], 2.0f);
        EXPECT_EQ(m.vertices[0].position[0], -1.0f);
        FreeModel(slot, false);
    }
}

TEST_F(ModelTest, MorphShapesLoadWhenBothMatch) {
    MoxData base = QuadModel();
    MoxData shape = base;
    // One moved vertex tells the shapes from the base while their vertex count still matches,
    // which is what loading them requires.
    shape.vertices[0].position[0] = -7.0f;
    dir.Write("Driver/fahrer_1.MOX", WriteMox(base));
    dir.Write("Driver/fahrer_2.MOX", WriteMox(shape));
    dir.Write("Driver/fahrer_3.MOX", WriteMox(shape));
    Models.LoadOptions.MorphShapes = true;
    // Called directly because Load would append ".mox". Here the name is a stem to which the
    // loader adds "_1", "_2" and "_3".
    int32_t slot = LoadModel("Driver\\fahrer", nullptr, false, nullptr, nullptr);
    ASSERT_GE(slot, 0);
    EXPECT_FALSE(Models.LoadOptions.MorphShapes) << "reset after the load";
    const Model& m = *ModelAt(slot);
    EXPECT_TRUE(m.morphLoaded);
    ASSERT_EQ(m.morphVertices[1].size(), 4u);
    EXPECT_EQ(m.morphVertices[1][0].position[0], -7.0f);
    ASSERT_NE(m.morphBuffers[0], nullptr);
    // The morph buffer takes 24 bytes a vertex, against 40 in the model's main vertex buffer.
    EXPECT_EQ(m.morphBuffers[0]->size(), 4u * 24u);
    FreeModel(slot, false);

    // A third shape of another vertex count is skipped.
    MoxData other = QuadModel(2);
    dir.Write("Driver/fahrer_3.MOX", WriteMox(other));
    Models.LoadOptions.MorphShapes = true;
    slot = LoadModel("Driver\\fahrer", nullptr, false, nullptr, nullptr);
    ASSERT_GE(slot, 0);
    // Eight vertices do not match the base's four. The model and the second file's buffer are
    // kept, but the shapes count as loaded only when both fit.
    EXPECT_FALSE(ModelAt(slot)->morphLoaded);
    EXPECT_NE(ModelAt(slot)->morphBuffers[0], nullptr);
    EXPECT_EQ(ModelAt(slot)->morphBuffers[1], nullptr);
}

}  // namespace
}  // namespace bm::test
