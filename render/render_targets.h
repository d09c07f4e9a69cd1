#pragma once
// The render targets that the passes share. Every race view renders its
// scene into the screen-size floating-point scene texture, and the
// post-processing turns it into the picture in the back buffer; the shadow
// cascades, the rear-view mirror and the environment cube have targets of
// their own. All are device resources in the default pool, so a device reset
// recreates them with their sizes and formats without help from here (their
// contents are then undefined: the post-processing starts the exposures
// again and draws every other target of its chain before reading it,
// render/post_effects.h).
//
// Sizes from "Config.ini": the scene targets are Xres x Yres, the shadow map
// "ShadowMapSize" rounded down to a power of two, the environment cube
// "CubeMapSize"; each is reduced to the backend's largest texture (logged).
// "AntiAlias" 0 to 7 gives the scene targets "AntiAlias" / 2 as multisample
// index (none, 2, 4 or 6 samples); 8 and more count as 7.

#include <cstdint>

#include "gfx/render_device.h"

namespace bm {

struct RenderView;

constexpr int kBloomLevelCount = 7;
constexpr int kMaxLuminanceTargets = 10;
constexpr int kExposureTargetCount = 10;  // a pair per race view
constexpr int kGlareTargetCount = 6;
constexpr int kFlareTargetCount = 6;
constexpr int kLensMaskSize = 64;

// A render-target texture and its level-0 surface.
struct PostTarget {
    Texture* texture = nullptr;
    RenderTarget* surface = nullptr;
};

// The shared targets. Made and released on the main thread (graphics
// start-up and shutdown, the display change), except the post-processing
// chain, which the race loader rebuilds on its thread while the main thread
// draws no race; the passes read them on the main thread. A pointer is null
// when its target could not be made (its users skip their work).
struct RenderTargetSet {
    // Scene: every race view draws into these (BindSceneTarget).
    Texture* SceneTexture = nullptr;  // Xres x Yres, A16B16G16R16F, multisampled by "AntiAlias"
    RenderTarget* SceneSurface = nullptr;
    DepthSurface* SceneDepthSurface = nullptr;  // D24S8, same size and multisampling
    Texture* MotionBlurTexture = nullptr;       // only with "MotionBlur"
    RenderTarget* MotionBlurSurface = nullptr;

    // Shadow map: a depth texture of ShadowMapSize x ShadowMapSize (D24X8)
    // with its depth surface, and a colour surface of that size (X1R5G5B5)
    // to go with it.
    Texture* ShadowMapTexture = nullptr;
    DepthSurface* ShadowDepthSurface = nullptr;
    RenderTarget* ShadowColourTarget = nullptr;
    int32_t ShadowMapSize = 0;

    // The lens mask of the lens ghosts: 64 x 64, L8, bright in the middle.
    Texture* LensMaskTexture = nullptr;

    // The post-processing chain, sized by the layout of the race views.
    int32_t PostChainLevel = 0;                       // 0 none, 1 to 4
    PostTarget BloomLevels[kBloomLevelCount][2];      // [level][A, B], A16B16G16R16F
    PostTarget LuminanceChain[kMaxLuminanceTargets];  // R16F or R32F, 4^n down to 1
    int32_t LuminanceCount = 0;
    PostTarget ExposureTargets[kExposureTargetCount];        // 1 x 1, G16R16F; view v has 2v and 2v + 1
    int32_t CurrentExposure[kExposureTargetCount / 2] = {};  // 0 or 1: which of a view's pair is current
    // Raised for every view when the exposures start afresh: the view's first
    // measurement after it is taken as it is instead of adapted towards.
    bool ExposureUnmeasured[kExposureTargetCount / 2] = {};
    PostTarget GlareTargets[kGlareTargetCount];  // size of bloom level 1
    PostTarget FlareTargets[kFlareTargetCount];

    // The rear-view mirror target, made by the model loader for the first
    // material that names "__mirror.tga".
    Texture* MirrorTexture = nullptr;
    RenderTarget* MirrorSurface = nullptr;
    DepthSurface* MirrorDepthSurface = nullptr;

    // The dynamic environment cube (edge "CubeMapSize", one level, half-float
    // colour, render target) and its depth surface: rendered by the
    // environment pass, sampled by the model passes for reflections.
    CubeTexture* EnvironmentCubeTexture = nullptr;
    DepthSurface* EnvironmentCubeDepthSurface = nullptr;

    // The views drew into the back buffer for want of a scene target (told
    // once in the log).
    bool SceneFallbackLogged = false;
};
extern RenderTargetSet RenderTargets;

// ---- Settings --------------------------------------------------------------------

// Multisample index of the scene targets for an "AntiAlias" value.
uint32_t SceneMultisampleIndex(int32_t antiAlias);
// The shadow map edge for a "ShadowMapSize" value and the backend's largest
// texture (0: no limit): rounded down to a power of two, then reduced.
uint32_t ShadowMapEdge(int32_t configured, uint32_t maxTextureSize);
// The level-0 size of the post chain of a level (1 to 4).
void PostChainSize(int32_t level, bool wideWindow, uint32_t* width, uint32_t* height);
// The first edge of the luminance chain for a level-0 width.
uint32_t LuminanceFirstEdge(uint32_t level0Width);

// ---- Scene targets -----------------------------------------------------------------

// Releases the scene targets, then makes them anew; when the scene surface
// or its depth surface is missing all are released again. With the motion
// blur switched on ("MotionBlurActive") also the motion-blur target; when
// that cannot be made, motion blur is switched off.
void CreateSceneTargets();
void ReleaseSceneTargets();

// Binds the scene surface and its depth surface, then the viewport of the
// view being drawn. Without scene targets the back buffer and its depth surface
// take their place (told once in the log; the post-processing then does
// nothing).
void BindSceneTarget(const RenderView& view);

// ---- Shadow targets, lens mask, post chain ---------------------------------------

// The shadow targets, then the first post chain (level 1) and the lens mask;
// once at start-up.
void CreateShadowTargets();
// Releases the lens mask, the shadow depth surface, the shadow map and the
// shadow colour target.
void ReleaseShadowTargets();
void CreateRadialFalloffTexture();

// (Re)builds the post chain for a level 0 to 4; the same level again does
// nothing. A new chain raises the exposure restart (the post-processing then
// starts every view's exposure afresh).
void CreatePostTargetChain(int32_t level);
// The level for a race's view layout: 1 for one view; split screen with at
// most 2 cars: 2 side by side, 3 one above the other; more cars: 4. A
// renderer that draws on the processor takes level 4 for every layout: the
// bloom, glare and exposure passes then shade a quarter of the pixels.
int32_t PostChainLevelForRace(bool splitScreen, int32_t carCount, bool sideBySide, bool softwareRenderer);
// At race load: the level for the race's layout and renderer (the software
// renderer's defaults of "Config"), then the chain.
void CreateBloomTargets(bool splitScreen, int32_t carCount, bool sideBySide);
// Releases the whole chain; the level becomes 0.
void ReleaseBloomTargets();

// ---- Mirror and environment cube ----------------------------------------------------

void ReleaseMirrorTarget();
// The environment cube and its depth surface (once, at graphics start-up).
void CreateEnvironmentCube();
void ReleaseEnvironmentCube();

// ---- Display change ---------------------------------------------------------------

// The steps of a display change that belong to the options page.
class DisplayChangeSteps {
public:
    // Write "Config.ini" with the new settings and read it again.
    virtual void WriteAndReadConfig() = 0;
    // Place the window for the new mode.
    virtual void PlaceWindow() = 0;
    // Apply the aspect settings of the new screen size.
    virtual void ApplyAspect() = 0;
    // Restore the window (called only in windowed mode).
    virtual void RestoreWindow() = 0;

protected:
    ~DisplayChangeSteps() = default;
};

// The display change from the options page, in this order: write and
// re-read the configuration; release the post chain when there is one;
// release the scene targets; place the window; the screen view and the
// aspect settings; reset the device with the new display settings; restore
// the window when windowed; make the scene targets. The post chain is made
// again at the next race load. False when the device reset failed: the quit
// request and the reset-failure flag are raised and no scene targets are
// made.
[[nodiscard]] bool ChangeDisplayMode(DisplayChangeSteps& steps);

}  // namespace bm
