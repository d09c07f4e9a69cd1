/*
 * Drives the renderer's start-up, frame and shutdown functions through a test backend that records
 * calls, and checks the global structs they share. LoadStdTextures fills those globals, BeginFrame
 * and PresentFrame work on them, and ShutdownGraphics empties them again, so a frame needs a
 * completed start-up before it. Tests that care about the start-up itself call LoadStdTextures
 * directly, while the others go through the fixture's Start(). A helper gathers shared objects as
 * plain pointers for the null checks, and an observer logs step names so that order can be
 * compared as a list of strings.
 */
#include "render/render_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/dynamic_buffers.h"
#include "render/render_targets.h"
#include "render/screen_quad.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;

// Outlives each test, so a test that passes g_recordSteps has to clear this first, or steps of an
// earlier run would enter its comparison.
std::vector<std::string> g_steps;
// Folds name and flag into one string, so a single vector comparison checks both the order and
// whether a step runs: ("LoadMapDescription", false) is stored as "LoadMapDescription (later)".
struct RecordSteps final : StepObserver {
    void OnStep(const char* name, bool runs) override {
        g_steps.push_back(std::string(name) + (runs ? "" : " (later)"));
    }
} g_recordSteps;

// Every shared object of the start-up, for "all made" and "all released".
std::vector<const void*> SharedObjects() {
    // Reads the globals at the moment of the call, so it has to be called again after a shutdown;
    // an older list would still hold the former pointers. Arrays are represented by chosen
    // elements, such as BloomLevels[0][0] and BloomLevels[6][1]. A new shared object is covered by
    // the null checks only once it is added here.
    return {DynamicBuffers.FlareVertexBuffer,
            DynamicBuffers.CloudVertexBuffer,
            DynamicBuffers.SkidMarkVertexBuffer,
            DynamicBuffers.PointSpriteVertexBuffer,
            DynamicBuffers.SpareDynamicBuffers.flareVertices,
            DynamicBuffers.SpareDynamicBuffers.cloudVertices,
            DynamicBuffers.SpareDynamicBuffers.skidMarkVertices,
            DynamicBuffers.SpareDynamicBuffers.pointSpriteVertices,
            DynamicBuffers.InstanceTransformBlock,
            DynamicBuffers.QuadIndexBuffer,
            RenderTargets.EnvironmentCubeTexture,
            RenderTargets.EnvironmentCubeDepthSurface,
            RenderTargets.SceneTexture,
            RenderTargets.SceneSurface,
            RenderTargets.SceneDepthSurface,
            RenderTargets.ShadowMapTexture,
            RenderTargets.ShadowDepthSurface,
            RenderTargets.ShadowColourTarget,
            RenderTargets.LensMaskTexture,
            RenderTargets.BloomLevels[0][0].surface,
            RenderTargets.BloomLevels[6][1].surface,
            RenderTargets.LuminanceChain[0].surface,
            RenderTargets.ExposureTargets[9].surface,
            RenderTargets.GlareTargets[5].surface,
            RenderTargets.FlareTargets[5].surface,
            StdTextures.SolidWhiteTexture,
            StdTextures.SolidTintTexture,
            StdTextures.SolidClearTexture,
            Shaders.VertexLayouts[29],
            Shaders.VertexPrograms[44],
            Shaders.PixelPrograms[85],
            Shaders.PixelPrograms[96],
            SharedStates.BlendOpaque,
            SharedStates.BlendAlpha,
            SharedStates.BlendPremultiplied,
            SharedStates.BlendAdditive,
            SharedStates.BlendAlphaKeepMaxAlpha,
            SharedStates.BlendAlphaKeepMinAlpha,
            SharedStates.BlendAlphaTest128,
            SharedStates.BlendAlphaTest96,
            SharedStates.BlendBrighten,
            SharedStates.BlendModulate,
            SharedStates.SamplerTrilinearWrap,
            SharedStates.SamplerAnisoWrap,
            SharedStates.SamplerPointWrap,
            SharedStates.SamplerBilinearClamp,
            SharedStates.SamplerAnisoClamp,
            SharedStates.SamplerPointClamp,
            SharedStates.SamplerBilinearWrapU,
            SharedStates.SamplerPointBorder,
            SharedStates.SamplerTrilinearBorder,
            SharedStates.SamplerTrilinearClamp,
            SharedStates.DepthOff,
            SharedStates.DepthTest,
            SharedStates.DepthTestWrite,
            SharedStates.DepthTestGreater,
            SharedStates.CullCcw,
            SharedStates.CullCw,
            SharedStates.CullNone,
            ScreenQuadResources.Layout,
            ScreenQuadResources.VertexProgram,
            ScreenQuadResources.PixelProgram,
            ScreenQuadResources.Blend,
            ScreenQuadResources.Sampler,
            Graphics.HeldBackBuffer};
}

TEST_F(GraphicsTest, StartUpMakesTheDeviceAndEverythingSharedAndShutdownReleasesAllOfIt) {
    // Has to be set before the start-up, which takes the device settings from here. Windowed is
    // the reverse of the setting checked below: true gives fullscreen 0.
    Config.Xres = 1024;
    Config.Yres = 768;
    Config.Windowed = true;
    ASSERT_TRUE(LoadStdTextures(MakeBackend(), windows_));
    // Copied because the shutdown sets the global to null while the test still needs the device.
    RenderDevice* device = CurrentRenderDevice;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->settings().width, 1024u);
    EXPECT_EQ(device->settings().height, 768u);
    EXPECT_EQ(device->settings().fullscreen, 0);
    EXPECT_EQ(device->settings().multisampleIndex, 0u);
    EXPECT_EQ(device->settings().autoDepthFormat, 0u);

    for (const void* object : SharedObjects())
        EXPECT_NE(object, nullptr);
    EXPECT_EQ(Graphics.HeldBackBuffer, device->back_buffer());
    // The two sets are different buffers around one transform block.
    EXPECT_NE(DynamicBuffers.FlareVertexBuffer, DynamicBuffers.SpareDynamicBuffers.flareVertices);
    EXPECT_EQ(DynamicBuffers.InstanceTransformBlock, DynamicBuffers.SpareDynamicBuffers.instanceTransforms);
    // 589824 is 12288 times 48, the number this buffer is bound with in the present test below.
    EXPECT_EQ(DynamicBuffers.CloudVertexBuffer->size(), 589824u);
    EXPECT_EQ(DynamicBuffers.PointSpriteVertexBuffer->kind(), ResourceUsage::PointSprites);
    EXPECT_EQ(RenderTargets.EnvironmentCubeTexture->width(), 256);
    EXPECT_EQ(RenderTargets.EnvironmentCubeDepthSurface->width(), 256);
    // The scene texture follows the configured 1024 by 768, so these two numbers must change
    // together with the Config lines above.
    EXPECT_EQ(RenderTargets.SceneTexture->width(), 1024);
    EXPECT_EQ(RenderTargets.SceneTexture->height(), 768);
    EXPECT_EQ(RenderTargets.ShadowMapTexture->width(), 2048);
    EXPECT_EQ(RenderTargets.PostChainLevel, 1);

    // Shut down while the test keeps the device: only the device's own
    // objects may remain in its registry, and the shutdown gave up its use.
    device->AddRef();
    backend_->ClearCalls();
    ShutdownGraphics();
    EXPECT_EQ(CurrentRenderDevice, nullptr);
    for (const void* object : SharedObjects())
        EXPECT_EQ(object, nullptr);
    // The one use left is the reference the test added before the shutdown; 2 would mean that the
    // shutdown had kept its own.
    EXPECT_EQ(device->UseCount(), 1);
    int32_t remaining = 0;
    device->ForEachResource([&](DeviceResource* resource) {
        ++remaining;
        // Compares bare addresses across different resource types. This relies on the
        // DeviceResource part lying at the start of each object; if another base came before it,
        // the same object would no longer compare equal.
        const void* r = resource;
        EXPECT_TRUE(r == device->back_buffer() || r == device->default_depth_surface() ||
                    r == device->default_blend_state() || r == device->default_depth_stencil_state() ||
                    r == device->default_rasterizer_state() || r == device->default_sampler_state())
            << "left registered: kind " << static_cast<int>(resource->kind());
    });
    // Ties the walk to the registry's own count, so an object that ForEachResource passed over
    // would show up here.
    EXPECT_EQ(remaining, device->registered_count());
    EXPECT_TRUE(messages_.empty());  // no reset failed
    // Gives back the test's last reference, so the device must not be touched after this.
    RefCounted::Release(device);
}

TEST_F(GraphicsTest, WithoutADeviceTheStartUpFailsAtOnceAndMakesNothing) {
    // Case 1: the backend cannot make the device. Case 2: no backend at all
    // (no window for OpenGL).
    for (const bool noBackend : {false, true}) {
        // Set anew in each round: the first fails through this flag, the second turns it off so
        // that the null backend alone is the cause.
        failDeviceCreation_ = !noBackend;
        g_steps.clear();
        EXPECT_FALSE(LoadStdTextures(noBackend ? nullptr : MakeBackend(), windows_, &g_recordSteps));
        // The step is logged without "(later)" although it fails, so a step is reported as run
        // whatever its outcome. A single entry also shows that the start-up stopped there.
        EXPECT_EQ(g_steps, std::vector<std::string>{"CreateRenderDevice"});
        EXPECT_EQ(CurrentRenderDevice, nullptr);
        for (const void* object : SharedObjects())
            EXPECT_EQ(object, nullptr);
    }
}

TEST_F(GraphicsTest, StartUpAndShutdownKeepTheirOrder) {
    g_steps.clear();
    ASSERT_TRUE(LoadStdTextures(MakeBackend(), windows_, &g_recordSteps));
    // Takes no observer, yet its steps land in the same log: the one given to LoadStdTextures
    // stays in use until the shutdown, so it must live at least that long.
    ShutdownGraphics();
    std::vector<std::string> steps;
    for (const std::string& s : g_steps) {
        // Memory log entries are dropped wherever they occur, which leaves their number and
        // position free to change.
        if (s != "LogMemoryUsage") steps.push_back(s);
    }
    // The device is made first and released after the shared objects, but the releases between are
    // not a plain mirror of the creation order. The four LoadTexture entries carry no texture
    // name, so exchanging two of those loads would not show.
    const std::vector<std::string> expected = {
        // start-up
        "CreateRenderDevice", "HoldBackBuffers", "CreateDynamicBuffers", "InitScreenView", "CreateShaders",
        "LoadTexture", "LoadCombiDescription (later)", "LoadTexture", "LoadMapDescription (later)",
        "LoadInfoDescriptions (later)", "LoadTexture", "LoadEventDescription (later)", "LoadTexture",
        "CreateSolidColorTexture", "CreateEnvironmentCube", "CreateShadowTargets", "CreateSceneTargets",
        "CreateQuadIndexBuffer", "CreateSharedStates", "CreateScreenQuadResources",
        // shutdown
        "ReleaseHeldBackBuffers", "RenderDevice::UnbindAll", "ReleaseSharedStates",
        "ReleaseScreenQuadResources", "ReleaseBloomTargets", "ReleaseMirrorTarget", "ReleaseSceneTargets",
        "ReleaseShadowTargets", "ReleaseEnvironmentCube", "ReleaseStdTextures", "ReleaseMapButtonsTexture",
        "ReleaseQuadIndexBuffer", "ReleaseRotorDisc (later)", "ReleaseWaterBumpTexture",
        "ReleaseSplitScreenTexture", "ReleaseShaders", "ReleaseDynamicBuffers", "ReleaseRenderDevice",
        "ShowResetFailure"};
    EXPECT_EQ(steps, expected);
}

// Reads the descriptions back from the state objects, without drawing. The numbers are the
// descriptions' own encoding, so renumbering that encoding means changing them here too.
TEST_F(GraphicsTest, TheSharedStatesFollowTheirTables) {
    Start();
    // Blending and alpha test.
    EXPECT_EQ(SharedStates.BlendOpaque->desc().blendEnable[0], 0);
    EXPECT_EQ(SharedStates.BlendOpaque->desc().alphaTest, 0);
    EXPECT_EQ(SharedStates.BlendPremultiplied->desc().srcBlend, 1);
    EXPECT_EQ(SharedStates.BlendPremultiplied->desc().destBlend, 5);
    EXPECT_EQ(SharedStates.BlendAlphaKeepMinAlpha->desc().srcBlend, 4);
    EXPECT_EQ(SharedStates.BlendAlphaKeepMinAlpha->desc().srcBlendAlpha, 1);
    EXPECT_EQ(SharedStates.BlendAlphaKeepMinAlpha->desc().destBlendAlpha, 1);
    EXPECT_EQ(SharedStates.BlendAlphaKeepMinAlpha->desc().blendOpAlpha, 2);
    EXPECT_EQ(SharedStates.BlendAlphaKeepMaxAlpha->desc().blendOpAlpha, 3);
    // Alpha testing is expected without blending, with the reference given as the whole number 96
    // and not as a fraction.
    EXPECT_EQ(SharedStates.BlendAlphaTest96->desc().blendEnable[0], 0);
    EXPECT_EQ(SharedStates.BlendAlphaTest96->desc().alphaTest, 1);
    EXPECT_EQ(SharedStates.BlendAlphaTest96->desc().alphaRef, 96);
    EXPECT_EQ(SharedStates.BlendModulate->desc().srcBlend, 0);
    EXPECT_EQ(SharedStates.BlendModulate->desc().destBlend, 2);
    EXPECT_EQ(SharedStates.BlendBrighten->desc().srcBlend, 6);
    // Samplers: filter row, addressing, anisotropy.
    EXPECT_EQ(SharedStates.SamplerAnisoClamp->desc().filter, 8);
    EXPECT_EQ(SharedStates.SamplerBilinearWrapU->desc().filter, 6);
    // Only U differs: 0 against 2 on V and W, so a sampler with one mode on all axes would fail.
    EXPECT_EQ(SharedStates.SamplerBilinearWrapU->desc().addressU, 0);
    EXPECT_EQ(SharedStates.SamplerBilinearWrapU->desc().addressV, 2);
    EXPECT_EQ(SharedStates.SamplerBilinearWrapU->desc().addressW, 2);
    EXPECT_EQ(SharedStates.SamplerPointBorder->desc().addressV, 3);
    EXPECT_EQ(SharedStates.SamplerPointBorder->desc().borderColor[3], 0.0f);
    EXPECT_EQ(SharedStates.SamplerPointWrap->desc().maxAnisotropy, 16);
    // Depth and culling.
    EXPECT_EQ(SharedStates.DepthOff->desc().depthTest, 0);
    EXPECT_EQ(SharedStates.DepthOff->desc().depthWrite, 0);
    EXPECT_EQ(SharedStates.DepthTestWrite->desc().depthWrite, 1);
    EXPECT_EQ(SharedStates.DepthTestGreater->desc().depthFunc, 4);
    // Tests depth but leaves it unwritten, in contrast to DepthTestWrite above.
    EXPECT_EQ(SharedStates.DepthTestGreater->desc().depthWrite, 0);
    EXPECT_EQ(SharedStates.CullCcw->desc().cullMode, 2);
    EXPECT_EQ(SharedStates.CullCw->desc().cullMode, 1);
    EXPECT_EQ(SharedStates.CullNone->desc().multisampleAntialias, 1);
}

TEST_F(GraphicsTest, AFrameOpensOnceAndClearsOnlyWhileNoRaceIsLoaded) {
    Start();
    BeginFrame();
    BeginFrame();  // already open: nothing
    EXPECT_TRUE(Graphics.FrameOpen);
    const auto clears = backend_->CallsOf(Call::Clear);
    // Covers both BeginFrame calls, so a second clear would make it 2. It stops the test on a
    // mismatch because clears[0] is read next.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[1], kClearTarget);  // colour only
    EXPECT_EQ(clears[0].args[2], 0);             // black
    // Closes the frame, which the second half depends on: with the frame still open, BeginFrame
    // would do nothing and a count of no clears would prove nothing.
    PresentFrame();
    EXPECT_FALSE(Graphics.FrameOpen);

    RaceReady = 1;  // the race draws the whole screen
    // Drops the first frame's clear, which would otherwise be counted below.
    backend_->ClearCalls();
    BeginFrame();
    // Shows that the frame did open, so the absence of a clear comes from RaceReady.
    EXPECT_TRUE(Graphics.FrameOpen);
    EXPECT_EQ(backend_->Count(Call::Clear), 0u);
    PresentFrame();
}

TEST_F(GraphicsTest, PresentFrameUnbindsExchangesTheSetsAndTakesTheNewBackBuffer) {
    Start();
    RenderDevice* device = CurrentRenderDevice;
    Texture* texture = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    device->SetTexture(15, texture);
    device->SetStreamSource(0, DynamicBuffers.FlareVertexBuffer, 40);
    device->SetStreamSource(1, DynamicBuffers.CloudVertexBuffer, 48);
    device->SetIndexBuffer(DynamicBuffers.QuadIndexBuffer);
    // Hands the bindings to the backend. The two assertions after it make sure something was bound
    // there, so the zeros after the present show a real unbinding.
    device->CommitState();
    ASSERT_NE(backend_->bound_texture(15), 0u);
    ASSERT_NE(backend_->bound_indices(), 0u);

    VertexBuffer* written = DynamicBuffers.FlareVertexBuffer;
    VertexBuffer* spare = DynamicBuffers.SpareDynamicBuffers.flareVertices;
    // Leaves the flare batch in use, with a count of 3, so that the zeros expected after the
    // present show a reset.
    ASSERT_EQ(LockFlareVertices(3), 3);
    DynamicBuffers.FlareBatch.count = 3;
    // Has to come before the present, after which this name refers to the other buffer.
    DynamicBuffers.FlareVertexBuffer->Unlock();
    // Without the extra reference the old target could be freed and its address reused, and
    // comparing the pointers would mean nothing.
    RenderTarget* oldBackBuffer = Graphics.HeldBackBuffer;
    oldBackBuffer->AddRef();  // keep it to compare
    // Only the difference is checked, so presents made before this point do not matter.
    const int presents = backend_->present_count();

    BeginFrame();
    PresentFrame();
    EXPECT_EQ(backend_->present_count(), presents + 1);
    // Unbound on the device and, through the present's commit, the backend.
    for (const uint32_t stage : {0u, 15u}) {
        EXPECT_EQ(device->bound_texture(stage), nullptr);
        EXPECT_EQ(backend_->bound_texture(stage), 0u);
    }
    EXPECT_EQ(backend_->bound_stream(0), 0u);
    EXPECT_EQ(backend_->bound_stream(1), 0u);
    EXPECT_EQ(backend_->bound_indices(), 0u);
    EXPECT_EQ(device->bound_vertex_shader(), nullptr);
    // The next frame writes the other set, from its start.
    EXPECT_EQ(DynamicBuffers.FlareVertexBuffer, spare);
    // Both directions are checked: the written buffer must become the spare, not merely be
    // replaced.
    EXPECT_EQ(DynamicBuffers.SpareDynamicBuffers.flareVertices, written);
    EXPECT_EQ(DynamicBuffers.FlareBatch.first, 0);
    EXPECT_EQ(DynamicBuffers.FlareBatch.count, 0);
    EXPECT_EQ(DynamicBuffers.FlareVertexWrite, nullptr);
    // The held back buffer is the device's new one; the old one is free.
    EXPECT_EQ(Graphics.HeldBackBuffer, device->back_buffer());
    EXPECT_NE(Graphics.HeldBackBuffer, oldBackBuffer);
    // The remaining use is the test's own; 2 would mean that the device or Graphics still held the
    // old target.
    EXPECT_EQ(oldBackBuffer->UseCount(), 1);
    RefCounted::Release(oldBackBuffer);
    RefCounted::Release(texture);
}

}  // namespace
}  // namespace bm
