#pragma once
// The scene items of a view: every model instance the world pass draws,
// apart from the level geometry and the instanced .trx models, in one list
// sorted by squared distance from the camera (the opaque pass draws it
// nearest first, the alpha pass farthest first), and beside it the list of
// the .trx instances for the instanced drawing (render/passes/
// trx_models.h).
//
// Items: the scene objects, track objects (roads/track_roads.h) and dynamic
// objects of the visible chunks, nearest chunk first, within the item
// budget and the distance limits; then every entry of the model draw list
// (render/frame_constants.h), which the collection empties. Objects are
// taken from the chunks where they lie, not from their repetitions outside
// the grid. Route markers, career locations, the navigation marker, the
// finish banner and the per-class animations of the scenery (swaying,
// nodding, facing the camera, two-node animation) are not built yet: such
// objects are drawn with their own orientations.
//
// Object definitions as read here (world/scenario_tables.h): modelNumber
// the model (-1 none), kind the object class (3 listed without a model and
// not drawn, 5 distance limited by looseClass, 16 tree model and 17 .trx
// model not drawn here), boundingRadius the model's radius, farViewDistance
// the view distance of all views but shadow views, nearViewDistance that of
// shadow views.
//
// Main thread only.

#include <cstdint>

#include "render/frame_constants.h"
#include "render/passes/sort_key_pairs.h"

namespace bm {

struct WorldPassContext;

inline constexpr int32_t kSceneItemCapacity = 4096;

enum SceneItemKind : uint32_t {
    kItemSceneObject = 1,
    kItemTrackObject = 2,
    kItemDrawList = 3,
    kItemRoutePoint = 4,
    kItemSpecial = 6,
    kItemDynamicObject = 7,
    kItemLocation = 8,
};
// An item's value: kind << 24 | index.
inline constexpr uint32_t kItemKindShift = 24;
inline constexpr uint32_t kItemIndexMask = (1u << kItemKindShift) - 1;

struct SceneItemLists {
    KeyPair Items[kSceneItemCapacity];
    // .trx instances: key (LOD x 512 + model) x 65536 + (squared distance
    // >> 15), value the scene object.
    KeyPair Trx[kSceneItemCapacity];
    int32_t ItemCount = 0;
    int32_t TrxCount = 0;
    // The draw-list entries the collection took (the draw list is emptied).
    DrawListEntry DrawEntries[kDrawListCapacity];
    int32_t DrawEntryCount = 0;
};
extern SceneItemLists SceneItems;

// The .trx key of an instance.
int32_t TrxItemKey(int32_t lod, int32_t model, float squaredDistance);

// Fills both lists for the context's view from the visible-chunk list and
// stores their lengths in the context; empties the model draw list.
void CollectSceneItems(WorldPassContext& context);

// Draws entry `entry` of the sorted item list; pass 3 is the opaque model
// pass, 8 the alpha model pass.
void DrawSceneItem(const WorldPassContext& context, int32_t entry, int32_t pass);

// The opacity of a track object on a segment for the view's smoothed track
// window (start a, end b): objects fade in over the first and last ten
// segments of the window.
float TrackWindowAlpha(int32_t segment, float a, float b);

}  // namespace bm
