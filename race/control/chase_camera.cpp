#include "race/control/chase_camera.h"

#include <algorithm>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "platform/math3d.h"
#include "vehicles/car.h"

namespace bm {

namespace {

constexpr float kProjectionDistance = 1.2f;  // a little narrower than 90 degrees

// A point given along the car's right, up and forward axes (Rot's columns).
void CarPoint(const Car& car, float up, float forward, float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = car.Pos[r] + car.Rot[r * 3 + 1] * up + car.Rot[r * 3 + 2] * forward;
}

}  // namespace

void PlaceChaseCamera(RenderView& view, const Car& car, int32_t width, int32_t height) {
    float eye[3];
    float target[3];
    CarPoint(car, kChaseUp, -kChaseBack, eye);
    CarPoint(car, kChaseLookUp, kChaseLookAhead, target);
    std::copy_n(view.position, 3, view.previousPosition);
    std::copy_n(eye, 3, view.position);
    MatrixFromDirection(view.orientation, target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    view.projectionDistance = kProjectionDistance;
    view.fieldWidth = 2.0f;
    view.viewportX = 0.0f;
    view.viewportY = 0.0f;
    view.viewportWidth = w;
    view.viewportHeight = h;
    view.screenWidth = w;
    view.screenHeight = h;
    view.deviceViewport = {0, 0, width, height, 0.0f, 1.0f};
    view.followedCar = car.Slot;
    view.kind = ViewKind::Chase;
    UpdateProjection(view, ProjectionMatrix, false);
    UpdateFrustumPlanes(view);
    std::copy_n(view.position, 3, view.frustumOrigin);
}

}  // namespace bm
