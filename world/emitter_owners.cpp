/*
 * Presents five kinds of scenario data as sources of particle emitters, all through the same three
 * questions: how many owners, which emitter nodes an owner has, and where it stands. An owner is
 * an index into the table of its kind, and the answers are read from Scenario at each call, so
 * nothing here goes stale when tables change. Nodes are given in the owner's own space, and
 * Placement supplies the rotation, position and scale to carry them into the world. Owners without
 * a model have no nodes but still keep their index.
 */
#include "world/emitter_owners.h"

#include <algorithm>

#include "platform/math3d.h"
#include "world/dynamic_objects.h"
#include "world/model_table.h"
#include "world/scenario.h"

namespace bm {

namespace {

// The model of an object definition; null for none, a tree or an impostor.
const Model* DefinitionModel(int32_t objectDef) {
    const std::vector<ObjectDef>& defs = Scenario.ObjectDefs;
    if (objectDef < 0 || objectDef >= static_cast<int32_t>(defs.size())) return nullptr;
    const ObjectDef& def = defs[static_cast<size_t>(objectDef)];
    // Tree kinds number their models in separate tables, so their number would pick an unrelated
    // model here.
    if (def.kind == kObjectKindTree || def.kind == kObjectKindTreeImpostor) return nullptr;
    return ModelAt(def.modelNumber);
}

// A placement from a quaternion, as the model pass turns a model: the rows
// of QuaternionToMatrix3 are the object's axes in the world.
void PlaceByQuaternion(const float position[3], const float orientation[4], float scale,
                       EmitterPlacement& out) {
    float axes[9];
    QuaternionToMatrix3(axes, orientation);
    TransposeMatrix3(axes, out.rotation);  // world = v.x axis0 + v.y axis1 + v.z axis2
    std::copy_n(position, 3, out.position);
    out.scale = scale;
}

}  // namespace

// Stops when room is used up, so further emitters are dropped and the result is the number
// written, not the number the model has.
int32_t ModelEmitterNodes(const Model* model, EmitterNode* out, int32_t room) {
    if (model == nullptr) return 0;
    int32_t n = 0;
    for (const DummyNode& d : model->dummies) {
        if (n >= room) break;
        if (d.kind == kDummyKindEmitter) out[n++] = EmitterNodeOf(d);
    }
    return n;
}

EmitterNode EmitterNodeOf(const DummyNode& d) {
    EmitterNode n;
    n.size = d.parameters[0];
    n.interval = d.parameters[1];
    n.lifetime = d.parameters[2];
    // Drops the top byte: 0xFF204060 becomes 0x204060.
    n.colour = d.colour & 0xFFFFFFu;
    // The third row of the transform is the direction and the fourth its translation, both still
    // relative to the model.
    std::copy_n(d.transform + 8, 3, n.direction);
    std::copy_n(d.transform + 12, 3, n.position);
    return n;
}

ScenarioEmitterOwners::ScenarioEmitterOwners()
    : sources_{Source(kEmitterScenario), Source(kEmitterSceneObject), Source(kEmitterTrackObject),
               Source(kEmitterDynamicObject), Source(kEmitterPathObject)} {}

void ScenarioEmitterOwners::AddTo(EmitterOwners& owners) const {
    // The place in sources_ is also the index in owners.sources, so the order in the constructor
    // matters. Pointers are stored, so this object has to outlive their use.
    for (const Source& s : sources_)
        owners.sources[&s - sources_] = &s;
}

int32_t ScenarioEmitterOwners::Source::OwnerCount() const {
    const ScenarioState& s = Scenario;
    switch (kind_) {
        case kEmitterScenario:
            return static_cast<int32_t>(s.Dummies.size());
        case kEmitterSceneObject:
            return static_cast<int32_t>(s.SceneObjects.size());
        case kEmitterTrackObject:
            // A negative count is taken as no owners. Without track objects the count is 0, and
            // the owner checks below then return before TrackObjects is used.
            return s.TrackObjects != nullptr ? std::max(s.TrackObjects->Count(), 0) : 0;
        case kEmitterDynamicObject:
            // The table size rather than the number of live objects, because used slots may lie
            // anywhere between free ones.
            return static_cast<int32_t>(s.DynamicObjects.size());  // free slots have no definition
        case kEmitterPathObject:
            return static_cast<int32_t>(s.PathObjects.size());
        default:
            return 0;
    }
}

int32_t ScenarioEmitterOwners::Source::EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const {
    const ScenarioState& s = Scenario;
    if (owner < 0 || owner >= OwnerCount() || room <= 0) return 0;
    const auto i = static_cast<size_t>(owner);
    switch (kind_) {
        case kEmitterScenario:
            // Each dummy of the scenario is an owner of its own, with one node or none.
            if (s.Dummies[i].kind != kDummyKindEmitter) return 0;
            out[0] = EmitterNodeOf(s.Dummies[i]);
            return 1;
        case kEmitterSceneObject:
            return ModelEmitterNodes(DefinitionModel(s.SceneObjects[i].objectDef), out, room);
        case kEmitterTrackObject:
            return ModelEmitterNodes(DefinitionModel(s.TrackObjects->Placement(owner).objectDef), out, room);
        case kEmitterDynamicObject:
            return ModelEmitterNodes(DefinitionModel(s.DynamicObjects[i].objectDef), out, room);
        case kEmitterPathObject:
            // Path objects hold a model number directly, without a definition in between.
            return ModelEmitterNodes(ModelAt(s.PathObjects[i].model), out, room);
        default:
            return 0;
    }
}

// For a hidden object the placement is still filled in and only the result is false.
bool ScenarioEmitterOwners::Source::Placement(int32_t owner, EmitterPlacement& out) const {
    const ScenarioState& s = Scenario;
    if (owner < 0 || owner >= OwnerCount()) return false;
    const auto i = static_cast<size_t>(owner);
    switch (kind_) {
        case kEmitterScenario:
            out = EmitterPlacement{};
            return true;
        case kEmitterSceneObject: {
            const SceneObject& o = s.SceneObjects[i];
            PlaceByQuaternion(o.position, o.orientation, o.scale, out);
            return o.hidden == 0;
        }
        case kEmitterTrackObject: {
            const ObjectPlacement p = s.TrackObjects->Placement(owner);
            PlaceByQuaternion(p.position, p.orientation, p.scale, out);
            return true;
        }
        case kEmitterDynamicObject: {
            const DynamicObject& o = s.DynamicObjects[i];
            PlaceByQuaternion(o.position, o.orientation, o.scale, out);
            return o.hidden == 0;
        }
        case kEmitterPathObject: {
            const PathObject& o = s.PathObjects[i];
            // Copied without the transposition that PlaceByQuaternion does, so the nine values
            // must already be in the layout of out.rotation.
            std::copy_n(o.orientation, 9, out.rotation);
            std::copy_n(o.position, 3, out.position);
            out.scale = 1.0f;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace bm
