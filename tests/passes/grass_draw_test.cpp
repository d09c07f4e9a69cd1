// The grass drawing on the recording backend: the buffer ring and its
// locks, the budget, the frustum, the vertices, the bindings and the
// constants.
#include "passes/grass_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/recording/recording_backend.h"
#include "passes/world_cars.h"
#include "passes/world_pass_state.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "render/dynamic_buffers.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "tests/passes/grass_pass_fixture.h"
#include "tests/render/graphics_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::PassView;
using test::PlaceEntry;

class GrassDrawTest : public test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        test::SetUpPassGrass(test::PassPlanting());
        PassView(view_, 2, 2);
        inputs_.Replay = &replay_;
        inputs_.RaceTime = &raceTime_;
        inputs_.Cars = &cars_;
        backend_->ClearCalls();
    }
    void TearDown() override {
        test::ReleasePassGrass();
        Cars().Cars[0].Reset();
        GraphicsTest::TearDown();
    }

    // The buffer locks since the last clear: object, offset, size, flags.
    std::vector<std::array<int64_t, 4>> Locks() const {
        std::vector<std::array<int64_t, 4>> locks;
        for (const RecordedCall& c : backend_->CallsOf(Call::LockBuffer))
            locks.push_back({c.object, c.args[0], c.args[1], c.args[2]});
        return locks;
    }
    // The draws: min index, vertex count, start index, primitive count.
    std::vector<std::array<int64_t, 4>> Draws() const {
        std::vector<std::array<int64_t, 4>> draws;
        for (const RecordedCall& c : backend_->CallsOf(Call::DrawIndexedPrimitive)) {
            EXPECT_EQ(c.args[1], 0) << "base vertex";
            draws.push_back({c.args[2], c.args[3], c.args[4], c.args[5]});
        }
        return draws;
    }
    static int64_t Id(VertexBuffer* buffer) { return buffer->backend_buffer()->id(); }

    RenderView view_;
    // The race time and the replay's clocks the wind reads.
    ReplayState replay_;
    RaceTimeState raceTime_;
    // The race's cars, whose followed one the grass clears.
    WorldPassCars cars_{Cars()};
    WorldPassInputs inputs_;
};

TEST_F(GrassDrawTest, OneViewDiscardsAndSwapsEveryCall) {
    PlaceEntry(0, 2, 3, {100});
    VertexBuffer* first = Grass.CurrentBuffer;
    VertexBuffer* second = Grass.SpareBuffer;
    DrawGrass(view_, inputs_);
    EXPECT_EQ(Grass.FillCount, 100);
    DrawGrass(view_, inputs_);  // 100 + 16384 > 16384: the spare, discarded
    EXPECT_EQ(Grass.CurrentBuffer, second);
    DrawGrass(view_, inputs_);
    EXPECT_EQ(Grass.CurrentBuffer, first);
    const std::vector<std::array<int64_t, 4>> expected = {
        {Id(first), 0, 0, kLockDiscard}, {Id(second), 0, 0, kLockDiscard}, {Id(first), 0, 0, kLockDiscard}};
    EXPECT_EQ(Locks(), expected);
    EXPECT_EQ(Draws(), (std::vector<std::array<int64_t, 4>>(3, {0, 400, 0, 200})));
}

TEST_F(GrassDrawTest, TwoViewsShareTheBufferWithNoOverwriteRanges) {
    PlaceEntry(0, 2, 3, {5000});
    Grass.InstanceBudget = 8192;
    VertexBuffer* first = Grass.CurrentBuffer;
    VertexBuffer* second = Grass.SpareBuffer;
    DrawGrass(view_, inputs_);  // view 1: fill 0, the whole buffer discarded
    DrawGrass(view_, inputs_);  // view 2: appended behind the first view's plants
    EXPECT_EQ(Grass.FillCount, 10000);
    DrawGrass(view_, inputs_);  // next frame: 10000 + 8192 > 16384, the spare
    EXPECT_EQ(Grass.FillCount, 5000);
    const std::vector<std::array<int64_t, 4>> expected = {
        {Id(first), 0, 0, kLockDiscard},
        {Id(first), 5000 * 128, 8192 * 128, kLockNoOverwrite},
        {Id(second), 0, 0, kLockDiscard}};
    EXPECT_EQ(Locks(), expected);
    const std::vector<std::array<int64_t, 4>> draws = {
        {0, 20000, 0, 10000}, {20000, 20000, 30000, 10000}, {0, 20000, 0, 10000}};
    EXPECT_EQ(Draws(), draws);
}

TEST_F(GrassDrawTest, ABatchOverTheBudgetIsSkippedAndALaterSmallerOneDrawn) {
    Grass.InstanceBudget = 8192;
    PlaceEntry(0, 2, 3, {5000, 4000});  // near: its second batch does not fit
    PlaceEntry(1, 2, 4, {3000});        // farther: fits behind the first batch
    DrawGrass(view_, inputs_);
    const std::vector<std::array<int64_t, 4>> draws = {{0, 20000, 0, 10000}, {20000, 12000, 30000, 6000}};
    EXPECT_EQ(Draws(), draws);
    EXPECT_EQ(Grass.FillCount, 8000);
    // The farther cell's plants were written where its draw reads them.
    const std::vector<uint8_t>* bytes =
        RecordingBackend::BufferData(Grass.CurrentBuffer->backend_buffer().get());
    ASSERT_NE(bytes, nullptr);
    GrassInstance vertex;
    std::memcpy(&vertex, bytes->data() + 5000 * 128, sizeof vertex);
    EXPECT_EQ(vertex.Position[2], test::PassCellCentre(4));
}

TEST_F(GrassDrawTest, NearestCellsFirstAndCellsBehindTheCameraCulled) {
    PlaceEntry(0, 2, 4, {10});  // ahead, far
    PlaceEntry(1, 2, 1, {20});  // behind
    PlaceEntry(2, 2, 3, {30});  // ahead, near
    PlaceEntry(3, 4, 2, {40});  // to the side, outside the 90-degree field
    PlaceEntry(4, 2, 2, {50});  // the camera's own cell
    DrawGrass(view_, inputs_);
    const std::vector<std::array<int64_t, 4>> draws = {
        {0, 200, 0, 100}, {200, 120, 300, 60}, {320, 40, 480, 20}};
    EXPECT_EQ(Draws(), draws);
    // An empty entry is not drawn.
    Grass.Cache[4].BatchCount = 0;
    backend_->ClearCalls();
    DrawGrass(view_, inputs_);
    EXPECT_EQ(Draws().size(), 2u);
    Grass.Cache[4].BatchCount = 1;
}

TEST_F(GrassDrawTest, FourVerticesAPlantDifferingOnlyInTheCorner) {
    PlaceEntry(0, 2, 3, {3});
    Grass.Cache[0].Batches[0].Instances[1].Extra[0] = 255;
    DrawGrass(view_, inputs_);
    const std::vector<uint8_t>* bytes =
        RecordingBackend::BufferData(Grass.CurrentBuffer->backend_buffer().get());
    ASSERT_NE(bytes, nullptr);
    for (int plant = 0; plant < 3; ++plant) {
        const GrassInstance& source = Grass.Cache[0].Batches[0].Instances[plant];
        for (uint8_t corner = 0; corner < 4; ++corner) {
            GrassInstance vertex;
            std::memcpy(&vertex, bytes->data() + (plant * 4 + corner) * 32, sizeof vertex);
            EXPECT_EQ(vertex.Extra[3], corner);
            vertex.Extra[3] = 0;
            EXPECT_EQ(std::memcmp(&vertex, &source, sizeof vertex), 0) << plant << " " << int{corner};
        }
    }
}

TEST_F(GrassDrawTest, BindsTheGrassSlotsAndSetsTheCallsConstants) {
    PlaceEntry(0, 2, 3, {4});
    Grass.TexSets[0].QuadWidth = 30.0f;
    Grass.TexSets[0].QuadHeight = 12.0f;
    Grass.TexSets[0].TexLeft = 0.25f;
    Grass.TexSets[0].TexBottom = 0.75f;
    raceTime_.RaceTime = 2.0f;
    Car& car = Cars().Cars[0];
    car.Pos[0] = 100.0f;
    car.Bounds[0] = -10.0f;
    car.Bounds[3] = 10.0f;
    RenderDevice* device = CurrentRenderDevice;
    DrawGrass(view_, inputs_);
    // Unbound after the call.
    EXPECT_EQ(device->bound_stream(0), nullptr);
    EXPECT_EQ(device->bound_index_buffer(), nullptr);
    EXPECT_EQ(device->bound_declaration(), Shaders.VertexLayouts[26]);
    EXPECT_EQ(device->bound_vertex_shader(), Shaders.VertexPrograms[30]);
    EXPECT_EQ(device->GetBoundPixelShader(), Shaders.PixelPrograms[44]);
    RefCounted::Release(Shaders.PixelPrograms[44]);  // the use GetBoundPixelShader added
    EXPECT_EQ(device->bound_blend_state(), SharedStates.BlendAlphaTest128);
    EXPECT_EQ(device->bound_depth_stencil_state(), SharedStates.DepthTestWrite);
    EXPECT_EQ(device->bound_sampler_state(0), SharedStates.SamplerBilinearClamp);
    // The index buffer was the shared quad buffer while drawing.
    bool quads = false;
    for (const RecordedCall& c : backend_->CallsOf(Call::SetIndices))
        quads = quads || c.object == DynamicBuffers.QuadIndexBuffer->backend_buffer()->id();
    EXPECT_TRUE(quads);

    auto rows = [](const char* name) { return FindVertexShaderConstant(name)->values; };
    const float* corners = rows("CornerRelPos");
    EXPECT_EQ(corners[0], -15.0f);
    EXPECT_EQ(corners[5], 12.0f);
    EXPECT_EQ(corners[8], 15.0f);
    EXPECT_EQ(corners[13], 0.0f);
    const float* tex = rows("CornerTexCoords");
    EXPECT_EQ(tex[0], 0.25f);
    EXPECT_EQ(tex[1], 0.75f);
    const float* wind = rows("WindOffs");
    EXPECT_FLOAT_EQ(wind[0], 0.05f * std::sin(2.0f));
    EXPECT_FLOAT_EQ(wind[4 * 4 + 1], 0.05f * std::cos(2.0f + 3.14159265f / 2.0f));
    const float* clamp = rows("CarClampVals");
    EXPECT_EQ(clamp[0], 14.0f);
    EXPECT_EQ(clamp[1], 10.0f);
    EXPECT_EQ(clamp[2], 2.0f);
    EXPECT_EQ(clamp[3], -0.2f);
    const float* ahead = rows("CamZMinusCam");
    EXPECT_EQ(ahead[2], 100.0f - view_.position[2]);
    const float* right = rows("CameraRight");
    EXPECT_EQ(right[0], 1.0f);
    const float* amb = FindPixelShaderConstant("GrassAmb")->values;
    EXPECT_EQ(amb[3], 2.0f);  // the built-in "GrassAmb"
}

TEST_F(GrassDrawTest, NothingIsDrawnWithoutABufferOrALockOrWithTheGrassOff) {
    PlaceEntry(0, 2, 3, {10});
    backend_->FailNext(Call::LockBuffer);
    DrawGrass(view_, inputs_);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(Grass.FillCount, 0);
    // A ring without a current buffer.
    ReleaseAndClear(Grass.CurrentBuffer);
    DrawGrass(view_, inputs_);
    EXPECT_TRUE(Draws().empty());
    // The swap onto the missing buffer.
    std::swap(Grass.CurrentBuffer, Grass.SpareBuffer);
    DrawGrass(view_, inputs_);
    EXPECT_EQ(Draws().size(), 1u);
    DrawGrass(view_, inputs_);
    EXPECT_EQ(Draws().size(), 1u) << "the swap found no buffer";
    test::ReleasePassGrass();
    DrawGrass(view_, inputs_);
    EXPECT_EQ(Draws().size(), 1u);
}

TEST(GrassConstantsTest, TheCarBoxFrameAndTheWindRows) {
    Car car;
    // Turned 90 degrees about y: the car's side axis is world -z, its
    // forward axis world +x (columns of the rows below).
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::memcpy(car.Rot, turned, sizeof turned);
    car.Pos[0] = 100.0f;
    car.Pos[1] = 5.0f;
    car.Pos[2] = -40.0f;
    const float box[6] = {-10, 0, -20, 10, 8, 30};  // centre (0, 4, 5) in the car
    std::memcpy(car.Bounds, box, sizeof box);
    float m[12];
    float clamp[4];
    GrassCarConstants(car, m, clamp);
    auto frame = [&](float x, float y, float z, int row) {
        return m[row * 4] * x + m[row * 4 + 1] * y + m[row * 4 + 2] * z + m[row * 4 + 3];
    };
    // The box centre in the world: position + R c = (105, 9, -40).
    for (int row = 0; row < 3; ++row)
        EXPECT_FLOAT_EQ(frame(105.0f, 9.0f, -40.0f, row) + 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(frame(105.0f, 9.0f, -43.0f, 0), 3.0f) << "3 units along the side axis (-z)";
    EXPECT_FLOAT_EQ(frame(107.0f, 9.0f, -40.0f, 2), 2.0f) << "2 units ahead (+x)";
    EXPECT_EQ(clamp[0], 14.0f);
    EXPECT_EQ(clamp[1], 14.0f);
    EXPECT_EQ(clamp[2], 27.0f);
    EXPECT_EQ(clamp[3], -0.2f);
    GrassCarConstants(std::nullopt, m, clamp);
    EXPECT_EQ(clamp[3], 0.0f) << "no car flattens nothing";

    float rows[64];
    GrassWindRows(0.0f, rows);
    EXPECT_EQ(rows[0], 0.0f);
    EXPECT_EQ(rows[1], 0.05f);
    EXPECT_FLOAT_EQ(rows[8 * 4 + 1], -0.05f);
    EXPECT_EQ(rows[2], 0.0f);
    EXPECT_EQ(rows[3], 0.0f);
    // The replay's time while a replay plays.
    const RaceTimeState raceTime{3.0f};
    ReplayState replay;
    replay.ReplayTime = 7.0f;
    EXPECT_EQ(GrassWindTime(replay, raceTime), 3.0f);
    replay.ReplayPlaying = 1;
    EXPECT_EQ(GrassWindTime(replay, raceTime), 7.0f);
}

}  // namespace
}  // namespace bm
