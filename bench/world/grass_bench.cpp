// The grass generator and cell cache against baselines measured in the same
// run:
//  - one cell generated at grass details 2 and 4 (a meadow cell: a blend
//    layer at 80 % and a one-map layer at 12 % over a 4 x 4 mesh) against
//    the floor: the same placement rules written directly, in one pass
//    (decode the vertices, jitter the samples, and for every sample inside a
//    layer triangle decide, choose the kind and fill the plant straight into
//    a growing array per texture set), which must give the same plants
//    (the counter "same" is 1 when it does);
//  - the camera-jump frame: CullPlanting admitting and generating 64 cells at
//    once (four views on a grid of 37 x 37 meadow cells), against 64 times
//    the floor of one cell.
#include <benchmark/benchmark.h>

#include <algorithm>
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
    // Kinds 0 and 1 share the left half of the texture, and kind 2 has the right half. The groups
    // are pairs of first kind and count, so {0, 2} holds the two grasses and {2, 1} the flowers
    // alone.
    test::PlgFile f;
    f.names = {"Plants.tga"};
    test::PlgKind shortGrass;
    shortGrass.texRight = 0.5f;
    shortGrass.quadWidth = 14.0f;
    shortGrass.quadHeight = 9.0f;
    shortGrass.minSize = 0.7f;
    shortGrass.maxSize = 1.3f;
    shortGrass.weight = 3.0f;
    // Bit 0 makes FloorCell tint the plant with the colour of the ground maps. The flowers clear
    // it and keep the untinted colour.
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
    // The maps are 16 x 16 texels packed as alpha, red, green and blue from the top byte down. Red
    // rises with the column to at most 0x70 + 45 and green with the row to at most 0xB0 + 30, so
    // neither spills into the next channel.
    std::vector<uint32_t> meadow(256);
    std::vector<uint32_t> patches(256);
    for (uint32_t t = 0; t < 256; ++t) {
        meadow[t] = 0xFF000000u | (0x70u + (t % 16) * 3u) << 16 | (0xB0u + (t / 16) * 2u) << 8 | 0x50u;
        // 37 is odd, so over the 256 texels each alpha value turns up exactly once: texel 7 gives
        // 259 % 256 = 3. This alpha is the weight of the third map in a blend layer.
        patches[t] = ((t * 37) % 256) << 24 | 0xFFFFFFu;
    }
    // The number beside each map is its density factor. The first two maps have the same colours,
    // so the blend between them changes how many plants stand but not their tint.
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
        // The bytes run from 112 to 143, which decode through value * 8 / 255 - 3.5 to about 0.01
        // ... 0.99. The weights therefore stay inside 0 ... 1 and really mix the maps, where bytes
        // further out would be clamped to one map or the other.
        f.vertices[v].blend1 = static_cast<uint8_t>(112 + (v * 7) % 32);
        f.vertices[v].blend2 = static_cast<uint8_t>(112 + (v * 5) % 32);
    }
    return f;
}

void SetUp(const test::PlgFile& file, int32_t detail) {
    ReleaseGrass();
    // The bytes need a variable of their own: the span given to the source does not own them, and
    // they must live until ReadPlanting has returned.
    const std::vector<uint8_t> bytes = file.Build();
    MemorySource source(std::span<const uint8_t>(bytes.data(), bytes.size()));
    if (!ReadPlanting(source, Planting)) std::abort();
    // The detail reaches the grass code only through Config, so it has to be stored before
    // SetupGrass.
    Config.GrassDetail = detail;
    SetupGrass();  // no device: no textures, no vertex buffers
}

int32_t Plants(const GrassCacheEntry& entry) {
    // An entry without batches gives 0 and its Batches pointer is not read.
    int32_t n = 0;
    for (int32_t b = 0; b < entry.BatchCount; ++b)
        n += entry.Batches[b].Count;
    return n;
}

void BM_GenerateCell(benchmark::State& state) {
    SetUp(Meadow(1, 1), static_cast<int32_t>(state.range(0)));
    GrassCacheEntry entry;
    entry.Cell = 0;
    int32_t plants = 0;
    for (auto _ : state) {
        // Freeing is part of the timed work, as it is in the floor, which gives up its arrays in
        // every pass. The plants are counted before the batches go.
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

// --- The floor: the placement rules written directly ---------------------------------

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

uint8_t Byte255(float value) {
    // Rounds to the nearest step: 0.5 becomes floor(128.0) = 128. The test is written as !(scaled
    // > 0) so that a NaN also ends as 0, and both ends are settled before the cast, which is
    // undefined for a float out of the byte's range.
    const float scaled = std::floor(value * 255.0f + 0.5f);
    return !(scaled > 0.0f) ? 0 : (scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled));
}

uint8_t NormalByte(float n) {
    // Maps -1 ... 1 to 0 ... 254 with 0 at 127. Interpolated normals are not normalised again
    // before they come here.
    const float scaled = std::floor(n * 127.0f + 127.5f);
    return !(scaled > 0.0f) ? 0 : (scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled));
}

// Bilinear, wrapped sample of the first three channels.
void Colour(const LinearPlantMap& map, float u, float v, float out[3]) {
    // There is no half texel offset: u = 0 reads column 0 exactly, and u = 1/32 lies midway
    // between columns 0 and 1.
    const float x = u * 16.0f, y = v * 16.0f;
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    auto wrap = [](float f) {
        // Wraps negative texel numbers too: -1 - 16 * floor(-0.0625) = 15. A result outside 0 ...
        // 15, as from a NaN or an infinity, falls back to texel 0, so the index stays within the
        // map.
        const float w = f - 16.0f * std::floor(f * 0.0625f);
        return w >= 0.0f && w < 16.0f ? static_cast<int>(w) : 0;
    };
    const int ix = wrap(fx0), iy = wrap(fy0), ix1 = (ix + 1) & 15, iy1 = (iy + 1) & 15;
    const float* t00 = map.Texels[iy * 16 + ix];
    const float* t01 = map.Texels[iy * 16 + ix1];
    const float* t10 = map.Texels[iy1 * 16 + ix];
    const float* t11 = map.Texels[iy1 * 16 + ix1];
    for (int ch = 0; ch < 3; ++ch) {
        out[ch] = t00[ch] * (1.0f - fx) * (1.0f - fy) + t01[ch] * fx * (1.0f - fy) +
                  t10[ch] * (1.0f - fx) * fy + t11[ch] * fx * fy;
    }
}

// A decoded vertex.
struct FloorVertex {
    // FloorCell fills this with a positional initialiser list, so the order of the fields matters.
    // u and v address the first map, u2 and v2 the second, and bu and bv the third. u2 and v2
    // depend on the layer and are worked out again for each blend layer.
    float x, y, z, u, v, u2, v2, bu, bv, nx, ny, nz, blend1, blend2, shade, r, g, b;
};

// The plants of one cell, per texture set (sets with plants, in table order,
// as the generator's batches).
void FloorCell(int32_t cellIndex, std::vector<std::vector<GrassInstance>>& perSet,
               std::vector<FloorVertex>& vs, std::vector<float>& grid) {
    // The index in perSet is the texture set's number, so the sets are emptied but not removed.
    // The caller must size perSet to Grass.TexSets beforehand.
    for (auto& set : perSet)
        set.clear();
    const PlantCell& cell = Planting.Cells[static_cast<size_t>(cellIndex)];
    // The grid is centred on the origin with an integer half: in a grid 37 wide, column 18 starts
    // at x = 0 and column 0 at -18 * 512 = -9216. In a grid of one cell, the cell starts at 0.
    const float x0 = static_cast<float>(
        (cellIndex % static_cast<int32_t>(Grass.GridWidth) - static_cast<int32_t>(Grass.GridWidth / 2)) *
        512);
    const float z0 = static_cast<float>(
        (cellIndex / static_cast<int32_t>(Grass.GridWidth) - static_cast<int32_t>(Grass.GridHeight / 2)) *
        512);
    // The seed comes from the cell, so a cell gives the same plants on every run. The sequence is
    // shared by the samples and the plants, so the order and number of draws below must match the
    // generator's.
    MwcState random{cell.CellSeed, kGrassCarry};
    vs.resize(cell.VertexCount);
    // The bounds start inside out. A cell without vertices leaves them so, and the range helper
    // then returns an empty range.
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    for (uint32_t i = 0; i < cell.VertexCount; ++i) {
        const PlantVertex& p = Planting.Vertices[cell.FirstVertex + i];
        // Squares the 5 or 6 bit channel after scaling it to 0 ... 1: 961 is 31 * 31 and 3969 is
        // 63 * 63, so 31 gives 1 and 16 gives about 0.27.
        auto channel = [](float c, float top) { return c * c / top; };
        // Positions are 16 bit fractions of a 2048 unit span starting 768 before the cell, so a
        // mesh may reach 768 units past the 512 unit cell on either side. Height is a fraction of
        // the cell's own MinY ... MaxY. Blend bytes decode to -3.5 ... 4.5, while shade runs the
        // other way, from 4.5 at byte 0 down to -3.5 at 255.
        vs[i] = {x0 - 768.0f + static_cast<float>(p.X) * 2048.0f / 65535.0f,
                 cell.MinY + static_cast<float>(p.Y) * (cell.MaxY - cell.MinY) / 65535.0f,
                 z0 - 768.0f + static_cast<float>(p.Z) * 2048.0f / 65535.0f,
                 ShortFloatValue(p.MapU),
                 ShortFloatValue(p.MapV),
                 0.0f,
                 0.0f,
                 ShortFloatValue(p.BlendU),
                 ShortFloatValue(p.BlendV),
                 static_cast<float>(p.Normal[0]) / 127.0f,
                 static_cast<float>(p.Normal[1]) / 127.0f,
                 static_cast<float>(p.Normal[2]) / 127.0f,
                 static_cast<float>(p.Blend1) * 8.0f / 255.0f - 3.5f,
                 static_cast<float>(p.Blend2) * 8.0f / 255.0f - 3.5f,
                 4.5f - static_cast<float>(p.Shade) * 8.0f / 255.0f,
                 channel(static_cast<float>(p.GroundColour >> 11), 961.0f),
                 channel(static_cast<float>((p.GroundColour >> 5) & 63u), 3969.0f),
                 channel(static_cast<float>(p.GroundColour & 31u), 961.0f)};
        minX = std::min(minX, vs[i].x);
        maxX = std::max(maxX, vs[i].x);
        minZ = std::min(minZ, vs[i].z);
        maxZ = std::max(maxZ, vs[i].z);
    }
    const int32_t n = Grass.SampleResolution;
    const float spacing = Grass.SampleSpacing;
    // Gives the sample indices that may lie between lo and hi. From 2.3 to 4.6 spacings past the
    // base this is 2 ... 5; the outer ones may miss and are sorted out by the weight test.
    // Clamping first to at most n and last to at least -1 keeps the casts in range and makes a
    // span outside the grid an empty loop.
    auto range = [&](float lo, float hi, float base, int32_t& first, int32_t& last) {
        const float f = std::floor((lo - base) / spacing), l = std::ceil((hi - base) / spacing);
        first = f > 0.0f ? static_cast<int32_t>(std::min(f, static_cast<float>(n))) : 0;
        last = l < static_cast<float>(n - 1) ? static_cast<int32_t>(std::max(l, -1.0f)) : n - 1;
    };
    // The jittered samples: x, z, the place draw and the kind draw.
    grid.resize(static_cast<size_t>(n * n * 4));
    int32_t i0, i1, j0, j1;
    range(minX, maxX, x0, i0, i1);
    range(minZ, maxZ, z0, j0, j1);
    // Only samples within the mesh's bounds are drawn; the rest of the grid keeps old values. That
    // is harmless because a triangle's range, made from the same vertices, never reaches beyond
    // this one. The test on i0 and i1 keeps the count passed to FillRandomFloats positive.
    for (int32_t j = j0; j <= j1 && i0 <= i1; ++j) {
        float* row =
            grid.data() + (static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i0)) * 4;
        FillRandomFloats(random, row, 4 * (i1 - i0 + 1));
        for (int32_t i = i0; i <= i1; ++i) {
            float* sample = row + static_cast<size_t>(i - i0) * 4;
            // The first two draws are replaced by a position, the last two stay as they are. With
            // draws of 0 ... 1 a sample keeps to the middle 80 % of its square: index 3 with a
            // draw of 0.5 lands 3.5 spacings from the cell's start.
            sample[0] = x0 + (static_cast<float>(i) + 0.1f) * spacing + 0.8f * spacing * sample[0];
            sample[1] = z0 + (static_cast<float>(j) + 0.1f) * spacing + 0.8f * spacing * sample[1];
        }
    }
    float pool[32];
    int used = 32;
    // Serves the plants' draws from blocks of 32. Each plant takes two, so a block lasts for 16
    // plants.
    auto next = [&] {
        if (used == 32) {
            FillRandomFloats(random, pool, 32);
            used = 0;
        }
        return pool[used++];
    };
    FillRandomFloats(random, pool, 32);
    used = 0;
    // Every layer, triangle and sample in order.
    uint32_t firstTriangle = cell.FirstTriangle;
    for (uint32_t l = 0; l < cell.LayerCount; ++l) {
        const PlantLayer& layer = Planting.Layers[cell.FirstLayer + l];
        const PlantTriangle* triangles = Planting.Triangles.data() + firstTriangle;
        // Moved on before the skips below: the layers' triangles lie one after another, and a
        // skipped layer must still step over its own.
        firstTriangle += layer.TriangleCount;
        const bool blend = layer.LayerMode == kLayerModeBlend;
        if (!blend && layer.LayerMode != kLayerModeSingle) continue;
        const PlantGroup& group = Planting.Groups[layer.GroupIndex];
        if (group.KindCount == 0) continue;
        const float density = static_cast<float>(layer.DensityPercent) / 100.0f;
        const float sizeFactor = static_cast<float>(layer.SizePercent) / 100.0f;
        // A one-map layer has only the first map. The two null pointers are read only behind a
        // test of blend.
        const LinearPlantMap* maps[3] = {&Grass.LinearMaps[layer.MapIndex[0]],
                                         blend ? &Grass.LinearMaps[layer.MapIndex[1]] : nullptr,
                                         blend ? &Grass.LinearMaps[layer.MapIndex[2]] : nullptr};
        if (blend) {
            // Twenty steps double the scale: 100 gives 1, 120 gives 2 and 80 gives 0.5. The
            // offsets are in 256ths of a map repeat.
            const float scale = std::exp2((static_cast<float>(layer.TexScale) - 100.0f) / 20.0f);
            for (uint32_t t = 0; t < layer.TriangleCount; ++t) {
                for (const uint16_t index : triangles[t].Index) {
                    // Vertices shared by triangles are written more than once, which does no harm,
                    // as the result is always worked out from the untouched u and v.
                    vs[index].u2 = vs[index].u * scale + static_cast<float>(layer.UOffset) / 256.0f;
                    vs[index].v2 = vs[index].v * scale + static_cast<float>(layer.VOffset) / 256.0f;
                }
            }
        }
        for (uint32_t t = 0; t < layer.TriangleCount; ++t) {
            const FloorVertex& a = vs[triangles[t].Index[0]];
            const FloorVertex& b = vs[triangles[t].Index[1]];
            const FloorVertex& c = vs[triangles[t].Index[2]];
            const float ax[2] = {a.x, a.z}, bx[2] = {b.x, b.z}, cx[2] = {c.x, c.z};
            range(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), x0, i0, i1);
            range(std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z}), z0, j0, j1);
            for (int32_t j = j0; j <= j1; ++j) {
                for (int32_t i = i0; i <= i1; ++i) {
                    // The samples belong to the cell, not to the layer. Where layers overlap they
                    // test the same positions with the same place and kind draws, so a low place
                    // draw can put a plant of each layer on one spot.
                    const float* sample =
                        grid.data() +
                        (static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)) * 4;
                    float w[3];
                    // The cheap density test comes first and spares the triangle test for draws
                    // that are too high. It also caps the layer at its density, even where a map's
                    // factor is above 1.
                    if (sample[2] > density || !PlantSampleWeights(sample[0], sample[1], ax, bx, cx, w))
                        continue;
                    // Interpolates one field across the triangle with the sample's three corner
                    // weights.
                    auto at = [&](float FloorVertex::*f) { return w[0] * a.*f + w[1] * b.*f + w[2] * c.*f; };
                    // Clamped after the interpolation, not at the vertices. Between corners of 4.5
                    // and -3.5, a quarter of the way along gives 2.5 and so 1, where clamping
                    // first would give 0.75. The wide stored range thus makes sharp borders
                    // possible.
                    const float w1 = Clamp01(at(&FloorVertex::blend1));
                    float mix = 0.0f;
                    float factor = maps[0]->MapDensity;
                    if (blend) {
                        float blendTexel[4];
                        SamplePlantMap(*maps[2], blendTexel, at(&FloorVertex::bu), at(&FloorVertex::bv));
                        mix = blendTexel[3] * Clamp01(at(&FloorVertex::blend2));
                        // The maps' density factors are mixed with the same weights as their
                        // colours further down. With factors 1.0 and 0.6, w1 = 0.5 and mix = 0 the
                        // result is 0.8; at a density of 0.8 the limit is 0.64, so a draw of 0.5
                        // places a plant and one of 0.7 does not.
                        factor =
                            ((1.0f - w1) * maps[0]->MapDensity + w1 * maps[1]->MapDensity) * (1.0f - mix) +
                            maps[2]->MapDensity * mix;
                    }
                    if (!(sample[2] < factor * density)) continue;
                    const uint32_t kind =
                        ChoosePlantKind(&Planting.Kinds[group.FirstKind], group.KindCount, sample[3]);
                    // The kind is counted within its group, and GroupToSet gives the place in
                    // KindToSet where the group's entries begin.
                    const int32_t set =
                        Grass.KindToSet[static_cast<size_t>(Grass.GroupToSet[layer.GroupIndex]) + kind];
                    std::vector<GrassInstance>& plants = perSet[static_cast<size_t>(set)];
                    // Must stand before the two draws: a plant dropped from a full set uses none,
                    // and an extra draw would change every later plant of the cell.
                    if (plants.size() >= static_cast<size_t>(kGrassInstanceCapacity)) continue;
                    const float variantDraw = next();
                    const float sizeDraw = next();
                    const PlantKind& k = Planting.Kinds[group.FirstKind + kind];
                    // The new record is value-initialised. This matters for what is not assigned
                    // below, such as Extra[1], because SamePlants compares the raw bytes.
                    GrassInstance& plant = plants.emplace_back();
                    plant.Position[0] = sample[0];
                    plant.Position[1] = at(&FloorVertex::y);
                    plant.Position[2] = sample[1];
                    plant.Normal[0] = NormalByte(at(&FloorVertex::nx));
                    plant.Normal[1] = NormalByte(at(&FloorVertex::ny));
                    plant.Normal[2] = NormalByte(at(&FloorVertex::nz));
                    // The draw moves evenly between the kind's limits: 0.7 ... 1.3 with a draw of
                    // 0.5 gives 1.0, which the layer's percentage then scales.
                    plant.Size = (k.MinSize + (k.MaxSize - k.MinSize) * sizeDraw) * sizeFactor;
                    plant.Tint = kUntintedPlantColour;
                    if ((k.KindFlags & 1u) != 0) {
                        float colour[3];
                        Colour(*maps[0], at(&FloorVertex::u), at(&FloorVertex::v), colour);
                        if (blend) {
                            float c1[3], c2[3];
                            Colour(*maps[1], at(&FloorVertex::u2), at(&FloorVertex::v2), c1);
                            Colour(*maps[2], at(&FloorVertex::bu), at(&FloorVertex::bv), c2);
                            for (int ch = 0; ch < 3; ++ch) {
                                // The second map is mixed in first and the third laid over the
                                // result, in the same order as for the density factor.
                                const float base = colour[ch] + (c1[ch] - colour[ch]) * w1;
                                colour[ch] = base + (c2[ch] - base) * mix;
                            }
                        }
                        plant.Tint = 0xFF000000u | uint32_t{Byte255(colour[0])} << 16 |
                                     uint32_t{Byte255(colour[1])} << 8 | Byte255(colour[2]);
                    }
                    plant.GroundColour = uint32_t{Byte255(Clamp01(at(&FloorVertex::shade)))} << 24 |
                                         uint32_t{Byte255(at(&FloorVertex::r))} << 16 |
                                         uint32_t{Byte255(at(&FloorVertex::g))} << 8 |
                                         Byte255(at(&FloorVertex::b));
                    plant.Extra[0] = blend ? 0 : 255;
                    // A draw of 0.5 gives variant 8. The clamp holds a draw of exactly 1 at 15.
                    plant.Extra[2] =
                        static_cast<uint8_t>(std::clamp(std::floor(variantDraw * 16.0f), 0.0f, 15.0f));
                }
            }
        }
    }
}

// Whether the floor made exactly the generator's plants.
bool SamePlants(const GrassCacheEntry& entry, const std::vector<std::vector<GrassInstance>>& perSet) {
    // Counts through the entry's batches, which exist only for sets with plants, while the loop
    // goes through all the sets.
    int32_t batch = 0;
    for (size_t set = 0; set < perSet.size(); ++set) {
        if (perSet[set].empty()) continue;
        if (batch >= entry.BatchCount) return false;
        const GrassBatch& b = entry.Batches[batch++];
        if (b.Set != static_cast<int32_t>(set) || b.Count != static_cast<int32_t>(perSet[set].size()))
            return false;
        // An exact comparison of bytes, floats included: a difference in the last bit of a
        // position counts as a different plant.
        if (std::memcmp(b.Instances, perSet[set].data(), perSet[set].size() * sizeof(GrassInstance)) != 0)
            return false;
    }
    // Fails when the generator has batches left that the floor did not make.
    return batch == entry.BatchCount;
}

void BM_GenerateCellFloor(benchmark::State& state) {
    SetUp(Meadow(1, 1), static_cast<int32_t>(state.range(0)));
    // Sized after SetUp, as the texture sets are known only once the grass is set up.
    std::vector<std::vector<GrassInstance>> perSet(Grass.TexSets.size());
    std::vector<FloorVertex> vertices;
    std::vector<float> grid;
    for (auto _ : state) {
        FloorCell(0, perSet, vertices, grid);
        benchmark::DoNotOptimize(perSet.data());
        // A new array per cell, as each generated cell gets its own block.
        for (auto& set : perSet)
            std::vector<GrassInstance>().swap(set);
    }
    // The comparison is made once, after the timed loop. The floor has to run again because the
    // loop gave its arrays away.
    GrassCacheEntry entry;
    entry.Cell = 0;
    GenerateGrassCell(entry);
    FloorCell(0, perSet, vertices, grid);
    state.counters["plants"] = Plants(entry);
    state.counters["same"] = SamePlants(entry, perSet) ? 1 : 0;
    FreeGrassBatches(entry);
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
    // The middle of the 512 unit cell that starts at the origin, which in a 37 x 37 grid is the
    // central one.
    view.position[0] = 256.0f;
    view.position[2] = 256.0f;
    // Both rows written here have the length of (fx, fz) and are perpendicular to each other. They
    // are deliberately not unit vectors.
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
            // The cell number and the batches are needed here, so the state is set back and the
            // memory freed before the entry is overwritten. Without the state reset the next pass
            // would not start from an empty cache.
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
