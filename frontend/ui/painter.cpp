/*
 * Turns 2D front-end drawing calls into batches of coloured triangles held in dynamic vertex and
 * index buffers. A shape goes through BindTextures, then EnsureRoom, then Lock, and is appended at
 * nextVertex_ and nextIndex_; the order matters because the first two may draw the pending batch
 * and unlock the buffers. A batch grows until the textures change, the buffers fill up or a state
 * change calls Flush. Rounded rectangles and the projection are computed by free functions that
 * need no device. Text is laid out first, and its glyphs then join the same batches as triangles
 * or textured quads.
 */
#include "frontend/ui/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frontend/ui/resources.h"
#include "frontend/ui/text_layout.h"
#include "gfx/render_device.h"

namespace bm {

namespace {

// ---- Programs --------------------------------------------------------------------

const char kPainterVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_TEXCOORD1) in vec2 inOffset;
out vec4 bm_COLOR0;
out vec2 bm_TEXCOORD0;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * MatHUD;
    clip.xy += inOffset * MulOffs.xy;
    bm_COLOR0 = inColour;
    bm_TEXCOORD0 = inTex0;
    bm_SetPosition(clip);
}
)";

const char kTexturedSource[] = R"(
uniform sampler2D DiffuseTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(DiffuseTex, bm_TEXCOORD0) * bm_COLOR0);
}
)";

// For images whose hasColour is 0: the texture supplies coverage through its alpha alone and the
// vertex colour supplies the RGB, so one glyph page can be drawn in any colour.
const char kAlphaTextureSource[] = R"(
uniform sampler2D DiffuseTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(vec4(bm_COLOR0.rgb, texture(DiffuseTex, bm_TEXCOORD0).a * bm_COLOR0.a));
}
)";

// Compiled twice, once as kColourOnly and once as kPlanes, neither of which samples a texture.
const char kColourOnlySource[] = R"(
in vec4 bm_COLOR0;
void main() {
    bm_Output(bm_COLOR0);
}
)";

// The picture tinted where the mask covers it: the colour (raised to 2/3)
// multiplies the picture by up to 1.9 in the mask's alpha, and the mask's
// colour is added.
const char kMaskedTintSource[] = R"(
uniform sampler2D DiffuseTex;
uniform sampler2D MaskTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
void main() {
    vec4 d = texture(DiffuseTex, bm_TEXCOORD0);
    vec4 m = texture(MaskTex, bm_TEXCOORD0);
    vec3 t = pow(max(bm_COLOR0.rgb, vec3(0.0)), vec3(2.0 / 3.0));
    bm_Output(vec4(d.rgb + m.a * (1.9 * d.rgb * t - d.rgb) + m.rgb, d.a * bm_COLOR0.a));
}
)";

// The names must match the uniforms in the vertex source and the names SetProjection passes.
// MatHUD fills four registers from 0, which is why MulOffs starts at 4.
const ShaderConstantDesc kVertexConstants[] = {FloatMatrix("MatHUD", 0, 4), FloatConstant("MulOffs", 4)};
const ShaderConstantDesc kDiffuseConstants[] = {SamplerConstant("DiffuseTex", 0)};
const ShaderConstantDesc kMaskedConstants[] = {SamplerConstant("DiffuseTex", 0),
                                               SamplerConstant("MaskTex", 1)};

ShaderCode PixelCode(const char* source) {
    ShaderCode code;
    code.stage = ShaderStage::Pixel;
    code.source = source;
    return code;
}

// Stream 0: position, colour, texture coordinate, pixel offset; 32 bytes.
const VertexElement kPainterElements[] = {
    {0, 0, 0, 3, 0},   // FLOAT3 POSITION
    {0, 0, 0, 12, 2},  // D3DCOLOR COLOR0
    {0, 0, 0, 2, 4},   // FLOAT2 TEXCOORD0
    {0, 0, 0, 2, 5},   // FLOAT2 TEXCOORD1
    {kVertexElementEnd, 0, 0, 0, 0},
};

// Descriptor codes of the state objects (gfx/state_objects.h).
constexpr uint8_t kFactorZero = 0, kFactorSrcAlpha = 4, kFactorInvSrcAlpha = 5, kFactorInvDestColor = 7;
constexpr uint8_t kFilterTrilinear = 7;
constexpr uint8_t kAddressWrap = 0, kAddressClamp = 2;
constexpr uint8_t kLessEqual = 3;

constexpr float kPi = 3.14159265358979f;

// Clears the alpha byte and keeps the colour, so 0xFF336699 becomes 0x00336699. A feather that
// runs to this value changes only in opacity; running to plain 0 would also darken it towards
// black on the way out.
uint32_t Transparent(uint32_t colour) {
    return colour & 0x00FFFFFFu;
}

// ---- Rounded rectangles ------------------------------------------------------------

struct GeometryWriter {
    // Either array may be null. The counters still advance then, so a dry run gives exactly the
    // sizes a writing run needs.
    PainterVertex* vertices;
    uint16_t* indices;
    // Added to indices as they are written, because the shape is appended behind earlier vertices
    // in a shared buffer. The numbers Vertex returns and Triangle takes stay relative to the
    // shape, starting at 0.
    uint32_t base;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;

    uint32_t Vertex(float x, float y, uint32_t colour) {
        if (vertices != nullptr) {
            PainterVertex& v = vertices[vertexCount];
            v = PainterVertex{};
            v.x = x;
            v.y = y;
            v.colour = colour;
        }
        return vertexCount++;
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        if (indices != nullptr) {
            indices[indexCount] = static_cast<uint16_t>(base + a);
            indices[indexCount + 1] = static_cast<uint16_t>(base + b);
            indices[indexCount + 2] = static_cast<uint16_t>(base + c);
        }
        indexCount += 3;
    }
};

}  // namespace

// Builds a solid inner rectangle, then for flagged edges a solid band of width radius and outside
// it a feather band fading to transparent, with the corners between flagged edges filled in last.
// The counts depend only on the shape arguments, not on the two arrays, so callers run it once
// with null arrays to measure and again to write. With no edges flagged it gives 4 vertices and 6
// indices; with all four, a feather and no segments it gives 8 and 30.
RoundedRectCounts BuildRoundedRect(const float rectIn[4], uint32_t edges, float radius, float feather,
                                   int32_t segments, uint32_t colour, PainterVertex* vertices,
                                   uint16_t* indices, uint32_t baseVertex) {
    segments = std::clamp(segments, 0, 64);
    radius = std::max(radius, 0.0f);
    feather = std::max(feather, 0.0f);
    // Rounding needs a corner where a flagged vertical edge meets a flagged horizontal one, and at
    // least one segment to draw it with. With only left and right flagged the radius drops to 0,
    // while the feather is kept.
    if (segments == 0 || (edges & (edge::kLeft | edge::kRight)) == 0 ||
        (edges & (edge::kTop | edge::kBottom)) == 0)
        radius = 0.0f;
    // Bits 0 to 3 stand for left, top, right and bottom, the same order as the edge loops and
    // normals below, so i indexes all of them alike.
    const auto flagged = [&](int i) { return (edges & (1u << i)) != 0; };
    // A rectangle given right to left or bottom to top is put in order here, since the inward
    // moves below assume x0 is left of x1 and y0 above y1.
    float x0 = std::min(rectIn[0], rectIn[2]);
    float x1 = std::max(rectIn[0], rectIn[2]);
    float y0 = std::min(rectIn[1], rectIn[3]);
    float y1 = std::max(rectIn[1], rectIn[3]);
    const auto moveEdges = [&](float by) {  // inwards by a positive amount
        if (flagged(0)) x0 += by;
        if (flagged(1)) y0 += by;
        if (flagged(2)) x1 -= by;
        if (flagged(3)) y1 -= by;
    };
    // Pulls flagged sides in by the full width of both bands, so that the outer rim of the feather
    // lands on the requested rectangle and nothing is drawn beyond it.
    moveEdges(radius + feather);
    float overlap = std::max(x0 - x1, y0 - y1);
    // The bands do not fit, so the radius gives way first and the feather only if that was not
    // enough. A 10 by 20 rectangle with all edges flagged, radius 6 and feather 2 is pulled in by
    // 8 to x0 = 8 and x1 = 2, an overlap of 6. Moving back by 3 puts both at 5 and leaves radius
    // 3, and 5 - 3 - 2 is 0, the original left side.
    if (overlap > 0.0f) {
        const float s = std::min(overlap * 0.5f, radius);
        moveEdges(-s);
        radius -= s;
        overlap = std::max(x0 - x1, y0 - y1);
        if (overlap > 0.0f) {
            const float t = std::min(overlap * 0.5f, feather);
            moveEdges(-t);
            feather -= t;
        }
    }
    // Corners run bottom left, top left, top right, bottom right, with y pointing down. Edge i
    // therefore goes from corner i to corner i + 1, and nx and ny hold its outward normal.
    const float cx[4] = {x0, x0, x1, x1};
    const float cy[4] = {y1, y0, y0, y1};
    const float nx[4] = {-1.0f, 0.0f, 1.0f, 0.0f};
    const float ny[4] = {0.0f, -1.0f, 0.0f, 1.0f};
    const uint32_t clear = Transparent(colour);

    GeometryWriter w{vertices, indices, baseVertex};
    uint32_t corner[4];
    for (uint32_t i = 0; i < 4; ++i)
        corner[i] = w.Vertex(cx[i], cy[i], colour);
    w.Triangle(corner[0], corner[1], corner[2]);
    w.Triangle(corner[0], corner[2], corner[3]);

    // Per edge: the radius band's outer vertices and the feather band's, at
    // the edge's start (corner i) and end (corner i + 1).
    uint32_t radiusStart[4] = {}, radiusEnd[4] = {}, featherStart[4] = {}, featherEnd[4] = {};
    // Without segments, two feathered edges share one outer vertex at their corner, moved along
    // both normals so that it reaches the rectangle's own corner. Whichever edge comes first
    // creates it and the other reuses it. The type is signed and wider than an index so that -1
    // can mean not made yet.
    int64_t mitre[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        if (!flagged(i)) continue;
        const int j = (i + 1) % 4;
        uint32_t a = corner[i];
        uint32_t b = corner[j];
        // With a radius, the band moves a and b out to its rim, so the feather below starts where
        // the solid colour ends. Without one, the feather starts directly at the inner corners.
        if (radius > 0.0f) {
            radiusStart[i] = w.Vertex(cx[i] + radius * nx[i], cy[i] + radius * ny[i], colour);
            radiusEnd[i] = w.Vertex(cx[j] + radius * nx[i], cy[j] + radius * ny[i], colour);
            w.Triangle(a, radiusStart[i], radiusEnd[i]);
            w.Triangle(a, radiusEnd[i], b);
            a = radiusStart[i];
            b = radiusEnd[i];
        }
        if (feather > 0.0f) {
            const float reach = radius + feather;
            const int previous = (i + 3) % 4;
            if (segments == 0 && flagged(previous)) {
                if (mitre[i] < 0)
                    mitre[i] = w.Vertex(cx[i] + feather * (nx[i] + nx[previous]),
                                        cy[i] + feather * (ny[i] + ny[previous]), clear);
                featherStart[i] = static_cast<uint32_t>(mitre[i]);
            } else {
                featherStart[i] = w.Vertex(cx[i] + reach * nx[i], cy[i] + reach * ny[i], clear);
            }
            if (segments == 0 && flagged(j)) {
                if (mitre[j] < 0)
                    mitre[j] =
                        w.Vertex(cx[j] + feather * (nx[i] + nx[j]), cy[j] + feather * (ny[i] + ny[j]), clear);
                featherEnd[i] = static_cast<uint32_t>(mitre[j]);
            } else {
                featherEnd[i] = w.Vertex(cx[j] + reach * nx[i], cy[j] + reach * ny[i], clear);
            }
            w.Triangle(a, featherStart[i], featherEnd[i]);
            w.Triangle(a, featherEnd[i], b);
        }
    }
    // Corners between two flagged edges: a fan of the radius and a ring of
    // the feather around inner corner i + 1, from edge i's normal to edge
    // (i + 1)'s.
    if (segments > 0) {
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            if (!flagged(i) || !flagged(j)) continue;
            uint32_t previousRim = radius > 0.0f ? radiusEnd[i] : corner[j];
            uint32_t previousRing = featherEnd[i];
            // Each step turns edge i's normal a little further towards the next edge's: with 3
            // segments the angles are 30, 60 and 90 degrees. For the left edge the normal (-1, 0)
            // ends at (0, -1), the top edge's.
            for (int k = 1; k <= segments; ++k) {
                uint32_t rim = 0;
                uint32_t ring = 0;
                const bool last = k == segments;
                const float angle = static_cast<float>(k) * (kPi * 0.5f) / static_cast<float>(segments);
                const float dx = std::cos(angle) * nx[i] - std::sin(angle) * ny[i];
                const float dy = std::sin(angle) * nx[i] + std::cos(angle) * ny[i];
                if (radius > 0.0f) {
                    // The last step takes the vertex edge j already made instead of computing it
                    // again, so the arc closes without a crack from rounding and without a
                    // duplicate vertex. This is why the edge loop has to finish before the corners
                    // are built.
                    rim = last ? radiusStart[j] : w.Vertex(cx[j] + radius * dx, cy[j] + radius * dy, colour);
                    w.Triangle(corner[j], previousRim, rim);
                }
                if (feather > 0.0f) {
                    const float reach = radius + feather;
                    ring = last ? featherStart[j] : w.Vertex(cx[j] + reach * dx, cy[j] + reach * dy, clear);
                    if (radius > 0.0f) {
                        w.Triangle(previousRim, previousRing, ring);
                        w.Triangle(previousRim, ring, rim);
                    } else {
                        // With no radius there is no rim, and the feather becomes a plain fan
                        // around the inner corner, fading from the full colour at its centre.
                        w.Triangle(corner[j], previousRing, ring);
                    }
                }
                previousRim = rim;
                previousRing = ring;
            }
        }
    }
    return {w.vertexCount, w.indexCount};
}

// Maps painter coordinates, with the origin at the top left and y down, to clip space. Each row
// yields one clip component, with the translation in its fourth entry. On a 1280 wide target with
// a width of 640, x = 640 gives 2 - 1 - 1/1280, just short of the right border.
void PainterProjection(float width, float height, float targetWidth, float targetHeight, float matHud[16],
                       float mulOffs[4]) {
    // A width or height of 0 selects the target's own size, so that one unit is one pixel.
    const float w = width != 0.0f ? width : targetWidth;
    const float h = height != 0.0f ? height : targetHeight;
    const float tw = targetWidth > 0.0f ? targetWidth : 1.0f;
    const float th = targetHeight > 0.0f ? targetHeight : 1.0f;
    // A pixel spans 2 / tw in clip space, so the extra 1 / tw and 1 / th move everything half a
    // target pixel left and up.
    const float rows[16] = {
        2.0f / w, 0.0f,      0.0f, -1.0f - 1.0f / tw,  //
        0.0f,     -2.0f / h, 0.0f, 1.0f + 1.0f / th,   //
        0.0f,     0.0f,      1.0f, 0.0f,               //
        0.0f,     0.0f,      0.0f, 1.0f,
    };
    std::memcpy(matHud, rows, sizeof rows);
    // Converts offsets in target pixels to clip space regardless of width and height. The vertex
    // program adds them after MatHUD, so a one-pixel glyph fringe stays one pixel wide however the
    // coordinates are scaled.
    mulOffs[0] = 2.0f / tw;
    mulOffs[1] = -2.0f / th;
    mulOffs[2] = 0.0f;
    mulOffs[3] = 0.0f;
}

// ---- FrontEndPainter -------------------------------------------------------------

FrontEndPainter::FrontEndPainter(RenderDevice* device) : device_(device) {
    CreateDeviceResources();
}

// Unlock comes first because the buffers must not be released while mapped. Geometry that has not
// been flushed is dropped rather than drawn.
FrontEndPainter::~FrontEndPainter() {
    Unlock();
    ReleaseDeviceResources();
}

void FrontEndPainter::CreateDeviceResources() {
    if (device_ == nullptr) return;
    declaration_ = device_->CreateVertexDeclaration(kPainterElements);
    vertexProgram_ = device_->CreateVertexShader(
        MakeShaderCode(ShaderStage::Vertex, kPainterVertexSource, kVertexConstants));
    pixelPrograms_[kTextured] =
        device_->CreatePixelShader(MakeShaderCode(ShaderStage::Pixel, kTexturedSource, kDiffuseConstants));
    pixelPrograms_[kAlphaTexture] = device_->CreatePixelShader(
        MakeShaderCode(ShaderStage::Pixel, kAlphaTextureSource, kDiffuseConstants));
    pixelPrograms_[kColourOnly] = device_->CreatePixelShader(PixelCode(kColourOnlySource));
    pixelPrograms_[kMaskedTint] =
        device_->CreatePixelShader(MakeShaderCode(ShaderStage::Pixel, kMaskedTintSource, kMaskedConstants));
    pixelPrograms_[kPlanes] = device_->CreatePixelShader(PixelCode(kColourOnlySource));
    // Two pairs of buffers, which Lock swaps whenever writing starts again from the beginning.
    // Slot 0 is the pair in use.
    for (int i = 0; i < 2; ++i) {
        vertexBuffers_[i] = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr,
                                                        kPainterVertexCapacity * sizeof(PainterVertex));
        indexBuffers_[i] = device_->CreateIndexBuffer(false, ResourceUsage::Dynamic, nullptr,
                                                      kPainterIndexCapacity * sizeof(uint16_t));
    }
    BlendDesc blend;
    blend.blendEnable[0] = 1;
    blend.srcBlend = kFactorSrcAlpha;
    blend.destBlend = kFactorInvSrcAlpha;
    blend.srcBlendAlpha = kFactorSrcAlpha;
    blend.destBlendAlpha = kFactorInvSrcAlpha;
    blendState_ = device_->CreateBlendState(blend);
    DepthStencilDesc depth;
    depth.depthTest = 0;
    depth.depthWrite = 0;
    depth.depthFunc = kLessEqual;
    depthState_ = device_->CreateDepthStencilState(depth);
    // Both windings: the painter's shapes turn either way (a rectangle given
    // right to left, a mirrored quad).
    RasterizerDesc raster;
    raster.cullMode = 0;
    rasterizer_ = device_->CreateRasterizerState(raster);
    SamplerDesc sampler;
    sampler.filter = kFilterTrilinear;
    sampler.maxAnisotropy = 16;
    sampler.addressU = sampler.addressV = sampler.addressW = kAddressClamp;
    clampSampler_ = device_->CreateSamplerState(sampler);
    sampler.addressU = sampler.addressV = sampler.addressW = kAddressWrap;
    wrapSampler_ = device_->CreateSamplerState(sampler);
}

void FrontEndPainter::ReleaseDeviceResources() {
    ReleaseAndClear(declaration_);
    ReleaseAndClear(vertexProgram_);
    for (PixelShader*& p : pixelPrograms_)
        ReleaseAndClear(p);
    for (int i = 0; i < 2; ++i) {
        ReleaseAndClear(vertexBuffers_[i]);
        ReleaseAndClear(indexBuffers_[i]);
    }
    ReleaseAndClear(blendState_);
    ReleaseAndClear(depthState_);
    ReleaseAndClear(rasterizer_);
    ReleaseAndClear(clampSampler_);
    ReleaseAndClear(wrapSampler_);
    // Forgetting the textures and the ready flag makes the next BindTextures set the whole
    // pipeline again, instead of relying on objects that are gone.
    boundImage_ = boundMask_ = nullptr;
    pipelineReady_ = false;
}

// Stages 0 to 2 are the ones DrawPlanes can fill. BindTextures does not touch samplers, so a
// choice made by SetTextureWrap lasts until it is changed or until this call puts clamping back.
void FrontEndPainter::BeginFrame() {
    if (device_ == nullptr) return;
    for (uint32_t stage = 0; stage < 3; ++stage)
        device_->SetSamplerState(stage, clampSampler_);
}

// Draws what is left and rewinds to the start of the buffers, so the next Lock swaps the pairs and
// discards old contents.
void FrontEndPainter::EndFrame() {
    Flush();
    batchStartVertex_ = nextVertex_ = 0;
    batchStartIndex_ = nextIndex_ = 0;
}

void FrontEndPainter::Unlock() {
    if (!locked_) return;
    vertexBuffers_[0]->Unlock();
    indexBuffers_[0]->Unlock();
    lockedVertices_ = nullptr;
    lockedIndices_ = nullptr;
    locked_ = false;
}

// Draws the range from the batch start to the write position; the buffers must be unlocked by
// then. Two quads appended at vertex 8 and index 12 are drawn as 4 triangles over vertices 8 to
// 15. The start then moves up to the write position, so a second call draws nothing, and later
// shapes continue behind this batch.
void FrontEndPainter::DrawPending() {
    if (device_ == nullptr || nextVertex_ <= batchStartVertex_ || nextIndex_ <= batchStartIndex_) return;
    device_->SetStreamSource(0, vertexBuffers_[0], sizeof(PainterVertex));
    device_->SetIndexBuffer(indexBuffers_[0]);
    device_->SetRasterizerState(rasterizer_);
    device_->DrawIndexed(0, batchStartIndex_, (nextIndex_ - batchStartIndex_) / 3, batchStartVertex_,
                         nextVertex_ - batchStartVertex_);
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndexBuffer(nullptr);
    batchStartVertex_ = nextVertex_;
    batchStartIndex_ = nextIndex_;
}

void FrontEndPainter::Flush() {
    Unlock();
    DrawPending();
    // Anything may change device state after a flush, so the next BindTextures sets all of it
    // again rather than only the textures that differ.
    pipelineReady_ = false;
}

// Flushes first, because vertices already queued were placed for the old projection. The size is
// read from render target 0 at this moment, so the call has to be repeated when a target of
// another size is bound.
void FrontEndPainter::SetProjection(float width, float height) {
    Flush();
    if (device_ == nullptr) return;
    RenderTarget* target = device_->render_target(0);
    const float tw = target != nullptr ? static_cast<float>(target->width()) : 0.0f;
    const float th = target != nullptr ? static_cast<float>(target->height()) : 0.0f;
    float matHud[16];
    float mulOffs[4];
    PainterProjection(width, height, tw, th, matHud, mulOffs);
    SetVertexShaderConstant(device_, "MatHUD", matHud, 4);
    SetVertexShaderConstant(device_, "MulOffs", mulOffs, 1);
}

// Sampler states apply when a batch is drawn, so queued shapes have to go out before the change or
// they would pick up the new addressing.
void FrontEndPainter::SetTextureWrap(bool wrap) {
    Flush();
    if (device_ == nullptr) return;
    for (uint32_t stage = 0; stage < 3; ++stage)
        device_->SetSamplerState(stage, wrap ? wrapSampler_ : clampSampler_);
}

// Prepares the pipeline for the next shape and returns false when nothing can be drawn. Shapes
// with the same textures stay in one batch.
bool FrontEndPainter::BindTextures(const RscImage* image, const RscImage* mask) {
    if (device_ == nullptr || vertexBuffers_[0] == nullptr || indexBuffers_[0] == nullptr) return false;
    Texture* wantedImage = image != nullptr ? image->texture : nullptr;
    Texture* wantedMask = mask != nullptr ? mask->texture : nullptr;
    const bool differ = wantedImage != boundImage_ || wantedMask != boundMask_;
    // Queued triangles belong to the old textures, so they are drawn before the new ones are
    // bound. An empty batch can stay locked, as nothing in it depends on the textures.
    if (locked_ && differ && nextVertex_ > batchStartVertex_ && nextIndex_ > batchStartIndex_) {
        Unlock();
        DrawPending();
    }
    // A mask takes precedence, even without an image. An image that has no texture counts as no
    // image and leaves the plain vertex colour.
    Program program = kColourOnly;
    if (wantedMask != nullptr) {
        program = kMaskedTint;
    } else if (wantedImage != nullptr) {
        program = image->hasColour != 0 ? kTextured : kAlphaTexture;
    }
    if (!pipelineReady_) {
        device_->SetVertexDeclaration(declaration_);
        device_->SetVertexShader(vertexProgram_);
        device_->SetPixelShader(pixelPrograms_[program]);
        device_->SetTexture(0, wantedImage);
        device_->SetTexture(1, wantedMask);
        device_->SetBlendState(blendState_);
        device_->SetDepthStencilState(depthState_);
        device_->SetRasterizerState(rasterizer_);
        pipelineReady_ = true;
    } else if (differ) {
        device_->SetPixelShader(pixelPrograms_[program]);
        device_->SetTexture(0, wantedImage);
        device_->SetTexture(1, wantedMask);
    }
    boundImage_ = wantedImage;
    boundMask_ = wantedMask;
    return true;
}

// A shape larger than a whole buffer is refused and its caller draws nothing. One that merely does
// not fit behind the current contents draws the pending batch and starts over at 0, so a shape is
// never split between batches. Callers must read nextVertex_ and nextIndex_ only after this call,
// since it may reset them.
bool FrontEndPainter::EnsureRoom(uint32_t vertexCount, uint32_t indexCount) {
    if (vertexCount > kPainterVertexCapacity || indexCount > kPainterIndexCapacity) return false;
    if (nextVertex_ + vertexCount > kPainterVertexCapacity ||
        nextIndex_ + indexCount > kPainterIndexCapacity) {
        if (locked_) {
            Unlock();
            DrawPending();
        }
        batchStartVertex_ = nextVertex_ = 0;
        batchStartIndex_ = nextIndex_ = 0;
    }
    return true;
}

// Buffers stay locked across shapes until Unlock. Behind an earlier batch the mode promises not to
// overwrite, which holds because writing only goes forward from nextVertex_ and nextIndex_ while
// the device may still read what lies before. At the start of the buffers that promise cannot be
// kept, so the pairs are swapped and the old contents discarded.
bool FrontEndPainter::Lock() {
    if (locked_) return true;
    uint32_t mode = kLockModeNoOverwrite;
    if (batchStartVertex_ == 0 && batchStartIndex_ == 0) {
        std::swap(vertexBuffers_[0], vertexBuffers_[1]);
        std::swap(indexBuffers_[0], indexBuffers_[1]);
        mode = kLockModeDiscard;
    }
    // Checked again although BindTextures has done so, because the swap may have brought a
    // different pair into slot 0.
    if (vertexBuffers_[0] == nullptr || indexBuffers_[0] == nullptr) return false;
    lockedVertices_ = static_cast<PainterVertex*>(vertexBuffers_[0]->Lock(mode));
    lockedIndices_ = static_cast<uint16_t*>(indexBuffers_[0]->Lock(mode));
    if (lockedVertices_ == nullptr || lockedIndices_ == nullptr) {
        // A failed lock draws nothing of this operation.
        if (lockedVertices_ != nullptr) vertexBuffers_[0]->Unlock();
        if (lockedIndices_ != nullptr) indexBuffers_[0]->Unlock();
        lockedVertices_ = nullptr;
        lockedIndices_ = nullptr;
        return false;
    }
    locked_ = true;
    return true;
}

void FrontEndPainter::FillRoundedRect(const float rect[4], uint32_t edges, float radius, float feather,
                                      int32_t segments, uint32_t colour) {
    if (!BindTextures(nullptr, nullptr)) return;
    const float moved[4] = {rect[0] + origin_[0], rect[1] + origin_[1], rect[2] + origin_[0],
                            rect[3] + origin_[1]};
    // The first run only measures, since the room has to be reserved before anything is written.
    // Both runs need identical arguments, or the counts would not match the vertices and indices
    // written.
    const RoundedRectCounts counts =
        BuildRoundedRect(moved, edges, radius, feather, segments, colour, nullptr, nullptr, 0);
    if (!EnsureRoom(counts.vertices, counts.indices) || !Lock()) return;
    (void)BuildRoundedRect(moved, edges, radius, feather, segments, colour, lockedVertices_ + nextVertex_,
                           lockedIndices_ + nextIndex_, nextVertex_);
    nextVertex_ += counts.vertices;
    nextIndex_ += counts.indices;
}

// Multiplies the colour by one minus the destination and drops the destination itself, so white
// over 0.25 gives 0.75, and black gives black.
void FrontEndPainter::InvertRect(const float rect[4], uint32_t colour) {
    Flush();
    if (device_ == nullptr) return;
    BlendDesc invert;
    invert.blendEnable[0] = 1;
    invert.srcBlend = kFactorInvDestColor;
    invert.destBlend = kFactorZero;
    invert.separateAlpha = 1;
    invert.srcBlendAlpha = kFactorSrcAlpha;
    invert.destBlendAlpha = kFactorInvSrcAlpha;
    BlendState* state = device_->CreateBlendState(invert);
    FillRoundedRect(rect, 0, 0.0f, 0.0f, 0, colour);
    // Has to follow FillRoundedRect, whose BindTextures installs the normal blend state, and
    // precede Flush, which does the drawing. The flushes on both sides keep other shapes out of
    // this batch, and the second makes the next shape restore normal blending.
    device_->SetBlendState(state);
    Flush();
    RefCounted::Release(state);
}

// Corners are given in order around the quad, which is split along the diagonal from 0 to 2. The
// caller must have bound its textures; adding origin_ is done here, so positions passed in must
// not include it yet.
void FrontEndPainter::WriteQuad(const float x[4], const float y[4], const float u[4], const float v[4],
                                uint32_t colour) {
    if (!EnsureRoom(4, 6) || !Lock()) return;
    PainterVertex* out = lockedVertices_ + nextVertex_;
    for (int k = 0; k < 4; ++k) {
        out[k] = PainterVertex{};
        out[k].x = x[k] + origin_[0];
        out[k].y = y[k] + origin_[1];
        out[k].colour = colour;
        out[k].u = u[k];
        out[k].v = v[k];
    }
    const uint16_t base = static_cast<uint16_t>(nextVertex_);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k)
        lockedIndices_[nextIndex_ + static_cast<uint32_t>(k)] = static_cast<uint16_t>(base + quad[k]);
    nextVertex_ += 4;
    nextIndex_ += 6;
}

void FrontEndPainter::DrawImage(const float rect[4], const float uv[4], uint32_t colour,
                                const RscImage* image, const RscImage* mask) {
    if (!BindTextures(image, mask)) return;
    WriteRectQuad(rect, uv, colour);
}

// Swaps texture coordinates together with the positions, so each corner keeps its own. A rectangle
// from x = 100 to 20 with u from 0 to 1 still has u = 0 at x = 100, and the picture appears
// mirrored.
void FrontEndPainter::WriteRectQuad(const float rect[4], const float uv[4], uint32_t colour) {
    float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    float u0 = uv[0], v0 = uv[1], u1 = uv[2], v1 = uv[3];
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(u0, u1);
    }
    if (y0 > y1) {
        std::swap(y0, y1);
        std::swap(v0, v1);
    }
    const float x[4] = {x0, x0, x1, x1};
    const float y[4] = {y1, y0, y0, y1};
    const float u[4] = {u0, u0, u1, u1};
    const float v[4] = {v1, v0, v0, v1};
    WriteQuad(x, y, u, v, colour);
}

// Takes each corner with its own texture coordinate, for rotated or skewed pictures. Nothing is
// sorted, and either winding shows because culling is off.
void FrontEndPainter::DrawImageQuad(const float corners[4][2], const float uvs[4][2], uint32_t colour,
                                    const RscImage* image) {
    if (!BindTextures(image, nullptr)) return;
    const float x[4] = {corners[0][0], corners[1][0], corners[2][0], corners[3][0]};
    const float y[4] = {corners[0][1], corners[1][1], corners[2][1], corners[3][1]};
    const float u[4] = {uvs[0][0], uvs[1][0], uvs[2][0], uvs[3][0]};
    const float v[4] = {uvs[0][1], uvs[1][1], uvs[2][1], uvs[3][1]};
    WriteQuad(x, y, u, v, colour);
}

void FrontEndPainter::DrawMesh(const PainterVertex* vertices, const uint16_t* indices, uint32_t vertexCount,
                               uint32_t indexCount, const RscImage* image) {
    if (vertices == nullptr || indices == nullptr || !BindTextures(image, nullptr)) return;
    if (!EnsureRoom(vertexCount, indexCount) || !Lock()) return;
    for (uint32_t k = 0; k < vertexCount; ++k) {
        PainterVertex v = vertices[k];
        v.x += origin_[0];
        v.y += origin_[1];
        lockedVertices_[nextVertex_ + k] = v;
    }
    // Mesh indices count from the mesh's own first vertex and are shifted to where the mesh landed
    // in the shared buffer.
    for (uint32_t k = 0; k < indexCount; ++k)
        lockedIndices_[nextIndex_ + k] = static_cast<uint16_t>(indices[k] + nextVertex_);
    nextVertex_ += vertexCount;
    nextIndex_ += indexCount;
}

void FrontEndPainter::DrawPlanes(const float rect[4], const float uv[4], uint32_t colour,
                                 PlaneSource* source) {
    PlaneTextures planes;
    if (source == nullptr || !source->QueryPlanes(planes)) return;
    if (device_ == nullptr || vertexBuffers_[0] == nullptr || indexBuffers_[0] == nullptr) return;
    // The quad is a batch of its own, with the three textures on stages 0
    // to 2 and the planes' program, which shows the plain vertex colour.
    Flush();
    device_->SetVertexDeclaration(declaration_);
    device_->SetVertexShader(vertexProgram_);
    device_->SetPixelShader(pixelPrograms_[kPlanes]);
    for (uint32_t stage = 0; stage < 3; ++stage)
        device_->SetTexture(stage, planes.textures[stage]);
    device_->SetBlendState(blendState_);
    device_->SetDepthStencilState(depthState_);
    device_->SetRasterizerState(rasterizer_);
    pipelineReady_ = true;
    // Goes to the quad directly rather than through DrawImage, because BindTextures there would
    // replace the planes' program and textures.
    WriteRectQuad(rect, uv, colour);
    Flush();
    // Back to the colour-only program without textures.
    device_->SetPixelShader(pixelPrograms_[kColourOnly]);
    // Stage 2 in particular must be cleared here, since BindTextures only sets stages 0 and 1.
    for (uint32_t stage = 0; stage < 3; ++stage)
        device_->SetTexture(stage, nullptr);
    boundImage_ = boundMask_ = nullptr;
}

// The pen position already includes origin_, so it is not added again. Font outlines have y
// pointing up, hence the minus signs on the vertical terms.
void FrontEndPainter::DrawVectorGlyph(const RscFont* font, uint32_t glyph, float penX, float penY, float size,
                                      uint32_t colour, float bold) {
    const auto* vector = static_cast<const RscVectorFont*>(font);
    if (glyph >= vector->geometry.size()) return;
    const VectorGlyphGeometry& g = vector->geometry[glyph];
    if (g.indexCount == 0) return;
    if (!BindTextures(nullptr, nullptr) || !EnsureRoom(g.vertexCount, g.indexCount) || !Lock()) return;
    const uint32_t clear = Transparent(colour);
    for (uint32_t k = 0; k < g.vertexCount; ++k) {
        const VectorFontVertex& s = vector->vertices[g.firstVertex + k];
        PainterVertex& v = lockedVertices_[nextVertex_ + k];
        v = PainterVertex{};
        // The bold amount pushes the vertex along (dx, dy) in painter units and so grows with the
        // text size, unlike the offsets below, which are in target pixels.
        v.x = penX + s.x * size + s.dx * bold;
        v.y = penY - s.y * size - s.dy * bold;
        v.colour = colour;
        // Pulls the outline half a pixel back against (dx, dy), with y flipped. Where dx and ox
        // are both 1, the solid vertex lies at -0.5 and its fringe partner at +0.5, so the
        // one-pixel fade straddles the true outline.
        v.dx = -0.5f * s.dx;
        v.dy = 0.5f * s.dy;
        if (s.fringe != 0) {
            v.dx += s.ox;
            v.dy -= s.oy;
            v.colour = clear;
        }
    }
    for (uint32_t k = 0; k < g.indexCount; ++k)
        lockedIndices_[nextIndex_ + k] =
            static_cast<uint16_t>(vector->indices[g.firstIndex + k] + nextVertex_);
    nextVertex_ += g.vertexCount;
    nextIndex_ += g.indexCount;
}

void FrontEndPainter::DrawBitmapGlyph(const RscFont* font, uint32_t glyph, float penX, float penY, float size,
                                      uint32_t colour) {
    const auto* bitmap = static_cast<const RscBitmapFont*>(font);
    if (glyph >= bitmap->quads.size()) return;
    const BitmapGlyphQuad& q = bitmap->quads[glyph];
    // A glyph without a valid page has nothing to show and is skipped before any texture is bound,
    // which also spares the current batch.
    if (q.page < 0 || static_cast<size_t>(q.page) >= bitmap->pages.size()) return;
    if (!BindTextures(bitmap->pages[static_cast<size_t>(q.page)], nullptr)) return;
    // Positions are already moved by the origin: take it back out, WriteQuad
    // adds it.
    const float left = penX + q.boxLeft * size - origin_[0];
    const float right = penX + q.boxRight * size - origin_[0];
    const float top = penY - q.boxTop * size - origin_[1];
    const float bottom = penY - q.boxBottom * size - origin_[1];
    const float x[4] = {left, left, right, right};
    const float y[4] = {bottom, top, top, bottom};
    const float u[4] = {q.texLeft, q.texLeft, q.texRight, q.texRight};
    const float v[4] = {q.texBottom, q.texTop, q.texTop, q.texBottom};
    WriteQuad(x, y, u, v, colour);
}

// The layout receives the rectangle with origin_ already added, so the pen positions it returns
// are final. Codes from kGlyphFontCode upwards are glyphs of glyphFont, the rest index the main
// font.
void FrontEndPainter::DrawText(const RscFont* font, const RscFont* glyphFont, const char* text,
                               const float rect[4], float size, uint32_t colour, uint32_t flags,
                               int32_t encoding, bool bold) {
    if (font == nullptr || font->fontKind == 0 || text == nullptr) return;
    const float moved[4] = {rect[0] + origin_[0], rect[1] + origin_[1], rect[2] + origin_[0],
                            rect[3] + origin_[1]};
    TextLayout layout(font, glyphFont, size, colour, flags, encoding, text, moved);
    // A glyph-font glyph keeps the alpha and is white, or black on black text.
    const uint32_t escapeColour = (colour & 0x00FFFFFFu) == 0 ? colour : (colour | 0x00FFFFFFu);
    // DrawGlyph adds origin_ itself, so it is taken out of the pen position first. A null
    // glyphFont or an index past its end is ignored there.
    const auto drawEscape = [&](const LaidOutGlyph& g) {
        const float at[2] = {g.penX - origin_[0], g.penY - origin_[1]};
        DrawGlyph(glyphFont, g.code - kGlyphFontCode, at, g.size, escapeColour, 0);
    };
    LaidOutGlyph fetched[64];
    if (font->fontKind == 2) {
        const float b = bold ? 0.05f * size : 0.0f;
        for (uint32_t n; (n = layout.FetchGlyphs(fetched, 64)) != 0;) {
            for (uint32_t k = 0; k < n; ++k) {
                if (fetched[k].code >= kGlyphFontCode) {
                    drawEscape(fetched[k]);
                } else {
                    DrawVectorGlyph(font, fetched[k].code, fetched[k].penX, fetched[k].penY, size, colour, b);
                }
            }
        }
        return;
    }
    // Bitmap fonts: glyphs of the current page at once, the others into a
    // reorder list that becomes the next group, so that pages change only
    // when the list runs full.
    const auto* bitmap = static_cast<const RscBitmapFont*>(font);
    LaidOutGlyph reorder[256];
    LaidOutGlyph group[256];
    uint32_t reorderCount = 0;
    int32_t currentPage = -1;
    const auto process = [&](const LaidOutGlyph* glyphs, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            const LaidOutGlyph& g = glyphs[k];
            if (g.code >= kGlyphFontCode) {
                drawEscape(g);
                // The glyph font has probably bound other textures, so no page is worth holding on
                // to and the next glyph may choose freely.
                currentPage = -1;
                continue;
            }
            if (g.code >= bitmap->quads.size()) continue;
            const int32_t page = bitmap->quads[g.code].page;
            if (page < 0) continue;
            if (currentPage < 0) currentPage = page;
            if (page == currentPage) {
                DrawBitmapGlyph(font, g.code, g.penX, g.penY, size, colour);
            } else if (reorderCount < 256) {
                // With pages 0, 1, 0, 1 the two glyphs of page 0 are drawn at once and the two of
                // page 1 wait here, giving one page change instead of three.
                reorder[reorderCount++] = g;
            }
        }
    };
    bool exhausted = false;
    for (;;) {
        // Fetches only while a whole block of 64 could be deferred, so no glyph is lost to a full
        // list. Once more than 192 are waiting, the list is worked off first.
        if (!exhausted && 256 - reorderCount >= 64) {
            const uint32_t n = layout.FetchGlyphs(fetched, 64);
            if (n != 0) {
                process(fetched, n);
                continue;
            }
            exhausted = true;
        }
        if (reorderCount == 0) {
            if (exhausted) break;
            continue;
        }
        const uint32_t n = reorderCount;
        // Copied out because process puts glyphs of other pages back into reorder while it reads
        // the group. With currentPage reset, the group's first glyph sets the page and is drawn,
        // so the list shrinks every round and the loop ends.
        std::copy(reorder, reorder + n, group);
        reorderCount = 0;
        currentPage = -1;
        process(group, n);
    }
}

// The low two bits of alignment place the glyph horizontally: 1 centres it and 2 ends it at the
// position. With an advance of 0.6 and size 20, x = 100 becomes 94 or 88. Bits 0x30 move the
// baseline, and 0 leaves the position on it.
void FrontEndPainter::DrawGlyph(const RscFont* font, uint32_t glyph, const float position[2], float size,
                                uint32_t colour, uint32_t alignment) {
    if (font == nullptr || font->fontKind == 0 || glyph >= font->GlyphCount()) return;
    float x = position[0] + origin_[0];
    float y = position[1] + origin_[1];
    const float advance = font->glyphs[glyph].advance * size;
    if ((alignment & 3u) == 1) x -= advance * 0.5f;
    if ((alignment & 3u) == 2) x -= advance;
    switch (alignment & 0x30u) {
        case 0x10:
            y += font->Ascent() * size;
            break;
        case 0x20:
            y += size * 0.5f;
            break;
        case 0x30:
            y -= (font->LineGap() + font->Descent()) * size;
            break;
        default:
            break;
    }
    // The kind decides which type the font is cast to, so it must agree with the actual object;
    // anything but 0 and 2 is taken as a bitmap font.
    if (font->fontKind == 2) {
        DrawVectorGlyph(font, glyph, x, y, size, colour, 0.0f);
    } else {
        DrawBitmapGlyph(font, glyph, x, y, size, colour);
    }
}

}  // namespace bm
