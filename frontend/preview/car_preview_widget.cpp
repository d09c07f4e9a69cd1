#include "frontend/preview/car_preview_widget.h"

#include <algorithm>
#include <cmath>

#include "camera/view_math.h"
#include "frontend/data_lists.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "gfx/render_device.h"
#include "platform/math3d.h"
#include "platform/text/text_database.h"
#include "vehicles/car.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kFadeRate = 2.0f;        // per second: 0.5 s from shown to gone
constexpr float kManualTurnRate = 2.0f;  // rad/s at full look input
constexpr float kAutoTurnRate = 0.5f;    // rad/s
constexpr float kManualPause = -0.5f;    // the ramp after manual input: 0.5 s still, then 1 s up
constexpr int32_t kPreviewModelRow = 2;  // car table: the car's column of the model data
constexpr int32_t kDefaultPaintRow = 80;

}  // namespace

// ---- Camera fit -----------------------------------------------------------------------

bool PreviewExtentOf(const Car& car, PreviewCarExtent* extent) {
    const Model* body = ModelAt(car.ModelIndex);
    if (body == nullptr || extent == nullptr) return false;
    const float* b = body->bounds;
    extent->floorOffset = car.CarData.ReifRadV - car.Wheels[0].attachment.y * 10.0f;
    extent->halfWidth = std::max(b[3], -b[0]);
    extent->height = b[4] + extent->floorOffset;
    extent->front = b[5];
    extent->rear = b[2];
    return true;
}

void FitPreviewCamera(RenderView& view, const PreviewCarExtent& extent) {
    // 1. The whole view's projection and frustum.
    SetOffCenterProjection(view, 0.0f, 0.0f, 1.0f, 1.0f);
    UpdateFrustumPlanes(view);
    const float n = view.projectionDistance;
    const float e = view.horizontalExtent;
    const float v = view.verticalExtent;
    if (n <= 0.0f || e <= 0.0f || v <= 0.0f) return;

    // 2. - 4. The bounding cylinder from the floor to the top.
    const float halfLength = (extent.front - extent.rear) / 2.0f;
    const float radius = std::sqrt(halfLength * halfLength + extent.halfWidth * extent.halfWidth);
    const float top = extent.height;

    // 5. The smallest n . p over the cylinder for each plane.
    float d[5];
    for (int k = 0; k < 5; ++k) {
        const float* normal = &view.frustum[3 * k];
        d[k] = std::min(normal[1], 0.0f) * top -
               std::sqrt(normal[0] * normal[0] + normal[2] * normal[2]) * radius;
    }
    // 6. Left and right planes.
    const float hh = std::sqrt((e / 2.0f) * (e / 2.0f) + n * n);
    const float a = (e / 2.0f) / hh;
    const float b = n / hh;
    const float zh = (d[1] + d[2]) / (2.0f * a);
    const float x = (d[1] - a * zh) / b;
    // 7. Top and bottom planes.
    const float vh = std::sqrt((v / 2.0f) * (v / 2.0f) + n * n);
    const float av = (v / 2.0f) / vh;
    const float bv = n / vh;
    const float zv = (d[3] + d[4]) / (2.0f * av);
    const float y = (d[3] - av * zv) / -bv;
    // 8. The farthest back of the three.
    const float z = std::min({d[0] - n, zh, zv});
    // 9. Along the view's own axes.
    const float* o = view.orientation;
    for (int c = 0; c < 3; ++c) {
        const float p = x * o[3 * c + 0] + y * o[3 * c + 1] + z * o[3 * c + 2];
        view.position[c] = p;
        view.previousPosition[c] = p;
        view.alternatePosition[c] = p;
        view.frustumOrigin[c] = p;
    }
}

// ---- Widget ---------------------------------------------------------------------------

CarPreviewWidget::CarPreviewWidget(Widget* parentIn, PreviewLoadQueue& queue, PreviewCarSource& source,
                                   const TextDatabase* database)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn),
      queue_(&queue),
      source_(&source),
      database_(database),
      car_(std::make_unique<Car>()) {}

CarPreviewWidget::~CarPreviewWidget() {
    RefCounted::Release(image_);
    RefCounted::Release(target_);
    RefCounted::Release(depth_);
    UnloadShown();
    loader_.reset();  // waits for a running load
}

void CarPreviewWidget::UnloadShown() {
    if (car_ != nullptr) source_->Unload(*car_);
}

bool CarPreviewWidget::InitRendering() {
    // The camera: along +z from (15, 10, -50), 15 degrees down; the fit moves it.
    for (int c = 0; c < 3; ++c) {
        const float start[3] = {15.0f, 10.0f, -50.0f};
        view_.position[c] = view_.previousPosition[c] = view_.alternatePosition[c] = start[c];
    }
    MatrixFromDirection(view_.orientation, 0.0f, -std::tan(15.0f * 3.14159265f / 180.0f), 1.0f);
    view_.projectionDistance = 2.0f;
    view_.fieldWidth = 2.0f;
    angle_ = kStartAngle;
    turnRamp_ = 1.0f;

    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || root == nullptr) return false;
    (void)device;
    view_.viewportWidth = drawn.width;
    view_.viewportHeight = drawn.height;
    return true;
}

void CarPreviewWidget::SetCar(const CarDescription& description) {
    if (description.CarId < 0) return;
    wanted_ = description;
    if (wanted_.PaintIndex >= 0) return;
    wanted_.PaintIndex = 0;
    if (database_ == nullptr) return;
    const int32_t model =
        CellToInt(database_->GetTable(db_table::kCars).GetRow(kPreviewModelRow), description.CarId);
    wanted_.PaintIndex = CellToInt(database_->GetTable(db_table::kCarModels).GetRow(kDefaultPaintRow), model);
}

float CarPreviewWidget::TurnInput() const {
    if (root == nullptr || root->input == nullptr) return 0.0f;
    const UiInput& input = *root->input;
    if (controllerSlot >= 0 && controllerSlot < 4) return input.look[controllerSlot + 1];
    float sum = 0.0f;
    for (int32_t s = 1; s <= 4; ++s)
        sum += input.look[s];
    return sum;
}

bool CarPreviewWidget::Update(float dt) {
    // 1.
    if (loader_ != nullptr) loader_->Poll();
    if (IsSameCar(shown_, wanted_)) {
        // 2. The wanted car shows: fade in; a finished loader goes.
        fade_ = std::min(fade_ + kFadeRate * dt, 1.0f);
        if (loader_ != nullptr && loader_->State() != PreviewLoadState::Loading) loader_.reset();
    } else {
        // 3. Fade out; swap at nothing visible once the load ended.
        fade_ = std::max(fade_ - kFadeRate * dt, 0.0f);
        if (loader_ == nullptr) loader_ = std::make_unique<CarPreviewLoader>(*queue_, *source_);
        if (loader_->State() != PreviewLoadState::Loading) loader_->Request(wanted_);
        const PreviewLoadState state = loader_->State();
        if ((state == PreviewLoadState::Loaded || state == PreviewLoadState::Failed) && fade_ == 0.0f) {
            UnloadShown();
            if (loader_->TakeCar(car_)) {
                shown_ = wanted_;
            } else {
                // A failed car: show none, and do not load it again.
                shown_ = ClearedCarDescription();
            }
        }
    }
    // 4.
    if (!Has(widget_flag::kVisible)) fade_ = 0.0f;
    // 5. - 8. Turning.
    turnRamp_ = std::min(turnRamp_ + dt, 1.0f);
    float turn = TurnInput();
    if (turn != 0.0f) {
        turn = std::clamp(turn, -1.0f, 1.0f);
        angle_ -= turn * dt * kManualTurnRate;
        turnRamp_ = kManualPause;
    }
    if (turnRamp_ > 0.0f && fade_ > 0.0f) angle_ = std::fmod(angle_ + turnRamp_ * dt * kAutoTurnRate, kTwoPi);
    return true;
}

void CarPreviewWidget::PoseCar() {
    PreviewCarExtent extent;
    if (car_ == nullptr || !PreviewExtentOf(*car_, &extent)) return;
    Car& car = *car_;
    const float c = std::cos(angle_);
    const float s = std::sin(angle_);
    const float rot[9] = {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
    const float k = -(extent.front + extent.rear) / 2.0f;
    const float pos[3] = {s * k, extent.floorOffset, c * k};
    for (int i = 0; i < 9; ++i)
        car.Rot[i] = car.PrevRot[i] = rot[i];
    for (int i = 0; i < 3; ++i)
        car.Pos[i] = car.PrevPos[i] = pos[i];
    car.PushStateToBody();
    for (float& travel : car.SuspensionTravel)
        travel = 0.0f;
    car.AnimateSuspension();
}

void CarPreviewWidget::Draw(PainterInterface& painter) {
    // Stand-in: CarPreviewWidget::Draw. The car is not rendered into the
    // widget's target yet.
    DrawChildren(painter);
}

}  // namespace bm
