// The grass set-up and release, the texture-set table and the batches of
// the cache entries.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gfx/render_device.h"
#include "gfx/texture_loader.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "platform/strings.h"
#include "world/grass.h"
#include "world/planting_file.h"
#include "world/scenario.h"

namespace bm {

GrassState Grass;

namespace {

// The tolerance is absolute, not relative. Above 32 the gap between neighbouring floats is so wide
// that subtracting it changes nothing, and the comparison becomes exact.
constexpr float kTexSetTolerance = 1e-6f;

// -1, 0 or 1 by the tolerant comparison of one field.
int CompareTolerant(float a, float b) {
    if (b - kTexSetTolerance > a) return -1;
    if (a - kTexSetTolerance > b) return 1;
    return 0;
}

// A float's place in a total order: -0 before +0, NaNs beyond the
// infinities.
int32_t TotalOrderKey(float f) {
    const auto bits = std::bit_cast<int32_t>(f);
    // The arithmetic shift yields all ones for a negative float, so its magnitude bits flip and
    // larger magnitudes sort lower: -2.0 becomes 0xBFFFFFFF, below -1.0 at 0xC07FFFFF. Positive
    // floats keep their bits, -0 becomes -1 and +0 stays 0.
    return bits ^ ((bits >> 31) & 0x7FFFFFFF);
}

void Floats(const PlantTexSet& s, int32_t (&out)[6]) {
    out[0] = TotalOrderKey(s.TexLeft);
    out[1] = TotalOrderKey(s.TexTop);
    out[2] = TotalOrderKey(s.TexRight);
    out[3] = TotalOrderKey(s.TexBottom);
    out[4] = TotalOrderKey(s.QuadWidth);
    out[5] = TotalOrderKey(s.QuadHeight);
}

// Sorting needs a strict weak ordering, which the tolerant comparison can't give: 0 equals 0.8e-6
// and that equals 1.6e-6, yet 0 is less than 1.6e-6. Comparing whole integer keys avoids this, and
// NameIndex comes first so that sets of one name end up adjacent.
bool ExactKeyLess(const PlantTexSet& a, const PlantTexSet& b) {
    if (a.NameIndex != b.NameIndex) return a.NameIndex < b.NameIndex;
    int32_t ka[6];
    int32_t kb[6];
    Floats(a, ka);
    Floats(b, kb);
    return std::lexicographical_compare(ka, ka + 6, kb, kb + 6);
}

PlantTexSet SetOfKind(const PlantKind& kind) {
    PlantTexSet set;
    set.NameIndex = kind.NameIndex;
    set.TexLeft = kind.TexLeft;
    set.TexTop = kind.TexTop;
    set.TexRight = kind.TexRight;
    set.TexBottom = kind.TexBottom;
    set.QuadWidth = kind.QuadWidth;
    set.QuadHeight = kind.QuadHeight;
    return set;
}

// The texture-set table of the kinds and the kind and group tables.
void BuildTexSets() {
    const uint32_t kinds = Planting.KindCount;
    if (kinds == 0) return;
    std::vector<PlantTexSet>& table = Grass.TexSets;
    table.resize(kinds);
    for (uint32_t k = 0; k < kinds; ++k) {
        table[k] = SetOfKind(Planting.Kinds[k]);
        table[k].BatchSlot = static_cast<int32_t>(k);  // the kind, while the table is built
    }
    const auto count = static_cast<int32_t>(kinds);
    SortPlantTexSets(table.data(), count);
    // The kind numbers must be copied out before the merge, because UniquePlantTexSets moves whole
    // entries down over earlier ones, BatchSlot included.
    std::vector<int32_t> kindAt(kinds);
    for (uint32_t p = 0; p < kinds; ++p)
        kindAt[p] = table[p].BatchSlot;
    std::vector<int32_t> mergedInto(kinds);
    const int32_t unique = UniquePlantTexSets(table.data(), count, mergedInto.data());
    table.resize(static_cast<size_t>(unique));
    Grass.KindToSet.assign(kinds, 0);
    for (uint32_t p = 0; p < kinds; ++p)
        Grass.KindToSet[static_cast<size_t>(kindAt[p])] = mergedInto[p];
    Grass.GroupToSet.resize(Planting.GroupCount);
    // The entry is the group's FirstKind copied unchanged, a kind number and not an index into
    // TexSets.
    for (uint32_t g = 0; g < Planting.GroupCount; ++g)
        Grass.GroupToSet[g] = static_cast<int32_t>(Planting.Groups[g].FirstKind);
}

// Returns null when the path can't be built; the extension of the given name is replaced by PTX.
Texture* LoadPlantTexture(const char* name) {
    char path[260];
    if (!FormatBounded(path, sizeof path, "Scenarios\\%s\\V%i\\Extra\\%s", Scenario.ScenarioName,
                       Scenario.ScenarioVariant, name) ||
        !ReplaceExtension(path, sizeof path, "PTX")) {
        return nullptr;
    }
    return LoadPtxTexture(path, nullptr, true);
}

// In table order; sets of one name share its texture.
void LoadTexSetTextures() {
    std::vector<PlantTexSet>& table = Grass.TexSets;
    for (size_t i = 0; i < table.size(); ++i) {
        // Comparing with the previous entry is enough because the table is sorted by NameIndex
        // first. A failed load is passed on as null to the following sets of that name, without
        // another attempt.
        if (i > 0 && table[i].NameIndex == table[i - 1].NameIndex) {
            table[i].Tex = table[i - 1].Tex;
            // Each set holds its own reference, since ReleaseGrass releases the texture once per
            // set.
            if (table[i].Tex != nullptr) table[i].Tex->AddRef();
        } else {
            table[i].Tex = LoadPlantTexture(Planting.Name(table[i].NameIndex));
        }
        // Until here BatchSlot still holds the kind number left by BuildTexSets.
        table[i].BatchSlot = 0;
    }
}

float ColourChannel(uint32_t texel, int shift) {
    const float c = static_cast<float>((texel >> shift) & 0xFFu) / 255.0f;
    return c;
}

// Squaring approximates the conversion from display colour to linear light: a channel of 128 is
// about 0.502 and is stored as about 0.252. The top byte, the fourth channel, is only scaled to
// 0..1.
void BuildLinearMaps() {
    Grass.LinearMaps.resize(Planting.MapCount);
    for (uint32_t m = 0; m < Planting.MapCount; ++m) {
        const PlantMap& map = Planting.Maps[m];
        LinearPlantMap& linear = Grass.LinearMaps[m];
        for (int t = 0; t < 256; ++t) {
            const uint32_t texel = map.Texels[t];
            const float r = ColourChannel(texel, 16);
            const float g = ColourChannel(texel, 8);
            const float b = ColourChannel(texel, 0);
            linear.Texels[t][0] = r * r;
            linear.Texels[t][1] = g * g;
            linear.Texels[t][2] = b * b;
            linear.Texels[t][3] = ColourChannel(texel, 24);
        }
        linear.MapDensity = map.MapDensity;
    }
}

void ResetCache() {
    for (GrassCacheEntry& entry : Grass.Cache) {
        // The batches go first, since overwriting the entry would lose the only pointers to them.
        FreeGrassBatches(entry);
        entry = GrassCacheEntry{};
    }
}

template <typename T>
void FreeTable(std::vector<T>& table) {
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<T>().swap(table);
}

}  // namespace

// Detail 2 gives 24 samples along a cell edge. Detail 0 and values outside 0..4 give 0, which
// SetupGrass takes as no grass.
int32_t GrassSampleResolution(int32_t grassDetail) {
    constexpr int32_t kResolutions[] = {0, 16, 24, 32, 40};
    return grassDetail >= 0 && grassDetail <= 4 ? kResolutions[grassDetail] : 0;
}

// The first field that differs beyond the tolerance decides. Two sets count as the same when
// neither is less than the other; Tex and BatchSlot play no part.
bool PlantTexSetLess(const PlantTexSet& a, const PlantTexSet& b) {
    if (a.NameIndex != b.NameIndex) return a.NameIndex < b.NameIndex;
    const float fa[6] = {a.TexLeft, a.TexTop, a.TexRight, a.TexBottom, a.QuadWidth, a.QuadHeight};
    const float fb[6] = {b.TexLeft, b.TexTop, b.TexRight, b.TexBottom, b.QuadWidth, b.QuadHeight};
    for (int i = 0; i < 6; ++i) {
        const int c = CompareTolerant(fa[i], fb[i]);
        if (c != 0) return c < 0;
    }
    return false;
}

void SortPlantTexSets(PlantTexSet* table, int32_t count) {
    if (count < 2) return;
    std::stable_sort(table, table + count, ExactKeyLess);
}

// Compacts a sorted table in place and returns the number kept; mergedInto, if given, needs count
// entries and receives the new index of each old one. Comparison is with the last kept set, not
// the previous entry, so small steps can't chain: TexLeft values 0, 0.8e-6 and 1.6e-6 give 0, 0,
// 1.
int32_t UniquePlantTexSets(PlantTexSet* table, int32_t count, int32_t* mergedInto) {
    if (count <= 0) return 0;
    int32_t kept = 0;
    if (mergedInto != nullptr) mergedInto[0] = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (PlantTexSetLess(table[kept], table[i]) || PlantTexSetLess(table[i], table[kept])) {
            ++kept;
            table[kept] = table[i];
        }
        if (mergedInto != nullptr) mergedInto[i] = kept;
    }
    return kept + 1;
}

// A lower-bound search: among NameIndex 2, 5, 9, key 5 gives 1, key 6 gives 2 and key 10 gives 3,
// which is count. The caller has to check both the range and that the entry found really matches.
int32_t FindPlantTexSet(const PlantTexSet* table, const PlantTexSet& key, int32_t count) {
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (PlantTexSetLess(table[middle], key)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// All batches share one zeroed instance block and point into it. Counts 3, -1, 2 allocate five
// instances, with batches starting at 0, 3 and 3 and holding 3, 0 and 2. Whatever the entry held
// before is freed first, even when count is 0.
void AllocateGrassBatches(GrassCacheEntry& entry, const int32_t* sets, const int32_t* counts, int32_t count) {
    FreeGrassBatches(entry);
    if (count <= 0) return;
    size_t total = 0;
    for (int32_t b = 0; b < count; ++b)
        total += static_cast<size_t>(std::max(counts[b], 0));
    entry.Batches = new GrassBatch[static_cast<size_t>(count)];
    entry.InstanceBlock = total > 0 ? new GrassInstance[total]() : nullptr;
    size_t at = 0;
    for (int32_t b = 0; b < count; ++b) {
        entry.Batches[b].Set = sets[b];
        entry.Batches[b].Instances = entry.InstanceBlock + at;
        entry.Batches[b].Count = std::max(counts[b], 0);
        at += static_cast<size_t>(entry.Batches[b].Count);
    }
    entry.BatchCount = count;
}

// Only the block pointer is deleted for instances, because the batches' Instances point inside it.
// Clearing the pointers makes a repeated call do nothing.
void FreeGrassBatches(GrassCacheEntry& entry) {
    delete[] entry.Batches;
    delete[] entry.InstanceBlock;
    entry.Batches = nullptr;
    entry.InstanceBlock = nullptr;
    entry.BatchCount = 0;
}

void SetupGrass() {
    // Releasing comes before the detail check, so turning grass off and calling this again also
    // drops the old state.
    if (Grass.SetUp) ReleaseGrass();
    const int32_t n = GrassSampleResolution(Config.GrassDetail);
    if (n == 0) return;
    Grass.SampleResolution = n;
    Grass.SampleSpacing = kPlantCellEdge / static_cast<float>(n);

    Grass.GridWidth = Planting.GridWidth;
    Grass.GridHeight = Planting.GridHeight;
    const size_t cells = static_cast<size_t>(Planting.GridWidth) * Planting.GridHeight;
    // Planting.Cells must hold at least GridWidth times GridHeight entries, as the loop indexes it
    // by that product.
    Grass.CellStates.resize(cells);
    for (size_t c = 0; c < cells; ++c)
        Grass.CellStates[c] = Planting.Cells[c].LayerCount > 0 ? kGrassCellUncached : kGrassCellEmpty;
    ResetCache();

    BuildTexSets();
    LoadTexSetTextures();
    BuildLinearMaps();

    uint32_t largest = 0;
    for (const PlantCell& cell : Planting.Cells)
        largest = std::max<uint32_t>(largest, cell.VertexCount);
    // Sized for the cell with the most vertices, at 18 elements per vertex, so one buffer is large
    // enough for whichever cell is decoded.
    if (largest > 0) Grass.DecodedVertices.resize(static_cast<size_t>(largest) * 18);
    Grass.SampleGrid.resize(static_cast<size_t>(n) * static_cast<size_t>(n) * 4);

    // Without a device no vertex buffers are created, yet the set-up still completes and SetUp
    // becomes true.
    if (RenderDevice* device = CurrentRenderDevice) {
        Grass.CurrentBuffer =
            device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kGrassVertexBufferSize);
        Grass.SpareBuffer =
            device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kGrassVertexBufferSize);
    }
    Grass.InstanceBudget = kGrassInstanceCapacity;
    Grass.FillCount = 0;
    Grass.SetUp = true;
}

void ReleaseGrass() {
    FreeTable(Grass.CellStates);
    ResetCache();
    // The textures must be released while the table still exists, because its entries hold the
    // references.
    for (PlantTexSet& set : Grass.TexSets)
        ReleaseLoadedTexture(set.Tex);
    FreeTable(Grass.TexSets);
    FreeTable(Grass.KindToSet);
    FreeTable(Grass.GroupToSet);
    FreeTable(Grass.LinearMaps);
    FreeTable(Grass.DecodedVertices);
    FreeTable(Grass.SampleGrid);
    FreeTable(Grass.Candidates);
    FreeTable(Grass.Placements);
    ReleaseAndClear(Grass.CurrentBuffer);
    ReleaseAndClear(Grass.SpareBuffer);
    Grass.InstanceBudget = 0;
    Grass.FillCount = 0;
    Grass.Range = 0.0f;
    Grass.SampleResolution = 0;
    Grass.SampleSpacing = 0.0f;
    Grass.GridWidth = 0;
    Grass.GridHeight = 0;
    Grass.Random = MwcState{};
    Grass.SetUp = false;
}

}  // namespace bm
