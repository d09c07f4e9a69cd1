#pragma once
// The marker targets of the running objectives (race/marker_targets.h),
// refreshed after every evaluation of the objectives, and the marker models
// over the objectives' target positions.
//
// Thread rule: main thread.

#include <cstdint>
#include <span>

namespace bm {

struct RenderView;
struct TriggerMarkerSlot;
struct WorldPassInputs;

// Every objective of the map that answers GetMarkerTarget, in map order.
void RefreshMarkerTargets();

// Over the target of every objective of the map whose target query answers
// with kTargetMarker in its flags, in map order: the marker model of its
// car (clamped to 0 ... 7; a model that is not loaded is skipped), 50 +
// 25 sin(4t) above the target, turned about the vertical axis by 2t, at
// scale 5, where t is the race clock. One model pass for all of them.
// Returns the number of markers drawn.
int32_t DrawObjectiveTargetMarkers(const RenderView& view, const WorldPassInputs& inputs,
                                   const int32_t (&models)[8], float clock);

// The trigger boxes' markers after dt seconds: the marker of a trigger in
// use and switched on comes up by 2 a second (to 1), any other goes by 5 a
// second (to 0).
void StepTriggerMarkerFades(std::span<const TriggerMarkerSlot> slots, float dt);

// How a trigger marker of the kind stands at the race clock t: its model is
// marker model (kind & 7); kinds below 8 float 24 units above the trigger,
// turned by 5t, at scale 10 and with the marker's fade as opacity; kinds 8
// and above stand as an objective's target marker (50 + 25 sin(4t) above,
// turned by 2t, scale 5, opaque).
struct TriggerMarkerPose {
    int32_t modelSlot = 0;  // 0 ... 7
    float lift = 0.0f;
    float turn = 0.0f;  // about the vertical axis, radians
    float scale = 0.0f;
    float alpha = 0.0f;
};
TriggerMarkerPose TriggerMarkerPoseOf(int32_t kind, float fade, float clock);

// The markers whose fade is above 0 and whose model is loaded, in one
// model pass. Returns the number drawn.
int32_t DrawTriggerMarkers(const RenderView& view, const WorldPassInputs& inputs, const int32_t (&models)[8],
                           std::span<const TriggerMarkerSlot> slots, float clock);

}  // namespace bm
