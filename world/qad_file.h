#pragma once
// The terrain table file of a scenario (.qad): the grid cells (quads), their
// quad chunks and texture chunks, the texture names, the collision grid of
// the physics level queries, and the object tables: object definitions,
// scene objects, named objects, dummies, surfaces, ambient emitters and
// texture animations.
//
// Little-endian. A current file begins with "DAUQ" and a 32-bit version, a
// file without that magic is version 0 and begins with the header. Then:
//   QadHeader (64 bytes)
//   version 0x10000 on: extension header (56 bytes: name pool size P at 0,
//                       named object count N at 4)
//   (T + further) texture names of 32 bytes
//   D object definition names of 32 bytes, then D records by format F:
//       F 0: 2 bytes (kind); F 1 ... 0xFFFF: 100 bytes (kind, class + 1);
//       F 0x10000 on: 116 bytes (kind, class + 1, value at 4, sound names
//       of 48 bytes at 20 and 68)
//   Q quads of 48 bytes
//   the collision grid (its size in bytes from the header)
//   C quad chunks of 12 bytes
//   X texture chunks: 60 bytes from version 0x10003 on, 56 before (the
//       32-bit value at 16 is missing and becomes 0)
//   version 0x10003 on: 16 texture animations of 56 bytes
//   S scene objects: 112 bytes from version 0x10002 on (quaternion), 100
//       before (angle about y)
//   P name bytes and N named-object records of 8 bytes (version 0x10000 on,
//       both non-zero)
//   dummies: 88 bytes each (format 1 on), 16 bytes (format 0: position and
//       colour 0x00RRGGBB)
//   U surfaces of 156 bytes and the 512-byte surface-by-texture table (none
//       when U is 0)
//   E ambient emitters of 68 bytes
//
// The file must fit the terrain mesh read before it (the .geo file): Q =
// GX x GZ, every quad's chunk below 64 and its quad chunks within C, every
// quad chunk's texture chunk within X and its triangles within the
// triangle count and the mesh (triangle count <= I / 3), every index of a
// quad's triangles below the vertex count of the quad's chunk, at most 256
// textures.
//
// Runs on the race loading thread; the main thread reads the tables once the
// load has finished.

#include <cstdint>

namespace bm {

class ByteSource;

inline constexpr uint32_t kQadMagicVersionSize = 8;
inline constexpr uint32_t kQadHeaderSize = 64;
inline constexpr uint32_t kQadExtensionSize = 56;
inline constexpr uint32_t kQadNameSize = 32;
inline constexpr uint32_t kQadQuadSize = 48;
inline constexpr uint32_t kQadQuadChunkSize = 12;
inline constexpr uint32_t kQadTexChunkSize = 60;
inline constexpr uint32_t kQadOldTexChunkSize = 56;
inline constexpr uint32_t kQadUvAnimSize = 56;

// Versions that change the layout.
inline constexpr uint32_t kQadVersionExtension = 0x10000;    // extension header, named objects
inline constexpr uint32_t kQadVersionMaterials1 = 0x10001;   // below: materials from 0xE0 move up a class
inline constexpr uint32_t kQadVersionQuaternions = 0x10002;  // 112-byte scene objects
inline constexpr uint32_t kQadVersionTexChunk60 = 0x10003;   // 60-byte texture chunks, texture animations
inline constexpr uint32_t kQadVersionMaterials2 = 0x10004;   // below: materials from 0x50 move up a class

// Reads a .qad file into the scenario record, after the terrain mesh. False
// when the file is short or damaged or does not fit the mesh; what was read
// stays until the unload. A short named-object block only drops the named
// objects.
[[nodiscard]] bool ReadQadFile(ByteSource& source);

// ReadQadFile on the file of a game path; false when it is missing.
[[nodiscard]] bool LoadQadFile(const char* path);

// Frees the texture and object names of the file.
void FreeQadNameTables();

// Frees the dummies, ambient emitters, collision grid, scene objects and
// object definitions.
void FreeQadObjectTables();

// Frees the sort list, face normals, quad chunks, texture chunks and quads;
// the grid becomes 0 x 0.
void FreeQadTerrainTables();

// Frees the name pool, the named objects (with their move keys) and their
// bodies.
void FreeNamedObjects();

// The surface count becomes 0.
void ClearSurfaces();

// Everything ReadQadFile fills.
void FreeQadTables();

}  // namespace bm
