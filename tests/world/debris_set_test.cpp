// The debris set: the file's requirements, the piece numbers in the
// vertices, the pieces' velocities and spins, textures and the table.
#include "world/debris_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "gfx/buffers.h"
#include "tests/world/model_fixture.h"

namespace bm::test {
namespace {

// A debris file of n pieces: one quad per piece, each its own node and part,
// translated by (piece, 1, 0).
MoxData DebrisFile(int pieces) {
    MoxData mox;
    for (int n = 0; n < pieces; ++n) {
        // Each rectangle brings four vertices and two triangles as a part of its own, so part n
        // belongs to piece n and vertex v to piece v / 4.
        mox.AddRectXY(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0);
        MoxNodeData node;
        node.name = "Stueck";
        node.firstPart = static_cast<int16_t>(n);
        node.partCount = 1;
        // The nodes form one sibling chain ended by -1. Three pieces give the links 1, 2 and -1.
        node.nextSibling = static_cast<int16_t>(n + 1 < pieces ? n + 1 : -1);
        node.Translate(static_cast<float>(n), 1.0f, 0.0f);
        mox.nodes.push_back(node);
    }
    // One material for the whole file, because a debris file with two is refused. The id matches
    // the "#7" section of the material text the tests write.
    mox.materialIds = {7};
    return mox;
}

// Debris sets live in one global table, so the fixture has to empty it between tests. Otherwise
// the tests that expect slot 0 first would start with slots already taken.
class DebrisTest : public ModelTest {
protected:
    void TearDown() override {
        // Runs over every slot, used or not, so freeing an empty slot must leave the count alone.
        // This comes before the base class tears down, while the fixture's backend is still set
        // up.
        for (int32_t slot = 0; slot < kDebrisSetSlots; ++slot)
            FreeDebrisModel(slot);
        EXPECT_EQ(DebrisSets.usedSlots, 0);
        ModelTest::TearDown();
    }
    // Without material text no MTL file is written, so the set has to load or fail on the model
    // file alone.
    void WriteDebris(const MoxData& mox, const std::string& mtl = {}) const {
        dir.Write("stdstuff/truemmer.mox", WriteMox(mox));
        if (!mtl.empty()) dir.Write("stdstuff/truemmer.MTL", mtl);
    }
};

TEST_F(DebrisTest, EveryVertexCarriesItsPieceAndEveryPieceItsStart) {
    WriteTexture("stdstuff/Textures", "Splitter");
    WriteDebris(DebrisFile(3),
                MtlText({"#7", "MatClass 0 1 0 0", "Diffuse 0x102030", "Tex1Name Splitter.tga"}));
    const int32_t slot = LoadDebrisModel();
    ASSERT_EQ(slot, 0);
    const DebrisSet& set = *DebrisSets.slots[slot];
    EXPECT_EQ(set.pieceCount, 3);
    // Three pieces of four vertices and two triangles make 12 and 6.
    EXPECT_EQ(set.vertexCount, 12);
    EXPECT_EQ(set.triangleCount, 6);
    EXPECT_EQ(set.material.id, 7);
    EXPECT_EQ(set.material.Diffuse, 0x102030u);
    EXPECT_EQ(set.material.texturesFolder, "stdstuff\\Textures");
    EXPECT_NE(set.material.textures[0], nullptr);
    ASSERT_NE(set.vertexBuffer, nullptr);
    ASSERT_NE(set.indexBuffer, nullptr);
    // Six triangles of three 16-bit indices take 6 x 6 = 36 bytes.
    EXPECT_EQ(set.indexBuffer->size(), 6u * 6u);
    const std::vector<uint8_t>* bytes =
        RecordingBackend::BufferData(set.vertexBuffer->backend_buffer().get());
    ASSERT_NE(bytes, nullptr);
    // A vertex takes 40 bytes. The piece number is the integer at byte 32 and a float that stays
    // zero follows at byte 36.
    ASSERT_EQ(bytes->size(), 12u * 40u);
    for (int v = 0; v < 12; ++v) {
        int32_t piece = -1;
        float second = -1.0f;
        // The buffer is plain bytes, so the fields are copied out instead of being read through a
        // cast pointer.
        std::memcpy(&piece, bytes->data() + v * 40 + 32, 4);
        std::memcpy(&second, bytes->data() + v * 40 + 36, 4);
        EXPECT_EQ(piece, v / 4) << v;
        EXPECT_EQ(second, 0.0f) << v;
    }
    for (int n = 0; n < 3; ++n) {
        // A piece's velocity is its node's translation times 50. Piece 2 stands at (2, 1, 0) and
        // so starts with 100 along x and 50 along y.
        EXPECT_FLOAT_EQ(set.pieceVelocity[n][0], 50.0f * static_cast<float>(n));
        EXPECT_FLOAT_EQ(set.pieceVelocity[n][1], 50.0f);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(set.pieceSpin[n][a], 0.0f) << "identity rotation";
    }
}

TEST_F(DebrisTest, FilesOutsideTheRequirementsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(MoxData&);
    };
    // Each case breaks one rule of an otherwise good file of three pieces. The limits are hit
    // exactly: 12 vertices end at index 11, so a last vertex of 12 is one too far, and three parts
    // end at index 2, so a first part of 3 is too.
    const Case cases[] = {
        {"two materials",
         [](MoxData& m) {
             m.materialIds = {1, 2};
         }},
        {"32-bit indices", [](MoxData& m) { m.flags = 1; }},
        {"65 nodes", [](MoxData& m) { m = DebrisFile(65); }},
        {"no nodes", [](MoxData& m) { m.nodes.clear(); }},
        {"version 0x0100", [](MoxData& m) { m.version = 0x0100; }},
        {"a legacy file", [](MoxData& m) { m.version = 1; }},
        {"a part's vertices past the vertices", [](MoxData& m) { m.parts[1].lastVertex = 12; }},
        {"a node's parts past the parts", [](MoxData& m) { m.nodes[2].firstPart = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh file for each case, so that no damage carries over into the next one.
        MoxData mox = DebrisFile(3);
        c.damage(mox);
        WriteDebris(mox);
        EXPECT_EQ(LoadDebrisModel(), -1);
        EXPECT_EQ(DebrisSets.usedSlots, 0);
        EXPECT_EQ(ResourcesMade(), 0);
    }
    // 64 pieces are fine, and dummies are not read.
    MoxData most = DebrisFile(64);
    // The field claims 1000 dummies the file does not contain. Loading must still succeed, so the
    // count may not be checked against the file size.
    most.dummyCountField = 1000;
    WriteDebris(most);
    const int32_t slot = LoadDebrisModel();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(DebrisSets.slots[slot]->pieceCount, 64);
}

TEST_F(DebrisTest, PieceSpinAndVelocityFromTheNodeMatrix) {
    struct Case {
        const char* what;
        // Translation sits in elements 12 to 14, after the three rows of the rotation.
        float local[16];
        float velocity[3];
        float spinLength;
        int spinAxis;  // -1: no spin expected
    };
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // The spin is five times the turn: 0.5 rad gives a length of 2.5. Scaling by 1.0000001 lifts
    // the trace just above 3, where an arc cosine of (trace - 1) / 2 has no real result, so the
    // spin must come out as zero and not NaN.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}, 0.0f, -1},
        {"translated by (0, 1, 0)", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 50, 0}, 0.0f, -1},
        {"0.5 rad about y", {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}, {0, 0, 0}, 2.5f, 1},
        {"0.5 rad about x", {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 2, 0, 0, 1}, {100, 0, 0}, 2.5f, 0},
        {"scaled by 1.0000001",
         {1.0000001f, 0, 0, 0, 0, 1.0000001f, 0, 0, 0, 0, 1.0000001f, 0, 0, 0, 0, 1},
         {0, 0, 0},
         0.0f,
         -1},
        {"scaled by 3", {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}, {0, 0, 0}, 0.0f, -1},
        {"half a turn about z (no rotation left in the trace)",
         {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {0, 0, 0},
         0.0f,
         -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        float velocity[3], spin[3];
        ComputeDebrisPiece(k.local, velocity, spin);
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(velocity[a], k.velocity[a]) << a;
            EXPECT_TRUE(std::isfinite(spin[a])) << a;
        }
        const float length = std::sqrt(spin[0] * spin[0] + spin[1] * spin[1] + spin[2] * spin[2]);
        EXPECT_NEAR(length, k.spinLength, 1e-4f);
        if (k.spinAxis >= 0) {
            // The axis is compared without its sign, so the test fixes which axis a piece spins
            // about but not the direction.
            EXPECT_NEAR(std::fabs(spin[k.spinAxis]), k.spinLength, 1e-4f);
        }
    }
}

TEST_F(DebrisTest, SetsShareTexturesAndTheTableHolds64) {
    WriteTexture("stdstuff/Textures", "Splitter");
    WriteDebris(DebrisFile(1),
                MtlText({"#7", "MatClass 0 1 0 0", "Tex1Name Splitter.tga", "Tex2Name Fehlt.tga"}));
    for (int32_t i = 0; i < kDebrisSetSlots; ++i)
        ASSERT_EQ(LoadDebrisModel(), i);
    EXPECT_EQ(TexturesLoaded(), 1) << "every set shares the first one's texture";
    EXPECT_EQ(DebrisSets.slots[5]->material.textures[0], DebrisSets.slots[0]->material.textures[0]);
    EXPECT_EQ(DebrisSets.slots[5]->material.textures[1], nullptr);
    // Taken before the refused load, to show that a full table costs no new resources.
    const int32_t made = ResourcesMade();
    EXPECT_EQ(LoadDebrisModel(), -1) << "the 65th";
    EXPECT_EQ(ResourcesMade(), made);
    // Slot 3 is now the one gap in a full table, so the next load has to land there.
    FreeDebrisModel(3);
    EXPECT_EQ(LoadDebrisModel(), 3);
    // Slots run from 0 to 63, so -1 and 64 lie just outside on either side and must be ignored.
    FreeDebrisModel(-1);
    FreeDebrisModel(64);
}

TEST_F(DebrisTest, AMissingTextureMakesTheMaterialUntextured) {
    // The material names a texture that does not exist. That does not fail the load, whereas a
    // missing model file does.
    WriteDebris(DebrisFile(1), MtlText({"#7", "MatClass 0 1 0 0", "Tex1Name Fehlt.tga"}));
    const int32_t slot = LoadDebrisModel();
    ASSERT_GE(slot, 0);
    EXPECT_FALSE(DebrisSets.slots[slot]->material.textured());
    EXPECT_EQ(LoadDebrisModelFrom("stdstuff\\fehlt.mox"), -1);
}

TEST_F(DebrisTest, AFailedBufferLeavesNothing) {
    WriteDebris(DebrisFile(2));
    // Whichever of the two buffers fails, the load must give back its slot and whatever it had
    // already made.
    for (const Call call : {Call::CreateVertexBuffer, Call::CreateIndexBuffer}) {
        backend_->FailNext(call);
        EXPECT_EQ(LoadDebrisModel(), -1);
        EXPECT_EQ(DebrisSets.usedSlots, 0);
        EXPECT_EQ(ResourcesMade(), 0);
    }
}

}  // namespace
}  // namespace bm::test
