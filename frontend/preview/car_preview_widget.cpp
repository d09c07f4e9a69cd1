#include "frontend/preview/car_preview_widget.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "camera/view_math.h"
#include "frontend/data_lists.h"
#include "frontend/root_page.h"
#include "frontend/ui/painter_interface.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "gfx/cube_maps.h"
#include "gfx/formats.h"
#include "gfx/render_device.h"
#include "gfx/textures.h"
#include "passes/model_pass.h"
#include "passes/sort_key_pairs.h"
#include "passes/world_pass.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "platform/text/text_database.h"
#include "render/frame_constants.h"
#include "render/screen_quad.h"
#include "render/screen_view.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "vehicles/car.h"
#include "vehicles/car_render.h"
#include "vehicles/trailers.h"
#include "world/light_params.h"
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
constexpr uint32_t kQuadStrip = 1;       // a screen quad as a strip of two triangles
constexpr int kScreenQuadLayout = 29;    // the screen quad's vertex layout
constexpr int kPassThroughProgram = 44;  // its vertex program
constexpr int kVertexColourProgram = 55;
constexpr int kPreviewToneProgram = 5;   // the preview picture's tone mapping
constexpr uint32_t kClearKindDepth = 1;  // the device's clear kinds: depth only
constexpr uint32_t kClearKindAll = 3;    // target, depth and stencil

}  // namespace

namespace {

struct ShowroomValue {
    const char* name;
    float value;
};
constexpr ShowroomValue kShowroomLighting[] = {
    {"Exposure", 1.0f},   {"ExpLevel", 0.2f},   {" ExpoFin", 1.0f},   {"Contrast", 1.5f},
    {"TexDeCol", 0.0f},   {"SunCol-R", 2.0f},   {"SunCol-G", 1.8f},   {"SunCol-B", 1.6f},
    {"SunLevel", 2.0f},   {"AmbLevel", 6.0f},   {"AmbObL-R", 0.2f},   {"AmbObL-G", 0.18f},
    {"AmbObL-B", 0.16f},  {"SkyLevel", 3.0f},   {" SkyRefl", 1.0f},   {"Mirror-R", 1.0f},
    {"Mirror-B", 1.0f},   {"AmbObH-R", 0.45f},  {"AmbObH-G", 0.43f},  {"AmbObH-B", 0.41f},
    {" AmbLObj", 3.0f},   {"FogCol-R", 0.605f}, {"FogCol-G", 0.72f},  {"FogCol-B", 0.845f},
    {"FogLevel", 0.0f},   {"SkyCol1R", 0.0f},   {"SkyCol1G", 0.045f}, {"SkyCol1B", 0.125f},
    {"SkyCol2R", 0.125f}, {"SkyCol2G", 0.245f}, {"SkyCol2B", 0.405f}, {"ColBlend", 0.0f},
    {"Mirror-G", 1.0f},
};

// The showroom light: every parameter at its default, then the table.
void ApplyShowroomLighting() {
    ResetLightParams();
    for (const ShowroomValue& v : kShowroomLighting) {
        LightParam* param = FindLightParam(v.name);
        if (param == nullptr || param->target == nullptr) continue;
        if (param->type == LightParamType::Integer) {
            *static_cast<int32_t*>(param->target) = static_cast<int32_t>(v.value);
        } else {
            *static_cast<float*>(param->target) = v.value;
        }
    }
    const float length = std::sqrt(1.0f + 0.75f * 0.75f + 0.25f * 0.25f);
    SunDirection[0] = -1.0f / length;
    SunDirection[1] = 0.75f / length;
    SunDirection[2] = -0.25f / length;
}

// The size of the back buffer (0 x 0 without one) and of the virtual screen.
struct ScreenSizes {
    float bw = 0.0f, bh = 0.0f, vw = 1280.0f, vh = 720.0f;
};
ScreenSizes SizesOf(const RenderDevice& device, const UiRoot* root) {
    ScreenSizes s;
    if (const RenderTarget* target = device.back_buffer()) {
        s.bw = static_cast<float>(target->width());
        s.bh = static_cast<float>(target->height());
    }
    if (root != nullptr) {
        if (const auto* page = dynamic_cast<const RootPage*>(root->topWidget)) {
            s.vw = page->VirtualWidth;
            s.vh = page->VirtualHeight;
        }
    }
    return s;
}

// The screen quad of the alpha marking and the veil: clip space, far plane.
void DrawColourQuad(RenderDevice& device, uint32_t colour) {
    const ScreenQuadVertex quad[4] = {
        {-1.0f, 1.0f, 1.0f, colour, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, colour, 1.0f, 0.0f, 1.0f, 0.0f},
        {-1.0f, -1.0f, 1.0f, colour, 0.0f, 1.0f, 0.0f, 1.0f},
        {1.0f, -1.0f, 1.0f, colour, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    device.SetVertexDeclaration(Shaders.VertexLayouts[kScreenQuadLayout]);
    device.SetVertexShader(Shaders.VertexPrograms[kPassThroughProgram]);
    device.SetPixelShader(Shaders.PixelPrograms[kVertexColourProgram]);
    device.DrawScreenQuad(kQuadStrip, quad, sizeof(ScreenQuadVertex));
}

// Draws what the painter holds (the preview's picture) through the
// preview's tone mapping: the showroom's light, far brighter than the
// screen shows, is exposed and compressed into its range.
void DrawToneMapped(RenderDevice& device, PainterInterface& painter) {
    PixelShader* tone = Shaders.PixelPrograms[kPreviewToneProgram];
    if (tone == nullptr) {
        painter.Flush();
        return;
    }
    PixelShader* kept = device.GetBoundPixelShader();
    device.SetPixelShader(tone);
    painter.Flush();
    device.SetPixelShader(kept);
    RefCounted::Release(kept);
}

}  // namespace

// ---- Camera fit -----------------------------------------------------------------------

bool PreviewExtentOf(const Car& car, const Trailer* trailer, PreviewCarExtent* extent) {
    const Model* body = ModelAt(car.ModelIndex);
    if (body == nullptr || extent == nullptr) return false;
    const float* b = body->bounds;
    extent->floorOffset = car.CarData.ReifRadV - car.Wheels[0].attachment.y * 10.0f;
    extent->halfWidth = std::max(b[3], -b[0]);
    extent->height = b[4] + extent->floorOffset;
    extent->front = b[5];
    extent->rear = b[2];
    if (trailer == nullptr || trailer->Type == nullptr || ModelAt(trailer->Type->Model) == nullptr)
        return true;
    // The trailer's box where the coupling puts it: moved by the offset of
    // the car's hitch from the trailer's (metres, to game units).
    const float* t = trailer->Type->Bounds;
    float offset[3];
    for (int k = 0; k < 3; ++k)
        offset[k] = (car.TrailerHitch[k] - trailer->Type->Hitch[k]) * 10.0f;
    extent->height = std::max(extent->height, extent->floorOffset + t[4] + offset[1]);
    extent->halfWidth = std::max({extent->halfWidth, t[3] + offset[0], offset[0] - t[0]});
    extent->rear = t[2] + offset[2];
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
      car_(std::make_unique<Car>()),
      trailerType_(std::make_unique<TrailerType>()),
      trailer_(std::make_unique<Trailer>()) {}

CarPreviewWidget::~CarPreviewWidget() {
    RefCounted::Release(image_);
    RefCounted::Release(target_);
    RefCounted::Release(depth_);
    RefCounted::Release(showroom_);
    UnloadShown();
    loader_.reset();  // waits for a running load
}

void CarPreviewWidget::UnloadShown() {
    // The trailer first: its coupling holds on to the car's body.
    if (trailer_ != nullptr && trailer_->Type != nullptr) trailer_->Release();
    if (car_ != nullptr && trailerType_ != nullptr) source_->Unload(*car_, *trailerType_);
}

void CarPreviewWidget::CoupleTrailer() {
    if (car_ == nullptr || trailerType_ == nullptr || trailer_ == nullptr) return;
    if (ModelAt(trailerType_->Model) == nullptr || trailerType_->Collision == nullptr) return;
    // The widget's own trailer of the widget's own type: out of the race's
    // world and its trailer tables.
    trailer_->Free = 0;
    trailer_->TypeIndex = -1;
    trailer_->InitBody(*trailerType_, car_->Body, car_->TrailerHitch, true);
}

const Trailer* CarPreviewWidget::ShownTrailer() const {
    return trailer_ != nullptr && trailer_->Type != nullptr ? trailer_.get() : nullptr;
}

bool CarPreviewWidget::InitRendering() {
    // 6., 7. The camera: along +z from (15, 10, -50), 15 degrees down; the fit
    // moves it.
    CopyCamera(RaceViews[0], view_);
    for (int c = 0; c < 3; ++c) {
        const float start[3] = {15.0f, 10.0f, -50.0f};
        view_.position[c] = view_.previousPosition[c] = view_.alternatePosition[c] = start[c];
    }
    MatrixFromDirection(view_.orientation, 0.0f, -std::tan(15.0f * 3.14159265f / 180.0f), 1.0f);
    view_.projectionDistance = 2.0f;
    view_.fieldWidth = 2.0f;
    view_.mirrored = view_.reduced = view_.map = view_.shadowView = false;
    angle_ = kStartAngle;
    turnRamp_ = 1.0f;

    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || root == nullptr) return false;
    // 1., 2. The target: the widget's pixel size with a margin, in steps of
    // four, at most the back buffer.
    const ScreenSizes sizes = SizesOf(*device, root);
    if (sizes.bw <= 0.0f || sizes.bh <= 0.0f) return false;
    const auto edge = [](float units, float pixels, float virtualSize) {
        const float wanted =
            std::floor((std::ceil(units * pixels / virtualSize + 2.0f) + 4.0f) / 4.0f) * 4.0f;
        return static_cast<uint32_t>(std::max(std::min(wanted, pixels), 4.0f));
    };
    const uint32_t width = edge(drawn.width, sizes.bw, sizes.vw);
    const uint32_t height = edge(drawn.height, sizes.bh, sizes.vh);
    // 3. Multisampling as the format allows.
    const uint32_t caps = device->FormatCaps(kFormatA16B16G16R16F);
    const uint32_t samples = (caps & 0x20u) != 0 ? 2u : (caps & 0x10u) != 0 ? 1u : 0u;
    // 4., 5.
    Texture* texture = device->CreateTexture(width, height, 1, kFormatA16B16G16R16F,
                                             ResourceUsage::RenderTarget, nullptr, samples);
    if (texture != nullptr) target_ = texture->GetRenderTargetSurface(0);
    depth_ = device->CreateDepthSurface(width, height, samples);
    if (texture != nullptr && target_ != nullptr && depth_ != nullptr) {
        auto* image = new RscTextureImage(texture);
        if (image->texture != nullptr) {
            image->width = width;
            image->height = height;
            image_ = image;
        } else {
            RefCounted::Release(image);
        }
    }
    RefCounted::Release(texture);
    if (image_ == nullptr) {
        RefCounted::Release(target_);
        RefCounted::Release(depth_);
        target_ = nullptr;
        depth_ = nullptr;
        return false;
    }
    view_.viewportWidth = static_cast<float>(width);
    view_.viewportHeight = static_cast<float>(height);
    // The showroom's reflections; without the file the cars reflect the
    // renderer's default environment.
    if (showroom_ == nullptr) showroom_ = LoadShowroomCubeMap();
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
            if (loader_->TakeCar(car_, trailerType_)) {
                shown_ = wanted_;
                CoupleTrailer();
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
    if (car_ == nullptr || !PreviewExtentOf(*car_, ShownTrailer(), &extent)) return;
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
    PoseTrailer();
}

void CarPreviewWidget::PoseTrailer() {
    if (ShownTrailer() == nullptr) return;
    Trailer& trailer = *trailer_;
    trailer.UpdateCoupling(0.0f);
    // Each wheel reaches down to the floor (y 0) as far as its travel lets
    // it: its centre one radius above the floor.
    for (int32_t i = 0; i < trailer.Body.wheelCount; ++i) {
        Wheel& wheel = trailer.WheelStore[i];
        const float reach = wheel.radius - trailer.Body.position.y - wheel.attachment.y;
        wheel.length = std::clamp(reach, wheel.droopLength, wheel.bumpLength);
        wheel.onGround = 1;
        wheel.Update(trailer.Body, 0.0f);
        wheel.onGround = 0;
    }
}

void CarPreviewWidget::RenderCar(RenderDevice& device, int32_t drawCount, const uint32_t* order) {
    // 1. No shadow maps.
    SetShadowsFlag(false);
    WorldPassInputs inputs;
    inputs.PreviewCube = showroom_;
    const auto drawEntry = [](const DrawListEntry& e, bool mirrored) {
        float orientation[9];
        std::copy_n(e.orientation, 9, orientation);
        ModelInstance instance;
        std::copy_n(e.position, 3, instance.position);
        if (mirrored) {
            instance.position[1] = -instance.position[1];
            for (int r = 0; r < 3; ++r)
                orientation[3 * r + 1] = -orientation[3 * r + 1];
        }
        instance.scale = e.scale;
        instance.orientation = orientation;
        instance.animation = e.animation;
        instance.nodeStates = e.nodeStates;
        instance.startNode = e.startNode;
        instance.brakeColour = e.brakeColour;
        std::copy_n(e.brakeMaterials, 3, instance.brakeMaterials);
        DrawModel(e.model, instance);
    };
    // 3. The reflection on the floor: mirrored, culled the other way round.
    BeginObjectPass(view_, inputs, true);
    device.SetRasterizerState(SharedStates.CullCw);
    ModelPass.MirrorModels = true;
    for (int32_t i = 0; i < drawCount; ++i)
        drawEntry(DrawList.Entries[order[i]], true);
    ModelPass.MirrorModels = false;
    device.SetRasterizerState(SharedStates.CullCcw);
    EndObjectPass();
    // 4. Alpha 1 wherever the reflection was drawn.
    device.SetColorWriteMask(kColorWriteAlpha);
    device.SetDepthStencilState(SharedStates.DepthTestGreater);
    device.SetBlendState(SharedStates.BlendOpaque);
    DrawColourQuad(device, 0xFF000000u);
    // 5. The veil: the alpha times 64 / 255, the colours kept.
    device.SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha);
    device.SetDepthStencilState(SharedStates.DepthOff);
    device.SetBlendState(SharedStates.BlendModulate);
    DrawColourQuad(device, 0x40FFFFFFu);
    // 6.
    device.SetDepthStencilState(SharedStates.DepthTestWrite);
    device.SetBlendState(SharedStates.BlendOpaque);
    device.ClearViewport(kClearKindDepth, 0, 1.0f);
    // 7. The car.
    BeginObjectPass(view_, inputs, true);
    for (int32_t i = 0; i < drawCount; ++i)
        drawEntry(DrawList.Entries[order[i]], false);
    EndObjectPass();
    // 8. Alpha 1 wherever the car was drawn.
    device.SetColorWriteMask(kColorWriteAlpha);
    device.SetDepthStencilState(SharedStates.DepthTestGreater);
    device.SetBlendState(SharedStates.BlendOpaque);
    DrawColourQuad(device, 0xFF000000u);
    // 9.
    device.SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha);
    device.SetDepthStencilState(SharedStates.DepthTestWrite);
    SetShadowsFlag(true);
}

void CarPreviewWidget::Draw(PainterInterface& painter) {
    RenderDevice* device = CurrentRenderDevice;
    PreviewCarExtent extent;
    // 1.
    if (device == nullptr || image_ == nullptr || car_ == nullptr ||
        !PreviewExtentOf(*car_, ShownTrailer(), &extent)) {
        DrawChildren(painter);
        return;
    }
    // 2.
    painter.Flush();
    const ScreenSizes sizes = SizesOf(*device, root);
    const auto alpha = static_cast<uint32_t>(std::floor(fade_ * fade_ * 255.0f + 0.5f));
    const uint32_t imageColour = alpha << 24 | 0xFFFFFFu;
    // 3. The widget's rectangle in back-buffer pixels.
    float origin[2];
    painter.GetOrigin(origin);
    const float zero[2] = {0.0f, 0.0f};
    painter.SetOrigin(zero);
    const float at[2] = {drawn.x + origin[0], drawn.y + origin[1]};
    const float sx = sizes.bw / sizes.vw;
    const float sy = sizes.bh / sizes.vh;
    const float left = std::max(std::floor(at[0] * sx), 0.0f);
    const float top = std::max(std::floor(at[1] * sy), 0.0f);
    const float right = std::min(std::ceil((at[0] + drawn.width) * sx), sizes.bw);
    const float bottom = std::min(std::ceil((at[1] + drawn.height) * sy), sizes.bh);
    if (right <= left || bottom <= top) {
        painter.SetOrigin(origin);
        DrawChildren(painter);
        return;
    }
    view_.viewportX = 0.0f;
    view_.viewportY = 0.0f;
    view_.viewportWidth = (at[0] + drawn.width) * sx - at[0] * sx;
    view_.viewportHeight = (at[1] + drawn.height) * sy - at[1] * sy;
    // 4. The showroom light, the widget's view and an empty draw list.
    float keptSun[3];
    std::copy_n(SunDirection, 3, keptSun);
    SaveLightParams();
    ApplyShowroomLighting();
    // The frame constants (sun, sky, exposure, the picture's tone) come from
    // the showroom light; no race's ambient boost reaches the preview.
    FrameLighting lighting = FrameLightingOf(WorldPassInputs{});
    std::fill(std::begin(lighting.AmbientBoost), std::end(lighting.AmbientBoost), 0.0f);
    float keptProjection[16];
    std::copy_n(ProjectionMatrix, 16, keptProjection);
    ResetModelDrawList();
    // The car's models are queued from the loaded model table, whether or
    // not a race has set the list up.
    const ModelSlotTable* keptModels = DrawList.Models;
    DrawList.Models = &LoadedModelSlots();
    // 5.
    FitPreviewCamera(view_, extent);
    PoseCar();
    CarRenderContext context;
    context.View = &view_;
    context.Preview = true;
    static_cast<void>(car_->PrepareRender(context));
    if (ShownTrailer() != nullptr) {
        trailer_->Visible = 1;
        trailer_->DrawDistance = 4000.0f;
        static_cast<void>(trailer_->PrepareRender(view_, true));
    }
    // Farthest first.
    const int32_t count = std::min(DrawList.Count, kPreviewDrawOrder);
    KeyPair order[kPreviewDrawOrder];
    for (int32_t i = 0; i < count; ++i)
        order[i] = KeyPair{-FloatSortKey(DrawList.Entries[i].sortKey), static_cast<uint32_t>(i)};
    SortKeyPairs(order, count);
    uint32_t entries[kPreviewDrawOrder];
    for (int32_t i = 0; i < count; ++i)
        entries[i] = order[i].value;
    // 6. The rectangle in tiles of the target's size.
    const float tw = static_cast<float>(image_->width);
    const float th = static_cast<float>(image_->height);
    const float w = view_.viewportWidth;
    const float h = view_.viewportHeight;
    for (float y0 = top; y0 < bottom; y0 += th) {
        for (float x0 = left; x0 < right; x0 += tw) {
            const float x1 = std::min(x0 + tw, right);
            const float y1 = std::min(y0 + th, bottom);
            const Viewport tile{0,    0,   static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0),
                                0.0f, 1.0f};
            device->PushRenderTarget(target_);
            DepthSurface* keptDepth = device->GetBoundDepthSurface();
            device->SetDepthSurface(depth_);
            device->SetViewport(tile);
            device->CommitState();
            device->ClearViewport(kClearKindAll, 0, 1.0f);
            SetOffCenterProjection(view_, (x0 - left) / w, (y0 - top) / h, (x1 - left) / w, (y1 - top) / h);
            BuildViewMatrix(view_);
            SetFrameConstants(view_, lighting);
            RenderCar(*device, count, entries);
            device->PopRenderTarget();
            device->SetDepthSurface(keptDepth);
            RefCounted::Release(keptDepth);
            painter.SetProjection(sizes.bw, sizes.bh);
            const float rect[4] = {x0, y0, x1, y1};
            const float uv[4] = {0.0f, 0.0f, (x1 - x0) / tw, (y1 - y0) / th};
            painter.DrawImage(rect, uv, imageColour, image_, nullptr);
            DrawToneMapped(*device, painter);
        }
    }
    // 7.
    std::copy_n(keptProjection, 16, ProjectionMatrix);
    ResetModelDrawList();
    DrawList.Models = keptModels;
    RestoreLightParams();
    std::copy_n(keptSun, 3, SunDirection);
    painter.SetProjection(sizes.vw, sizes.vh);
    painter.SetOrigin(origin);
    DrawChildren(painter);
}

}  // namespace bm
