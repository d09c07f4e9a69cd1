#pragma once
// The models of a scenario's object definitions: each definition names a
// ".mox" model (with an optional "_kp" alternative), a ".tree" that its
// ".trx" impostor normally replaces, or an impostor alone, all in the
// scenario's "Objects" folder. The load sets each definition's model number,
// name and bounding radius, remembers the "Startz" and "Richtungspf" models,
// makes the loose-object pool's unit box, reads the collision files that
// "Colli\ColliList" names and marks the definitions that never come loose.
//
// Thread rule: as the scenario load and unload (world/scenario_loader.h).

#include <cstdint>
#include <memory>

namespace bm {

class CollisionShape;

// Where the collision files of the scenario objects come from: the physics
// reads them; tests give their own.
class ObjectCollisionReader {
public:
    virtual ~ObjectCollisionReader() = default;
    // The shape list of a ".cpo" file (a game path); null when the file is
    // missing or no collision file.
    virtual std::unique_ptr<CollisionShape> ReadCollisionFile(const char* path) = 0;
    // Links the nodes of a model slot (its alternative model when it has
    // one) to the shape groups of the same name.
    virtual void BindCollisionShapesToModel(CollisionShape* shapes, int32_t model) = 0;
};

// The reader the scenario load uses (Scenario.CollisionReader, else the
// physics' own).
ObjectCollisionReader& ScenarioCollisionReader();

// The load of the object models (only when the terrain tables define at
// least one object definition): models, trees and impostors, the view
// distances, the unit box, the collision list and the loose-object marks.
// Needs the object names of the terrain tables (freed after it).
void LoadScenarioObjects();

// The unload's steps: the models of the definitions with their collision
// shapes; every tree and impostor slot (the definitions are forgotten); the
// unit box.
void FreeObjectModels();
void FreeTrees();
void DeleteUnitBoxShape();

}  // namespace bm
