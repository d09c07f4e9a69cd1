#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/gfx/gl/gl_fixture.h"

namespace bm {
namespace {

using test::ColorDistance;
using test::GlDeviceTest;

uint16_t Half(float value) {
    // Exact for the values used here (powers of two and their sums).
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 127 + 15;
    const uint32_t mantissa = (bits >> 13) & 0x3FFu;
    if (value == 0.0f) return static_cast<uint16_t>(sign);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | mantissa);
}

// The suites run once more on another of Mesa's drivers (GALLIUM_DRIVER,
// see cmake/GlDriverRuns.cmake): that run counts only when the driver asked
// for is the one that draws.
TEST_F(GlDeviceTest, TheDriverAskedForIsTheOneThatDraws) {
    const GlBackendInfo* info = GetGlBackendInfo(device_->backend());
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->renderer.empty());
    const char* asked = std::getenv("GALLIUM_DRIVER");
    if (asked != nullptr && *asked != '\0') {
        EXPECT_NE(info->renderer.find(asked), std::string::npos) << info->renderer;
    }
}

TEST_F(GlDeviceTest, ClearPresentAndReadBack) {
    device_->ClearViewport(0, 0xFF336699u, 1.0f);
    std::vector<uint32_t> pixels = Read(device_->back_buffer());
    ASSERT_EQ(pixels.size(), kWidth * kHeight);
    EXPECT_EQ(pixels[0], 0xFF336699u);
    EXPECT_EQ(pixels.back(), 0xFF336699u);

    // A clear of part of the target, then present: the presented image is
    // what the front-buffer copy gives, top row first.
    device_->Clear(Viewport{0, 0, 16, 8, 0, 1}, 0, 0xFFFF0000u, 1.0f);
    device_->Present();
    RenderBackend* backend = device_->backend();
    SurfaceRef plain = backend->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFormat::A8R8G8B8);
    ASSERT_TRUE(backend->GetFrontBufferData(plain.get()));
    std::vector<uint32_t> front = Read(plain.get());
    EXPECT_EQ(front[0], 0xFFFF0000u);
    EXPECT_EQ(front[7 * kWidth + 15], 0xFFFF0000u);
    EXPECT_EQ(front[8 * kWidth + 15], 0xFF336699u);
    EXPECT_EQ(front[7 * kWidth + 16], 0xFF336699u);
    // The next frame draws into the other buffer.
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    ASSERT_TRUE(backend->GetFrontBufferData(plain.get()));
    EXPECT_EQ(Read(plain.get())[0], 0xFFFF0000u);
}

struct FormatCase {
    uint32_t code;
    std::vector<uint8_t> texel;  // one element: a pixel, or a whole 4x4 block
    uint32_t expected;           // ARGB as sampled
    int tolerance;
};

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) {
    return std::vector<uint8_t>(b);
}
template <typename T>
std::vector<uint8_t> Raw(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

std::vector<FormatCase> FormatCases() {
    return {
        {kFormatA8R8G8B8, Bytes({0x40, 0x80, 0xC0, 0x60}), 0x60C08040u, 0},
        {kFormatX8R8G8B8, Bytes({0x40, 0x80, 0xC0, 0x00}), 0xFFC08040u, 0},
        // R 1023, G 512, B 0, A 3.
        {kFormatA2B10G10R10, Raw<uint32_t>({1023u | (512u << 10) | (3u << 30)}), 0xFFFF8000u, 1},
        // R 31, G 0, B 16.
        {kFormatR5G6B5, Raw<uint16_t>({static_cast<uint16_t>((31u << 11) | 16u)}), 0xFFFF0084u, 1},
        {kFormatA1R5G5B5, Raw<uint16_t>({static_cast<uint16_t>(0x8000u | (31u << 5))}), 0xFF00FF00u, 0},
        {kFormatA1R5G5B5, Raw<uint16_t>({static_cast<uint16_t>(31u << 5)}), 0x0000FF00u, 0},
        {kFormatX1R5G5B5, Raw<uint16_t>({static_cast<uint16_t>(31u << 10)}), 0xFFFF0000u, 0},
        {kFormatL16, Raw<uint16_t>({0x8000}), 0xFF808080u, 1},
        {kFormatA8, Bytes({0x80}), 0x80000000u, 0},
        {kFormatL8, Bytes({0x40}), 0xFF404040u, 0},
        // One block: colour 0 red, colour 1 blue, every index 0.
        {kFormatDxt1, Bytes({0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}), 0xFFFF0000u, 0},
        // Alpha 0x80 for every pixel, then the same colour block.
        {kFormatDxt5, Bytes({0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}), 0x80FF0000u,
         0},
        {kFormatA16B16G16R16F, Raw<uint16_t>({Half(1.0f), Half(0.5f), Half(0.25f), Half(0.75f)}), 0xBFFF8040u,
         1},
        {kFormatA32B32G32R32F, Raw<float>({1.0f, 0.5f, 0.25f, 0.75f}), 0xBFFF8040u, 1},
        {kFormatG16R16F, Raw<uint16_t>({Half(0.5f), Half(1.0f)}), 0xFF80FFFFu, 1},
        {kFormatR16F, Raw<uint16_t>({Half(0.25f)}), 0xFF40FFFFu, 1},
        {kFormatR32F, Raw<float>({0.75f}), 0xFFBFFFFFu, 1},
        // sRGB reading: 0x80 reads as 55 in linear terms.
        {kFormatA8R8G8B8 | kFormatSrgbBit, Bytes({0x80, 0x80, 0x80, 0x80}), 0x80373737u, 1},
    };
}

// Draws each format's 4x4 texture over a 4x4 target with point sampling and
// reads the pixels back.
void RunFormatCases(GlDeviceTest* test, RenderDevice* device,
                    const std::function<void(float, float, float, float)>& draw,
                    const std::function<std::vector<uint32_t>(Texture*)>& read) {
    SamplerDesc pointDesc;
    pointDesc.filter = 0;
    SamplerState* point = device->CreateSamplerState(pointDesc);
    device->SetSamplerState(0, point);
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(testing::Message() << "format code 0x" << std::hex << c.code);
        const D3DFormat format = LookupD3DFormat(c.code);
        const LevelLayout layout = ComputeLevelLayout(format, 4, 4, 0);
        std::vector<uint8_t> image;
        for (uint32_t e = 0; e < layout.columns * layout.rows; ++e)
            image.insert(image.end(), c.texel.begin(), c.texel.end());
        ASSERT_EQ(image.size(), layout.size);
        TextureLevelData level{image.data(), static_cast<int32_t>(layout.pitch),
                               static_cast<uint32_t>(image.size())};
        Texture* texture = device->CreateTexture(4, 4, 1, c.code, ResourceUsage::Immutable, &level, 0);
        ASSERT_NE(texture, nullptr);
        Texture* target =
            device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
        RenderTarget* surface = target->GetRenderTargetSurface(0);
        device->PushRenderTarget(surface);
        device->ClearViewport(0, 0xFF0000FFu, 1.0f);
        device->SetTexture(0, texture);
        draw(-0.5f, -0.5f, 3.5f, 3.5f);
        device->PopRenderTarget();
        std::vector<uint32_t> pixels = read(target);
        ASSERT_EQ(pixels.size(), 16u);
        for (uint32_t p : pixels)
            EXPECT_LE(ColorDistance(p, c.expected), c.tolerance) << std::hex << p;
        device->SetTexture(0, nullptr);
        RefCounted::Release(surface);
        RefCounted::Release(target);
        RefCounted::Release(texture);
    }
    device->SetSamplerState(0, nullptr);
    RefCounted::Release(point);
    (void)test;
}

class GlFormatTest : public GlDeviceTest, public testing::WithParamInterface<int> {};

TEST_P(GlFormatTest, EveryFormatSamplesBackToItsColour) {
    GlBackendOptions options;
    options.allowS3tc = GetParam() == 0;  // 1: DXT decoded on the CPU
    options.allowSoftwareS3tc = GetParam() == 0;
    options.allowSrgbDecode = GetParam() == 0;
    MakeDevice(options);
    if (device_ == nullptr) return;
    CreatePrograms();
    SetPixelTransform(4, 4);
    RunFormatCases(
        this, device_, [this](float x0, float y0, float x1, float y1) { DrawTexturedQuad(x0, y0, x1, y1); },
        [this](Texture* t) { return ReadTexture(t); });
}

// A DXT1 16x16 texture with all five levels, each one solid colour, drawn
// with point sampling over 2x2 and 1x1 pixels: the 2x2 and 1x1 levels come
// back in their own colours, not black.
TEST_P(GlFormatTest, SmallestDxtLevelsSampleTheirOwnColours) {
    GlBackendOptions options;
    options.allowS3tc = GetParam() == 0;  // 1: DXT decoded on the CPU
    options.allowSoftwareS3tc = GetParam() == 0;
    MakeDevice(options);
    if (device_ == nullptr) return;
    CreatePrograms();
    // Level colours as RGB565 (colour 0 of every block, all indices 0) and
    // as the ARGB they read back as.
    const uint16_t colors565[5] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFE0};
    const uint32_t colors[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFFFF00u};
    std::vector<std::vector<uint8_t>> storage;
    std::vector<TextureLevelData> levels;
    for (uint32_t level = 0; level < 5; ++level) {
        const LevelLayout layout = ComputeLevelLayout(D3DFormat::Dxt1, 16, 16, level);
        std::vector<uint8_t>& bytes = storage.emplace_back();
        for (uint32_t block = 0; block < layout.columns * layout.rows; ++block) {
            bytes.push_back(static_cast<uint8_t>(colors565[level] & 0xFF));
            bytes.push_back(static_cast<uint8_t>(colors565[level] >> 8));
            bytes.insert(bytes.end(), 6, 0);
        }
        levels.push_back({nullptr, static_cast<int32_t>(layout.pitch), static_cast<uint32_t>(bytes.size())});
    }
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i].data = storage[i].data();
    Texture* texture =
        device_->CreateTexture(16, 16, 5, kFormatDxt1, ResourceUsage::Immutable, levels.data(), 0);
    ASSERT_NE(texture, nullptr);

    SamplerDesc pointDesc;
    pointDesc.filter = 0;  // point filters, nearest level
    SamplerState* point = device_->CreateSamplerState(pointDesc);
    device_->SetSamplerState(0, point);
    device_->SetTexture(0, texture);
    for (const uint32_t edge : {16u, 2u, 1u}) {
        SCOPED_TRACE(testing::Message() << edge << " x " << edge << " pixels");
        Target t = PushTarget(edge, edge);
        SetPixelTransform(edge, edge);
        device_->ClearViewport(0, 0xFF808080u, 1.0f);
        DrawTexturedQuad(-0.5f, -0.5f, static_cast<float>(edge) - 0.5f, static_cast<float>(edge) - 0.5f);
        device_->PopRenderTarget();
        // 16 texels over 16, 2 and 1 pixels: levels 0, 3 and 4.
        const uint32_t expected = colors[edge == 16 ? 0 : edge == 2 ? 3 : 4];
        for (uint32_t p : ReadTexture(t.texture))
            EXPECT_LE(ColorDistance(p, expected), 8) << std::hex << p;
        RefCounted::Release(t.target);
        RefCounted::Release(t.texture);
    }
    device_->SetTexture(0, nullptr);
    device_->SetSamplerState(0, nullptr);
    RefCounted::Release(point);
    RefCounted::Release(texture);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GlFormatTest, testing::Values(0, 1));

TEST_F(GlDeviceTest, TextureRowZeroIsTheTopAndMipLevelsNeverSampleBlack) {
    CreatePrograms();
    // 2x2: top row red, green; bottom row blue, white. One level only, with
    // the default trilinear sampler: the texture must not be incomplete.
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    TextureLevelData level{texels, 8, sizeof(texels)};
    Texture* texture = device_->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    Target t = PushTarget(2, 2);
    SetPixelTransform(2, 2);
    device_->SetTexture(0, texture);
    DrawTexturedQuad(-0.5f, -0.5f, 1.5f, 1.5f);
    device_->PopRenderTarget();
    std::vector<uint32_t> pixels = ReadTexture(t.texture);
    EXPECT_EQ(pixels, std::vector<uint32_t>(texels, texels + 4));
    device_->SetTexture(0, nullptr);
    RefCounted::Release(t.target);
    RefCounted::Release(t.texture);
    RefCounted::Release(texture);
}

// A four-sample request gets four samples where the driver has them, the
// most it has where it has fewer, and a plain surface where it has none;
// either way the picture reaches the texture when the target is left.
TEST_F(GlDeviceTest, MultisampledTargetResolvesIntoItsTexture) {
    CreatePrograms();
    const int most = GetGlBackendInfo(device_->backend())->maxSamples;
    const uint32_t samples = most >= 4 ? 4u : most >= 2 ? static_cast<uint32_t>(most) : 0u;
    Texture* texture =
        device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 2);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->multisampled_surface(), nullptr);
    EXPECT_EQ(texture->multisampled_surface()->desc().samples, samples);
    RenderTarget* target = texture->GetRenderTargetSurface(0);
    device_->PushRenderTarget(target);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(16, 16);
    // A triangle over the upper-left half: its slanted edge is antialiased.
    const ColoredVertex tri[3] = {{-0.5f, -0.5f, 0.5f, 0xFFFFFFFFu},
                                  {15.5f, -0.5f, 0.5f, 0xFFFFFFFFu},
                                  {-0.5f, 15.5f, 0.5f, 0xFFFFFFFFu}};
    DrawColored(tri, 1);
    device_->PopRenderTarget();  // resolves
    std::vector<uint32_t> pixels = ReadTexture(texture);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[15 * 16 + 15], 0xFF000000u);
    int partial = 0;
    for (uint32_t p : pixels) {
        const uint32_t red = (p >> 16) & 0xFFu;
        if (red != 0 && red != 255) ++partial;
    }
    if (samples > 1) {
        EXPECT_GT(partial, 0) << "the edge should mix samples";
    } else {
        EXPECT_EQ(partial, 0) << "one sample a pixel leaves no mixed edge";
    }
    // An eight-sample request maps down to what the driver has.
    Texture* eight =
        device_->CreateTexture(8, 8, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 4);
    ASSERT_NE(eight, nullptr);
    EXPECT_LE(eight->multisampled_surface()->desc().samples,
              static_cast<uint32_t>(GetGlBackendInfo(device_->backend())->maxSamples));
    RefCounted::Release(eight);
    RefCounted::Release(target);
    RefCounted::Release(texture);
}

TEST_F(GlDeviceTest, ResourcesMadeOnAnotherThreadDrawOnTheMainThread) {
    CreatePrograms();
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    Texture* texture = nullptr;
    std::thread loader([&] {
        const TexturedVertex v[4] = {{-0.5f, -0.5f, 0.5f, 0, 0},
                                     {7.5f, -0.5f, 0.5f, 1, 0},
                                     {7.5f, 7.5f, 0.5f, 1, 1},
                                     {-0.5f, 7.5f, 0.5f, 0, 1}};
        const uint16_t i[6] = {0, 1, 3, 1, 2, 3};
        vertices = device_->CreateVertexBuffer(ResourceUsage::Immutable, v, sizeof(v));
        indices = device_->CreateIndexBuffer(false, ResourceUsage::Managed, i, sizeof(i));
        const uint32_t texels[4] = {0xFF10A020u, 0xFF10A020u, 0xFF10A020u, 0xFF10A020u};
        TextureLevelData level{texels, 8, sizeof(texels)};
        texture = device_->CreateTexture(2, 2, 2, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
        LockedRect locked = texture->Lock();
        for (int row = 0; row < 2; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + row * locked.pitch, texels, 8);
        texture->Unlock();
        (void)level;
    });
    loader.join();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    ASSERT_NE(texture, nullptr);

    Target t = PushTarget(8, 8);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(8, 8);
    device_->SetTexture(0, texture);
    device_->SetVertexDeclaration(programs_.texturedLayout);
    device_->SetVertexShader(programs_.texturedVertex);
    device_->SetPixelShader(programs_.texturedPixel);
    device_->SetStreamSource(0, vertices, sizeof(TexturedVertex));
    device_->SetIndexBuffer(indices);
    SamplerDesc point;
    point.filter = 0;
    SamplerState* sampler = device_->CreateSamplerState(point);
    device_->SetSamplerState(0, sampler);
    device_->DrawIndexed(0, 0, 2, 0, 4);
    device_->PopRenderTarget();
    std::vector<uint32_t> pixels = ReadTexture(t.texture);
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0xFF10A020u);

    // Releasing on another thread queues the GL deletion for this one.
    device_->UnbindAll();
    std::thread releaser([&] {
        RefCounted::Release(vertices);
        RefCounted::Release(indices);
        RefCounted::Release(texture);
    });
    releaser.join();
    EXPECT_EQ(CheckGlErrors(device_->backend()), 0u);
    RefCounted::Release(sampler);
    RefCounted::Release(t.target);
    RefCounted::Release(t.texture);
}

}  // namespace
}  // namespace bm

namespace bm {
namespace {

// The GL side of the loader test: objects are made in system memory on the
// loading thread, their GL objects on the main thread, and releases from
// the loading thread are queued for the main thread.
TEST_F(GlDeviceTest, LoaderThreadCreatesAndReleasesWhileTheMainThreadResetsAndPresents) {
    std::atomic<bool> done{false};
    std::atomic<int> made{0};
    std::thread loader([&] {
        std::array<RefCounted*, 16> held{};
        static const uint8_t bytes[4 * 4 * 4] = {9};
        const TextureLevelData level{bytes, 16, sizeof(bytes)};
        for (int i = 0; i < 10000; ++i) {
            RefCounted*& slot = held[static_cast<size_t>(i) % held.size()];
            RefCounted::Release(slot);
            switch (i % 4) {
                case 0:
                    slot = device_->CreateVertexBuffer(ResourceUsage::Immutable, bytes, sizeof(bytes));
                    break;
                case 1:
                    slot =
                        device_->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
                    break;
                case 2:
                    slot =
                        device_->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Dynamic, &level, 0);
                    break;
                default:
                    slot = device_->CreateTexture(8, 8, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget,
                                                  nullptr, 0);
                    break;
            }
            if (slot != nullptr) made.fetch_add(1);
        }
        for (RefCounted*& slot : held)
            ReleaseAndClear(slot);
        done = true;
    });
    while (!done.load()) {
        EXPECT_TRUE(device_->Reset(nullptr));
        device_->ClearViewport(0, 0xFF000000u, 1.0f);
        device_->Present();
    }
    loader.join();
    EXPECT_EQ(made.load(), 10000);
    device_->Present();
    EXPECT_EQ(CheckGlErrors(device_->backend()), 0u);
}

}  // namespace
}  // namespace bm

namespace bm {
namespace {

// The window's pixels as ARGB words, rows from the top.
std::vector<uint32_t> ReadWindow(uint32_t width, uint32_t height) {
    std::vector<uint32_t> bottomUp(static_cast<size_t>(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                 bottomUp.data());
    std::vector<uint32_t> rows(bottomUp.size());
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&rows[static_cast<size_t>(y) * width],
                    &bottomUp[static_cast<size_t>(height - 1 - y) * width], width * 4);
    return rows;
}

// A frame that is nothing but one clear of the whole back buffer is shown by
// clearing the window instead of copying the buffer to it; every other frame
// is copied. Either way the window shows the presented image, frame after
// frame, whichever of the two back buffers each frame used.
// A whole clear of a back buffer that has no storage yet is made when the
// buffer first gets its storage: every first use after it finds the clear's
// colour under what it does.
TEST_F(GlDeviceTest, AWholeClearOfABackBufferNotMadeYetIsThereAtItsFirstUse) {
    const uint32_t cleared = 0xFF336699u;
    const uint32_t other = 0xFFFF8000u;
    struct Case {
        const char* what;
        // Uses the back buffer after its whole clear; the pixels it shows then.
        std::function<std::vector<uint32_t>()> use;
        uint32_t inside;   // the colour of the pixels the quad or the part covers
        uint32_t outside;  // and of the others
    };
    const Case cases[] = {
        {"a quad drawn into it",
         [&] {
             SetPixelTransform(kWidth, kHeight);
             // Edges between pixel centres (which lie on whole coordinates):
             // a centre on an edge falls to either side, as the driver
             // chooses.
             DrawColoredQuad(7.5f, 7.5f, 23.5f, 39.5f, other);
             return Read(device_->back_buffer());
         },
         other, cleared},
        {"a part cleared",
         [&] {
             device_->Clear(Viewport{8, 8, 16, 32, 0, 1}, 0, other, 1.0f);
             return Read(device_->back_buffer());
         },
         other, cleared},
        {"read as it is", [&] { return Read(device_->back_buffer()); }, cleared, cleared},
        {"copied into another target",
         [&] {
             Target target = PushTarget(kWidth, kHeight);
             device_->PopRenderTarget();
             EXPECT_TRUE(device_->backend()->StretchRect(device_->back_buffer()->backend_surface().get(),
                                                         nullptr, target.target->backend_surface().get(),
                                                         nullptr));
             std::vector<uint32_t> pixels = Read(target.target);
             RefCounted::Release(target.target);
             RefCounted::Release(target.texture);
             return pixels;
         },
         cleared, cleared},
        {"presented and read from the front",
         [&] {
             device_->Present();
             SurfaceRef plain =
                 device_->backend()->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFormat::A8R8G8B8);
             EXPECT_TRUE(device_->backend()->GetFrontBufferData(plain.get()));
             return Read(plain.get());
         },
         cleared, cleared},
        {"cleared whole once more, then read",
         [&] {
             device_->ClearViewport(0, other, 1.0f);
             return Read(device_->back_buffer());
         },
         other, other},
    };
    for (const Case& c : cases) {
        MakeDevice(GlBackendOptions{});
        CreatePrograms();
        const GlBackendStats& stats = *GetGlBackendStats(device_->backend());
        device_->ClearViewport(0, cleared, 1.0f);
        EXPECT_EQ(stats.renderbuffersMade, 0u) << c.what << ": the clear waits for the buffer";
        const std::vector<uint32_t> pixels = c.use();
        ASSERT_EQ(pixels.size(), kWidth * kHeight) << c.what;
        size_t wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const bool inside = x >= 8 && x < 24 && y >= 8 && y < 40;
                wrong += pixels[y * kWidth + x] != (inside ? c.inside : c.outside) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.what << ": first pixel " << std::hex << pixels[0];
    }
}

// A buffer's system copy reads as zeros until it is written, also where the
// memory it gets was used and freed before.
TEST_F(GlDeviceTest, ABuffersCopyReadsAsZerosUntilWritten) {
    struct Case {
        const char* what;
        bool index;
        ResourceUsage kind;
        uint32_t size;
    };
    const Case cases[] = {
        {"a dynamic vertex buffer", false, ResourceUsage::Dynamic, 48u << 10},
        {"a point-sprite vertex buffer", false, ResourceUsage::PointSprites, 40u << 10},
        {"a dynamic index buffer", true, ResourceUsage::Dynamic, 32u << 10},
        {"a large dynamic vertex buffer", false, ResourceUsage::Dynamic, 1u << 20},
    };
    for (const Case& c : cases) {
        // Leave freed memory of that size behind, full of other bytes.
        for (int i = 0; i < 4; ++i) {
            void* used = std::malloc(c.size);
            ASSERT_NE(used, nullptr);
            std::memset(used, 0xAB, c.size);
            std::free(used);
        }
        VertexBuffer* vertices = c.index ? nullptr : device_->CreateVertexBuffer(c.kind, nullptr, c.size);
        IndexBuffer* indices = c.index ? device_->CreateIndexBuffer(false, c.kind, nullptr, c.size) : nullptr;
        ASSERT_TRUE(vertices != nullptr || indices != nullptr) << c.what;
        auto* bytes = static_cast<uint8_t*>(c.index ? indices->Lock(kLockModeDiscard)
                                                    : vertices->Lock(kLockModeDiscard));
        ASSERT_NE(bytes, nullptr) << c.what;
        size_t nonZero = 0;
        for (uint32_t i = 0; i < c.size; ++i)
            nonZero += bytes[i] != 0 ? 1 : 0;
        EXPECT_EQ(nonZero, 0u) << c.what;
        std::memset(bytes, 0x5A, 16);
        if (c.index) {
            indices->Unlock();
        } else {
            vertices->Unlock();
        }
        bytes = static_cast<uint8_t*>(c.index ? indices->Lock(kLockModeNoOverwrite)
                                              : vertices->Lock(kLockModeNoOverwrite));
        ASSERT_NE(bytes, nullptr) << c.what;
        EXPECT_EQ(bytes[15], 0x5A) << c.what << ": what was written stays";
        EXPECT_EQ(bytes[16], 0) << c.what;
        if (c.index) {
            indices->Unlock();
            RefCounted::Release(indices);
        } else {
            vertices->Unlock();
            RefCounted::Release(vertices);
        }
    }
}

// Draws from memory copy into rings that the first such draw makes: an
// indexed one first, then one larger than a ring's first storage, then a
// small one again; each draws its own quad.
TEST_F(GlDeviceTest, DrawsFromMemoryFromTheFirstOnAndBeyondTheRingsFirstSize) {
    CreatePrograms();
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(kWidth, kHeight);
    const uint32_t red = 0xFFFF0000u;
    const uint32_t green = 0xFF00FF00u;
    const uint32_t blue = 0xFF0000FFu;
    const ColoredVertex corners[4] = {
        {0, 0, 0.5f, red}, {16, 0, 0.5f, red}, {16, 16, 0.5f, red}, {0, 16, 0.5f, red}};
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    device_->SetVertexDeclaration(programs_.coloredLayout);
    device_->SetVertexShader(programs_.coloredVertex);
    device_->SetPixelShader(programs_.coloredPixel);
    device_->DrawIndexedUserPrimitives(2, quad, corners, sizeof(ColoredVertex), 4);
    // 5 MB of vertices: one quad, then triangles of no area.
    std::vector<ColoredVertex> many((5u << 20) / sizeof(ColoredVertex) / 3 * 3, ColoredVertex{0, 0, 0.5f, 0});
    const ColoredVertex q[6] = {{32, 0, 0.5f, green}, {48, 0, 0.5f, green},  {32, 16, 0.5f, green},
                                {48, 0, 0.5f, green}, {48, 16, 0.5f, green}, {32, 16, 0.5f, green}};
    std::copy(std::begin(q), std::end(q), many.begin());
    DrawColored(many.data(), static_cast<uint32_t>(many.size() / 3));
    DrawColoredQuad(0, 32, 16, 48, blue);
    const std::vector<uint32_t> pixels = Read(device_->back_buffer());
    ASSERT_EQ(pixels.size(), kWidth * kHeight);
    EXPECT_EQ(pixels[8 * kWidth + 8], red);
    EXPECT_EQ(pixels[8 * kWidth + 40], green);
    EXPECT_EQ(pixels[40 * kWidth + 8], blue);
    EXPECT_EQ(pixels[40 * kWidth + 40], 0xFF000000u);
}

// A full-screen device on a window that keeps its size (no window manager
// to honour the request; here SDL's offscreen window, whose surface keeps the
// size it was made with while SDL reports the screen's): the frame fills the
// window's real drawable, not the bottom-left of the size SDL reports.
TEST_F(GlDeviceTest, AFullScreenWindowThatKeepsItsSizeShowsTheWholeFrame) {
    if (device_ != nullptr) RefCounted::Release(device_);
    device_ = nullptr;
    // Shown, as the game's window is: a hidden window goes full screen only
    // when it is shown.
    SDL_ShowWindow(window_->window());
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window(), GlBackendOptions{});
    ASSERT_NE(backend, nullptr);
    DisplaySettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fullscreen = 1;
    device_ = RenderDevice::Create(settings, std::move(backend));
    ASSERT_NE(device_, nullptr);
    // The left half red, the right half blue.
    device_->ClearViewport(0, 0xFF0000FFu, 1.0f);
    const Viewport whole = device_->GetViewport();
    device_->SetViewport(Viewport{0, 0, kWidth / 2, kHeight, 0, 1});
    device_->ClearViewport(0, 0xFFFF0000u, 1.0f);
    device_->SetViewport(whole);
    device_->Present();
    int reportedWidth = 0;
    int reportedHeight = 0;
    SDL_GL_GetDrawableSize(window_->window(), &reportedWidth, &reportedHeight);
    EXPECT_GT(reportedWidth, static_cast<int>(kWidth)) << "SDL reports the screen's size";
    const std::vector<uint32_t> window = ReadWindow(kWidth, kHeight);
    const auto at = [&](uint32_t x, uint32_t y) {
        return window[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFFu;
    };
    EXPECT_EQ(at(4, 4), 0xFF0000u);
    EXPECT_EQ(at(4, kHeight - 5), 0xFF0000u);
    EXPECT_EQ(at(kWidth - 5, 4), 0x0000FFu) << "the right half reaches the window's right edge";
    EXPECT_EQ(at(kWidth - 5, kHeight - 5), 0x0000FFu);
}

TEST_F(GlDeviceTest, AFrameThatIsOneWholeClearIsShownByClearingTheWindow) {
    CreatePrograms();
    RenderBackend* backend = device_->backend();
    const GlBackendStats& stats = *GetGlBackendStats(backend);
    struct Frame {
        const char* what;
        std::function<void()> draw;
        bool clearsTheWindow;
    };
    const std::vector<Frame> frames = {
        {"a whole clear", [&] { device_->ClearViewport(0, 0xFF336699u, 1.0f); }, true},
        {"a whole clear and a quad",
         [&] {
             device_->ClearViewport(0, 0xFF000000u, 1.0f);
             SetPixelTransform(kWidth, kHeight);
             DrawColoredQuad(8, 8, 24, 40, 0xFF20C040u);
         },
         false},
        {"another whole clear", [&] { device_->ClearViewport(0, 0x80FF8000u, 1.0f); }, true},
        {"a whole clear, then a part cleared",
         [&] {
             device_->ClearViewport(0, 0xFF336699u, 1.0f);
             device_->Clear(Viewport{0, 0, 16, 8, 0, 1}, 0, 0xFFFF0000u, 1.0f);
         },
         false},
        {"a whole clear of the other buffer", [&] { device_->ClearViewport(0, 0xFF102030u, 1.0f); }, true},
        {"a clear of a smaller viewport",
         [&] {
             const Viewport whole = device_->GetViewport();
             device_->SetViewport(Viewport{4, 4, kWidth - 8, kHeight - 8, 0, 1});
             device_->ClearViewport(0, 0xFF00FF00u, 1.0f);
             device_->SetViewport(whole);
         },
         false},
        {"a whole clear, then a copy into the buffer",
         [&] {
             device_->ClearViewport(0, 0xFF0000FFu, 1.0f);
             Target target = PushTarget(kWidth, kHeight);
             device_->ClearViewport(0, 0xFFFFFF00u, 1.0f);
             device_->PopRenderTarget();
             const Rect part{0, 0, 32, 16};
             EXPECT_TRUE(backend->StretchRect(target.target->backend_surface().get(), &part,
                                              device_->back_buffer()->backend_surface().get(), &part));
             RefCounted::Release(target.target);
             RefCounted::Release(target.texture);
         },
         false},
        {"a whole clear after copies", [&] { device_->ClearViewport(0, 0xFFFFFFFFu, 1.0f); }, true},
    };
    SurfaceRef plain = backend->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFormat::A8R8G8B8);
    for (const Frame& frame : frames) {
        const uint64_t clears = stats.presentClears;
        const uint64_t copies = stats.presentCopies;
        frame.draw();
        device_->Present();
        EXPECT_EQ(stats.presentClears - clears, frame.clearsTheWindow ? 1u : 0u) << frame.what;
        EXPECT_EQ(stats.presentCopies - copies, frame.clearsTheWindow ? 0u : 1u) << frame.what;
        ASSERT_TRUE(backend->GetFrontBufferData(plain.get()));
        const std::vector<uint32_t> presented = Read(plain.get());
        const std::vector<uint32_t> window = ReadWindow(kWidth, kHeight);
        ASSERT_EQ(window.size(), presented.size());
        size_t differing = 0;
        for (size_t i = 0; i < window.size(); ++i)
            differing += ((window[i] ^ presented[i]) & 0xFFFFFFu) != 0 ? 1 : 0;  // the window may lack alpha
        EXPECT_EQ(differing, 0u) << frame.what << ": first pixel " << std::hex << window[0] << " against "
                                 << presented[0];
    }
}

}  // namespace
}  // namespace bm
