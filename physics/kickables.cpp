#include "physics/kickables.h"

namespace bm {

void WakeKickablesInSphere(const Vec3&, float) {}

}  // namespace bm
