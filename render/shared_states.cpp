/*
 * Builds the shared pipeline states from four constant tables, one for each kind of state. A table
 * row pairs the address of a pointer inside SharedStates with the descriptor of its object, so
 * creation and release are plain loops over the same rows. The small helpers fill the descriptors
 * when the tables are initialised, before any device is needed. CreateSharedStates passes the
 * descriptors to the device and stores the results; ReleaseSharedStates later clears the pointers
 * through the same addresses.
 */
#include "render/shared_states.h"

namespace bm {

SharedStateSet SharedStates;

namespace {

// Descriptor codes (gfx/state_objects.h).
constexpr uint8_t kZero = 0, kOne = 1, kSrcColor = 2, kSrcAlpha = 4, kInvSrcAlpha = 5, kDestColor = 6;
constexpr uint8_t kOpMin = 2, kOpMax = 3;
constexpr uint8_t kFilterPoint = 0, kFilterBilinear = 6, kFilterTrilinear = 7, kFilterAnisotropic = 8;
constexpr uint8_t kWrap = 0, kClamp = 2, kBorder = 3;
constexpr uint8_t kLessEqual = 3, kGreater = 4;
constexpr uint8_t kCullNone = 0, kCullClockwise = 1, kCullCounterClockwise = 2;

// Blending is enabled for render target 0 alone, and the blend operation keeps the descriptor's
// default. The masks keep each factor code within four bits.
BlendDesc Blending(uint8_t src, uint8_t dest) {
    BlendDesc d;
    d.blendEnable[0] = 1;
    d.srcBlend = src & 0xF;
    d.destBlend = dest & 0xF;
    return d;
}

// Colour blended as SharedStates.BlendAlpha; the alpha channel combined separately.
BlendDesc KeepAlpha(uint8_t alphaOp) {
    BlendDesc d = Blending(kSrcAlpha, kInvSrcAlpha);
    d.separateAlpha = 1;
    // With both factors at one, the operation compares the plain alpha values: source 0.3 over
    // destination 0.8 leaves 0.8 with max and 0.3 with min.
    d.srcBlendAlpha = kOne;
    d.destBlendAlpha = kOne;
    d.blendOpAlpha = alphaOp & 0x7;
    return d;
}

// The reference counts in steps of 1/255, so 128 cuts at an alpha of about 0.50 and 96 at about
// 0.38.
BlendDesc AlphaTest(uint8_t reference) {
    BlendDesc d;
    d.alphaTest = 1;
    d.alphaRef = reference;
    return d;
}

SamplerDesc Sampler(uint8_t filter, uint8_t u, uint8_t v, uint8_t w) {
    SamplerDesc d;
    d.filter = filter & 0xF;
    d.addressU = u & 0x7;
    d.addressV = v & 0x7;
    d.addressW = w & 0x7;
    d.maxAnisotropy = 16;
    d.mipLodBias = 0.0f;
    return d;
}

// One address mode for all three axes; the longer form serves samplers such as
// SamplerBilinearWrapU, whose axes differ.
SamplerDesc Sampler(uint8_t filter, uint8_t address) {
    return Sampler(filter, address, address, address);
}

DepthStencilDesc Depth(bool test, bool write, uint8_t func) {
    DepthStencilDesc d;
    d.depthTest = test ? 1 : 0;
    d.depthWrite = write ? 1 : 0;
    d.depthFunc = func & 0xF;
    d.stencilTest = 0;
    return d;
}

RasterizerDesc Cull(uint8_t mode) {
    RasterizerDesc d;
    d.wireframe = 0;
    d.cullMode = mode & 0x3;
    d.multisampleAntialias = 1;
    return d;
}

// The row holds the address of the global, not the object, so it stays valid before creation and
// after release.
template <typename State, typename Desc>
struct Shared {
    State** global;
    Desc desc;
};

const Shared<BlendState, BlendDesc> kBlendStates[] = {
    {&SharedStates.BlendOpaque, BlendDesc{}},
    {&SharedStates.BlendAlpha, Blending(kSrcAlpha, kInvSrcAlpha)},
    {&SharedStates.BlendPremultiplied, Blending(kOne, kInvSrcAlpha)},
    {&SharedStates.BlendAdditive, Blending(kSrcAlpha, kOne)},
    {&SharedStates.BlendAlphaKeepMaxAlpha, KeepAlpha(kOpMax)},
    {&SharedStates.BlendAlphaKeepMinAlpha, KeepAlpha(kOpMin)},
    {&SharedStates.BlendAlphaTest128, AlphaTest(128)},
    {&SharedStates.BlendAlphaTest96, AlphaTest(96)},
    {&SharedStates.BlendBrighten, Blending(kDestColor, kOne)},
    {&SharedStates.BlendModulate, Blending(kZero, kSrcColor)},
};

const Shared<SamplerState, SamplerDesc> kSamplers[] = {
    {&SharedStates.SamplerTrilinearWrap, Sampler(kFilterTrilinear, kWrap)},
    {&SharedStates.SamplerAnisoWrap, Sampler(kFilterAnisotropic, kWrap)},
    {&SharedStates.SamplerPointWrap, Sampler(kFilterPoint, kWrap)},
    {&SharedStates.SamplerBilinearClamp, Sampler(kFilterBilinear, kClamp)},
    {&SharedStates.SamplerAnisoClamp, Sampler(kFilterAnisotropic, kClamp)},
    {&SharedStates.SamplerPointClamp, Sampler(kFilterPoint, kClamp)},
    {&SharedStates.SamplerBilinearWrapU, Sampler(kFilterBilinear, kWrap, kClamp, kClamp)},
    {&SharedStates.SamplerPointBorder, Sampler(kFilterPoint, kBorder)},  // border colour: transparent black
    {&SharedStates.SamplerTrilinearBorder, Sampler(kFilterTrilinear, kBorder)},
    {&SharedStates.SamplerTrilinearClamp, Sampler(kFilterTrilinear, kClamp)},
};

const Shared<DepthStencilState, DepthStencilDesc> kDepthStates[] = {
    {&SharedStates.DepthOff, Depth(false, false, kLessEqual)},
    {&SharedStates.DepthTest, Depth(true, false, kLessEqual)},
    {&SharedStates.DepthTestWrite, Depth(true, true, kLessEqual)},
    {&SharedStates.DepthTestGreater, Depth(true, false, kGreater)},
};

const Shared<RasterizerState, RasterizerDesc> kRasterizerStates[] = {
    {&SharedStates.CullCcw, Cull(kCullCounterClockwise)},
    {&SharedStates.CullCw, Cull(kCullClockwise)},
    {&SharedStates.CullNone, Cull(kCullNone)},
};

// The table is taken by reference so that its length is kept for the loop, and the entry is
// dereferenced once so that the global itself is cleared.
template <typename Table>
void ReleaseAll(const Table& table) {
    for (const auto& entry : table)
        ReleaseAndClear(*entry.global);
}

}  // namespace

void CreateSharedStates() {
    RenderDevice* device = CurrentRenderDevice;
    // Without a device the globals keep their values, which are null at start-up.
    if (device == nullptr) return;
    // The assignments overwrite the globals without releasing what they held, so a repeated call
    // needs ReleaseSharedStates before it.
    for (const auto& e : kBlendStates)
        *e.global = device->CreateBlendState(e.desc);
    for (const auto& e : kSamplers)
        *e.global = device->CreateSamplerState(e.desc);
    for (const auto& e : kDepthStates)
        *e.global = device->CreateDepthStencilState(e.desc);
    for (const auto& e : kRasterizerStates)
        *e.global = device->CreateRasterizerState(e.desc);
}

void ReleaseSharedStates() {
    ReleaseAll(kBlendStates);
    ReleaseAll(kSamplers);
    ReleaseAll(kDepthStates);
    ReleaseAll(kRasterizerStates);
}

}  // namespace bm
