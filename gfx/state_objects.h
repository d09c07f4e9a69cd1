#pragma once
// Immutable state objects made from small packed descriptors. Equal
// descriptors (compared byte for byte after normalising) share one object;
// each object records its states once into backend state blocks, and binding
// it (RenderDevice::SetBlendState ...) applies the block. Spare bits must be
// zero; a new descriptor holds the defaults.

#include <cstdint>

#include "gfx/backend.h"
#include "gfx/device_resource.h"

namespace bm {

// Filter rows: min, mag, mip filter.
//  0 P P P, 1 P P L, 2 P L P, 3 P L L, 4 L P P, 5 L P L, 6 L L P, 7 L L L,
//  8 anisotropic, anisotropic, linear; 9..15 none.
// Address modes: 0 wrap, 1 mirror, 2 clamp, 3 border, 4 mirror once.
struct SamplerDesc {
    uint8_t filter : 4 = 7;
    uint8_t addressU : 3 = 2;
    uint8_t spare0 : 1 = 0;
    uint8_t addressV : 3 = 2;
    uint8_t addressW : 3 = 2;
    uint8_t spare1 : 2 = 0;
    uint8_t maxAnisotropy : 5 = 16;
    uint8_t spare2 : 3 = 0;
    uint8_t spare3 = 0;
    float mipLodBias = 0.0f;
    // Take part in sharing only; they set no state.
    float extra0 = 0.0f;
    float extra1 = 256.0f;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha
};
static_assert(sizeof(SamplerDesc) == 32);

// Cull modes: 0 none, 1 clockwise, 2 counter-clockwise.
struct RasterizerDesc {
    uint32_t wireframe : 1 = 0;
    uint32_t cullMode : 2 = 2;
    uint32_t flagA : 1 = 0;  // no effect
    uint32_t flagB : 1 = 1;  // no effect
    uint32_t scissorTest : 1 = 0;
    uint32_t multisampleAntialias : 1 = 1;
    uint32_t antialiasedLines : 1 = 0;
    uint32_t spare : 24 = 0;
};
static_assert(sizeof(RasterizerDesc) == 4);

// Compare functions: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater,
// 5 not-equal, 6 greater-equal, 7 always. Stencil operations: 0 keep,
// 1 zero, 2 replace, 3 incr-sat, 4 decr-sat, 5 invert, 6 incr, 7 decr.
struct DepthStencilDesc {
    uint8_t depthTest : 1 = 0;
    uint8_t depthWrite : 1 = 1;
    uint8_t depthFunc : 4 = 3;
    uint8_t stencilTest : 1 = 0;
    uint8_t twoSidedStencil : 1 = 0;
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;
    uint8_t frontFunc : 4 = 7;
    uint8_t frontFail : 4 = 0;
    uint8_t frontDepthFail : 4 = 0;
    uint8_t frontPass : 4 = 0;
    // Counter-clockwise faces when two-sided stencil is on.
    uint8_t backFunc : 4 = 7;
    uint8_t backFail : 4 = 0;
    uint8_t backDepthFail : 4 = 0;
    uint8_t backPass : 4 = 0;
};
static_assert(sizeof(DepthStencilDesc) == 7);

// Blend factors: 0 zero, 1 one, 2 src colour, 3 inv src colour, 4 src alpha,
// 5 inv src alpha, 6 dest colour, 7 inv dest colour, 8 dest alpha, 9 inv dest
// alpha, 10 blend factor, 11 inv blend factor, 12 src alpha saturate.
// Operations: 0 add, 1 subtract, 2 min, 3 max, 4 reverse subtract.
struct BlendDesc {
    uint8_t blendEnable[4] = {0, 0, 0, 0};  // per render-target slot; slot 0 counts
    uint8_t alphaRef = 128;
    uint8_t alphaTest : 1 = 0;
    uint8_t separateAlpha : 1 = 0;
    uint8_t noEffect : 1 = 0;
    uint8_t srcBlend : 4 = 4;
    uint8_t spare0 : 1 = 0;
    uint8_t destBlend : 4 = 5;
    uint8_t blendOp : 3 = 0;
    uint8_t spare1 : 1 = 0;
    uint8_t srcBlendAlpha : 4 = 4;
    uint8_t destBlendAlpha : 4 = 5;
    uint8_t blendOpAlpha : 3 = 0;
    uint8_t spare2 : 5 = 0;
    uint8_t spare3[3] = {0, 0, 0};
};
static_assert(sizeof(BlendDesc) == 12);

// Table lookups of descriptor fields (0 = no valid value outside a table).
TextureFilter FilterMin(uint32_t row);
TextureFilter FilterMag(uint32_t row);
TextureFilter FilterMip(uint32_t row);
AddressMode LookupAddressMode(uint32_t value);
CullMode LookupCullMode(uint32_t value);
CompareFunc LookupCompareFunc(uint32_t value);
StencilOp LookupStencilOp(uint32_t value);
BlendFactor LookupBlendFactor(uint32_t value);
BlendOp LookupBlendOp(uint32_t value);
// Border colour as an ARGB colour word (each component x 255, truncated).
uint32_t PackBorderColor(const float rgba[4]);

class SamplerState final : public DeviceResource {
public:
    ~SamplerState() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;
    const SamplerDesc& desc() const { return desc_; }
    BackendStateBlock* block(uint32_t stage) const { return stage < 16 ? blocks_[stage].get() : nullptr; }

private:
    friend class RenderDevice;
    SamplerState(RenderDevice* device, const SamplerDesc& desc);
    void Record();
    SamplerDesc desc_;
    StateBlockRef blocks_[16];
};

class RasterizerState final : public DeviceResource {
public:
    ~RasterizerState() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;
    const RasterizerDesc& desc() const { return desc_; }
    BackendStateBlock* block() const { return block_.get(); }

private:
    friend class RenderDevice;
    RasterizerState(RenderDevice* device, const RasterizerDesc& desc);
    void Record();
    RasterizerDesc desc_;
    StateBlockRef block_;
};

class DepthStencilState final : public DeviceResource {
public:
    ~DepthStencilState() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;
    const DepthStencilDesc& desc() const { return desc_; }
    BackendStateBlock* block() const { return block_.get(); }

private:
    friend class RenderDevice;
    DepthStencilState(RenderDevice* device, const DepthStencilDesc& desc);
    void Record();
    DepthStencilDesc desc_;
    StateBlockRef block_;
};

class BlendState final : public DeviceResource {
public:
    ~BlendState() override;
    void OnDeviceLost() override;
    [[nodiscard]] bool OnDeviceReset() override;
    const BlendDesc& desc() const { return desc_; }
    BackendStateBlock* block() const { return block_.get(); }

private:
    friend class RenderDevice;
    BlendState(RenderDevice* device, const BlendDesc& desc);
    void Record();
    BlendDesc desc_;
    StateBlockRef block_;
};

}  // namespace bm
