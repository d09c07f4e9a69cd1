#pragma once
// The instanced .trx models of the scenario (world/model_trees.h): the
// scene-item collection picks each placed instance's level of detail by
// distance (SelectTrxLod); the opaque model pass then has DrawTrxInstances
// turn the sorted .trx list into instance transforms and draw every (model,
// level) group with one set-up per mesh record and one draw per instance
// (DrawTrxBatch).
//
// Fields as read here: values[0..2] the bounding sphere's centre (model
// space), radius its radius, scale the base scale, effectiveLevel[band] the
// level of the near, middle and far distance band (-1 none),
// levelRecord[level][list] the level record of each part list (-1 none),
// levels[list] the records' runs of parts; parts: material, firstVertex,
// vertexCount, firstIndex, triangleCount.
//
// The instance transforms share one block of 8,192 records per frame with
// every view: a view whose list does not fit writes and draws the nearest
// part of it (the list is sorted by level, model and distance, so the tail
// is the far band) and counts what it left out.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct RenderView;

// .trx models the instanced drawing serves: slots 0 to 63.
inline constexpr int32_t kTrxModelLimit = 64;
// The pixel-shader class of the second part list (pixel program 42).
inline constexpr int32_t kTrxShaderClass = 100;

// The level of detail of an instance (orientation rows as QuaternionToMatrix3
// gives them, position, the object's scale) in a view, or -1: no model in
// the slot, an instance outside the view's frustum or farther than 15,360 units,
// or a band without a valid level.
int32_t SelectTrxLod(const RenderView& view, const float orientation[9], int32_t model, float x, float y,
                     float z, float scale);

// Writes the instance transforms of the first `count` entries of the .trx
// list and draws them by (level, model) group for the view.
void DrawTrxInstances(const RenderView& view, int32_t count);

// Draws instances first ... first + count - 1 of the current transform batch
// with a model at a level for the view.
void DrawTrxBatch(const RenderView& view, int32_t model, int32_t lod, int32_t first, int32_t count);

// The transform record of an instance: rows (axis row i of the rotation x s,
// position i), s = the model's base scale x the object's scale.
void TrxInstanceRecord(const float quaternion[4], const float position[3], float scale, float out[12]);

}  // namespace bm
