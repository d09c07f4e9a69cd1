#pragma once
// The render passes on the recording backend: the graphics start-up, a
// camera helper, the world state reset around every case, and a replay of
// the recorded calls that tells what every draw saw.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "passes/model_pass.h"
#include "passes/rotor_disc.h"
#include "passes/scene_items.h"
#include "passes/sky_ball.h"
#include "passes/world_cars.h"
#include "passes/world_level.h"
#include "passes/world_pass.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "render/shader_set.h"
#include "roads/road_state.h"
#include "tests/render/graphics_fixture.h"
#include "tests/support/world_builder.h"
#include "vehicles/car.h"
#include "world/light_params.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/race_environment.h"
#include "world/scenario.h"

namespace bm::test {

// The half extents of the 20-unit boxes that the model tests build, and the
// origin they stand at.
inline constexpr float kHalf[3] = {10.0f, 10.0f, 10.0f};
inline constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};

// Places a perspective view at a position looking along a direction, with
// a viewport of w x h pixels and a 4:3 field of view of width 2 at distance
// 1 (about 90 degrees across).
inline void PlaceCamera(RenderView& view, float x, float y, float z, float dx, float dy, float dz,
                        float w = 320.0f, float h = 240.0f) {
    view.position[0] = x;
    view.position[1] = y;
    view.position[2] = z;
    MatrixFromDirection(view.orientation, dx, dy, dz);
    view.projectionDistance = 1.0f;
    view.fieldWidth = 2.0f;
    view.viewportX = 0.0f;
    view.viewportY = 0.0f;
    view.viewportWidth = w;
    view.viewportHeight = h;
    view.screenWidth = w;
    view.screenHeight = h;
    view.deviceViewport = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0.0f, 1.0f};
    UpdateProjection(view, ProjectionMatrix, false);
    UpdateFrustumPlanes(view);
    std::copy_n(view.position, 3, view.frustumOrigin);
}

// What one indexed draw saw.
struct DrawSeen {
    int32_t vertexProgram = -1;  // slot, -1 none of the set
    int32_t pixelProgram = -1;
    int64_t minIndex = 0;
    int64_t vertexCount = 0;
    int64_t startIndex = 0;
    int64_t triangles = 0;
    float depthBias = 0.0f;
    uint32_t stream0 = 0;
    uint32_t texture0 = 0;
    std::vector<std::array<float, 4>> pixel;  // registers at the draw
    std::vector<std::array<float, 4>> vertex;

    // A float constant's rows as the bound program declares it; empty when it
    // does not.
    std::vector<float> PixelConstant(const char* name) const { return Constant(name, false); }
    std::vector<float> VertexConstant(const char* name) const { return Constant(name, true); }

private:
    std::vector<float> Constant(const char* name, bool vertexStage) const {
        const int32_t slot = vertexStage ? vertexProgram : pixelProgram;
        if (slot < 0) return {};
        const ShaderProgram* program = vertexStage
                                           ? static_cast<const ShaderProgram*>(Shaders.VertexPrograms[slot])
                                           : Shaders.PixelPrograms[slot];
        if (program == nullptr) return {};
        for (const ShaderConstantBinding& b : program->bindings()) {
            if (std::strcmp(b.name, name) != 0 || b.constant == nullptr || b.constant->registerSet != 0)
                continue;
            std::vector<float> rows;
            const auto& regs = vertexStage ? vertex : pixel;
            for (int32_t r = 0; r < b.registerCount; ++r) {
                const auto& reg = regs[static_cast<size_t>(b.firstRegister + r)];
                rows.insert(rows.end(), reg.begin(), reg.end());
            }
            return rows;
        }
        return {};
    }
};

// The backend's state when its calls were last cleared (ForgetCalls).
struct ReplayStart {
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    uint32_t stream0 = 0;
    uint32_t texture0 = 0;
    std::vector<std::array<float, 4>> pixel = std::vector<std::array<float, 4>>(kFloatRegisterCount);
    std::vector<std::array<float, 4>> vertex = std::vector<std::array<float, 4>>(kFloatRegisterCount);
};

// Clears the backend's calls and keeps the state they leave behind.
inline ReplayStart ForgetCalls(RecordingBackend& backend) {
    if (CurrentRenderDevice != nullptr) CurrentRenderDevice->CommitState();
    ReplayStart start;
    start.vertexShader = backend.bound_vertex_shader();
    start.pixelShader = backend.bound_pixel_shader();
    start.stream0 = backend.bound_stream(0);
    start.texture0 = backend.bound_texture(0);
    for (uint32_t r = 0; r < kFloatRegisterCount; ++r) {
        std::copy_n(backend.pixel_register(r), 4, start.pixel[r].begin());
        std::copy_n(backend.vertex_register(r), 4, start.vertex[r].begin());
    }
    backend.ClearCalls();
    return start;
}

// Replays the recorded calls and returns every indexed draw with what it saw.
inline std::vector<DrawSeen> ReplayDraws(const RecordingBackend& backend,
                                         const ReplayStart& start = ReplayStart{}) {
    std::vector<DrawSeen> draws;
    std::vector<std::array<float, 4>> pixel = start.pixel;
    std::vector<std::array<float, 4>> vertex = start.vertex;
    auto slotOf = [](auto* const* programs, int count, uint32_t id) {
        for (int i = 0; i < count; ++i) {
            if (programs[i] != nullptr && programs[i]->backend_shader()->id() == id) return i;
        }
        return -1;
    };
    int32_t vs = slotOf(Shaders.VertexPrograms, kVertexProgramCount, start.vertexShader);
    int32_t ps = slotOf(Shaders.PixelPrograms, kPixelProgramCount, start.pixelShader);
    float bias = 0.0f;
    uint32_t stream0 = start.stream0, texture0 = start.texture0;
    for (const RecordedCall& c : backend.calls()) {
        switch (c.call) {
            case Call::SetVertexShader:
                vs = slotOf(Shaders.VertexPrograms, kVertexProgramCount, c.object);
                break;
            case Call::SetPixelShader:
                ps = slotOf(Shaders.PixelPrograms, kPixelProgramCount, c.object);
                break;
            case Call::SetPixelShaderConstantF:
            case Call::SetVertexShaderConstantF: {
                auto& regs = c.call == Call::SetPixelShaderConstantF ? pixel : vertex;
                for (size_t i = 0; i * 4 < c.floats.size(); ++i) {
                    const size_t r = static_cast<size_t>(c.args[0]) + i;
                    if (r < regs.size()) std::copy_n(c.floats.data() + i * 4, 4, regs[r].begin());
                }
                break;
            }
            case Call::SetRenderState:
                if (!c.inStateBlock && c.args[0] == static_cast<int64_t>(RenderState::DepthBias)) {
                    const auto bits = static_cast<uint32_t>(c.args[1]);
                    std::memcpy(&bias, &bits, 4);
                }
                break;
            case Call::SetStreamSource:
                if (c.args[0] == 0) stream0 = c.object;
                break;
            case Call::SetTexture:
                if (c.args[0] == 0) texture0 = c.object;
                break;
            case Call::DrawIndexedPrimitive: {
                DrawSeen d;
                d.vertexProgram = vs;
                d.pixelProgram = ps;
                d.minIndex = c.args[2];
                d.vertexCount = c.args[3];
                d.startIndex = c.args[4];
                d.triangles = c.args[5];
                d.depthBias = bias;
                d.stream0 = stream0;
                d.texture0 = texture0;
                d.pixel = pixel;
                d.vertex = vertex;
                draws.push_back(std::move(d));
                break;
            }
            default:
                break;
        }
    }
    return draws;
}

// Everything the passes and their tests touch, back to the start state.
inline void ResetWorldState() {
    ReleaseWorldRendering();
    ReleaseSkyBall();
    ResetModelStateForTesting();
    for (int32_t slot = 0; slot < kTreeSlotCount; ++slot)
        TrxTreeModels.slots[slot] = nullptr;
    WorldLevelBuilder::Release();
    ResetLightParamsForTesting();
    ModelPass = ModelPassState{};
    WorldCounters = WorldPassCounters{};
    PassMarkers = PassMarkerLog{};
    RaceEnvironment = RaceEnvironmentState{};
    CurrentReplayState() = ReplayState{};
    ClearRaceInfo(RaceInfo);
    Roads().track = TrackRoads{};
    Roads().trackObjects = TrackObjects{};
    ResetModelDrawList();
    DrawList.Models = &LoadedModelSlots();
    for (RenderView& v : RaceViews)
        v = RenderView{};
    ViewCount = 1;
    DecalDepthBias = kDecalDepthBias;
}

// The race's cars as the world passes read them.
inline const WorldPassCars& RaceWorldCars() {
    static const WorldPassCars cars(Cars());
    return cars;
}

// World inputs that read the given race records and the race's cars.
inline WorldPassInputs WithRaceRecords(const RaceState& race, const ReplayState& replay,
                                       const RaceTimeState& raceTime) {
    WorldPassInputs inputs;
    inputs.Cars = &RaceWorldCars();
    inputs.Race = &race;
    inputs.Replay = &replay;
    inputs.RaceTime = &raceTime;
    return inputs;
}

class PassesTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        ResetWorld();
        Start();
        PlaceCamera(RaceViews[0], 0.0f, 100.0f, -2000.0f, 0.0f, 0.0f, 1.0f);
    }

    // Forgets the calls so far; Draws() then replays what follows.
    void Forget() { start_ = ForgetCalls(*backend_); }
    // The race's records the passes read through the inputs.
    RaceState race_;
    ReplayState replay_;
    RaceTimeState raceTime_;
    // The frame's inputs the tests hand to the passes, with the records above.
    WorldPassInputs inputs_ = WithRaceRecords(race_, replay_, raceTime_);
    std::vector<DrawSeen> Draws() const { return ReplayDraws(*backend_, start_); }
    ReplayStart start_;

    void TearDown() override {
        ResetWorld();
        GraphicsTest::TearDown();
    }

    static void ResetWorld() { ResetWorldState(); }
};

}  // namespace bm::test
