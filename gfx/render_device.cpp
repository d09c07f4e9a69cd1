/*
 * Carries the device from creation through presenting and resetting to teardown, and answers what
 * a format can do. Create builds the present parameters from the settings, opens the backend with
 * them and lets Init bind the default targets and state objects. The back buffer and automatic
 * depth surface are wrapped as ordinary resources, and Present replaces those wrappers every
 * frame. Reset and Teardown both drop the bindings first and then walk the linked list of
 * registered resources under the registry lock.
 */
#include "gfx/render_device.h"

#include <bit>
#include <cstring>

namespace bm {

// Create does not set this pointer and the destructor does not clear it; whoever owns the device
// does both.
RenderDevice* CurrentRenderDevice = nullptr;

RenderDeviceBase::RenderDeviceBase()
    : vertexConstants_(std::make_unique<ShaderConstantTable>()),
      pixelConstants_(std::make_unique<ShaderConstantTable>()) {}

RenderDeviceBase::~RenderDeviceBase() = default;

RenderDevice::RenderDevice() = default;

RenderDevice* RenderDevice::Create(const DisplaySettings& settings, std::unique_ptr<RenderBackend> backend) {
    if (!backend) return nullptr;
    auto* device = new RenderDevice();
    device->settings_ = settings;
    device->backend_ = std::move(backend);
    device->BuildPresentParameters();
    if (!device->backend_->CreateDevice(device->presentParams_)) {
        // With the backend gone, the Teardown run by the destructor skips UnbindAll and
        // CommitState, which would need a working device.
        device->backend_.reset();
        RefCounted::Release(device);
        return nullptr;
    }
    RenderBackend* backendPtr = device->backend_.get();
    // Puts the backend and srgbStageCache_ in the same known state, so the cache is truthful from
    // the first sampler change on.
    for (uint32_t stage = 0; stage < 16; ++stage) {
        backendPtr->SetSamplerState(stage, SamplerStateType::SrgbTexture, 0);
        device->srgbStageCache_[stage] = 0;
    }
    // Point scaling stays on for every later point draw.
    backendPtr->SetRenderState(RenderState::PointSpriteEnable, 1);
    backendPtr->SetRenderState(RenderState::PointScaleEnable, 1);
    backendPtr->SetRenderState(RenderState::PointSpriteEnable, 0);
    device->Init();
    return device;
}

// Runs ahead of the base destructor, so the registry lock and links that Teardown uses still
// exist.
RenderDevice::~RenderDevice() {
    Teardown();
}

void RenderDevice::Teardown() {
    // These drop only the device's own uses. An object that is also bound lives on until UnbindAll
    // gives up the binding's use.
    ReleaseAndClear(defaultBlend_);
    ReleaseAndClear(defaultDepthStencil_);
    ReleaseAndClear(defaultRasterizer_);
    ReleaseAndClear(defaultSampler_);
    ReleaseAndClear(backBuffer_);
    ReleaseAndClear(defaultDepth_);
    if (backend_) {
        UnbindAll();
        CommitState();
    }
    backend_.reset();
    // Resources still alive are left as they are, but detached: releasing
    // them later must not reach this device (state objects among them no
    // longer look for their cache entries).
    std::lock_guard lock(registryMutex_);
    DeviceResourceLink* link = firstLink_;
    while (link != nullptr) {
        // Read before the link is cleared below, or the walk would end after the first resource.
        DeviceResourceLink* next = link->next;
        link->registered = false;
        link->next = nullptr;
        link->previous = nullptr;
        link->device = nullptr;
        link->owner->device_ = nullptr;
        link = next;
    }
    firstLink_ = nullptr;
    lastLink_ = nullptr;
    registeredCount_ = 0;
}

void RenderDevice::BuildPresentParameters() {
    // The sRGB choice lives only in this format code, from which MakeBackBufferTarget sets the
    // wrapper's srgb_ flag. The present parameters ask for plain A8R8G8B8 either way.
    backBufferFormat_ = settings_.srgbBackBuffer != 0 ? (kFormatA8R8G8B8 | kFormatSrgbBit) : kFormatA8R8G8B8;
    PresentParameters p;
    p.backBufferWidth = settings_.width;
    p.backBufferHeight = settings_.height;
    p.backBufferFormat = D3DFormat::A8R8G8B8;
    p.backBufferCount = 0;
    p.multiSampleType = MultisampleSamples(settings_.multisampleIndex);
    p.multiSampleQuality = 0;
    p.swapEffectDiscard = true;
    p.windowed = settings_.fullscreen == 0;
    p.enableAutoDepthStencil = settings_.autoDepthFormat != 0;
    p.autoDepthStencilFormat =
        settings_.autoDepthFormat != 0 ? LookupD3DFormat(settings_.autoDepthFormat) : D3DFormat::Unknown;
    p.flags = 0;
    p.fullScreenRefreshRate = 0;
    p.presentationInterval =
        settings_.waitForVerticalSync != 0 ? PresentInterval::Default : PresentInterval::Immediate;
    // Kept as a member because Reset without settings passes the same parameters again, and
    // FormatCaps reads the format and windowed flag from it.
    presentParams_ = p;
}

void RenderDevice::Init() {
    AcquireBackBuffers();
    SetRenderTarget(0, backBuffer_);
    SetDepthSurface(defaultDepth_);

    // The state caches hold no uses, so the one kept in each default member is what keeps these
    // objects alive while nothing binds them.
    defaultBlend_ = CreateBlendState(BlendDesc{});
    defaultDepthStencil_ = CreateDepthStencilState(DepthStencilDesc{});
    defaultRasterizer_ = CreateRasterizerState(RasterizerDesc{});
    defaultSampler_ = CreateSamplerState(SamplerDesc{});

    SetBlendState(defaultBlend_);
    SetDepthStencilState(defaultDepthStencil_);
    SetRasterizerState(defaultRasterizer_);
    for (uint32_t stage = 0; stage < 15; ++stage)
        SetSamplerState(stage, defaultSampler_);

    // Render states are passed as 32-bit integers, so the float travels as its bit pattern: 1.0f
    // would be sent as 0x3F800000, not as 1.
    backend_->SetRenderState(RenderState::DepthBias, std::bit_cast<uint32_t>(depthBias_));
    backend_->SetRenderState(RenderState::FogEnable, 0);
    backend_->SetRenderState(RenderState::FogColor, 0);
}

int RenderDevice::GetDeviceState() {
    switch (backend_->TestCooperativeLevel()) {
        case DeviceStatus::Ok:
            return kDeviceReady;
        case DeviceStatus::Lost:
            return kDeviceLost;
        case DeviceStatus::NotReset:
            return kDeviceNotReset;
        case DeviceStatus::Failed:
            // Leaves the switch for the shared return below, which also covers a value outside the
            // enumerators.
            break;
    }
    return kDeviceFailed;
}

// The order matters: bindings go first so that they keep no backend object alive, then each
// resource lets go of its own, and only then is the backend reset. If the backend refuses, the
// resources stay released and the new settings are already stored, so a later attempt may pass
// null.
bool RenderDevice::Reset(const DisplaySettings* settings) {
    UnbindAll();
    {
        std::lock_guard lock(registryMutex_);
        // The step to link->next comes after the callback, so OnDeviceLost must not unregister its
        // own resource. The lock is recursive, so a callback may take it again on this thread.
        for (DeviceResourceLink* link = firstLink_; link != nullptr; link = link->next)
            link->owner->OnDeviceLost();
    }
    if (settings != nullptr) {
        settings_ = *settings;
        BuildPresentParameters();
    }
    if (!backend_->Reset(presentParams_)) return false;
    bool result = true;
    {
        std::lock_guard lock(registryMutex_);
        for (DeviceResourceLink* link = firstLink_; link != nullptr; link = link->next) {
            // One failure does not end the loop; the remaining resources still get their chance to
            // come back.
            if (!link->owner->OnDeviceReset()) result = false;
        }
    }
    if (result) AcquireBackBuffers();
    CommitState();
    return result;
}

void RenderDevice::Present() {
    CommitState();
    // The back buffer has nothing to resolve: a multisampled target still on
    // slot 0 is replaced without a resolve.
    renderTargetWritten_ = 0;
    SetRenderTarget(0, backBuffer_);
    SetDepthSurface(defaultDepth_);
    // Hands over the switch to the back buffer before the scene is closed and the picture
    // presented.
    CommitState();
    if (sceneOpen_ != 0) {
        backend_->EndScene();
        sceneOpen_ = 0;
    }
    backend_->Present();
    AcquireBackBuffers();
    // Until this call the slot still holds the previous wrapper, which its binding's use kept
    // alive when AcquireBackBuffers released the device's own.
    SetRenderTarget(0, backBuffer_);
    SetDepthSurface(defaultDepth_);
}

RenderTarget* RenderDevice::MakeBackBufferTarget() {
    SurfaceRef surface = backend_->GetBackBuffer();
    if (!surface) return nullptr;
    auto* target = new RenderTarget(this);
    target->set_kind(ResourceUsage::SurfaceWrapper);
    // The size comes from the surface itself, not from the settings, so it is what the backend
    // really made.
    target->width_ = static_cast<int32_t>(surface->desc().width);
    target->height_ = static_cast<int32_t>(surface->desc().height);
    target->format_ = backBufferFormat_;
    target->multisampleIndex_ = static_cast<int32_t>(settings_.multisampleIndex);
    target->srgb_ = (backBufferFormat_ & kFormatSrgbBit) != 0;
    // Moved last, because the lines above still read the surface's description.
    target->surface_ = std::move(surface);
    target->Publish();
    return target;
}

DepthSurface* RenderDevice::MakeDefaultDepthSurface() {
    SurfaceRef surface = backend_->GetDepthStencilSurface();
    if (!surface) return nullptr;
    auto* depth = new DepthSurface(this);
    depth->set_kind(ResourceUsage::SurfaceWrapper);
    depth->width_ = static_cast<int32_t>(surface->desc().width);
    depth->height_ = static_cast<int32_t>(surface->desc().height);
    // Stores the format code from the settings, the same one BuildPresentParameters translated for
    // the backend.
    depth->format_ = settings_.autoDepthFormat;
    depth->multisampleIndex_ = static_cast<int32_t>(settings_.multisampleIndex);
    depth->surface_ = std::move(surface);
    depth->Publish();
    return depth;
}

// Makes new wrappers and sets the viewport to the full target, but binds neither wrapper. If the
// backend gives no surface, the matching member becomes null, and without a target the viewport
// stays as it was.
void RenderDevice::AcquireBackBuffers() {
    RenderTarget* target = MakeBackBufferTarget();
    if (target != nullptr) {
        SetViewport(Viewport{0, 0, static_cast<uint32_t>(target->width_),
                             static_cast<uint32_t>(target->height_), 0.0f, 1.0f});
    }
    DepthSurface* depth = MakeDefaultDepthSurface();
    RenderTarget* oldTarget = backBuffer_;
    DepthSurface* oldDepth = defaultDepth_;
    // The members are switched before the old wrappers are released, so they never point at a
    // destroyed object.
    backBuffer_ = target;
    defaultDepth_ = depth;
    RefCounted::Release(oldTarget);
    RefCounted::Release(oldDepth);
}

// Tests run from basic to special, and a failed one cuts off those that depend on it. A format
// that can be sampled and filtered but not rendered to gives kCapsTexture | kCapsFilter, with
// blending and multisampling never asked about.
uint32_t RenderDevice::FormatCaps(uint32_t formatCode) {
    D3DFormat adapter = D3DFormat::Unknown;
    if (!backend_->GetDisplayModeFormat(&adapter)) adapter = presentParams_.backBufferFormat;
    const D3DFormat format = LookupD3DFormat(formatCode);
    const bool srgb = (formatCode & kFormatSrgbBit) != 0;
    auto check = [&](uint32_t usageFlags) {
        return backend_->CheckDeviceFormat(adapter, usageFlags, format);
    };

    if (!check(0)) return 0;
    // An sRGB code that cannot be read as sRGB counts as wholly unsupported, while a missing sRGB
    // write below costs only the render-target bits.
    if (srgb && !check(usage::kQuerySrgbRead)) return 0;
    uint32_t mask = kCapsTexture;
    if (check(usage::kQueryFilter)) mask |= kCapsFilter;
    if (!check(usage::kRenderTarget)) return mask;
    if (srgb && !check(usage::kQuerySrgbWrite)) return mask;
    mask |= kCapsRenderTarget;
    if (check(usage::kQueryPostPixelShaderBlending)) mask |= kCapsBlend;
    constexpr uint32_t kSampleBits[4][2] = {
        {2, kCapsSamples2}, {4, kCapsSamples4}, {6, kCapsSamples6}, {8, kCapsSamples8}};
    // Each count is asked for separately, so gaps are possible: support for 2 and 8 samples alone
    // sets just those two bits.
    for (const auto& [samples, bit] : kSampleBits) {
        if (backend_->CheckDeviceMultiSampleType(format, presentParams_.windowed, samples)) mask |= bit;
    }
    return mask;
}

int32_t RenderDevice::registered_count() {
    // Loading threads can register or release resources while the count is read.
    std::lock_guard lock(registryMutex_);
    return registeredCount_;
}

// Still null while Create runs for the first device, since the pointer is stored only afterwards;
// code called from there has to use the device's own backend_.
RenderBackend* GetD3DDevice() {
    return CurrentRenderDevice != nullptr ? CurrentRenderDevice->backend() : nullptr;
}

int GetDeviceState() {
    return CurrentRenderDevice != nullptr ? CurrentRenderDevice->GetDeviceState() : kDeviceFailed;
}

}  // namespace bm
