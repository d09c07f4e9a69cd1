/*
 * Checks the list in which a render device keeps its resources: a chain linked both ways, with a
 * count beside it. Probe resources enter the list when they are constructed and leave it when
 * their last use is released, and the tests walk the chain from both ends to see that order, ends
 * and count agree. A device reset visits the resources on this list, so one that has left it must
 * get no more calls. The last test covers the use counting that decides when an object is deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

using test::ProbeResource;
using test::RecordingDeviceTest;

std::vector<DeviceResource*> Forward(RenderDevice* device) {
    std::vector<DeviceResource*> list;
    for (DeviceResourceLink* link = device->first_link(); link != nullptr; link = link->next)
        list.push_back(link->owner);
    return list;
}

// Follows the previous links from the end and then turns the result round, so an intact list gives
// the same vector as Forward. A link wrong in one direction only makes the two differ.
std::vector<DeviceResource*> Backward(RenderDevice* device) {
    std::vector<DeviceResource*> list;
    for (DeviceResourceLink* link = device->last_link(); link != nullptr; link = link->previous) {
        list.push_back(link->owner);
    }
    std::reverse(list.begin(), list.end());
    return list;
}

// The device's own resources (back buffer, default states) are registered
// first; the probes come after them.
std::vector<DeviceResource*> Probes(const std::vector<DeviceResource*>& list) {
    std::vector<DeviceResource*> probes;
    for (DeviceResource* r : list) {
        // Choosing by type rather than by position keeps the tests independent of how many
        // resources the device registers for itself.
        if (dynamic_cast<ProbeResource*>(r) != nullptr) probes.push_back(r);
    }
    return probes;
}

TEST_F(RecordingDeviceTest, RegistryKeepsCreationOrderAndUnlinksAnyEntry) {
    // The device's own entries are already counted here, so the checks below compare against this
    // number and not against 0.
    const int32_t base = device_->registered_count();
    std::vector<ProbeResource*> probes;
    for (int i = 0; i < 5; ++i)
        probes.push_back(new ProbeResource(device_));
    EXPECT_EQ(device_->registered_count(), base + 5);
    EXPECT_EQ(device_->last_link()->owner, probes.back());

    // Drop the first, a middle and the last probe: the list stays walkable
    // both ways and in order.
    RefCounted::Release(probes[0]);
    RefCounted::Release(probes[2]);
    // The two probes released before had neighbours on both sides. This one is the end of the
    // list, so last_link has to step back to probes[3].
    RefCounted::Release(probes[4]);
    const std::vector<DeviceResource*> expected = {probes[1], probes[3]};
    EXPECT_EQ(Probes(Forward(device_)), expected);
    EXPECT_EQ(Probes(Backward(device_)), expected);
    EXPECT_EQ(Forward(device_), Backward(device_));
    EXPECT_EQ(device_->last_link()->owner, probes[3]);
    EXPECT_EQ(device_->registered_count(), base + 2);
    RefCounted::Release(probes[1]);
    RefCounted::Release(probes[3]);
    EXPECT_EQ(device_->registered_count(), base);
}

TEST_F(RecordingDeviceTest, RegistryIgnoresNullAndRepeatedUnlinks) {
    const int32_t count = device_->registered_count();
    DeviceResourceLink* last = device_->last_link();
    RegisterResource(nullptr, nullptr);
    RegisterResource(device_, nullptr);
    UnregisterResource(device_, nullptr);
    RefCounted::Release(nullptr);
    auto* probe = new ProbeResource(device_);
    // The probe's constructor has already listed it, at the end.
    DeviceResourceLink* link = device_->last_link();
    RegisterResource(device_, link);  // already listed
    EXPECT_EQ(device_->registered_count(), count + 1);
    UnregisterResource(device_, link);
    UnregisterResource(device_, link);  // no longer listed
    EXPECT_EQ(device_->registered_count(), count);
    EXPECT_EQ(device_->last_link(), last);
    // The probe is off the list before it is destroyed, so its own unpublishing must leave the
    // count alone.
    RefCounted::Release(probe);
    EXPECT_EQ(device_->registered_count(), count);
}

TEST(ResourceRegistry, EmptyRegistryHasNoEnds) {
    auto backend = std::make_unique<RecordingBackend>();
    RenderDevice* device = RenderDevice::Create(test::TestSettings(), std::move(backend));
    ASSERT_NE(device, nullptr);
    // Unlink everything the device registered, then one probe alone.
    std::vector<DeviceResourceLink*> links;
    // The links are gathered before the first one is removed, because a walk that unlinks as it
    // goes would depend on the next pointer of a removed link.
    for (DeviceResourceLink* l = device->first_link(); l != nullptr; l = l->next)
        links.push_back(l);
    for (DeviceResourceLink* l : links)
        UnregisterResource(device, l);
    EXPECT_EQ(device->registered_count(), 0);
    EXPECT_EQ(device->first_link(), nullptr);
    EXPECT_EQ(device->last_link(), nullptr);
    {
        auto* probe = new ProbeResource(device);
        // A lone entry is both ends at once, and removing it has to clear both.
        EXPECT_EQ(device->first_link()->owner, probe);
        EXPECT_EQ(device->last_link()->owner, probe);
        EXPECT_EQ(device->registered_count(), 1);
        RefCounted::Release(probe);
    }
    EXPECT_EQ(device->first_link(), nullptr);
    EXPECT_EQ(device->last_link(), nullptr);
    EXPECT_EQ(device->registered_count(), 0);
    // The device's own resources go back in their former order, so that its teardown finds them
    // listed.
    for (DeviceResourceLink* l : links)
        RegisterResource(device, l);
    RefCounted::Release(device);
}

TEST_F(RecordingDeviceTest, DestroyedResourceIsNotVisitedByTheResetWalk) {
    auto* kept = new ProbeResource(device_);
    auto* dropped = new ProbeResource(device_);
    // This was the only use, so the probe is deleted here. A link left behind would lead the reset
    // walk into freed memory.
    RefCounted::Release(dropped);
    ASSERT_TRUE(device_->Reset(nullptr));
    EXPECT_EQ(kept->lost, 1);
    EXPECT_EQ(kept->reset, 1);
    RefCounted::Release(kept);
}

TEST(RefCountedTest, LastReleaseDeletes) {
    struct Counted : RefCounted {
        // The flag lives outside the object, so it can still be read after the deletion.
        explicit Counted(bool* flag) : deleted(flag) {}
        ~Counted() override { *deleted = true; }
        bool* deleted;
    };
    bool deleted = false;
    auto* object = new Counted(&deleted);
    // A new object starts with one use, its creator's; with the AddRef it takes two releases to
    // delete it.
    EXPECT_EQ(object->UseCount(), 1);
    object->AddRef();
    RefCounted::Release(object);
    EXPECT_FALSE(deleted);
    RefCounted::Release(object);
    EXPECT_TRUE(deleted);
}

}  // namespace
}  // namespace bm
