#include "race/control/chase_camera.h"

#include <algorithm>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "platform/math3d.h"
#include "vehicles/car.h"

namespace bm {

namespace {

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
    view.followedCar = car.Slot;
    view.kind = ViewKind::Chase;
    PlaceLookAtView(view, eye, target, width, height);
}

}  // namespace bm
