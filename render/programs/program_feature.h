#pragma once
// One render feature's share of the shader set: the vertex layouts and the
// vertex and pixel programs it puts into which slots, and the pairs of
// programs its passes bind together. Each feature declares its record in
// its own header (render/programs/*_programs.h) next to the names of its
// programs; the program texts and their constant tables are in the
// feature's .cpp. render/shader_set.cpp joins the records into the table of
// the set and refuses, when it is compiled, a slot that two features claim
// or a pair whose programs no feature provides.
//
// A slot may hold a program or layout of another feature (the model layout
// also feeds the exhaust flame), and two slots may hold the same program.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/shader_code.h"
#include "gfx/shaders.h"

namespace bm {

inline constexpr ShaderStage kVS = ShaderStage::Vertex;
inline constexpr ShaderStage kPS = ShaderStage::Pixel;

// A vertex program and a pixel program that a pass binds together.
struct ProgramPair {
    uint8_t vertex;
    uint8_t pixel;
};

struct LayoutSlot {
    int32_t slot;
    const VertexElement* elements;
};

struct ProgramSlot {
    int32_t slot;
    const ShaderCode* code;
};

// The pieces of a vertex layout: {stream, gap, 0, type, usage} per
// element; an element's offset is the running offset of its stream plus the
// gap. Types: 1..4 FLOAT1..4, 10 UBYTE4N, 11 UBYTE4, 12 D3DCOLOR. Usages:
// 0 POSITION, 1 NORMAL, 2 COLOR0, 3 COLOR1, 4.. TEXCOORD0...
namespace layout {

inline constexpr uint32_t kFloat1 = 1, kFloat2 = 2, kFloat3 = 3, kUByte4N = 10, kUByte4 = 11, kColor = 12;
inline constexpr uint32_t kPosition = 0, kNormal = 1, kColor0 = 2, kColor1 = 3;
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

inline constexpr VertexElement kEnd = {kVertexElementEnd, 0, 0, 0, 0};

}  // namespace layout

// The slots first, first + 1, ... holding the programs of an array.
template <size_t N>
consteval std::array<ProgramSlot, N> SlotRun(int32_t first, const ShaderCode (&codes)[N]) {
    std::array<ProgramSlot, N> slots{};
    for (size_t i = 0; i < N; ++i)
        slots[i] = {first + static_cast<int32_t>(i), &codes[i]};
    return slots;
}

struct ProgramFeature {
    std::span<const LayoutSlot> layouts;
    std::span<const ProgramSlot> vertexPrograms;
    std::span<const ProgramSlot> pixelPrograms;
    std::span<const ProgramPair> pairs;
};

}  // namespace bm
