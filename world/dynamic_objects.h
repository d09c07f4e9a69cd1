#pragma once
// Placed objects: the bounding boxes of scene, track and dynamic objects
// (from the collision shapes of their definition's model), and the table of
// dynamic objects that mission scripts add from ".dyn" files, linked into
// lists per terrain grid cell.
//
// The ".dyn" file ("Scenarios\%s\V%i\Dyn\%s.dyn"), little-endian:
//   0   "JBOD"
//   4   version 0x10000
//   8   type name count N (at most 256)
//   12  object count M
//   16  named-object pool size P
//   20  named-object count K
//   24  8 bytes not read
//   32  N type names of 32 bytes
//   then M object records of 36 bytes: s16 type number, 2 bytes not read,
//       position x, y, z (game units), quaternion x, y, z, w, scale
//   then P + 8 K bytes of named objects (when P and K are both above 0),
//       skipped
// A type name maps to the first object definition of that name (without
// regard to case); records of a type that maps to none, or whose type
// number lies outside the type names, are skipped.
//
// Thread rule: the race loading thread clears the table and computes the
// bounds of the scene and track objects while a race loads; everything else
// runs on the main thread (script calls, the race step, the replay frame).

#include <cstdint>

#include "world/scenario_tables.h"

namespace bm {

class ByteSource;

inline constexpr uint32_t kDynMagic = 0x444F424A;  // "JBOD"
inline constexpr uint32_t kDynVersion = 0x10000;
inline constexpr uint32_t kDynHeaderSize = 32;
inline constexpr uint32_t kDynTypeNameSize = 32;
inline constexpr uint32_t kDynRecordSize = 36;
inline constexpr uint32_t kDynMaxTypeNames = 256;
inline constexpr int32_t kDynamicObjectGranule = 256;

// The placement of an object as the bounds and the named objects see it.
struct ObjectPlacement {
    int16_t objectDef = -1;
    float position[3] = {};                           // game units
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // quaternion x, y, z, w
    float scale = 1.0f;
};

// The race's track objects (the road layer implements it over its own
// records).
class TrackObjectPlacements {
public:
    virtual ~TrackObjectPlacements() = default;
    virtual int32_t Count() const = 0;
    virtual ObjectPlacement Placement(int32_t index) const = 0;
    virtual void SetPlacement(int32_t index, const float position[3], const float orientation[4]) = 0;
    // Minimum x, y, z, maximum x, y, z in metres.
    virtual void SetBounds(int32_t index, const float bounds[6]) = 0;
    virtual void GetBounds(int32_t index, float bounds[6]) const = 0;
};

// The box in metres of an object of a definition placed at a position (in
// metres) with an orientation and a scale: the box of its definition's
// collision shapes, always holding the object's origin.
void ComputeObjectBounds(int32_t definition, const float position[3], const float orientation[4], float scale,
                         float minimum[3], float maximum[3]);

// The bounds of an object at its current placement (an object without a
// definition gets the box of its position alone).
void UpdateSceneObjectBounds(SceneObject& object);
void UpdateDynamicObjectBounds(DynamicObject& object);
// Track object index of Scenario.TrackObjects; nothing without them.
void UpdateTrackObjectBounds(int32_t index);

// The grid cell (index into the terrain quads) of a position, clamped to the
// grid; -1 without a grid.
int32_t DynamicObjectCell(float x, float z);

// Moves a dynamic object, moving it between cell lists when its cell
// changes; its bounds are not touched.
void SetDynamicObjectPosition(int32_t index, const float position[3]);

// Reads a ".dyn" file and adds its objects; false (nothing added; a grown
// capacity stays) for a missing, short or damaged file or a failed
// allocation.
[[nodiscard]] bool ReadDynamicObjects(ByteSource& source);
[[nodiscard]] bool AddDynamicObjects(const char* path);

// Removes every dynamic object and empties the cell lists.
void ClearDynamicObjects();

// The script functions of the library "Engine": AddObjects adds the objects
// of "Scenarios\<name>\V<variant>\Dyn\<file>", the file being the given name
// when it holds a "." and the name with ".dyn" otherwise; ClearObjects
// removes all dynamic objects.
[[nodiscard]] bool AddObjects(const char* name);
void ClearObjects();

}  // namespace bm
