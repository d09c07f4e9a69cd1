/*
 * Builds one view's list of model instances and draws its entries one at a time. CollectSceneItems
 * empties the shared SceneItems, takes the race's markers, walks the objects of the visible chunks
 * up to the budget, adds the finish banner and the model draw list, and sorts. An item holds only
 * a kind and an index, so DrawSceneItem looks the record up again and works out its pose from its
 * position, the camera and the effect clock. The collection must therefore run first for a view,
 * and its lists hold only until the next one.
 */
#include "passes/scene_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "passes/finish_banner.h"
#include "passes/model_pass.h"
#include "passes/scene_markers.h"
#include "passes/trx_models.h"
#include "passes/world_level.h"
#include "passes/world_pass_context.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"

namespace bm {

SceneItemLists SceneItems;

namespace {

// Limits are kept squared because they are compared with DistanceSquared, which saves a root per
// object. 15360 is also the distance at which SwayAlpha reaches 0: change one without the other
// and swaying objects pop out at the limit or vanish before it.
constexpr float kFarLimitSquared = 15360.0f * 15360.0f;
constexpr float kTrxLimitSquared = 10000.0f * 10000.0f;
constexpr float kCubeLimitSquared = 1000.0f * 1000.0f;
// The same number as kClassFacing: what class 3 means depends on the table the object comes from,
// so the two constants must not be swapped even though they compare equal.
constexpr int16_t kClassListedOnly = 3;
constexpr int16_t kClassFacing = 3;  // track and dynamic objects: turn to face the camera
constexpr int16_t kClassSwaying = 4;
constexpr int16_t kClassDistanceLimited = 5;
constexpr int16_t kClassSwayingLess = 6;
constexpr int16_t kClassTwoNodes = 7;
constexpr int16_t kClassNodding = 8;
constexpr int32_t kBannerMode = 17;  // the race mode without a finish banner
constexpr float kSceneTwoPi = 6.2831855f;
constexpr float kSwayFadeStart = 15350.0f;

// The limits of one view, worked out once by CollectSceneItems and then applied to every object by
// ObjectLimit.
struct Limits {
    float objects;  // squared
    float trx;      // squared
    float minimumSize;
    bool shadow;
    int32_t arrowModel;
    bool arrowsShown;
};

// Null for an index outside the table, -1 included; callers skip such an object.
const ObjectDef* DefinitionOf(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= Scenario.ObjectDefs.size()) return nullptr;
    return &Scenario.ObjectDefs[static_cast<size_t>(index)];
}

// The squared distance limit of an object, or a negative value when the
// object is skipped before its distance is looked at. allowListedOnly: class
// 3 is listed without a model (scene objects only).
float ObjectLimit(const ObjectDef& def, float scale, const Limits& limits, bool allowListedOnly) {
    // The direction arrows are dropped here, by model number, unless the driving aid is 2. The
    // test for a model number of 0 or more keeps an unset arrow model (-1) from matching objects
    // that have no model.
    if (def.modelNumber == limits.arrowModel && limits.arrowModel >= 0 && !limits.arrowsShown) return -1.0f;
    // The minimum size is above 0 only in map views, where objects too small to matter from the
    // camera's height are left out.
    if (def.boundingRadius * scale < limits.minimumSize) return -1.0f;
    if (def.modelNumber < 0 && !(allowListedOnly && def.kind == kClassListedOnly)) return -1.0f;
    float limit = allowListedOnly && def.kind == kObjectKindTreeImpostor ? limits.trx : limits.objects;
    // The view distance grows with the object's scale: a definition with 200 at scale 2 is seen up
    // to 400 units, a limit of 160000. The smaller of this and the view's own limit wins.
    const float viewDistance = (limits.shadow ? def.nearViewDistance : def.farViewDistance) * scale;
    limit = std::min(limit, viewDistance * viewDistance);
    if (def.kind == kClassDistanceLimited)
        limit = std::min(limit, def.looseClass >= 0 ? 1200.0f * 1200.0f : 700.0f * 700.0f);
    // Still squared; callers compare it directly with the squared distance.
    return limit;
}

// The window may run over the end of a closed track, and then its end is below its start. With
// start 95 and end 5, segments 97 and 3 are inside and 50 is outside. A negative segment means the
// object belongs to none and is always inside.
bool InTrackWindow(int32_t segment, const WorldPassContext& c) {
    if (segment < 0) return true;
    if (c.trackEnd < c.trackStart) return segment >= c.trackStart || segment <= c.trackEnd;
    return segment >= c.trackStart && segment <= c.trackEnd;
}

// The orientation of a facing or nodding object, or false when it is not
// drawn (the camera stands on it). Other classes keep their own rotation.
bool ClassOrientation(int16_t objectClass, bool facing, const float position[3], const float own[9],
                      const WorldPassContext& c, float out[9]) {
    // Only track and dynamic objects pass facing as true, so a scene object of class 3 would keep
    // its own rotation here.
    if (facing && objectClass == kClassFacing)
        return FaceTargetYawMatrix(out, position, own, c.camera[0], c.camera[2]);
    if (objectClass == kClassNodding)
        return FaceTargetYawPitchMatrix(position, own, c.camera[0], c.camera[2],
                                        NoddingPitch(position, c.inputs.EffectClock), out);
    std::copy_n(own, 9, out);
    return true;
}

// Both lists of objects can hold these classes, so each drawing case asks this before it draws. A
// class 16 tree with a model is still listed by the collection and counts against the budget.
bool NotDrawnHere(int16_t objectClass) {
    return objectClass == kObjectKindTree || objectClass == kObjectKindTreeImpostor;
}

}  // namespace

void SwayQuaternion(const float position[3], float clock, int16_t objectClass, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (objectClass != kClassSwaying && objectClass != kClassSwayingLess) return;
    const float amount = objectClass == kClassSwaying ? 0.5f : 0.3f;
    // The inner fmod gives a value between -1 and 1, so the rate lies between 2 and 4 before the
    // factor 0.7. The outer fmod keeps the sine's argument within one turn.
    const float ax = 0.06f *
                     std::sin(std::fmod((std::fmod(position[0], 1.0f) + 3.0f) * clock * 0.7f, kSceneTwoPi)) *
                     amount;
    const float az =
        0.08f * std::sin(std::fmod((std::fmod(position[2], 1.0f) + 3.0f) * clock, kSceneTwoPi)) * amount;
    const float squared = ax * ax + az * az;
    // The vector's length is divided by below. At clock 0 both tilts are 0, and the identity set
    // above is returned.
    if (!(squared > 1e-32f)) return;
    const float angle = std::sqrt(squared);
    const float s = std::sin(angle * 0.5f) / angle;
    out[0] = ax * s;
    out[2] = az * s;
    out[3] = std::cos(angle * 0.5f);
}

// Full opacity up to 15350, 0.5 at 15355 and 0 from 15360 on, never negative.
float SwayAlpha(float distance) {
    if (distance <= kSwayFadeStart) return 1.0f;
    return std::max(0.0f, 1.0f - (distance - kSwayFadeStart) / 10.0f);
}

// Both states are reset first, so only b of node 0 and c of node 1 differ from the defaults. Node
// 0 swings by up to 0.3 either way. Node 1 turns steadily at 2 to 4 radians per unit of clock, the
// rate taken from the position; fabs keeps that rate positive on both sides of the origin, so all
// instances spin the same way.
void TwoNodeStates(const float position[3], float clock, NodeState out[2]) {
    out[0] = NodeState{};
    out[1] = NodeState{};
    out[0].b = 0.3f * std::sin(std::fmod((std::fmod(std::fabs(position[2]), 2.0f) + 2.0f) * clock * 0.1f,
                                         kSceneTwoPi));
    out[1].c = -std::fmod((std::fmod(std::fabs(position[0]), 2.0f) + 2.0f) * clock, 6.2832f);
}

// Swings by up to 0.24 either way. The position's part lies between -1.5 and 1.5, so the rate is
// between 1.5 and 4.5 and objects in different places nod out of step.
float NoddingPitch(const float position[3], float clock) {
    return 0.24f *
           std::sin(std::fmod((std::fmod(position[0] + position[2], 1.5f) + 3.0f) * clock, kSceneTwoPi));
}

// Asked when the banner is collected and again when it is drawn. A result of 0 or more is checked
// against both the track's count and its segment table, so callers index the segments without a
// test of their own. A finish segment beyond the track gives -1; the start segment is used only
// when the finish segment is negative.
int32_t FinishBannerSegment(const RaceState& race) {
    if (Scenario.StartzModel >= 0 || race.RaceMode == kBannerMode || RaceInfo.BannerOff != 0) return -1;
    const int32_t segment = race.FinishSegment >= 0 ? race.FinishSegment : race.StartSegment;
    const TrackRoads& track = Roads().track;
    if (segment < 0 || segment >= track.count || static_cast<size_t>(segment) >= track.segments.size())
        return -1;
    return segment;
}

// The index must fit in 24 bits, or it would spill into the kind; callers test it against
// kItemIndexMask where a table could be larger. An item beyond the capacity is dropped without
// notice.
void AppendSceneItem(uint32_t kind, uint32_t index, float squaredDistance) {
    if (SceneItems.ItemCount >= kSceneItemCapacity) return;
    SceneItems.Items[SceneItems.ItemCount++] = {FloatSortKey(squaredDistance),
                                                kind << kItemKindShift | index};
}

// Sorting by this key brings together instances of the same detail level and model, ordered by
// distance within each group. The cap of 2.0e9 keeps the conversion in range and the shifted
// distance at 61035 or less, inside its 16 bits. Level 1, model 3 at 1000 units gives 515 x 65536
// + 30 = 33751070. A model number of 512 or more would run into the level's part.
int32_t TrxItemKey(int32_t lod, int32_t model, float squaredDistance) {
    const auto distance = static_cast<int32_t>(std::min(squaredDistance, 2.0e9f));
    return (lod * 512 + model) * 65536 + (distance >> 15);
}

float TrackWindowAlpha(int32_t segment, float a, float b) {
    if (segment < 0) return 1.0f;
    const float s = static_cast<float>(segment);
    const float u = s - a;
    const float v = b - s;
    // For a window from 10 to 50, segment 15 has u 5 and v 35; the smaller gives 0.5. When the
    // window wraps, from 90 to 20, one of the two is negative even inside it, so the larger
    // counts: segment 95 gives 0.5, and segment 50 stays negative and is clamped to 0.
    const float w = b >= a ? std::min(u, v) : std::max(u, v);
    return std::clamp(w * 0.1f, 0.0f, 1.0f);
}

// The order matters. The counts are cleared before the markers append, the markers go in before
// the budget is first tested and so use part of it, and the sort comes last. The .trx list has its
// own count and does not touch the budget.
void CollectSceneItems(WorldPassContext& c) {
    SceneItemLists& lists = SceneItems;
    lists.ItemCount = 0;
    lists.TrxCount = 0;
    const RenderView& view = *c.view;
    const ScenarioState& s = Scenario;
    const LevelView& level = WorldLevel;

    Limits limits{};
    limits.objects = view.reduced ? kCubeLimitSquared : kFarLimitSquared;
    limits.trx = view.reduced ? kCubeLimitSquared : kTrxLimitSquared;
    // In a map view the smallest radius shown is a hundredth of the camera's height above the
    // lowest terrain: from 3000 units up, objects under 30 are left out.
    limits.minimumSize = view.map ? (c.camera[1] - s.TerrainMinY) * 0.01f : 0.0f;
    limits.shadow = view.shadowView;
    limits.arrowModel = level.directionArrowModel;
    limits.arrowsShown = c.inputs.DrivingAid == 2;

    // The race's markers, in every view but map and shadow views.
    if (!view.map && !view.shadowView) CollectSceneMarkers(c);

    const std::vector<TrackObject>& trackObjects = Roads().trackObjects.objects;
    const int32_t budget = c.itemBudget;
    // When no level is loaded the chunk loop is skipped altogether, but the banner and the draw
    // list are still taken below.
    bool full = !level.loaded || lists.ItemCount >= budget;
    for (int32_t e = 0; e < VisibleChunks.count && !full; ++e) {
        // The value packs two numbers: the high bits pick the repetition's offset, the low bits
        // the chunk.
        const uint32_t value = VisibleChunks.entries[e].value;
        const uint32_t entry = value >> kEntryShift;
        // Repetitions of edge chunks outside the grid carry no objects.
        if (VisibleChunks.offsets[entry][0] != 0.0f || VisibleChunks.offsets[entry][1] != 0.0f) continue;
        const LevelView::Chunk& chunk = level.chunks[value & kChunkIndexMask];

        // Scene objects, in file order.
        const int64_t sceneEnd = std::min<int64_t>(int64_t{chunk.firstSceneObject} + chunk.sceneObjectCount,
                                                   static_cast<int64_t>(s.SceneObjects.size()));
        // The end was worked out in 64 bits and cut to the table's size, so neither an overflowing
        // sum nor a count too large for the table leads past its end.
        for (int64_t i = chunk.firstSceneObject; i < sceneEnd && !full; ++i) {
            const SceneObject& o = s.SceneObjects[static_cast<size_t>(i)];
            const ObjectDef* def = DefinitionOf(o.objectDef);
            if (o.hidden != 0 || def == nullptr) continue;
            const float limit = ObjectLimit(*def, o.scale, limits, true);
            const float d2 = DistanceSquared(o.position, c.camera);
            if (limit < 0.0f || d2 > limit) continue;
            // These leave for the .trx list. The key needs the detail level, which depends on the
            // rotation and scale, so it is chosen now; a negative level means the instance is not
            // listed.
            if (def->kind == kObjectKindTreeImpostor) {
                if (def->modelNumber >= kTrxModelLimit || lists.TrxCount >= kSceneItemCapacity) continue;
                float rotation[9];
                QuaternionToMatrix3(rotation, o.orientation);
                const int32_t lod = SelectTrxLod(view, rotation, def->modelNumber, o.position[0],
                                                 o.position[1], o.position[2], o.scale);
                if (lod < 0) continue;
                lists.Trx[lists.TrxCount++] = {TrxItemKey(lod, def->modelNumber, d2),
                                               static_cast<uint32_t>(i)};
                continue;
            }
            // A larger index would not fit beside the kind in the item's value.
            if (i > static_cast<int64_t>(kItemIndexMask)) continue;
            AppendSceneItem(kItemSceneObject, static_cast<uint32_t>(i), d2);
            full = lists.ItemCount >= budget;
        }

        // Track objects, in file order.
        const int64_t trackEnd = std::min<int64_t>(int64_t{chunk.firstTrackObject} + chunk.trackObjectCount,
                                                   static_cast<int64_t>(trackObjects.size()));
        // Unlike scene objects, these are also held to the track window, and one without a model
        // is never listed.
        for (int64_t i = chunk.firstTrackObject; i < trackEnd && !full; ++i) {
            const TrackObject& o = trackObjects[static_cast<size_t>(i)];
            const ObjectDef* def = DefinitionOf(o.definition);
            if (def == nullptr || !InTrackWindow(o.segment, c)) continue;
            const float limit = ObjectLimit(*def, o.scale, limits, false);
            const float d2 = DistanceSquared(o.position, c.camera);
            if (limit < 0.0f || d2 > limit || i > static_cast<int64_t>(kItemIndexMask)) continue;
            AppendSceneItem(kItemTrackObject, static_cast<uint32_t>(i), d2);
            full = lists.ItemCount >= budget;
        }

        // Dynamic objects along the chunk's list: at most its count of
        // steps, and never outside the table (a damaged list may go round).
        const auto dynamicCount = static_cast<int64_t>(s.DynamicObjects.size());
        int32_t i = chunk.firstDynamicObject;
        for (int32_t step = 0; step < chunk.dynamicObjectCount && !full; ++step) {
            if (i < 0 || i >= dynamicCount) break;
            const DynamicObject& o = s.DynamicObjects[static_cast<size_t>(i)];
            const int32_t index = i;
            // The step to the next object comes before every test below, so a skipped object does
            // not hold up the walk. Skipped objects still count as steps.
            i = o.next;
            const ObjectDef* def = DefinitionOf(o.objectDef);
            if (o.hidden != 0 || def == nullptr) continue;
            // A value2 of 0 or more names a script group: the object is listed only while the
            // group's show count is above 0, and not at all when there is no group source.
            if (o.value2 >= 0 &&
                (c.inputs.ScriptGroups == nullptr || c.inputs.ScriptGroups->ShowGroupCount(o.value2) <= 0))
                continue;
            const float limit = ObjectLimit(*def, o.scale, limits, false);
            const float d2 = DistanceSquared(o.position, c.camera);
            if (limit < 0.0f || d2 > limit || index > static_cast<int32_t>(kItemIndexMask)) continue;
            AppendSceneItem(kItemDynamicObject, static_cast<uint32_t>(index), d2);
            full = lists.ItemCount >= budget;
        }
    }

    // The finish banner, on top of the budget.
    if (!view.shadowView) {
        // Only the list's capacity can keep the banner out, not the budget. Index 0 of
        // kItemSpecial is the banner, index 1 the navigation marker.
        if (const int32_t segment = FinishBannerSegment(RaceOf(c.inputs)); segment >= 0)
            AppendSceneItem(
                kItemSpecial, 0,
                DistanceSquared(Roads().track.segments[static_cast<size_t>(segment)].position, c.camera));
    }

    // The model draw list, on top of the budget; then it is empty.
    lists.DrawEntryCount = std::clamp(DrawList.Count, 0, kDrawListCapacity);
    // The entries are copied because the draw list is emptied below while DrawSceneItem still
    // needs them; the items' indices refer to the copies.
    std::copy_n(DrawList.Entries, lists.DrawEntryCount, lists.DrawEntries);
    for (int32_t k = 0; k < lists.DrawEntryCount; ++k)
        AppendSceneItem(kItemDrawList, static_cast<uint32_t>(k), lists.DrawEntries[k].sortKey);
    // Must follow the copy. Without it the entries would be taken again by the next view's
    // collection.
    ResetModelDrawList();

    // The sort moves the pairs, so an entry number means something only after this point.
    SortKeyPairs(lists.Items, lists.ItemCount);
    SortKeyPairs(lists.Trx, lists.TrxCount);
    c.itemCount = lists.ItemCount;
    c.trxCount = lists.TrxCount;
}

// An entry outside the list, or an index outside its table, draws nothing. The pass matters only
// to the finish banner.
void DrawSceneItem(const WorldPassContext& c, int32_t entry, int32_t pass) {
    if (entry < 0 || entry >= SceneItems.ItemCount) return;
    const uint32_t value = SceneItems.Items[entry].value;
    const uint32_t kind = value >> kItemKindShift;
    const uint32_t index = value & kItemIndexMask;
    const ScenarioState& s = Scenario;
    const float clock = c.inputs.EffectClock;
    float own[9];
    float rotation[9];
    switch (kind) {
        case kItemSceneObject: {
            if (index >= s.SceneObjects.size()) return;
            const SceneObject& o = s.SceneObjects[index];
            const ObjectDef* def = DefinitionOf(o.objectDef);
            // Class 3 scene objects take a place in the list and the budget but end here.
            if (def == nullptr || def->kind == kClassListedOnly || NotDrawnHere(def->kind)) return;
            float alpha = 1.0f;
            if (def->kind == kClassSwaying || def->kind == kClassSwayingLess) {
                float sway[4];
                float turned[4];
                SwayQuaternion(o.position, clock, def->kind, sway);
                QuatMultiply(sway, o.orientation, turned);
                // Normalised so that the matrix carries no scale of its own; the object's scale is
                // passed separately.
                QuatNormalize(turned, turned);
                QuaternionToMatrix3(rotation, turned);
                alpha = SwayAlpha(Distance(o.position, c.camera));
            } else if (def->kind == kClassTwoNodes) {
                Model* model = ModelAt(def->modelNumber);
                // Exactly two nodes are required because the states array below has two entries.
                if (model == nullptr || model->nodes.size() != 2) return;
                // The two nodes follow their states from now on (models are
                // shared, so every instance animates alike).
                for (ModelNode& node : model->nodes)
                    node.words[3] = 1;
                NodeState states[2];
                TwoNodeStates(o.position, clock, states);
                QuaternionToMatrix3(rotation, o.orientation);
                ModelInstance in;
                std::copy_n(o.position, 3, in.position);
                in.scale = o.scale;
                in.orientation = rotation;
                in.nodeStates = states;
                in.dummyFlares = c.flareArgument;
                DrawModel(def->modelNumber, in);
                return;
            } else {
                QuaternionToMatrix3(own, o.orientation);
                if (!ClassOrientation(def->kind, false, o.position, own, c, rotation)) return;
            }
            DrawWholeModel(o.position[0], o.position[1], o.position[2], o.scale, rotation, def->modelNumber,
                           0.0f, nullptr, alpha, c.flareArgument, false);
            return;
        }
        case kItemTrackObject: {
            const std::vector<TrackObject>& objects = Roads().trackObjects.objects;
            if (index >= objects.size()) return;
            const TrackObject& o = objects[index];
            const ObjectDef* def = DefinitionOf(o.definition);
            if (def == nullptr || NotDrawnHere(def->kind)) return;
            if (!ClassOrientation(def->kind, true, o.position, o.rotation, c, rotation)) return;
            // The fade uses the view's smoothed window, while the collection chose the objects by
            // the context's start and end.
            const float alpha = TrackWindowAlpha(o.segment, c.view->trackWindow[0], c.view->trackWindow[1]);
            DrawWholeModel(o.position[0], o.position[1], o.position[2], o.scale, rotation, def->modelNumber,
                           0.0f, nullptr, alpha, c.flareArgument, def->kind == kClassFacing);
            return;
        }
        case kItemRoutePoint:
            DrawRoutePoint(c, index);
            return;
        case kItemLocation:
            DrawCareerLocation(c, index);
            return;
        case kItemSpecial: {
            if (index == 1) {
                DrawNavigationMarker(c);
                return;
            }
            // Index 0, the finish banner: in the alpha pass only.
            if (index != 0 || pass != 8) return;
            const int32_t segment = FinishBannerSegment(RaceOf(c.inputs));
            if (segment < 0) return;
            const TrackSegment& seg = Roads().track.segments[static_cast<size_t>(segment)];
            // The edges are stored in tenths of a unit, and the banner reaches 12.5 units beyond
            // each: edges of -100 and 100 give -22.5 and 22.5.
            DrawFinishBanner(seg.orientation, seg.position[0], seg.position[1], seg.position[2],
                             static_cast<float>(seg.leftEdge) * 0.1f - 12.5f,
                             static_cast<float>(seg.rightEdge) * 0.1f + 12.5f, clock);
            return;
        }
        case kItemDrawList: {
            if (index >= static_cast<uint32_t>(SceneItems.DrawEntryCount)) return;
            const DrawListEntry& e = SceneItems.DrawEntries[index];
            ModelInstance in;
            std::copy_n(e.position, 3, in.position);
            in.scale = e.scale;
            in.orientation = e.orientation;
            in.animation = e.animation;
            // Points into SceneItems, so it holds until the next collection copies new entries
            // there.
            in.tunnelLight = &e.tunnelLight;
            in.nodeStates = e.nodeStates;
            in.startNode = e.startNode;
            // Only helicopters and trains on paths, and only in the main view, get 3; everything
            // else in the draw list gets -1.
            in.dummyFlares = c.mainView && e.kind == DrawKind::PathHelicopterTrain ? 3 : -1;
            in.skipPaintable = e.startNode >= 0;
            in.useAlternative = e.kind == DrawKind::LooseProp;
            in.brakeColour = e.brakeColour;
            std::copy_n(e.brakeMaterials, 3, in.brakeMaterials);
            in.shade = e.shade;
            in.dirt = e.dirt;
            DrawModel(e.model, in);
            return;
        }
        case kItemDynamicObject: {
            if (index >= s.DynamicObjects.size()) return;
            const DynamicObject& o = s.DynamicObjects[index];
            const ObjectDef* def = DefinitionOf(o.objectDef);
            if (def == nullptr || NotDrawnHere(def->kind)) return;
            // Without a script group the object takes the view's flare argument and a mask with
            // all bits set. With one, the group's marker count switches the flares and the group
            // supplies the mask; if the group source is missing, the flares are -1 and the mask 0.
            int32_t flares = c.flareArgument;
            int32_t mask = -1;
            if (o.value2 >= 0) {
                const ScriptGroupSource* groups = c.inputs.ScriptGroups;
                flares = groups != nullptr && groups->ShowMarkerCount(o.value2) > 0 ? 1 : -1;
                mask = groups != nullptr ? groups->RelaisMask(o.value2) : 0;
            }
            QuaternionToMatrix3(own, o.orientation);
            if (!ClassOrientation(def->kind, true, o.position, own, c, rotation)) return;
            // Shared state of the model pass, so it must be set before the draw. Every dynamic
            // object drawn writes it, so the mask of the one before does not carry over.
            ModelPass.LightGroupMask = mask;
            DrawWholeModel(o.position[0], o.position[1], o.position[2], o.scale, rotation, def->modelNumber,
                           0.0f, nullptr, 1.0f, flares, def->kind == kClassFacing);
            return;
        }
        default:
            return;
    }
}

}  // namespace bm
