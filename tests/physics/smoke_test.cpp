#include <gtest/gtest.h>
#include "physics/physics_world.h"
namespace bm { TEST(PhysicsSmoke, Builds) { PhysicsWorld w; EXPECT_EQ(w.bodyCount, 0); } }
