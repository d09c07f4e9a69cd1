/*
 * Computes world boxes in metres for placed objects and keeps the table of dynamic objects with
 * its per-cell lists. All links are indices into Scenario.DynamicObjects, not pointers, so they
 * survive a resize of the table. The next field of an object serves two chains: a free slot hangs
 * on the chain from FirstFreeDynamicObject, a used one on the list of its terrain cell. Reading a
 * file makes room first, then moves slots from the free chain to the cell lists one by one. The
 * cell of an object is not stored but worked out from its position, so position and list
 * membership have to change together.
 */
#include "world/dynamic_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "physics/collision_shape.h"
#include "physics/rigid_body.h"
#include "platform/byte_source.h"
#include "platform/strings.h"
#include "platform/units.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

constexpr float kPlaneExtent = 100000000.0f;
constexpr float kLevelExtent = 1000000.0f;
// The cosine of about 0.8 degrees: a plane tilted further than that from an axis does not count as
// facing along it.
constexpr float kFacing = 0.9999f;
// In game units, added to the y of an object before the shadow test.
constexpr float kShadowProbeHeight = 6.0f;

// The shape list of a definition's model.
const CollisionShape* ShapesOf(const ObjectDef& def) {
    // The model number indexes a different table for each kind, so the kind has to be looked at
    // before the number is used. The upper limit differs for the same reason.
    const int32_t model = def.modelNumber;
    if (model < 0) return nullptr;
    if (def.kind == kObjectKindTree) return model < kTreeSlotCount ? TreeModels.collision[model] : nullptr;
    if (def.kind == kObjectKindTreeImpostor)
        return model < kTreeSlotCount ? TrxTreeModels.collision[model] : nullptr;
    // A definition with a loose-object class takes the shapes of a body
    // built from the model, which are the model's own list.
    return model < kModelSlotCount ? Models.ModelCollisionShapes[model] : nullptr;
}

// The extent of one shape about its centre under its world orientation.
void ShapeExtent(const CollisionShape& shape, const Mat3& world, Vec3& lo, Vec3& hi) {
    // The result is unscaled and relative to the shape's centre; ComputeObjectBounds adds the
    // centre and applies the scale.
    switch (shape.kind) {
        case ShapeKind::Sphere: {
            const float r = shape.GetBoundingRadius(1.0f);
            lo = {-r, -r, -r};
            hi = {r, r, r};
            return;
        }
        case ShapeKind::Plane: {
            lo = {-kPlaneExtent, -kPlaneExtent, -kPlaneExtent};
            hi = {kPlaneExtent, kPlaneExtent, kPlaneExtent};
            // Row 1 is the plane's normal in the world. When it lies along an axis, the box is cut
            // at the plane and keeps the half behind it: for the normal (0, 1, 0), hi.y becomes 0
            // and the box reaches down from the plane. A tilted plane keeps the full box on both
            // sides, since no axis-aligned cut would fit it.
            const Vec3 n = Row(world, 1);
            if (n.x < -kFacing) {
                lo.x = 0.0f;
            } else if (n.x > kFacing) {
                hi.x = 0.0f;
            } else if (n.z < -kFacing) {
                lo.z = 0.0f;
            } else if (n.z > kFacing) {
                hi.z = 0.0f;
            } else if (n.y < -kFacing) {
                lo.y = 0.0f;
            } else if (n.y > kFacing) {
                hi.y = 0.0f;
            }
            return;
        }
        case ShapeKind::Convex:
            if (const auto* convex = dynamic_cast<const ConvexShape*>(&shape)) {
                ShapeExtents(*convex, world, lo, hi);
                return;
            }
            break;
        case ShapeKind::Level:
            lo = {-kLevelExtent, -kLevelExtent, -kLevelExtent};
            hi = {kLevelExtent, kLevelExtent, kLevelExtent};
            return;
    }
    // A shape without a known extent counts as a point at its centre.
    lo = hi = Vec3{};
}

// The pointer leads into the vector, so it must not be kept across a change of
// Scenario.ObjectDefs.
const ObjectDef* DefinitionAt(int32_t definition) {
    if (definition < 0 || static_cast<size_t>(definition) >= Scenario.ObjectDefs.size()) return nullptr;
    return &Scenario.ObjectDefs[static_cast<size_t>(definition)];
}

// Bounds of a placement in game units into a box in metres.
void PlacementBounds(int16_t definition, const float position[3], const float orientation[4], float scale,
                     float bounds[6]) {
    // Placements are stored in game units but collision shapes are measured in metres, so the
    // position is converted before the two are added.
    const float metres[3] = {position[0] * kMetresPerGameUnit, position[1] * kMetresPerGameUnit,
                             position[2] * kMetresPerGameUnit};
    if (DefinitionAt(definition) != nullptr) {
        ComputeObjectBounds(definition, metres, orientation, scale, bounds, bounds + 3);
        return;
    }
    std::memcpy(bounds, metres, sizeof metres);
    std::memcpy(bounds + 3, metres, sizeof metres);
}

// World coordinate 0 lies at the lower edge of cell size / 2. With size 8, v = 0 gives cell 4 and
// a v just below 0 gives floor -1 and cell 3; floor is needed here, as truncation would put both
// into cell 4.
int32_t CellCoordinate(float v, int32_t size) {
    const float c = std::floor(v / kGridCellSize) + static_cast<float>(size / 2);
    // The clamping is done on the float, because converting a value outside the int32_t range is
    // undefined. The negated test sends NaN to cell 0.
    if (!(c >= 0.0f)) return 0;
    if (c >= static_cast<float>(size - 1)) return size - 1;
    return static_cast<int32_t>(c);
}

// Adds at the tail, so a cell lists its objects in the order they came. The old value of next is
// overwritten, so a slot taken from the free chain must have its link read before this call.
void AppendToCell(int32_t cell, int32_t index) {
    if (cell < 0) return;
    TerrainQuad& q = Scenario.Quads[static_cast<size_t>(cell)];
    DynamicObject& object = Scenario.DynamicObjects[static_cast<size_t>(index)];
    if (q.dynamicObjectCount <= 0 || q.firstDynamicObject < 0) {
        q.firstDynamicObject = index;
    } else {
        Scenario.DynamicObjects[static_cast<size_t>(q.lastDynamicObject)].next = index;
    }
    q.lastDynamicObject = index;
    ++q.dynamicObjectCount;
    object.next = -1;
}

// With the list 4, 7, 9, removing 7 makes 4 point to 9 and lowers the count to 2. The removed
// object keeps its old next; AppendToCell resets it when the object joins another list.
void UnlinkFromCell(int32_t cell, int32_t index) {
    if (cell < 0) return;
    TerrainQuad& q = Scenario.Quads[static_cast<size_t>(cell)];
    std::vector<DynamicObject>& table = Scenario.DynamicObjects;
    int32_t previous = -1;
    // The walk stops after as many steps as the cell has objects.
    int32_t at = q.firstDynamicObject;
    for (int32_t steps = 0; at >= 0 && steps < q.dynamicObjectCount; ++steps) {
        if (at == index) break;
        previous = at;
        at = table[static_cast<size_t>(at)].next;
    }
    // An object that is not in this cell's list leaves the cell unchanged, count included.
    if (at != index) return;
    const int32_t next = table[static_cast<size_t>(index)].next;
    if (previous < 0) {
        q.firstDynamicObject = next;
    } else {
        table[static_cast<size_t>(previous)].next = next;
    }
    // Removing the tail makes its predecessor the new tail, or -1 when the list is now empty.
    if (q.lastDynamicObject == index) q.lastDynamicObject = previous;
    --q.dynamicObjectCount;
}

// Room for count more objects: the capacity grows in steps of 256 and the
// new slots join the end of the free chain. False when it cannot grow.
bool MakeRoom(uint64_t count) {
    ScenarioState& s = Scenario;
    const uint64_t capacity = s.DynamicObjects.size();
    // Used and free slots together make up the capacity, so passing this test means the free chain
    // holds at least count slots. The sum is done in 64 bits because count can be near 2^32.
    if (uint64_t(s.DynamicObjectCount) + count <= capacity) return true;
    // Whole room for count is added on top of the present capacity, without deducting free slots.
    // With capacity 256, 250 objects and 10 more, 266 is rounded up to 512.
    const uint64_t grown =
        (capacity + count + kDynamicObjectGranule - 1) / kDynamicObjectGranule * kDynamicObjectGranule;
    // Slots are linked by int32_t indices, so the table may not outgrow them.
    if (grown > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    try {
        // May move the table: references to objects taken before this are no longer valid.
        s.DynamicObjects.resize(static_cast<size_t>(grown));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new slots are chained in ascending order, the last one ending with -1, before they are
    // hung on what is left of the old chain.
    for (uint64_t i = capacity; i < grown; ++i)
        s.DynamicObjects[static_cast<size_t>(i)].next = i + 1 < grown ? static_cast<int32_t>(i + 1) : -1;
    if (s.FirstFreeDynamicObject < 0) {
        s.FirstFreeDynamicObject = static_cast<int32_t>(capacity);
    } else {
        int32_t last = s.FirstFreeDynamicObject;
        while (s.DynamicObjects[static_cast<size_t>(last)].next >= 0)
            last = s.DynamicObjects[static_cast<size_t>(last)].next;
        s.DynamicObjects[static_cast<size_t>(last)].next = static_cast<int32_t>(capacity);
    }
    return true;
}

}  // namespace

void ComputeObjectBounds(int32_t definition, const float position[3], const float orientation[4], float scale,
                         float minimum[3], float maximum[3]) {
    Vec3 low, high;  // the object's origin is always inside
    const ObjectDef* def = DefinitionAt(definition);
    if (def != nullptr) {
        const Mat3 r = RotationFromQuaternion(orientation);
        for (const CollisionShape* shape = ShapesOf(*def); shape != nullptr; shape = shape->next.get()) {
            // The shape's own rotation applies first, then the object's. The offset is turned by
            // the object's rotation alone.
            const Mat3 world = shape->rotation * r;
            const Vec3 centre = MulTransposed(r, shape->offset);
            Vec3 lo, hi;
            ShapeExtent(*shape, world, lo, hi);
            // Both corners start at the origin and only move outwards. A sphere of radius 1 at
            // offset x = 2, unrotated, spans 1 to 3, which widens to 0 to 3; with scale 2 at
            // position x = 10 the box runs from 10 to 16.
            low = {std::min(low.x, centre.x + lo.x), std::min(low.y, centre.y + lo.y),
                   std::min(low.z, centre.z + lo.z)};
            high = {std::max(high.x, centre.x + hi.x), std::max(high.y, centre.y + hi.y),
                    std::max(high.z, centre.z + hi.z)};
        }
    }
    minimum[0] = position[0] + low.x * scale;
    minimum[1] = position[1] + low.y * scale;
    minimum[2] = position[2] + low.z * scale;
    maximum[0] = position[0] + high.x * scale;
    maximum[1] = position[1] + high.y * scale;
    maximum[2] = position[2] + high.z * scale;
}

void UpdateSceneObjectBounds(SceneObject& object) {
    PlacementBounds(object.objectDef, object.position, object.orientation, object.scale, object.bounds);
}

void UpdateDynamicObjectBounds(DynamicObject& object) {
    PlacementBounds(object.objectDef, object.position, object.orientation, object.scale, object.bounds);
}

void UpdateTrackObjectBounds(int32_t index) {
    TrackObjectPlacements* track = Scenario.TrackObjects;
    if (track == nullptr || index < 0 || index >= track->Count()) return;
    // The placement is a copy in the layout of this module, so the box has to be handed back
    // through SetBounds.
    const ObjectPlacement p = track->Placement(index);
    float bounds[6];
    PlacementBounds(p.objectDef, p.position, p.orientation, p.scale, bounds);
    track->SetBounds(index, bounds);
}

int32_t DynamicObjectCell(float x, float z) {
    const ScenarioState& s = Scenario;
    // A grid size that does not match the quad table counts as no grid. The resulting -1 is
    // accepted by AppendToCell and UnlinkFromCell, which then do nothing.
    if (s.GX <= 0 || s.GZ <= 0 || s.Quads.size() != static_cast<size_t>(s.GX) * static_cast<size_t>(s.GZ))
        return -1;
    // Cells run along x first: with GX = 8, row 2 and column 3 give 2 x 8 + 3 = 19.
    return CellCoordinate(z, s.GZ) * s.GX + CellCoordinate(x, s.GX);
}

void SetDynamicObjectPosition(int32_t index, const float position[3]) {
    ScenarioState& s = Scenario;
    if (index < 0 || static_cast<size_t>(index) >= s.DynamicObjects.size()) return;
    DynamicObject& object = s.DynamicObjects[static_cast<size_t>(index)];
    // The old cell comes from the stored position, which is why the new position is written last.
    // Code that writes position directly would leave the object in a list where it can no longer
    // be found.
    const int32_t from = DynamicObjectCell(object.position[0], object.position[2]);
    const int32_t to = DynamicObjectCell(position[0], position[2]);
    if (from != to) {
        UnlinkFromCell(from, index);
        AppendToCell(to, index);
    }
    std::memcpy(object.position, position, sizeof object.position);
}

bool ReadDynamicObjects(ByteSource& source) {
    ScenarioState& s = Scenario;
    uint8_t header[kDynHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return false;
    if (LoadU32(header) != kDynMagic || LoadU32(header + 4) != kDynVersion) return false;
    const uint32_t typeCount = LoadU32(header + 8);
    const uint32_t count = LoadU32(header + 12);
    const uint32_t poolSize = LoadU32(header + 16);
    const uint32_t namedCount = LoadU32(header + 20);
    // The type map has 256 entries.
    if (typeCount > kDynMaxTypeNames) return false;

    int32_t typeMap[kDynMaxTypeNames];
    std::fill(std::begin(typeMap), std::end(typeMap), -1);
    uint8_t name[kDynTypeNameSize];
    for (uint32_t t = 0; t < typeCount; ++t) {
        if (!source.ReadExact(name, sizeof name)) return false;
        const std::string typeName = LoadFixedString(name, sizeof name);
        for (size_t d = 0; d < s.ObjectDefs.size(); ++d) {
            if (EqualsNoCase(typeName, s.ObjectDefs[d].name)) {
                typeMap[t] = static_cast<int32_t>(d);
                break;
            }
        }
    }
    // Checked before memory is reserved, so that a count larger than the rest of the source cannot
    // ask for a huge table.
    if (!RecordsFit(source, count, kDynRecordSize)) return false;
    if (!MakeRoom(count)) return false;
    // Goes up once per file that gets this far, even when the records then fail to read, as the
    // table may already have been resized.
    ++s.DynamicObjectChanges;
    std::vector<uint8_t> records(static_cast<size_t>(uint64_t{count} * kDynRecordSize));
    // All records are in memory before the first slot is taken, so a short record block adds no
    // objects.
    if (!source.ReadExact(records.data(), records.size())) return false;

    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records.data() + size_t{i} * kDynRecordSize;
        const int16_t type = LoadI16(r);
        if (type < 0 || static_cast<uint32_t>(type) >= typeCount || typeMap[type] < 0) continue;
        // Not negative here, since MakeRoom provided a free slot for each record. Skipped records
        // leave theirs on the chain.
        const int32_t slot = s.FirstFreeDynamicObject;
        DynamicObject& object = s.DynamicObjects[static_cast<size_t>(slot)];
        // The chain moves on before the reset in the next statement wipes the link. The reference
        // stays valid because the table does not grow inside this loop.
        s.FirstFreeDynamicObject = object.next;
        object = DynamicObject{};
        object.objectDef = static_cast<int16_t>(typeMap[type]);
        object.value = 0xFFFF;
        for (int k = 0; k < 3; ++k)
            object.position[k] = LoadF32(r + 4 + 4 * k);
        for (int k = 0; k < 4; ++k)
            object.orientation[k] = LoadF32(r + 16 + 4 * k);
        object.scale = LoadF32(r + 32);
        object.inStaticShadow =
            IsInStaticShadow(object.position[0], object.position[1] + kShadowProbeHeight, object.position[2])
                ? 1
                : 0;
        object.hidden = 0;
        object.value2 = -1;
        // Position, definition, orientation and scale have to be set by now: the cell depends on
        // the first, the box below on all four.
        AppendToCell(DynamicObjectCell(object.position[0], object.position[2]), slot);
        ++s.DynamicObjectCount;
        UpdateDynamicObjectBounds(object);
    }
    // The named-object block is not read: dynamic objects never become named
    // objects.
    if (poolSize > 0 && namedCount > 0) source.Skip(poolSize + uint64_t{namedCount} * 8);
    return true;
}

bool AddDynamicObjects(const char* path) {
    if (path == nullptr) return false;
    FileSource source(path);
    if (!source.IsOpen()) return false;
    const bool added = ReadDynamicObjects(source);
    return added;
}

void ClearDynamicObjects() {
    ScenarioState& s = Scenario;
    // Swapping with an empty vector gives the memory back, which clear() would not do. The free
    // chain goes with it, so its head has to become -1; the next file then starts again at slot 0.
    std::vector<DynamicObject>().swap(s.DynamicObjects);
    s.DynamicObjectCount = 0;
    s.FirstFreeDynamicObject = -1;
    ++s.DynamicObjectChanges;
    for (TerrainQuad& q : s.Quads) {
        q.firstDynamicObject = -1;
        q.lastDynamicObject = -1;
        q.dynamicObjectCount = 0;
    }
}

bool AddObjects(const char* name) {
    if (name == nullptr) return false;
    char path[kPathSize];
    // A dot anywhere in the name counts as an ending.
    const char* ending = std::strchr(name, '.') != nullptr ? "" : ".dyn";
    if (!FormatBounded(path, sizeof path, "Scenarios\\%s\\V%i\\Dyn\\%s%s", Scenario.ScenarioName,
                       Scenario.ScenarioVariant, name, ending))
        return false;
    return AddDynamicObjects(path);
}

void ClearObjects() {
    ClearDynamicObjects();
}

}  // namespace bm
