#pragma once
// Kickable scenery: the kick candidates that the level gathering and
// explosions queue for the loose-prop update (physics/knocked_scenery.h).

#include <cstdint>

#include "physics/level_tables.h"
#include "platform/vec3.h"

namespace bm {

class RigidBody;

inline constexpr int32_t kKickCandidateClasses = 4;
inline constexpr int32_t kMaxKickCandidates = 1024;

// Classes of kick candidate lists: by the class of the body that touched the
// object.
enum : int32_t {
    kKickByLooseProp = 0,
    kKickByTrailer = 1,
    kKickByTrafficOrExplosion = 2,
    kKickByCar = 3,
};

struct KickCandidate {
    RigidBody* body = nullptr;  // the body that touched the object; null for an explosion
    int32_t listKind = 0;       // PlacementList of the object: 0 track, 1 scene, 2 dynamic
    int32_t objectIndex = 0;    // index in that list
};

// Kick candidates accumulate during a physics step; the loose-prop update
// reads and empties them. Main thread only.
struct KickCandidateTable {
    KickCandidate KickCandidateLists[kKickCandidateClasses][kMaxKickCandidates];
    int32_t KickCandidateCounts[kKickCandidateClasses] = {};

    // Appends to a class list; a full list drops the candidate (false).
    [[nodiscard]] bool Append(int32_t candidateClass, const KickCandidate& candidate);
    void Clear();
};
extern KickCandidateTable KickCandidates;

// Queues every kickable object whose bounds overlap the box centre ± radius
// (metres) as a class 2 candidate without a body. The physics step calls the
// two-argument form, on RaceLevel and KickCandidates, once for every new
// explosion impulse.
void WakeKickablesInSphere(const LevelGeometry& level, KickCandidateTable& candidates, const Vec3& centre,
                           float radius);
void WakeKickablesInSphere(const Vec3& centre, float radius);

}  // namespace bm
