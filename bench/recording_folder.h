#pragma once
// A temporary data folder and a render device on the recording backend (its
// calls dropped), for the benchmarks that load game files without a GPU.
// Use() makes them the process's current folder and device. A benchmark
// calls it at its start: under random interleaving the other benchmarks of
// the executable run between its repetitions and leave their own folder
// and device current.

#include <filesystem>
#include <memory>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "world/obj_values.h"

namespace bm::bench {

struct RecordingFolder {
    test::TempDir dir;
    RenderDevice* device = nullptr;

    RecordingFolder() {
        device = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(device->backend())->set_recording(false);
    }
    RecordingFolder(const RecordingFolder&) = delete;
    RecordingFolder& operator=(const RecordingFolder&) = delete;

    // The folder and the device become current; the scripts of "stdstuff"
    // count as run (they run once per process, not per load).
    void Use() const {
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        CurrentRenderDevice = device;
        ObjValues.loaded = true;
    }
};

}  // namespace bm::bench
