#pragma once
// LoadMoxFile: a ".mox" file and its material file into a new slot of the
// model table (world/model_table.h): the checked file (world/mox_file.h),
// dummy lists per node, traffic-light colours of "amp_" models, the
// flattened top-level nodes (when BakeTopNodes is set), node bounds, the
// materials with their textures, wheel fitting, the texture transform, the
// device buffers, the model radius, breakable glass, morph shapes and the
// rest pose.
//
// Thread rule: as the model table; loads are not reentrant (one model table, not locked).

#include <cstdint>

namespace bm {

struct Model;
class VehicleTextureProvider;

// A wheel model's target size: tyre width, rim radius, tyre radius.
struct WheelSize {
    float width;
    float rimRadius;
    float tyreRadius;
};

// Loads a model; returns its slot, or -1 (nothing left allocated, the table
// as it was) for a missing, short or damaged file, a full table or a device
// buffer that cannot be made. keepRestCopy keeps position and normal of every
// vertex for the vehicle deformation. texturesFolder (may be null) is where
// the material file's texture names are looked up. wheelSize, when given,
// fits a wheel model to it.
int32_t LoadMoxFile(const char* path, const char* texturesFolder, bool keepRestCopy,
                    VehicleTextureProvider* provider, const WheelSize* wheelSize);

// Steps of the load that work on the CPU copy, for tests:
// Brings node 0 and its siblings (the top level) into the vertices and
// their children's matrices; their own matrices become the identity.
void FlattenTopNodes(Model& model);
// Box and radius of every node over the vertices of its parts.
void ComputeNodeBounds(Model& model);
// Fits a wheel model's rim and tyre parts to a wheel size.
void FitWheel(Model& model, const WheelSize& size);

}  // namespace bm
