/*
 * Works out where the minimap's camera stands, its world-to-clip matrix and the box of ground it
 * covers, and applies that matrix for callers. BuildMinimapCamera does this once from the car's
 * place, the heading and the zoom. ProjectMinimapPoint and MinimapShaderRows then read the matrix
 * it filled: one puts single ground points through it, the other lays it out for the vertex
 * shader.
 */
#include "hud/minimap/minimap_camera.h"

#include <algorithm>
#include <cmath>

namespace bm {

MinimapCamera BuildMinimapCamera(const MinimapCameraInputs& in) {
    MinimapCamera cam;
    const float sa = std::sin(in.angle), ca = std::cos(in.angle);
    // Up and right on the map as ground directions.
    const float up[3] = {sa, 0.0f, ca};
    const float rt[3] = {ca, 0.0f, -sa};
    const float z = in.zoom;
    const float cx = in.carPosInMap[0] - 0.5f, cy = in.carPosInMap[1] - 0.5f;
    // The ground point at the map's centre, chosen so that the car lands on carPosInMap. The
    // second coordinate counts downwards: {0.5, 0.8} puts this point 0.3 zoom widths ahead of the
    // car.
    const float g[3] = {in.carX - rt[0] * cx * z + up[0] * cy * z, 0.0f,
                        in.carZ - rt[2] * cx * z + up[2] * cy * z};
    const float sv = std::sin(in.viewAngle), cv = std::cos(in.viewAngle);
    // The projection's x and y scales of 1 see as far to each side as they look ahead, so a
    // distance of half the zoom shows z of ground across the centre.
    const float d = z * 0.5f;
    const float eye[3] = {g[0] - up[0] * d * sv, d * cv, g[2] - up[2] * d * sv};
    // The camera's axes: right, up on the screen, forward.
    const float R[3] = {rt[0], rt[1], rt[2]};
    const float U[3] = {up[0] * cv, sv, up[2] * cv};
    const float F[3] = {up[0] * sv, -cv, up[2] * sv};
    auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const float view[16] = {R[0], U[0], F[0], 0.0f, R[1],         U[1],         F[1],         0.0f,
                            R[2], U[2], F[2], 0.0f, -dot(eye, R), -dot(eye, U), -dot(eye, F), 1.0f};
    const float nearPlane = z * 0.1f, farPlane = z * 10.0f;
    // A zoom of 0 makes both planes 0; the fallback avoids dividing 0 by 0.
    const float q = farPlane > nearPlane ? farPlane / (farPlane - nearPlane) : 1.0f;
    const float hx = in.viewportWidth > 0.0f ? -1.0f / in.viewportWidth : 0.0f;
    const float hy = in.viewportHeight > 0.0f ? 1.0f / in.viewportHeight : 0.0f;
    const float proj[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,           0.0f,
                            hx,   hy,   q,    1.0f, 0.0f, 0.0f, -nearPlane * q, 0.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += view[r * 4 + k] * proj[k * 4 + c];
            cam.matrix[r * 4 + c] = s;
        }
    // The ground under the viewport's corners; a ray that does not go down
    // ends at the far plane.
    cam.minX = cam.minZ = 3.0e38f;
    cam.maxX = cam.maxZ = -3.0e38f;
    for (int corner = 0; corner < 4; ++corner) {
        const float a = (corner & 1) != 0 ? 1.0f : -1.0f;
        const float b = (corner & 2) != 0 ? 1.0f : -1.0f;
        const float ray[3] = {R[0] * a + U[0] * b + F[0], R[1] * a + U[1] * b + F[1],
                              R[2] * a + U[2] * b + F[2]};
        float t = farPlane;
        // With zoom 100 and no tilt the eye is 50 up and each ray falls by 1 per unit of t, so t
        // is 50 and the box reaches 50 to each side. From a tilt of 45 degrees the upper rays no
        // longer fall; just below that the cap limits t.
        if (ray[1] < 0.0f) t = std::min(-eye[1] / ray[1], farPlane * 1000.0f);
        const float px = eye[0] + ray[0] * t, pz = eye[2] + ray[2] * t;
        cam.minX = std::min(cam.minX, px);
        cam.maxX = std::max(cam.maxX, px);
        cam.minZ = std::min(cam.minZ, pz);
        cam.maxZ = std::max(cam.maxZ, pz);
    }
    cam.minX -= in.drawMargin;
    cam.maxX += in.drawMargin;
    cam.minZ -= in.drawMargin;
    cam.maxZ += in.drawMargin;
    return cam;
}

// Leaves out the matrix's y row because y is 0. The result is not yet divided by w.
void ProjectMinimapPoint(const MinimapCamera& camera, float x, float z, float out[3]) {
    const float* m = camera.matrix;
    out[0] = x * m[0] + z * m[8] + m[12];
    out[1] = x * m[1] + z * m[9] + m[13];
    out[2] = x * m[3] + z * m[11] + m[15];
}

void MinimapShaderRows(const MinimapCamera& camera, float rows[16]) {
    // Row r of the constant is column r of the matrix, its y and z entries
    // swapped: a vertex (x, y, 0) is the ground point (x, 0, y).
    const float* m = camera.matrix;
    for (int r = 0; r < 4; ++r) {
        rows[r * 4 + 0] = m[0 * 4 + r];
        rows[r * 4 + 1] = m[2 * 4 + r];
        rows[r * 4 + 2] = m[1 * 4 + r];
        rows[r * 4 + 3] = m[3 * 4 + r];
    }
}

}  // namespace bm
