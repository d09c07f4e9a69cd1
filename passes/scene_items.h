#pragma once
// The scene items of a view: every model instance the world pass draws,
// apart from the level geometry and the instanced .trx models, in one list
// sorted by squared distance from the camera (the opaque pass draws it
// nearest first, the alpha pass farthest first), and beside it the list of
// the .trx instances for the instanced drawing (passes/
// trx_models.h).
//
// Items: the scene objects, track objects (roads/track_roads.h) and dynamic
// objects of the visible chunks, nearest chunk first, within the item
// budget and the distance limits; then every entry of the model draw list
// (render/frame_constants.h), which the collection empties. Objects are
// taken from the chunks where they lie, not from their repetitions outside
// the grid. The finish banner stands at the race's finish segment (else its
// start segment) in every view but shadow views, unless the scenario has a
// "Startz" object, the race runs mode 17 or the race hides it; it is drawn
// in the alpha pass only. Objects move by their class: scene objects of
// classes 4 and 6 sway (and fade out at the distance limit), of class 7
// run their two-node animation; class 8 faces the camera and nods; track
// and dynamic objects of class 3 turn to face the camera and swing. The
// race's markers (route points, career locations, the navigation marker
// and the markers of modes 5 and 17) come first in every view but map and
// shadow views (passes/scene_markers.h).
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

#include "passes/sort_key_pairs.h"
#include "render/frame_constants.h"

namespace bm {

struct NodeState;
struct RaceState;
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

// Appends an item (nothing when the list is full).
void AppendSceneItem(uint32_t kind, uint32_t index, float squaredDistance);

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

// The animations of the scenery at the effect clock, from an object's
// position:
// the sway of classes 4 and 6 as a quaternion (x, y, z, w), the identity
// for other classes;
void SwayQuaternion(const float position[3], float clock, int16_t objectClass, float out[4]);
// the opacity of a swaying object at a distance from the camera (fading out
// over the last 10 units before 15360);
float SwayAlpha(float distance);
// the states of the two nodes of class 7 (node 0 turns to and fro about y,
// node 1 spins about z);
void TwoNodeStates(const float position[3], float clock, NodeState out[2]);
// the pitch of a nodding object of class 8.
float NoddingPitch(const float position[3], float clock);

// The segment the finish banner stands at: the race's finish segment, else
// its start segment; -1 when it is hidden or the segment is not one of the
// track's.
int32_t FinishBannerSegment(const RaceState& race);

}  // namespace bm
