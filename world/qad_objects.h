#pragma once
// The readers of the object blocks of the terrain table file (world/
// qad_file.h gives their order and layouts). Each reads its block from the
// source into the scenario record.

#include <cstdint>

namespace bm {

class ByteSource;
struct QadHeader;

inline constexpr uint32_t kObjectDefRecordSize0 = 2;
inline constexpr uint32_t kObjectDefRecordSize1 = 100;
inline constexpr uint32_t kObjectDefRecordSize2 = 116;
inline constexpr uint32_t kObjectDefSoundNameSize = 48;
inline constexpr uint32_t kSceneObjectSize = 112;
inline constexpr uint32_t kOldSceneObjectSize = 100;
inline constexpr uint32_t kNamedObjectRecordSize = 8;
inline constexpr uint32_t kDummyRecordSize = 88;
inline constexpr uint32_t kOldDummyRecordSize = 16;
inline constexpr uint32_t kSurfaceTableSize = 512;
inline constexpr uint32_t kEmitterRecordSize = 68;
inline constexpr uint32_t kEmitterNameSize = 32;
inline constexpr float kNegativeScaleDrop = 70.0f;  // game units

// The record size of an object definition of format F.
uint32_t ObjectDefRecordSize(uint32_t format);

// The D names and D records of the header's format.
[[nodiscard]] bool ReadObjectDefinitions(ByteSource& source, const QadHeader& header);

// The 16 texture animations; record 0 never animates a texture.
[[nodiscard]] bool ReadUvAnims(ByteSource& source);

// count scene objects of 112 bytes (quaternions) or 100 (angles about y).
[[nodiscard]] bool ReadSceneObjects(ByteSource& source, uint32_t count, bool quaternions);

// poolSize name bytes and count records, appended to the name pool and the
// named objects (one body each). A record whose scene object does not
// exist or whose name does not end inside this block is dropped; a block
// that the source does not hold drops all of them. Never fails.
void ReadNamedObjects(ByteSource& source, uint32_t poolSize, uint32_t count);

// count dummies of the record format (0: position and colour only).
[[nodiscard]] bool ReadDummies(ByteSource& source, uint32_t count, uint32_t format);

// count surfaces and the surface-by-texture table, or the one surface
// "Default" when count is 0.
[[nodiscard]] bool ReadSurfaces(ByteSource& source, uint32_t count);

[[nodiscard]] bool ReadAmbientEmitters(ByteSource& source, uint32_t count);

}  // namespace bm
