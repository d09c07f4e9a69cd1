#pragma once
// The minimap's camera: a perspective camera above the map's centre on the
// ground (y = 0), turned so that the map's heading points up, looking
// straight down or tipped back by the description's view angle; and the
// part of the ground it sees.
//
// The matrix follows the device's conventions like every projection of the
// game (row vectors, depth 0 at the near plane to 1 at the far plane, the
// device's half-pixel terms in the clip translation); the device's backend
// maps them to its own clip space once for every program.

#include <cstdint>

namespace bm {

struct MinimapCamera {
    float matrix[16] = {};  // world to clip, row vectors
    // The ground the camera sees, widened by the margin: x and z.
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
};

struct MinimapCameraInputs {
    float angle = 0.0f;  // the map's heading (radians, from +z towards +x)
    float zoom = 0.0f;   // the ground width seen at view angle 0
    float carX = 0.0f;   // the followed car on the ground
    float carZ = 0.0f;
    float carPosInMap[2] = {0.5f, 0.5f};
    float viewAngle = 0.0f;
    float drawMargin = 0.0f;
    // Pixels of the render target's viewport (0: no half-pixel terms).
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
};

MinimapCamera BuildMinimapCamera(const MinimapCameraInputs& in);

// A ground point (x, 0, z) in clip coordinates: x, y and w.
void ProjectMinimapPoint(const MinimapCamera& camera, float x, float z, float out[3]);

// The matrix's columns as the four rows of the HUD's "MatHUD" constant, for
// vertices whose x and y are the ground's x and z (the HUD batch's vertices
// lie in their x/y plane).
void MinimapShaderRows(const MinimapCamera& camera, float rows[16]);

}  // namespace bm
