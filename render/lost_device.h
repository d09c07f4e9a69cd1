#pragma once
// Recovery from a lost device, run once per iteration by the loops that
// present frames (the front end's main loop, the video player), and the
// flags it leaves for the exposure pass and the graphics shutdown.
//
// Every render target and default-pool resource is a device resource, so a
// reset recreates them all with their sizes and formats; nothing here has to
// be made again by hand.

#include <atomic>

#include "platform/window/window_system.h"

namespace bm {

// When set, the exposure adaptation starts afresh and clears the flag. Set by
// the race loader, by a new post-processing chain and after every reset
// attempt.
extern std::atomic<bool> ExposureRestart;

// A device reset failed while the program ran; the graphics shutdown then
// tells the player.
extern bool DeviceResetFailed;

enum class DeviceRecovery {
    Ready,        // the device can draw: go on with the frame
    Lost,         // lost: the loop waited 50 ms and pumped the window messages
    Reset,        // a reset was attempted (on failure the quit request is set)
    Unavailable,  // any other failure, or no device: skip this frame
};

// Asks the device for its state and acts on it: lost → sleep 50 ms and pump
// every pending window message (the last key and the last typed character
// cleared before each); lost and ready to be reset → reset
// with the current display settings, and on failure raise the quit request
// and DeviceResetFailed; after a reset attempt raise ExposureRestart. The
// caller skips the rest of its iteration unless the answer is Ready (and
// restarts its frame timing after Lost and Reset).
DeviceRecovery RecoverLostDevice(WindowSystem& windows);

// The message of a failed reset, shown at the end of the graphics shutdown.
void ShowResetFailure(WindowSystem& windows);

}  // namespace bm
