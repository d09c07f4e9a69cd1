/*
 * Checks how the device gathers state changes and what CommitState then sends to a recording
 * backend. A test sets states through the device, may look at what is pending (state_mask,
 * stage_mask, apply_queue_length), commits, and reads the recorded calls or the backend's current
 * bindings. The fixture commits and clears the call list at the end of SetUp, so a test starts
 * with nothing pending and counts its own calls. Bindings hold uses on the objects they refer to,
 * so the use counts checked here show both ownership and binding.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "gfx/builtin_programs.h"
#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

using test::RecordingDeviceTest;

// Owns one use of each of its three textures. Tests borrow the pointers and bind them but never
// release them; TearDown gives the uses back.
class StateCacheTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        static const uint8_t texels[16] = {};
        // One row is two pixels of 4 bytes, so 8 bytes; two rows make the 16 bytes of texels.
        const TextureLevelData level{texels, 8, sizeof(texels)};
        for (Texture*& t : textures_) {
            t = device_->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
        }
        srgbTexture_ = device_->CreateTexture(2, 2, 1, kFormatA8R8G8B8 | kFormatSrgbBit,
                                              ResourceUsage::Immutable, &level, 0);
        // Sends whatever is still pending and then forgets the recorded calls, creation of the
        // textures included, so that counts in the tests start at zero.
        device_->CommitState();
        backend_->ClearCalls();
    }
    void TearDown() override {
        // The bindings hold uses of their own. Dropping them first lets the releases below be the
        // last ones, while the device still exists.
        device_->UnbindAll();
        for (Texture* t : textures_)
            RefCounted::Release(t);
        RefCounted::Release(srgbTexture_);
        RecordingDeviceTest::TearDown();
    }
    Texture* textures_[2] = {};
    Texture* srgbTexture_ = nullptr;
};

TEST_F(StateCacheTest, TextureRebindsBeforeADrawReachTheBackendOnce) {
    Texture* a = textures_[0];
    Texture* b = textures_[1];
    device_->SetTexture(3, a);
    device_->SetTexture(3, b);
    device_->SetTexture(3, a);
    // Stage 3 takes one place in the queue at the first call; the two rebinds replace the pending
    // texture without adding another entry.
    EXPECT_EQ(device_->apply_queue_length(), 1u);
    device_->CommitState();
    const auto binds = backend_->CallsOf(Call::SetTexture);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].object, a->base_texture()->id());
    EXPECT_EQ(binds[0].args[0], 3);
    EXPECT_EQ(a->UseCount(), 2);  // the binding holds one use
    // b was bound for a moment and is back at the fixture's single use, so replacing a pending
    // binding gives its use back at once.
    EXPECT_EQ(b->UseCount(), 1);

    // Binding what is bound sets nothing; stage 16 is ignored.
    backend_->ClearCalls();
    device_->SetTexture(3, a);
    device_->SetTexture(16, b);
    EXPECT_EQ(device_->stage_mask(), 0u);
    EXPECT_EQ(device_->apply_queue_length(), 0u);
    device_->CommitState();
    EXPECT_TRUE(backend_->calls().empty());
}

TEST_F(StateCacheTest, SrgbReadingFollowsTheTextureOnlyWhenItChanges) {
    device_->SetTexture(0, srgbTexture_);
    device_->CommitState();
    device_->SetTexture(0, textures_[0]);
    device_->CommitState();
    device_->SetTexture(0, textures_[1]);
    device_->CommitState();
    device_->SetTexture(0, nullptr);  // unbinding leaves the state alone
    device_->CommitState();
    std::vector<int64_t> values;
    for (const RecordedCall& c : backend_->CallsOf(Call::SetSamplerState)) {
        // Binding a texture may be recorded beside other sampler states, so the state type in
        // args[1] is filtered first; args[2] is the value set.
        if (c.args[1] == static_cast<int64_t>(SamplerStateType::SrgbTexture)) values.push_back(c.args[2]);
    }
    // The sRGB texture sets 1 and the first plain one sets 0. The second plain texture needs the
    // same 0 and the null needs none, so neither adds a value.
    EXPECT_EQ(values, (std::vector<int64_t>{1, 0}));
    // Each of the four commits still sends its own texture, the null included.
    EXPECT_EQ(backend_->Count(Call::SetTexture), 4u);
}

// Unlike a texture, a viewport is not compared with the one already set: setting the same value
// after a commit marks it and sends it again. Two calls before one commit still give one backend
// call.
TEST_F(StateCacheTest, ViewportIsMarkedEveryTimeAndSetOnce) {
    const Viewport v{1, 2, 30, 40, 0.0f, 1.0f};
    device_->SetViewport(v);
    device_->SetViewport(v);
    EXPECT_EQ(device_->state_mask() & dirty::kViewport, dirty::kViewport);
    device_->CommitState();
    ASSERT_EQ(backend_->Count(Call::SetViewport), 1u);
    EXPECT_EQ(backend_->viewport(), v);
    device_->SetViewport(v);
    device_->CommitState();
    // The call list was not cleared in between, so 2 is one call for each commit.
    EXPECT_EQ(backend_->Count(Call::SetViewport), 2u);
}

TEST_F(StateCacheTest, DepthBiasChangesOnlyWhenDifferent) {
    device_->SetDepthBias(0.0f);
    // Zero is already the current bias, so nothing is marked.
    EXPECT_EQ(device_->state_mask(), 0u);
    device_->SetDepthBias(0.25f);
    device_->SetDepthBias(0.5f);
    device_->CommitState();
    // The bias goes through 0.25 to 0.5 before the commit, and one call carries the last value.
    ASSERT_EQ(backend_->Count(Call::SetRenderState), 1u);
    // Render states are 32-bit words, so the float travels as its bit pattern: 0.5f is 0x3F000000.
    EXPECT_EQ(backend_->render_state(RenderState::DepthBias), std::bit_cast<uint32_t>(0.5f));
    // A value that is not a number is never equal.
    device_->SetDepthBias(std::numeric_limits<float>::quiet_NaN());
    device_->CommitState();
    // The first NaN has been committed, so the dirty bit seen below comes from this call alone,
    // although the same value is set again.
    device_->SetDepthBias(std::numeric_limits<float>::quiet_NaN());
    EXPECT_NE(device_->state_mask(), 0u);
}

// With a null declaration pending, the commit sends the vertex shader but no declaration, and the
// backend goes on using the textured layout from the first commit.
TEST_F(StateCacheTest, ShaderWithoutDeclarationLeavesTheDeclaration) {
    BuiltinPrograms programs;
    BuiltinShaderTable table = MakeBuiltinShaderTable(&programs);
    // CreateShaders gets no device as an argument. It is handed over in this global, which is set
    // just for the call.
    CurrentRenderDevice = device_;
    ASSERT_EQ(CreateShaders(table.table()), kShadersOk);
    CurrentRenderDevice = nullptr;
    device_->SetVertexDeclaration(programs.texturedLayout);
    device_->CommitState();
    const uint32_t declaration = backend_->bound_declaration();
    device_->SetVertexDeclaration(nullptr);
    device_->SetVertexShader(programs.coloredVertex);
    backend_->ClearCalls();
    device_->CommitState();
    EXPECT_EQ(backend_->Count(Call::SetVertexDeclaration), 0u);
    EXPECT_EQ(backend_->Count(Call::SetVertexShader), 1u);
    EXPECT_EQ(backend_->bound_declaration(), declaration);
    // The shader is unbound and the change committed before the table gives up its programs, so
    // the bindings do not refer to them any longer.
    device_->UnbindAll();
    device_->CommitState();
    ReleaseShaders(table.table());
}

TEST_F(StateCacheTest, UnboundSamplerStateLeavesTheStageStates) {
    SamplerDesc wrap;
    // Address mode 0 in the descriptor is recorded as Wrap.
    wrap.addressU = 0;
    SamplerState* state = device_->CreateSamplerState(wrap);
    device_->SetSamplerState(2, state);
    device_->CommitState();
    EXPECT_EQ(backend_->sampler_state(2, SamplerStateType::AddressU),
              static_cast<uint32_t>(AddressMode::Wrap));
    backend_->ClearCalls();
    // Null means that there is no block to apply. The commit therefore sends nothing for stage 2,
    // and the values of the last applied block remain in the backend.
    device_->SetSamplerState(2, nullptr);
    device_->CommitState();
    EXPECT_EQ(backend_->Count(Call::ApplyStateBlock), 0u);
    EXPECT_EQ(backend_->sampler_state(2, SamplerStateType::AddressU),
              static_cast<uint32_t>(AddressMode::Wrap));
    RefCounted::Release(state);
}

TEST_F(StateCacheTest, UnbindAllSetsEveryTextureAndStreamToNull) {
    VertexBuffer* buffer = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 64);
    device_->SetTexture(0, textures_[0]);
    device_->SetTexture(9, textures_[1]);
    device_->SetStreamSource(0, buffer, 16);
    device_->CommitState();
    backend_->ClearCalls();
    device_->UnbindAll();
    device_->CommitState();
    std::vector<int64_t> stages;
    // Two stages held a texture and just those are sent, in ascending order. Null is recorded as
    // object 0.
    for (const RecordedCall& c : backend_->CallsOf(Call::SetTexture)) {
        EXPECT_EQ(c.object, 0u);
        stages.push_back(c.args[0]);
    }
    EXPECT_EQ(stages, (std::vector<int64_t>{0, 9}));
    // Streams 1 to 15 start as {stream 0, null}: all 16 are set to null.
    const auto streams = backend_->CallsOf(Call::SetStreamSource);
    ASSERT_EQ(streams.size(), 16u);
    for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(streams[i].args[0], static_cast<int64_t>(i));
        EXPECT_EQ(streams[i].object, 0u);
    }
    // Nothing is left bound; the slot-0 target too.
    EXPECT_EQ(device_->render_target(0), nullptr);
    EXPECT_EQ(device_->bound_blend_state(), nullptr);
    // The use held by the stream binding is gone; the one left belongs to this test.
    EXPECT_EQ(buffer->UseCount(), 1);
    // A second round unbinds nothing more.
    backend_->ClearCalls();
    // The device now holds {null} for the 16 streams, so unbinding again finds no difference to
    // send.
    device_->UnbindAll();
    device_->CommitState();
    EXPECT_EQ(backend_->Count(Call::SetStreamSource), 0u);
    RefCounted::Release(buffer);
}

// The owners of a drawn buffer pair and texture let go of them; UnbindAll
// alone (no draw or commit after it) frees their backend objects, which the
// backend would otherwise keep as its last bindings.
TEST_F(StateCacheTest, UnbindAllLetsTheBackendFreeWhatWasLastDrawn) {
    // The fixture's own backend objects are already alive, so the checks below compare with this
    // count and not with zero.
    const int liveBefore = backend_->live_objects();
    static const uint8_t texels[16] = {};
    const TextureLevelData level{texels, 8, sizeof(texels)};
    Texture* texture = device_->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    VertexBuffer* vertices = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 64);
    IndexBuffer* indices = device_->CreateIndexBuffer(false, ResourceUsage::Dynamic, nullptr, 12);
    device_->SetTexture(2, texture);
    device_->SetStreamSource(0, vertices, 16);
    device_->SetIndexBuffer(indices);
    device_->CommitState();
    ASSERT_NE(backend_->bound_indices(), 0u);
    // From here on the device and backend bindings alone keep the three objects alive: one
    // texture, one vertex buffer and one index buffer.
    RefCounted::Release(texture);
    RefCounted::Release(vertices);
    RefCounted::Release(indices);
    EXPECT_EQ(backend_->live_objects(), liveBefore + 3) << "the bindings keep them";

    device_->UnbindAll();
    EXPECT_EQ(backend_->bound_indices(), 0u);
    EXPECT_EQ(backend_->bound_stream(0), 0u);
    EXPECT_EQ(backend_->bound_texture(2), 0u);
    EXPECT_EQ(backend_->live_objects(), liveBefore);
}

// The setters below run in a different order from the one the backend must see, so a commit that
// just replayed the calls would fail.
TEST_F(StateCacheTest, CommitAppliesInTheFixedOrder) {
    BuiltinPrograms programs;
    BuiltinShaderTable table = MakeBuiltinShaderTable(&programs);
    CurrentRenderDevice = device_;
    ASSERT_EQ(CreateShaders(table.table()), kShadersOk);
    CurrentRenderDevice = nullptr;
    VertexBuffer* buffer = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 64);
    backend_->ClearCalls();
    // Queued kinds first, in the order they are set ...
    device_->SetTexture(1, textures_[0]);
    device_->SetViewport(Viewport{0, 0, 8, 8, 0, 1});
    // ... then the unqueued ones.
    device_->SetPixelShader(programs.texturedPixel);
    device_->SetStreamSource(1, buffer, 20);
    device_->SetVertexDeclaration(programs.texturedLayout);
    device_->SetVertexShader(programs.texturedVertex);
    // Sixteen floats fill four constant registers of four floats each, hence the count 4 in the
    // call below.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetVertexShaderConstant(device_, "WorldViewProjMtx", m, 4);
    device_->CommitState();
    std::vector<Call> order;
    for (const RecordedCall& c : backend_->calls())
        order.push_back(c.call);
    // The unqueued kinds come out first, in an order that does not depend on the setters: vertex
    // shader constants, vertex shader, declaration, stream, pixel shader constants, pixel shader.
    // The queued texture and viewport follow in the order they were set. Adding a state kind to
    // the commit means choosing its place in this list.
    const std::vector<Call> expected = {Call::SetVertexShaderConstantF,
                                        Call::SetVertexShader,
                                        Call::SetVertexDeclaration,
                                        Call::SetStreamSource,
                                        Call::SetPixelShaderConstantF,
                                        Call::SetPixelShaderConstantB,
                                        Call::SetPixelShader,
                                        Call::SetTexture,
                                        Call::SetViewport};
    EXPECT_EQ(order, expected) << backend_->Dump();
    EXPECT_EQ(device_->state_mask(), 0u);
    EXPECT_EQ(device_->apply_queue_length(), 0u);
    device_->UnbindAll();
    device_->CommitState();
    RefCounted::Release(buffer);
    ReleaseShaders(table.table());
}

TEST_F(StateCacheTest, ColorWriteMaskIsSetAtOnce) {
    device_->SetColorWriteMask(kColorWriteRed | kColorWriteAlpha);
    // Red is bit 1 and alpha is bit 8, which make 9. The value is in the backend without a commit,
    // and no dirty bit is left behind.
    EXPECT_EQ(backend_->render_state(RenderState::ColorWriteEnable), 9u);
    EXPECT_EQ(device_->state_mask(), 0u);
}

// SetDepthSurface first commits what is pending and then marks the new surface. The pending
// texture is therefore sent by that call, while the surface itself waits for the next commit.
TEST_F(StateCacheTest, DepthSurfaceBindingCommitsFirst) {
    DepthSurface* depth = device_->CreateDepthSurface(64, 64, 0);
    device_->SetTexture(4, textures_[0]);
    device_->SetDepthSurface(depth);
    // The texture reached the backend before the depth surface was marked.
    EXPECT_EQ(backend_->Count(Call::SetTexture), 1u);
    EXPECT_EQ(backend_->Count(Call::SetDepthStencilSurface), 0u);
    device_->CommitState();
    EXPECT_EQ(backend_->bound_depth_surface(), depth->backend_surface()->id());
    DepthSurface* bound = device_->GetBoundDepthSurface();
    EXPECT_EQ(bound, depth);
    // Three uses: the one from creation, the one held by the binding, and the one
    // GetBoundDepthSurface added for its caller, which must release it.
    EXPECT_EQ(depth->UseCount(), 3);
    RefCounted::Release(bound);
    device_->SetDepthSurface(nullptr);
    RefCounted::Release(depth);
}

}  // namespace
}  // namespace bm
