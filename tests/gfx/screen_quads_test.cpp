#include "gfx/screen_quads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/builtin_programs.h"
#include "gfx/recording/recording_backend.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

// The screen quad of the post passes: position, colour, two texture
// coordinates.
struct QuadVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
constexpr DeclElement kQuadElements[] = {
    {0, 0, DeclType::Float3, DeclUsage::Position, 0},
    {0, 12, DeclType::D3DColor, DeclUsage::Color, 0},
    {0, 16, DeclType::Float2, DeclUsage::TexCoord, 0},
};

// Device pixels (x right, y down, centres on whole numbers) to clip space
// of a viewport of w x h.
float ClipX(double x, uint32_t w) {
    return static_cast<float>(x / w * 2.0 - 1.0);
}
float ClipY(double y, uint32_t h) {
    return static_cast<float>(1.0 - y / h * 2.0);
}
double PixelX(float x, uint32_t w) {
    return (static_cast<double>(x) + 1.0) * 0.5 * w;
}
double PixelY(float y, uint32_t h) {
    return (1.0 - static_cast<double>(y)) * 0.5 * h;
}

// A strip from (x0, y0) to (x1, y1) in pixels; u, v run over the quad with
// the pixel position (u = x / 8, v = y / 4) and the colour's red byte with x.
std::vector<QuadVertex> Strip(double x0, double y0, double x1, double y1, uint32_t w, uint32_t h) {
    auto vertex = [&](double x, double y) {
        const auto red = static_cast<uint32_t>(std::lround(x * 10.0 + 100.0));
        return QuadVertex{ClipX(x, w),
                          ClipY(y, h),
                          0.5f,
                          0xFF000000u | (red << 16),
                          static_cast<float>(x / 8.0),
                          static_cast<float>(y / 4.0)};
    };
    return {vertex(x0, y0), vertex(x1, y0), vertex(x0, y1), vertex(x1, y1)};
}

bool Place(std::vector<QuadVertex>* quad, const Viewport& viewport) {
    return PlaceScreenQuad(reinterpret_cast<uint8_t*>(quad->data()), sizeof(QuadVertex), kQuadElements,
                           viewport);
}

TEST(ScreenQuads, EachEdgeMovesToTheBoundaryBeforeTheFirstCentreItCovers) {
    struct Case {
        double from, to;  // an edge in pixels
        double placed;
    };
    const Case cases[] = {
        {0.0, 0.0, -0.5},    {2.0, 2.0, 1.5},  // on a centre: covers it (left, top) or stops before it
        {0.3, 0.3, 0.5},     {2.7, 2.7, 2.5},  // between centres: the next boundary up
        {-1.2, -1.2, -1.5},  {0.5, 0.5, 0.5},  // a boundary stays
        {1.999, 1.999, 1.5}, {3.0000019, 3.0000019, 2.5},  // a hair off a centre counts as on it
        {1.99, 1.99, 1.5},   {2.01, 2.01, 2.5},            // more than a sub-pixel step is not
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<double>(FirstCoveredCentre(c.from)) - 0.5, c.placed) << c.from;
        // The same edge as the right or bottom one of a quad from -10.
        std::vector<QuadVertex> quad = Strip(-10.0, -10.0, c.to, c.to, 8, 4);
        ASSERT_TRUE(Place(&quad, Viewport{0, 0, 8, 4, 0.0f, 1.0f}));
        EXPECT_NEAR(PixelX(quad[1].x, 8), c.placed, 1e-5) << c.to;
        EXPECT_NEAR(PixelY(quad[2].y, 4), c.placed, 1e-5) << c.to;
    }
}

// Moved, the quad still gives every covered pixel centre the values it had
// there: texture coordinates and colours are extended along.
TEST(ScreenQuads, ThePlacedQuadKeepsTheValuesAtEveryCoveredCentre) {
    const std::vector<QuadVertex> given = Strip(0.0, 0.0, 8.0, 4.0, 8, 4);
    std::vector<QuadVertex> quad = given;
    ASSERT_TRUE(Place(&quad, Viewport{0, 0, 8, 4, 0.0f, 1.0f}));
    // The whole viewport: its edges on the outer pixel boundaries.
    EXPECT_NEAR(PixelX(quad[0].x, 8), -0.5, 1e-6);
    EXPECT_NEAR(PixelX(quad[1].x, 8), 7.5, 1e-6);
    EXPECT_NEAR(PixelY(quad[0].y, 4), -0.5, 1e-6);
    EXPECT_NEAR(PixelY(quad[2].y, 4), 3.5, 1e-6);
    EXPECT_EQ(quad[0].z, 0.5f);
    const double left = PixelX(quad[0].x, 8);
    const double right = PixelX(quad[1].x, 8);
    const double top = PixelY(quad[0].y, 4);
    const double bottom = PixelY(quad[2].y, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const double s = (x - left) / (right - left);
            const double t = (y - top) / (bottom - top);
            const double u0 = static_cast<double>(quad[0].u);
            const double v0 = static_cast<double>(quad[0].v);
            const double u = u0 + s * (static_cast<double>(quad[1].u) - u0);
            const double v = v0 + t * (static_cast<double>(quad[2].v) - v0);
            EXPECT_NEAR(u, x / 8.0, 1e-6) << x << "," << y;
            EXPECT_NEAR(v, y / 4.0, 1e-6) << x << "," << y;
        }
    }
    // Red runs 100 + 10 x: 95 at the placed left edge, 175 at the right.
    EXPECT_EQ((quad[0].color >> 16) & 0xFFu, 95u);
    EXPECT_EQ((quad[1].color >> 16) & 0xFFu, 175u);
    EXPECT_EQ(quad[0].color >> 24, 0xFFu);
}

// Fans and strips list the corners in other orders; a viewport away from the
// target's corner measures from its own.
TEST(ScreenQuads, AnyCornerOrderAndTheViewportsOwnPixels) {
    std::vector<QuadVertex> strip = Strip(0.0, 0.0, 4.0, 2.0, 4, 2);
    const std::vector<QuadVertex> fan = {strip[2], strip[0], strip[1], strip[3]};
    std::vector<QuadVertex> placed = fan;
    ASSERT_TRUE(Place(&placed, Viewport{100, 50, 4, 2, 0.0f, 1.0f}));
    EXPECT_NEAR(PixelX(placed[0].x, 4), -0.5, 1e-6);  // bottom left
    EXPECT_NEAR(PixelY(placed[0].y, 2), 1.5, 1e-6);
    EXPECT_NEAR(PixelX(placed[2].x, 4), 3.5, 1e-6);  // top right
    EXPECT_NEAR(PixelY(placed[2].y, 2), -0.5, 1e-6);
    EXPECT_NEAR(placed[1].u, -0.5 / 8.0, 1e-6);
    EXPECT_NEAR(placed[3].v, 1.5 / 4.0, 1e-6);
}

// Anything that is not such a quad is drawn as it was given.
TEST(ScreenQuads, WhatIsNoAxisAlignedQuadStaysAsGiven) {
    const Viewport viewport{0, 0, 8, 4, 0.0f, 1.0f};
    std::vector<std::vector<QuadVertex>> cases;
    std::vector<QuadVertex> turned = Strip(0.0, 0.0, 8.0, 4.0, 8, 4);
    turned[1].y = ClipY(0.5, 4);
    cases.push_back(turned);
    std::vector<QuadVertex> twice = Strip(0.0, 0.0, 8.0, 4.0, 8, 4);
    twice[3] = twice[0];
    cases.push_back(twice);
    cases.push_back(Strip(2.0, 0.0, 2.0, 4.0, 8, 4));  // no width
    std::vector<QuadVertex> notANumber = Strip(0.0, 0.0, 8.0, 4.0, 8, 4);
    notANumber[2].x = std::nanf("");
    cases.push_back(notANumber);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<QuadVertex> quad = cases[i];
        EXPECT_FALSE(Place(&quad, viewport)) << i;
        EXPECT_EQ(std::memcmp(quad.data(), cases[i].data(), sizeof(QuadVertex) * 4), 0) << i;
    }
    std::vector<QuadVertex> quad = Strip(0.0, 0.0, 8.0, 4.0, 8, 4);
    EXPECT_FALSE(Place(&quad, Viewport{0, 0, 0, 4, 0.0f, 1.0f}));
    constexpr DeclElement kNoPosition[] = {{0, 16, DeclType::Float2, DeclUsage::TexCoord, 0}};
    EXPECT_FALSE(
        PlaceScreenQuad(reinterpret_cast<uint8_t*>(quad.data()), sizeof(QuadVertex), kNoPosition, viewport));
    // A position with w other than 1 is no screen quad either.
    struct Homogeneous {
        float x, y, z, w;
    };
    constexpr DeclElement kFourFloats[] = {{0, 0, DeclType::Float4, DeclUsage::Position, 0}};
    Homogeneous h[4] = {{-1, 1, 0, 2}, {1, 1, 0, 2}, {-1, -1, 0, 2}, {1, -1, 0, 2}};
    EXPECT_FALSE(PlaceScreenQuad(reinterpret_cast<uint8_t*>(h), sizeof(Homogeneous), kFourFloats, viewport));
    EXPECT_EQ(h[0].x, -1.0f);
}

// The device places the quad on the viewport it draws with.
class ScreenQuadDeviceTest : public test::RecordingDeviceTest {};

TEST_F(ScreenQuadDeviceTest, DrawScreenQuadDrawsTwoTrianglesFromMemory) {
    VertexDeclaration* declaration = device_->CreateVertexDeclaration(kTexturedVertexElements);
    ASSERT_NE(declaration, nullptr);
    device_->SetVertexDeclaration(declaration);
    struct Textured {
        float x, y, z, u, v;
    };
    const Textured fan[4] = {{-1, -1, 0, 0, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
    backend_->ClearCalls();
    device_->DrawScreenQuad(2, fan, sizeof(Textured));
    const auto draws = backend_->CallsOf(Call::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], static_cast<int64_t>(PrimitiveType::TriangleFan));
    EXPECT_EQ(draws[0].args[1], 2);
    EXPECT_EQ(draws[0].args[2], static_cast<int64_t>(sizeof(Textured)));
    EXPECT_TRUE(device_->render_target_written());
    EXPECT_EQ(fan[0].x, -1.0f);  // the caller's vertices stay as they were
    device_->SetVertexDeclaration(nullptr);
    RefCounted::Release(declaration);
}

}  // namespace
}  // namespace bm
