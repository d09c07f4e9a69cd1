/*
 * Turns descriptions of sampler, rasterizer, depth-stencil and blend settings into shared objects
 * that hold recorded backend state blocks. A create call first brings the description to a normal
 * form where several spellings mean the same, then looks it up in a sorted cache and either adds a
 * use to the object found or records a new one. The cache holds plain pointers without a use, so
 * each destructor must take its object out. Blocks are dropped when the device is lost and
 * recorded again from the kept description after a reset.
 */
#include "gfx/state_objects.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "gfx/render_device.h"

namespace bm {
namespace {

// Each row gives the minify, magnify and mip filters in that order: row 5 is linear, point,
// linear. Rows 9 to 15 are filled with None so that any four-bit index is valid.
constexpr std::array<std::array<TextureFilter, 3>, 16> kFilters = [] {
    constexpr TextureFilter P = TextureFilter::Point;
    constexpr TextureFilter L = TextureFilter::Linear;
    constexpr TextureFilter A = TextureFilter::Anisotropic;
    constexpr TextureFilter N = TextureFilter::None;
    return std::array<std::array<TextureFilter, 3>, 16>{{{P, P, P},
                                                         {P, P, L},
                                                         {P, L, P},
                                                         {P, L, L},
                                                         {L, P, P},
                                                         {L, P, L},
                                                         {L, L, P},
                                                         {L, L, L},
                                                         {A, A, L},
                                                         {N, N, N},
                                                         {N, N, N},
                                                         {N, N, N},
                                                         {N, N, N},
                                                         {N, N, N},
                                                         {N, N, N},
                                                         {N, N, N}}};
}();

template <typename Desc>
int CompareDesc(const Desc& a, const Desc& b) {
    // The order is by raw bytes. It need not be numeric, only the same for every search and
    // insert. Every byte counts, padding included, and a float field holding 0.0 differs from one
    // holding -0.0.
    return std::memcmp(&a, &b, sizeof(Desc));
}

uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

}  // namespace

TextureFilter FilterMin(uint32_t row) {
    // The mask keeps the index inside the table, so row 16 reads row 0 again.
    return kFilters[row & 15][0];
}
TextureFilter FilterMag(uint32_t row) {
    return kFilters[row & 15][1];
}
TextureFilter FilterMip(uint32_t row) {
    return kFilters[row & 15][2];
}

AddressMode LookupAddressMode(uint32_t value) {
    // The description codes count from 0 and the backend enumerators from 1, so 0 to 4 become 1 to
    // 5 and anything larger becomes Invalid. The lookups below work alike, each with its own upper
    // limit.
    return value <= 4 ? static_cast<AddressMode>(value + 1) : AddressMode::Invalid;
}
CullMode LookupCullMode(uint32_t value) {
    return value <= 2 ? static_cast<CullMode>(value + 1) : CullMode::Invalid;
}
CompareFunc LookupCompareFunc(uint32_t value) {
    return value <= 7 ? static_cast<CompareFunc>(value + 1) : CompareFunc::Invalid;
}
StencilOp LookupStencilOp(uint32_t value) {
    return value <= 7 ? static_cast<StencilOp>(value + 1) : StencilOp::Invalid;
}
BlendFactor LookupBlendFactor(uint32_t value) {
    // Code 0 is ZERO and code 1 is ONE, as CreateBlendState uses them; they become enumerators 1
    // and 2.
    return value <= 12 ? static_cast<BlendFactor>(value + 1) : BlendFactor::Invalid;
}
BlendOp LookupBlendOp(uint32_t value) {
    return value <= 4 ? static_cast<BlendOp>(value + 1) : BlendOp::Invalid;
}

uint32_t PackBorderColor(const float rgba[4]) {
    // The fraction is cut off, not rounded, and only the low byte is kept. Channels must therefore
    // already lie in 0 to 1, which CreateSamplerState ensures; a larger value would wrap round
    // instead of saturating.
    auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu; };
    // The result is ordered alpha, red, green, blue from the top byte: {1, 0.5, 0, 1} gives
    // 0xFFFF7F00, since 127.5 is cut to 127.
    return (channel(rgba[3]) << 24) | (channel(rgba[0]) << 16) | (channel(rgba[1]) << 8) | channel(rgba[2]);
}

// ---------------------------------------------------------------------------
// Caches

template <typename Object, typename Desc>
Object* RenderDevice::FindOrCreateState(std::vector<CacheEntry<Object, Desc>>& cache, const Desc& desc) {
    // Finds the first entry not below the description, which is either the match or the place
    // where a new entry keeps the vector sorted.
    auto it = std::lower_bound(
        cache.begin(), cache.end(), desc,
        [](const CacheEntry<Object, Desc>& e, const Desc& d) { return CompareDesc(e.desc, d) < 0; });
    if (it != cache.end() && CompareDesc(it->desc, desc) == 0) {
        it->object->AddRef();
        return it->object;
    }
    auto* object = new Object(this, desc);
    object->Record();
    object->Publish();
    // Reserving moves the entries and would leave the iterator dangling, so the position is
    // carried over as an index. Room grows by 64 entries at a time.
    if (cache.size() == cache.capacity()) {
        const size_t index = static_cast<size_t>(it - cache.begin());
        cache.reserve(cache.capacity() + 64);
        it = cache.begin() + static_cast<std::ptrdiff_t>(index);
    }
    // The entry takes no use of the object, so being cached does not keep it alive.
    cache.insert(it, CacheEntry<Object, Desc>{object, desc});
    return object;
}

template <typename Object, typename Desc>
void RenderDevice::RemoveState(std::vector<CacheEntry<Object, Desc>>& cache, const Object* object) {
    const Desc& desc = object->desc();
    auto it = std::lower_bound(
        cache.begin(), cache.end(), desc,
        [](const CacheEntry<Object, Desc>& e, const Desc& d) { return CompareDesc(e.desc, d) < 0; });
    // The pointer is checked as well as the description, so an equal description that belongs to
    // another object stays in the cache.
    if (it != cache.end() && it->object == object) cache.erase(it);
}

SamplerState* RenderDevice::CreateSamplerState(const SamplerDesc& desc) {
    SamplerDesc normal = desc;
    // Clamping comes before the lookup, so a border red of 1.7 and one of 1.0 share one object,
    // and PackBorderColor never sees a value outside 0 to 1.
    for (float& c : normal.borderColor) {
        if (!(c >= 0.0f)) c = 0.0f;  // also not a number
        if (c > 1.0f) c = 1.0f;
    }
    return FindOrCreateState(samplerCache_, normal);
}

RasterizerState* RenderDevice::CreateRasterizerState(const RasterizerDesc& desc) {
    // No field is normalised here, so descriptions that differ in any byte get separate objects.
    return FindOrCreateState(rasterizerCache_, desc);
}

DepthStencilState* RenderDevice::CreateDepthStencilState(const DepthStencilDesc& desc) {
    DepthStencilDesc normal = desc;
    // With one-sided stencil the back fields have no meaning of their own. Copying the front ones
    // keeps leftover values from splitting the cache and gives Record defined values to send.
    if (normal.twoSidedStencil == 0) {
        normal.backFunc = normal.frontFunc;
        normal.backFail = normal.frontFail;
        normal.backDepthFail = normal.frontDepthFail;
        normal.backPass = normal.frontPass;
    }
    return FindOrCreateState(depthStencilCache_, normal);
}

BlendState* RenderDevice::CreateBlendState(const BlendDesc& desc) {
    BlendDesc normal = desc;
    // Record reads only slot 0, so the other slots are made equal to it and noEffect is zeroed;
    // otherwise they would create duplicate objects.
    for (int slot = 1; slot < 4; ++slot)
        normal.blendEnable[slot] = normal.blendEnable[0];
    normal.noEffect = 0;
    // With blending off the factors do not matter, so all such descriptions get the same ones.
    // Clearing separateAlpha makes the next step overwrite the alpha fields too, so this block
    // must come first.
    if (normal.blendEnable[0] == 0) {
        normal.srcBlend = 1;   // ONE
        normal.destBlend = 0;  // ZERO
        normal.blendOp = 0;    // ADD
        normal.separateAlpha = 0;
    }
    // Shared alpha is spelled out as separate alpha with equal values. A description with blending
    // off thus ends with factors 1 and 0 and operation 0 for both colour and alpha, and
    // separateAlpha at 1.
    if (normal.separateAlpha == 0) {
        normal.separateAlpha = 1;
        normal.srcBlendAlpha = normal.srcBlend;
        normal.destBlendAlpha = normal.destBlend;
        normal.blendOpAlpha = normal.blendOp;
    }
    return FindOrCreateState(blendCache_, normal);
}

// ---------------------------------------------------------------------------
// SamplerState

SamplerState::SamplerState(RenderDevice* device, const SamplerDesc& desc)
    : DeviceResource(device), desc_(desc) {}

SamplerState::~SamplerState() {
    auto lock = LockRegistry();
    // The entry must go before the object does, or a later lookup would return a dead pointer. The
    // search uses desc_, which still exists here. A null device means there is no cache left to
    // clean.
    if (device() != nullptr) device()->RemoveState(device()->samplerCache_, this);
    for (auto& block : blocks_)
        block.reset();
    Unpublish();
}

void SamplerState::Record() {
    RenderBackend* backend = device()->backend();
    const float border[4] = {desc_.borderColor[0], desc_.borderColor[1], desc_.borderColor[2],
                             desc_.borderColor[3]};
    // A sampler setting is tied to a stage, so the same description is recorded sixteen times,
    // once for each stage it may be bound to.
    for (uint32_t stage = 0; stage < 16; ++stage) {
        backend->BeginStateBlock();
        backend->SetSamplerState(stage, SamplerStateType::AddressU,
                                 static_cast<uint32_t>(LookupAddressMode(desc_.addressU)));
        backend->SetSamplerState(stage, SamplerStateType::AddressV,
                                 static_cast<uint32_t>(LookupAddressMode(desc_.addressV)));
        backend->SetSamplerState(stage, SamplerStateType::AddressW,
                                 static_cast<uint32_t>(LookupAddressMode(desc_.addressW)));
        backend->SetSamplerState(stage, SamplerStateType::MaxAnisotropy, desc_.maxAnisotropy);
        backend->SetSamplerState(stage, SamplerStateType::MipMapLodBias, Bits(desc_.mipLodBias));
        backend->SetSamplerState(stage, SamplerStateType::BorderColor, PackBorderColor(border));
        backend->SetSamplerState(stage, SamplerStateType::MinFilter,
                                 static_cast<uint32_t>(FilterMin(desc_.filter)));
        backend->SetSamplerState(stage, SamplerStateType::MagFilter,
                                 static_cast<uint32_t>(FilterMag(desc_.filter)));
        backend->SetSamplerState(stage, SamplerStateType::MipFilter,
                                 static_cast<uint32_t>(FilterMip(desc_.filter)));
        blocks_[stage] = backend->EndStateBlock();
    }
}

void SamplerState::OnDeviceLost() {
    // The description stays, and Record can rebuild the blocks from it. Until then
    // ApplySamplerState finds null blocks and sends nothing.
    for (auto& block : blocks_)
        block.reset();
}

bool SamplerState::OnDeviceReset() {
    // Record fills and OnDeviceLost empties all stages together, so stage 0 tells whether
    // recording is needed.
    if (!blocks_[0]) Record();
    return blocks_[0] != nullptr;
}

// ---------------------------------------------------------------------------
// RasterizerState

RasterizerState::RasterizerState(RenderDevice* device, const RasterizerDesc& desc)
    : DeviceResource(device), desc_(desc) {}

RasterizerState::~RasterizerState() {
    auto lock = LockRegistry();
    // Same order as in the sampler destructor: leave the cache, drop the block, then unpublish,
    // all under the registry lock.
    if (device() != nullptr) device()->RemoveState(device()->rasterizerCache_, this);
    block_.reset();
    Unpublish();
}

void RasterizerState::Record() {
    RenderBackend* backend = device()->backend();
    backend->BeginStateBlock();
    backend->SetRenderState(
        RenderState::FillMode,
        static_cast<uint32_t>(desc_.wireframe != 0 ? FillMode::Wireframe : FillMode::Solid));
    backend->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(LookupCullMode(desc_.cullMode)));
    backend->SetRenderState(RenderState::ScissorTestEnable, desc_.scissorTest);
    backend->SetRenderState(RenderState::MultisampleAntialias, desc_.multisampleAntialias);
    backend->SetRenderState(RenderState::AntialiasedLineEnable, desc_.antialiasedLines);
    block_ = backend->EndStateBlock();
}

void RasterizerState::OnDeviceLost() {
    block_.reset();
}

bool RasterizerState::OnDeviceReset() {
    // A block that is still present is kept. The result is false when the backend returned no
    // block.
    if (!block_) Record();
    return block_ != nullptr;
}

// ---------------------------------------------------------------------------
// DepthStencilState

DepthStencilState::DepthStencilState(RenderDevice* device, const DepthStencilDesc& desc)
    : DeviceResource(device), desc_(desc) {}

DepthStencilState::~DepthStencilState() {
    auto lock = LockRegistry();
    if (device() != nullptr) device()->RemoveState(device()->depthStencilCache_, this);
    block_.reset();
    Unpublish();
}

void DepthStencilState::Record() {
    RenderBackend* backend = device()->backend();
    auto cmp = [](uint32_t v) { return static_cast<uint32_t>(LookupCompareFunc(v)); };
    auto op = [](uint32_t v) { return static_cast<uint32_t>(LookupStencilOp(v)); };
    backend->BeginStateBlock();
    backend->SetRenderState(RenderState::ZEnable, desc_.depthTest);
    backend->SetRenderState(RenderState::ZWriteEnable, desc_.depthWrite);
    backend->SetRenderState(RenderState::ZFunc, cmp(desc_.depthFunc));
    backend->SetRenderState(RenderState::StencilEnable, desc_.stencilTest);
    backend->SetRenderState(RenderState::TwoSidedStencilMode, desc_.twoSidedStencil);
    backend->SetRenderState(RenderState::StencilFunc, cmp(desc_.frontFunc));
    backend->SetRenderState(RenderState::StencilFail, op(desc_.frontFail));
    backend->SetRenderState(RenderState::StencilZFail, op(desc_.frontDepthFail));
    backend->SetRenderState(RenderState::StencilPass, op(desc_.frontPass));
    // The back-face settings are sent even with two-sided mode off, when they hold the copies made
    // by CreateDepthStencilState.
    backend->SetRenderState(RenderState::CcwStencilFunc, cmp(desc_.backFunc));
    backend->SetRenderState(RenderState::CcwStencilFail, op(desc_.backFail));
    backend->SetRenderState(RenderState::CcwStencilZFail, op(desc_.backDepthFail));
    backend->SetRenderState(RenderState::CcwStencilPass, op(desc_.backPass));
    // There is one read mask and one write mask, used for both faces.
    backend->SetRenderState(RenderState::StencilMask, desc_.stencilReadMask);
    backend->SetRenderState(RenderState::StencilWriteMask, desc_.stencilWriteMask);
    block_ = backend->EndStateBlock();
}

void DepthStencilState::OnDeviceLost() {
    block_.reset();
}

bool DepthStencilState::OnDeviceReset() {
    if (!block_) Record();
    return block_ != nullptr;
}

// ---------------------------------------------------------------------------
// BlendState

BlendState::BlendState(RenderDevice* device, const BlendDesc& desc) : DeviceResource(device), desc_(desc) {}

BlendState::~BlendState() {
    auto lock = LockRegistry();
    if (device() != nullptr) device()->RemoveState(device()->blendCache_, this);
    block_.reset();
    Unpublish();
}

void BlendState::Record() {
    RenderBackend* backend = device()->backend();
    auto factor = [](uint32_t v) { return static_cast<uint32_t>(LookupBlendFactor(v)); };
    auto op = [](uint32_t v) { return static_cast<uint32_t>(LookupBlendOp(v)); };
    backend->BeginStateBlock();
    // Slot 0 speaks for all four slots, which CreateBlendState made equal.
    backend->SetRenderState(RenderState::AlphaBlendEnable, desc_.blendEnable[0] != 0 ? 1 : 0);
    backend->SetRenderState(RenderState::AlphaTestEnable, desc_.alphaTest);
    backend->SetRenderState(RenderState::SrcBlend, factor(desc_.srcBlend));
    backend->SetRenderState(RenderState::DestBlend, factor(desc_.destBlend));
    backend->SetRenderState(RenderState::BlendOp, op(desc_.blendOp));
    // The alpha fields are valid even if the caller never filled them, because CreateBlendState
    // copies the colour ones when alpha is not separate.
    backend->SetRenderState(RenderState::SrcBlendAlpha, factor(desc_.srcBlendAlpha));
    backend->SetRenderState(RenderState::DestBlendAlpha, factor(desc_.destBlendAlpha));
    backend->SetRenderState(RenderState::BlendOpAlpha, op(desc_.blendOpAlpha));
    // The comparison is fixed and only the reference varies: with alpha testing on and alphaRef at
    // 128, an alpha of 128 passes and 127 is rejected.
    backend->SetRenderState(RenderState::AlphaFunc, static_cast<uint32_t>(CompareFunc::GreaterEqual));
    backend->SetRenderState(RenderState::AlphaRef, desc_.alphaRef);
    block_ = backend->EndStateBlock();
}

void BlendState::OnDeviceLost() {
    block_.reset();
}

bool BlendState::OnDeviceReset() {
    // desc_ already holds the normal form, so the block recorded after a reset has the same
    // settings as the first one.
    if (!block_) Record();
    return block_ != nullptr;
}

}  // namespace bm
