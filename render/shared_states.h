#pragma once
// The state objects that every pass binds, made once at graphics start-up and
// released at shutdown. Each global holds one use of its object; null when
// it could not be made (or before start-up and after shutdown).

#include "gfx/render_device.h"

namespace bm {

// The shared state objects, made by the graphics start-up and released by
// its shutdown (main thread); every pass reads them.
struct SharedStateSet {
    // Blend states (blend operation add unless stated; the alpha test, where on,
    // passes alpha greater than or equal to the reference).
    BlendState* BlendOpaque = nullptr;             // no blending
    BlendState* BlendAlpha = nullptr;              // src alpha, inv src alpha
    BlendState* BlendPremultiplied = nullptr;      // one, inv src alpha
    BlendState* BlendAdditive = nullptr;           // src alpha, one
    BlendState* BlendAlphaKeepMaxAlpha = nullptr;  // as BlendAlpha; alpha channel one, one, max
    BlendState* BlendAlphaKeepMinAlpha = nullptr;  // as BlendAlpha; alpha channel one, one, min
    BlendState* BlendAlphaTest128 = nullptr;       // no blending, alpha test at 128
    BlendState* BlendAlphaTest96 = nullptr;        // no blending, alpha test at 96
    BlendState* BlendBrighten = nullptr;           // dest colour, one
    BlendState* BlendModulate = nullptr;           // zero, src colour

    // Samplers, all with anisotropy up to 16 and no mip bias.
    SamplerState* SamplerTrilinearWrap = nullptr;    // linear/linear/linear, wrap
    SamplerState* SamplerAnisoWrap = nullptr;        // anisotropic/anisotropic/linear, wrap
    SamplerState* SamplerPointWrap = nullptr;        // point/point/point, wrap
    SamplerState* SamplerBilinearClamp = nullptr;    // linear/linear/point, clamp
    SamplerState* SamplerAnisoClamp = nullptr;       // anisotropic/anisotropic/linear, clamp
    SamplerState* SamplerPointClamp = nullptr;       // point/point/point, clamp
    SamplerState* SamplerBilinearWrapU = nullptr;    // linear/linear/point, u wrap, v and w clamp
    SamplerState* SamplerPointBorder = nullptr;      // point/point/point, border transparent black
    SamplerState* SamplerTrilinearBorder = nullptr;  // linear/linear/linear, border transparent black
    SamplerState* SamplerTrilinearClamp = nullptr;   // linear/linear/linear, clamp

    // Depth-stencil states; stencil always off.
    DepthStencilState* DepthOff = nullptr;          // no test, no write
    DepthStencilState* DepthTest = nullptr;         // less-or-equal, no write
    DepthStencilState* DepthTestWrite = nullptr;    // less-or-equal, write
    DepthStencilState* DepthTestGreater = nullptr;  // greater, no write

    // Rasterizer states: solid fill, multisample antialiasing on.
    RasterizerState* CullCcw = nullptr;   // cull counter-clockwise faces (the normal state)
    RasterizerState* CullCw = nullptr;    // cull clockwise faces (mirrored views)
    RasterizerState* CullNone = nullptr;  // no culling
};
extern SharedStateSet SharedStates;

// Creates them on CurrentRenderDevice: blend states, samplers, depth-stencil
// states, rasterizer states, each group in the order above.
void CreateSharedStates();
// Releases them in the same order and clears every global.
void ReleaseSharedStates();

}  // namespace bm
