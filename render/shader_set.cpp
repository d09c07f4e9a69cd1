#include "render/shader_set.h"

namespace bm {

VertexDeclaration* VertexLayouts[kVertexLayoutCount] = {};
VertexShader* VertexPrograms[kVertexProgramCount] = {};
PixelShader* PixelPrograms[kPixelProgramCount] = {};

namespace {

// Each group ends with an entry whose source is null. Every layout and
// vertex program is required; of the pixel programs, 24 and 83 to 96 are
// optional.
const VertexDeclarationEntry kLayoutEntries[] = {
    {nullptr, nullptr, true},
};

const VertexShaderEntry kVertexProgramEntries[] = {
    {nullptr, nullptr, true},
};

const PixelShaderEntry kPixelProgramEntries[] = {
    {nullptr, nullptr, true},
};

}  // namespace

const ShaderTable ShaderSet = {kLayoutEntries, kVertexProgramEntries, kPixelProgramEntries};

}  // namespace bm
