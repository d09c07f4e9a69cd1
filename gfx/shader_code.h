#pragma once
// The description of one vertex or pixel program as the device layer takes
// it: the program text and the table of its constants (what a shader
// compiler would report for compiled code: name, register set, first
// register, register count, rows, columns, elements, structure members, and
// for samplers the texture stage).
//
// Writing a program
// -----------------
// Programs are GLSL 3.30 bodies. The backend puts a preamble in front that
// declares the register files and one macro per float or bool constant of the
// table, so the body uses the constants by name:
//   - a vector constant of one element reads as a vec4 (or .x/.xy/.xyz when
//     the table gives 1 to 3 columns); an array of vectors as NAME(i);
//   - a matrix constant (class MatrixColumns, the game's transposed upload)
//     reads as a GLSL matrix whose columns are its registers; multiply a row
//     vector from the left: `vec4 clip = vec4(pos, 1.0) * WorldViewProjMtx;`
//     an array of matrices reads as NAME(i);
//   - a bool constant reads as a GLSL bool;
//   - a structure constant reads as a GLSL struct of its members, so
//     `Light.Pos` works.
// Samplers are declared by the body itself (`uniform sampler2D DiffuseTex;`
// or samplerCube); the table names their stage. A sampler the table marks
// as a comparison sampler (ShadowSamplerConstant) is declared
// `uniform sampler2DShadow NAME;` and read with texture(NAME, vec3(uv, ref)).
// Vertex inputs use fixed locations per usage: BM_LOC_POSITION,
// BM_LOC_NORMAL, BM_LOC_COLOR0, BM_LOC_COLOR1, BM_LOC_TEXCOORD0 ... 7,
// BM_LOC_POSITIONT. A vertex program ends with bm_SetPosition(clip), which
// places the position the way the device's clip space and pixel centres
// require. A pixel program ends with bm_Output(colour), which runs the alpha
// test of the bound blend state and writes render target 0; texture
// coordinates that a point sprite replaces go through bm_SpriteCoord(t).
// Values passed between the two programs are matched by name: use bm_TEXCOORDn,
// bm_COLORn by convention.

#include <cstdint>

namespace bm {

enum class ShaderStage : uint8_t { Vertex = 0, Pixel = 1 };

// Register files of the programs.
constexpr uint32_t kFloatRegisterCount = 256;
constexpr uint32_t kBoolRegisterCount = 128;
constexpr uint32_t kSamplerStageCount = 16;

// Register sets: 0 float4 registers, 2 bool registers; samplers sit apart.
enum class ConstantRegisterSet : uint8_t { Float4 = 0, Bool = 2, Sampler = 3 };

enum class ConstantClass : uint8_t { Scalar, Vector, MatrixRows, MatrixColumns, Object, Struct };

struct ShaderConstantDesc {
    const char* name = nullptr;
    ConstantRegisterSet registerSet = ConstantRegisterSet::Float4;
    ConstantClass constantClass = ConstantClass::Vector;
    uint32_t registerIndex = 0;  // first register; the stage for a sampler
    uint32_t registerCount = 1;  // as the compiler reports it
    uint32_t rows = 1;
    uint32_t columns = 4;
    uint32_t elements = 1;
    const ShaderConstantDesc* members = nullptr;  // a structure's members
    uint32_t memberCount = 0;
    // Samplers: the bound depth texture is read with a depth comparison (the
    // body declares it as sampler2DShadow): a lookup at (u, v, reference)
    // gives the share of the texels that the sampler's filter reads whose
    // depth is at least the reference (1 lit, 0 shadowed).
    bool compare = false;
};

struct ShaderCode {
    ShaderStage stage = ShaderStage::Vertex;
    uint8_t model = 3;             // shader model 2 or 3
    const char* source = nullptr;  // GLSL body
    const ShaderConstantDesc* constants = nullptr;
    uint32_t constantCount = 0;
};

// The code of a program from its source and its table of constants.
template <uint32_t N>
constexpr ShaderCode MakeShaderCode(ShaderStage stage, const char* source,
                                    const ShaderConstantDesc (&constants)[N], uint8_t model = 3) {
    ShaderCode code;
    code.stage = stage;
    code.model = model;
    code.source = source;
    code.constants = constants;
    code.constantCount = N;
    return code;
}

// A float4 vector (or an array of them) at a register; columns 1..4.
constexpr ShaderConstantDesc FloatConstant(const char* name, uint32_t reg, uint32_t elements = 1,
                                           uint32_t columns = 4) {
    ShaderConstantDesc d;
    d.name = name;
    d.registerSet = ConstantRegisterSet::Float4;
    d.constantClass = ConstantClass::Vector;
    d.registerIndex = reg;
    d.registerCount = elements;
    d.rows = 1;
    d.columns = columns;
    d.elements = elements;
    return d;
}

// A matrix written transposed by the game (column-major registers): one
// register per column, `rows` floats used of each; elements for arrays.
constexpr ShaderConstantDesc FloatMatrix(const char* name, uint32_t reg, uint32_t registers,
                                         uint32_t rows = 4, uint32_t elements = 1) {
    ShaderConstantDesc d;
    d.name = name;
    d.registerSet = ConstantRegisterSet::Float4;
    d.constantClass = ConstantClass::MatrixColumns;
    d.registerIndex = reg;
    d.registerCount = registers * elements;
    d.rows = rows;
    d.columns = registers;
    d.elements = elements;
    return d;
}

constexpr ShaderConstantDesc BoolConstant(const char* name, uint32_t reg) {
    ShaderConstantDesc d;
    d.name = name;
    d.registerSet = ConstantRegisterSet::Bool;
    d.constantClass = ConstantClass::Scalar;
    d.registerIndex = reg;
    d.registerCount = 1;
    d.rows = 1;
    d.columns = 1;
    return d;
}

constexpr ShaderConstantDesc SamplerConstant(const char* name, uint32_t stage) {
    ShaderConstantDesc d;
    d.name = name;
    d.registerSet = ConstantRegisterSet::Sampler;
    d.constantClass = ConstantClass::Object;
    d.registerIndex = stage;
    d.registerCount = 1;
    return d;
}

// A sampler that reads its depth texture with a depth comparison.
constexpr ShaderConstantDesc ShadowSamplerConstant(const char* name, uint32_t stage) {
    ShaderConstantDesc d = SamplerConstant(name, stage);
    d.compare = true;
    return d;
}

// The texture stages that a program reads with a depth comparison, one bit
// per stage.
constexpr uint32_t ComparisonStages(const ShaderCode& code) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < code.constantCount; ++i) {
        const ShaderConstantDesc& d = code.constants[i];
        if (d.registerSet == ConstantRegisterSet::Sampler && d.compare &&
            d.registerIndex < kSamplerStageCount)
            mask |= 1u << d.registerIndex;
    }
    return mask;
}

// A structure of float members; the members carry their own registers.
constexpr ShaderConstantDesc StructConstant(const char* name, uint32_t reg, uint32_t registers,
                                            const ShaderConstantDesc* members, uint32_t memberCount) {
    ShaderConstantDesc d;
    d.name = name;
    d.registerSet = ConstantRegisterSet::Float4;
    d.constantClass = ConstantClass::Struct;
    d.registerIndex = reg;
    d.registerCount = registers;
    d.members = members;
    d.memberCount = memberCount;
    return d;
}

}  // namespace bm
