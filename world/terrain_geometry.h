#pragma once
// The terrain mesh of a scenario (.geo) and what is computed from it: the
// vertices in 64 chunks, each a vertex buffer that owns the system-memory
// copy of its vertices, one array of 16-bit indices with its index buffer,
// the terrain's height range and the face normal of every triangle.
//
// .geo file, little-endian:
//    0   4        magic "MOEG"
//    4   4        scenario data version (kept for the track-object loader)
//    8   4        version, 1 or 2
//   12   4        chunk count, 64
//   16   4        index count I, a multiple of 3
//   20  12        not read
//   32  64 x 4    vertex count of each chunk
//  288  40 x n    the vertices of chunk 0, then chunk 1, ... (TerrainVertex)
//  ...  32 x all  version 1 only: per-vertex extra data, skipped
//  ...   2 x I    indices, three per triangle
//
// Runs on the race loading thread (buffers go through the render device);
// the main thread reads the tables once the load has finished.

#include "world/scenario.h"

namespace bm {

class ByteSource;

// Reads a .geo file into the scenario record: the chunks (their buffers
// made on CurrentRenderDevice), TerrainMinY/TerrainMaxY, the index array and
// its buffer, ScenarioDataVersion. False for a wrong magic, version or chunk
// count, an index count that is no multiple of 3, a short file or a vertex
// buffer that could not be made; what was made stays until the unload. A
// missing index buffer (its creation failed) is no failure.
[[nodiscard]] bool ReadTerrainGeometry(ByteSource& source);

// ReadTerrainGeometry on the file of a game path; false when it is missing.
[[nodiscard]] bool LoadTerrainGeometry(const char* path);

// One unit normal per triangle of the terrain tables' triangle count, from
// the vertices of each quad's chunk: n = (B - A) x (C - A), divided by its
// length unless that is 1e-32 or less (a degenerate triangle keeps its
// zero normal). Quad chunks and triangles outside the tables are passed
// over (the load refuses such tables).
void ComputeTerrainFaceNormals();

// Writes each quad's terrain chunk number into its quad chunks.
void CopyQuadChunkNumbers();

// Frees the index array.
void FreeTerrainIndices();

// Releases the index buffer and the 64 chunk buffers (each takes its vertex
// copy with it); the height range returns to its start values.
void ReleaseTerrainBuffers();

}  // namespace bm
