// Texture file reading against the plain read of the same file into memory
// (the baseline), and the cost of a folder's limits script.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/ptx_file.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "gfx/texture_limits.h"
#include "gfx/texture_loader.h"
#include "platform/input_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"

namespace bm {
namespace {

struct Files {
    test::TempDir dir;
    std::string dxt5;  // 2048 x 2048 DXT5, all 12 levels
    std::string argb;  // 1024 x 1024 A8R8G8B8, all 11 levels
    std::string limitsFolder;
    // The same files in a folder whose limits script takes the two largest
    // levels off.
    std::string dxt5Limited;
    std::string argbLimited;

    Files() {
        dxt5 = dir.Write("Tex/Big.PTX", test::MakePtx(32, true, 2048, 2048, 12));
        argb = dir.Write("Tex/Plain.PTX", test::MakePtx(32, false, 1024, 1024, 11));
        dxt5Limited = dir.Write("Limited/Big.PTX", test::MakePtx(32, true, 2048, 2048, 12));
        argbLimited = dir.Write("Limited/Plain.PTX", test::MakePtx(32, false, 1024, 1024, 11));
        dir.Write("Limited/TexLimits.lc", std::string("Big = { 512, 512 }\nPlain = { 256, 256 }\n"));
        std::string script;
        for (int i = 0; i < 200; ++i)
            script += "Texture" + std::to_string(i) + " = { " + std::to_string(64 << (i % 5)) + ", 1024 }\n";
        dir.Write("Limits/TexLimits.lc", script);
        limitsFolder = dir.path() + "\\Limits";
    }
};

Files& SharedFiles() {
    static Files files;
    return files;
}

const std::string& PathOf(int which) {
    return which == 0 ? SharedFiles().dxt5 : SharedFiles().argb;
}

// Baseline: the whole file into one buffer through the same reader.
void BM_ReadFileIntoMemory(benchmark::State& state, int which) {
    const std::string& path = PathOf(which);
    std::unique_ptr<uint8_t[]> buffer;
    int64_t bytes = 0;
    for (auto _ : state) {
        InputFile* file = OpenInputFile(path);
        buffer.reset(new uint8_t[file->size]);
        bytes += ReadInputFile(file, buffer.get(), file->size);
        CloseInputFile(file);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_ReadFileIntoMemory, dxt5_2048, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileIntoMemory, argb_1024, 1)->Unit(benchmark::kMicrosecond);

// The PTX reader: all levels, or with a limit of a quarter of the width
// (the two largest levels skipped).
void BM_ReadPtxImage(benchmark::State& state, int which, bool limited) {
    const std::string& path = PathOf(which);
    const uint32_t limit = limited ? (which == 0 ? 512 : 256) : 0;
    PtxImage image;
    for (auto _ : state) {
        if (!ReadPtxImage(path, true, limit, &image)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.levels.data());
    }
}
BENCHMARK_CAPTURE(BM_ReadPtxImage, dxt5_2048, 0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPtxImage, dxt5_2048_limit_512, 0, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPtxImage, argb_1024, 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPtxImage, argb_1024_limit_256, 1, true)->Unit(benchmark::kMicrosecond);

// The whole load into an immutable device texture on the recording backend
// (no GPU: the device layer's level copies, not a driver's uploads).
void BM_LoadPtxTexture(benchmark::State& state, int which, bool limited) {
    const std::string& path =
        limited ? (which == 0 ? SharedFiles().dxt5Limited : SharedFiles().argbLimited) : PathOf(which);
    RenderDevice* device =
        RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
    static_cast<RecordingBackend*>(device->backend())->set_recording(false);
    CurrentRenderDevice = device;
    ClearTexLimits();
    for (auto _ : state) {
        Texture* texture = LoadPtxTexture(path, nullptr, true);
        if (texture == nullptr) state.SkipWithError("load failed");
        ReleaseLoadedTexture(texture);
    }
    CurrentRenderDevice = nullptr;
    RefCounted::Release(device);
}
BENCHMARK_CAPTURE(BM_LoadPtxTexture, dxt5_2048, 0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPtxTexture, dxt5_2048_limit_512, 0, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPtxTexture, argb_1024, 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPtxTexture, argb_1024_limit_256, 1, true)->Unit(benchmark::kMicrosecond);

// A limits script of 200 entries: a fresh state, load, run and read back.
void BM_LoadTexLimits(benchmark::State& state) {
    const std::string script = SharedFiles().limitsFolder + "\\TexLimits.lua";
    for (auto _ : state) {
        LoadTexLimits(script);
        benchmark::DoNotOptimize(TexLimitCount());
    }
    if (TexLimitCount() != 200) state.SkipWithError("script not loaded");
}
BENCHMARK(BM_LoadTexLimits)->Unit(benchmark::kMicrosecond);

// Baseline of the script: reading its file.
void BM_ReadLimitsFile(benchmark::State& state) {
    const std::string script = SharedFiles().limitsFolder + "\\TexLimits.lc";
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        InputFile* file = OpenInputFile(script);
        bytes.resize(file->size);
        benchmark::DoNotOptimize(ReadInputFile(file, bytes.data(), file->size));
        CloseInputFile(file);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadLimitsFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bm
