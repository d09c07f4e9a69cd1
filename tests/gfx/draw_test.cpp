/*
 * Drives a render device over a recording backend and checks the calls that reach it, without
 * drawing a real picture. The first group follows the render target stack: a push saves the
 * viewport and the written flag, and a pop resolves a written multisampled target before restoring
 * them. The second group covers clears, the draw calls and screenshots. State set on the device
 * reaches the backend at CommitState or at a draw, so checks of bound backend state come after one
 * of these.
 */
#include <gtest/gtest.h>

#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::RecordingDeviceTest;

// Keeps the targets a test makes and releases them after the device has let go of them, so the
// tests need no cleanup of their own for these.
class TargetStackTest : public RecordingDeviceTest {
protected:
    struct Made {
        Texture* texture;
        RenderTarget* target;
    };
    // With the default multisample value the texture has a separate multisampled surface, and
    // leaving the target shows up as a StretchRect from it. Tests pass 0 where a target should add
    // no resolves.
    Made Make(uint32_t size, uint32_t multisample = 2) {
        Texture* t = device_->CreateTexture(size, size, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget,
                                            nullptr, multisample);
        EXPECT_NE(t, nullptr);
        made_.push_back({t, t->GetRenderTargetSurface(0)});
        return made_.back();
    }
    // Unbinding comes first and is committed so that neither device nor backend still uses a
    // target when its references go. The base TearDown runs last because the steps before it need
    // device_.
    void TearDown() override {
        device_->UnbindAll();
        device_->CommitState();
        for (Made& m : made_) {
            RefCounted::Release(m.target);
            RefCounted::Release(m.texture);
        }
        RecordingDeviceTest::TearDown();
    }
    // Sources of the resolves so far.
    std::vector<uint32_t> Resolved() const { return ObjectsOf(Call::StretchRect); }
    std::vector<Made> made_;
};

TEST_F(TargetStackTest, NestedPushesResolveInnerFirstAndRestoreTheViewport) {
    Made a = Make(64);
    Made b = Make(32);
    // Offset and of a size that neither target has, so a viewport restored from the wrong entry
    // cannot pass for this one.
    const Viewport before{5, 6, 100, 80, 0.0f, 1.0f};
    device_->SetViewport(before);
    device_->PushRenderTarget(a.target);
    EXPECT_EQ(device_->GetViewport().width, 64u);
    // Marks A as written; without a write the later pop would have nothing to resolve.
    device_->ClearViewport(0, 0, 1.0f);
    device_->SetViewport(Viewport{4, 4, 8, 8, 0, 1});  // saved with A by the next push
    device_->PushRenderTarget(b.target);
    device_->ClearViewport(0, 0, 1.0f);
    // Forgets the calls made so far, so Resolved() lists just the pops below, in their order.
    backend_->ClearCalls();
    device_->PopRenderTarget();
    ASSERT_EQ(Resolved(), std::vector<uint32_t>{b.texture->multisampled_surface()->id()});
    // B was resolved with the viewport current at the pop: its own full size.
    EXPECT_EQ(backend_->CallsOf(Call::StretchRect)[0].args[0], 0);
    EXPECT_EQ(device_->GetViewport(), (Viewport{4, 4, 8, 8, 0, 1}));
    EXPECT_TRUE(device_->render_target_written());  // A's flag is back
    device_->PopRenderTarget();
    ASSERT_EQ(Resolved().size(), 2u);
    EXPECT_EQ(Resolved()[1], a.texture->multisampled_surface()->id());
    // A was resolved with the viewport at (4, 4): that rectangle only.
    EXPECT_EQ(backend_->CallsOf(Call::StretchRect)[1].args[1], 4);
    // The recorded rectangle holds edges, not a size: left 4 plus width 8 gives right 12.
    EXPECT_EQ(backend_->CallsOf(Call::StretchRect)[1].args[3], 12);
    EXPECT_EQ(device_->GetViewport(), before);
    EXPECT_EQ(device_->render_target(0), device_->back_buffer());
    device_->PopRenderTarget();  // the base entry stays
    EXPECT_EQ(device_->render_target(0), device_->back_buffer());
}

TEST_F(TargetStackTest, PushWithoutDrawingResolvesNothing) {
    Made a = Make(16);
    device_->ClearViewport(0, 0, 1.0f);  // the back buffer was written
    device_->PushRenderTarget(a.target);
    // The back buffer was written just before, so false here shows that the flag belongs to the
    // pushed entry and not to the device as a whole.
    EXPECT_FALSE(device_->render_target_written());
    device_->PopRenderTarget();
    EXPECT_TRUE(Resolved().empty());
    EXPECT_TRUE(device_->render_target_written());
    // A clear through Clear alone does not count as a write either.
    device_->PushRenderTarget(a.target);
    device_->Clear(device_->GetViewport(), 0, 0, 1.0f);
    device_->PopRenderTarget();
    EXPECT_TRUE(Resolved().empty());
}

TEST_F(TargetStackTest, EighthPushIsIgnored) {
    Made a = Make(8, 0);
    // The base entry is not counted in the depth, so seven pushes give 7 and fill the stack.
    for (int i = 0; i < 7; ++i)
        device_->PushRenderTarget(a.target);
    EXPECT_EQ(device_->render_target_depth(), 7u);
    // An ignored push must not take a reference either: no pop would match it and the target would
    // never be freed.
    const int32_t uses = a.target->UseCount();
    device_->PushRenderTarget(a.target);
    EXPECT_EQ(device_->render_target_depth(), 7u);
    EXPECT_EQ(a.target->UseCount(), uses);
    for (int i = 0; i < 7; ++i)
        device_->PopRenderTarget();
}

TEST_F(TargetStackTest, SetRenderTargetResolvesThePreviousTopAndSetsTheViewport) {
    Made a = Make(16);
    Made b = Make(8, 0);
    device_->SetRenderTarget(0, a.target);
    device_->ClearViewport(0, 0, 1.0f);
    // Neither target has this size, so the check after setting A again can tell a kept viewport
    // from one reset to 16 x 16.
    const Viewport small{1, 1, 2, 2, 0, 1};
    device_->SetViewport(small);
    // The same target again: no resolve, viewport kept.
    device_->SetRenderTarget(0, a.target);
    EXPECT_TRUE(Resolved().empty());
    EXPECT_EQ(device_->GetViewport(), small);
    // A was written and is now replaced without a pop, so this call has to resolve it. B has no
    // multisampling and adds no resolve later in the test.
    device_->SetRenderTarget(0, b.target);
    EXPECT_EQ(Resolved().size(), 1u);
    EXPECT_EQ(device_->GetViewport().width, 8u);
    // Slot 1 sets the viewport to its target too.
    device_->SetRenderTarget(1, a.target);
    EXPECT_EQ(device_->GetViewport().width, 16u);
    // The backend learns of the new binding here, so its state is read after the commit.
    device_->CommitState();
    EXPECT_EQ(backend_->bound_render_target(1), a.target->backend_surface()->id());
    device_->SetRenderTarget(1, nullptr);
    device_->SetRenderTarget(4, a.target);  // out of range: ignored
    device_->CommitState();
    EXPECT_EQ(backend_->bound_render_target(1), 0u);
    // Binding an sRGB view sets sRGB writing with it.
    RenderTarget* srgb = b.target->GetSrgbView();
    device_->SetRenderTarget(0, srgb);
    device_->CommitState();
    EXPECT_EQ(backend_->render_state(RenderState::SrgbWriteEnable), 1u);
    RenderTarget* bound = device_->GetBoundRenderTarget();
    EXPECT_EQ(bound, srgb);
    // GetBoundRenderTarget hands out a reference that the caller must release.
    RefCounted::Release(bound);
    device_->SetRenderTarget(0, nullptr);
    RefCounted::Release(srgb);
}

TEST_F(TargetStackTest, ResolveRenderTargetOnTheCurrentDevice) {
    Made a = Make(16);
    device_->PushRenderTarget(a.target);
    device_->ClearViewport(0, 0, 1.0f);
    // ResolveRenderTarget takes no device and works on this global. It is set back to null so that
    // no later test finds a pointer to a device that is gone.
    CurrentRenderDevice = device_;
    ResolveRenderTarget();
    CurrentRenderDevice = nullptr;
    EXPECT_EQ(Resolved().size(), 1u);
    // The resolve clears the written flag, which is why the pop below does not resolve the same
    // picture a second time.
    EXPECT_FALSE(device_->render_target_written());
    device_->PopRenderTarget();
    EXPECT_EQ(Resolved().size(), 1u);
}

TEST_F(RecordingDeviceTest, ClearsAndDrawsOpenTheSceneAndMarkTheTarget) {
    device_->ClearViewport(4, 0xFF112233u, 0.5f);
    auto clears = backend_->CallsOf(Call::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[1], kClearTarget | kClearZBuffer);
    EXPECT_EQ(clears[0].args[2], 0xFF112233);
    EXPECT_EQ(clears[0].args[6], 800);  // right edge of the viewport
    EXPECT_EQ(clears[0].floats[0], 0.5f);
    EXPECT_EQ(backend_->Count(Call::BeginScene), 1u);
    // The clear kind selects the buffers: 4 gave colour and depth above, 5 gives depth and
    // stencil, and 9 selects none.
    EXPECT_EQ(ClearFlagsOfKind(5), kClearZBuffer | kClearStencil);
    EXPECT_EQ(ClearFlagsOfKind(9), 0u);

    device_->DrawIndexed(-3, 12, 7, 2, 40);
    auto draws = backend_->CallsOf(Call::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    // The backend takes the values in Direct3D's order: base vertex -3, lowest index 2, 40
    // vertices, start index 12, 7 primitives.
    EXPECT_EQ(draws[0].args, (std::array<int64_t, 8>{static_cast<int64_t>(PrimitiveType::TriangleList), -3, 2,
                                                     40, 12, 7, 0, 0}));
    // Still one: the clear had already opened the scene, and the draw joins it.
    EXPECT_EQ(backend_->Count(Call::BeginScene), 1u);
}

TEST_F(RecordingDeviceTest, UserPointerDrawsLeaveStreamZeroUnset) {
    VertexBuffer* buffer = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 64);
    IndexBuffer* indices = device_->CreateIndexBuffer(false, ResourceUsage::Dynamic, nullptr, 64);
    device_->SetStreamSource(0, buffer, 16);
    device_->SetIndexBuffer(indices);
    // Puts the real buffers into the backend first, so that the draw from memory has a binding to
    // replace.
    device_->CommitState();
    const float vertices[12] = {};
    CurrentRenderDevice = device_;
    // One triangle with a stride of 12 bytes reads three vertices, 36 of the 48 bytes in the
    // array.
    DrawUserPrimitives(2, 1, vertices, 12);
    CurrentRenderDevice = nullptr;
    // Direct3D 9 leaves stream 0 unset after a draw from user memory. The device must forget its
    // buffer as well, or setting the same buffer again could be skipped as no change.
    EXPECT_EQ(device_->bound_stream(0), nullptr);
    auto up = backend_->CallsOf(Call::DrawPrimitiveUP);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].args[0], static_cast<int64_t>(PrimitiveType::TriangleFan));
    backend_->ClearCalls();
    device_->CommitState();
    auto streams = backend_->CallsOf(Call::SetStreamSource);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].object, 0u);

    // The indexed form also unbinds the index buffer.
    device_->SetStreamSource(0, buffer, 16);
    const uint16_t index[3] = {0, 1, 2};
    device_->DrawIndexedUserPrimitives(1, index, vertices, 12, 3);
    EXPECT_EQ(device_->bound_index_buffer(), nullptr);
    EXPECT_EQ(device_->bound_stream(0), nullptr);
    EXPECT_EQ(backend_->CallsOf(Call::DrawIndexedPrimitiveUP)[0].args[2], 3);
    device_->CommitState();
    EXPECT_EQ(backend_->bound_indices(), 0u);
    RefCounted::Release(buffer);
    RefCounted::Release(indices);
}

TEST_F(RecordingDeviceTest, PointSpritesSwitchSpriteCoordinatesAroundTheDraw) {
    device_->DrawPointSprites(5, 9);
    // Keeps just the draw and the sprite switch out of all recorded calls, since their order is
    // what matters here.
    std::vector<std::string> order;
    for (const RecordedCall& c : backend_->calls()) {
        if (c.call == Call::DrawPrimitive) order.push_back("draw");
        if (c.call == Call::SetRenderState &&
            c.args[0] == static_cast<int64_t>(RenderState::PointSpriteEnable)) {
            order.push_back(c.args[1] != 0 ? "on" : "off");
        }
    }
    // The switch has to go off after the draw, or later draws would inherit sprite coordinates.
    EXPECT_EQ(order, (std::vector<std::string>{"on", "draw", "off"}));
    EXPECT_EQ(backend_->CallsOf(Call::DrawPrimitive)[0].args[1], 5);
    // The arguments arrive as start vertex 5 and primitive count 9.
    EXPECT_EQ(backend_->CallsOf(Call::DrawPrimitive)[0].args[2], 9);
    EXPECT_TRUE(device_->render_target_written());
}

TEST_F(RecordingDeviceTest, ScreenshotFailsAtEachStep) {
    test::TempDir dir;
    const std::string path = dir / "Shot.BMP";
    EXPECT_TRUE(device_->SaveScreenshot(path));
    auto plain = backend_->CallsOf(Call::CreateOffscreenPlainSurface);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].args[0], 800);
    EXPECT_EQ(plain[0].args[2], static_cast<int64_t>(D3DFormat::A8R8G8B8));
    // Goes through the three steps in the order a screenshot takes them, so in each pass the steps
    // before the failing one succeed and SaveScreenshot has to report that one.
    for (Call call : {Call::CreateOffscreenPlainSurface, Call::GetFrontBufferData, Call::SaveSurfaceToBmp}) {
        backend_->FailNext(call);
        EXPECT_FALSE(device_->SaveScreenshot(path)) << CallName(call);
    }
    // A path outside the game's folders is refused.
    EXPECT_FALSE(device_->SaveScreenshot("../outside.bmp"));
}

}  // namespace
}  // namespace bm
