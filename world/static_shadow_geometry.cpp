/*
 * Reads the shadow-casting geometry straight into Scenario.ShadowGeo and empties it again.
 * LoadShadowGeometry opens the file, and ReadShadowGeometry puts Read between two releases, so
 * that a failure leaves nothing half filled. Read takes the header, cell records, vertex buffers
 * and indices in file order and checks the cells last, once the vertex counts and the indices are
 * both known. Releasing comes in two halves, the cell records and the device buffers, which the
 * scenario unload runs in separate steps.
 */
#include "world/static_shadow_geometry.h"

#include <cstring>
#include <vector>

#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "platform/log.h"
#include "world/scenario.h"

namespace bm {
namespace {

struct ShgHeader {
    int32_t gridWidth;
    int32_t gridHeight;
    uint32_t cellCount;
    uint32_t bufferCount;
    uint32_t indexCount;
    float lightRotation[9];
};

bool ReadHeader(ByteSource& source, ShgHeader& h) {
    uint8_t b[kShadowGeometryHeaderSize];
    if (!source.ReadExact(b, kShadowGeometryHeaderSize)) return false;
    if (std::memcmp(b, "mGhS", 4) != 0 || LoadU32(b + 4) != kShadowGeometryVersion || LoadU32(b + 8) != 0)
        return false;
    h.gridWidth = LoadI32(b + 12);
    h.gridHeight = LoadI32(b + 16);
    h.cellCount = LoadU32(b + 20);
    h.bufferCount = LoadU32(b + 24);
    h.indexCount = LoadU32(b + 32);
    for (int k = 0; k < 9; ++k)
        h.lightRotation[k] = LoadF32(b + 36 + 4 * k);
    // The product is formed in 64 bits so that it cannot wrap: 65536 x 65536 gives 4294967296,
    // which no 32-bit cell count equals, while a 32-bit product would be 0. The buffer count is
    // capped because ReadBuffers indexes the geometry's buffer slots with it.
    const uint64_t cells = static_cast<uint64_t>(static_cast<uint32_t>(h.gridWidth)) *
                           static_cast<uint64_t>(static_cast<uint32_t>(h.gridHeight));
    return cells == h.cellCount && h.bufferCount >= 1 && h.bufferCount <= kMaxShadowBuffers &&
           LoadI32(b + 28) >= 3 && h.indexCount != 0 && h.indexCount % 3 == 0;
}

bool ReadBuffers(ByteSource& source, ShadowGeometry& geo, uint32_t bufferCount) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return false;
    std::vector<uint8_t> vertices;
    for (uint32_t k = 0; k < bufferCount; ++k) {
        uint8_t countBytes[4];
        if (!source.ReadExact(countBytes, 4)) return false;
        const uint32_t n = LoadU32(countBytes);
        if (n == 0 || n > kMaxShadowBufferVertices) return false;
        // Tested before the resize, so a count that the rest of the file cannot hold fails without
        // an allocation.
        if (!RecordsFit(source, n, kShadowVertexSize)) return false;
        vertices.resize(static_cast<size_t>(n) * kShadowVertexSize);
        if (!source.ReadExact(vertices.data(), vertices.size())) return false;
        geo.buffers[k] = device->CreateVertexBuffer(ResourceUsage::Immutable, vertices.data(),
                                                    static_cast<uint32_t>(vertices.size()));
        if (geo.buffers[k] == nullptr) return false;
        geo.vertexCounts[k] = n;
        // Grows with each finished buffer; CellsFit later tests the cells' buffer numbers against
        // it.
        geo.bufferCount = k + 1;
    }
    return true;
}

// Every cell's buffer, vertex range, index range and indices.
bool CellsFit(const ShadowGeometry& geo, const std::vector<uint16_t>& indices) {
    for (const ShadowCell& cell : geo.cells) {
        if (cell.buffer >= geo.bufferCount) return false;
        const uint32_t vertexCount = geo.vertexCounts[cell.buffer];
        // Summed in 64 bits: in 32 bits, 4294967295 + 1 would wrap to 0 and pass the test.
        if (uint64_t{cell.firstVertex} + cell.vertexCount > vertexCount) return false;
        const uint64_t end = uint64_t{cell.firstIndex} + uint64_t{cell.triangleCount} * 3;
        if (end > indices.size()) return false;
        // Indices count from the start of the buffer, not from the cell's firstVertex, so the
        // limit is the whole buffer's vertex count.
        for (uint64_t i = cell.firstIndex; i < end; ++i)
            if (indices[i] >= vertexCount) return false;
    }
    return true;
}

bool Read(ByteSource& source) {
    ShadowGeometry& geo = Scenario.ShadowGeo;
    ShgHeader h;
    if (!ReadHeader(source, h)) return false;
    geo.gridWidth = h.gridWidth;
    geo.gridHeight = h.gridHeight;
    geo.cellCount = h.cellCount;
    std::memcpy(geo.lightRotation, h.lightRotation, sizeof geo.lightRotation);

    if (!RecordsFit(source, h.cellCount, kShadowCellSize)) return false;
    geo.cells.resize(h.cellCount);
    if (!ReadRecords(source, h.cellCount, kShadowCellSize, [&](const uint8_t* r, uint64_t i) {
            ShadowCell& cell = geo.cells[i];
            cell.buffer = LoadU32(r);
            cell.firstVertex = LoadU32(r + 4);
            cell.vertexCount = LoadU32(r + 8);
            cell.firstIndex = LoadU32(r + 12);
            cell.triangleCount = LoadU32(r + 16);
            for (int k = 0; k < 4; ++k)
                cell.bounds[k] = LoadF32(r + 20 + 4 * k);
        })) {
        return false;
    }
    if (!ReadBuffers(source, geo, h.bufferCount)) return false;

    // The byte size goes to the device as a 32-bit number, so at most 2147483647 indices
    // (4294967294 bytes) are accepted.
    if (!RecordsFit(source, h.indexCount, 2) || h.indexCount > UINT32_MAX / 2) return false;
    std::vector<uint16_t> indices(h.indexCount);
    if (!source.ReadExact(indices.data(), uint64_t{h.indexCount} * 2)) return false;
    if (!CellsFit(geo, indices)) return false;
    // The device needs no null test here, since ReadBuffers has already failed without one.
    geo.indexBuffer = CurrentRenderDevice->CreateIndexBuffer(false, ResourceUsage::Immutable, indices.data(),
                                                             h.indexCount * 2);
    if (geo.indexBuffer == nullptr) return false;
    geo.indexCount = h.indexCount;
    return true;
}

}  // namespace

bool ReadShadowGeometry(ByteSource& source) {
    ReleaseShadowGeometry();
    if (Read(source)) return true;
    ReleaseShadowGeometry();
    return false;
}

void LoadShadowGeometry(const char* path) {
    // A missing file returns before ReadShadowGeometry runs, so the earlier geometry has to go
    // here.
    ReleaseShadowGeometry();
    FileSource source(path);
    if (!source.IsOpen()) return;
    if (!ReadShadowGeometry(source))
        LogLine("Shadow geometry: %s is damaged or its buffers failed, none kept\n", path);
}

void FreeShadowCells() {
    ShadowGeometry& geo = Scenario.ShadowGeo;
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<ShadowCell>().swap(geo.cells);
    geo.gridWidth = 0;
    geo.gridHeight = 0;
    geo.cellCount = 0;
    // Elements 0, 4 and 8 are the diagonal of the 3x3 matrix.
    for (int k = 0; k < 9; ++k)
        geo.lightRotation[k] = k % 4 == 0 ? 1.0f : 0.0f;
}

void ReleaseShadowBuffers() {
    ShadowGeometry& geo = Scenario.ShadowGeo;
    // Goes through every slot, whatever bufferCount says, and nulls each pointer so that none
    // outlives its reference.
    for (uint32_t k = 0; k < kMaxShadowBuffers; ++k) {
        RefCounted::Release(geo.buffers[k]);
        geo.buffers[k] = nullptr;
        geo.vertexCounts[k] = 0;
    }
    geo.bufferCount = 0;
    RefCounted::Release(geo.indexBuffer);
    geo.indexBuffer = nullptr;
    geo.indexCount = 0;
}

void ReleaseShadowGeometry() {
    FreeShadowCells();
    ReleaseShadowBuffers();
}

}  // namespace bm
