// The HUD batch and material on the recording backend: the calls a frame of
// HUD drawing makes, the restart of a full batch, the rounded rectangles'
// counts and the vertices the primitives write.

#include "hud/core/hud_batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "camera/hud_screen.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "tests/hud/hud_fixture.h"

namespace bm {
namespace {

using HudBatchTest = test::HudGraphicsTest;

TEST_F(HudBatchTest, AClosedQuadIsOneDiscardingLockAndOneIndexedDraw) {
    // The final argument says whether the batch stays open. With false the quad is locked,
    // written, unlocked and drawn within this call, so all its calls are already recorded below.
    DrawHudQuad(nullptr, 0xFF102030u, 10.0f, 20.0f, 30.0f, 40.0f, 0.0f, 0.0f, 1.0f, 1.0f, false);
    const auto locks = backend_->CallsOf(Call::LockBuffer);
    ASSERT_EQ(locks.size(), 2u);  // vertices and indices
    for (const RecordedCall& lock : locks)
        EXPECT_NE(lock.args[2] & kLockDiscard, 0) << lock.ToString();
    const auto draws = backend_->CallsOf(Call::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    // Triangle list, base 0, minimum vertex 0, 4 vertices, first index 0, 2
    // triangles.
    EXPECT_EQ(draws[0].args[0], static_cast<int64_t>(PrimitiveType::TriangleList));
    EXPECT_EQ(draws[0].args[2], 0);
    EXPECT_EQ(draws[0].args[3], 4);
    EXPECT_EQ(draws[0].args[4], 0);
    EXPECT_EQ(draws[0].args[5], 2);
    // The order of the calls: locks, unlocks, then the draw.
    const auto calls = backend_->calls();
    // Keeps the position of the last unlock, so the comparison covers the vertex and the index
    // buffer alike: a draw issued while either is still locked would fail it.
    size_t lastUnlock = 0;
    size_t draw = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].call == Call::UnlockBuffer) lastUnlock = i;
        if (calls[i].call == Call::DrawIndexedPrimitive) draw = i;
    }
    EXPECT_LT(lastUnlock, draw);
    // A quad's vertices start at the bottom left and run to the top left and then the top right,
    // here (10, 40), (10, 20), (30, 20), with the bottom right last.
    const auto v = Vertices(0, 4);
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[0].y, 40.0f);
    EXPECT_EQ(v[1].y, 20.0f);
    EXPECT_EQ(v[2].x, 30.0f);
    EXPECT_EQ(v[0].colour, 0xFF102030u);
    // Both triangles share the diagonal from vertex 0 to vertex 2, so a quad costs 4 vertices and
    // 6 indices. The counts in the tests below build on this.
    EXPECT_EQ(Indices(0, 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // Closing a batch also lets go of the material and puts the opaque blend state back, so
    // drawing that follows the HUD does not inherit its blending.
    EXPECT_EQ(CurrentHudBatch().materialBound, false);
    EXPECT_EQ(CurrentRenderDevice->bound_blend_state(), SharedStates.BlendOpaque);
}

TEST_F(HudBatchTest, PrimitivesKeptOpenGoOutInOneDrawBehindTheFirst) {
    // This closed quad takes vertices 0 to 3 and indices 0 to 5. Its calls are then cleared, so
    // the counts below belong to the ten open quads alone.
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, false);
    backend_->ClearCalls();
    for (int i = 0; i < 10; ++i)
        DrawHudQuad(nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, true);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 0u);
    FlushHudBatch();
    const auto draws = backend_->CallsOf(Call::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    // Ten quads make 10 x 4 = 40 vertices and 10 x 6 = 60 indices, which is 20 triangles, starting
    // right behind the first quad's 4 vertices and 6 indices.
    EXPECT_EQ(draws[0].args[2], 4);   // minimum vertex: behind the first quad
    EXPECT_EQ(draws[0].args[3], 40);  // vertices
    EXPECT_EQ(draws[0].args[4], 6);   // first index
    EXPECT_EQ(draws[0].args[5], 20);  // triangles
    // The second lock of the frame writes behind the first without
    // overwriting.
    const auto locks = backend_->CallsOf(Call::LockBuffer);
    ASSERT_EQ(locks.size(), 2u);
    // The first quad's draw may still be reading the buffer. A no-overwrite lock promises to leave
    // those vertices alone, where a discarding one would throw away the contents.
    EXPECT_NE(locks[0].args[2] & kLockNoOverwrite, 0);
}

TEST_F(HudBatchTest, AFullBatchIsDrawnAndStartsAgainWithADiscardingLock) {
    // 6,145 quads: 24,580 vertices; the last one does not fit.
    for (int i = 0; i < 6145; ++i)
        DrawHudQuad(nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, true);
    auto draws = backend_->CallsOf(Call::DrawIndexedPrimitive);
    // 6,144 quads fill the batch exactly: 6,144 x 4 = 24,576 vertices and 6,144 x 2 = 12,288
    // triangles. Quad 6,145 forces this draw before it is written, and then lands at vertex 0 as
    // the sole content of the new batch.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[3], 24576);
    EXPECT_EQ(draws[0].args[5], 12288);
    EXPECT_EQ(CurrentHudBatch().firstVertex, 0u);
    EXPECT_EQ(CurrentHudBatch().vertexEnd, 4u);
    const auto locks = backend_->CallsOf(Call::LockBuffer);
    // Two locks opened the first batch and two the restarted one, so index 2 is the first lock
    // after the restart. It must discard, because writing at vertex 0 again would otherwise
    // overwrite data the full batch's draw may still need.
    ASSERT_EQ(locks.size(), 4u);
    EXPECT_NE(locks[2].args[2] & kLockDiscard, 0);
    FlushHudBatch();
    draws = backend_->CallsOf(Call::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].args[2], 0);
    EXPECT_EQ(draws[1].args[3], 4);
}

TEST_F(HudBatchTest, GeometryLeftOpenIsDroppedAtTheEndOfTheFrame) {
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, true);
    VertexBuffer* first = CurrentHudBatch().vertexBuffer;
    // Rotating swaps the current buffers with the spare ones and resets the batch without drawing.
    // A caller that wants its open geometry on screen has to flush before this.
    RotateHudBuffers();
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 0u);
    EXPECT_NE(CurrentHudBatch().vertexBuffer, first);
    EXPECT_EQ(CurrentHudBatch().spareVertexBuffer, first);
    EXPECT_EQ(CurrentHudBatch().vertexEnd, 0u);
    EXPECT_FALSE(CurrentHudBatch().locked);
}

TEST_F(HudBatchTest, ATextureChangeDrawsWhatIsPendingAndKeepsTheMaterial) {
    Texture* texture =
        CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    ASSERT_NE(texture, nullptr);
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, true);
    // The getter hands out a reference of its own, so each shader fetched here is released after
    // the comparison.
    PixelShader* plain = CurrentRenderDevice->GetBoundPixelShader();
    EXPECT_EQ(plain, Shaders.PixelPrograms[55]);
    RefCounted::Release(plain);
    DrawHudQuad(texture, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, true);
    // One draw has one texture, so the untextured quad goes out as soon as the textured one
    // arrives. The second quad is still pending, which is why the material remains bound, unlike
    // after a closed batch.
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 1u);
    EXPECT_TRUE(CurrentHudBatch().materialBound);
    PixelShader* bound = CurrentRenderDevice->GetBoundPixelShader();
    EXPECT_EQ(bound, Shaders.PixelPrograms[56]);
    RefCounted::Release(bound);
    // The flush comes before the texture's release, so the pending quad is drawn while the test
    // still holds its texture.
    FlushHudBatch();
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 2u);
    RefCounted::Release(texture);
}

TEST_F(HudBatchTest, ReversedCornersKeepTheirTextureMirroredBack) {
    // Left is greater than right and top greater than bottom. Both axes are swapped together with
    // their texture coordinates, so each position keeps the coordinate it was given and the vertex
    // order stays that of an ordinary quad.
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 30.0f, 40.0f, 10.0f, 20.0f, 0.25f, 0.5f, 0.75f, 1.0f, true);
    const auto v = Vertices(0, 4);
    // (x0, y1, tu0, tv1) after the swap: x0 = 10 with u 0.75, y1 = 40 with v 0.5.
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[0].u, 0.75f);
    EXPECT_EQ(v[0].y, 40.0f);
    EXPECT_EQ(v[0].v, 0.5f);
    EXPECT_EQ(v[2].x, 30.0f);
    EXPECT_EQ(v[2].u, 0.25f);
    FlushHudBatch();
}

TEST_F(HudBatchTest, AMeshOfThreeIndicesWritesOneRealAndOneDegenerateTriangle) {
    const HudVertex vertices[3] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                                   {5, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                                   {0, 5, 0, 0xFFFFFFFFu, 0, 0, 0, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, true);
    DrawHudMesh(nullptr, indices, vertices, true);
    EXPECT_EQ(CurrentHudBatch().indexEnd, 12u);
    // The mesh's own indices 0, 1, 2 are moved up by the quad's 4 vertices. The last index is then
    // repeated to fill a group of six, and a triangle with three equal corners covers no pixels.
    EXPECT_EQ(Indices(6, 6), (std::vector<uint16_t>{4, 5, 6, 6, 6, 6}));
    // An index naming no given vertex draws nothing.
    const uint16_t bad[3] = {0, 1, 3};
    // Three vertices allow the indices 0 to 2. The 3 has the whole mesh refused before any index
    // is written, so the end stays at 12.
    DrawHudMesh(nullptr, bad, vertices, true);
    EXPECT_EQ(CurrentHudBatch().indexEnd, 12u);
    FlushHudBatch();
}

TEST_F(HudBatchTest, RoundedRectanglesWriteExactlyWhatTheyReserve) {
    // The sizes include rectangles that are thinner than their radius, smaller than a pixel, empty
    // and reversed, since shrinking and swapping must not make the counted and the written
    // geometry differ.
    const float sizes[][2] = {{100, 40}, {10, 10}, {3, 50}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {300, 2}};
    const float radii[] = {0.0f, 2.0f, 8.0f, 40.0f};
    const float fringes[] = {0.0f, 1.0f, 5.0f};
    const uint32_t segments[] = {0, 1, 2, 3, 7, 64, 100};
    int checked = 0;
    for (const auto& size : sizes) {
        // The edges are a four-bit mask, so 0 to 15 runs through every combination, from none to
        // all four.
        for (uint32_t edges = 0; edges < 16; ++edges) {
            for (float radius : radii) {
                for (float fringe : fringes) {
                    for (uint32_t s : segments) {
                        // Starting each case on a rotated, empty batch makes the vertex and index
                        // ends the counts of this one rectangle, and lets its indices be checked
                        // against the vertex end directly.
                        FlushHudBatch();
                        RotateHudBuffers();
                        const HudRoundedRectCounts counts = CountHudRoundedRect(
                            10.0f, 10.0f, 10.0f + size[0], 10.0f + size[1], edges, radius, fringe, s);
                        DrawHudRoundedRect(10.0f, 10.0f, 10.0f + size[0], 10.0f + size[1], edges, radius,
                                           fringe, s, 0xFF808080u, true);
                        const HudBatch& b = CurrentHudBatch();
                        ASSERT_EQ(b.vertexEnd, counts.vertices)
                            << edges << " " << radius << " " << fringe << " " << s;
                        ASSERT_EQ(b.indexEnd, counts.indices)
                            << edges << " " << radius << " " << fringe << " " << s;
                        ASSERT_EQ(b.indexEnd % 3, 0u);
                        for (uint16_t i : Indices(0, b.indexEnd))
                            ASSERT_LT(i, b.vertexEnd);
                        ++checked;
                    }
                }
            }
        }
    }
    // Guards against loops that check nothing. The full run is 7 sizes x 16 edge masks x 4 radii x
    // 3 fringes x 7 segment counts = 9,408 cases.
    EXPECT_GT(checked, 1000);
    FlushHudBatch();
}

TEST_F(HudBatchTest, RoundedRectangleCountsFollowTheSegmentsAndShrinking) {
    // Above 64 segments is 64.
    const auto at64 = CountHudRoundedRect(0, 0, 200, 100, 15, 10, 2, 64);
    const auto at100 = CountHudRoundedRect(0, 0, 200, 100, 15, 10, 2, 100);
    EXPECT_EQ(at64.vertices, at100.vertices);
    EXPECT_EQ(at64.indices, at100.indices);
    // Inner 4 + per edge 2 rim + 2 fringe, per corner 2 x 63; indices 6 +
    // per edge 12, per corner 9 x 64.
    EXPECT_EQ(at64.vertices, 4u + 4 * 4 + 4 * 2 * 63);
    EXPECT_EQ(at64.indices, 6u + 4 * 12 + 4 * 9 * 64);
    // With no segments the corners are square and the fringes share their
    // mitred corner vertex.
    const auto square = CountHudRoundedRect(0, 0, 200, 100, 15, 10, 2, 0);
    // Each edge adds one quad with two outer vertices, and the four corners are each shared by two
    // edges: 4 + 8 - 4 = 8 vertices.
    EXPECT_EQ(square.vertices, 4u + 4 * 2 - 4);
    EXPECT_EQ(square.indices, 6u + 4 * 6);
    // A rectangle smaller than twice radius + fringe gives up rim first: a 10
    // x 10 rectangle with radius 4 and fringe 4 keeps a rim of 1 and all its
    // fringe, and its inner rectangle closes to a point.
    DrawHudRoundedRect(0, 0, 10, 10, 15, 4, 4, 4, 0xFFFFFFFFu, true);
    const auto v = Vertices(0, 6);
    EXPECT_FLOAT_EQ(v[1].x, 5.0f);
    EXPECT_FLOAT_EQ(v[3].x, 5.0f);
    EXPECT_FLOAT_EQ(v[4].x, 4.0f);  // the left rim's first vertex, 1 out
    // With radius 2 and fringe 4 the rim goes and the fringe shrinks too.
    FlushHudBatch();
    RotateHudBuffers();
    // Half the width is 3. Dropping the rim of 2 still leaves a fringe of 4, so that is cut to 3
    // and reaches from the centre at x = 3 to the edge at x = 0.
    DrawHudRoundedRect(0, 0, 6, 6, 15, 2, 4, 4, 0xFFFFFFFFu, true);
    const auto w = Vertices(0, 6);
    EXPECT_FLOAT_EQ(w[1].x, 3.0f);
    EXPECT_FLOAT_EQ(w[5].x, 0.0f);  // the left fringe's outer vertex at the rectangle's edge
    FlushHudBatch();
}

TEST_F(HudBatchTest, TheLayoutMaterialMapsTheScreenOntoClipSpace) {
    HudScreen screen;
    screen.viewWidth = 1280;
    screen.viewHeight = 720;
    screen.layoutWidth = 1066.6667f;
    screen.layoutHeight = 600;
    SetHudMaterialLayout(screen);
    const float* mat = test::VertexValues("MatHUD");
    ASSERT_NE(mat, nullptr);
    EXPECT_FLOAT_EQ(mat[0], 2.0f / 1066.6667f);
    // A pixel is 2 / 1280 wide in clip space, so the extra 1 / 1280 shifts the picture by half a
    // pixel. Layout x = 0 maps to -1 - 1 / 1280 and x = 1066.6667 to 1 - 1 / 1280.
    EXPECT_FLOAT_EQ(mat[3], -1.0f - 1.0f / 1280.0f);
    EXPECT_FLOAT_EQ(mat[5], -2.0f / 600.0f);
    EXPECT_FLOAT_EQ(mat[7], 1.0f + 1.0f / 720.0f);
    const float* offs = test::VertexValues("HudMulOffs");
    // One view pixel in clip units, taken from the view's size and not the layout's, with y
    // negative because the screen's y runs downwards.
    EXPECT_FLOAT_EQ(offs[0], 2.0f / 1280.0f);
    EXPECT_FLOAT_EQ(offs[1], -2.0f / 720.0f);
    SetHudMaterialPixels(screen);
    // The pointer fetched earlier sees the new values, as the constants are updated in place. The
    // scale now comes from the view's 1280 x 720 pixels.
    EXPECT_FLOAT_EQ(mat[0], 2.0f / 1280.0f);
    EXPECT_FLOAT_EQ(mat[5], -2.0f / 720.0f);
}

TEST_F(HudBatchTest, AMaskMapsItsRectangleAndSelectsTheMaskedProgram) {
    Texture* mask =
        CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    ASSERT_NE(mask, nullptr);
    SetHudMask(mask, 100.0f, 50.0f, 300.0f, 250.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    const float* rows = test::VertexValues("HudMatMask");
    ASSERT_NE(rows, nullptr);
    // The mask is 200 units wide and high, so x = 100 gives 100 / 200 - 0.5 = 0 and x = 300 gives
    // 1. Likewise y = 50 gives 0 and y = 250 gives 1.
    EXPECT_FLOAT_EQ(rows[0], 1.0f / 200.0f);
    EXPECT_FLOAT_EQ(rows[3], -0.5f);
    EXPECT_FLOAT_EQ(rows[5], 1.0f / 200.0f);
    EXPECT_FLOAT_EQ(rows[7], -0.25f);
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 100, 50, 300, 250, 0, 0, 1, 1, true);
    PixelShader* bound = CurrentRenderDevice->GetBoundPixelShader();
    // The quad has no texture of its own, yet the mask alone selects another program than the
    // plain one, and the mask is bound to slot 1.
    EXPECT_EQ(bound, Shaders.PixelPrograms[57]);
    RefCounted::Release(bound);
    EXPECT_EQ(CurrentRenderDevice->bound_texture(1), mask);
    SetHudMask(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 1u);  // the mask change closed the batch
    // Without a mask the rows return to scale 1 and offset 0. The empty rectangle passed along is
    // not divided by.
    EXPECT_FLOAT_EQ(rows[0], 1.0f);
    EXPECT_FLOAT_EQ(rows[3], 0.0f);
    EXPECT_EQ(CurrentHudBatch().mask, nullptr);
    RefCounted::Release(mask);
}

TEST_F(HudBatchTest, WithoutBuffersNothingIsDrawn) {
    ReleaseHudBuffers();
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0, 1, 1, false);
    DrawHudRoundedRect(0, 0, 10, 10, 15, 2, 1, 4, 0xFFFFFFFFu, false);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 0u);
    EXPECT_EQ(backend_->Count(Call::LockBuffer), 0u);
    // A failed creation leaves no buffer behind.
    backend_->FailNext(Call::CreateIndexBuffer, 1, 1);
    CreateHudBuffers();
    // Only an index buffer's creation is made to fail, but the vertex buffer has to be null as
    // well: one failure undoes the set, leaving the state in which drawing does nothing.
    EXPECT_EQ(CurrentHudBatch().vertexBuffer, nullptr);
    EXPECT_EQ(CurrentHudBatch().spareIndexBuffer, nullptr);
}

}  // namespace
}  // namespace bm
