#pragma once
// Writer of the planting file (.plg, versions 1.0 and 1.1), and helpers that
// lay flat meshes over planting cells. Shared by the tests, the fuzz target,
// the benchmarks and the data pack.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

inline constexpr uint32_t kPlgVersion10 = 0x00010000u;
inline constexpr uint32_t kPlgVersion11 = 0x00010001u;

struct PlgKind {
    uint32_t nameIndex = 0;
    float texLeft = 0.0f;
    float texTop = 0.0f;
    float texRight = 1.0f;
    float texBottom = 1.0f;
    float quadWidth = 20.0f;
    float quadHeight = 10.0f;
    float minSize = 1.0f;
    float maxSize = 1.0f;
    float weight = 1.0f;
    uint32_t flags = 0;  // bit 0: tinted
};

struct PlgGroup {
    uint32_t firstKind = 0;
    uint32_t kindCount = 0;
};

// 256 texels for version 1.1, 64 for version 1.0 (row by row, 0xAARRGGBB).
struct PlgMap {
    std::vector<uint32_t> texels;
    float density = 1.0f;
};

struct PlgVertex {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t z = 0;
    uint16_t mapU = 0;  // short floats
    uint16_t mapV = 0;
    uint16_t blendU = 0;
    uint16_t blendV = 0;
    int8_t normal[3] = {0, 127, 0};
    uint8_t blend1 = 112;  // 112 * 8 / 255 - 3.5 = 0.0141
    uint8_t blend2 = 112;
    uint8_t shade = 112;  // 4.5 - 112 * 8 / 255 = 0.986
    uint16_t colour = 0x7BEF;
};

struct PlgTriangle {
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
};

struct PlgLayer {
    uint16_t triangleCount = 0;
    uint8_t mode = 2;
    uint8_t group = 0;
    uint8_t maps[3] = {0, 0, 0};
    uint8_t texScale = 100;
    uint8_t uOffset = 0;
    uint8_t vOffset = 0;
    uint8_t density = 100;
    uint8_t size = 100;
};

struct PlgCell {
    float minY = 0.0f;
    float maxY = 0.0f;
    uint32_t firstVertex = 0;
    uint32_t firstTriangle = 0;
    uint32_t firstLayer = 0;
    uint16_t vertexCount = 0;
    uint16_t layerCount = 0;
    uint32_t seed = 1;
};

// The nearest short float of a value (bit 15 sign, bits 10 to 14 exponent
// e, bits 0 to 9 mantissa m: (m + 1024) 2^(e - 17) for e > 0, m 2^-16 for
// e = 0); magnitudes beyond the largest give the largest.
inline uint16_t EncodeShortFloat(float value) {
    const uint16_t sign = value < 0.0f ? 0x8000 : 0;
    double v = std::fabs(static_cast<double>(value));
    if (v < 1024.0 * std::ldexp(1.0, -16)) {
        const auto m = static_cast<uint16_t>(std::lround(v * 65536.0));
        return static_cast<uint16_t>(sign | (m >= 1024 ? (1u << 10) : m));
    }
    int e = 17 - 10;
    while (e < 31 && v >= std::ldexp(2048.0, e - 17))
        ++e;
    while (e > 1 && v < std::ldexp(1024.0, e - 17))
        --e;
    long m = std::lround(v / std::ldexp(1.0, e - 17)) - 1024;
    if (m >= 1024) {
        if (e < 31) {
            ++e;
            m = 0;
        } else {
            m = 1023;
        }
    }
    m = std::clamp<long>(m, 0, 1023);
    return static_cast<uint16_t>(sign | (e << 10) | m);
}

// The 16-bit x (or z) of a point `offset` units from the cell's minimum x:
// x = minimum - 768 + q * 2048 / 65535.
inline uint16_t QuantiseCellCoordinate(float offset) {
    const double q = (static_cast<double>(offset) + 768.0) * 65535.0 / 2048.0;
    return static_cast<uint16_t>(std::clamp(std::lround(q), 0L, 65535L));
}

// The value the reader decodes from QuantiseCellCoordinate (in the reader's
// single precision).
inline float DecodedCellCoordinate(float cellMinimum, uint16_t q) {
    return cellMinimum - 768.0f + static_cast<float>(q) * 2048.0f / 65535.0f;
}

struct PlgFile {
    uint32_t version = kPlgVersion11;
    std::vector<std::string> names;
    std::vector<PlgKind> kinds;
    std::vector<PlgGroup> groups;
    std::vector<PlgMap> maps;
    std::vector<PlgVertex> vertices;
    std::vector<PlgTriangle> triangles;
    std::vector<PlgLayer> layers;
    uint32_t gridWidth = 0;
    uint32_t gridHeight = 0;
    std::vector<PlgCell> cells;

    // Extra name offsets written after the real ones (damaged files).
    std::vector<uint32_t> extraNameOffsets;

    // Offsets of the header's count fields, for patching.
    static constexpr size_t kNameBlockSizeAt = 12;
    static constexpr size_t kNamesAt = 16;
    static constexpr size_t kKindsAt = 20;
    static constexpr size_t kGroupsAt = 24;
    static constexpr size_t kMapsAt = 28;
    static constexpr size_t kVerticesAt = 32;
    static constexpr size_t kTrianglesAt = 36;
    static constexpr size_t kLayersAt = 40;
    static constexpr size_t kGridWidthAt = 44;
    static constexpr size_t kGridHeightAt = 48;
    static constexpr size_t kCellsAt = 52;

    // Where each section begins in the built file.
    struct Layout {
        size_t names, nameOffsets, kinds, groups, maps, vertices, triangles, layers, cells, end;
    };

    Layout Sections() const {
        Layout l{};
        size_t at = 64;
        l.names = at;
        for (const std::string& name : names)
            at += name.size() + 1;
        l.nameOffsets = at;
        at += 4 * (names.size() + extraNameOffsets.size());
        l.kinds = at;
        at += 44 * kinds.size();
        l.groups = at;
        at += 8 * groups.size();
        l.maps = at;
        at += (version == kPlgVersion10 ? 260 : 1028) * maps.size();
        l.vertices = at;
        at += 22 * vertices.size();
        l.triangles = at;
        at += 6 * triangles.size();
        l.layers = at;
        at += 12 * layers.size();
        l.cells = at;
        at += 28 * cells.size();
        l.end = at;
        return l;
    }

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        std::vector<uint32_t> offsets;
        std::string block;
        for (const std::string& name : names) {
            offsets.push_back(static_cast<uint32_t>(block.size()));
            block += name;
            block.push_back('\0');
        }
        offsets.insert(offsets.end(), extraNameOffsets.begin(), extraNameOffsets.end());
        w.Tag("mGlP").U32(version).U32(0);
        w.U32(static_cast<uint32_t>(block.size())).U32(static_cast<uint32_t>(offsets.size()));
        w.U32(static_cast<uint32_t>(kinds.size())).U32(static_cast<uint32_t>(groups.size()));
        w.U32(static_cast<uint32_t>(maps.size())).U32(static_cast<uint32_t>(vertices.size()));
        w.U32(static_cast<uint32_t>(triangles.size())).U32(static_cast<uint32_t>(layers.size()));
        w.U32(gridWidth).U32(gridHeight).U32(static_cast<uint32_t>(cells.size())).Zeros(8);
        w.Raw(block.data(), block.size());
        for (const uint32_t offset : offsets)
            w.U32(offset);
        for (const PlgKind& k : kinds) {
            w.U32(k.nameIndex).F32(k.texLeft).F32(k.texTop).F32(k.texRight).F32(k.texBottom);
            w.F32(k.quadWidth).F32(k.quadHeight).F32(k.minSize).F32(k.maxSize).F32(k.weight).U32(k.flags);
        }
        for (const PlgGroup& g : groups)
            w.U32(g.firstKind).U32(g.kindCount);
        const size_t texels = version == kPlgVersion10 ? 64 : 256;
        for (const PlgMap& m : maps) {
            for (size_t t = 0; t < texels; ++t)
                w.U32(t < m.texels.size() ? m.texels[t] : 0xFFFFFFFFu);
            w.F32(m.density);
        }
        for (const PlgVertex& v : vertices) {
            w.U16(v.x).U16(v.y).U16(v.z).U16(v.mapU).U16(v.mapV).U16(v.blendU).U16(v.blendV);
            for (const int8_t n : v.normal)
                w.U8(static_cast<uint8_t>(n));
            w.U8(v.blend1).U8(v.blend2).U8(v.shade).U16(v.colour);
        }
        for (const PlgTriangle& t : triangles)
            w.U16(t.a).U16(t.b).U16(t.c);
        for (const PlgLayer& l : layers) {
            w.U16(l.triangleCount).U8(l.mode).U8(l.group).U8(l.maps[0]).U8(l.maps[1]).U8(l.maps[2]);
            w.U8(l.texScale).U8(l.uOffset).U8(l.vOffset).U8(l.density).U8(l.size);
        }
        for (const PlgCell& c : cells) {
            w.F32(c.minY).F32(c.maxY).U32(c.firstVertex).U32(c.firstTriangle).U32(c.firstLayer);
            w.U16(c.vertexCount).U16(c.layerCount).U32(c.seed);
        }
        return w.bytes();
    }

    // A map of one colour (and the density) of the file's version.
    PlgMap SolidMap(uint32_t colour, float density = 1.0f) const {
        return {std::vector<uint32_t>(version == kPlgVersion10 ? 64 : 256, colour), density};
    }

    // Lays a flat mesh of (n + 1) x (n + 1) vertices at height y over cell
    // (i, j) of the grid (set the grid size first), from `inset` units inside
    // its edges, with the given layers (each a copy of `layer` over every
    // triangle, with `layer.triangleCount` ignored) and seed. The first map
    // coordinate runs from 0 to 1 over the cell, the blend coordinate too.
    // Returns the cell's index.
    uint32_t AddFlatCell(uint32_t i, uint32_t j, int n, float y, const std::vector<PlgLayer>& cellLayers,
                         uint32_t seed, float inset = 1.0f, const PlgVertex& pattern = PlgVertex{}) {
        const uint32_t index = j * gridWidth + i;
        if (cells.size() < static_cast<size_t>(gridWidth) * gridHeight)
            cells.resize(static_cast<size_t>(gridWidth) * gridHeight);
        PlgCell& cell = cells[index];
        cell.minY = y;
        cell.maxY = y;
        cell.seed = seed;
        cell.firstVertex = static_cast<uint32_t>(vertices.size());
        cell.firstTriangle = static_cast<uint32_t>(triangles.size());
        cell.firstLayer = static_cast<uint32_t>(layers.size());
        const float span = 512.0f - 2.0f * inset;
        for (int b = 0; b <= n; ++b) {
            for (int a = 0; a <= n; ++a) {
                PlgVertex v = pattern;
                const float fa = static_cast<float>(a) / static_cast<float>(n);
                const float fb = static_cast<float>(b) / static_cast<float>(n);
                v.x = QuantiseCellCoordinate(inset + span * fa);
                v.z = QuantiseCellCoordinate(inset + span * fb);
                v.y = 0;
                v.mapU = EncodeShortFloat(fa);
                v.mapV = EncodeShortFloat(fb);
                v.blendU = EncodeShortFloat(fa);
                v.blendV = EncodeShortFloat(fb);
                vertices.push_back(v);
            }
        }
        cell.vertexCount = static_cast<uint16_t>((n + 1) * (n + 1));
        std::vector<PlgTriangle> mesh;
        for (int b = 0; b < n; ++b) {
            for (int a = 0; a < n; ++a) {
                const auto v0 = static_cast<uint16_t>(b * (n + 1) + a);
                const auto v1 = static_cast<uint16_t>(v0 + 1);
                const auto v2 = static_cast<uint16_t>(v0 + n + 1);
                const auto v3 = static_cast<uint16_t>(v2 + 1);
                mesh.push_back({v0, v1, v3});
                mesh.push_back({v0, v3, v2});
            }
        }
        for (PlgLayer layer : cellLayers) {
            layer.triangleCount = static_cast<uint16_t>(mesh.size());
            layers.push_back(layer);
            triangles.insert(triangles.end(), mesh.begin(), mesh.end());
        }
        cell.layerCount = static_cast<uint16_t>(cellLayers.size());
        return index;
    }
};

}  // namespace bm::test
