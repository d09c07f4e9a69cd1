// The vertex layouts of the shader set: {stream, gap, 0, type, usage} per
// element; an element's offset is the running offset of its stream plus the
// gap. Types: 1..4 FLOAT1..4, 10 UBYTE4N, 11 UBYTE4, 12 D3DCOLOR. Usages:
// 0 POSITION, 1 NORMAL, 2 COLOR0, 3 COLOR1, 4.. TEXCOORD0...

#include "render/shader_programs.h"

namespace bm {
namespace {

constexpr uint32_t kFloat1 = 1, kFloat2 = 2, kFloat3 = 3, kUByte4N = 10, kUByte4 = 11, kColor = 12;
constexpr uint32_t kPosition = 0, kNormal = 1, kColor0 = 2, kColor1 = 3;
constexpr uint32_t TexCoord(uint32_t n) {
    return 4 + n;
}

constexpr VertexElement E(uint32_t type, uint32_t usage, uint16_t gap = 0, uint32_t stream = 0) {
    VertexElement e;
    e.stream = stream;
    e.gap = gap;
    e.type = type;
    e.usage = usage;
    return e;
}

constexpr VertexElement kEnd = {kVertexElementEnd, 0, 0, 0, 0};

}  // namespace

const VertexElement kLayoutPositionColor[] = {E(kFloat3, kPosition), E(kColor, kColor0), kEnd};

// Level geometry, 40 bytes (docs/lighting.md gives the meaning of each
// element).
const VertexElement kLayoutTerrain[] = {E(kFloat3, kPosition),
                                        E(kColor, kNormal),
                                        E(kFloat2, TexCoord(0)),
                                        E(kFloat2, TexCoord(1)),
                                        E(kUByte4N, kColor0),
                                        E(kColor, kColor1),
                                        kEnd};

const VertexElement kLayoutShadowGrid[] = {E(kFloat3, kPosition), E(kFloat1, TexCoord(0)), kEnd};

const VertexElement kLayoutSkyBall[] = {E(kFloat3, kPosition), E(kFloat2, TexCoord(0)), kEnd};

const VertexElement kLayoutModel[] = {E(kFloat3, kPosition), E(kFloat3, kNormal), E(kFloat2, TexCoord(0)),
                                      E(kFloat2, TexCoord(1)), kEnd};

const VertexElement kLayoutModelShadow[] = {E(kFloat3, kPosition), E(kFloat3, kNormal),
                                            E(kFloat2, TexCoord(0)), kEnd};

const VertexElement kLayoutDebris[] = {E(kFloat3, kPosition),    E(kFloat3, kNormal),
                                       E(kFloat2, TexCoord(0)),  E(kUByte4, TexCoord(1)),
                                       E(kUByte4N, TexCoord(2)), kEnd};

const VertexElement kLayoutBanner[] = {E(kFloat3, kPosition), E(kFloat2, TexCoord(0)),
                                       E(kFloat2, TexCoord(1)), E(kColor, kColor0), kEnd};

const VertexElement kLayoutPointSprite[] = {E(kFloat3, kPosition), E(kFloat1, TexCoord(0)),
                                            E(kColor, kColor0), kEnd};

// The model vertex with its second texture coordinates (bytes 32 to 39) as
// TEXCOORD0, and the per-vertex dirt value on stream 1.
const VertexElement kLayoutModelDirt[] = {E(kFloat3, kPosition), E(kFloat3, kNormal),
                                          E(kFloat2, TexCoord(0), 8), E(kFloat1, TexCoord(1), 0, 1), kEnd};

// The model vertex and the morph target (position and normal) on stream 2.
const VertexElement kLayoutModelMorph[] = {E(kFloat3, kPosition),
                                           E(kFloat3, kNormal),
                                           E(kFloat2, TexCoord(0)),
                                           E(kFloat2, TexCoord(1)),
                                           E(kFloat3, TexCoord(2), 0, 2),
                                           E(kFloat3, TexCoord(3), 0, 2),
                                           kEnd};

const VertexElement kLayoutTrx[] = {E(kFloat3, kPosition),   E(kFloat3, kNormal), E(kFloat2, TexCoord(0)),
                                    E(kFloat3, TexCoord(3)), E(kColor, kColor0),  kEnd};

const VertexElement kLayoutFlare[] = {E(kFloat3, kPosition),   E(kColor, kColor0),      E(kColor, kColor1),
                                      E(kFloat2, TexCoord(0)), E(kFloat3, TexCoord(1)), kEnd};

const VertexElement kLayoutCloud[] = {
    E(kFloat3, kPosition),   E(kColor, kColor0),       E(kColor, kColor1),       E(kFloat2, TexCoord(0)),
    E(kFloat3, TexCoord(1)), E(kUByte4N, TexCoord(2)), E(kUByte4N, TexCoord(3)), kEnd};

// Skid marks, the driving line and the light pools; bytes 16 to 19 repeat
// the colour and are skipped.
const VertexElement kLayoutTrack[] = {E(kFloat3, kPosition), E(kColor, kColor0), E(kFloat2, TexCoord(0), 4),
                                      kEnd};

// Grass, 32 bytes: the plant's foot; its ground normal ((n + 1) / 2); its
// size; its tint; its ground colour with the shade in alpha; {lighting
// select, 0, variant, corner} as plain numbers 0 ... 255.
const VertexElement kLayoutGrass[] = {E(kFloat3, kPosition),
                                      E(kUByte4N, kNormal),
                                      E(kFloat1, TexCoord(0)),
                                      E(kColor, kColor0),
                                      E(kColor, kColor1),
                                      E(kUByte4, TexCoord(1)),
                                      kEnd};

const VertexElement kLayoutScreenQuad[] = {E(kFloat3, kPosition), E(kColor, kColor0), E(kFloat2, TexCoord(0)),
                                           E(kFloat2, TexCoord(1)), kEnd};

const VertexElement kLayoutPositionTexCoord[] = {E(kFloat3, kPosition), E(kFloat2, TexCoord(0)), kEnd};

}  // namespace bm
