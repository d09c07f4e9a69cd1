#include "render/render_frame.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gfx/program_cache.h"
#include "platform/byte_source.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/file_utils.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "race/race_loader.h"
#include "render/dynamic_buffers.h"
#include "render/lost_device.h"
#include "render/render_targets.h"
#include "render/screen_quad.h"
#include "render/screen_view.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"

namespace bm {

GraphicsState Graphics;

namespace {

void HoldBackBuffers() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    Graphics.HeldBackBuffer = device->back_buffer();
    if (Graphics.HeldBackBuffer != nullptr) Graphics.HeldBackBuffer->AddRef();
    Graphics.HeldDepthSurface = device->default_depth_surface();
    if (Graphics.HeldDepthSurface != nullptr) Graphics.HeldDepthSurface->AddRef();
}

void ReleaseHeldBackBuffers() {
    ReleaseAndClear(Graphics.HeldBackBuffer);
    ReleaseAndClear(Graphics.HeldDepthSurface);
}

// ---- Steps of the start-up ---------------------------------------------------

bool CreateRenderDevice() {
    DisplaySettings settings;
    FillDisplayMode(settings);
    CurrentRenderDevice = RenderDevice::Create(settings, std::move(Graphics.backend));
    if (CurrentRenderDevice == nullptr) {
        LogLine("Graphics: the render device cannot be created\n");
        return false;
    }
    return true;
}

// The linked programs of earlier runs, in the data folder.
std::string ProgramCachePath() {
    return GetDataFolder() + "/ProgramCache.bin";
}

// Writes the kept programs when links added to them.
void WriteProgramCache(const ProgramCache& cache) {
    if (!cache.changed()) return;
    const std::vector<uint8_t> bytes = cache.Write();
    if (!WriteFileAtomically(ProgramCachePath(),
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        LogLine("Graphics: the linked programs cannot be kept\n");
}

// Stops using the kept programs; what links added to them is written first.
void PutProgramCacheAway() {
    if (!Graphics.Programs) return;
    if (CurrentRenderDevice != nullptr) CurrentRenderDevice->backend()->UseProgramCache(nullptr);
    WriteProgramCache(*Graphics.Programs);
    Graphics.Programs.reset();
}

// Reads the kept programs when the first link asks for them.
class KeptProgramsFile final : public ProgramCacheLoader {
public:
    void Load(ProgramCache& cache) override {
        FileSource file(ProgramCachePath());
        if (file.IsOpen() && !cache.Read(file))
            LogLine("Graphics: the kept programs are of another driver or damaged; linking anew\n");
    }
};
KeptProgramsFile KeptPrograms;

bool MakeShaderSet() {
    // The programs come from the binaries kept by an earlier run when the
    // driver takes them; the others are linked from their sources and kept.
    // The file is read at the first link, so a start whose first frame links
    // nothing does not wait for it.
    RenderBackend* backend = CurrentRenderDevice != nullptr ? CurrentRenderDevice->backend() : nullptr;
    if (backend != nullptr) {
        std::string driver = backend->ProgramCacheDriver();
        if (!driver.empty()) {
            Graphics.Programs = std::make_unique<ProgramCache>(std::move(driver));
            Graphics.Programs->LoadWhenFirstUsed(&KeptPrograms);
            backend->UseProgramCache(Graphics.Programs.get());
        }
    }
    // Every layout and program is needed: one that cannot be made ends the
    // start-up (the log names it). The pairs are linked now, or after the
    // first frames when the program asked for that; a program that does not
    // compile then fails its pairs' links.
    const size_t linkedNow = Graphics.LinkPairsAfterStart ? 0 : kProgramPairCount;
    // Programs whose pairs wait are compiled at their link (not at all when
    // the pair loads from a kept binary).
    if (backend != nullptr) backend->CompileAtFirstLink(linkedNow == 0);
    const bool made = CreateShaderSet(ShaderSet, kProgramPairs, linkedNow) == kShadersOk;
    if (backend != nullptr) backend->CompileAtFirstLink(false);
    Graphics.NextProgramPair = linkedNow;
    if (!made) {
        Graphics.NextProgramPair = kProgramPairCount;
        if (backend != nullptr) backend->UseProgramCache(nullptr);
        Graphics.Programs.reset();
        LogLine("Graphics: the shader set cannot be made\n");
        return false;
    }
    if (Graphics.NextProgramPair == kProgramPairCount) PutProgramCacheAway();
    return true;
}

// ---- Steps of the shutdown ---------------------------------------------------

bool UnbindAll() {
    if (CurrentRenderDevice != nullptr) CurrentRenderDevice->UnbindAll();
    return true;
}

bool ReleaseShaders() {
    Graphics.NextProgramPair = kProgramPairCount;
    PutProgramCacheAway();
    ReleaseShaderSet();
    return true;
}

bool ReleaseRenderDevice() {
    ReleaseAndClear(CurrentRenderDevice);
    Graphics.FrameOpen = false;
    return true;
}

bool MakeScreenQuad() {
    // The video player's programs are compiled when it first draws (not at
    // all when their pair loads from the kept binaries): a start that shows
    // no video does not wait for them.
    RenderBackend* backend = CurrentRenderDevice != nullptr ? CurrentRenderDevice->backend() : nullptr;
    if (backend != nullptr) backend->CompileAtFirstLink(true);
    CreateScreenQuadResources();
    if (backend != nullptr) backend->CompileAtFirstLink(false);
    return true;
}

bool FreeScreenQuad() {
    ReleaseScreenQuadResources();
    return true;
}

bool TellResetFailure() {
    if (Graphics.windows != nullptr) ShowResetFailure(*Graphics.windows);
    return true;
}

// The start-up, in its order. Entries without a function belong to parts that
// are not built yet, or (marked "Elsewhere:") to work another part does at
// its own time; their place in the order is kept.
constexpr NamedStep kStartup[] = {
    {"CreateRenderDevice", &CreateRenderDevice},         // 1. for the main window, from FillDisplayMode
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},    //
    {"HoldBackBuffers", &CannotFail<&HoldBackBuffers>},  // 2.
    {"CreateDynamicBuffers", &CannotFail<&CreateDynamicBuffers>},  // 3.
    {"InitScreenView", &CannotFail<&InitScreenView>},              //
    {"CreateShaders", &MakeShaderSet},                             //
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},              //
    // 4. The standard texture set, with the HUD descriptions read between
    // its runs, and the solid-colour textures.
    // Font1 ... "stdstuff\combi2.tga"
    {"LoadTexture", &CannotFail<&LoadStdTextureRun, StdTextureRun::UpToCluster>},
    {"LoadCombiDescription", nullptr},  // Elsewhere: the HUD reads "stdstuff\combi2.lua" with its fonts
    {"LoadTexture", &CannotFail<&LoadStdTextureRun, StdTextureRun::Maps>},  // map, map2
    {"LoadMapDescription", nullptr},    // Elsewhere: the HUD reads "stdstuff\map.lua" with its fonts
    {"LoadInfoDescriptions", nullptr},  // Elsewhere: the HUD reads "stdstuff\HUDInfos.lua" with its fonts
    {"LoadTexture", &CannotFail<&LoadStdTextureRun, StdTextureRun::Event>},  // event
    {"LoadEventDescription", nullptr},  // Elsewhere: the HUD reads "stdstuff\event.lua" with its fonts
    // mapinfos ... LightCone, Dirt, Scratch
    {"LoadTexture", &CannotFail<&LoadStdTextureRun, StdTextureRun::Rest>},
    // white and neutral (no engine font follows: its one reader would be a
    // debug text overlay, and the race HUD has none)
    {"CreateSolidColorTexture", &CannotFail<&CreateSolidTextures>},
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},
    {"CreateEnvironmentCube", &CannotFail<&CreateEnvironmentCube>},  // 5. edge "CubeMapSize"
    {"CreateShadowTargets", &CannotFail<&CreateShadowTargets>},  // 6. with the first post chain and lens mask
    {"CreateSceneTargets", &CannotFail<&CreateSceneTargets>},    //
    {"CreateQuadIndexBuffer", &CannotFail<&CreateQuadIndexBuffer>},  //
    {"CreateSharedStates", &CannotFail<&CreateSharedStates>},        // 7. blend, sampler, depth, rasterizer
    {"CreateScreenQuadResources", &MakeScreenQuad},                  //    the video player's quad
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},
};

// The shutdown, in its order.
constexpr NamedStep kShutdown[] = {
    {"ReleaseHeldBackBuffers", &CannotFail<&ReleaseHeldBackBuffers>},  // 1.
    {"RenderDevice::UnbindAll", &UnbindAll},                           //
    {"ReleaseSharedStates", &CannotFail<&ReleaseSharedStates>},        // 2. each group in creation order
    {"ReleaseScreenQuadResources", &FreeScreenQuad},                   //
    {"ReleaseBloomTargets", &CannotFail<&ReleaseBloomTargets>},        // 3. the post-processing chain
    {"ReleaseMirrorTarget", &CannotFail<&ReleaseMirrorTarget>},        //
    {"ReleaseSceneTargets", &CannotFail<&ReleaseSceneTargets>},        //
    {"ReleaseShadowTargets", &CannotFail<&ReleaseShadowTargets>},      //    with the lens mask
    {"ReleaseEnvironmentCube", &CannotFail<&ReleaseEnvironmentCube>},  //
    {"ReleaseStdTextures", &CannotFail<&ReleaseStdTextures>},  // 4. the standard set, white and neutral
    {"ReleaseMapButtonsTexture", &CannotFail<&ReleaseMapButtonsTexture>},  //
    {"ReleaseQuadIndexBuffer", &CannotFail<&ReleaseQuadIndexBuffer>},      // 5.
    {"ReleaseRotorDisc", nullptr},  // Elsewhere: the game main's RestoreRotorTexture, before this chain
    {"ReleaseWaterBumpTexture", &CannotFail<&ReleaseWaterBumpTexture>},      //
    {"ReleaseSplitScreenTexture", &CannotFail<&ReleaseSplitScreenTexture>},  //
    {"ReleaseShaders", &ReleaseShaders},                                     // 6.
    {"ReleaseDynamicBuffers", &CannotFail<&ReleaseDynamicBuffers>},  //    both sets and the transform block
    {"ReleaseRenderDevice", &ReleaseRenderDevice},                   // 7.
    {"ShowResetFailure", &TellResetFailure},                         // 8. "Sorry" after a failed reset
};

}  // namespace

bool LoadStdTextures(std::unique_ptr<RenderBackend> backend, WindowSystem& windows, StepObserver* observer) {
    Graphics.backend = std::move(backend);
    Graphics.windows = &windows;
    Graphics.stepObserver = observer;
    const bool started = RunSteps(kStartup, observer);
    Graphics.backend.reset();  // not taken when the device could not be made
    // A start-up that stopped after the device was made leaves nothing behind.
    if (!started && CurrentRenderDevice != nullptr) ShutdownGraphics();
    return started;
}

bool LinkPendingPrograms(double seconds) {
    if (Graphics.NextProgramPair >= kProgramPairCount || CurrentRenderDevice == nullptr) return true;
    const double start = PreciseSeconds();
    do {
        // A pair that does not link is logged; the draws that bind it are
        // left out.
        (void)LinkProgramPair(ShaderSet, kProgramPairs[Graphics.NextProgramPair++]);
    } while (Graphics.NextProgramPair < kProgramPairCount && PreciseSeconds() - start < seconds);
    if (Graphics.NextProgramPair < kProgramPairCount) return false;
    PutProgramCacheAway();
    LogLine("Graphics: the shader set's %zu pairs are linked\n", kProgramPairCount);
    return true;
}

DisplaySettings& FillDisplayMode(DisplaySettings& settings) {
    settings = DisplaySettings{};
    settings.width = static_cast<uint32_t>(std::max(0, Config.Xres));
    settings.height = static_cast<uint32_t>(std::max(0, Config.Yres));
    settings.fullscreen = Config.Windowed ? 0 : 1;
    // Frames are presented at the display's interval, so that a frame loop
    // with little to do waits for the display instead of spinning.
    settings.waitForVerticalSync = 1;
    return settings;
}

void BeginFrame() {
    if (Graphics.FrameOpen) return;
    const uint32_t start = MillisecondClock();
    Graphics.FrameOpen = true;
    Graphics.FrameStatistics.beginFrame = MillisecondClock() - start;
    // A loaded race draws the whole screen itself.
    if (RaceReady.load(std::memory_order_relaxed) == 0 && CurrentRenderDevice != nullptr)
        CurrentRenderDevice->ClearViewport(0, 0, 1.0f);
}

void PresentFrame() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) {
        Graphics.FrameOpen = false;
        return;
    }
    const uint32_t start = MillisecondClock();
    // 1. Every batch starts again at the front of its buffer. (The smoke and
    // fire clouds reset their quad counter here once they exist.)
    ResetBatchCursors();
    // 2. The HUD drops its unclosed batch and swaps its buffers.
    if (Graphics.Present != nullptr) Graphics.Present->BeforePresent();
    // 3. Write into the set the device did not read in this frame.
    ExchangeDynamicBuffers();
    // 4. The point-sprite particles raise their new-frame flag here once they
    // exist.
    // 5. Unbind what the passes bound; each unbind is applied by the present.
    device->SetStreamSource(0, nullptr, 0);
    device->SetStreamSource(1, nullptr, 0);
    device->SetIndexBuffer(nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    for (uint32_t stage = 0; stage < 16; ++stage)
        device->SetTexture(stage, nullptr);
    // 6.
    Graphics.FrameOpen = false;
    Graphics.FrameStatistics.beforePresent = MillisecondClock() - start;
    // 7.
    const uint32_t presentStart = MillisecondClock();
    device->Present();
    Graphics.FrameStatistics.present = MillisecondClock() - presentStart;
    // 8. The present made new back-buffer wrappers.
    ReleaseHeldBackBuffers();
    HoldBackBuffers();
}

void ShutdownGraphics() {
    // Every shutdown step goes on (none can fail), so the chain always ends.
    static_cast<void>(RunSteps(kShutdown, Graphics.stepObserver));
    Graphics.windows = nullptr;
    Graphics.stepObserver = nullptr;
}

}  // namespace bm
