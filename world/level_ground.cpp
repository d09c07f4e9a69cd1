/*
 * Answers which ground lies at a given triangle of the level and how a wheel behaves on it.
 * Triangle turns a ground id into the blend weights, shades and surface numbers of that triangle,
 * checking each table index on the way. Those surface numbers can then be passed to Surface, which
 * reads the wheel values from the surface record. The number -1 stands for no surface throughout,
 * and Surface answers it with a default WheelSurface.
 */
#include "world/level_ground.h"

#include <cstring>

#include "world/scenario.h"

namespace bm {

LevelGroundTables LevelGroundTablesOf(const ScenarioState& s) {
    LevelGroundTables t;
    t.Ranges = s.QuadChunks;
    t.Materials = s.TexChunks;
    t.Indices = s.TerrainIndices;
    t.VertexChunks = s.TerrainChunks;
    t.Surfaces = s.Surfaces;
    t.SurfaceByTexture = s.SurfaceByTexture;
    return t;
}

// Gives -1 for a negative slot, a slot past the table, or an entry that names a surface beyond
// Surfaces.
int32_t LevelGround::SurfaceOfTexture(int16_t slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= tables_.SurfaceByTexture.size()) return -1;
    const uint16_t surface = tables_.SurfaceByTexture[static_cast<size_t>(slot)];
    return surface < tables_.Surfaces.size() ? static_cast<int32_t>(surface) : -1;
}

bool LevelGround::Triangle(int32_t groundId, GroundTriangle& out) const {
    if (groundId < 0) return false;
    // The id packs the range in its upper 16 bits and the triangle within it in the lower 16:
    // 0x0002000A is triangle 10 of range 2. If that range starts at triangle 100, its indices are
    // 330 to 332.
    const auto range = static_cast<size_t>(groundId >> 16);
    const auto local = static_cast<uint32_t>(groundId & 0xFFFF);
    if (range >= tables_.Ranges.size()) return false;
    const QuadChunk& run = tables_.Ranges[range];
    if (local >= run.triangleCount) return false;
    // Computed in 64 bits so that a large firstTriangle can't wrap round and pass the bounds check
    // below.
    const uint64_t first = (uint64_t{run.firstTriangle} + local) * 3;
    if (first + 3 > tables_.Indices.size()) return false;
    if (run.terrainChunk < 0 || static_cast<size_t>(run.terrainChunk) >= tables_.VertexChunks.size())
        return false;
    const TerrainChunk& chunk = tables_.VertexChunks[static_cast<size_t>(run.terrainChunk)];
    if (chunk.vertices == nullptr) return false;
    if (run.texChunk < 0 || static_cast<size_t>(run.texChunk) >= tables_.Materials.size()) return false;
    const TexChunk& material = tables_.Materials[static_cast<size_t>(run.texChunk)];

    // Filled locally and copied at the end, so a failed call leaves out untouched.
    GroundTriangle t;
    for (int k = 0; k < 3; ++k) {
        const uint16_t index = tables_.Indices[static_cast<size_t>(first) + static_cast<size_t>(k)];
        // Indices count from the start of the range's own terrain chunk, not of the whole level.
        if (index >= chunk.vertexCount) return false;
        const uint8_t* weights = chunk.vertices[index].attributes + (kTerrainVertexWeights - 12);
        for (int c = 0; c < 3; ++c)
            t.Channel[k][c] = weights[c];
        t.Shade[k] = weights[3];
    }
    t.BaseSurface = SurfaceOfTexture(material.textures[0]);
    // Texture 0 is the base; textures 1 to 3 pair with weight channels 0 to 2.
    for (int c = 0; c < 3; ++c)
        t.BlendSurface[c] = SurfaceOfTexture(material.textures[c + 1]);
    t.BlendMode = static_cast<uint16_t>(material.material & kMaterialBlendChannels);
    out = t;
    return true;
}

WheelSurface LevelGround::Surface(int32_t surfaceId) const {
    WheelSurface w;
    if (surfaceId < 0 || static_cast<size_t>(surfaceId) >= tables_.Surfaces.size()) return w;
    const SurfaceType& s = tables_.Surfaces[static_cast<size_t>(surfaceId)];
    w.SurfaceClass = s.U16(kSurfaceWheelValues);
    w.FrontGrip = s.U16(kSurfaceWheelValues + 2);
    w.RearGrip = s.U16(kSurfaceWheelValues + 4);
    w.Drag = s.U16(kSurfaceWheelValues + 6);
    w.Factor = s.U16(kSurfaceWheelValues + 8);
    w.Flags = s.U16(kSurfaceWheelValues + 10);
    w.Kind = s.value76();
    uint32_t colour;
    // Copied bytewise because the record offset need not be aligned for a 32-bit read.
    std::memcpy(&colour, s.record.data() + kSurfaceGroundColour, sizeof colour);
    w.Colour = colour & 0xFFFFFFu;
    return w;
}

}  // namespace bm
