#pragma once
// The graphics started on the recording backend with the HUD's buffers, and
// what the batch wrote into them.

#include <cstring>
#include <vector>

#include "hud/core/hud_batch.h"
#include "tests/render/graphics_fixture.h"

namespace bm::test {

class HudGraphicsTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        CreateHudBuffers();
        backend_->ClearCalls();
    }
    void TearDown() override {
        ReleaseHudBuffers();
        GraphicsTest::TearDown();
    }

public:
    // The vertices written into the current vertex buffer.
    static std::vector<HudVertex> Vertices(uint32_t first, uint32_t count) {
        const auto* data =
            RecordingBackend::BufferData(CurrentHudBatch().vertexBuffer->backend_buffer().get());
        std::vector<HudVertex> out(count);
        std::memcpy(out.data(), data->data() + first * sizeof(HudVertex), count * sizeof(HudVertex));
        return out;
    }
    static std::vector<uint16_t> Indices(uint32_t first, uint32_t count) {
        const auto* data =
            RecordingBackend::BufferData(CurrentHudBatch().indexBuffer->backend_buffer().get());
        std::vector<uint16_t> out(count);
        std::memcpy(out.data(), data->data() + first * 2, count * 2);
        return out;
    }
};

}  // namespace bm::test
