/*
 * Creates, binds and releases the surfaces the render passes draw into, keeping them in the single
 * RenderTargets object. The start-up makes the environment cube first, then the shadow targets,
 * which bring the lens mask and a first post-processing chain with them, and then the scene
 * targets. CreateBloomTargets later swaps the chain when a race's screen layout needs another
 * level, and BindSceneTarget points the device at the scene surfaces for a view. ChangeDisplayMode
 * drops the scene targets and the chain around a device reset, but remakes only the scene targets.
 * Sizes come from Config, so it has to be up to date before anything is created; without a
 * CurrentRenderDevice nothing is made.
 */
#include "render/render_targets.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/window/window_state.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "render/screen_view.h"

namespace bm {

RenderTargetSet RenderTargets;

namespace {

// A size reduced to the backend's largest texture (0: no limit), with a log
// line when it had to be.
uint32_t Limit(uint32_t size, uint32_t maxTextureSize, const char* what) {
    if (maxTextureSize == 0 || size <= maxTextureSize) return size;
    LogLine("Graphics: %s %u reduced to the largest texture, %u\n", what, size, maxTextureSize);
    return maxTextureSize;
}

uint32_t MaxTextureSize(RenderDevice* device) {
    // Without a device this gives 0, which Limit and ShadowMapEdge read as "no limit".
    return device != nullptr ? device->MaxTextureSize() : 0;
}

PostTarget MakePostTarget(RenderDevice* device, uint32_t width, uint32_t height, uint32_t format) {
    PostTarget t;
    t.texture = device->CreateTexture(width, height, 1, format, ResourceUsage::RenderTarget, nullptr, 0);
    // When the texture cannot be made, the surface is not asked for and keeps the value PostTarget
    // gives it; the caller gets no other sign of the failure.
    if (t.texture != nullptr) t.surface = t.texture->GetRenderTargetSurface(0);
    return t;
}

void ReleasePostTarget(PostTarget& t) {
    ReleaseAndClear(t.surface);
    ReleaseAndClear(t.texture);
}

uint32_t FloorPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    // Comparing with v / 2 instead of doubling p first keeps p from overflowing: for v =
    // 0xFFFFFFFF it stops at 2^31. For v = 3000, p goes up to 1024, which is still <= 1500,
    // doubles to 2048 and stops.
    while (p <= v / 2)
        p *= 2;
    return v == 0 ? 0 : p;
}

}  // namespace

// ---- Settings --------------------------------------------------------------------

uint32_t SceneMultisampleIndex(int32_t antiAlias) {
    // Two neighbouring settings share one index, and the result stays within 0 to 3: 0 and 1 give
    // 0, 4 gives 2, 9 is clamped to 7 and gives 3, and a negative setting gives 0.
    return static_cast<uint32_t>(std::clamp(antiAlias, 0, 7) / 2);
}

uint32_t ShadowMapEdge(int32_t configured, uint32_t maxTextureSize) {
    // The edge is a power of two of at least 1: a configured 3000 becomes 2048, and zero or a
    // negative number becomes 1.
    uint32_t edge = FloorPowerOfTwo(static_cast<uint32_t>(std::max(configured, 1)));
    // The limit itself need not be a power of two, so it is rounded down as well: an edge of 4096
    // with a limit of 3000 gives 2048.
    if (maxTextureSize != 0 && edge > maxTextureSize) edge = FloorPowerOfTwo(maxTextureSize);
    return edge;
}

void PostChainSize(int32_t level, bool wideWindow, uint32_t* width, uint32_t* height) {
    // The levels halve this base size by direction: 1 is full size, 2 has half the width, 3 half
    // the height and 4 both. A wide window thus gets 640x384, 320x384, 640x192 and 320x192;
    // another level gives 0x0.
    const uint32_t w = wideWindow ? 640 : 512;
    switch (level) {
        case 1:
            *width = w;
            *height = 384;
            break;
        case 2:
            *width = w / 2;
            *height = 384;
            break;
        case 3:
            *width = w;
            *height = 192;
            break;
        case 4:
            *width = w / 2;
            *height = 192;
            break;
        default:
            *width = 0;
            *height = 0;
            break;
    }
}

uint32_t LuminanceFirstEdge(uint32_t level0Width) {
    // n = floor(log4(width / 2) + 0.339), in single precision.
    const float half = static_cast<float>(level0Width / 2);
    // For a width of 640, log4(320) is about 4.16, so n is 4 and the edge 256; for 320, log4(160)
    // + 0.339 lies just below 4, so n is 3 and the edge 64.
    const float n = std::floor(std::log(half) / std::log(4.0f) + 0.339f);
    // The upper bound lets the chain, which divides the edge by 4 each time, reach 1x1 within
    // kMaxLuminanceTargets entries.
    const int exponent = std::clamp(static_cast<int>(n), 0, kMaxLuminanceTargets - 1);
    // This is 4 to the power of the exponent, so repeated division by 4 ends at exactly 1.
    return 1u << (2 * exponent);
}

// ---- Scene targets -----------------------------------------------------------------

void CreateSceneTargets() {
    // Releasing first lets this be called again for a new size without losing the references still
    // held.
    ReleaseSceneTargets();
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    const uint32_t maxSize = MaxTextureSize(device);
    const uint32_t width = Limit(static_cast<uint32_t>(std::max(Config.Xres, 1)), maxSize, "scene width");
    const uint32_t height = Limit(static_cast<uint32_t>(std::max(Config.Yres, 1)), maxSize, "scene height");
    // The colour and depth surfaces are bound together, so both are made with the same size and
    // the same sample index.
    const uint32_t samples = SceneMultisampleIndex(Config.AntiAlias);
    RenderTargetSet& t = RenderTargets;
    t.SceneTexture = device->CreateTexture(width, height, 1, kFormatA16B16G16R16F,
                                           ResourceUsage::RenderTarget, nullptr, samples);
    if (t.SceneTexture != nullptr) t.SceneSurface = t.SceneTexture->GetRenderTargetSurface(0);
    t.SceneDepthSurface = device->CreateDepthSurface(width, height, samples);
    // (A depth surface comes back even when the backend made none.)
    if (t.SceneSurface == nullptr || t.SceneDepthSurface == nullptr ||
        !t.SceneDepthSurface->backend_surface()) {
        LogLine("Graphics: the scene targets cannot be made\n");
        // Half a set is not kept: with both surfaces cleared, BindSceneTarget falls back to the
        // back buffer.
        ReleaseSceneTargets();
        return;
    }
    // The motion blur target has the scene's size and format but sample index 0. It is optional:
    // if it cannot be made, the effect is switched off in Config and the scene targets stay.
    if (Config.MotionBlurActive) {
        t.MotionBlurTexture = device->CreateTexture(width, height, 1, kFormatA16B16G16R16F,
                                                    ResourceUsage::RenderTarget, nullptr, 0);
        if (t.MotionBlurTexture != nullptr)
            t.MotionBlurSurface = t.MotionBlurTexture->GetRenderTargetSurface(0);
        if (t.MotionBlurSurface == nullptr) {
            ReleaseAndClear(t.MotionBlurTexture);
            Config.MotionBlurActive = false;
        }
    }
}

void ReleaseSceneTargets() {
    RenderTargetSet& t = RenderTargets;
    ReleaseAndClear(t.MotionBlurSurface);
    ReleaseAndClear(t.MotionBlurTexture);
    ReleaseAndClear(t.SceneDepthSurface);
    ReleaseAndClear(t.SceneSurface);
    ReleaseAndClear(t.SceneTexture);
}

void BindSceneTarget(const RenderView& view) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    RenderTargetSet& t = RenderTargets;
    if (t.SceneSurface != nullptr && t.SceneDepthSurface != nullptr) {
        device->SetRenderTarget(0, t.SceneSurface);
        device->SetDepthSurface(t.SceneDepthSurface);
    } else {
        // Views are bound again and again, so the flag limits the message to one line; it is not
        // cleared when scene targets are made later.
        if (!t.SceneFallbackLogged) {
            LogLine(
                "Graphics: no scene target; the views draw into the back buffer without post-processing\n");
            t.SceneFallbackLogged = true;
        }
        device->SetRenderTarget(0, device->back_buffer());
        device->SetDepthSurface(device->default_depth_surface());
    }
    const RenderView::DeviceViewport& v = view.deviceViewport;
    // Negative numbers are raised to 0 before the cast, since -1 would otherwise turn into
    // 4294967295.
    device->SetViewport(Viewport{static_cast<uint32_t>(std::max(0, v.x)),
                                 static_cast<uint32_t>(std::max(0, v.y)),
                                 static_cast<uint32_t>(std::max(0, v.width)),
                                 static_cast<uint32_t>(std::max(0, v.height)), v.minDepth, v.maxDepth});
}

// ---- Shadow targets, lens mask, post chain ---------------------------------------

void CreateShadowTargets() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    RenderTargetSet& t = RenderTargets;
    const uint32_t maxSize = MaxTextureSize(device);
    const uint32_t edge = ShadowMapEdge(Config.ShadowMapSize, maxSize);
    // Config keeps the number the player set; the edge really used goes into
    // RenderTargets.ShadowMapSize, so code that needs the true size has to read it there.
    if (static_cast<int32_t>(edge) != Config.ShadowMapSize)
        LogLine("Graphics: shadow map size %d taken as %u\n", Config.ShadowMapSize, edge);
    t.ShadowMapSize = static_cast<int32_t>(edge);
    t.ShadowMapTexture =
        device->CreateTexture(edge, edge, 1, kFormatD24X8, ResourceUsage::DepthTexture, nullptr, 0);
    if (t.ShadowMapTexture != nullptr) t.ShadowDepthSurface = t.ShadowMapTexture->GetDepthSurface();
    // Only the surface of the colour target is kept; it holds its texture.
    Texture* colour =
        device->CreateTexture(edge, edge, 1, kFormatX1R5G5B5, ResourceUsage::RenderTarget, nullptr, 0);
    if (colour != nullptr) {
        t.ShadowColourTarget = colour->GetRenderTargetSurface(0);
        RefCounted::Release(colour);
    }
    // Level 1 is the chain for a full, unsplit screen. A race that needs the same level keeps
    // these targets, because CreatePostTargetChain returns early on an equal level.
    CreatePostTargetChain(1);
    CreateRadialFalloffTexture();
}

void ReleaseShadowTargets() {
    RenderTargetSet& t = RenderTargets;
    ReleaseAndClear(t.LensMaskTexture);
    ReleaseAndClear(t.ShadowDepthSurface);
    ReleaseAndClear(t.ShadowMapTexture);
    ReleaseAndClear(t.ShadowColourTarget);
    t.ShadowMapSize = 0;
}

void CreateRadialFalloffTexture() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    uint8_t texels[kLensMaskSize * kLensMaskSize];
    for (int j = 0; j < kLensMaskSize; ++j) {
        for (int i = 0; i < kLensMaskSize; ++i) {
            // Doubling the index and taking off 63 puts the centre between texels 31 and 32, which
            // get -1 and 1, so the mask is symmetric without a middle texel.
            const int x = 2 * i - 63;
            const int y = 2 * j - 63;
            // The squared distance is scaled by 63 * 63 = 3969. Beside the centre 255 * 2 / 3969
            // is 0 and the texel is 255; at x = 31, y = 1 the falloff is 61 and the texel 194; in
            // a corner it would be 510, so it is capped at 255 and the texel is 0.
            const int falloff = std::min(255, 255 * (x * x + y * y) / 3969);
            texels[j * kLensMaskSize + i] = static_cast<uint8_t>(255 - falloff);
        }
    }
    const TextureLevelData level{texels, kLensMaskSize, sizeof(texels)};
    ReleaseAndClear(RenderTargets.LensMaskTexture);
    RenderTargets.LensMaskTexture = device->CreateTexture(kLensMaskSize, kLensMaskSize, 1, kFormatL8,
                                                          ResourceUsage::Immutable, &level, 0);
}

void CreatePostTargetChain(int32_t level) {
    RenderTargetSet& t = RenderTargets;
    // 1.
    if (level == t.PostChainLevel) return;
    // This has to come before the new level is stored, because ReleaseBloomTargets sets the level
    // to 0. After an invalid level the old chain is therefore gone and the level reads 0.
    if (t.PostChainLevel != 0) ReleaseBloomTargets();
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || level < 0 || level > 4) return;
    t.PostChainLevel = level;
    if (level == 0) return;
    // 2. Bloom levels, halved per level.
    uint32_t width = 0;
    uint32_t height = 0;
    PostChainSize(level, Config.WideWindow, &width, &height);
    const uint32_t level0Width = width;
    for (auto& bloom : t.BloomLevels) {
        // Targets of one bloom level share a size. With level 1 in a wide window they are 640x384,
        // then 320x192, then 160x96 and so on, never below one texel.
        for (PostTarget& target : bloom)
            target = MakePostTarget(device, std::max(width, 1u), std::max(height, 1u), kFormatA16B16G16R16F);
        width >>= 1;
        height >>= 1;
    }
    // 3. Luminance chain.
    const uint32_t r16 = device->FormatCaps(kFormatR16F);
    const uint32_t r32 = device->FormatCaps(kFormatR32F);
    // R16F is the default. R32F replaces it only where it can do something R16F cannot, rendering
    // or filtering; when neither format has the ability, R16F stays.
    const bool useR32 = ((r16 & kCapsRenderTarget) == 0 && (r32 & kCapsRenderTarget) != 0) ||
                        ((r16 & kCapsFilter) == 0 && (r32 & kCapsFilter) != 0);
    const uint32_t format = useR32 ? kFormatR32F : kFormatR16F;
    t.LuminanceCount = 0;
    // A first edge of 256 gives 256, 64, 16, 4 and 1, five targets, the last being the average of
    // the picture in one texel.
    for (uint32_t edge = LuminanceFirstEdge(level0Width); t.LuminanceCount < kMaxLuminanceTargets;
         edge /= 4) {
        t.LuminanceChain[t.LuminanceCount++] = MakePostTarget(device, edge, edge, format);
        if (edge == 1) break;
    }
    // 4.
    ExposureRestart = true;
    // 5.
    for (PostTarget& target : t.ExposureTargets)
        target = MakePostTarget(device, 1, 1, kFormatG16R16F);
    for (int32_t& current : t.CurrentExposure)
        current = 0;
    // Glare and flare targets take the size of the second bloom level, 320x192 for level 1 in a
    // wide window.
    const Size2 glare = GetTextureSize(t.BloomLevels[1][0].texture);
    const auto glareWidth = static_cast<uint32_t>(std::max(glare.width, 1));
    const auto glareHeight = static_cast<uint32_t>(std::max(glare.height, 1));
    for (PostTarget& target : t.GlareTargets)
        target = MakePostTarget(device, glareWidth, glareHeight, kFormatA16B16G16R16F);
    for (PostTarget& target : t.FlareTargets)
        target = MakePostTarget(device, glareWidth, glareHeight, kFormatA16B16G16R16F);
}

int32_t PostChainLevelForRace(bool splitScreen, int32_t carCount, bool sideBySide, bool softwareRenderer) {
    if (softwareRenderer) return 4;
    if (!splitScreen) return 1;
    // With up to two cars, views side by side halve the width (level 2) and stacked views halve
    // the height (level 3); more cars halve both.
    if (carCount <= 2) return sideBySide ? 2 : 3;
    return 4;
}

void CreateBloomTargets(bool splitScreen, int32_t carCount, bool sideBySide) {
    CreatePostTargetChain(
        PostChainLevelForRace(splitScreen, carCount, sideBySide, Config.SoftwareRendererDefaults));
}

void ReleaseBloomTargets() {
    RenderTargetSet& t = RenderTargets;
    for (auto& bloom : t.BloomLevels) {
        for (PostTarget& target : bloom)
            ReleasePostTarget(target);
    }
    for (PostTarget& target : t.LuminanceChain)
        ReleasePostTarget(target);
    t.LuminanceCount = 0;
    for (PostTarget& target : t.ExposureTargets)
        ReleasePostTarget(target);
    for (PostTarget& target : t.GlareTargets)
        ReleasePostTarget(target);
    for (PostTarget& target : t.FlareTargets)
        ReleasePostTarget(target);
    // Level 0 marks the chain as absent, so the next CreatePostTargetChain builds it even for the
    // level used before.
    t.PostChainLevel = 0;
}

// ---- Mirror and environment cube ----------------------------------------------------

void ReleaseMirrorTarget() {
    RenderTargetSet& t = RenderTargets;
    ReleaseAndClear(t.MirrorDepthSurface);
    ReleaseAndClear(t.MirrorSurface);
    ReleaseAndClear(t.MirrorTexture);
}

void CreateEnvironmentCube() {
    RenderDevice* device = CurrentRenderDevice;
    // A size of 0 or less turns the environment cube off. Unlike the shadow map's edge, the cube's
    // is only limited, not rounded to a power of two.
    if (device == nullptr || Config.CubeMapSize <= 0) return;
    const uint32_t edge =
        Limit(static_cast<uint32_t>(Config.CubeMapSize), MaxTextureSize(device), "environment cube edge");
    RenderTargetSet& t = RenderTargets;
    t.EnvironmentCubeTexture =
        device->CreateCubeTexture(edge, 1, kFormatA16B16G16R16F, ResourceUsage::RenderTarget, nullptr);
    t.EnvironmentCubeDepthSurface = device->CreateDepthSurface(edge, edge, 0);
}

void ReleaseEnvironmentCube() {
    ReleaseAndClear(RenderTargets.EnvironmentCubeDepthSurface);
    ReleaseAndClear(RenderTargets.EnvironmentCubeTexture);
}

// ---- Display change ---------------------------------------------------------------

bool ChangeDisplayMode(DisplayChangeSteps& steps) {
    // This comes first because the steps below read the new values from Config, among them
    // FillDisplayMode and CreateSceneTargets.
    steps.WriteAndReadConfig();
    // The chain is not rebuilt here. The next CreatePostTargetChain makes it anew, with the
    // WideWindow setting of that time.
    if (RenderTargets.PostChainLevel != 0) ReleaseBloomTargets();
    ReleaseSceneTargets();
    steps.PlaceWindow();
    InitScreenView();
    steps.ApplyAspect();
    RenderDevice* device = CurrentRenderDevice;
    DisplaySettings settings;
    FillDisplayMode(settings);
    // A missing device counts as a failed reset.
    const bool reset = device != nullptr && device->Reset(&settings);
    ExposureRestart = true;
    if (!reset) {
        LogLine("Graphics: device reset for the new display mode failed\n");
        // The scene targets stay released on this path and the game is asked to quit;
        // DeviceResetFailed records the reason.
        QuitRequested = true;
        DeviceResetFailed = true;
        return false;
    }
    if (Config.Windowed) steps.RestoreWindow();
    // Only now, after the reset, are the scene targets made again, at the new Xres and Yres.
    CreateSceneTargets();
    return true;
}

}  // namespace bm
