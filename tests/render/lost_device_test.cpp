/*
 * Drives RecoverLostDevice on the recording backend with a lost, a resettable and a failed device,
 * and checks the result, the window messages pumped, the Reset calls and the flags left behind. A
 * test calls Start, sets the level with SetCooperativeLevel and then runs the recovery by hand. A
 * failed reset is followed on into ShutdownGraphics, since the message box appears there and not
 * in the recovery. The flags are globals, which the fixture clears before and after a test.
 */
#include "render/lost_device.h"

#include <gtest/gtest.h>

#include "render/dynamic_buffers.h"
#include "render/render_frame.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;

TEST_F(GraphicsTest, ALostDeviceMakesTheLoopWaitAndPump) {
    Start();
    backend_->SetCooperativeLevel(DeviceStatus::Lost);
    windows_.pumps = 0;
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Lost);
    EXPECT_EQ(windows_.pumps, 1);
    // Every pending message is handled, with the last key and character
    // cleared before each.
    windows_.pumps = 0;
    windows_.pendingMessages = 2;
    LastKeyCode = 65;
    TypedChar = 'a';
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Lost);
    // Two pending messages take three pumps: one for each message and a last one that finds the
    // queue empty.
    EXPECT_EQ(windows_.pumps, 3);
    EXPECT_EQ(LastKeyCode, 0);
    EXPECT_EQ(TypedChar, 0);
    EXPECT_EQ(backend_->Count(Call::Reset), 0u);
    EXPECT_FALSE(ExposureRestart);
    EXPECT_FALSE(QuitRequested);
}

TEST_F(GraphicsTest, ADeviceReadyToBeResetIsResetAndEverythingSharedStaysUsable) {
    Start();
    backend_->SetCooperativeLevel(DeviceStatus::NotReset);
    windows_.pumps = 0;
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Reset);
    EXPECT_EQ(windows_.pumps, 0);
    const auto resets = backend_->CallsOf(Call::Reset);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].args[0], 800);  // the current settings
    EXPECT_EQ(resets[0].args[1], 600);
    EXPECT_TRUE(ExposureRestart);
    EXPECT_FALSE(QuitRequested);
    EXPECT_FALSE(DeviceResetFailed);
    // The reset left the device usable, so a second recovery finds nothing to do.
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Ready);

    // The dynamic buffers were made anew by the reset and lock again.
    EXPECT_EQ(LockFlareVertices(1), 1);
    DynamicBuffers.FlareVertexBuffer->Unlock();
    BeginFrame();
    PresentFrame();
    EXPECT_EQ(Graphics.HeldBackBuffer, CurrentRenderDevice->back_buffer());
    ShutdownGraphics();
    EXPECT_TRUE(messages_.empty());
}

TEST_F(GraphicsTest, AFailedResetEndsTheGameAndTheShutdownSaysSorry) {
    Start();
    backend_->SetCooperativeLevel(DeviceStatus::NotReset);
    backend_->FailNext(Call::Reset);
    // The result is Reset even though the reset failed; callers learn of the failure from
    // DeviceResetFailed and QuitRequested.
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Reset);
    EXPECT_TRUE(QuitRequested);
    EXPECT_TRUE(DeviceResetFailed);
    EXPECT_TRUE(ExposureRestart);
    EXPECT_TRUE(messages_.empty());  // not before the shutdown

    ShutdownGraphics();
    EXPECT_EQ(CurrentRenderDevice, nullptr);
    EXPECT_EQ(messages_, std::vector<std::string>{"Sorry|ID3DDevice::Reset() failed !"});
}

TEST_F(GraphicsTest, WithoutADeviceThereIsNothingToRecover) {
    windows_.pumps = 0;
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Unavailable);
    Start();
    backend_->SetCooperativeLevel(DeviceStatus::Failed);
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Unavailable);
    EXPECT_EQ(windows_.pumps, 0);
    EXPECT_EQ(backend_->Count(Call::Reset), 0u);
}

}  // namespace
}  // namespace bm
