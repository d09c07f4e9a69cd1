#pragma once
// Quads given in clip space.
//
// The screen quad of the full-screen passes: four 32-byte vertices of
// vertex layout 29 drawn from memory as a screen quad
// (RenderDevice::DrawScreenQuad, which places it on the pixels) with the
// pass-through vertex program (44), as the full quad (the whole target), the view quad (the whole
// target, reading one view's rectangle of the scene texture), both strips
// of two triangles, and the composite quad (a fan over the bound viewport
// reading the view's rectangle at its texel centres).
//
// The video player's quad: the objects for drawing one textured quad, made
// at graphics start-up and released at shutdown: a layout of 20-byte
// vertices (position x, y, z and texture coordinates u, v as floats), a
// vertex program that passes the position through, a pixel program that
// samples stage 0 multiplied by the colour "QuadTint", an opaque blend state
// and a bilinear clamped sampler for stage 0.

#include <cstdint>

#include "gfx/render_device.h"
#include "platform/rect.h"

namespace bm {

// ---- The screen quad -----------------------------------------------------------

struct ScreenQuadVertex {
    float x, y, z;   // clip space
    uint32_t color;  // ARGB
    float u0, v0;    // texture coordinates 0
    float u1, v1;    // texture coordinates 1
};
static_assert(sizeof(ScreenQuadVertex) == 32);

constexpr uint32_t kScreenQuadWhite = 0xFFFFFFFFu;

// The full quad: top-left, top-right, bottom-left, bottom-right, both
// texture coordinates from (0, 0) to (1, 1). A strip.
inline constexpr ScreenQuadVertex kFullScreenQuad[4] = {
    {-1.0f, 1.0f, 0.0f, kScreenQuadWhite, 0.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, kScreenQuadWhite, 1.0f, 0.0f, 1.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, kScreenQuadWhite, 0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, kScreenQuadWhite, 1.0f, 1.0f, 1.0f, 1.0f},
};

// The view quad: the full quad's positions, and as both texture
// coordinates the viewport (x, y, width, height in pixels) divided by the
// scene texture's size. A strip.
void BuildViewQuad(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sceneWidth,
                   int32_t sceneHeight, ScreenQuadVertex out[4]);

// The composite quad of a viewport rectangle (left, top, right, bottom
// pixels) and the scene texture's size: bottom-left, top-left, top-right,
// bottom-right; texture coordinates 0 the rectangle's corners moved by half
// a texel, texture coordinates 1 from (0, 0) at the top left to (1, 1). A
// fan.
void BuildCompositeQuad(const IntRect& rect, int32_t sceneWidth, int32_t sceneHeight,
                        ScreenQuadVertex out[4]);

// ---- The video player's quad ---------------------------------------------------

// One vertex of the quad.
struct TexturedQuadVertex {
    float x, y, z;  // clip space
    float u, v;
};
static_assert(sizeof(TexturedQuadVertex) == 20);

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

// True when the objects a textured quad needs were made.
bool ScreenQuadReady();

// Draws the quad (top left, top right, bottom right, bottom left: a fan of
// two) with the texture on stage 0 over the bound viewport, without depth
// test or culling, and puts the texture, depth and rasterizer states back to
// the device's defaults. Needs ScreenQuadReady().
void DrawTexturedQuad(RenderDevice& device, const TexturedQuadVertex quad[4], Texture* texture);
// The same quad with the texture's colour multiplied by an ARGB colour and
// blended over the target by its alpha ("QuadTint" of the pixel program).
void DrawTintedQuad(RenderDevice& device, const TexturedQuadVertex quad[4], Texture* texture, uint32_t argb);

// Makes them on CurrentRenderDevice.
void CreateScreenQuadResources();
// Releases them and clears every pointer.
void ReleaseScreenQuadResources();

}  // namespace bm
