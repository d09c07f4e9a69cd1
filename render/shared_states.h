#pragma once
// The state objects that every pass binds, made once at graphics start-up and
// released at shutdown. Each global holds one use of its object; null when
// it could not be made (or before start-up and after shutdown).

#include "gfx/render_device.h"

namespace bm {

// Blend states (blend operation add unless stated; the alpha test, where on,
// passes alpha greater than or equal to the reference).
extern BlendState* BlendOpaque;             // no blending
extern BlendState* BlendAlpha;              // src alpha, inv src alpha
extern BlendState* BlendPremultiplied;      // one, inv src alpha
extern BlendState* BlendAdditive;           // src alpha, one
extern BlendState* BlendAlphaKeepMaxAlpha;  // as BlendAlpha; alpha channel one, one, max
extern BlendState* BlendAlphaKeepMinAlpha;  // as BlendAlpha; alpha channel one, one, min
extern BlendState* BlendAlphaTest128;       // no blending, alpha test at 128
extern BlendState* BlendAlphaTest96;        // no blending, alpha test at 96
extern BlendState* BlendBrighten;           // dest colour, one
extern BlendState* BlendModulate;           // zero, src colour

// Samplers, all with anisotropy up to 16 and no mip bias.
extern SamplerState* SamplerTrilinearWrap;    // linear/linear/linear, wrap
extern SamplerState* SamplerAnisoWrap;        // anisotropic/anisotropic/linear, wrap
extern SamplerState* SamplerPointWrap;        // point/point/point, wrap
extern SamplerState* SamplerBilinearClamp;    // linear/linear/point, clamp
extern SamplerState* SamplerAnisoClamp;       // anisotropic/anisotropic/linear, clamp
extern SamplerState* SamplerPointClamp;       // point/point/point, clamp
extern SamplerState* SamplerBilinearWrapU;    // linear/linear/point, u wrap, v and w clamp
extern SamplerState* SamplerPointBorder;      // point/point/point, border transparent black
extern SamplerState* SamplerTrilinearBorder;  // linear/linear/linear, border transparent black
extern SamplerState* SamplerTrilinearClamp;   // linear/linear/linear, clamp

// Depth-stencil states; stencil always off.
extern DepthStencilState* DepthOff;          // no test, no write
extern DepthStencilState* DepthTest;         // less-or-equal, no write
extern DepthStencilState* DepthTestWrite;    // less-or-equal, write
extern DepthStencilState* DepthTestGreater;  // greater, no write

// Rasterizer states: solid fill, multisample antialiasing on.
extern RasterizerState* CullCcw;   // cull counter-clockwise faces (the normal state)
extern RasterizerState* CullCw;    // cull clockwise faces (mirrored views)
extern RasterizerState* CullNone;  // no culling

// Creates them on CurrentRenderDevice: blend states, samplers, depth-stencil
// states, rasterizer states, each group in the order above.
void CreateSharedStates();
// Releases them in the same order and clears every global.
void ReleaseSharedStates();

}  // namespace bm
