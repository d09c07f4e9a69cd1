#pragma once
// The front end's painter: every widget's pixels go through it. Each
// drawing operation turns its shape into coloured, optionally textured
// triangles in a dynamic vertex and index buffer; the batch is drawn as one
// indexed triangle list when the textures change, the buffers run full or
// the frame ends. Two buffer pairs take turns: a pair is refilled with a
// discarding lock only when the other one is being drawn.
//
// Projection: SetProjection(w, h) maps w x h units onto the render target
// (0 for either: its pixels), y down. The device layer places pixel centres
// as the game's device always did (half a pixel right and down of the
// clip grid), and the projection takes that half pixel back, so unit
// (0, 0) is the target's corner and an image drawn at 1:1 on whole units
// shows every texel on its own pixel.

#include <cstdint>

#include "frontend/ui/painter_interface.h"

namespace bm {

class BlendState;
class DepthStencilState;
class IndexBuffer;
class PixelShader;
class RasterizerState;
class RenderDevice;
class SamplerState;
class Texture;
class UiRoot;
class VertexBuffer;
class VertexDeclaration;
class VertexShader;

inline constexpr uint32_t kPainterVertexCapacity = 32768;
inline constexpr uint32_t kPainterIndexCapacity = 65536;

// The vertex and index counts of FillRoundedRect's geometry.
struct RoundedRectCounts {
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

// The geometry of a filled rounded rectangle (see FillRoundedRect) into
// the given arrays, indices counted from baseVertex; null arrays only
// count. The rectangle is already moved by the origin.
RoundedRectCounts BuildRoundedRect(const float rect[4], uint32_t edges, float radius, float feather,
                                   int32_t segments, uint32_t colour, PainterVertex* vertices,
                                   uint16_t* indices, uint32_t baseVertex);

// The projection rows for w x h units on a W x H pixel target: "MatHUD"
// (4 rows) and "MulOffs" (1 row).
void PainterProjection(float width, float height, float targetWidth, float targetHeight, float matHud[16],
                       float mulOffs[4]);

class FrontEndPainter final : public PainterInterface {
public:
    // Made on the device (null: nothing is ever drawn).
    explicit FrontEndPainter(RenderDevice* device);
    ~FrontEndPainter() override;
    FrontEndPainter(const FrontEndPainter&) = delete;
    FrontEndPainter& operator=(const FrontEndPainter&) = delete;

    void CreateDeviceResources() override;
    void ReleaseDeviceResources() override;
    void BeginFrame() override;
    void EndFrame() override;
    void Flush() override;
    void SetProjection(float width, float height) override;
    void SetTextureWrap(bool wrap) override;

    // Edges flagged (left 1, top 2, right 4, bottom 8) are rounded with the
    // radius (in segments per corner, 0 ... 64) and fade out over the
    // feather; the radius needs a rounded corner (a flagged side and a
    // flagged top or bottom) and segments.
    void FillRoundedRect(const float rect[4], uint32_t edges, float radius, float feather, int32_t segments,
                         uint32_t colour) override;
    // Every covered pixel becomes colour x (1 - what was there).
    void InvertRect(const float rect[4], uint32_t colour) override;
    void DrawImage(const float rect[4], const float uv[4], uint32_t colour, const RscImage* image,
                   const RscImage* mask) override;
    void DrawImageQuad(const float corners[4][2], const float uvs[4][2], uint32_t colour,
                       const RscImage* image) override;
    void DrawMesh(const PainterVertex* vertices, const uint16_t* indices, uint32_t vertexCount,
                  uint32_t indexCount, const RscImage* image) override;
    void DrawPlanes(const float rect[4], const float uv[4], uint32_t colour, PlaneSource* source) override;
    void DrawText(const RscFont* font, const RscFont* glyphFont, const char* text, const float rect[4],
                  float size, uint32_t colour, uint32_t flags, int32_t encoding, bool bold) override;
    void DrawGlyph(const RscFont* font, uint32_t glyph, const float position[2], float size, uint32_t colour,
                   uint32_t alignment) override;

    UiRoot* root = nullptr;  // set when the root links the painter; not used here

    // For tests and diagnostics.
    uint32_t next_vertex() const { return nextVertex_; }
    uint32_t next_index() const { return nextIndex_; }
    uint32_t batch_start_vertex() const { return batchStartVertex_; }
    VertexBuffer* filling_vertex_buffer() const { return vertexBuffers_[0]; }

private:
    enum Program {
        kTextured = 0,
        kAlphaTexture = 1,
        kColourOnly = 2,
        kMaskedTint = 3,
        kPlanes = 4,
        kProgramCount
    };

    [[nodiscard]] bool BindTextures(const RscImage* image, const RscImage* mask);
    // False when the geometry can never fit the buffers.
    [[nodiscard]] bool EnsureRoom(uint32_t vertexCount, uint32_t indexCount);
    [[nodiscard]] bool Lock();
    void DrawPending();
    void Unlock();
    void WriteQuad(const float x[4], const float y[4], const float u[4], const float v[4], uint32_t colour);
    // One quad of a rectangle; each texture coordinate stays at its corner
    // when the rectangle is given right to left or bottom to top.
    void WriteRectQuad(const float rect[4], const float uv[4], uint32_t colour);
    void DrawVectorGlyph(const RscFont* font, uint32_t glyph, float penX, float penY, float size,
                         uint32_t colour, float bold);
    void DrawBitmapGlyph(const RscFont* font, uint32_t glyph, float penX, float penY, float size,
                         uint32_t colour);

    RenderDevice* device_;
    VertexDeclaration* declaration_ = nullptr;
    VertexShader* vertexProgram_ = nullptr;
    PixelShader* pixelPrograms_[kProgramCount] = {};
    VertexBuffer* vertexBuffers_[2] = {};  // [0] is the pair being filled
    IndexBuffer* indexBuffers_[2] = {};
    Texture* boundImage_ = nullptr;
    Texture* boundMask_ = nullptr;
    DepthStencilState* depthState_ = nullptr;
    BlendState* blendState_ = nullptr;
    RasterizerState* rasterizer_ = nullptr;
    SamplerState* clampSampler_ = nullptr;
    SamplerState* wrapSampler_ = nullptr;
    PainterVertex* lockedVertices_ = nullptr;
    uint16_t* lockedIndices_ = nullptr;
    uint32_t batchStartVertex_ = 0;
    uint32_t nextVertex_ = 0;
    uint32_t batchStartIndex_ = 0;
    uint32_t nextIndex_ = 0;
    bool locked_ = false;
    bool pipelineReady_ = false;
};

}  // namespace bm
