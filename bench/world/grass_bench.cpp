// The grass generator and cell cache against baselines measured in the same
// run:
//  - one cell generated at grass details 2 and 4 (a meadow cell: a blend
//    layer at 80 % and a one-map layer at 12 % over a 4 x 4 mesh) against
//    drawing the same count of random numbers and writing the same plant
//    bytes into a new array;
//  - the camera-jump frame: CullPlanting admitting and generating 64 cells at
//    once (four views on a grid of 37 x 37 meadow cells), against 64 times
//    the floor of one cell.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "camera/render_view.h"
#include "platform/byte_source.h"
#include "platform/config.h"
#include "platform/random.h"
#include "tests/support/planting_writer.h"
#include "world/grass.h"
#include "world/planting_file.h"

namespace bm {
namespace {

// A meadow of w x h cells.
test::PlgFile Meadow(uint32_t w, uint32_t h) {
    test::PlgFile f;
    f.names = {"Plants.tga"};
    test::PlgKind shortGrass;
    shortGrass.texRight = 0.5f;
    shortGrass.quadWidth = 14.0f;
    shortGrass.quadHeight = 9.0f;
    shortGrass.minSize = 0.7f;
    shortGrass.maxSize = 1.3f;
    shortGrass.weight = 3.0f;
    shortGrass.flags = 1;
    test::PlgKind tallGrass = shortGrass;
    tallGrass.quadHeight = 14.0f;
    tallGrass.weight = 1.0f;
    test::PlgKind flowers = shortGrass;
    flowers.texLeft = 0.5f;
    flowers.texRight = 1.0f;
    flowers.flags = 0;
    f.kinds = {shortGrass, tallGrass, flowers};
    f.groups = {{0, 2}, {2, 1}};
    std::vector<uint32_t> meadow(256);
    std::vector<uint32_t> patches(256);
    for (uint32_t t = 0; t < 256; ++t) {
        meadow[t] = 0xFF000000u | (0x70u + (t % 16) * 3u) << 16 | (0xB0u + (t / 16) * 2u) << 8 | 0x50u;
        patches[t] = ((t * 37) % 256) << 24 | 0xFFFFFFu;
    }
    f.maps = {{meadow, 1.0f}, {meadow, 0.6f}, {patches, 0.9f}};
    f.gridWidth = w;
    f.gridHeight = h;
    test::PlgLayer grass;
    grass.mode = 0;
    grass.maps[1] = 1;
    grass.maps[2] = 2;
    grass.density = 80;
    test::PlgLayer blossoms;
    blossoms.group = 1;
    blossoms.density = 12;
    for (uint32_t j = 0; j < h; ++j) {
        for (uint32_t i = 0; i < w; ++i)
            f.AddFlatCell(i, j, 4, 0.0f, {grass, blossoms}, 5000 + j * w + i);
    }
    for (size_t v = 0; v < f.vertices.size(); ++v) {
        f.vertices[v].blend1 = static_cast<uint8_t>(112 + (v * 7) % 32);
        f.vertices[v].blend2 = static_cast<uint8_t>(112 + (v * 5) % 32);
    }
    return f;
}

void SetUp(const test::PlgFile& file, int32_t detail) {
    ReleaseGrass();
    const std::vector<uint8_t> bytes = file.Build();
    MemorySource source(std::span<const uint8_t>(bytes.data(), bytes.size()));
    if (!ReadPlanting(source, Planting)) std::abort();
    Config.GrassDetail = detail;
    SetupGrass();  // no device: no textures, no vertex buffers
}

int32_t Plants(const GrassCacheEntry& entry) {
    int32_t n = 0;
    for (int32_t b = 0; b < entry.BatchCount; ++b)
        n += entry.Batches[b].Count;
    return n;
}

// The random numbers one full cell draws: the samples, then the pools.
int32_t Numbers(int32_t n, int32_t plants) {
    const int32_t pools = std::max(1, (2 * plants + 31) / 32);
    return 4 * n * n + 32 * pools;
}

void BM_GenerateCell(benchmark::State& state) {
    SetUp(Meadow(1, 1), static_cast<int32_t>(state.range(0)));
    GrassCacheEntry entry;
    entry.Cell = 0;
    int32_t plants = 0;
    for (auto _ : state) {
        GenerateGrassCell(entry);
        plants = Plants(entry);
        benchmark::DoNotOptimize(entry.Batches);
        FreeGrassBatches(entry);
    }
    state.counters["plants"] = plants;
    ReleaseGrass();
    FreePlanting();
}
BENCHMARK(BM_GenerateCell)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The floor: the same random numbers into a block, the same plant bytes
// written into a new array.
void BM_GenerateCellFloor(benchmark::State& state) {
    SetUp(Meadow(1, 1), static_cast<int32_t>(state.range(0)));
    GrassCacheEntry entry;
    entry.Cell = 0;
    GenerateGrassCell(entry);
    const int32_t plants = Plants(entry);
    FreeGrassBatches(entry);
    const int32_t n = Grass.SampleResolution;
    const int32_t count = Numbers(n, plants);
    std::vector<float> numbers(static_cast<size_t>(count));
    MwcState random{5000, kGrassCarry};
    for (auto _ : state) {
        FillRandomFloats(random, numbers.data(), count);
        auto* block = new GrassInstance[static_cast<size_t>(plants)];
        for (int32_t p = 0; p < plants; ++p) {
            GrassInstance& plant = block[p];
            plant.Position[0] = numbers[static_cast<size_t>(p)];
            plant.Position[1] = 0.0f;
            plant.Position[2] = numbers[static_cast<size_t>(p) + 1];
            plant.Size = numbers[static_cast<size_t>(p) + 2];
            plant.Tint = 0xFF606060u;
            plant.GroundColour = 0xFF000000u;
            std::memset(plant.Normal, 127, 4);
            std::memset(plant.Extra, 0, 4);
        }
        benchmark::DoNotOptimize(block);
        delete[] block;
    }
    state.counters["plants"] = plants;
    state.counters["numbers"] = count;
    ReleaseGrass();
    FreePlanting();
}
BENCHMARK(BM_GenerateCellFloor)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

RenderView StretchedView(float fx, float fz) {
    RenderView view;
    view.position[0] = 256.0f;
    view.position[2] = 256.0f;
    view.orientation[0] = fz;
    view.orientation[2] = fx;
    view.orientation[6] = -fx;
    view.orientation[8] = fz;
    return view;
}

// A camera jump: from an empty cache, 64 cells admitted and generated in one
// frame (forward axes of length 20 make the four views propose 64 near cells
// each).
void BM_CameraJumpFrame(benchmark::State& state) {
    SetUp(Meadow(37, 37), 2);
    const RenderView views[4] = {StretchedView(0, 20), StretchedView(0, -20), StretchedView(20, 0),
                                 StretchedView(-20, 0)};
    const RenderView* list[4] = {&views[0], &views[1], &views[2], &views[3]};
    int32_t admitted = 0;
    for (auto _ : state) {
        CullPlanting(list, 4, 8192.0f);
        state.PauseTiming();
        admitted = 0;
        for (GrassCacheEntry& entry : Grass.Cache) {
            if (entry.Cell < 0) continue;
            ++admitted;
            Grass.CellStates[static_cast<size_t>(entry.Cell)] = kGrassCellUncached;
            FreeGrassBatches(entry);
            entry = GrassCacheEntry{};
        }
        state.ResumeTiming();
    }
    state.counters["cells"] = admitted;
    ReleaseGrass();
    FreePlanting();
}
BENCHMARK(BM_CameraJumpFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
