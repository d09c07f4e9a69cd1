#pragma once
// Writers of the terrain files of a scenario: the terrain mesh (.geo, versions
// 1 and 2), the terrain and object tables (.qad, every version and record
// format), the static shadow map (.smp) and the shadow geometry (.shg); and a
// small consistent terrain of 2 x 2 cells with its objects, shared by the
// tests, the benchmarks, the fuzz seeds and the data pack.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

// ---- .geo -----------------------------------------------------------------------

// A level vertex before packing into the 40 bytes of the level vertex
// layout: position, normal as a colour, two texture-coordinate pairs, the
// weights with the baked sun shade in alpha, the tint with the occlusion in
// alpha.
struct LevelVertexValues {
    float position[3] = {};
    float normal[3] = {0.0f, 1.0f, 0.0f};
    float uv[2] = {};
    float uv2[2] = {};
    uint32_t weights = 0xFF000000u;  // bytes r, g, b, a from the lowest: alpha = baked shade 1
    uint32_t tint = 0xFFFFFFFFu;     // 0xAARRGGBB: colour, alpha = occlusion or opacity
};

inline void PackLevelVertex(const LevelVertexValues& v, uint8_t out[40]) {
    std::memcpy(out, v.position, 12);
    auto byte = [](float n) {
        return static_cast<uint32_t>(std::lround((std::clamp(n, -1.0f, 1.0f) + 1.0f) * 127.5f));
    };
    const uint32_t normal =
        0xFF000000u | byte(v.normal[0]) << 16 | byte(v.normal[1]) << 8 | byte(v.normal[2]);
    std::memcpy(out + 12, &normal, 4);
    std::memcpy(out + 16, v.uv, 8);
    std::memcpy(out + 24, v.uv2, 8);
    std::memcpy(out + 32, &v.weights, 4);
    std::memcpy(out + 36, &v.tint, 4);
}

// A .geo vertex: the position, then either the 28 attribute bytes given, or
// (for the loader tests) attribute + k as the k-th of seven 32-bit words.
struct GeoVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t attribute = 0;
    std::optional<std::array<uint8_t, 28>> attributes = std::nullopt;
};

// A .geo vertex with the attributes of the level vertex layout.
inline GeoVertex MakeGeoVertex(const LevelVertexValues& setup) {
    uint8_t packed[40];
    PackLevelVertex(setup, packed);
    GeoVertex v;
    v.x = setup.position[0];
    v.y = setup.position[1];
    v.z = setup.position[2];
    v.attributes.emplace();
    std::memcpy(v.attributes->data(), packed + 12, 28);
    return v;
}

struct GeoFileData {
    std::string magic = "MOEG";
    uint32_t dataVersion = 3;
    uint32_t version = 2;
    uint32_t chunkCountField = 64;
    std::array<std::vector<GeoVertex>, 64> chunks;
    std::vector<uint16_t> indices;
    std::optional<uint32_t> indexCountField;  // in place of the real count
    // Overrides of the 64 vertex counts (the vertices written stay as given).
    std::array<std::optional<uint32_t>, 64> vertexCountFields;
};

inline std::vector<uint8_t> WriteGeo(const GeoFileData& d) {
    ByteWriter w;
    w.Tag(d.magic).U32(d.dataVersion).U32(d.version).U32(d.chunkCountField);
    w.U32(d.indexCountField.value_or(static_cast<uint32_t>(d.indices.size()))).Zeros(12);
    uint64_t total = 0;
    for (size_t c = 0; c < 64; ++c) {
        w.U32(d.vertexCountFields[c].value_or(static_cast<uint32_t>(d.chunks[c].size())));
        total += d.chunks[c].size();
    }
    for (const auto& chunk : d.chunks) {
        for (const GeoVertex& v : chunk) {
            w.F32(v.x).F32(v.y).F32(v.z);
            if (v.attributes) {
                w.Raw(v.attributes->data(), v.attributes->size());
                continue;
            }
            for (int k = 0; k < 7; ++k)
                w.U32(v.attribute + static_cast<uint32_t>(k));
        }
    }
    if (d.version == 1) w.Zeros(static_cast<size_t>(total) * 32);
    for (uint16_t i : d.indices)
        w.U16(i);
    return w.bytes();
}

// ---- .qad -----------------------------------------------------------------------

struct QadQuad {
    uint16_t renderValue0 = 0;
    uint16_t renderValue1 = 0;
    uint32_t firstTriangle = 0;
    uint32_t renderValue2 = 0;
    uint32_t firstQuadChunk = 0;
    uint32_t quadChunkCount = 0;
    float visibility[4] = {};
    uint16_t value36 = 0;
    uint16_t value38 = 0;
    uint16_t firstDummy = 0;
    uint16_t dummyCount = 0;
    uint16_t terrainChunk = 0;
};

struct QadQuadChunk {
    uint32_t firstTriangle = 0;
    uint32_t triangleCount = 0;
    int16_t texChunk = 0;
    int16_t terrainChunk = -1;
};

struct QadTexChunk {
    int16_t textures[4] = {0, -1, -1, -1};
    uint16_t renderValues[3] = {};
    uint16_t material = 0;
    uint32_t value16 = 0;  // written from version 0x10003 on
    float renderFloats[8] = {};
    uint32_t renderValues2[2] = {};
};

struct QadObjectDef {
    std::string name;
    int16_t kind = 0;
    int16_t classPlusOne = 0;
    uint16_t value = 0;
    std::string firstSound;  // up to 48 bytes
    std::string secondSound;
};

struct QadSceneObject {
    int16_t objectDef = 0;
    float position[3] = {};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // 112-byte records
    float angle = 0.0f;                               // 100-byte records
    float scale = 1.0f;
    uint16_t value = 0;
};

struct QadNamedObject {
    uint16_t sceneObject = 0;
    uint32_t nameOffset = 0;
};

struct QadDummy {
    uint32_t kind = 10;
    float parameters[3] = {};
    uint32_t colour = 0xFFFFFFFF;
    uint16_t value = 0;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // format 0: the position
};

struct QadSurface {
    std::string name;
    uint16_t values[6] = {0, 100, 100, 0, 0, 1};  // at 64 ... 74
    uint8_t value76 = 0;
    uint32_t groundColour = 0;   // at 80: 0xRRGGBB
    uint16_t shadowExclude = 0;  // at 144
};

struct QadEmitter {
    float position[3] = {};
    std::string sampleName;
    int16_t volume = 100;
    int16_t pitch = 0;
    int16_t range = 500;
    uint16_t flags = 0;
    int16_t minInterval = 0;
    int16_t maxInterval = 0;
};

struct QadUvAnimRecord {
    uint32_t words[14] = {};  // fields 16 ... 25, then 47 ... 50
};

struct QadFileData {
    bool magic = true;
    uint32_t version = 0x10004;
    int32_t gridX = 0;
    int32_t gridZ = 0;
    uint32_t triangleCount = 0;
    std::vector<std::string> textureNames;
    std::vector<std::string> furtherTextureNames;
    uint32_t objectDefFormat = 0x10000;
    std::vector<QadObjectDef> objectDefs;
    std::vector<QadQuad> quads;
    std::vector<uint8_t> collisionGrid;
    std::vector<QadQuadChunk> quadChunks;
    std::vector<QadTexChunk> texChunks;
    std::array<QadUvAnimRecord, 16> uvAnims{};  // written from version 0x10003 on
    std::vector<QadSceneObject> sceneObjects;
    std::string namePool;  // zero-terminated names
    std::vector<QadNamedObject> namedObjects;
    uint32_t dummyFormat = 1;
    std::vector<QadDummy> dummies;
    std::vector<QadSurface> surfaces;
    std::array<uint16_t, 256> surfaceByTexture{};
    std::vector<QadEmitter> emitters;
    // Header fields (0 ... 15) written in place of the computed ones.
    std::array<std::optional<uint32_t>, 16> headerFields;
};

// The header fields a QadFileData gives.
inline std::array<uint32_t, 16> QadHeaderFields(const QadFileData& d) {
    std::array<uint32_t, 16> h{};
    h[2] = static_cast<uint32_t>(d.gridX);
    h[3] = static_cast<uint32_t>(d.gridZ);
    h[4] = static_cast<uint32_t>(d.quads.size());
    h[5] = static_cast<uint32_t>(d.quadChunks.size());
    h[6] = static_cast<uint32_t>(d.textureNames.size()) |
           (static_cast<uint32_t>(d.furtherTextureNames.size()) << 16);
    h[7] = static_cast<uint32_t>(d.objectDefs.size());
    h[8] = d.triangleCount;
    h[9] = static_cast<uint32_t>(d.texChunks.size());
    h[10] = static_cast<uint32_t>(d.sceneObjects.size());
    h[11] = static_cast<uint32_t>(d.surfaces.size());
    h[12] = static_cast<uint32_t>(d.collisionGrid.size());
    h[13] = static_cast<uint32_t>(d.dummies.size()) | (d.dummyFormat << 24);
    h[14] = d.objectDefFormat;
    h[15] = static_cast<uint32_t>(d.emitters.size());
    for (size_t i = 0; i < 16; ++i)
        if (d.headerFields[i].has_value()) h[i] = *d.headerFields[i];
    return h;
}

// A text in a field of a fixed width (zero padded, cut at the width).
inline void FixedText(ByteWriter& w, std::string_view text, size_t width) {
    std::vector<uint8_t> field(width, 0);
    std::memcpy(field.data(), text.data(), text.size() < width ? text.size() : width);
    w.Raw(field.data(), width);
}

inline std::vector<uint8_t> WriteQad(const QadFileData& d) {
    ByteWriter w;
    if (d.magic) w.Tag("DAUQ").U32(d.version);
    for (uint32_t v : QadHeaderFields(d))
        w.U32(v);
    if (d.version >= 0x10000) {
        w.U32(static_cast<uint32_t>(d.namePool.size()))
            .U32(static_cast<uint32_t>(d.namedObjects.size()))
            .Zeros(48);
    }
    for (const std::string& name : d.textureNames)
        FixedText(w, name, 32);
    for (const std::string& name : d.furtherTextureNames)
        FixedText(w, name, 32);
    for (const QadObjectDef& def : d.objectDefs)
        FixedText(w, def.name, 32);
    for (const QadObjectDef& def : d.objectDefs) {
        if (d.objectDefFormat == 0) {
            w.U16(static_cast<uint16_t>(def.kind));
        } else if (d.objectDefFormat < 0x10000) {
            w.U16(static_cast<uint16_t>(def.kind)).U16(static_cast<uint16_t>(def.classPlusOne)).Zeros(96);
        } else {
            w.U16(static_cast<uint16_t>(def.kind))
                .U16(static_cast<uint16_t>(def.classPlusOne))
                .U16(def.value);
            w.Zeros(14);
            FixedText(w, def.firstSound, 48);
            FixedText(w, def.secondSound, 48);
        }
    }
    for (const QadQuad& q : d.quads) {
        w.U16(q.renderValue0).U16(q.renderValue1).U32(q.firstTriangle).U32(q.renderValue2);
        w.U32(q.firstQuadChunk).U32(q.quadChunkCount);
        for (float v : q.visibility)
            w.F32(v);
        w.U16(q.value36).U16(q.value38).U16(q.firstDummy).U16(q.dummyCount).U16(q.terrainChunk).U16(0);
    }
    w.Raw(d.collisionGrid.data(), d.collisionGrid.size());
    for (const QadQuadChunk& c : d.quadChunks) {
        w.U32(c.firstTriangle).U32(c.triangleCount);
        w.U16(static_cast<uint16_t>(c.texChunk)).U16(static_cast<uint16_t>(c.terrainChunk));
    }
    for (const QadTexChunk& c : d.texChunks) {
        for (int16_t t : c.textures)
            w.U16(static_cast<uint16_t>(t));
        for (uint16_t v : c.renderValues)
            w.U16(v);
        w.U16(c.material);
        if (d.version >= 0x10003) w.U32(c.value16);
        for (float v : c.renderFloats)
            w.F32(v);
        w.U32(c.renderValues2[0]).U32(c.renderValues2[1]);
    }
    if (d.version >= 0x10003) {
        for (const QadUvAnimRecord& a : d.uvAnims)
            for (uint32_t v : a.words)
                w.U32(v);
    }
    const bool quaternions = d.version >= 0x10002;
    for (const QadSceneObject& o : d.sceneObjects) {
        w.Zeros(32).U16(static_cast<uint16_t>(o.objectDef)).Zeros(2);
        for (float v : o.position)
            w.F32(v);
        if (quaternions) {
            for (float v : o.orientation)
                w.F32(v);
            w.F32(o.scale).Zeros(38).U16(o.value).Zeros(4);
        } else {
            w.F32(o.angle).F32(o.scale).Zeros(38).U16(o.value).Zeros(4);
        }
    }
    if (d.version >= 0x10000 && !d.namePool.empty() && !d.namedObjects.empty()) {
        w.Bytes(d.namePool);
        for (const QadNamedObject& n : d.namedObjects)
            w.U16(n.sceneObject).U16(0).U32(n.nameOffset);
    }
    for (const QadDummy& dm : d.dummies) {
        if (d.dummyFormat >= 1) {
            w.U32(dm.kind);
            for (float v : dm.parameters)
                w.F32(v);
            w.U32(dm.colour).U16(dm.value).U16(0);
            for (float v : dm.transform)
                w.F32(v);
        } else {
            w.F32(dm.transform[12]).F32(dm.transform[13]).F32(dm.transform[14]).U32(dm.colour);
        }
    }
    if (!d.surfaces.empty()) {
        for (const QadSurface& s : d.surfaces) {
            FixedText(w, s.name, 64);
            for (uint16_t v : s.values)
                w.U16(v);
            w.U8(s.value76).Zeros(3).U32(s.groundColour).Zeros(60).U16(s.shadowExclude).Zeros(10);
        }
        for (uint16_t v : d.surfaceByTexture)
            w.U16(v);
    }
    for (const QadEmitter& e : d.emitters) {
        for (float v : e.position)
            w.F32(v);
        FixedText(w, e.sampleName, 32);
        w.U16(static_cast<uint16_t>(e.volume)).U16(static_cast<uint16_t>(e.pitch));
        w.U16(static_cast<uint16_t>(e.range)).U16(e.flags);
        w.U16(static_cast<uint16_t>(e.minInterval)).U16(static_cast<uint16_t>(e.maxInterval)).Zeros(12);
    }
    return w.bytes();
}

// ---- .smp -----------------------------------------------------------------------

struct ShadowMapFileData {
    int32_t width = 4;
    int32_t height = 4;
    float uOffset = 0.0f;
    float uScale = 1.0f;
    float vOffset = 0.0f;
    float vScale = 1.0f;
    float depthOffset = 0.0f;
    float depthScale = 1.0f;
    float projection[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // u = x, v = z, depth = -y (sun above)
    std::vector<float> grid;                             // width x height, rows of width
};

inline std::vector<uint8_t> WriteSmp(const ShadowMapFileData& d) {
    ByteWriter w;
    w.I32(d.width).I32(d.height).F32(d.uOffset).F32(d.uScale).F32(d.vOffset).F32(d.vScale);
    w.F32(d.depthOffset).F32(d.depthScale);
    for (float v : d.projection)
        w.F32(v);
    for (float v : d.grid)
        w.F32(v);
    return w.bytes();
}

// ---- .shg -----------------------------------------------------------------------

struct ShgCell {
    uint32_t buffer = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t triangleCount = 0;
    float bounds[4] = {};
};

struct ShadowGeometryFileData {
    std::string magic = "mGhS";
    uint32_t version = 0x10000;
    uint32_t zeroField = 0;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    std::optional<uint32_t> cellCountField;
    std::optional<uint32_t> bufferCountField;
    int32_t field28 = 3;
    std::optional<uint32_t> indexCountField;
    float lightRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<ShgCell> cells;
    // Each buffer as its vertex-count field and its vertices (four floats).
    struct Buffer {
        std::optional<uint32_t> countField;
        std::vector<std::array<float, 4>> vertices;
    };
    std::vector<Buffer> buffers;
    std::vector<uint16_t> indices;
};

inline std::vector<uint8_t> WriteShg(const ShadowGeometryFileData& d) {
    ByteWriter w;
    w.Tag(d.magic).U32(d.version).U32(d.zeroField).I32(d.gridWidth).I32(d.gridHeight);
    w.U32(d.cellCountField.value_or(static_cast<uint32_t>(d.cells.size())));
    w.U32(d.bufferCountField.value_or(static_cast<uint32_t>(d.buffers.size())));
    w.I32(d.field28).U32(d.indexCountField.value_or(static_cast<uint32_t>(d.indices.size())));
    for (float v : d.lightRotation)
        w.F32(v);
    w.Zeros(24);
    for (const ShgCell& c : d.cells) {
        w.U32(c.buffer).U32(c.firstVertex).U32(c.vertexCount).U32(c.firstIndex).U32(c.triangleCount);
        for (float v : c.bounds)
            w.F32(v);
    }
    for (const auto& b : d.buffers) {
        w.U32(b.countField.value_or(static_cast<uint32_t>(b.vertices.size())));
        for (const auto& v : b.vertices)
            for (float f : v)
                w.F32(f);
    }
    for (uint16_t i : d.indices)
        w.U16(i);
    return w.bytes();
}

// ---- A small terrain ---------------------------------------------------------

// A grid of gx x gz cells of 1024 units, each cell one terrain chunk (chunk
// cz * gx + cx) of n x n vertices (n >= 2) on gently rolling ground, two
// triangles per square; each cell's triangles split into two quad chunks
// with texture chunks by cell. Its three textures, two surfaces, objects,
// two lights and an emitter are those of the data pack.
struct SmallTerrain {
    GeoFileData geo;
    QadFileData qad;
};

inline float SmallTerrainHeight(float x, float z) {
    return 20.0f * std::sin(x * 0.003f) * std::cos(z * 0.002f);
}

// A vertex of the small terrain: lit by the sun and open to the sky (baked
// shade and occlusion 1, white tint), its normal that of the ground, the
// ground textures repeated every 128 units, the second texture coordinates
// running from 0 to 1 over the cell, and a shadow bias that grows with the
// slope.
inline LevelVertexValues SmallTerrainVertex(float x, float z, float cellX, float cellZ) {
    LevelVertexValues v;
    v.position[0] = x;
    v.position[1] = SmallTerrainHeight(x, z);
    v.position[2] = z;
    const float e = 1.0f;
    const float nx = SmallTerrainHeight(x - e, z) - SmallTerrainHeight(x + e, z);
    const float nz = SmallTerrainHeight(x, z - e) - SmallTerrainHeight(x, z + e);
    const float ny = 2.0f * e;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    v.normal[0] = nx / length;
    v.normal[1] = ny / length;
    v.normal[2] = nz / length;
    v.uv[0] = x / 128.0f;
    v.uv[1] = z / 128.0f;
    v.uv2[0] = cellX / 1024.0f;
    v.uv2[1] = cellZ / 1024.0f;
    const float slope = std::sqrt(std::max(0.0f, 1.0f - v.normal[1] * v.normal[1]));
    const uint32_t bias = static_cast<uint32_t>(std::lround(std::clamp(slope, 0.0f, 1.0f) * 255.0f));
    v.weights = 0xFF000000u | bias << 16;
    v.tint = 0xFFFFFFFFu;
    return v;
}

inline SmallTerrain MakeSmallTerrain(int gx = 2, int gz = 2, int n = 3) {
    SmallTerrain t;
    QadFileData& q = t.qad;
    q.gridX = gx;
    q.gridZ = gz;
    q.textureNames = {"Asphalt", "Wiese", "Leitplanke_2"};
    q.texChunks.resize(3);
    for (int k = 0; k < 3; ++k) {
        q.texChunks[static_cast<size_t>(k)].textures[0] = static_cast<int16_t>(k);
        q.texChunks[static_cast<size_t>(k)].material = static_cast<uint16_t>(0x10 * (k + 1));
        q.texChunks[static_cast<size_t>(k)].renderFloats[0] = 1.0f;
    }
    const float step = 1024.0f / static_cast<float>(n - 1);
    // The collision cells (4 x 4 per grid cell) each triangle's ground box
    // touches: per cell the pairs {grid cell, triangle within the cell}.
    const int32_t cellColumns = 4 * gx;
    const int32_t cellRows = 4 * gz;
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> collisionCells(static_cast<size_t>(cellColumns) *
                                                                           static_cast<size_t>(cellRows));
    for (int cz = 0; cz < gz; ++cz) {
        for (int cx = 0; cx < gx; ++cx) {
            const int cell = cz * gx + cx;
            auto& chunk = t.geo.chunks[static_cast<size_t>(cell % 64)];
            const uint32_t base = static_cast<uint32_t>(chunk.size());
            const float x0 = static_cast<float>(cx - gx / 2) * 1024.0f;
            const float z0 = static_cast<float>(cz - gz / 2) * 1024.0f;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const float x = x0 + static_cast<float>(i) * step;
                    const float z = z0 + static_cast<float>(j) * step;
                    chunk.push_back(MakeGeoVertex(SmallTerrainVertex(x, z, x - x0, z - z0)));
                }
            }
            const uint32_t firstTriangle = static_cast<uint32_t>(t.geo.indices.size() / 3);
            uint16_t local = 0;
            for (int j = 0; j + 1 < n; ++j) {
                for (int i = 0; i + 1 < n; ++i) {
                    const auto v = [&](int a, int b) { return static_cast<uint16_t>(base + b * n + a); };
                    for (uint16_t idx :
                         {v(i, j), v(i, j + 1), v(i + 1, j), v(i + 1, j), v(i, j + 1), v(i + 1, j + 1)})
                        t.geo.indices.push_back(idx);
                    // Both triangles of the square cover its ground box.
                    const float xa = x0 + static_cast<float>(i) * step;
                    const float za = z0 + static_cast<float>(j) * step;
                    const int32_t c0 = static_cast<int32_t>(std::floor(xa / 256.0f)) + 2 * gx;
                    const int32_t c1 = static_cast<int32_t>(std::floor((xa + step) / 256.0f)) + 2 * gx;
                    const int32_t r0 = static_cast<int32_t>(std::floor(za / 256.0f)) + 2 * gz;
                    const int32_t r1 = static_cast<int32_t>(std::floor((za + step) / 256.0f)) + 2 * gz;
                    for (int32_t r = std::max(r0, 0); r <= std::min(r1, cellRows - 1); ++r) {
                        for (int32_t c = std::max(c0, 0); c <= std::min(c1, cellColumns - 1); ++c) {
                            auto& list = collisionCells[static_cast<size_t>(c + cellColumns * r)];
                            list.push_back({static_cast<uint16_t>(cell), local});
                            list.push_back({static_cast<uint16_t>(cell), static_cast<uint16_t>(local + 1)});
                        }
                    }
                    local = static_cast<uint16_t>(local + 2);
                }
            }
            const uint32_t triangles = static_cast<uint32_t>(t.geo.indices.size() / 3) - firstTriangle;
            QadQuad quad;
            quad.firstTriangle = firstTriangle;
            quad.firstQuadChunk = static_cast<uint32_t>(q.quadChunks.size());
            quad.quadChunkCount = 2;
            // The cell's bounding sphere: its middle, and the corners of its
            // square with room for the ground's 20 units up and down.
            quad.visibility[0] = x0 + 512.0f;
            quad.visibility[1] = 0.0f;
            quad.visibility[2] = z0 + 512.0f;
            quad.visibility[3] = std::sqrt(2.0f * 512.0f * 512.0f + 20.0f * 20.0f);
            quad.terrainChunk = static_cast<uint16_t>(cell % 64);
            q.quads.push_back(quad);
            const uint32_t half = triangles / 2;
            q.quadChunks.push_back({firstTriangle, half, static_cast<int16_t>(cell % 3), -1});
            q.quadChunks.push_back(
                {firstTriangle + half, triangles - half, static_cast<int16_t>((cell + 1) % 3), -1});
        }
    }
    q.triangleCount = static_cast<uint32_t>(t.geo.indices.size() / 3);
    // One byte offset per collision cell, then each cell's list: groups of
    // {count, grid cell, triangles within the grid cell}, ended by a count 0.
    ByteWriter lists;
    std::vector<uint32_t> offsets;
    const uint32_t offsetBytes = static_cast<uint32_t>(collisionCells.size() * 4);
    for (const auto& list : collisionCells) {
        offsets.push_back(offsetBytes + static_cast<uint32_t>(lists.bytes().size()));
        size_t k = 0;
        while (k < list.size()) {
            size_t end = k;
            while (end < list.size() && list[end].first == list[k].first)
                ++end;
            lists.U16(static_cast<uint16_t>(end - k));
            lists.U16(list[k].first);
            for (size_t m = k; m < end; ++m)
                lists.U16(list[m].second);
            k = end;
        }
        lists.U16(0);
        lists.U16(0);
    }
    ByteWriter grid;
    for (uint32_t offset : offsets)
        grid.U32(offset);
    grid.Raw(lists.bytes().data(), lists.bytes().size());
    q.collisionGrid = grid.bytes();

    q.objectDefs = {{"Laterne", 0, 0, 0, "", ""}, {"Leitpfosten", 0, 3, 0, "Kick_Pfosten", "Bounce_Pfosten"}};
    QadSceneObject lamp;
    lamp.objectDef = 0;
    lamp.position[0] = 40.0f;
    lamp.position[2] = -300.0f;
    lamp.position[1] = SmallTerrainHeight(40.0f, -300.0f);
    QadSceneObject post = lamp;
    post.objectDef = 1;
    post.position[0] = -60.0f;
    post.position[1] = SmallTerrainHeight(-60.0f, -300.0f);
    post.orientation[1] = std::sin(0.25f);
    post.orientation[3] = std::cos(0.25f);
    QadSceneObject gate = post;
    gate.position[2] = 200.0f;
    gate.position[1] = SmallTerrainHeight(-60.0f, 200.0f);
    gate.scale = 2.0f;
    q.sceneObjects = {lamp, post, gate};
    q.namePool = std::string("Schranke\0", 9);
    q.namedObjects = {{2, 0}};

    // Two lights in the cell of the origin, listed by that cell.
    QadDummy light1;
    light1.colour = 0xFFFFE0B0;
    light1.transform[12] = 40.0f;
    light1.transform[13] = SmallTerrainHeight(40.0f, -300.0f) + 60.0f;
    light1.transform[14] = -300.0f;
    QadDummy light2 = light1;
    light2.colour = 0xFFB0C0FF;
    light2.transform[12] = 300.0f;
    light2.transform[14] = 300.0f;
    light2.transform[13] = SmallTerrainHeight(300.0f, 300.0f) + 60.0f;
    q.dummies = {light1, light2};
    const size_t origin = static_cast<size_t>((gz / 2) * gx + gx / 2);
    if (origin < q.quads.size()) {
        q.quads[origin].firstDummy = 0;
        q.quads[origin].dummyCount = 2;
    }

    QadSurface road;
    road.name = "Strasse";
    QadSurface grass;
    grass.name = "Wiese";
    grass.values[5] = 0;
    grass.shadowExclude = 1;
    q.surfaces = {road, grass};
    q.surfaceByTexture[1] = 1;

    QadEmitter brook;
    brook.position[0] = 500.0f;
    brook.position[2] = -500.0f;
    brook.sampleName = "Bach";
    brook.flags = 0;
    q.emitters = {brook};
    return t;
}

// A shadow map over the small terrain: u = x, v = z, depth = -y / 16 (the
// sun straight above), one texel per 64 units: the ground, and a block 100
// units tall over the square of 256 units around (256, 256).
inline ShadowMapFileData MakeSmallShadowMap(int gx = 2, int gz = 2) {
    ShadowMapFileData m;
    m.width = gx * 16 + 1;
    m.height = gz * 16 + 1;
    m.uOffset = static_cast<float>(-(gx / 2) * 1024);
    m.vOffset = static_cast<float>(-(gz / 2) * 1024);
    m.uScale = 64.0f;
    m.vScale = 64.0f;
    m.depthScale = 16.0f;
    for (int v = 0; v < m.height; ++v) {
        for (int u = 0; u < m.width; ++u) {
            const float x = m.uOffset + static_cast<float>(u) * 64.0f;
            const float z = m.vOffset + static_cast<float>(v) * 64.0f;
            const bool block = std::fabs(x - 256.0f) <= 128.0f && std::fabs(z - 256.0f) <= 128.0f;
            m.grid.push_back(-(SmallTerrainHeight(x, z) + (block ? 100.0f : 0.0f)) / m.depthScale);
        }
    }
    return m;
}

// Shadow geometry of gx x gz cells: one box-shaped caster per cell, all in
// one vertex buffer.
inline ShadowGeometryFileData MakeSmallShadowGeometry(int gx = 2, int gz = 2) {
    ShadowGeometryFileData g;
    g.gridWidth = gx;
    g.gridHeight = gz;
    g.buffers.resize(1);
    auto& vertices = g.buffers[0].vertices;
    for (int cz = 0; cz < gz; ++cz) {
        for (int cx = 0; cx < gx; ++cx) {
            const float x0 = static_cast<float>(cx - gx / 2) * 1024.0f + 400.0f;
            const float z0 = static_cast<float>(cz - gz / 2) * 1024.0f + 400.0f;
            const uint32_t base = static_cast<uint32_t>(vertices.size());
            for (int k = 0; k < 4; ++k) {
                const float x = x0 + (k & 1 ? 200.0f : 0.0f);
                const float z = z0 + (k & 2 ? 200.0f : 0.0f);
                vertices.push_back({x, 0.0f, z, 1.0f});
                vertices.push_back({x, 80.0f, z, 1.0f});
            }
            ShgCell cell;
            cell.firstVertex = base;
            cell.vertexCount = 8;
            cell.firstIndex = static_cast<uint32_t>(g.indices.size());
            // Four walls of two triangles.
            const int walls[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
            for (const auto& wall : walls) {
                const auto a = static_cast<uint16_t>(base + 2 * wall[0]);
                const auto b = static_cast<uint16_t>(base + 2 * wall[1]);
                for (uint16_t i : {a, b, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1),
                                   static_cast<uint16_t>(a + 1)})
                    g.indices.push_back(i);
            }
            cell.triangleCount = 8;
            cell.bounds[0] = x0;
            cell.bounds[1] = z0;
            cell.bounds[2] = x0 + 200.0f;
            cell.bounds[3] = z0 + 200.0f;
            g.cells.push_back(cell);
        }
    }
    return g;
}

}  // namespace bm::test
