#pragma once
// The stunt camera's view: an evaluated key (racecamera/stunt_path.h)
// resolved into one camera position and orientation, and written into a
// view with the key's zoom and time factor.
//
// Quaternion convention: q = (x, y, z, w) stands for the matrix R(q) whose
// rows are the frame's right, up and forward axes in world coordinates;
// MatrixToQuaternion (platform/math3d.h) is the inverse of R, and a view's
// orientation (axes as columns) is the transpose of R.
//
// Thread rule: main thread only.

#include <cstdint>
#include <span>

namespace bm {

struct RenderView;
struct StuntCameraKey;

// Where a car stands: position (game units) and orientation (rows; columns
// the car's right, up and forward axes).
struct StuntCarPose {
    float position[3] = {};
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// The camera of an evaluated key over the race's cars: the world camera,
// the car camera of car relIndex blended in by blendRel, and the turn toward
// car orientCar by blendOrient. A car index outside the cars makes the key a
// world camera (for relIndex) or leaves out the look-at (for orientCar); a
// look-at target straight above or below the camera, or at it, keeps the
// orientation without the look-at.
void ComposeStuntCameraView(const StuntCameraKey& key, std::span<const StuntCarPose> cars, float position[3],
                            float orientation[4]);

// R(q) of the convention above.
void StuntQuaternionToRows(const float q[4], float rows[9]);

// Writes the composed camera into the view: position, the orthonormal
// orientation of the quaternion, projection distance 2.0 x zoom and field
// width 2.0. Returns the time scale of the next frame: the key's time factor,
// at least 0.001.
float ApplyStuntCameraView(RenderView& view, const float position[3], const float orientation[4],
                           const StuntCameraKey& key);

}  // namespace bm
