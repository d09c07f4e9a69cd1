/*
 * Resolves an evaluated key against the car poses into one camera, then writes that camera into a
 * view. ComposeStuntCameraView settles the position first, because the look-at direction starts
 * from the blended position, and then the orientation: world, car-relative, and last the turn
 * toward a car. ApplyStuntCameraView takes that result, converts the quaternion to axes and hands
 * back the time scale. Nothing is kept between calls.
 */
#include "racecamera/stunt_view.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "platform/math3d.h"
#include "racecamera/stunt_path.h"

namespace bm {

namespace {

constexpr float kNearEpsilon = 1.1920929e-07f;
constexpr float kMinTimeScale = 0.001f;
constexpr float kStuntProjection = 2.0f;
constexpr float kStuntFieldWidth = 2.0f;

const StuntCarPose* CarAt(std::span<const StuntCarPose> cars, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= cars.size()) return nullptr;
    return &cars[static_cast<size_t>(index)];
}

// b normalised, and negated when it lies in the other hemisphere than a.
void MadeNear(const float a[4], const float b[4], float out[4]) {
    float an[4];
    QuatNormalize(a, an);
    QuatNormalize(b, out);
    const float d = an[0] * out[0] + an[1] * out[1] + an[2] * out[2] + an[3] * out[3];
    // A quaternion and its negative stand for the same rotation, so flipping the sign changes only
    // the path of a later slerp, which then takes the shorter arc. For a = (0, 0, 0, 1) and b =
    // (0, 0, 0, -2) the result is (0, 0, 0, 1).
    if (d <= -kNearEpsilon) {
        for (int i = 0; i < 4; ++i)
            out[i] = -out[i];
    }
}

// The look-at orientation from p toward t; false when t lies straight above
// or below p (or at it), where the frame has no horizontal direction.
bool LookAt(const float p[3], const float t[3], float q[4]) {
    const float d[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float flat = std::sqrt(d[2] * d[2] + d[0] * d[0]);
    // The negated comparisons also reject NaN. The limit on flat is relative to the length, so
    // steepness decides, not distance, and the divisions below have non-zero divisors.
    if (!(length > 0.0f) || !(flat > 1e-6f * length) || !std::isfinite(length)) return false;
    float rows[9];
    float* right = rows;
    float* up = rows + 3;
    float* forward = rows + 6;
    for (int i = 0; i < 3; ++i)
        forward[i] = d[i] / length;
    // The right axis is kept horizontal, so the view has no roll. For d = (0, 0, 10) right is (1,
    // 0, 0), and the cross product of d and right gives (0, 10, 0), hence up = (0, 1, 0).
    right[0] = d[2] / flat;
    right[1] = 0.0f;
    right[2] = -d[0] / flat;
    const float u[3] = {d[1] * right[2] - d[2] * right[1], d[2] * right[0] - d[0] * right[2],
                        d[0] * right[1] - d[1] * right[0]};
    const float ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int i = 0; i < 3; ++i)
        up[i] = u[i] / ul;
    MatrixToQuaternion(q, rows);
    return true;
}

}  // namespace

void StuntQuaternionToRows(const float q[4], float rows[9]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    rows[0] = 1.0f - 2.0f * (y * y + z * z);
    rows[1] = 2.0f * (x * y - z * w);
    rows[2] = 2.0f * (x * z + y * w);
    rows[3] = 2.0f * (x * y + z * w);
    rows[4] = 1.0f - 2.0f * (x * x + z * z);
    rows[5] = 2.0f * (y * z - x * w);
    rows[6] = 2.0f * (x * z - y * w);
    rows[7] = 2.0f * (y * z + x * w);
    rows[8] = 1.0f - 2.0f * (x * x + y * y);
}

void ComposeStuntCameraView(const StuntCameraKey& key, std::span<const StuntCarPose> cars, float position[3],
                            float orientation[4]) {
    const StuntCarPose* rel = CarAt(cars, key.relIndex);
    const StuntCarPose* target = CarAt(cars, key.orientCar);
    // A missing car forces its blend to 0, so the pointers are dereferenced below only when they
    // are non-null.
    const float blendRel = rel != nullptr ? key.blendRel : 0.0f;
    const float blendOrient = target != nullptr ? key.blendOrient : 0.0f;

    float p[3];
    float q[4];
    if (!(blendRel > 0.0f)) {
        // 1. World camera.
        std::copy_n(key.position, 3, p);
    } else {
        // 2. Car camera position: the relative position in the car's axes.
        const float* m = rel->rotation;
        float pRel[3];
        // The columns of m are the car's axes. For an unrotated car at (100, 0, 200), a relative
        // position of (0, 15, -50) gives (100, 15, 150).
        for (int r = 0; r < 3; ++r) {
            pRel[r] = rel->position[r] + m[r * 3 + 0] * key.relPosition[0] +
                      m[r * 3 + 1] * key.relPosition[1] + m[r * 3 + 2] * key.relPosition[2];
        }
        for (int i = 0; i < 3; ++i)
            p[i] = blendRel >= 1.0f ? pRel[i] : (1.0f - blendRel) * key.position[i] + blendRel * pRel[i];
    }

    float look[4];
    const bool lookValid = blendOrient > 0.0f && LookAt(p, target->position, look);
    // One case leaves q unset: a car camera with a valid look-at at full blend. Step 4 then copies
    // look into q without reading it, so the two conditions must change together.
    if (!(blendRel > 0.0f)) {
        std::copy_n(key.orientation, 4, q);
    } else if (blendOrient < 1.0f || !lookValid) {
        // 3. Car camera orientation.
        float carRows[9];
        // The pose holds the car's axes as columns, while MatrixToQuaternion expects them as rows.
        TransposeMatrix3(rel->rotation, carRows);
        float qc[4];
        MatrixToQuaternion(qc, carRows);
        float qRel[4];
        QuatNormalize(QuatMultiply(qc, key.relOrientation, qRel), qRel);
        if (blendRel >= 1.0f) {
            std::copy_n(qRel, 4, q);
        } else {
            float near[4];
            MadeNear(key.orientation, qRel, near);
            QuatSlerp(key.orientation, near, blendRel, q);
        }
    }
    // 4. Look at a car.
    if (lookValid) {
        if (blendOrient >= 1.0f) {
            std::copy_n(look, 4, q);
        } else {
            float near[4];
            MadeNear(q, look, near);
            QuatSlerp(q, near, blendOrient, q);
        }
    }
    // 5.
    std::copy_n(p, 3, position);
    std::copy_n(q, 4, orientation);
}

float ApplyStuntCameraView(RenderView& view, const float position[3], const float orientation[4],
                           const StuntCameraKey& key) {
    std::copy_n(position, 3, view.position);
    float rows[9];
    StuntQuaternionToRows(orientation, rows);
    float basis[9];
    // Rebuilt from the right and up rows, because the conversion does not normalise and a
    // quaternion off unit length gives skewed axes.
    BuildOrthonormalBasis(rows, rows + 3, basis);
    TransposeMatrix3(basis, view.orientation);
    view.projectionDistance = kStuntProjection * key.zoom;
    view.fieldWidth = kStuntFieldWidth;
    // The comparison is false for NaN, which therefore also yields the minimum. A factor of 0
    // would stop the game clock on which the sequence itself runs.
    return key.timeFactor >= kMinTimeScale ? key.timeFactor : kMinTimeScale;
}

}  // namespace bm
