/*
 * Checks the device before a frame and either lets the frame go on, waits, or tries a reset. The
 * outcome also travels through shared flags: ExposureRestart, QuitRequested and DeviceResetFailed,
 * which ShowResetFailure reads later.
 */
#include "render/lost_device.h"

#include "gfx/render_device.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/window/window_state.h"

namespace bm {

std::atomic<bool> ExposureRestart{false};
bool DeviceResetFailed = false;

DeviceRecovery RecoverLostDevice(WindowSystem& windows) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return DeviceRecovery::Unavailable;
    switch (device->GetDeviceState()) {
        case kDeviceReady:
            return DeviceRecovery::Ready;
        case kDeviceLost:
            // Keep the window responsive until the device can be reset.
            SleepMilliseconds(50);
            // Clearing before each pump means that a key from an earlier message does not survive
            // a later one.
            do {
                LastKeyCode = 0;
                TypedChar = 0;
            } while (windows.PumpMessage());
            return DeviceRecovery::Lost;
        case kDeviceNotReset:
            if (!device->Reset(nullptr)) {
                LogLine("Graphics: device reset failed\n");
                QuitRequested = true;
                DeviceResetFailed = true;
            }
            // Raised after a failed reset too, and Reset is returned either way, so only the flags
            // tell the caller of a failure.
            ExposureRestart = true;
            return DeviceRecovery::Reset;
        default:
            return DeviceRecovery::Unavailable;
    }
}

void ShowResetFailure(WindowSystem& windows) {
    if (DeviceResetFailed) windows.ShowErrorMessage("Sorry", "ID3DDevice::Reset() failed !");
}

}  // namespace bm
