/*
 * Collects the cars that the running objectives want marked and draws turning, bobbing models over
 * objective targets and triggers. Both draw functions open the object pass only once a marker is
 * certain to be drawn and close it only if it was opened, so a frame without markers costs no
 * pass. Trigger fades live outside and are reached through the slots' pointers:
 * StepTriggerMarkerFades moves them, DrawTriggerMarkers reads them and takes the placement from
 * TriggerMarkerPoseOf.
 */
#include "control/objective_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "control/objectives.h"
#include "passes/model_pass.h"
#include "race/marker_targets.h"
#include "race/race_interfaces.h"
#include "world/model_table.h"

namespace bm {

void RefreshMarkerTargets() {
    MarkerTargets& targets = CurrentMarkerTargets();
    // The list is rebuilt from nothing, so a car whose objective no longer answers drops out
    // without a removal step.
    targets.Clear();
    for (const auto& [name, objective] : Objectives().Active) {
        int32_t car = -1;
        float size = 0.0f;
        if (objective != nullptr && objective->GetMarkerTarget(car, size)) targets.Add(car, size);
    }
}

int32_t DrawObjectiveTargetMarkers(const RenderView& view, const WorldPassInputs& inputs,
                                   const int32_t (&models)[8], float clock) {
    const float c = std::cos(2.0f * clock);
    const float s = std::sin(2.0f * clock);
    const float turn[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    const float lift = 50.0f + 25.0f * std::sin(4.0f * clock);
    int32_t drawn = 0;
    for (const auto& [name, objective] : Objectives().Active) {
        ObjectiveTargetPosition target;
        if (objective == nullptr || !objective->GetTargetPosition(target)) continue;
        if ((target.Flags & kTargetMarker) == 0) continue;
        // A car number outside the table is clamped, not skipped: -1 takes model 0 and 12 takes
        // model 7.
        const int32_t model = models[std::clamp<int32_t>(target.Car, 0, 7)];
        if (ModelAt(model) == nullptr) continue;
        if (drawn == 0) BeginObjectPass(view, inputs, false);
        const float* p = target.Position;
        DrawWholeModel(p[0], p[1] + lift, p[2], 5.0f, turn, model, 0.0f, nullptr, 1.0f, -1, false);
        ++drawn;
    }
    if (drawn > 0) EndObjectPass();
    return drawn;
}

void StepTriggerMarkerFades(std::span<const TriggerMarkerSlot> slots, float dt) {
    for (const TriggerMarkerSlot& slot : slots) {
        if (slot.Fade == nullptr) continue;
        float& fade = *slot.Fade;
        // A full rise takes half a second and a full fall a fifth; the limits keep a long step
        // from leaving 0 ... 1.
        fade = slot.On ? std::min(fade + 2.0f * dt, 1.0f) : std::max(fade - 5.0f * dt, 0.0f);
    }
}

TriggerMarkerPose TriggerMarkerPoseOf(int32_t kind, float fade, float clock) {
    TriggerMarkerPose pose;
    // The mask keeps the index inside the eight models for any kind: kind 10 takes model 2, but
    // with the second pose.
    pose.modelSlot = kind & 7;
    if (kind < 8) {
        pose.lift = 24.0f;
        pose.turn = 5.0f * clock;
        pose.scale = 10.0f;
        pose.alpha = fade;
    } else {
        pose.lift = 50.0f + 25.0f * std::sin(4.0f * clock);
        pose.turn = 2.0f * clock;
        pose.scale = 5.0f;
        pose.alpha = 1.0f;
    }
    return pose;
}

int32_t DrawTriggerMarkers(const RenderView& view, const WorldPassInputs& inputs, const int32_t (&models)[8],
                           std::span<const TriggerMarkerSlot> slots, float clock) {
    int32_t drawn = 0;
    for (const TriggerMarkerSlot& slot : slots) {
        const float fade = slot.Fade != nullptr ? *slot.Fade : 0.0f;
        // The negated test also skips a NaN fade. It applies to kinds of 8 and above as well,
        // which are opaque and so appear and vanish whole.
        if (!(fade > 0.0f)) continue;
        const TriggerMarkerPose pose = TriggerMarkerPoseOf(slot.Kind, fade, clock);
        const int32_t model = models[pose.modelSlot];
        if (ModelAt(model) == nullptr) continue;
        if (drawn == 0) BeginObjectPass(view, inputs, false);
        const float c = std::cos(pose.turn);
        const float s = std::sin(pose.turn);
        const float turn[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
        const float* p = slot.Position;
        DrawWholeModel(p[0], p[1] + pose.lift, p[2], pose.scale, turn, model, 0.0f, nullptr, pose.alpha, -1,
                       false);
        ++drawn;
    }
    if (drawn > 0) EndObjectPass();
    return drawn;
}

}  // namespace bm
