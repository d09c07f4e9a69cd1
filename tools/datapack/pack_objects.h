#pragma once
// The objects and trees of the pack's "Demo" scenario: the object
// definitions and their placements along the road (street lamps, delineator
// posts, the bus stop with its shelter, kiosk and crate) and in the meadow
// (oaks), the lamps' lights, the models with their materials and textures,
// the oak's tree and impostor, the collision files, the balloon's path and
// the construction site of the scripts; and the debris set of "stdstuff".

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/terrain_writers.h"
#include "tools/datapack/data_pack.h"

namespace bm::datapack {

// The object definitions, in this order; the models of the ".mox"
// definitions take the model slots in the same order (the oak its own slot
// of the impostor table).
enum DemoObject : int16_t {
    kLampObject = 0,
    kPostObject,
    kShelterObject,
    kKioskObject,
    kCrateObject,
    kBalloonObject,
    kOakObject,
};
inline constexpr int16_t kBalloonModelSlot = 5;

// The street lamp: its lamp head above its foot and ahead of it (the
// model's +z, turned towards the road), game units.
inline constexpr float kLampHeadHeight = 73.0f;
inline constexpr float kLampReach = 23.0f;

// The object definitions of the table above, for a level's tables.
std::vector<test::QadObjectDef> ObjectDefinitions();

// A placement of a definition: standing at (x, y, z), turned about the
// vertical by `angle` (0 faces +z), scaled.
test::QadSceneObject Placement(int16_t definition, float x, float y, float z, float angle,
                               float scale = 1.0f);

// A lamp's head in the world (the light's place) for the lamp placed at a
// road spot.
void LampHead(int32_t lamp, float out[3]);

// The definitions, the placements (grouped by cell later; the crate is the
// named object "Kiste") and a light at every lamp head, into the level's
// tables.
void AddDemoObjects(test::QadFileData& qad);

// The files of the Objects and Colli folders of a variant (base ends with
// "/").
void AddDemoObjectFiles(std::vector<PackFile>& files, const std::string& base);

// The balloon's path (".sni") and the construction site (".dyn").
std::vector<uint8_t> DemoPathObjects();
std::vector<uint8_t> DemoConstructionSite();

// "stdstuff\truemmer.mox" and its material file.
std::vector<uint8_t> DebrisModel();
std::string DebrisMaterial();

}  // namespace bm::datapack
