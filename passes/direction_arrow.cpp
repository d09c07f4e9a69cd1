/*
 * Picks the nearest car behind the camera, derives the arrow's look from its distance and
 * direction, and draws one model part as an overlay. ChooseDirectionArrow does the selection
 * without touching the device, DirectionArrowMatrix turns its result into a shader matrix, and
 * DrawDirectionArrow runs both and returns early when there is no arrow or no drawable model.
 * Distances are measured from the followed car, but directions are taken in the camera's axes.
 */
#include "passes/direction_arrow.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "gfx/render_device.h"
#include "passes/model_pass.h"
#include "passes/world_pass_state.h"
#include "platform/vec3.h"
#include "race/race_info.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_core.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_race_state.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr float kArrowRange = 500.0f;
// Bytes per vertex in the arrow model's buffer; it has to agree with the vertex layout bound in
// DrawDirectionArrow.
constexpr uint32_t kArrowStride = 40;

bool ArrowCandidate(ArrowCar car, int32_t index, int32_t followedCar, int32_t playerCar, int32_t raceMode) {
    const CarCore& core = car;
    const CarAssets& assets = car;
    const CarStepState& step = car;
    const CarRaceState& race = car;
    if (index == followedCar || core.Active == 0) return false;
    if (assets.IsDrone != 0 && step.DroneFree == 0) return false;
    if (race.AiRole == 4 || race.AiRole == 7) return false;
    // The range checks protect the lookups in RaceInfo.Cars. When one of them fails, the car stays
    // a candidate.
    if (raceMode == 8 && index != playerCar && playerCar >= 0 && playerCar < kRaceCarCount &&
        index < kRaceCarCount && RaceInfo.Cars[playerCar].GridPos > 1 && RaceInfo.Cars[index].GridPos > 1)
        return false;
    return true;
}

}  // namespace

DirectionArrow ChooseDirectionArrow(ArrowCars cars, const RenderView& view, int32_t followedCar,
                                    int32_t raceMode) {
    DirectionArrow best;
    if (followedCar < 0 || followedCar >= kMaxCars) return best;
    const CarMotion& followed = cars[followedCar];
    // Starting at the range lets one comparison serve as both the range limit and the search for
    // the nearest. Being strict, it keeps the lower index on a tie.
    float bestDistance = kArrowRange;
    const float* o = view.orientation;
    for (int32_t i = 0; i < cars.Count(); ++i) {
        const CarMotion& car = cars[i];
        if (!ArrowCandidate(cars[i], i, followedCar, cars.PlayerCar(), raceMode)) continue;
        const float offset[3] = {car.Pos[0] - followed.Pos[0], car.Pos[1] - followed.Pos[1],
                                 car.Pos[2] - followed.Pos[2]};
        const float d = Length(LoadVec3(offset));
        // Written as a negation so that a NaN distance is rejected too.
        if (!(d < bestDistance)) continue;
        // Full opacity up to 300 units, then a fall to 0 at 500; 400 units gives 0.5.
        float a = d <= 300.0f ? 1.0f : (500.0f - d) * 0.005f;
        // The scale shrinks from 0.05 at 100 units to 0.01 at 500; 300 units gives 0.03.
        const float s = d <= 100.0f ? 0.05f : (600.0f - d) * 0.0001f;
        // The offset in camera axes (the columns of the view's rotation),
        // its vertical part dropped.
        const float x = o[0] * offset[0] + o[3] * offset[1] + o[6] * offset[2];
        const float z = o[2] * offset[0] + o[5] * offset[1] + o[8] * offset[2];
        const float l = std::sqrt(x * x + z * z);
        // A car exactly above or below has no horizontal direction, and dividing by l would fail.
        if (!(l > 0.0f)) continue;
        const float dx = x / l;
        const float dz = z / l;
        if (!(dz < -0.2f)) continue;
        // Fades the arrow in as the car moves behind the camera, so it does not pop up at the -0.2
        // limit: a dz of -0.35 halves the opacity, and -0.5 or less leaves it alone.
        if (dz > -0.5f) a *= (-0.2f - dz) * 3.3333333f;
        // Lowered only after the direction test; otherwise a near car in front would hide a
        // farther one behind.
        bestDistance = d;
        best.shown = true;
        best.car = i;
        best.distance = d;
        best.alpha = a;
        best.size = s;
        best.direction[0] = dx;
        best.direction[1] = dz;
        // A closeness value: 1 up to 100 units, 0.5 at 300 and 0 at 500. At 200 units t is 0.75,
        // giving red 1 and green 0.5; at 300 both are 1, which is yellow.
        const float t = d <= 100.0f ? 1.0f : (500.0f - d) * 0.0025f;
        if (t >= 0.5f) {
            best.red = 1.0f;
            best.green = 2.0f - 2.0f * t;
        } else {
            best.red = 2.0f * t;
            best.green = 1.0f;
        }
    }
    return best;
}

void DirectionArrowMatrix(const DirectionArrow& arrow, const RenderView& view, float out[16]) {
    const float dx = arrow.direction[0];
    const float dz = arrow.direction[1];
    const float s = arrow.size;
    // Rows: the side axis, up, the forward axis D, the translation.
    const float world[16] = {
        dz * s,    0.0f,  -dx * s,           0.0f, 0.0f, s, 0.0f, 0.0f, dx * s, 0.0f, dz * s, 0.0f,
        1.2f * dx, -1.0f, 2.1f + 0.75f * dz, 1.0f};
    // The arrow's own projection: 1.8 over the view's window extents, a near
    // plane at about 0.9.
    const float ex = view.horizontalExtent > 0.0f ? view.horizontalExtent : 1.0f;
    // An extent of zero or less is replaced by 1 so that the projection never divides by zero.
    const float ey = view.verticalExtent > 0.0f ? view.verticalExtent : 1.0f;
    const float projection[16] = {1.8f / ex, 0.0f, 0.0f,       0.0f, 0.0f, 1.8f / ey, 0.0f,        0.0f,
                                  0.0f,      0.0f, 1.0000274f, 1.0f, 0.0f, 0.0f,      -0.9000247f, 0.0f};
    // out row c = column c of world x projection.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += world[r * 4 + k] * projection[k * 4 + c];
            out[c * 4 + r] = sum;
        }
}

void DrawDirectionArrow(ArrowCars cars, const RenderView& view, int32_t followedCar, int32_t raceMode,
                        int32_t arrowModel, float overlayOpacity) {
    const DirectionArrow arrow = ChooseDirectionArrow(cars, view, followedCar, raceMode);
    RenderDevice* device = CurrentRenderDevice;
    Model* model = ModelAt(arrowModel);
    if (!arrow.shown || device == nullptr || model == nullptr || model->parts.empty() ||
        model->indexBuffer == nullptr || model->vertexBuffer == nullptr)
        return;
    // The value -1 marks a model whose draw state has yet to be determined, so the check must run
    // before the parts are used.
    if (model->drawStateCache == -1) CheckModelForDrawing(*model);
    const ModelPart& part = model->parts[0];
    if (part.triangleCount <= 0) return;
    device->SetIndexBuffer(model->indexBuffer);
    device->SetStreamSource(0, model->vertexBuffer, kArrowStride);
    device->SetVertexDeclaration(Shaders.VertexLayouts[7]);
    device->SetVertexShader(Shaders.VertexPrograms[31]);
    device->SetPixelShader(Shaders.PixelPrograms[46]);
    device->SetBlendState(SharedStates.BlendAlpha);
    // With depth off the arrow covers the scene already drawn, however close that geometry is.
    device->SetDepthStencilState(SharedStates.DepthOff);
    const float colour[4] = {arrow.red, arrow.green, 0.0f, arrow.alpha * overlayOpacity};
    SetVertexConstant("DirArrowColor", colour, 1);
    float matrix[16];
    DirectionArrowMatrix(arrow, view, matrix);
    SetVertexConstant("WorldViewProjMtx", matrix, 4);
    device->DrawIndexed(0, static_cast<uint32_t>(part.firstTriangle) * 3,
                        static_cast<uint32_t>(part.triangleCount), static_cast<uint32_t>(part.firstVertex),
                        static_cast<uint32_t>(part.lastVertex - part.firstVertex + 1));
    WorldCounters.TriangleCounter += part.triangleCount;
    // Puts back opaque blending and depth writes for the draws that follow.
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
}

}  // namespace bm
