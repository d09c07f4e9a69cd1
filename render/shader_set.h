#pragma once
// The shader set: every programmable draw of the game uses one vertex
// layout, one vertex program and one pixel program out of this fixed set.
// A slot's position in its group names it everywhere in the render code
// (vertex layout 7, vertex program 6, pixel program 58). The passes bind the
// slots directly and set shader constants by name only
// (render/shader_constants.h).
//
// Every listed entry is required: a layout or program that cannot be made,
// or a pair of programs that the passes bind together and that does not
// link, stops CreateShaderSet with a log line naming the group, the slot and
// the driver's message. The game's start-up makes the layouts and programs
// and leaves the pairs to be linked after its first frames (render/
// render_frame.h); a pair that does not link then is logged and the draws
// that bind it are left out. Slots that no pass binds stay empty.

#include <cstddef>
#include <cstdint>

#include "gfx/shader_table.h"
#include "render/programs/program_feature.h"

namespace bm {

constexpr int kVertexLayoutCount = 31;
constexpr int kVertexProgramCount = 45;
constexpr int kPixelProgramCount = 97;

// The slots, made by CreateShaderSet at graphics start-up and released by
// ReleaseShaderSet at shutdown (main thread); the passes read them. Null
// before, after, and for the slots no pass binds.
struct ShaderSlots {
    VertexDeclaration* VertexLayouts[kVertexLayoutCount] = {};
    VertexShader* VertexPrograms[kVertexProgramCount] = {};
    PixelShader* PixelPrograms[kPixelProgramCount] = {};
};
extern ShaderSlots Shaders;

// The table of the set, joined from the render features' records
// (render/shader_programs.h): one entry per slot in each group (an entry
// without a place stands for a slot no pass binds), each group ended by a
// null source.
extern const ShaderTable ShaderSet;

// The pairs of programs the passes bind, feature by feature.
extern const ProgramPair* const kProgramPairs;
extern const size_t kProgramPairCount;

// Makes every layout and program of the table on CurrentRenderDevice, in the
// order layouts, vertex programs, pixel programs, then joins every pair of
// kProgramPairs. kShadersOk, or kShadersFailed at the first failure (the
// later slots stay empty), with the log line.
[[nodiscard]] int32_t CreateShaderSet();
[[nodiscard]] int32_t CreateShaderSet(const ShaderTable& table, const ProgramPair* pairs, size_t pairCount);

// Joins one pair of the table's programs (made before) on CurrentRenderDevice;
// false, with the log line, when it does not link.
[[nodiscard]] bool LinkProgramPair(const ShaderTable& table, const ProgramPair& pair);

// Releases every object of the set and clears its slot; harmless twice.
void ReleaseShaderSet();

}  // namespace bm
