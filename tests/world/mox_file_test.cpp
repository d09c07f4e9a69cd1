// The model file reader and the refusal of damaged files by the loader.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/byte_source.h"
#include "tests/world/model_fixture.h"
#include "world/mox_file.h"

namespace bm::test {
namespace {

// Overwrites four bytes in place, in the host's byte order. memcpy lets offset be unaligned, but
// nothing checks the range: offset + 4 must not exceed bytes.size().
void ByteWriterPatch(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Runs the reader alone on an image in memory, without a file or the loader, so an error it
// returns comes from the bytes.
MoxError Read(const std::vector<uint8_t>& bytes, MoxFileData* data) {
    MemorySource source(bytes);
    return ReadMoxFile(source, data);
}

// Three nodes: the root with two children, each child with one quad.
MoxData ThreeNodeModel() {
    MoxData mox;
    // A quad brings four vertices, two triangles and a part of its own: the first has vertices 0
    // to 3 and triangles 0 and 1, the second vertices 4 to 7 and triangles 2 and 3. The damage
    // table's limits (8 vertices, 2 parts) rest on this.
    mox.AddRectXY(0, 0, 1, 1, 0, 0);
    mox.AddRectXY(2, 0, 3, 1, 0, 0);
    // One material, so 0 is the only index a part may hold.
    mox.materialIds = {1};
    MoxNodeData root;
    root.name = "Root";
    root.firstChild = 1;
    MoxNodeData a;
    a.name = "A";
    a.parent = 0;
    a.nextSibling = 2;
    a.firstPart = 0;
    a.partCount = 1;
    MoxNodeData b;
    b.name = "B";
    b.parent = 0;
    b.firstPart = 1;
    b.partCount = 1;
    // The links above are positions in this list: root 0 leads to child 1, whose sibling is 2.
    // Another order here would make them wrong.
    mox.nodes = {root, a, b};
    return mox;
}

TEST(MoxFile, VersionsAndIndexWidths) {
    struct Case {
        uint16_t version;
        uint16_t flags;
        // Signed, since the 16-bit field is read as a signed number: 0x8001 is 32769, and 32769 -
        // 65536 = -32767, or -0x7FFF.
        int32_t readVersion;
        bool index32;
        bool nodes;
        bool dummies;
    } cases[] = {
        {1, 1, 0x0100, false, false, false},      // legacy: flags and counts ignored
        {0x0100, 0, 0x0100, false, true, false},  // 16-bit parts, nodes
        {0x0200, 1, 0x0200, true, true, false},   // wide parts, no dummies yet
        {0x0202, 0, 0x0202, false, true, true},   // dummies
        {0x0203, 1, 0x0203, true, true, true},
        {0x8001, 0, -0x7FFF, false, true, false},  // a negative version: 16-bit parts
    };
    for (const Case& c : cases) {
        // Built anew for each row, because a row may clear the nodes or falsify the header's
        // counts.
        MoxData mox = ThreeNodeModel();
        mox.version = c.version;
        mox.flags = c.flags;
        MoxDummyData dummy;
        dummy.node = 1;
        if (c.dummies) mox.dummies = {dummy};
        // The header still claims 3 nodes and 2 dummies while no such records follow. A reader
        // that believed the counts would look for them past the end of the data.
        if (c.version == 1) {
            mox.nodes.clear();
            mox.nodeCountField = 3;
            mox.dummyCountField = 2;
        } else if (!c.dummies) {
            mox.dummyCountField = 5;  // counted in the header, no records
        }
        MoxFileData data;
        // An assertion rather than an expectation: the checks below index into the parts and
        // indices, which a failed read need not have filled.
        ASSERT_EQ(Read(WriteMox(mox), &data), MoxError::None) << std::hex << c.version;
        EXPECT_EQ(data.version, c.readVersion) << std::hex << c.version;
        EXPECT_EQ(data.index32, c.index32) << std::hex << c.version;
        EXPECT_EQ(data.nodes.size(), c.nodes ? 3u : 0u) << std::hex << c.version;
        EXPECT_EQ(data.dummies.size(), c.dummies ? 1u : 0u) << std::hex << c.version;
        ASSERT_EQ(data.parts.size(), 2u);
        // The second quad starts after the two triangles and four vertices of the first. Six
        // indices belong to the first quad, so indices[6] opens the second, and its value 4 shows
        // that indices count from the start of the file's vertices, not from the part's.
        EXPECT_EQ(data.parts[1].firstTriangle, 2);
        EXPECT_EQ(data.parts[1].lastVertex, 7);
        EXPECT_EQ(data.indices[6], 4u);
        EXPECT_EQ(data.materialIds, std::vector<int32_t>{1});
    }
}

TEST(MoxFile, NodeAndDummyRecords) {
    MoxData mox = ThreeNodeModel();
    // 32 characters, more than the node's name holds. The reader has to cut it and still end it
    // with a zero, or the string comparison below would run on.
    mox.nodes[1].name = "AVeryLongNodeNameThatGoesOnAndOn";
    mox.nodes[1].words[3] = 1;
    mox.nodes[1].rotationRange[5] = 2.5f;
    mox.nodes[1].flags = 0x1234;
    mox.nodes[1].values[2] = 9.0f;
    MoxDummyData dummy;
    dummy.kind = 7;
    dummy.position[1] = 3.0f;
    dummy.colour = 0x00FF2020;  // alpha 0 becomes 0xFF
    dummy.flags = 0x12FF;       // the low byte is dropped
    dummy.node = 2;
    // Each parameter holds its own number, so a value read back tells where it came from:
    // worldPosition gives 12 and 14, the numbers of the parameters it is taken from.
    for (int i = 0; i < 16; ++i)
        dummy.parameters[i] = static_cast<float>(i);
    mox.dummies = {dummy};
    MoxFileData data;
    ASSERT_EQ(Read(WriteMox(mox), &data), MoxError::None);
    const ModelNode& n = data.nodes[1];
    EXPECT_STREQ(n.name, "AVeryLongNodeNameThatGo");  // 23 characters
    EXPECT_EQ(n.nextSibling, 2);
    EXPECT_TRUE(n.rotatable());
    EXPECT_EQ(n.rotationRange[5], 2.5f);
    EXPECT_EQ(n.flags, 0x1234u);
    EXPECT_EQ(n.values[2], 9.0f);
    // The dummy hangs on node 2, so node 1 has no first dummy; -1 stands for no index.
    EXPECT_EQ(n.firstDummy, -1);
    EXPECT_EQ(n.runtimeIndex, -1);
    const DummyNode& d = data.dummies[0];
    EXPECT_EQ(d.colour, 0xFFFF2020u);
    EXPECT_EQ(d.value, 0x1200);
    EXPECT_EQ(d.link, 2);
    EXPECT_EQ(d.parameters[1], 3.0f);
    EXPECT_EQ(d.worldPosition[0], 12.0f);
    EXPECT_EQ(d.worldPosition[2], 14.0f);
}

// One field of a valid file patched per check; each is refused by the
// reader and by the loader, which leaves nothing behind.
struct Damage {
    // More than a label: the loop compares it to choose the patch of the bytes. If a text here
    // changes without its twin below, the file stays whole and the row fails.
    const char* what;
    MoxError error;
    // Changes the model before it is written; null where the damage is done to the finished bytes.
    std::function<void(MoxData&)> change;
};

TEST_F(ModelTest, DamagedFilesAreRefusedAndLeaveNothing) {
    const Damage damages[] = {
        {"wrong magic", MoxError::BadMagic, nullptr},
        {"short header", MoxError::ShortHeader, nullptr},
        {"vertex count beyond the file", MoxError::ShortFile, nullptr},
        {"counts whose sizes overflow 32 bits", MoxError::ShortFile, nullptr},
        {"node count 32768", MoxError::TooManyNodes, [](MoxData& m) { m.nodeCountField = 32768; }},
        {"part count 32768", MoxError::TooManyParts, nullptr},
        {"truncated dummies", MoxError::ShortFile, nullptr},
        {"index at the vertex count", MoxError::TriangleIndex, [](MoxData& m) { m.indices[4] = 8; }},
        {"part triangles past the end", MoxError::PartTriangles,
         [](MoxData& m) { m.parts[1].triangleCount = 3; }},
        {"part first triangle negative", MoxError::PartTriangles,
         [](MoxData& m) { m.parts[0].firstTriangle = 0x80000000u; }},
        {"part last vertex at the count", MoxError::PartVertices,
         [](MoxData& m) { m.parts[1].lastVertex = 8; }},
        {"part first vertex above its last", MoxError::PartVertices,
         [](MoxData& m) { m.parts[0].firstVertex = 4; }},
        {"part material at the count", MoxError::PartMaterial, [](MoxData& m) { m.parts[0].material = 1; }},
        {"parent link -2", MoxError::NodeLink, [](MoxData& m) { m.nodes[1].parent = -2; }},
        {"child link at the count", MoxError::NodeLink, [](MoxData& m) { m.nodes[0].firstChild = 3; }},
        {"sibling link at the count", MoxError::NodeLink, [](MoxData& m) { m.nodes[2].nextSibling = 3; }},
        {"node parts past the end", MoxError::NodeParts, [](MoxData& m) { m.nodes[2].partCount = 2; }},
        {"node part count negative", MoxError::NodeParts, [](MoxData& m) { m.nodes[2].partCount = -1; }},
        {"node first part negative", MoxError::NodeParts, [](MoxData& m) { m.nodes[2].firstPart = -1; }},
        {"sibling cycle", MoxError::NodeCycle, [](MoxData& m) { m.nodes[2].nextSibling = 1; }},
        {"child cycle", MoxError::NodeCycle, [](MoxData& m) { m.nodes[1].firstChild = 0; }},
        {"two links to one node", MoxError::NodeCycle, [](MoxData& m) { m.nodes[1].firstChild = 2; }},
    };
    // The texture exists, so a refused load can't be put down to a missing one.
    WriteTexture("Tex", "wall");
    for (const Damage& d : damages) {
        MoxData mox = ThreeNodeModel();
        // With a dummy present the file ends in dummy records, which the truncated row needs to
        // cut into.
        MoxDummyData dummy;
        dummy.node = 1;
        mox.dummies = {dummy};
        // Must come before WriteMox, which turns the model into bytes; the patches further down
        // work on those bytes.
        if (d.change) d.change(mox);
        std::vector<uint8_t> bytes = WriteMox(mox);
        const MoxLayout layout = MoxLayoutOf(mox);
        const std::string what = d.what;
        if (what == "wrong magic") bytes[0] = 'X';
        if (what == "short header") bytes.resize(31);
        // The model has 8 vertices. With 9 the sizes ask for 40 bytes more than the file has.
        if (what == "vertex count beyond the file") ByteWriterPatch(bytes, 8, 9);
        if (what == "counts whose sizes overflow 32 bits") {
            // 0x40000000 x 40 is ten times 2^32, so a 32-bit product would be 0 and the vertices
            // would seem to fit. The other product, 0x150000000, would wrap to 0x50000000. Only
            // wider sums show the real size.
            ByteWriterPatch(bytes, 8, 0x40000000);   // x 40 bytes
            ByteWriterPatch(bytes, 20, 0x01000000);  // x 336 bytes
        }
        if (what == "part count 32768") ByteWriterPatch(bytes, 16, 32768);
        // One byte short of the last record's end.
        if (what == "truncated dummies") bytes.resize(layout.end - 1);

        MoxFileData data;
        EXPECT_EQ(Read(bytes, &data), d.error) << d.what;

        dir.Write("Objects/Broken.mox", bytes);
        // The material file is valid in each row, which leaves the model file as the only cause of
        // a refusal.
        dir.Write("Objects/Broken.MTL", MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name wall.tga"}));
        // Taken before the load, so a slot left occupied shows up in the row that caused it.
        const int32_t used = Models.UsedSlots;
        EXPECT_EQ(Load("Objects/Broken", "Tex"), -1) << d.what;
        EXPECT_EQ(Models.UsedSlots, used) << d.what;
        EXPECT_EQ(TexturesLoaded(), 0) << d.what;
        EXPECT_EQ(ResourcesMade(), 0) << d.what;
        EXPECT_EQ(Models.ShareIndex.ModelCount(), 0u) << d.what;
    }
    // The undamaged file loads.
    MoxData mox = ThreeNodeModel();
    WriteModel("Objects/Sound", mox, MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name wall.tga"}));
    // Slot 0 also shows that none of the refused loads kept a slot.
    EXPECT_EQ(Load("Objects/Sound", "Tex"), 0);
}

}  // namespace
}  // namespace bm::test
