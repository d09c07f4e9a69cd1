/*
 * Places the cockpit models from the car's pose and draws them in a single object pass.
 * BuildCockpitDraws only computes a list, going through PlacedDraw for each model, while
 * DrawCarCockpit looks up one light at the car's position and hands the list to the model pass.
 * Offsets and rotations are given in the car's own axes and turned into world space by its
 * position and rotation. The list's order is the drawing order.
 */
#include "passes/cockpit_pass.h"

#include <strings.h>

#include <algorithm>

#include "passes/model_pass.h"
#include "platform/math3d.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_data.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_render_state.h"
#include "world/race_environment.h"

namespace bm {

namespace {

// out = a b (3 x 3, row by row).
void Product3(const float a[9], const float b[9], float out[9]) {
    // The result is written while the inputs are still being read, so out must not be the same
    // array as a or b.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// A draw at Pos + Rot p with the orientation Rot m (m null: Rot), turned
// into the model pass's rows.
CockpitDraw PlacedDraw(const CarMotion& car, int32_t model, const float p[3], const float* m,
                       float animation) {
    CockpitDraw d;
    d.model = model;
    for (int r = 0; r < 3; ++r)
        d.position[r] =
            car.Pos[r] + car.Rot[r * 3] * p[0] + car.Rot[r * 3 + 1] * p[1] + car.Rot[r * 3 + 2] * p[2];
    float o[9];
    if (m != nullptr) {
        Product3(car.Rot, m, o);
    } else {
        std::copy_n(car.Rot, 9, o);
    }
    // Transposes the product: the model's axes are its columns, but the model pass expects them as
    // rows.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            d.orientation[r * 3 + c] = o[c * 3 + r];
    d.animation = animation;
    return d;
}

CockpitDraw FrontWheel(
    CarParts<const CarMotion, const CarHandling, const CarAssets, const CarControl, const CarRenderState> car,
    int32_t wheel, float tyreWidth) {
    const CarMotion& motion = car;
    const CarHandling& handling = car;
    const CarAssets& assets = car;
    const CarControl& control = car;
    const CarRenderState& render = car;
    const float side = wheel == 0 ? -1.0f : 1.0f;
    float camber[9], turn[9], m[9];
    // The second wheel takes its camber with the sign flipped, as the two sides mirror each other.
    MatrixFromEuler(0.0f, 0.0f, wheel == 0 ? render.WheelCamber[0] : -render.WheelCamber[1], camber);
    MatrixFromEuler(motion.WheelAngle[wheel], control.WheelSteer[wheel], 0.0f, turn);
    // With camber on the left, the wheel is rolled and steered first and then tilted as a whole.
    Product3(camber, turn, m);
    // Moves the mount inwards by half the tyre width and out by one unit: a mount at 80 with a
    // width of 20 gives 71, negative for wheel 0. The suspension travel shifts the height.
    const float p[3] = {side * (handling.MountFront[0] - tyreWidth * 0.5f + 1.0f),
                        handling.MountFront[1] + motion.SuspensionTravel[wheel], handling.MountFront[2]};
    return PlacedDraw(car, assets.RimModel[wheel], p, m, 0.0f);
}

}  // namespace

CockpitDraws BuildCockpitDraws(CockpitCar car) {
    const CarCore& core = car;
    const CarHandling& handling = car;
    const CarAssets& assets = car;
    const CarControl& control = car;
    CockpitDraws out;
    if (assets.CockpitModel < 0) return out;
    // The null test must come first, because the name is read through the same pointer.
    if (core.Data != nullptr && strcasecmp(core.Data->ModelName, "w154") == 0) {
        for (int32_t wheel = 0; wheel < 2; ++wheel)
            out.draws[out.count++] = FrontWheel(car, wheel, core.Data->RfBreitV);
    }
    const float origin[3] = {};
    out.draws[out.count++] = PlacedDraw(car, assets.CockpitModel, origin, nullptr, 0.0f);
    if (assets.ArmsModel >= 0) {
        float pitch[9];
        MatrixFromEuler(handling.ArmsPitch, 0.0f, 0.0f, pitch);
        // The steering drives the arms' animation value directly: a steer of 0.25 gives -0.5.
        out.draws[out.count++] =
            PlacedDraw(car, assets.ArmsModel, handling.ArmsPos, pitch, control.SteerActual * -2.0f);
    }
    return out;
}

bool DrawCarCockpit(CockpitCar car, const RenderView& view, const WorldPassInputs& inputs) {
    const CarMotion& motion = car;
    const CockpitDraws draws = BuildCockpitDraws(car);
    // Leaving here, before the pass begins, keeps the begin and end calls paired.
    if (draws.count == 0) return false;
    LightDummyHit hit;
    TunnelLightRecord light;
    const bool lit = FindNearestLightDummy(motion.Pos[0], motion.Pos[1], motion.Pos[2], &hit);
    if (lit) {
        light.x = hit.direction[0];
        light.y = hit.direction[1];
        light.z = hit.direction[2];
        light.color = hit.colour;
    }
    BeginObjectPass(view, inputs, false);
    for (int32_t k = 0; k < draws.count; ++k) {
        const CockpitDraw& d = draws.draws[k];
        ModelInstance in;
        std::copy_n(d.position, 3, in.position);
        in.orientation = d.orientation;
        in.animation = d.animation;
        // The models share one light record, which is filled only when a dummy was found; without
        // one they get null. It is declared outside the loop so that the pointer stays valid
        // during each draw.
        in.tunnelLight = lit ? &light : nullptr;
        DrawModel(d.model, in);
    }
    EndObjectPass();
    return true;
}

}  // namespace bm
