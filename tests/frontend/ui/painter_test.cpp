// The painter's geometry and batches on the recording device: rounded
// rectangle counts and shapes, the projection, the buffers' wrap, and the
// planes' quad with its source's textures.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/ui/painter.h"
#include "frontend/ui/resources.h"
#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

// Generates rounded rectangle geometry and checks it by numbers, then drives a painter on a
// recording device and counts the DrawIndexedPrimitive calls that come out. Count passes null
// outputs to BuildRoundedRect, so that just the sizes come back; tests that look at the geometry
// make vectors of those sizes and call it again with storage. The painter tests run BeginFrame,
// SetProjection, drawing and EndFrame in that order, and clear the recorded calls on the way so
// that the counting starts from a known batch.
RoundedRectCounts Count(const float rect[4], uint32_t edges, float radius, float feather, int32_t segments) {
    return BuildRoundedRect(rect, edges, radius, feather, segments, 0xFF102030u, nullptr, nullptr, 0);
}

TEST(RoundedRect, VertexAndIndexCounts) {
    // Twice the largest radius is 8, far below the short side of 50, so the limit on the radius
    // that the disc test meets plays no part in these counts.
    const float r[4] = {0.0f, 0.0f, 100.0f, 50.0f};
    const struct {
        const char* what;
        uint32_t edges;
        float radius, feather;
        int32_t segments;
        // A ring around the 4 inner vertices has 8 edge ends plus segments - 1 points in each
        // corner. Radius 4 with feather 1 and 8 segments makes two rings: 4 + 2 * (8 + 4 * 7) = 76
        // vertices. The indices are 6 for the inside, 24 + 4 * 8 * 3 = 120 for edges and corner
        // fans, and 36 quads * 6 = 216 for the outer ring: 342.
        uint32_t vertices, indices;
    } cases[] = {
        {"no edges", 0, 4.0f, 1.0f, 8, 4, 6},
        {"all edges, radius 4, feather 1, 8 segments", 15, 4.0f, 1.0f, 8, 76, 342},
        {"all edges, feather 2, mitred", 15, 0.0f, 2.0f, 0, 8, 30},
        {"left only: no radius, the left edge feathered", 1, 4.0f, 1.0f, 8, 6, 12},
        {"100 segments count as 64", 15, 4.0f, 0.0f, 100, 4 + 8 + 4 * 63, 6 + 24 + 4 * 64 * 3},
        {"feather without radius, rounded corners", 15, 0.0f, 2.0f, 4, 4 + 8 + 4 * 3, 6 + 24 + 4 * 4 * 3},
        {"negative radius and feather", 15, -3.0f, -1.0f, 8, 4, 6},
    };
    for (const auto& c : cases) {
        const RoundedRectCounts counts = Count(r, c.edges, c.radius, c.feather, c.segments);
        EXPECT_EQ(counts.vertices, c.vertices) << c.what;
        EXPECT_EQ(counts.indices, c.indices) << c.what;
    }
}

TEST(RoundedRect, WrittenGeometryMatchesTheCountsAndIndicesStartAtTheBase) {
    const float r[4] = {10.0f, 10.0f, 110.0f, 60.0f};
    const RoundedRectCounts counts = Count(r, 15, 4.0f, 1.0f, 8);
    std::vector<PainterVertex> v(counts.vertices);
    std::vector<uint16_t> idx(counts.indices);
    // The final 100 is added to the indices alone; the vertices still go to v from element 0. With
    // 76 vertices the indices therefore run from 100 to 175, as a batch that already holds 100
    // vertices needs.
    const RoundedRectCounts written =
        BuildRoundedRect(r, 15, 4.0f, 1.0f, 8, 0xFF102030u, v.data(), idx.data(), 100);
    EXPECT_EQ(written.vertices, counts.vertices);
    for (uint16_t i : idx) {
        EXPECT_GE(i, 100);
        EXPECT_LT(i, 100 + counts.vertices);
    }
    // Everything inside the rectangle; the outermost ring transparent.
    int transparent = 0;
    for (const PainterVertex& p : v) {
        EXPECT_GE(p.x, 10.0f - 1e-4f);
        EXPECT_LE(p.x, 110.0f + 1e-4f);
        EXPECT_GE(p.y, 10.0f - 1e-4f);
        EXPECT_LE(p.y, 60.0f + 1e-4f);
        if ((p.colour >> 24) == 0) ++transparent;
        // The fade to transparent may change the alpha byte alone; red, green and blue stay equal
        // on both sides of the fringe, so interpolation doesn't shift the hue.
        EXPECT_EQ(p.colour & 0xFFFFFFu, 0x102030u);
    }
    // Each of the 4 corners gives 2 edge ends and the 7 points between its 8 segments, so 36 of
    // the 76 vertices have alpha 0.
    EXPECT_EQ(transparent, 4 * 2 + 4 * 7);
}

TEST(RoundedRect, ASquareWithAHugeRadiusBecomesADisc) {
    const float r[4] = {0.0f, 0.0f, 10.0f, 10.0f};
    // The radius of 20 is cut to half the side, 5, which leaves no straight edges and no inner
    // area.
    const RoundedRectCounts counts = Count(r, 15, 20.0f, 0.0f, 8);
    std::vector<PainterVertex> v(counts.vertices);
    std::vector<uint16_t> idx(counts.indices);
    (void)BuildRoundedRect(r, 15, 20.0f, 0.0f, 8, 0xFFFFFFFFu, v.data(), idx.data(), 0);
    // The first four vertices are the inner rectangle's corners, here all at (5, 5).
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(k)].x, 5.0f) << "the inner rectangle is the centre point";
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(k)].y, 5.0f);
    }
    // With feather 0 there is a single ring, so each vertex after the inner four must lie on the
    // circle itself.
    for (size_t k = 4; k < v.size(); ++k)
        EXPECT_NEAR(std::hypot(v[k].x - 5.0f, v[k].y - 5.0f), 5.0f, 1e-4) << "on the circle of radius 5";
}

TEST(RoundedRect, MitredCornersShareOneDiagonalVertex) {
    const float r[4] = {0.0f, 0.0f, 20.0f, 10.0f};
    // These are the sizes of the mitred row in the count table: 4 inner and 4 outer vertices, 6 +
    // 4 * 6 indices.
    std::vector<PainterVertex> v(8);
    std::vector<uint16_t> idx(30);
    (void)BuildRoundedRect(r, 15, 0.0f, 2.0f, 0, 0xFFFFFFFFu, v.data(), idx.data(), 0);
    // The inner rectangle (2, 2)-(18, 8); the outer corners are the
    // rectangle's own corners, one vertex each.
    std::vector<std::pair<float, float>> outer;
    for (size_t k = 4; k < 8; ++k)
        outer.push_back({v[k].x, v[k].y});
    // Sorting by x, then y, keeps the test independent of the order in which the corners are
    // written.
    std::sort(outer.begin(), outer.end());
    EXPECT_EQ(outer, (std::vector<std::pair<float, float>>{
                         {0.0f, 0.0f}, {0.0f, 10.0f}, {20.0f, 0.0f}, {20.0f, 10.0f}}));
}

TEST(PainterProjectionRows, UnitsCoverTheTargetAndAPixelOffsetMovesOnePixel) {
    float m[16];
    float offs[4];
    // A page size of 0 by 0 stands for the target's own size, so the scale is 2 / 1920 and not a
    // division by zero. The matrix is read by rows: clip x is m[0] * x + m[3], clip y is m[5] * y
    // + m[7]. Clip y points up, hence the negative scale.
    PainterProjection(0.0f, 0.0f, 1920.0f, 1080.0f, m, offs);
    // Unit (x, y) lands at clip (2x / W - 1 - 1 / W, ...): one unit one pixel.
    EXPECT_FLOAT_EQ(m[0], 2.0f / 1920.0f);
    EXPECT_FLOAT_EQ(m[3], -1.0f - 1.0f / 1920.0f);
    EXPECT_FLOAT_EQ(m[5], -2.0f / 1080.0f);
    EXPECT_FLOAT_EQ(m[7], 1.0f + 1.0f / 1080.0f);
    // The offsets are one whole pixel in clip units, while the shift inside the matrix, 1 / 1920,
    // is half a pixel.
    EXPECT_FLOAT_EQ(offs[0], 2.0f / 1920.0f);
    EXPECT_FLOAT_EQ(offs[1], -2.0f / 1080.0f);
    PainterProjection(1280.0f, 720.0f, 1920.0f, 1080.0f, m, offs);
    // A 1280 wide page stretches over the 1920 target: 1280 * 2 / 1280 - 1 - 1 / 1920 = 1 - 1 /
    // 1920. The half pixel is measured on the target, not on the page.
    EXPECT_FLOAT_EQ(m[0] * 1280.0f + m[3], 1.0f - 1.0f / 1920.0f) << "the page's right edge at the target's";
    EXPECT_FLOAT_EQ(m[5] * 720.0f + m[7], -1.0f + 1.0f / 1080.0f);
}

class PainterTest : public test::RecordingDeviceTest {};

TEST_F(PainterTest, TheBuffersWrapAtTheirCapacityIntoTheOtherPair) {
    FrontEndPainter painter(device_);
    painter.BeginFrame();
    painter.SetProjection(0.0f, 0.0f);
    const float r[4] = {0.0f, 0.0f, 4.0f, 4.0f};
    painter.FillRoundedRect(r, 0, 0.0f, 0.0f, 0, 0xFFFFFFFFu);
    VertexBuffer* first = painter.filling_vertex_buffer();
    ASSERT_NE(first, nullptr);
    backend_->ClearCalls();
    // Counting starts at 1 because one rectangle is already in the buffer; 8,191 more of 4
    // vertices each fill it to exactly 32,768.
    for (uint32_t k = 1; k < kPainterVertexCapacity / 4; ++k)
        painter.FillRoundedRect(r, 0, 0.0f, 0.0f, 0, 0xFFFFFFFFu);
    // A buffer filled to the brim is still pending; it is the next rectangle, which no longer
    // fits, that forces the draw.
    EXPECT_EQ(painter.next_vertex(), kPainterVertexCapacity);
    EXPECT_TRUE(backend_->CallsOf(Call::DrawIndexedPrimitive).empty()) << "32,768 vertices fit";
    painter.FillRoundedRect(r, 0, 0.0f, 0.0f, 0, 0xFFFFFFFFu);
    EXPECT_EQ(backend_->CallsOf(Call::DrawIndexedPrimitive).size(), 1u) << "the full batch was drawn";
    EXPECT_EQ(painter.next_vertex(), 4u);
    EXPECT_NE(painter.filling_vertex_buffer(), first) << "writing goes on in the other pair";
    // EndFrame draws the single rectangle left in the second pair and takes the write position
    // back to 0.
    painter.EndFrame();
    EXPECT_EQ(backend_->CallsOf(Call::DrawIndexedPrimitive).size(), 2u);
    EXPECT_EQ(painter.next_vertex(), 0u);
}

TEST_F(PainterTest, ATextureChangeDrawsTheBatchAndTheSameTexturesKeepIt) {
    FrontEndPainter painter(device_);
    ResourceManager manager(device_, nullptr);
    ImageData data;
    data.width = data.height = 1;
    data.bytesPerPixel = 4;
    data.rowPitch = 4;
    data.pixels = {1, 2, 3, 4};
    data.format = ImageFormat::A8R8G8B8;
    // Equal data still yields two images with a texture each, so going from a to b is a real
    // texture change.
    RscImage* a = manager.CreateFromData(data);
    RscImage* b = manager.CreateFromData(data);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    painter.BeginFrame();
    painter.SetProjection(640.0f, 480.0f);
    backend_->ClearCalls();
    const float r[4] = {0, 0, 10, 10};
    const float uv[4] = {0, 0, 1, 1};
    painter.DrawImage(r, uv, 0xFFFFFFFFu, a, nullptr);
    painter.DrawImage(r, uv, 0xFFFFFFFFu, a, nullptr);
    EXPECT_TRUE(backend_->CallsOf(Call::DrawIndexedPrimitive).empty());
    painter.DrawImage(r, uv, 0xFFFFFFFFu, b, nullptr);
    EXPECT_EQ(backend_->CallsOf(Call::DrawIndexedPrimitive).size(), 1u);
    // The two quads with a used vertices 0 to 7, so the batch for b begins at 8 and stays pending
    // until EndFrame.
    EXPECT_EQ(painter.batch_start_vertex(), 8u);
    painter.EndFrame();
    EXPECT_EQ(backend_->CallsOf(Call::DrawIndexedPrimitive).size(), 2u);
    RefCounted::Release(a);
    RefCounted::Release(b);
}

// Hands out three textures, or none.
class PlaneTextureSource final : public PlaneSource {
public:
    bool QueryPlanes(PlaneTextures& out) override {
        // The count goes up before the refusal, so that a source without textures still shows that
        // it was asked.
        ++asked;
        if (!answer) return false;
        for (int k = 0; k < 3; ++k)
            out.textures[k] = textures[k];
        return true;
    }
    bool answer = true;
    int asked = 0;
    Texture* textures[3] = {};
};

// Planes draw nothing without a source or when it has no textures (the
// pending batch waits); with them, the pending batch is drawn, then the
// quad alone with the three textures on stages 0 to 2, and the next batch
// is drawn without them.
TEST_F(PainterTest, PlanesAreAQuadOfTheirOwnWithTheSourcesThreeTextures) {
    FrontEndPainter painter(device_);
    ResourceManager manager(device_, nullptr);
    ImageData data;
    data.width = data.height = 1;
    data.bytesPerPixel = 4;
    data.rowPitch = 4;
    data.pixels = {1, 2, 3, 4};
    data.format = ImageFormat::A8R8G8B8;
    RscImage* images[3] = {manager.CreateFromData(data), manager.CreateFromData(data),
                           manager.CreateFromData(data)};
    PlaneTextureSource planes;
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(images[k], nullptr);
        // These are plain pointers without a use of their own; the images keep the textures alive
        // until the end of the test.
        planes.textures[k] = images[k]->texture;
    }
    painter.BeginFrame();
    painter.SetProjection(640.0f, 480.0f);
    const float r[4] = {0, 0, 10, 10};
    const float uv[4] = {0, 0, 1, 1};
    painter.FillRoundedRect(r, 0, 0.0f, 0.0f, 0, 0xFF00FF00u);
    backend_->ClearCalls();

    PlaneTextureSource empty;
    empty.answer = false;
    for (PlaneSource* none : {static_cast<PlaneSource*>(nullptr), static_cast<PlaneSource*>(&empty)})
        painter.DrawPlanes(r, uv, 0xFFFF0000u, none);
    // One question for two calls: the null source can't be asked, the empty one is asked once.
    EXPECT_EQ(empty.asked, 1);
    EXPECT_TRUE(backend_->CallsOf(Call::DrawIndexedPrimitive).empty());
    EXPECT_EQ(painter.next_vertex(), 4u) << "the pending rectangle waits";

    painter.DrawPlanes(r, uv, 0xFFFF0000u, &planes);
    // The copy holds the calls as they stand now, so the positions kept in draws stay valid while
    // the painter goes on recording.
    const std::vector<RecordedCall> calls = backend_->calls();
    std::vector<size_t> draws;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].call == Call::DrawIndexedPrimitive) draws.push_back(i);
    ASSERT_EQ(draws.size(), 2u) << "the pending batch, then the planes' quad";
    EXPECT_EQ(calls[draws[1]].args[5], 2) << "two triangles";
    EXPECT_EQ(calls[draws[1]].args[4], 6) << "after the pending rectangle's indices";
    uint32_t stageTexture[3] = {};
    // Textures for the quad must be set after the first draw and before the second; a later set on
    // the same stage replaces an earlier one, as on the device.
    for (size_t i = draws[0]; i < draws[1]; ++i)
        if (calls[i].call == Call::SetTexture && calls[i].args[0] < 3)
            stageTexture[calls[i].args[0]] = calls[i].object;
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(stageTexture[k], 0u) << "stage " << k;
    EXPECT_NE(stageTexture[0], stageTexture[1]);
    EXPECT_NE(stageTexture[1], stageTexture[2]);
    // The pending rectangle took vertices 0 to 3 and the quad 4 to 7, so nothing is left waiting.
    EXPECT_EQ(painter.batch_start_vertex(), 8u) << "the quad is drawn at once";

    // An untextured rectangle after the planes must make the painter take the three textures off
    // their stages again.
    painter.FillRoundedRect(r, 0, 0.0f, 0.0f, 0, 0xFF00FF00u);
    painter.EndFrame();
    EXPECT_EQ(backend_->CallsOf(Call::DrawIndexedPrimitive).size(), 3u);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(backend_->bound_texture(k), 0u) << "stage " << k;
    for (RscImage* image : images)
        RefCounted::Release(image);
}

// With a null device a whole frame, InvertRect included, must run without touching the device.
TEST(PainterWithoutDevice, DrawsNothingAndDoesNotFail) {
    FrontEndPainter painter(nullptr);
    painter.BeginFrame();
    painter.SetProjection(0.0f, 0.0f);
    const float r[4] = {0, 0, 10, 10};
    painter.FillRoundedRect(r, 15, 2.0f, 1.0f, 4, 0xFFFFFFFFu);
    painter.InvertRect(r, 0xFFFFFFFFu);
    painter.EndFrame();
    EXPECT_EQ(painter.next_vertex(), 0u);
}

}  // namespace
}  // namespace bm
