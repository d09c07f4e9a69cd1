// The plants of one planting cell: a jittered grid of samples, and for every
// sample inside a layer triangle the decision whether a plant stands there,
// which kind, and (in the filling pass) its size, tint and variant.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/grass.h"
#include "world/planting_file.h"

namespace bm {
namespace {

// The floats of a decoded vertex.
enum DecodedField : int {
    kX = 0,
    kY,
    kZ,
    kMapU,  // first colour map coordinate
    kMapV,
    kMap2U,  // second colour map coordinate (per layer)
    kMap2V,
    kBlendU,  // blend map coordinate
    kBlendV,
    kNormalX,
    kNormalY,
    kNormalZ,
    kBlend1,
    kBlend2,
    kShade,
    kRed,
    kGreen,
    kBlue,
    kDecodedFloats
};
static_assert(kDecodedFloats == 18);

constexpr float kInsideEpsilon = 1.1920929e-7f;  // barycentric weights below this are outside
constexpr int kPoolSize = 32;

// Twice the signed area of (p, q, r); q and r are x, z pairs.
float Area(float px, float pz, const float* q, const float* r) {
    return (q[0] - px) * (r[1] - pz) - (r[0] - px) * (q[1] - pz);
}

uint8_t ColourByte(float value) {
    const float scaled = std::floor(value * 255.0f + 0.5f);
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

uint8_t NormalByte(float n) {
    const float scaled = std::floor(n * 127.0f + 127.5f);
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

uint32_t PackColour(float r, float g, float b, uint8_t alpha) {
    return (uint32_t{alpha} << 24) | (uint32_t{ColourByte(r)} << 16) | (uint32_t{ColourByte(g)} << 8) |
           ColourByte(b);
}

// Wraps a floored map coordinate into a texel index 0 ... 15.
int WrapTexel(float floored) {
    const float wrapped = floored - 16.0f * std::floor(floored * 0.0625f);
    if (!(wrapped >= 0.0f && wrapped < 16.0f)) return 0;
    return static_cast<int>(wrapped);
}

// The bilinear sample of a linear map, channels first ... last only (each
// channel is computed alone, so a part gives the same values as the whole).
inline void SampleChannels(const LinearPlantMap& map, float* out, float u, float v, int first, int last) {
    const float x = u * 16.0f;
    const float y = v * 16.0f;
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const int ix = WrapTexel(fx0);
    const int iy = WrapTexel(fy0);
    const int ix1 = (ix + 1) & 15;
    const int iy1 = (iy + 1) & 15;
    const float* t00 = map.Texels[iy * 16 + ix];
    const float* t01 = map.Texels[iy * 16 + ix1];
    const float* t10 = map.Texels[iy1 * 16 + ix];
    const float* t11 = map.Texels[iy1 * 16 + ix1];
    for (int ch = first; ch <= last; ++ch) {
        out[ch] = t00[ch] * (1.0f - fx) * (1.0f - fy) + t01[ch] * fx * (1.0f - fy) +
                  t10[ch] * (1.0f - fx) * fy + t11[ch] * fx * fy;
    }
}

// The samples [lo, hi] of one axis covering [minValue, maxValue].
void SampleRange(float minValue, float maxValue, float base, int32_t& lo, int32_t& hi) {
    const float spacing = Grass.SampleSpacing;
    const int32_t n = Grass.SampleResolution;
    const float first = std::floor((minValue - base) / spacing);
    const float last = std::ceil((maxValue - base) / spacing);
    // Decoded positions lie within 1280 units of the cell's corner, so both
    // are small; the clamps keep anything else away from the conversion.
    lo = first > 0.0f ? static_cast<int32_t>(std::min(first, static_cast<float>(n))) : 0;
    hi = last < static_cast<float>(n - 1) ? static_cast<int32_t>(std::max(last, -1.0f)) : n - 1;
}

void DecodeVertices(const PlantCell& cell, float x0, float z0) {
    float* out = Grass.DecodedVertices.data();
    const float yRange = cell.MaxY - cell.MinY;
    for (uint32_t v = 0; v < cell.VertexCount; ++v) {
        const PlantVertex& p = Planting.Vertices[cell.FirstVertex + v];
        float* d = out + static_cast<size_t>(v) * kDecodedFloats;
        d[kX] = x0 - 768.0f + static_cast<float>(p.X) * 2048.0f / 65535.0f;
        d[kY] = cell.MinY + static_cast<float>(p.Y) * yRange / 65535.0f;
        d[kZ] = z0 - 768.0f + static_cast<float>(p.Z) * 2048.0f / 65535.0f;
        d[kMapU] = ShortFloatValue(p.MapU);
        d[kMapV] = ShortFloatValue(p.MapV);
        d[kMap2U] = 0.0f;
        d[kMap2V] = 0.0f;
        d[kBlendU] = ShortFloatValue(p.BlendU);
        d[kBlendV] = ShortFloatValue(p.BlendV);
        d[kNormalX] = static_cast<float>(p.Normal[0]) / 127.0f;
        d[kNormalY] = static_cast<float>(p.Normal[1]) / 127.0f;
        d[kNormalZ] = static_cast<float>(p.Normal[2]) / 127.0f;
        d[kBlend1] = static_cast<float>(p.Blend1) * 8.0f / 255.0f - 3.5f;
        d[kBlend2] = static_cast<float>(p.Blend2) * 8.0f / 255.0f - 3.5f;
        d[kShade] = 4.5f - static_cast<float>(p.Shade) * 8.0f / 255.0f;
        const auto red = static_cast<float>(p.GroundColour >> 11);
        const auto green = static_cast<float>((p.GroundColour >> 5) & 63u);
        const auto blue = static_cast<float>(p.GroundColour & 31u);
        d[kRed] = red * red / 961.0f;
        d[kGreen] = green * green / 3969.0f;
        d[kBlue] = blue * blue / 961.0f;
    }
}

// Step 3: the samples of the rows and columns that the cell's vertices cover.
void JitterSamples(const PlantCell& cell, float x0, float z0) {
    if (cell.VertexCount == 0) return;
    const float* d = Grass.DecodedVertices.data();
    float minX = d[kX], maxX = d[kX], minZ = d[kZ], maxZ = d[kZ];
    for (uint32_t v = 1; v < cell.VertexCount; ++v) {
        const float* p = d + static_cast<size_t>(v) * kDecodedFloats;
        minX = std::min(minX, p[kX]);
        maxX = std::max(maxX, p[kX]);
        minZ = std::min(minZ, p[kZ]);
        maxZ = std::max(maxZ, p[kZ]);
    }
    int32_t i0, i1, j0, j1;
    SampleRange(minX, maxX, x0, i0, i1);
    SampleRange(minZ, maxZ, z0, j0, j1);
    if (i0 > i1) return;
    const int32_t n = Grass.SampleResolution;
    const float spacing = Grass.SampleSpacing;
    for (int32_t j = j0; j <= j1; ++j) {
        float* row = Grass.SampleGrid.data() + (static_cast<size_t>(j) * static_cast<size_t>(n) + i0) * 4;
        FillRandomFloats(Grass.Random, row, 4 * (i1 - i0 + 1));
        for (int32_t i = i0; i <= i1; ++i) {
            float* s = row + static_cast<size_t>(i - i0) * 4;
            const float r0 = s[0];
            const float r1 = s[1];
            s[0] = x0 + (static_cast<float>(i) + 0.1f) * spacing + 0.8f * spacing * r0;
            s[1] = z0 + (static_cast<float>(j) + 0.1f) * spacing + 0.8f * spacing * r1;
        }
    }
}

// The 32 numbers of the sizes and variants, refilled when used up.
struct NumberPool {
    float numbers[kPoolSize];
    int position = 0;
    void Fill() {
        FillRandomFloats(Grass.Random, numbers, kPoolSize);
        position = 0;
    }
    float Next() {
        if (position == kPoolSize) Fill();
        return numbers[position++];
    }
};

// What both passes know of a layer.
struct LayerValues {
    const PlantLayer* layer = nullptr;
    float density = 0.0f;
    float sizeFactor = 0.0f;
    const PlantGroup* group = nullptr;
    const int32_t* sets = nullptr;  // the texture set of each kind of the group
    const LinearPlantMap* maps[3] = {};
};

// The second map coordinate of the vertices a mode-0 layer's triangles use.
void SecondMapCoordinates(const LayerValues& lv, const PlantTriangle* triangles) {
    const PlantLayer& layer = *lv.layer;
    if (layer.TriangleCount == 0) return;
    int lowest = 65535;
    int highest = 0;
    for (uint32_t t = 0; t < layer.TriangleCount; ++t) {
        for (const uint16_t index : triangles[t].Index) {
            lowest = std::min<int>(lowest, index);
            highest = std::max<int>(highest, index);
        }
    }
    const float scale = std::exp2((static_cast<float>(layer.TexScale) - 100.0f) / 20.0f);
    const float uOffset = static_cast<float>(layer.UOffset) / 256.0f;
    const float vOffset = static_cast<float>(layer.VOffset) / 256.0f;
    float* d = Grass.DecodedVertices.data();
    for (int v = lowest; v <= highest; ++v) {
        float* p = d + static_cast<size_t>(v) * kDecodedFloats;
        p[kMap2U] = p[kMapU] * scale + uOffset;
        p[kMap2V] = p[kMapV] * scale + vOffset;
    }
}

// The counting pass: every placement decision of the cell's layers, in
// layer, triangle and sample order, kept in Grass.Placements, and the count
// of each texture set in its batch slot. It computes no colours.
class CountingPass {
public:
    CountingPass(float x0, float z0) : x0_(x0), z0_(z0) {}

    void Layer(uint32_t index, const LayerValues& lv, const PlantTriangle* triangles) {
        for (uint32_t t = 0; t < lv.layer->TriangleCount; ++t)
            Triangle(index, lv, triangles[t]);
    }

private:
    void Triangle(uint32_t layer, const LayerValues& lv, const PlantTriangle& triangle) {
        const float* d = Grass.DecodedVertices.data();
        const float* a = d + static_cast<size_t>(triangle.Index[0]) * kDecodedFloats;
        const float* b = d + static_cast<size_t>(triangle.Index[1]) * kDecodedFloats;
        const float* c = d + static_cast<size_t>(triangle.Index[2]) * kDecodedFloats;
        const float ax[2] = {a[kX], a[kZ]};
        const float bx[2] = {b[kX], b[kZ]};
        const float cx[2] = {c[kX], c[kZ]};
        // A triangle without area in x/z holds no sample.
        if (Area(ax[0], ax[1], bx, cx) == 0.0f) return;
        int32_t i0, i1, j0, j1;
        SampleRange(std::min({a[kX], b[kX], c[kX]}), std::max({a[kX], b[kX], c[kX]}), x0_, i0, i1);
        SampleRange(std::min({a[kZ], b[kZ], c[kZ]}), std::max({a[kZ], b[kZ], c[kZ]}), z0_, j0, j1);
        const int32_t n = Grass.SampleResolution;
        for (int32_t j = j0; j <= j1; ++j) {
            for (int32_t i = i0; i <= i1; ++i) {
                const size_t sample =
                    static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i);
                const float* s = Grass.SampleGrid.data() + sample * 4;
                if (s[2] > lv.density) continue;
                GrassPlacement p;
                if (!PlantSampleWeights(s[0], s[1], ax, bx, cx, p.Weight)) continue;
                p.Layer = layer;
                p.Sample = static_cast<uint32_t>(sample);
                p.Vertex[0] = triangle.Index[0];
                p.Vertex[1] = triangle.Index[1];
                p.Vertex[2] = triangle.Index[2];
                Sample(lv, s, a, b, c, p);
            }
        }
    }

    void Sample(const LayerValues& lv, const float* s, const float* a, const float* b, const float* c,
                GrassPlacement& p) {
        const float* w = p.Weight;
        auto at = [&](int field) { return w[0] * a[field] + w[1] * b[field] + w[2] * c[field]; };
        const float w1 = std::clamp(at(kBlend1), 0.0f, 1.0f);
        const float w2 = std::clamp(at(kBlend2), 0.0f, 1.0f);
        float factor = 0.0f;
        float mix = 0.0f;
        if (lv.layer->LayerMode == kLayerModeBlend) {
            float blend[4];
            SampleChannels(*lv.maps[2], blend, at(kBlendU), at(kBlendV), 3, 3);
            mix = blend[3] * w2;
            factor = ((1.0f - w1) * lv.maps[0]->MapDensity + w1 * lv.maps[1]->MapDensity) * (1.0f - mix) +
                     lv.maps[2]->MapDensity * mix;
        } else {
            factor = lv.maps[0]->MapDensity;
        }
        if (!(s[2] < factor * lv.density)) return;

        const PlantKind* kinds = Planting.Kinds.data() + lv.group->FirstKind;
        p.Kind = ChoosePlantKind(kinds, lv.group->KindCount, s[3]);
        p.Set = lv.sets[p.Kind];
        // A batch holds at most what one view can draw; further plants of
        // the set are dropped.
        PlantTexSet& set = Grass.TexSets[static_cast<size_t>(p.Set)];
        if (set.BatchSlot >= kGrassInstanceCapacity) return;
        ++set.BatchSlot;
        p.Blend1 = w1;
        p.Mix = mix;
        Grass.Placements.push_back(p);
    }

    float x0_;
    float z0_;
};

// The filling pass: the plants of the placements, appended to the batches
// of their texture sets, with their sizes and variants from the number pool.
void FillPlants(GrassCacheEntry& entry, const std::vector<LayerValues>& layers,
                const std::vector<const PlantTriangle*>& layerTriangles, NumberPool& pool) {
    const float* d = Grass.DecodedVertices.data();
    uint32_t current = UINT32_MAX;
    for (const GrassPlacement& p : Grass.Placements) {
        const LayerValues& lv = layers[p.Layer];
        if (p.Layer != current) {
            // The second map coordinate of the layer's vertices, before its
            // first plant.
            current = p.Layer;
            if (lv.layer->LayerMode == kLayerModeBlend) SecondMapCoordinates(lv, layerTriangles[p.Layer]);
        }
        const float* a = d + static_cast<size_t>(p.Vertex[0]) * kDecodedFloats;
        const float* b = d + static_cast<size_t>(p.Vertex[1]) * kDecodedFloats;
        const float* c = d + static_cast<size_t>(p.Vertex[2]) * kDecodedFloats;
        const float* w = p.Weight;
        auto at = [&](int field) { return w[0] * a[field] + w[1] * b[field] + w[2] * c[field]; };
        const float* s = Grass.SampleGrid.data() + static_cast<size_t>(p.Sample) * 4;
        const uint8_t mode = lv.layer->LayerMode;

        const float variantDraw = pool.Next();
        const float sizeDraw = pool.Next();
        GrassBatch& batch = entry.Batches[Grass.TexSets[static_cast<size_t>(p.Set)].BatchSlot];
        GrassInstance& plant = batch.Instances[batch.Count++];
        plant.Position[0] = s[0];
        plant.Position[1] = at(kY);
        plant.Position[2] = s[1];
        plant.Normal[0] = NormalByte(at(kNormalX));
        plant.Normal[1] = NormalByte(at(kNormalY));
        plant.Normal[2] = NormalByte(at(kNormalZ));
        plant.Normal[3] = 0;
        const PlantKind& k = Planting.Kinds[lv.group->FirstKind + p.Kind];
        plant.Size = (k.MinSize + (k.MaxSize - k.MinSize) * sizeDraw) * lv.sizeFactor;
        if ((k.KindFlags & 1u) != 0) {
            float colour[4];
            if (mode == kLayerModeBlend) {
                float c0[4];
                float c1[4];
                float c2[4];
                SampleChannels(*lv.maps[0], c0, at(kMapU), at(kMapV), 0, 2);
                SampleChannels(*lv.maps[1], c1, at(kMap2U), at(kMap2V), 0, 2);
                SampleChannels(*lv.maps[2], c2, at(kBlendU), at(kBlendV), 0, 2);
                for (int ch = 0; ch < 3; ++ch) {
                    const float base = c0[ch] + (c1[ch] - c0[ch]) * p.Blend1;
                    colour[ch] = base + (c2[ch] - base) * p.Mix;
                }
            } else {
                SampleChannels(*lv.maps[0], colour, at(kMapU), at(kMapV), 0, 2);
            }
            plant.Tint = PackColour(colour[0], colour[1], colour[2], 255);
        } else {
            plant.Tint = kUntintedPlantColour;
        }
        const float shade = std::clamp(at(kShade), 0.0f, 1.0f);
        plant.GroundColour = PackColour(at(kRed), at(kGreen), at(kBlue), ColourByte(shade));
        const float variant = std::floor(variantDraw * 16.0f);
        plant.Extra[0] = mode == kLayerModeSingle ? 255 : 0;
        plant.Extra[1] = 0;
        plant.Extra[2] = static_cast<uint8_t>(std::clamp(variant, 0.0f, 15.0f));
        plant.Extra[3] = 0;
    }
}

// The layer values of a layer that can place plants; false for the others
// (a mode other than 0 and 2, or a group without kinds).
bool LayerValuesOf(const PlantLayer& layer, LayerValues& lv) {
    if (layer.LayerMode != kLayerModeBlend && layer.LayerMode != kLayerModeSingle) return false;
    const PlantGroup& group = Planting.Groups[layer.GroupIndex];
    if (group.KindCount == 0) return false;
    lv.layer = &layer;
    lv.density = static_cast<float>(layer.DensityPercent) / 100.0f;
    lv.sizeFactor = static_cast<float>(layer.SizePercent) / 100.0f;
    lv.group = &group;
    lv.sets = Grass.KindToSet.data() + Grass.GroupToSet[layer.GroupIndex];
    const int maps = layer.LayerMode == kLayerModeBlend ? 3 : 1;
    for (int m = 0; m < maps; ++m)
        lv.maps[m] = &Grass.LinearMaps[layer.MapIndex[m]];
    return true;
}

}  // namespace

bool PlantSampleWeights(float px, float pz, const float a[2], const float b[2], const float c[2],
                        float w[3]) {
    const float area = Area(a[0], a[1], b, c);
    if (area == 0.0f) return false;
    w[0] = Area(px, pz, b, c) / area;
    w[1] = Area(px, pz, c, a) / area;
    w[2] = 1.0f - w[0] - w[1];
    return w[0] >= kInsideEpsilon && w[1] >= kInsideEpsilon && w[2] >= kInsideEpsilon;
}

uint32_t ChoosePlantKind(const PlantKind* kinds, uint32_t count, float draw) {
    uint32_t kind = 0;
    float sum = 0.0f;
    for (uint32_t n = 1; n < count; ++n) {
        sum += kinds[n - 1].Weight;
        if (draw - sum >= 0.0f) ++kind;
    }
    return kind;
}

void SamplePlantMap(const LinearPlantMap& map, float out[4], float u, float v) {
    SampleChannels(map, out, u, v, 0, 3);
}

void GenerateGrassCell(GrassCacheEntry& entry) {
    FreeGrassBatches(entry);
    if (!Grass.SetUp || entry.Cell < 0) return;
    const auto index = static_cast<size_t>(entry.Cell);
    if (index >= Planting.Cells.size() || Grass.GridWidth == 0) return;
    const PlantCell& cell = Planting.Cells[index];
    if (static_cast<size_t>(cell.VertexCount) * kDecodedFloats > Grass.DecodedVertices.size()) return;

    // 1. The cell's corner and its random state.
    const uint64_t i = index % Grass.GridWidth;
    const uint64_t j = index / Grass.GridWidth;
    const auto x0 =
        static_cast<float>((static_cast<int64_t>(i) - static_cast<int64_t>(Grass.GridWidth / 2)) * 512);
    const auto z0 =
        static_cast<float>((static_cast<int64_t>(j) - static_cast<int64_t>(Grass.GridHeight / 2)) * 512);
    Grass.Random = MwcState{cell.CellSeed, kGrassCarry};

    // 2 and 3. The vertices, then the samples.
    DecodeVertices(cell, x0, z0);
    JitterSamples(cell, x0, z0);

    // 4. The batch slots and the number pool.
    for (PlantTexSet& set : Grass.TexSets)
        set.BatchSlot = 0;
    NumberPool pool;
    pool.Fill();

    // 5. The counting pass over the layers (their triangles follow each
    // other).
    std::vector<LayerValues> layers(cell.LayerCount);
    std::vector<const PlantTriangle*> layerTriangles(cell.LayerCount);
    Grass.Placements.clear();
    CountingPass counting(x0, z0);
    const PlantTriangle* triangles = Planting.Triangles.data() + cell.FirstTriangle;
    for (uint32_t l = 0; l < cell.LayerCount; ++l) {
        const PlantLayer& layer = Planting.Layers[cell.FirstLayer + l];
        layerTriangles[l] = triangles;
        if (LayerValuesOf(layer, layers[l])) counting.Layer(l, layers[l], triangles);
        triangles += layer.TriangleCount;
    }

    // 6. One batch per texture set with plants, in table order.
    std::vector<int32_t> sets;
    std::vector<int32_t> counts;
    for (size_t s = 0; s < Grass.TexSets.size(); ++s) {
        PlantTexSet& set = Grass.TexSets[s];
        if (set.BatchSlot > 0) {
            sets.push_back(static_cast<int32_t>(s));
            counts.push_back(set.BatchSlot);
            set.BatchSlot = static_cast<int32_t>(sets.size()) - 1;
        } else {
            set.BatchSlot = -1;
        }
    }
    if (sets.empty()) return;
    AllocateGrassBatches(entry, sets.data(), counts.data(), static_cast<int32_t>(sets.size()));
    for (int32_t b = 0; b < entry.BatchCount; ++b)
        entry.Batches[b].Count = 0;

    // 5, the filling pass.
    FillPlants(entry, layers, layerTriangles, pool);
}

}  // namespace bm
