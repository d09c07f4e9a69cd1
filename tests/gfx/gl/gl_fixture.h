/*
 * Gives each test a fresh render device on a hidden window, then lets it draw simple geometry and
 * compare the resulting pixels. MakeDevice builds window, backend and device in that order, and
 * TearDown takes them apart in reverse. The draw helpers use the layouts and shaders in programs_,
 * so CreatePrograms has to run before them. A typical test pushes a target, sets the pixel
 * transform, draws, reads the pixels back and pops the target.
 */
#pragma once
// A render device on the OpenGL backend with a hidden window, and helpers
// that draw through the device layer and read pixels back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/builtin_programs.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/render_device.h"

namespace bm::test {

class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 64;

    void SetUp() override { MakeDevice(GlBackendOptions{}); }
    // Programs go first, while the device still exists, and the window goes last. The GL error
    // check needs the live backend, so it comes before the device is released. device_ is null
    // here when MakeDevice skipped.
    void TearDown() override {
        ReleasePrograms();
        if (device_ != nullptr) {
            EXPECT_EQ(CheckGlErrors(device_->backend()), 0u);
            RefCounted::Release(device_);
        }
        device_ = nullptr;
        window_.reset();
    }

    // Replaces any current device and window, so a test can call it again with other options or
    // another size. GTEST_SKIP and ASSERT_NE return only from this function, leaving device_ null;
    // a test that calls it directly carries on after the call.
    void MakeDevice(const GlBackendOptions& options, uint32_t width = kWidth, uint32_t height = kHeight) {
        if (device_ != nullptr) RefCounted::Release(device_);
        device_ = nullptr;
        window_.reset();
        window_ = GlWindow::Create(static_cast<int>(width), static_cast<int>(height));
        if (!window_) GTEST_SKIP() << "no SDL video";
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window(), options);
        if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
        DisplaySettings settings;
        settings.width = width;
        settings.height = height;
        // The device takes over the backend here; later code reaches it through
        // device_->backend().
        device_ = RenderDevice::Create(settings, std::move(backend));
        ASSERT_NE(device_, nullptr);
    }

    // Pixels of a target as ARGB words, rows from the top.
    std::vector<uint32_t> Read(RenderTarget* target) { return Read(target->backend_surface().get()); }
    std::vector<uint32_t> Read(BackendSurface* surface) {
        // Pending device state is committed before the read, which goes straight to the backend
        // and bypasses the device layer.
        device_->CommitState();
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadSurfacePixels(device_->backend(), surface, &bytes));
        std::vector<uint32_t> words(bytes.size() / 4);
        for (size_t i = 0; i < words.size(); ++i) {
            // Bytes arrive blue first, so 10 20 30 FF in hex becomes 0xFF302010.
            words[i] = static_cast<uint32_t>(bytes[i * 4]) | (static_cast<uint32_t>(bytes[i * 4 + 1]) << 8) |
                       (static_cast<uint32_t>(bytes[i * 4 + 2]) << 16) |
                       (static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
        }
        return words;
    }

    // The built-in programs on the device.
    void CreatePrograms() {
        // Drops programs from an earlier call before the table is overwritten.
        ReleasePrograms();
        table_ = MakeBuiltinShaderTable(&programs_);
        // CreateShaders has no device parameter; the global is set just around the call.
        CurrentRenderDevice = device_;
        ASSERT_EQ(CreateShaders(table_.table()), kShadersOk);
        CurrentRenderDevice = nullptr;
    }
    void ReleasePrograms() {
        // TearDown calls this even if CreatePrograms never ran, so the table may be empty here.
        // Resetting it afterwards keeps a second call from releasing the same shaders twice.
        ReleaseShaders(table_.table());
        table_ = BuiltinShaderTable{};
    }

    // Sets WorldViewProjMtx to map pixel coordinates of a w x h target (x
    // right, y down, device pixel centres on integers) to clip space,
    // uploaded transposed as the game does.
    void SetPixelTransform(uint32_t w, uint32_t h, const float* translate = nullptr) {
        // Laid out for row vectors, with the translation in the last row. For w = 64, x = 0 gives
        // -1, x = 32 gives 0 and x = 64 gives 1; y is negated so that 0 lands at the top, and z
        // passes through unchanged.
        float m[16] = {2.0f / static_cast<float>(w),
                       0,
                       0,
                       0,
                       0,
                       -2.0f / static_cast<float>(h),
                       0,
                       0,
                       0,
                       0,
                       1,
                       0,
                       -1,
                       1,
                       0,
                       1};
        // The offset is in pixels, and its y part is subtracted because clip space y points up.
        if (translate != nullptr) {
            m[12] += translate[0] * 2.0f / static_cast<float>(w);
            m[13] -= translate[1] * 2.0f / static_cast<float>(h);
        }
        float t[16];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                t[c * 4 + r] = m[r * 4 + c];
        }
        SetVertexShaderConstant(device_, "WorldViewProjMtx", t, 4);
    }

    struct TexturedVertex {
        float x, y, z, u, v;
    };
    struct ColoredVertex {
        float x, y, z;
        uint32_t color;
    };

    // A quad of two clockwise triangles from (x0, y0) to (x1, y1) in pixels.
    void DrawTexturedQuad(float x0, float y0, float x1, float y1, float z = 0.5f, float u0 = 0, float v0 = 0,
                          float u1 = 1, float v1 = 1) {
        // The corners run top left, top right, bottom left, then top right, bottom right, bottom
        // left; reordering them would flip the winding.
        const TexturedVertex v[6] = {{x0, y0, z, u0, v0}, {x1, y0, z, u1, v0}, {x0, y1, z, u0, v1},
                                     {x1, y0, z, u1, v0}, {x1, y1, z, u1, v1}, {x0, y1, z, u0, v1}};
        device_->SetVertexDeclaration(programs_.texturedLayout);
        device_->SetVertexShader(programs_.texturedVertex);
        device_->SetPixelShader(programs_.texturedPixel);
        device_->DrawUserPrimitives(0, 2, v, sizeof(TexturedVertex));
    }
    void DrawColoredQuad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
        const ColoredVertex v[6] = {{x0, y0, z, color}, {x1, y0, z, color}, {x0, y1, z, color},
                                    {x1, y0, z, color}, {x1, y1, z, color}, {x0, y1, z, color}};
        DrawColored(v, 2);
    }
    // Takes a triangle count, not a vertex count: the array must hold three vertices per triangle.
    void DrawColored(const ColoredVertex* vertices, uint32_t triangles) {
        device_->SetVertexDeclaration(programs_.coloredLayout);
        device_->SetVertexShader(programs_.coloredVertex);
        device_->SetPixelShader(programs_.coloredPixel);
        device_->DrawUserPrimitives(0, triangles, vertices, sizeof(ColoredVertex));
    }

    // A render-target texture of the given size and its level-0 target,
    // pushed on slot 0.
    struct Target {
        Texture* texture = nullptr;
        RenderTarget* target = nullptr;
    };
    // On failure the returned Target is empty and nothing has been pushed. On success the caller
    // holds two references, texture and level-0 surface, which PopTarget gives back.
    Target PushTarget(uint32_t w, uint32_t h, uint32_t format = kFormatA8R8G8B8, uint32_t multisample = 0) {
        Target t;
        t.texture =
            device_->CreateTexture(w, h, 1, format, ResourceUsage::RenderTarget, nullptr, multisample);
        EXPECT_NE(t.texture, nullptr);
        if (t.texture == nullptr) return t;
        t.target = t.texture->GetRenderTargetSurface(0);
        device_->PushRenderTarget(t.target);
        return t;
    }
    void PopTarget(Target* t) {
        // Pops whatever is on top, so nested targets must be popped in reverse order of pushing.
        // The pop comes before the releases so the target is no longer bound when its references
        // go.
        device_->PopRenderTarget();
        RefCounted::Release(t->target);
        RefCounted::Release(t->texture);
        *t = Target{};
    }
    // Pixels of level 0 of a texture.
    std::vector<uint32_t> ReadTexture(Texture* texture) {
        // The local reference holds the surface while Read uses the raw pointer.
        SurfaceRef level = device_->backend()->GetSurfaceLevel(texture->base_texture(), 0, 0);
        return Read(level.get());
    }

    std::unique_ptr<GlWindow> window_;
    RenderDevice* device_ = nullptr;
    // CreatePrograms passes its address to the shader table, and the draw helpers read the layouts
    // and shaders from it.
    BuiltinPrograms programs_;
    BuiltinShaderTable table_{};
};

// Channel distance of two ARGB colours.
inline int ColorDistance(uint32_t a, uint32_t b) {
    // Keeps the largest difference over the four channels, alpha included, not their sum:
    // 0xFF102030 against 0xFF0F2433 differs by 0, 1, 4 and 3, giving 4.
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

}  // namespace bm::test
