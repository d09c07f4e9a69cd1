#pragma once
// The shadow-casting geometry of a scenario ("Extra\ShdwMap.shg"), cut into
// grid cells of 1024 game units, that the world renderer's cascaded shadow
// pass draws. Optional: without it (or with a broken file) the geometry is
// empty: no cells, no buffers and an identity light rotation.
//
// File, little-endian:
//    0   4          magic "mGhS"
//    4   4          version 0x10000
//    8   4          0
//   12   4          grid width GW
//   16   4          grid height GH
//   20   4          cell count = GW x GH
//   24   4          vertex buffer count, 1 ... 64
//   28   4          at least 3
//   32   4          index count, non-zero and a multiple of 3
//   36  36          light rotation, 3x3 floats by rows
//   72  24          not used
//   96  36 x cells  ShadowCell records
//   ...             per vertex buffer: a count n (1 ... 65,536), n vertices of 16 bytes
//   ...  2 x index count  16-bit indices
// Every cell's buffer number lies below the buffer count, its vertices
// within that buffer, its indices within the index count, and every index of
// its triangles below that buffer's vertex count.
//
// Read on the race loading thread; buffers go through the render device.

#include <cstdint>

namespace bm {

class ByteSource;

inline constexpr uint32_t kShadowGeometryHeaderSize = 96;
inline constexpr uint32_t kShadowCellSize = 36;
inline constexpr uint32_t kShadowVertexSize = 16;
inline constexpr uint32_t kShadowGeometryVersion = 0x10000;
inline constexpr uint32_t kMaxShadowBufferVertices = 65536;

// Reads shadow geometry into the scenario record (buffers made on
// CurrentRenderDevice). Any check, read or buffer that fails empties all of
// it (false).
[[nodiscard]] bool ReadShadowGeometry(ByteSource& source);

// ReadShadowGeometry on the file of a game path; a missing file leaves it
// empty.
void LoadShadowGeometry(const char* path);

// Frees the cell records; counts 0 and the identity light rotation.
void FreeShadowCells();

// Releases the vertex buffers (their counts 0) and the index buffer.
void ReleaseShadowBuffers();

// Both: the geometry is empty.
void ReleaseShadowGeometry();

}  // namespace bm
