/*
 * Checks how a camera key and the cars' poses become a camera position and quaternion, and how
 * these reach the render view. ComposeStuntCameraView mixes the world camera with the camera tied
 * to a car by blendRel, and turns toward a target car by blendOrient. ApplyStuntCameraView then
 * writes the pose and the zoom into the view and returns the time scale. The blend tests compare
 * the forward axis taken from the quaternion, since q and -q stand for the same turn.
 */
#include "racecamera/stunt_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/render_view.h"
#include "racecamera/stunt_path.h"

namespace bm {
namespace {

// A car standing level at a place, facing +z, or turned about y.
StuntCarPose CarAt(float x, float y, float z, float yaw = 0.0f) {
    StuntCarPose car;
    car.position[0] = x;
    car.position[1] = y;
    car.position[2] = z;
    const float c = std::cos(yaw), s = std::sin(yaw);
    // The rows of a turn about y. At yaw 0, which the tests below use, this is the identity and
    // the third row points along +z.
    const float m[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    std::copy_n(m, 9, car.rotation);
    return car;
}

// The forward axis (third row of R(q)).
void Forward(const float q[4], float f[3]) {
    float rows[9];
    StuntQuaternionToRows(q, rows);
    std::copy_n(rows + 6, 3, f);
}

TEST(StuntCameraView, BlendsBetweenWorldAndCarCameras) {
    const std::vector<StuntCarPose> cars = {CarAt(100, 0, 200), CarAt(0, 0, 0)};
    StuntCameraKey key;  // relative position (0, 15, -50), identity orientations
    key.position[0] = 10.0f;
    // The world orientation: forward turned one radian from +z toward -x.
    key.orientation[1] = std::sin(0.5f);
    // A quaternion holds half the angle, so sin 0.5 and cos 0.5 make a turn of one radian.
    key.orientation[3] = std::cos(0.5f);
    // The car camera sits at (100, 0, 200) + (0, 15, -50) = (100, 15, 150) and the world camera at
    // (10, 0, 0). Half way between them is (55, 7.5, 75), with half of the one-radian turn left.
    struct Case {
        float blendRel;
        float position[3];
        float yawOfForward;  // radians from +z toward +x
    } cases[] = {
        {0.0f, {10, 0, 0}, -1.0f},
        {1.0f, {100, 15, 150}, 0.0f},
        {0.5f, {55, 7.5f, 75}, -0.5f},
    };
    for (const Case& c : cases) {
        key.blendRel = c.blendRel;
        float p[3], q[4], f[3];
        ComposeStuntCameraView(key, cars, p, q);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.position[i], 1e-4f) << "blend " << c.blendRel;
        Forward(q, f);
        EXPECT_NEAR(std::atan2(f[0], f[2]), c.yawOfForward, 1e-4f) << "blend " << c.blendRel;
    }
}

TEST(StuntCameraView, LooksAtTheTargetCar) {
    const std::vector<StuntCarPose> cars = {CarAt(0, 0, 0), CarAt(100, 0, 100)};
    StuntCameraKey key;
    key.blendRel = 0.0f;
    key.orientCar = 1;
    // From the origin the target at (100, 0, 100) lies 45 degrees from +z toward +x, which is
    // 0.7853982 radians. Half the blend gives half that angle.
    struct Case {
        float blendOrient;
        float yaw;
    } cases[] = {{1.0f, 0.7853982f}, {0.5f, 0.3926991f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        key.blendOrient = c.blendOrient;
        float p[3], q[4], f[3];
        ComposeStuntCameraView(key, cars, p, q);
        Forward(q, f);
        EXPECT_NEAR(std::atan2(f[0], f[2]), c.yaw, 1e-4f) << "blend " << c.blendOrient;
    }
}

TEST(StuntCameraView, BadIndicesAndStraightUpTargetsStayFinite) {
    // Car 1 hangs right above the camera of car 0 at (0, 15, -50). The direction to it has no
    // horizontal part, so it gives no heading to turn to.
    const std::vector<StuntCarPose> cars = {CarAt(0, 0, 0), CarAt(0, 500, -50)};
    StuntCameraKey key;
    // With the world camera at z = 7 and the car camera at z = -50, z alone tells which of the two
    // was used.
    key.position[2] = 7.0f;
    struct Case {
        const char* name;
        int32_t rel, orient;
        float blendOrient;
        float z;  // expected camera z
    } cases[] = {
        {"relative car out of range: world camera", 16, 0, 0.0f, 7.0f},
        {"negative relative car", -1, 0, 0.0f, 7.0f},
        {"look-at car out of range: no look-at", 0, 99, 1.0f, -50.0f},
        {"target straight above: orientation kept", 0, 1, 1.0f, -50.0f},
    };
    for (const Case& c : cases) {
        key.relIndex = c.rel;
        key.orientCar = c.orient;
        key.blendOrient = c.blendOrient;
        key.position[0] = 0.0f;
        float p[3], q[4];
        ComposeStuntCameraView(key, cars, p, q);
        EXPECT_FLOAT_EQ(p[2], c.z) << c.name;
        for (float v : q)
            EXPECT_TRUE(std::isfinite(v)) << c.name;
        // In a unit quaternion a w of 1 leaves nothing for x, y and z, so this single check rules
        // out a turn.
        EXPECT_NEAR(q[3], 1.0f, 1e-6f) << c.name << ": the identity of the key";
    }
    // The camera straight below the target car with the look-at on.
    key.relIndex = 0;
    key.relPosition[1] = 0.0f;
    key.relPosition[2] = 0.0f;
    key.orientCar = 1;
    key.blendOrient = 0.5f;
    float p[3], q[4];
    ComposeStuntCameraView(key, cars, p, q);
    for (float v : q)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(StuntCameraView, ZoomAndTimeFactorReachTheView) {
    // The projection distance is the zoom times the field width of 2, so 0.45 gives 0.9. Time
    // factors of 0 and -3 both come back as 0.001, which keeps the returned scale above zero.
    struct Case {
        float zoom, factor;
        float projection, scale;
    } cases[] = {{0.45f, 0.25f, 0.9f, 0.25f}, {2.0f, 0.0f, 4.0f, 0.001f}, {1.0f, -3.0f, 2.0f, 0.001f}};
    for (const Case& c : cases) {
        RenderView view;
        StuntCameraKey key;
        key.zoom = c.zoom;
        key.timeFactor = c.factor;
        const float p[3] = {1, 2, 3};
        // Half of one radian again, hence sin 1 and cos 1 below. Entries 2 and 8 of the
        // orientation are the first and last of the third column, counted row by row.
        const float q[4] = {0, std::sin(0.5f), 0, std::cos(0.5f)};
        const float scale = ApplyStuntCameraView(view, p, q, key);
        EXPECT_FLOAT_EQ(view.projectionDistance, c.projection);
        EXPECT_EQ(view.fieldWidth, 2.0f);
        EXPECT_FLOAT_EQ(scale, c.scale);
        EXPECT_EQ(view.position[2], 3.0f);
        // The view's third column is the forward axis, R(q)'s third row.
        EXPECT_NEAR(view.orientation[2], -std::sin(1.0f), 1e-5f);
        EXPECT_NEAR(view.orientation[8], std::cos(1.0f), 1e-5f);
    }
}

}  // namespace
}  // namespace bm
