#pragma once
// What helicopters and train cars share: a model folder below "Trains"
// ("Trains\<f>\<f>.mox" with its textures in "Trains\<f>\Textures", the
// collision file "Trains\<f>\<f>_colli.cpo" and the looping sound
// "Trains\<f>\<f>.wav"), the kinematic body that the track moves, and the
// fade of the static shadow over it.

#include <cstdint>

#include "physics/rigid_body.h"

namespace bm {

class CollisionShape;
struct Model;
struct RenderView;

// A body that is placed, never pushed: neither static nor simulated.
inline constexpr int32_t kMotionPlaced = 1;
inline constexpr float kRailDrawDistance = 8000.0f;  // game units
inline constexpr float kKmhToMetresPerSecond = 0.2777778f;

struct RailModelParts {
    int32_t model = -1;
    CollisionShape* shapes = nullptr;  // kept by the model's slot, freed with it
    float bounds[6] = {};              // the model's box: min x, y, z, max x, y, z
    int32_t sample = -1;               // the looping sound, -1 when none
};

// Loads the folder's model and binds its collision shapes; false (nothing
// kept, a log line naming the folder) when the model or its shapes are
// missing. The sound is optional.
[[nodiscard]] bool LoadRailModel(const char* folder, RailModelParts& out);
// The model with its shapes freed; parts back to none.
void FreeRailModel(RailModelParts& parts);

// A placed body of the given kind and collision group, with the shapes,
// added to the race's physics world when there is one.
void MakePlacedBody(RigidBody& body, int32_t kind, uint32_t group, const CollisionShape* shapes, void* owner,
                    int32_t index);
// Takes it out of the race's physics world.
void DropPlacedBody(RigidBody& body);

// Position (metres) and rows (right, up, forward) into the body, with its
// orientation and derived state.
void PlaceBody(RigidBody& body, const float position[3], const float rows[9]);

// Where a body samples the static shadow: its position x 10 plus its up axis
// x the middle of the box's height (game units).
void ShadowSamplePoint(const RigidBody& body, const float bounds[6], float out[3]);
// 1 when that point lies in the static shadow, else 0.
int32_t StaticShadowAt(const RigidBody& body, const float bounds[6]);
// One frame's fade towards the sample's shadow: a full fade takes 0.6 s at
// rest and 0.2 s from 4.4 m/s.
void FadeShadow(const RigidBody& body, const float bounds[6], float frameTime, int32_t& inShadow,
                float& shadowFactor);

// Queues the model at the body's pose into the view's draw list, lit by
// the nearest light dummy, with the shadow's fade; nothing when the body
// lies farther than drawDistance (game units) from the view.
void QueueRailModel(const RigidBody& body, int32_t model, float shadowFactor, float drawDistance,
                    const RenderView& view);

}  // namespace bm
