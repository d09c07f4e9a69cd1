// The GLSL text of the programs: a preamble with the register files, the
// device's clip-space and alpha-test epilogues and one macro per constant,
// then the program's own body.

#include <algorithm>
#include <cstdio>
#include <string>

#include "gfx/gl/gl_internal.h"
#include "platform/log.h"
#include "platform/strings.h"

namespace bm::gl {
namespace {

// GLSL wants #version ahead of everything else, so BuildShaderSource starts both stages with this
// text. The std140 layout fixes the three vectors at byte offsets 0, 16 and 32, and the code that
// fills the buffer has to match them.
const char* const kCommon = R"(#version 330 core
layout(std140) uniform bm_System {
    vec4 bm_ClipAdjust;  // half-pixel offset (x, y), y sign, depth remap
    vec4 bm_AlphaTest;   // enabled, reference (0..255), compare function
    vec4 bm_Misc;        // x: point sprite texture coordinates
};
#define BM_LOC_POSITION 0
#define BM_LOC_NORMAL 1
#define BM_LOC_COLOR0 2
#define BM_LOC_COLOR1 3
#define BM_LOC_TEXCOORD0 4
#define BM_LOC_TEXCOORD1 5
#define BM_LOC_TEXCOORD2 6
#define BM_LOC_TEXCOORD3 7
#define BM_LOC_TEXCOORD4 8
#define BM_LOC_TEXCOORD5 9
#define BM_LOC_TEXCOORD6 10
#define BM_LOC_TEXCOORD7 11
#define BM_LOC_POSITIONT 12
)";

// The offset is multiplied by w so that it is still the same offset after the perspective divide.
// It is added before the y sign is applied, so a flip turns the offset too. The depth remap takes
// z from 0..w to -w..w: z = 0 gives -w and z = w gives w. Renaming main leaves the real entry
// point to the epilogue.
const char* const kVertexPreamble = R"(layout(std140) uniform bm_VertexFloats { vec4 bm_VC[256]; };
layout(std140) uniform bm_VertexBools { ivec4 bm_VB[32]; };
void bm_SetPosition(vec4 p) {
    p.xy += bm_ClipAdjust.xy * p.w;
    p.y *= bm_ClipAdjust.z;
    if (bm_ClipAdjust.w != 0.0) p.z = 2.0 * p.z - p.w;
    gl_Position = p;
}
#define main bm_ProgramMain
)";

// The leading newline keeps #undef on a line of its own even when the body ends without one. The
// point size is set before the body runs, so a program that writes its own size wins.
const char* const kVertexEpilogue = R"(
#undef main
void main() {
    gl_PointSize = 1.0;
    bm_ProgramMain();
}
)";

// Alpha is rounded to a whole step of 0..255 before the compare, so that "equal" can match a whole
// reference: 0.5 becomes floor(128.0) = 128. Function values outside 1..7 let the pixel pass. The
// test sits in bm_Output, so a body has to write its color through that function to get it.
const char* const kPixelPreamble = R"(layout(std140) uniform bm_PixelFloats { vec4 bm_PC[256]; };
layout(std140) uniform bm_PixelBools { ivec4 bm_PB[32]; };
layout(location = 0) out vec4 bm_Color0;
bool bm_AlphaPasses(float a) {
    float v = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);
    float r = bm_AlphaTest.y;
    int f = int(bm_AlphaTest.z);
    if (f == 1) return false;
    if (f == 2) return v < r;
    if (f == 3) return v == r;
    if (f == 4) return v <= r;
    if (f == 5) return v > r;
    if (f == 6) return v != r;
    if (f == 7) return v >= r;
    return true;
}
void bm_Output(vec4 color) {
    if (bm_AlphaTest.x != 0.0 && !bm_AlphaPasses(color.a)) discard;
    bm_Color0 = color;
}
vec2 bm_SpriteCoord(vec2 t) { return bm_Misc.x != 0.0 ? gl_PointCoord : t; }
)";

std::string VectorType(uint32_t n) {
    if (n <= 1) return "float";
    return StrFormat("vec%u", n);
}

std::string Swizzle(uint32_t n) {
    switch (n) {
        case 1:
            return ".x";
        case 2:
            return ".xy";
        case 3:
            return ".xyz";
        default:
            return "";
    }
}

// GLSL names the column count first: 4 columns of 3 rows is mat4x3.
std::string MatrixType(uint32_t columns, uint32_t rows) {
    if (columns == rows) return StrFormat("mat%u", columns);
    return StrFormat("mat%ux%u", columns, rows);
}

// The expression of one float constant starting at register `reg`, with
// `index` as the GLSL expression of the array element ("" for none).
std::string FloatExpression(const ShaderConstantDesc& d, const char* file, uint32_t reg,
                            const std::string& index) {
    const bool matrix =
        d.constantClass == ConstantClass::MatrixColumns || d.constantClass == ConstantClass::MatrixRows;
    if (!matrix) {
        const uint32_t columns = d.columns == 0 ? 4 : std::min(d.columns, 4u);
        // The parentheses keep a macro argument such as a ? b : c in one piece behind the plus
        // sign.
        std::string at = index.empty() ? StrFormat("%u", reg) : StrFormat("%u + (%s)", reg, index.c_str());
        return StrFormat("%s[%s]%s", file, at.c_str(), Swizzle(columns).c_str());
    }
    // One register per GLSL column.
    const uint32_t registers = d.constantClass == ConstantClass::MatrixColumns ? d.columns : d.rows;
    // For MatrixRows each register holds a row but becomes a GLSL column, so the body sees the
    // transpose: 3 rows of 4 columns turn into a mat3x4.
    const uint32_t floats = d.constantClass == ConstantClass::MatrixColumns ? d.rows : d.columns;
    // GLSL matrices have 2 to 4 columns and rows.
    if (registers < 2 || registers > 4 || floats < 2 || floats > 4) return "";
    std::string expr = MatrixType(registers, floats);
    expr += '(';
    for (uint32_t c = 0; c < registers; ++c) {
        // An array element takes `registers` registers in a row. With reg 20 and 3 registers,
        // column 1 of element i is read from 21 + (i) * 3.
        std::string at = index.empty() ? StrFormat("%u", reg + c)
                                       : StrFormat("%u + (%s) * %u", reg + c, index.c_str(), registers);
        expr += StrFormat("%s%s[%s]%s", c == 0 ? "" : ", ", file, at.c_str(), Swizzle(floats).c_str());
    }
    expr += ')';
    return expr;
}

// Has to agree with the type FloatExpression builds, because AppendConstant declares struct fields
// with this one and fills them with the other.
std::string FloatTypeOf(const ShaderConstantDesc& d) {
    const bool matrix =
        d.constantClass == ConstantClass::MatrixColumns || d.constantClass == ConstantClass::MatrixRows;
    if (!matrix) return VectorType(d.columns == 0 ? 4 : std::min(d.columns, 4u));
    const uint32_t registers = d.constantClass == ConstantClass::MatrixColumns ? d.columns : d.rows;
    const uint32_t floats = d.constantClass == ConstantClass::MatrixColumns ? d.rows : d.columns;
    return MatrixType(registers, floats);
}

void AppendConstant(std::string* out, const ShaderConstantDesc& d, bool vertex) {
    if (d.name == nullptr) return;
    const char* floats = vertex ? "bm_VC" : "bm_PC";
    const char* bools = vertex ? "bm_VB" : "bm_PB";
    switch (d.registerSet) {
        case ConstantRegisterSet::Sampler:
            return;
        // Four bools share one ivec4, so register 6 is read as [1][2]. FixSwitches searches for
        // this exact spelling, including the " (" after the name.
        case ConstantRegisterSet::Bool:
            *out += StrFormat("#define %s (%s[%u][%u] != 0)\n", d.name, bools, d.registerIndex / 4,
                              d.registerIndex % 4);
            return;
        case ConstantRegisterSet::Float4:
            break;
    }
    // The macro builds the whole struct by constructor wherever the name is used. Member register
    // indices are used as they stand, not added to the struct's own.
    if (d.constantClass == ConstantClass::Struct) {
        std::string type = StrFormat("bm_Struct_%s", d.name);
        out->append("struct ").append(type).append(" {");
        std::string args;
        for (uint32_t m = 0; m < d.memberCount; ++m) {
            const ShaderConstantDesc& member = d.members[m];
            // Skipped in both the field list and the arguments, since the constructor takes one
            // argument per field in the same order.
            if (member.name == nullptr) continue;
            out->append(" ").append(FloatTypeOf(member)).append(" ").append(member.name).append(";");
            if (!args.empty()) args.append(", ");
            args.append(FloatExpression(member, floats, member.registerIndex, ""));
        }
        *out += " };\n";
        *out += StrFormat("#define %s %s(%s)\n", d.name, type.c_str(), args.c_str());
        return;
    }
    *out += StrFormat("#define %s_REGISTER %u\n", d.name, d.registerIndex);
    // Arrays become macros with an argument, so a body writes Name(i) and not Name[i].
    if (d.elements > 1) {
        *out +=
            StrFormat("#define %s(i) %s\n", d.name, FloatExpression(d, floats, d.registerIndex, "i").c_str());
    } else {
        *out += StrFormat("#define %s %s\n", d.name, FloatExpression(d, floats, d.registerIndex, "").c_str());
    }
}

}  // namespace

// The order matters: the constant macros name the arrays of the preamble and must be defined
// before the body uses them, and the vertex epilogue calls the body's renamed main.
std::string BuildShaderSource(const ShaderCode& code, bool comparisonShareInSampler) {
    const bool vertex = code.stage == ShaderStage::Vertex;
    std::string text = kCommon;
    text += vertex ? kVertexPreamble : kPixelPreamble;
    if (comparisonShareInSampler) text += "#define BM_SHADOW_SHARE_IN_SAMPLER 1\n";
    for (uint32_t i = 0; i < code.constantCount; ++i)
        AppendConstant(&text, code.constants[i], vertex);
    // Restarts the numbering so that compile errors count lines from the start of the program's
    // own body.
    text += "#line 1\n";
    text += code.source != nullptr ? code.source : "";
    if (vertex) text += kVertexEpilogue;
    return text;
}

// Replaces a bool constant's uniform read with a literal: "#define Fog (bm_VB[0][2] != 0)" becomes
// "#define Fog true" if its bit is set. Switches without such a line are passed over. Bit i of
// onMask belongs to switches[i], so the list may hold at most 32 entries.
std::string FixSwitches(const std::string& source,
                        const std::vector<std::pair<std::string, uint32_t>>& switches, uint32_t onMask) {
    std::string text = source;
    for (size_t i = 0; i < switches.size(); ++i) {
        // The newline in front and the " (" behind make the whole name match, so Fog does not hit
        // FogColor.
        const std::string line = "\n#define " + switches[i].first + " (";
        const size_t at = text.find(line);
        if (at == std::string::npos) continue;
        // Index of the opening parenthesis, which the replacement covers as well.
        const size_t value = at + line.size() - 1;
        const size_t end = text.find('\n', value);
        if (end == std::string::npos) continue;
        text.replace(value, end - value, (onMask >> i & 1u) != 0 ? "true" : "false");
    }
    return text;
}

// Compiles at most once and remembers either outcome, so a failing program is logged a single time
// and later calls just return false. Needs a current GL context.
bool CompileShader(Shader* shader) {
    if (shader->compiled || shader->failed) return shader->compiled;
    GLuint name =
        glCreateShader(shader->stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = shader->source.c_str();
    glShaderSource(name, 1, &text, nullptr);
    glCompileShader(name);
    GLint ok = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // A longer log is cut to fit, with its terminating zero.
        char log[2048] = {};
        glGetShaderInfoLog(name, sizeof(log), nullptr, log);
        LogLine("GL: %s program does not compile:\n%s\n",
                shader->stage == ShaderStage::Vertex ? "vertex" : "pixel", log);
        {
            // The log is in state reached through `shared`, so the write takes its mutex, held for
            // the copy alone.
            std::lock_guard lock(shader->shared->mutex);
            shader->shared->programLog = log;
        }
        glDeleteShader(name);
        shader->failed = true;
        return false;
    }
    // Stored only on success; a failed shader object has already been deleted above.
    shader->name = name;
    shader->compiled = true;
    return true;
}

}  // namespace bm::gl
