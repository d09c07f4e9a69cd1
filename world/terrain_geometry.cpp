/*
 * Fills the terrain part of the scenario record from a .geo file, derives data from it and
 * releases it. ReadTerrainGeometry reads strictly forwards: header, vertex counts, chunk vertices,
 * the extra data of version 1, then indices. ComputeTerrainFaceNormals and CopyQuadChunkNumbers
 * also need the quad tables, which are filled elsewhere, so they have to run after both loads.
 * Each chunk's vertex pointer looks into memory owned by its vertex buffer, so the two are set and
 * cleared together.
 */
#include "world/terrain_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "platform/log.h"

namespace bm {
namespace {

constexpr uint32_t kGeoHeaderSize = 32;
constexpr uint32_t kVersion1ExtraSize = 32;
// Version-1 extra data is skipped in pieces of this many records.
constexpr uint64_t kExtraRecordsPerPiece = 32768;

// The start range is inverted, so the first vertex height between these limits replaces both ends.
constexpr float kStartMinY = 100000.0f;
constexpr float kStartMaxY = -100000.0f;

// Reads the n vertices of one chunk into a block that its vertex buffer
// takes over; false when the file is short or the buffer cannot be made.
bool ReadChunk(ByteSource& source, uint32_t n, TerrainChunk& chunk) {
    const uint64_t bytes = uint64_t{n} * kTerrainVertexSize;
    // Tested before the allocation, so a vertex count beyond the file's end cannot ask for a huge
    // block. The second limit is there because the device takes a 32-bit size.
    if (bytes > source.Remaining() || bytes > UINT32_MAX) return false;
    void* block = std::malloc(static_cast<size_t>(bytes));
    if (block == nullptr) return false;
    if (!source.ReadExact(block, bytes)) {
        std::free(block);
        return false;
    }
    const auto* vertices = static_cast<const TerrainVertex*>(block);
    ScenarioState& s = Scenario;
    for (uint32_t i = 0; i < n; ++i) {
        const float y = vertices[i].position[1];
        if (y < s.TerrainMinY) s.TerrainMinY = y;
        // Not an else branch: with the start values, a first height of 5 must become both the
        // minimum and the maximum.
        if (y > s.TerrainMaxY) s.TerrainMaxY = y;
    }
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) {
        std::free(block);
        return false;
    }
    // The buffer owns the block from here on (and frees it when it cannot be
    // made).
    VertexBuffer* buffer =
        device->CreateVertexBuffer(ResourceUsage::ManagedWithData, block, static_cast<uint32_t>(bytes));
    if (buffer == nullptr) return false;
    chunk.buffer = buffer;
    // Points into the buffer's own copy, so it is valid only as long as the buffer lives.
    chunk.vertices = static_cast<const TerrainVertex*>(buffer->data());
    chunk.vertexCount = n;
    return true;
}

// The winding decides the side: A (0,0,0), B (1,0,0), C (0,0,1) give (0,-1,0), and swapping B and
// C gives (0,1,0).
void Normal(const TerrainVertex* v, const uint16_t* tri, TerrainNormal& out) {
    const float* a = v[tri[0]].position;
    const float* b = v[tri[1]].position;
    const float* c = v[tri[2]].position;
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 1e-32f) {
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    }
    out.x = n[0];
    out.y = n[1];
    out.z = n[2];
}

}  // namespace

bool ReadTerrainGeometry(ByteSource& source) {
    ScenarioState& s = Scenario;
    s.TerrainMinY = kStartMinY;
    s.TerrainMaxY = kStartMaxY;

    uint8_t head[kGeoHeaderSize];
    if (!source.ReadExact(head, kGeoHeaderSize)) return false;
    if (std::memcmp(head, "MOEG", 4) != 0) return false;
    const uint32_t version = LoadU32(head + 8);
    if (version != 1 && version != 2) return false;
    if (LoadU32(head + 12) != kTerrainChunkCount) return false;
    s.ScenarioDataVersion = LoadU32(head + 4);
    const uint32_t indexCount = LoadU32(head + 16);
    if (indexCount % 3 != 0) return false;

    uint8_t counts[kTerrainChunkCount * 4];
    if (!source.ReadExact(counts, sizeof counts)) return false;
    uint64_t totalVertices = 0;
    for (int c = 0; c < kTerrainChunkCount; ++c) {
        const uint32_t n = LoadU32(counts + c * 4);
        // An empty chunk gets no buffer and its entry stays untouched.
        if (n == 0) continue;
        if (!ReadChunk(source, n, s.TerrainChunks[c])) return false;
        totalVertices += n;
    }
    LogLine("Terrain: %llu vertices of %u bytes\n", static_cast<unsigned long long>(totalVertices),
            kTerrainVertexSize);

    if (version == 1) {
        // The extra data has to be passed over for the index read to start at the right byte. For
        // 40000 vertices this skips 32768 records, then 7232.
        for (uint64_t left = totalVertices; left > 0;) {
            const uint64_t n = left < kExtraRecordsPerPiece ? left : kExtraRecordsPerPiece;
            if (!source.SkipExact(n * kVersion1ExtraSize)) return false;
            left -= n;
        }
    }

    const uint64_t indexBytes = uint64_t{indexCount} * 2;
    if (indexBytes > source.Remaining()) return false;
    s.TerrainIndices.resize(indexCount);
    if (!source.ReadExact(s.TerrainIndices.data(), indexBytes)) return false;
    RenderDevice* device = CurrentRenderDevice;
    // The array in memory is kept even when no index buffer is made, as the face normals are
    // computed from the array.
    if (device != nullptr && indexBytes > 0 && indexBytes <= UINT32_MAX) {
        s.TerrainIndexBuffer = device->CreateIndexBuffer(
            false, ResourceUsage::Immutable, s.TerrainIndices.data(), static_cast<uint32_t>(indexBytes));
    }
    LogLine("Terrain: %u triangles\n", indexCount / 3);
    return true;
}

bool LoadTerrainGeometry(const char* path) {
    FileSource source(path);
    if (!source.IsOpen()) return false;
    const bool ok = ReadTerrainGeometry(source);
    return ok;
}

void ComputeTerrainFaceNormals() {
    ScenarioState& s = Scenario;
    // Triangle t is used both as a slot in the normals and as indices 3t to 3t + 2, so the smaller
    // of the two tables sets the limit.
    const uint64_t triangles = std::min<uint64_t>(s.TerrainFaceNormals.size(), s.TerrainIndices.size() / 3);
    const uint16_t* indices = s.TerrainIndices.data();
    for (const TerrainQuad& quad : s.Quads) {
        if (quad.terrainChunk >= kTerrainChunkCount) continue;
        const TerrainChunk& chunk = s.TerrainChunks[quad.terrainChunk];
        if (chunk.vertices == nullptr) continue;
        const uint64_t endChunk = uint64_t{quad.firstQuadChunk} + quad.quadChunkCount;
        if (endChunk > s.QuadChunks.size()) continue;
        for (uint64_t q = quad.firstQuadChunk; q < endChunk; ++q) {
            const QuadChunk& run = s.QuadChunks[q];
            const uint64_t end = uint64_t{run.firstTriangle} + run.triangleCount;
            // A run that reaches past the limit is dropped whole, not cut short: first triangle 10
            // with 5 triangles ends at 15 and is skipped when only 14 exist.
            if (end > triangles) continue;
            for (uint64_t t = run.firstTriangle; t < end; ++t) {
                const uint16_t* tri = indices + 3 * t;
                // Indices are relative to the quad's chunk, so they are checked against that
                // chunk's vertex count; a triangle that fails keeps the normal it had.
                if (tri[0] >= chunk.vertexCount || tri[1] >= chunk.vertexCount || tri[2] >= chunk.vertexCount)
                    continue;
                Normal(chunk.vertices, tri, s.TerrainFaceNormals[t]);
            }
        }
    }
}

// Afterwards a quad chunk tells which terrain chunk holds its vertices without a search for its
// quad. If two quads cover the same quad chunk, the later one's number stays.
void CopyQuadChunkNumbers() {
    ScenarioState& s = Scenario;
    for (const TerrainQuad& quad : s.Quads) {
        const uint64_t end = uint64_t{quad.firstQuadChunk} + quad.quadChunkCount;
        if (end > s.QuadChunks.size()) continue;
        for (uint64_t q = quad.firstQuadChunk; q < end; ++q)
            s.QuadChunks[q].terrainChunk = static_cast<int16_t>(quad.terrainChunk);
    }
}

void FreeTerrainIndices() {
    // The swap returns the memory as well. ComputeTerrainFaceNormals finds no triangles after
    // this, so it has to run earlier.
    std::vector<uint16_t>().swap(Scenario.TerrainIndices);
}

void ReleaseTerrainBuffers() {
    ScenarioState& s = Scenario;
    RefCounted::Release(s.TerrainIndexBuffer);
    s.TerrainIndexBuffer = nullptr;
    for (TerrainChunk& chunk : s.TerrainChunks) {
        RefCounted::Release(chunk.buffer);
        // Clears the vertex pointer and count along with the buffer, since the vertices belonged
        // to the buffer just released.
        chunk = TerrainChunk{};
    }
    s.TerrainMinY = kStartMinY;
    s.TerrainMaxY = kStartMaxY;
}

}  // namespace bm
