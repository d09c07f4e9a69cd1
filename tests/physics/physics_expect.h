#pragma once
// Helpers of the physics tests: vector expectations, the contacts a step
// made, and a contact callback that keeps every report.

#include <gtest/gtest.h>

#include <vector>

#include "physics/physics_world.h"
#include "platform/vec3.h"

namespace bm::test {

inline void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The world's contacts, which are then cleared.
inline std::vector<Contact> TakeContacts(PhysicsWorld& world) {
    std::vector<Contact> out(world.contacts.get(), world.contacts.get() + world.contactCount);
    world.contactCount = 0;
    return out;
}

struct RecordingCallback : ContactCallback {
    void OnContactReport(const ContactReport& report) override { reports.push_back(report); }
    std::vector<ContactReport> reports;
};

}  // namespace bm::test
