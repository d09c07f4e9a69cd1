#pragma once
// The render device of the model fuzz targets: one recording device for the
// whole process, made on first use, so that the loader can make its buffers.

#include <memory>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "world/model_table.h"
#include "world/obj_values.h"

namespace bm::fuzz {

inline void UseModelFuzzDevice() {
    static RenderDevice* const device = [] {
        DisplaySettings settings;
        settings.width = 64;
        settings.height = 64;
        RenderDevice* made = RenderDevice::Create(settings, std::make_unique<RecordingBackend>());
        // Nothing reads the calls: keep no record of them.
        static_cast<RecordingBackend*>(made->backend())->set_recording(false);
        return made;
    }();
    CurrentRenderDevice = device;
    ObjValues.loaded = true;  // no object-value script
}

}  // namespace bm::fuzz
