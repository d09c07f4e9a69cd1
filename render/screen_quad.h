#pragma once
// The objects for drawing one textured quad given in clip space, made at
// graphics start-up and released at shutdown: a layout of 20-byte vertices
// (position x, y, z and texture coordinates u, v as floats), a vertex
// program that passes the position through, a pixel program that samples
// stage 0, an opaque blend state and a bilinear clamped sampler for stage 0.
// The video player draws its frames with them.

#include "gfx/render_device.h"

namespace bm {

// One vertex of the quad.
struct ScreenQuadVertex {
    float x, y, z;  // clip space
    float u, v;
};
static_assert(sizeof(ScreenQuadVertex) == 20);

// Owned by the graphics start-up and shutdown (main thread); each pointer
// holds one use, null when it could not be made.
struct ScreenQuadSet {
    VertexDeclaration* Layout = nullptr;
    VertexShader* VertexProgram = nullptr;
    PixelShader* PixelProgram = nullptr;
    BlendState* Blend = nullptr;
    SamplerState* Sampler = nullptr;
};
extern ScreenQuadSet ScreenQuadResources;

// Makes them on CurrentRenderDevice.
void CreateScreenQuadResources();
// Releases them and clears every pointer.
void ReleaseScreenQuadResources();

}  // namespace bm
