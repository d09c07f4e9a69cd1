#pragma once
// The model table: every loaded ".mox" model sits in one of 4096 slots, and
// slot numbers are how the rest of the game refers to models. Every load
// makes a slot of its own (also for a file loaded before); textures are what
// models share. A slot may carry an alternative model (the "_kp" model of a
// scenery object, drawn once the object was hit) and a collision-shape list.
//
// Thread rule: models are loaded and freed on one thread at a time (the race
// loading thread, the car-preview loader or the main thread, never two at
// once); the draw passes read a slot only after its load finished and never
// while it is freed. The load options are set by the caller right before a
// load on the same thread.

#include <cstdint>
#include <string>

#include "render/frame_constants.h"
#include "world/material_binding.h"
#include "world/material_share_index.h"
#include "world/model_loader.h"
#include "world/model_records.h"

namespace bm {

class CollisionShape;
class Texture;

inline constexpr int32_t kModelSlotCount = 4096;
static_assert(kModelSlotCount == kMaxModels, "the draw list indexes the same table");

// Options of the next load, set by the caller before LoadModel; LoadModel
// resets ColourSet, RandomColourSet, VinylNumber and MorphShapes after it.
struct ModelLoadOptions {
    int32_t ColourSet = 0;         // colour set of the material files
    bool RandomColourSet = false;  // "ColSetInf" picks the colour set
    int32_t VinylNumber = 0;       // > 0: the vinyl replaces the first paintable texture
    std::string VinylName;
    std::string VehicleTextureFolder;  // add-on vinyls: folder of the "|" texture names
    bool MorphShapes = false;          // load the two morph shapes (driver figures)
};

struct ModelState {
    Model* ModelTable[kModelSlotCount] = {};
    int32_t UsedSlots = 0;  // slots at and above it are empty
    Model* AltModelTable[kModelSlotCount] = {};
    // Owned by the physics; destroyed by FreeModel when asked.
    CollisionShape* ModelCollisionShapes[kModelSlotCount] = {};

    ModelLoadOptions LoadOptions;
    // Flatten the top-level nodes of the next loads into the vertices. The
    // scenario loader clears it while it loads its objects.
    bool BakeTopNodes = true;
    // The first mirror material of the model just loaded, -1 none.
    int32_t MirrorMaterialIndex = -1;
    // The colour set the last material file read used (vehicle and traffic
    // loaders read it after a load).
    int32_t ChosenColourSet = 0;

    // Where every loaded texture name can be shared from, and how the
    // binding searches it.
    TextureShareIndex ShareIndex;
    TextureShareSearch ShareSearch = TextureShareSearch::Index;
};
extern ModelState Models;

// The model of a slot, or null for a negative, too large or empty slot.
Model* ModelAt(int32_t slot);

// The model table as the draw list sees it (a slot holds a model or not);
// the scenario load hands it to the draw list.
const ModelSlotTable& LoadedModelSlots();

// Loads a model into a new slot (LoadMoxFile), attaches its object value
// (GetObjValue, DistributeObjValue), and resets the per-load options.
// MirrorMaterialIndex is -1 before the load. Returns the slot or -1.
int32_t LoadModel(const char* path, const char* texturesFolder, bool keepRestCopy,
                  VehicleTextureProvider* provider, const WheelSize* wheelSize);

// Loads the alternative model of a slot from a path; it takes the main
// model's object value. Nothing happens for a negative or empty main slot or
// when the file does not load. An alternative the slot already had is freed
// first.
void LoadAltModel(int32_t mainSlot, const char* path, const char* texturesFolder,
                  VehicleTextureProvider* provider);

// Frees a slot with its alternative model; with deleteShapes also its
// collision-shape list (else the list is only forgotten). Textures lose one
// use per slot that held them. Negative and empty slots are ignored.
void FreeModel(int32_t slot, bool deleteShapes);

// Paints the paintable materials of a vehicle model in a colour 0xRRGGBB.
void ApplyPaintColour(int32_t slot, uint32_t colour, bool metallic);

// Gives a vehicle model its dirt and scratch textures (the provider's, the
// folder's "Dirt.tga" and "Scratch.tga", or the shared ones) and a per-vertex
// dirt buffer; without a scratch texture the model stays clean.
void AttachDirtTextures(int32_t slot, const char* vehicleFolder, VehicleTextureProvider* provider);

// Binds the named groups of a collision shape list to the nodes of a slot's
// model (its alternative when it has one): each node takes its group's
// index, the group's shapes its frame. Negative and empty slots are ignored.
void BindCollisionShapesToModelSlot(CollisionShape* shapes, int32_t slot);

// Tests: frees every model and resets the record.
void ResetModelStateForTesting();

}  // namespace bm
