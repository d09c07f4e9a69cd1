#pragma once
// A render device on the recording backend, for the tests of the device
// layer.

#include <gtest/gtest.h>

#include <memory>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"

namespace bm::test {

inline DisplaySettings TestSettings(uint32_t width = 800, uint32_t height = 600) {
    DisplaySettings settings;
    settings.width = width;
    settings.height = height;
    return settings;
}

class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<RecordingBackend>();
        backend_ = backend.get();
        device_ = RenderDevice::Create(TestSettings(), std::move(backend));
        ASSERT_NE(device_, nullptr);
        backend_->ClearCalls();
    }
    void TearDown() override { RefCounted::Release(device_); }

    // Ids of the objects of the calls of one kind, in order.
    std::vector<uint32_t> ObjectsOf(Call call) const {
        std::vector<uint32_t> ids;
        for (const RecordedCall& c : backend_->CallsOf(call))
            ids.push_back(c.object);
        return ids;
    }

    RecordingBackend* backend_ = nullptr;
    RenderDevice* device_ = nullptr;
};

// A resource that counts the reset calls it gets and answers as told.
class ProbeResource final : public DeviceResource {
public:
    ProbeResource(RenderDevice* device, bool resetResult = true)
        : DeviceResource(device), resetResult_(resetResult) {
        Publish();
    }
    ~ProbeResource() override {
        auto lock = LockRegistry();
        Unpublish();
    }
    void OnDeviceLost() override { ++lost; }
    bool OnDeviceReset() override {
        ++reset;
        return resetResult_;
    }
    int lost = 0;
    int reset = 0;

private:
    bool resetResult_;
};

}  // namespace bm::test
