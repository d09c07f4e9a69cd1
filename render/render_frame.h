#pragma once
// The graphics of the game from start to end: the start-up that creates the
// render device and everything the passes share, the opening and closing of
// every rendered frame, and the shutdown that releases it all.
//
// Per frame: frame closed → BeginFrame (or a loop that opens its frame with
// the same steps) → frame open → PresentFrame → frame closed. Between
// start-up and shutdown the device may be lost and reset (render/
// lost_device.h); everything made here survives a reset, because each
// resource remakes its own backend objects.

#include <cstdint>
#include <memory>

#include "gfx/program_cache.h"
#include "gfx/render_device.h"
#include "platform/step_chain.h"
#include "platform/window/window_system.h"

namespace bm {

// Milliseconds of the frame's opening, of the work before the present and of
// the present itself; shown by the debug overlay.
struct FrameTimes {
    uint32_t beginFrame = 0;
    uint32_t beforePresent = 0;
    uint32_t present = 0;
};

// Drawing above the renderer whose frame's work ends at the present (the
// HUD's batch rotates its buffers): told just before every present.
class PresentListener {
public:
    virtual ~PresentListener() = default;
    virtual void BeforePresent() = 0;
};

// The graphics of the game between start-up and shutdown. Main thread only.
struct GraphicsState {
    // The device's back buffer and depth surface, each with a use held here.
    // Presenting replaces the device's wrappers, so PresentFrame takes them
    // anew after every present.
    RenderTarget* HeldBackBuffer = nullptr;
    DepthSurface* HeldDepthSurface = nullptr;
    // Set while a frame is open: by BeginFrame (and by the loops that open
    // their frames themselves), cleared by PresentFrame.
    bool FrameOpen = false;
    FrameTimes FrameStatistics;

    // What the program handed to the start-up: the backend the device is
    // made on (taken by the first step), the window system that shows the
    // message of a failed reset, and an observer of the steps (tests).
    std::unique_ptr<RenderBackend> backend;
    WindowSystem* windows = nullptr;
    StepObserver* stepObserver = nullptr;

    // Set by the program before the start-up: the shader set's pairs of
    // programs are linked after the first frames (LinkPendingPrograms) so
    // that the first frame does not wait for them; otherwise the start-up
    // links them all.
    bool LinkPairsAfterStart = false;
    // The next pair of kProgramPairs to link; kProgramPairCount when none
    // waits.
    size_t NextProgramPair = 0;
    // The linked programs kept by earlier runs (ProgramCache.bin of the data
    // folder, when the driver gives binaries, read at the first link), in
    // use while pairs wait; written when links added to it.
    std::unique_ptr<ProgramCache> Programs;
    // Told before every present; null: none. Set by the program.
    PresentListener* Present = nullptr;
};
extern GraphicsState Graphics;

// The whole graphics start-up on the given backend (OpenGL on the main
// window in the game, the recording backend in tests); false when the render
// device or the shader set cannot be made (nothing is left made then).
[[nodiscard]] bool LoadStdTextures(std::unique_ptr<RenderBackend> backend, WindowSystem& windows,
                                   StepObserver* observer = nullptr);

// Links waiting pairs of the shader set (main thread): at least one, then
// more until `seconds` have passed. A pair that does not link is logged and
// the draws that bind it are left out. The kept programs are written once
// the last pair is linked. True when no pair waits (any more).
bool LinkPendingPrograms(double seconds);

// The display settings from the configuration: the screen size, full screen
// unless windowed, presents at the display's interval (vertical sync), the
// rest off (no sRGB back buffer, no multisampling, no automatic depth
// surface). Also used before a reset after a display change.
DisplaySettings& FillDisplayMode(DisplaySettings& settings);

// Opens a frame once: marks it open, measures that, and clears the colour of
// the current viewport to black unless a race is loaded (which draws the
// whole screen itself). A second call before the present does nothing.
void BeginFrame();

// Ends the frame: the dynamic buffers' cursors reset and the two sets
// exchanged, streams 0 and 1, the index buffer, both programs and the
// textures of all 16 stages unbound, the frame closed, the device presented
// and the back buffer and depth surface taken anew.
void PresentFrame();

// Releases everything the start-up made and the device itself, then tells
// the player (through the start-up's window system) when a device reset
// failed during the run. The last step of the game's shutdown.
void ShutdownGraphics();

}  // namespace bm
