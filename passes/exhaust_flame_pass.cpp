/*
 * Draws two kinds of fire on the cars in two separate sweeps over all car slots: exhaust flames
 * and flashes inside the flame pass, then muzzle fire inside an object pass. Both sweeps pick cars
 * with ShownBody and place their effects through DummyOf and CarPoint, so a car hidden from one is
 * hidden from the other. Neither sweep depends on the other's model, and each pass that opens is
 * closed before the next begins.
 */
#include "passes/exhaust_flame_pass.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "passes/model_pass.h"
#include "platform/vec3.h"
#include "vehicles/body_parts.h"
#include "world/model_table.h"

namespace bm {

namespace {

// The car's body model when the car shows in this view within the distance.
const Model* ShownBody(ExhaustFlameCars::OneCar car, const RenderView& view, float maxDistance) {
    const CarCore& core = car;
    const CarRaceState& race = car;
    const CarRenderState& render = car;
    if (core.Active == 0 || race.Wrecked != 0 || render.QueuedForDraw == 0) return nullptr;
    const CarAssets& assets = car;
    const Model* model = ModelAt(assets.ModelIndex);
    if (model == nullptr) return nullptr;
    const CarMotion& motion = car;
    // Compares squares to avoid a root. The negated form also hides a car whose distance is not a
    // number.
    if (!(DistanceSquared(motion.Pos, view.position) <= maxDistance * maxDistance)) return nullptr;
    return model;
}

// Returns null for a negative or too large index, so callers need only a null test. The pointer
// refers into the model's own array.
const DummyNode* DummyOf(const Model& model, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= model.dummies.size()) return nullptr;
    return &model.dummies[static_cast<size_t>(index)];
}

// Pos + Rot p.
void CarPoint(const CarMotion& car, const float p[3], float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = car.Pos[r] + car.Rot[r * 3] * p[0] + car.Rot[r * 3 + 1] * p[1] + car.Rot[r * 3 + 2] * p[2];
}

void DrawExhaustFlames(const CarMotion& car, const CarAssets& assets, const Model& model) {
    for (int32_t k = 0; k < std::clamp(assets.ExhaustCount, 0, 4); ++k) {
        const ExhaustPoint& e = assets.Exhaust[k];
        const DummyNode* dummy = DummyOf(model, e.Dummy);
        if (dummy == nullptr || (dummy->value & kDummyHidden) != 0) continue;
        // Leaves before the matrix work when both levels are zero.
        if (e.Flicker == 0.0f && e.Flash == 0.0f) continue;
        float at[3];
        CarPoint(car, dummy->worldPosition, at);
        // Row i: the dummy's axis i turned with the car.
        float orientation[9];
        // The dummy's axes lie four floats apart, hence the stride. An axis (0, 0, 1) yields the
        // car's third column: Rot[2], Rot[5], Rot[8].
        for (int i = 0; i < 3; ++i) {
            const float* axis = dummy->transform + i * 4;
            for (int j = 0; j < 3; ++j)
                orientation[i * 3 + j] =
                    car.Rot[j * 3] * axis[0] + car.Rot[j * 3 + 1] * axis[1] + car.Rot[j * 3 + 2] * axis[2];
        }
        const float maxWidth = dummy->parameters[0];
        const float fullLength = dummy->parameters[1];
        // The width is capped by the length, so a weak flame shrinks both ways. With width 0.3 and
        // full length 2, level 0.5 gives 0.3 by 1, level 0.1 gives 0.2 by 0.2.
        if (e.Flicker > 0.0f) {
            const float length = fullLength * e.Flicker;
            DrawFlame(orientation, at[0], at[1], at[2], 0, std::min(maxWidth, length), length);
        }
        if (e.Flash > 0.0f) {
            const float length = fullLength * e.Flash;
            DrawFlame(orientation, at[0], at[1], at[2], 1, std::min(maxWidth, length), length);
        }
    }
}

// The gun mount's axes are the aim in world coordinates: the fire model
// stands ahead of the muzzle along the third one.
void DrawMuzzleFire(const CarMotion& car, const CarAssets& assets, const Model& model, int32_t fireModel) {
    const DummyNode* dummy = DummyOf(model, assets.GunFlash.Dummy);
    if (dummy == nullptr) return;
    float at[3];
    CarPoint(car, dummy->worldPosition, at);
    const float* forward = dummy->transform + 8;
    const float ahead = dummy->parameters[0];
    float orientation[9];
    // Copied without the car's rotation, unlike the exhaust axes; turning it again would apply the
    // car's pose twice.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            orientation[i * 3 + j] = dummy->transform[i * 4 + j];
    }
    // The root gives 0.5 for level 0.25; the clamp keeps a negative level from producing a NaN.
    const float level = assets.GunFlash.Flash;
    DrawWholeModel(at[0] + ahead * forward[0], at[1] + ahead * forward[1], at[2] + ahead * forward[2], level,
                   orientation, fireModel, 0.0f, nullptr, std::sqrt(std::max(level, 0.0f)), -1, false);
}

}  // namespace

void DrawCarExhaustFlames(ExhaustFlameCars cars, const RenderView& view, const WorldPassInputs& inputs,
                          const FlameModels& models, float maxDistance) {
    // Every slot of the array, in the race or not.
    if (BeginFlamePass(view, models.flame)) {
        for (int32_t i = 0; i < kMaxCars; ++i) {
            if (const Model* model = ShownBody(cars[i], view, maxDistance))
                DrawExhaustFlames(cars[i], cars[i], *model);
        }
        EndFlamePass();
    }
    if (ModelAt(models.fire) == nullptr) return;
    BeginObjectPass(view, inputs, false);
    for (int32_t i = 0; i < kMaxCars; ++i) {
        if (const Model* model = ShownBody(cars[i], view, maxDistance))
            DrawMuzzleFire(cars[i], cars[i], *model, models.fire);
    }
    EndObjectPass();
}

}  // namespace bm
