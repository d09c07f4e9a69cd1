#pragma once
// Kickable scenery: small scenery objects that bodies and explosions can knock
// loose. Only the entry point the step uses is here so far.

#include "platform/vec3.h"

namespace bm {

// Queues the kickable objects within radius metres of centre as kick
// candidates. The step calls it once for every new explosion impulse. Does
// nothing until the level's scenery objects are part of the physics.
void WakeKickablesInSphere(const Vec3& centre, float radius);

}  // namespace bm
