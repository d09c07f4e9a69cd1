#pragma once
// For readers that make buffers: one render device on the recording backend
// (recording off), made on first use and kept for the process, as the
// current device.

#include <memory>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"

namespace bm::fuzz {

inline RenderDevice* UseFuzzDevice() {
    static RenderDevice* const device = [] {
        RenderDevice* d = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(d->backend())->set_recording(false);
        return d;
    }();
    CurrentRenderDevice = device;
    return device;
}

}  // namespace bm::fuzz
