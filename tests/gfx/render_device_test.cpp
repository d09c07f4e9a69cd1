/*
 * Drives the render device against a recording backend, which notes the calls it gets and can be
 * told to fail one or to change its answers. The creation tests build a device themselves, while
 * the others use the fixture, whose record is cleared once the device exists. Together they fix
 * how settings become present parameters, in which order a reset loses and remakes resources, what
 * a present does to the back buffer wrappers, how format checks become a bit mask, and that
 * resources may outlive their device.
 */
#include <gtest/gtest.h>

#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

using test::ProbeResource;
using test::RecordingDeviceTest;
using test::TestSettings;

TEST(RenderDeviceCreate, BuildsPresentParametersFromTheSettings) {
    auto backend = std::make_unique<RecordingBackend>();
    // The device takes over the backend, so a plain pointer is kept for looking at the record
    // later. It must not be used after the device is released.
    RecordingBackend* rec = backend.get();
    DisplaySettings settings = TestSettings(1024, 768);
    settings.fullscreen = 1;
    settings.waitForVerticalSync = 1;
    settings.autoDepthFormat = 0x7777;  // not in the table
    RenderDevice* device = RenderDevice::Create(settings, std::move(backend));
    ASSERT_NE(device, nullptr);
    const PresentParameters& p = device->present_parameters();
    EXPECT_EQ(p.backBufferWidth, 1024u);
    EXPECT_EQ(p.backBufferHeight, 768u);
    EXPECT_EQ(p.backBufferFormat, D3DFormat::A8R8G8B8);
    EXPECT_FALSE(p.windowed);
    EXPECT_EQ(p.presentationInterval, PresentInterval::Default);
    // An automatic depth code outside the table still asks for a depth
    // surface, of no format.
    EXPECT_TRUE(p.enableAutoDepthStencil);
    EXPECT_EQ(p.autoDepthStencilFormat, D3DFormat::Unknown);
    EXPECT_EQ(rec->present_parameters(), p);
    // Two kinds of format code meet here: the present parameters hold a D3DFormat, while the
    // device answers with its own code.
    EXPECT_EQ(device->back_buffer_format(), kFormatA8R8G8B8);
    RefCounted::Release(device);
}

TEST(RenderDeviceCreate, FailsWithoutBackendOrDevice) {
    EXPECT_EQ(RenderDevice::Create(TestSettings(), nullptr), nullptr);
    auto backend = std::make_unique<RecordingBackend>();
    // The failure has to be set before the move, since the pointer is empty afterwards.
    backend->FailNext(Call::CreateDevice);
    EXPECT_EQ(RenderDevice::Create(TestSettings(), std::move(backend)), nullptr);
}

TEST(RenderDeviceCreate, SetsUpStagesPointScalingAndDefaults) {
    auto backend = std::make_unique<RecordingBackend>();
    RecordingBackend* rec = backend.get();
    RenderDevice* device = RenderDevice::Create(TestSettings(), std::move(backend));
    ASSERT_NE(device, nullptr);

    // sRGB reading off on all 16 stages, then the point-sprite sequence.
    int srgbStages = 0;
    for (const RecordedCall& c : rec->CallsOf(Call::SetSamplerState)) {
        // args[1] is the kind of sampler state. Calls recorded inside a state block are left out,
        // so that only those set directly on the device count towards the 16.
        if (!c.inStateBlock && c.args[1] == static_cast<int64_t>(SamplerStateType::SrgbTexture)) ++srgbStages;
    }
    EXPECT_EQ(srgbStages, 16);
    std::vector<std::pair<int64_t, int64_t>> points;
    for (const RecordedCall& c : rec->CallsOf(Call::SetRenderState)) {
        if (c.args[0] == static_cast<int64_t>(RenderState::PointSpriteEnable) ||
            c.args[0] == static_cast<int64_t>(RenderState::PointScaleEnable)) {
            points.emplace_back(c.args[0], c.args[1]);
        }
    }
    const auto sprite = static_cast<int64_t>(RenderState::PointSpriteEnable);
    const auto scale = static_cast<int64_t>(RenderState::PointScaleEnable);
    // The order counts as well as the values: sprites on, scaling on, sprites off again, which
    // leaves only scaling switched on.
    EXPECT_EQ(points, (std::vector<std::pair<int64_t, int64_t>>{{sprite, 1}, {scale, 1}, {sprite, 0}}));

    // Default samplers on stages 0 to 14 only.
    for (uint32_t stage = 0; stage < 15; ++stage) {
        EXPECT_EQ(device->bound_sampler_state(stage), device->default_sampler_state()) << stage;
    }
    EXPECT_EQ(device->bound_sampler_state(15), nullptr);
    EXPECT_EQ(device->bound_blend_state(), device->default_blend_state());
    EXPECT_EQ(device->render_target(0), device->back_buffer());
    EXPECT_EQ(device->default_depth_surface(), nullptr);  // no automatic depth surface
    // Depth bias, fog off and fog colour are set at once.
    EXPECT_EQ(rec->render_state(RenderState::FogEnable), 0u);
    RefCounted::Release(device);
}

TEST_F(RecordingDeviceTest, DeviceStateFollowsTheCooperativeLevel) {
    const std::pair<DeviceStatus, int> table[] = {{DeviceStatus::Ok, kDeviceReady},
                                                  {DeviceStatus::Lost, kDeviceLost},
                                                  {DeviceStatus::NotReset, kDeviceNotReset},
                                                  {DeviceStatus::Failed, kDeviceFailed}};
    for (const auto& [status, state] : table) {
        backend_->SetCooperativeLevel(status);
        EXPECT_EQ(device_->GetDeviceState(), state);
    }
    // The last table row left the backend at Failed, so that is the state expected with a current
    // device. The free function gives the same value when there is none.
    CurrentRenderDevice = device_;
    EXPECT_EQ(GetDeviceState(), kDeviceFailed);
    // The global has to be cleared before the fixture releases the device, or it would point at a
    // deleted object.
    CurrentRenderDevice = nullptr;
    EXPECT_EQ(GetDeviceState(), kDeviceFailed);
}

TEST_F(RecordingDeviceTest, ResetWithoutSettingsReusesTheParametersAndWithSettingsRebuildsThem) {
    // With no settings given, the 800 x 600 of the fixture has to come back unchanged.
    ASSERT_TRUE(device_->Reset(nullptr));
    auto resets = backend_->CallsOf(Call::Reset);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].args[0], 800);
    EXPECT_EQ(resets[0].args[1], 600);

    DisplaySettings bigger = TestSettings(1280, 720);
    bigger.fullscreen = 1;
    ASSERT_TRUE(device_->Reset(&bigger));
    resets = backend_->CallsOf(Call::Reset);
    // The record was not cleared in between, so the second reset is at index 1. Its args 0 to 2
    // are width, height and the windowed flag.
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[1].args[0], 1280);
    EXPECT_EQ(resets[1].args[2], 0);  // not windowed
    // A reset with another size has to reach the back buffer wrapper and the viewport too, not
    // only the backend.
    EXPECT_EQ(device_->back_buffer()->width(), 1280);
    EXPECT_EQ(device_->GetViewport().width, 1280u);
}

TEST_F(RecordingDeviceTest, ResetWalksEveryResourceEvenAfterOneFails) {
    auto* first = new ProbeResource(device_);
    // Stands between two willing probes, so that the walk has something left to visit after the
    // failure.
    auto* failing = new ProbeResource(device_, false);
    auto* last = new ProbeResource(device_);
    RenderTarget* backBufferBefore = device_->back_buffer();

    EXPECT_FALSE(device_->Reset(nullptr));
    // Each probe got both calls exactly once: a failing resource decides the result of Reset but
    // does not end the walk.
    for (ProbeResource* r : {first, failing, last}) {
        EXPECT_EQ(r->lost, 1);
        EXPECT_EQ(r->reset, 1);
    }
    // The back-buffer wrappers are not remade after a failed reset.
    EXPECT_EQ(device_->back_buffer(), backBufferBefore);
    // Slot 0 holds no target until the next present.
    EXPECT_EQ(device_->render_target(0), nullptr);
    for (ProbeResource* r : {first, failing, last})
        RefCounted::Release(r);
}

TEST_F(RecordingDeviceTest, FailedBackendResetLeavesTheResourcesLost) {
    auto* probe = new ProbeResource(device_);
    backend_->FailNext(Call::Reset);
    EXPECT_FALSE(device_->Reset(nullptr));
    // The backend's own reset lies between the two walks. The resources have been told of the loss
    // by then, and when it fails they are not asked to come back.
    EXPECT_EQ(probe->lost, 1);
    EXPECT_EQ(probe->reset, 0);
    RefCounted::Release(probe);
}

TEST_F(RecordingDeviceTest, ResetRecreatesLostKindsInCreationOrder) {
    // The order of creation matters in this test: target texture, its surface view, dynamic
    // buffer, immutable texture.
    Texture* target =
        device_->CreateTexture(64, 64, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    ASSERT_NE(target, nullptr);
    RenderTarget* view = target->GetRenderTargetSurface(0);
    ASSERT_NE(view, nullptr);
    VertexBuffer* dynamic = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 256);
    const uint8_t pixels[16 * 4] = {};
    // Four pixels of 4 bytes make a row pitch of 16, and four rows make 64 bytes.
    TextureLevelData level{pixels, 16, sizeof(pixels)};
    Texture* immutable =
        device_->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    ASSERT_NE(immutable, nullptr);
    // The id names the backend's object, so the same id after the reset means that the texture was
    // kept and not made again.
    const uint32_t immutableId = immutable->base_texture()->id();
    // Without this the search below would find the creation calls made above instead of those of
    // the reset.
    backend_->ClearCalls();

    ASSERT_TRUE(device_->Reset(nullptr));
    // The texture comes back before the view that was made from it.
    const auto calls = backend_->calls();
    // The size of the record stands for "not found". It also lets the loop keep only the first
    // call of each kind, as an index once set no longer equals it.
    size_t createTexture = calls.size(), getSurface = calls.size(), createBuffer = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].call == Call::CreateTexture && createTexture == calls.size()) createTexture = i;
        if (calls[i].call == Call::GetSurfaceLevel && getSurface == calls.size()) getSurface = i;
        if (calls[i].call == Call::CreateVertexBuffer && createBuffer == calls.size()) createBuffer = i;
    }
    ASSERT_LT(createTexture, calls.size());
    EXPECT_LT(createTexture, getSurface);
    EXPECT_LT(getSurface, createBuffer);
    ASSERT_TRUE(dynamic->backend_buffer());
    // The buffer is made again with the size it was first asked for.
    EXPECT_EQ(backend_->CallsOf(Call::CreateVertexBuffer)[0].args[0], 256);
    EXPECT_EQ(backend_->Count(Call::CreateTexture), 1u);  // the immutable texture is kept
    EXPECT_EQ(immutable->base_texture()->id(), immutableId);
    // The caller's view object stays the same across the reset and holds a backend surface again.
    EXPECT_NE(view->backend_surface(), nullptr);

    RefCounted::Release(view);
    RefCounted::Release(target);
    RefCounted::Release(dynamic);
    RefCounted::Release(immutable);
}

TEST_F(RecordingDeviceTest, PresentMakesNewBackBufferWrappers) {
    RenderTarget* before = device_->back_buffer();
    // The extra use keeps the old wrapper alive. Otherwise a new one could be given the same
    // address, and the comparison below would mean nothing.
    before->AddRef();
    device_->ClearViewport(0, 0, 1.0f);
    device_->Present();
    EXPECT_NE(device_->back_buffer(), before);
    EXPECT_EQ(device_->render_target(0), device_->back_buffer());
    EXPECT_EQ(before->UseCount(), 1);  // only the caller's use is left
    // The clear and the present share one scene, which is begun once, ended once and no longer
    // open afterwards.
    EXPECT_EQ(backend_->Count(Call::BeginScene), 1u);
    EXPECT_EQ(backend_->Count(Call::EndScene), 1u);
    EXPECT_EQ(backend_->Count(Call::Present), 1u);
    EXPECT_FALSE(device_->scene_open());
    RefCounted::Release(before);
}

TEST_F(RecordingDeviceTest, PresentDoesNotResolveAMultisampledTargetLeftOnSlotZero) {
    // The last argument, 2 here and 0 for the textures of the other tests, makes this one
    // multisampled.
    Texture* texture =
        device_->CreateTexture(64, 64, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 2);
    ASSERT_NE(texture, nullptr);
    RenderTarget* target = texture->GetRenderTargetSurface(0);
    device_->SetRenderTarget(0, target);
    device_->ClearViewport(0, 0xFF00FF00u, 1.0f);
    // The target has to count as written before the present, or the absence of a resolve would
    // prove nothing.
    ASSERT_TRUE(device_->render_target_written());
    device_->Present();
    // A resolve would show up in the record as a StretchRect.
    EXPECT_EQ(backend_->Count(Call::StretchRect), 0u);
    RefCounted::Release(target);
    RefCounted::Release(texture);
}

TEST_F(RecordingDeviceTest, FormatCapsFollowTheFormatChecks) {
    // A8R8G8B8: texture, filter, target, blending, 2 and 4 samples.
    EXPECT_EQ(device_->FormatCaps(kFormatA8R8G8B8), 0x3Fu);
    // The mask grows from six bits (0x3F) to eight (0xFF) when the backend allows 8 samples
    // instead of 4.
    backend_->SetMaxSamples(8);
    EXPECT_EQ(device_->FormatCaps(kFormatA8R8G8B8), 0xFFu);
    EXPECT_EQ(device_->FormatCaps(kFormatA8R8G8B8 | kFormatSrgbBit), 0xFFu);
    // Not even a texture, or an unknown code.
    EXPECT_EQ(device_->FormatCaps(0x55), 0u);
    // L8 is a filterable texture but no target.
    EXPECT_EQ(device_->FormatCaps(kFormatL8), 0x3u);
    // An sRGB code that cannot be read as sRGB answers 0 though the plain
    // format works; one that cannot be written as sRGB loses the target bits.
    EXPECT_EQ(device_->FormatCaps(kFormatL8 | kFormatSrgbBit), 0u);
    // The format can be read as sRGB but not written as such. Texture and filter remain, 0x1 + 0x2
    // = 0x3, and the target bit goes although kRenderTarget is set.
    backend_->SetFormatSupport(D3DFormat::R5G6B5, RecordingBackend::kSupportTexture | usage::kQueryFilter |
                                                      usage::kRenderTarget | usage::kQuerySrgbRead);
    EXPECT_EQ(device_->FormatCaps(kFormatR5G6B5 | kFormatSrgbBit), 0x3u);
}

TEST_F(RecordingDeviceTest, FormatCapsUseTheBackBufferFormatWithoutADisplayMode) {
    backend_->SetDisplayModeAvailable(false);
    device_->FormatCaps(kFormatA8R8G8B8);
    auto checks = backend_->CallsOf(Call::CheckDeviceFormat);
    ASSERT_FALSE(checks.empty());
    // args[0] is the display format that the check is made against. Without a display mode the
    // back buffer's A8R8G8B8 takes its place; with one, it is the X8R8G8B8 expected below.
    EXPECT_EQ(checks[0].args[0], static_cast<int64_t>(D3DFormat::A8R8G8B8));
    backend_->SetDisplayModeAvailable(true);
    // Cleared so that index 0 is the first check of the second query.
    backend_->ClearCalls();
    device_->FormatCaps(kFormatA8R8G8B8);
    EXPECT_EQ(backend_->CallsOf(Call::CheckDeviceFormat)[0].args[0],
              static_cast<int64_t>(D3DFormat::X8R8G8B8));
}

TEST(RenderDeviceTeardown, ResourcesOutlivingTheDeviceCanStillBeReleased) {
    auto backend = std::make_unique<RecordingBackend>();
    RenderDevice* device = RenderDevice::Create(TestSettings(), std::move(backend));
    ASSERT_NE(device, nullptr);
    const uint8_t pixels[4 * 4 * 4] = {};
    TextureLevelData level{pixels, 16, sizeof(pixels)};
    Texture* texture = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    BlendState* blend = device->CreateBlendState(BlendDesc{});
    // The device goes before its resources here, the reverse of the usual order. It has to clear
    // their device pointer, because the releases below run when it no longer exists.
    RefCounted::Release(device);
    EXPECT_EQ(texture->device(), nullptr);
    RefCounted::Release(texture);
    RefCounted::Release(blend);
}

}  // namespace
}  // namespace bm
