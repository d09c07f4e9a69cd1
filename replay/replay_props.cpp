/*
 * Copies loose-object state between the physics pool, the level's knocked-loose flags and the
 * replay's samples. KeepLooseProps has to run before the first ShowLooseProps, because showing a
 * frame overwrites pool slots and the placements' gone flags; PutBackLooseProps then writes the
 * kept values over both. LoosePropRestPose stands apart from that cycle: it fills a sample with
 * the pose its object or piece has in the undisturbed scenery, and LevelRestPoses offers it
 * through the LoosePropRestPoses interface.
 */
#include "replay/replay_props.h"

#include <algorithm>
#include <iterator>

#include "physics/knocked_scenery.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "platform/math3d.h"

namespace bm {
namespace {

// Sample kinds 0 to 2 double as PlacementList values, so this bounds a sample's kind as well as
// the loops over ReplayPropsKept::Gone, whose array length of 3 has to change together with it.
constexpr int32_t kPlacementLists = 3;

// The placement a scenery sample came from, null for a spawned piece or an
// object the level does not hold.
LevelPlacement* PlacementOfSample(const LevelGeometry& level, int32_t kind, int32_t object) {
    if (kind < 0 || kind >= kPlacementLists) return nullptr;
    return level.Placement(static_cast<PlacementList>(kind), object);
}

size_t PlacementCount(const LevelGeometry& level, int32_t list) {
    const LevelTables& tables = level.tables();
    switch (static_cast<PlacementList>(list)) {
        case PlacementList::Track:
            return tables.TrackObjects.size();
        case PlacementList::Scene:
            return tables.SceneObjects.size();
        case PlacementList::Dynamic:
            return tables.DynamicObjects.size();
    }
    return 0;
}

void SetPose(LoosePropSample& sample, const Vec3& position, const Mat3& orientation) {
    sample.Position[0] = position.x;
    sample.Position[1] = position.y;
    sample.Position[2] = position.z;
    std::copy(std::begin(orientation.m), std::end(orientation.m), sample.Rotation);
}

}  // namespace

// Each early return comes before anything is written, so pose and variant change together or not
// at all.
void LoosePropRestPose(const LevelGeometry& level, LoosePropSample& sample) {
    const LevelPlacement* object = PlacementOfSample(level, sample.Kind, sample.Object);
    if (object == nullptr) return;
    if (sample.Piece < 0) {
        SetPose(sample, object->position, OrientationOfObject(*object));
    } else {
        const LevelObjectDef* def = level.ObjectDef(object->def);
        // Definition, model and node are looked up in turn, each one tried just when the one
        // before was found, so a gap at any step ends in a null node.
        const PropModel* model = def != nullptr ? level.PropModelAt(def->model) : nullptr;
        const PropNode* node = model != nullptr ? level.PropNodeAt(*model, sample.Piece) : nullptr;
        if (node == nullptr) return;
        Vec3 position;
        Mat3 orientation;
        PlacePiece(*object, RotationFromQuaternion(object->orientation), *node,
                   level.CheckedScale(object->def, object->scale), position, orientation);
        SetPose(sample, position, orientation);
    }
    sample.Variant = static_cast<float>(object->shade);
}

void LevelRestPoses::RestPose(LoosePropSample& sample) {
    if (level_ != nullptr) LoosePropRestPose(*level_, sample);
}

void KeepLooseProps(const LoosePropPool& pool, ReplayPropsKept& kept) {
    for (int32_t i = 0; i < kReplayLooseProps && i < kMaxLooseProps; ++i) {
        const LooseProp& prop = pool.LooseProps[i];
        LoosePropShown& s = kept.Slots[i];
        s.InUse = prop.inUse;
        s.SourceKind = prop.sourceKind;
        s.ObjectIndex = prop.objectIndex;
        s.Model = prop.model;
        s.Node = prop.node;
        s.Scale = prop.scale;
        s.ShadeValue = prop.shadeValue;
        s.Position = prop.position;
        s.Orientation = prop.orientation;
    }
    kept.Count = pool.LoosePropCount;
    for (int32_t list = 0; list < kPlacementLists; ++list) {
        std::vector<int16_t>& gone = kept.Gone[list];
        // Emptied even without a level; otherwise flags kept from an earlier level would still be
        // here for PutBackLooseProps to write into another one.
        gone.clear();
        if (pool.level == nullptr) continue;
        const size_t count = PlacementCount(*pool.level, list);
        gone.resize(count);
        for (size_t i = 0; i < count; ++i)
            gone[i] = pool.level->Placement(static_cast<PlacementList>(list), static_cast<int32_t>(i))->gone;
    }
}

void PutBackLooseProps(LoosePropPool& pool, const ReplayPropsKept& kept) {
    for (int32_t i = 0; i < kReplayLooseProps && i < kMaxLooseProps; ++i) {
        LooseProp& prop = pool.LooseProps[i];
        const LoosePropShown& s = kept.Slots[i];
        prop.inUse = s.InUse;
        prop.sourceKind = s.SourceKind;
        prop.objectIndex = s.ObjectIndex;
        prop.model = s.Model;
        prop.node = s.Node;
        prop.scale = s.Scale;
        prop.shadeValue = s.ShadeValue;
        prop.position = s.Position;
        prop.orientation = s.Orientation;
    }
    pool.LoosePropCount = kept.Count;
    if (pool.level == nullptr) return;
    for (int32_t list = 0; list < kPlacementLists; ++list) {
        const std::vector<int16_t>& gone = kept.Gone[list];
        // The shorter length wins, which keeps the index inside both the kept list and the level's
        // table. A list kept without a level is empty and changes nothing.
        const size_t count = std::min(gone.size(), PlacementCount(*pool.level, list));
        for (size_t i = 0; i < count; ++i)
            pool.level->Placement(static_cast<PlacementList>(list), static_cast<int32_t>(i))->gone = gone[i];
    }
}

void ShowLooseProps(LoosePropPool& pool, const LoosePropFrame& frame, float playPosition) {
    // The scenery as it stood at the play position: the objects of the props
    // shown now stand again unless the knock history says they were down.
    const LevelGeometry* level = pool.level;
    if (level != nullptr) {
        // This pass reads the slots as the previous frame left them, so it must come before the
        // loop that overwrites them. Props with node 1 or above are skipped, since showing such a
        // piece does not set its object's gone flag below.
        for (const LooseProp& prop : pool.LooseProps) {
            if (prop.inUse == 0 || prop.node >= 1) continue;
            if (LevelPlacement* object = PlacementOfSample(*level, prop.sourceKind, prop.objectIndex))
                object->gone = 0;
        }
        RebuildKnockedSceneryForReplay(pool, playPosition);
    }
    int32_t count = 0;
    for (int32_t i = 0; i < kReplayLooseProps && i < kMaxLooseProps; ++i) {
        LooseProp& prop = pool.LooseProps[i];
        const LoosePropSample& s = frame.Props[i];
        // An empty sample clears the in-use mark and leaves the slot's other fields stale; the
        // pass above ignores such a slot on the next call.
        if (s.State == 0) {
            prop.inUse = 0;
            continue;
        }
        prop.inUse = 1;
        ++count;
        prop.position = {s.Position[0], s.Position[1], s.Position[2]};
        std::copy(std::begin(s.Rotation), std::end(s.Rotation), prop.orientation.m);
        prop.sourceKind = static_cast<int16_t>(s.Kind);
        prop.node = static_cast<int16_t>(s.Piece);
        prop.objectIndex = static_cast<int16_t>(s.Object);
        prop.shadeValue = s.Variant;
        // For a spawned piece the sample's object field carries a model number instead of a
        // placement index, so there is no scenery object to look up or mark.
        if (s.Kind == kPropSpawnedPiece) {
            prop.model = static_cast<int16_t>(s.Object);
            prop.scale = 1.0f;
            continue;
        }
        // These values stand when the placement is not found: the slot stays in use and counted,
        // with model -1 and scale 1.
        prop.model = -1;
        prop.scale = 1.0f;
        LevelPlacement* object = level != nullptr ? PlacementOfSample(*level, s.Kind, s.Object) : nullptr;
        if (object == nullptr) continue;
        // Pieces -1 (the whole object) and 0 both take the object out of the scenery, while piece
        // 1 and up leave its flag alone. Setting it after the rebuild above lets the sample have
        // the last word.
        if (s.Piece < 1) object->gone = 1;
        const LevelObjectDef* def = level->ObjectDef(object->def);
        prop.model = def != nullptr ? def->model : static_cast<int16_t>(-1);
        prop.scale = level->CheckedScale(object->def, object->scale);
    }
    pool.LoosePropCount = count;
}

}  // namespace bm
