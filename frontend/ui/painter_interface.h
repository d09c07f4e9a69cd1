#pragma once
// What widgets draw through: the painter's operations. The front end's one
// painter (FrontEndPainter) implements them over the device layer; tests
// may give a painter of their own. Only the origin is kept here: every
// position a drawing operation receives is moved by it, and widgets move
// it to their own position while they draw their children.

#include <cstdint>

namespace bm {

class RscFont;
class RscImage;
class Texture;

// One vertex of the painter's batches (and of DrawMesh input), 32 bytes:
// position in projection units (z 0 except for meshes), ARGB colour,
// texture coordinate, and a pixel offset added after projection (vector
// glyphs; 0 elsewhere).
struct PainterVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f, v = 0.0f;
    float dx = 0.0f, dy = 0.0f;
};
static_assert(sizeof(PainterVertex) == 32);

// Edges of FillRoundedRect: a flagged edge is rounded and/or feathered.
namespace edge {
constexpr uint32_t kLeft = 1;
constexpr uint32_t kTop = 2;
constexpr uint32_t kRight = 4;
constexpr uint32_t kBottom = 8;
constexpr uint32_t kAll = 15;
}  // namespace edge

// The three textures DrawPlanes binds to stages 0, 1 and 2 (null for none).
struct PlaneTextures {
    Texture* textures[3] = {};
};

// What DrawPlanes asks for its textures.
class PlaneSource {
public:
    virtual ~PlaneSource() = default;
    // Fills the three textures; false when the source has none (nothing is
    // drawn then).
    virtual bool QueryPlanes(PlaneTextures& out) = 0;
};

class PainterInterface {
public:
    virtual ~PainterInterface() = default;

    virtual void CreateDeviceResources() {}
    virtual void ReleaseDeviceResources() {}
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    virtual void Flush() {}
    // The projection: width x height units over the render target (0 for
    // either: the target's pixels).
    virtual void SetProjection(float width, float height) = 0;
    virtual void SetTextureWrap(bool wrap) = 0;
    void GetOrigin(float out[2]) const {
        out[0] = origin_[0];
        out[1] = origin_[1];
    }
    void SetOrigin(const float origin[2]) {
        origin_[0] = origin[0];
        origin_[1] = origin[1];
    }

    // Rectangles are (x0, y0, x1, y1) in projection units, y down; colours
    // ARGB.
    virtual void FillRoundedRect(const float rect[4], uint32_t edges, float radius, float feather,
                                 int32_t segments, uint32_t colour) = 0;
    virtual void InvertRect(const float rect[4], uint32_t colour) = 0;
    virtual void DrawImage(const float rect[4], const float uv[4], uint32_t colour, const RscImage* image,
                           const RscImage* mask) = 0;
    virtual void DrawImageQuad(const float corners[4][2], const float uvs[4][2], uint32_t colour,
                               const RscImage* image) = 0;
    virtual void DrawMesh(const PainterVertex* vertices, const uint16_t* indices, uint32_t vertexCount,
                          uint32_t indexCount, const RscImage* image) = 0;
    virtual void DrawPlanes(const float rect[4], const float uv[4], uint32_t colour, PlaneSource* source) = 0;
    virtual void DrawText(const RscFont* font, const RscFont* glyphFont, const char* text,
                          const float rect[4], float size, uint32_t colour, uint32_t flags, int32_t encoding,
                          bool bold) = 0;
    virtual void DrawGlyph(const RscFont* font, uint32_t glyph, const float position[2], float size,
                           uint32_t colour, uint32_t alignment) = 0;

protected:
    float origin_[2] = {0.0f, 0.0f};
};

}  // namespace bm
