#pragma once
// The shader constants of the game: one registry of every name that the
// render passes set and the programs of the shader set declare, with its
// stage, its size and how a program reads it. The constant table of every
// program is generated from this registry (ConstantTable below), so a name,
// its row count and its texture stage are written down once; a program
// cannot declare a name that is not listed, nor give it another size.
//
// The registry also lists the names that the passes set although no
// program reads them; setting those is harmless (the device ignores a name
// that no program declares), but they are kept here so that the checked
// setters below know them.
//
// Forms (as the GLSL body of a program reads them):
//   Vector       one float4 row, read as a vec4;
//   VectorArray  `rows` float4 rows, read as NAME(i), a vec4;
//   Matrix       `rows` float4 rows, read as a matrix with one column per
//                row, so `vec4(p, 1.0) * NAME` gives the dot product of p
//                with every row (the transposed upload of the game's
//                row-vector matrices);
//   MatrixArray  groups of three rows, read as NAME(i), a mat3x4;
//   Bool         a boolean constant, read as a bool;
//   Sampler      a texture stage; `stages` holds the stages programs bind it
//                to (a name bound at two stages by two programs names its
//                stage in the program's list); a comparison sampler
//                (PShadowTex) is a sampler2DShadow.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gfx/shader_code.h"

namespace bm {

enum class ConstantForm : uint8_t { Vector, VectorArray, Matrix, MatrixArray, Bool, Sampler };

struct ShaderConstantInfo {
    const char* name;
    ShaderStage stage;
    ConstantForm form;
    uint16_t rows;         // float4 rows; 1 for bools and samplers
    uint16_t stages;       // samplers: bit mask of the texture stages
    bool declared;         // false: set by the passes, read by no program
    bool compare = false;  // samplers: read with a depth comparison
};

namespace shader_constant_detail {

constexpr ShaderConstantInfo V(const char* name, ConstantForm form = ConstantForm::Vector,
                               uint16_t rows = 1) {
    return {name, ShaderStage::Vertex, form, rows, 0, true};
}
constexpr ShaderConstantInfo P(const char* name, ConstantForm form = ConstantForm::Vector,
                               uint16_t rows = 1) {
    return {name, ShaderStage::Pixel, form, rows, 0, true};
}
constexpr ShaderConstantInfo PBool(const char* name) {
    return {name, ShaderStage::Pixel, ConstantForm::Bool, 1, 0, true};
}
constexpr ShaderConstantInfo PTex(const char* name, uint16_t stages) {
    return {name, ShaderStage::Pixel, ConstantForm::Sampler, 1, stages, true};
}
// A sampler that reads its depth texture with a depth comparison.
constexpr ShaderConstantInfo PShadowTex(const char* name, uint16_t stages) {
    return {name, ShaderStage::Pixel, ConstantForm::Sampler, 1, stages, true, true};
}
constexpr ShaderConstantInfo PUnread(const char* name) {
    return {name, ShaderStage::Pixel, ConstantForm::Vector, 1, 0, false};
}
constexpr uint16_t Stage(int s) {
    return static_cast<uint16_t>(1u << s);
}

using enum ConstantForm;

}  // namespace shader_constant_detail

// The registry, vertex constants first, then pixel constants, samplers and
// the names no program reads.
inline constexpr ShaderConstantInfo kShaderConstants[] = {
    // ---- Vertex programs ------------------------------------------------
    shader_constant_detail::V("AmbLevel"),
    shader_constant_detail::V("AniParams"),
    shader_constant_detail::V("AniParams1"),
    shader_constant_detail::V("CamZMinusCam"),
    shader_constant_detail::V("CameraDir"),
    shader_constant_detail::V("CameraPos"),
    // The view's right axis: the grass cards' side where the view looks
    // along the ground normal.
    shader_constant_detail::V("CameraRight"),
    shader_constant_detail::V("CarClampVals"),
    shader_constant_detail::V("CarMatrixInv", ConstantForm::Matrix, 3),
    shader_constant_detail::V("CornerRelPos", ConstantForm::VectorArray, 4),
    shader_constant_detail::V("CornerTexCoords", ConstantForm::VectorArray, 4),
    shader_constant_detail::V("DirArrowColor"),
    shader_constant_detail::V("FlameColor"),
    shader_constant_detail::V("HudMatMask", ConstantForm::Matrix, 2),
    shader_constant_detail::V("HudMulOffs"),
    shader_constant_detail::V("InstWorld", ConstantForm::Matrix, 3),
    shader_constant_detail::V("MatHUD", ConstantForm::Matrix, 4),
    shader_constant_detail::V("ProjMtx", ConstantForm::Matrix, 4),
    shader_constant_detail::V("RangeFog"),
    shader_constant_detail::V("ShadowDir"),
    shader_constant_detail::V("ShadowMode"),
    // Three rows: the shadow pass's fourth row (0, 0, 0, 1) is never read.
    shader_constant_detail::V("ShadowMtx", ConstantForm::Matrix, 3),
    shader_constant_detail::V("SkyBallMtx", ConstantForm::Matrix, 4),
    shader_constant_detail::V("SpritePointSize"),
    shader_constant_detail::V("TerrainAmbient"),
    shader_constant_detail::V("TexMat1", ConstantForm::Matrix, 2),
    shader_constant_detail::V("TexMat2", ConstantForm::Matrix, 2),
    shader_constant_detail::V("TruemmerMats", ConstantForm::MatrixArray, 192),
    shader_constant_detail::V("TunnelLight"),
    shader_constant_detail::V("TunnelLightCol"),
    shader_constant_detail::V("ViewMtx", ConstantForm::Matrix, 3),
    shader_constant_detail::V("ViewProjMtx", ConstantForm::Matrix, 4),
    shader_constant_detail::V("WindOffs", ConstantForm::VectorArray, 16),
    shader_constant_detail::V("WorldMtx", ConstantForm::Matrix, 3),
    shader_constant_detail::V("WorldMtxRaw", ConstantForm::Matrix, 3),
    shader_constant_detail::V("WorldOffset"),
    shader_constant_detail::V("WorldViewProjMtx", ConstantForm::Matrix, 4),

    // ---- Pixel programs: floats -----------------------------------------
    shader_constant_detail::P("AmbObjH"),
    shader_constant_detail::P("AmbObjL"),
    shader_constant_detail::P("BloomVal"),
    shader_constant_detail::P("BlurScale"),
    shader_constant_detail::P("ColBlendMul"),
    shader_constant_detail::P("ColorBlendValues"),
    shader_constant_detail::P("Compress"),
    shader_constant_detail::P("DeltaT"),
    shader_constant_detail::P("DirtVals"),
    shader_constant_detail::P("DrivingLineColor"),
    shader_constant_detail::P("EmissiveColor"),
    shader_constant_detail::P("Exposure"),
    shader_constant_detail::P("FinalBright"),
    shader_constant_detail::P("FireColor"),
    shader_constant_detail::P("FogColor"),
    shader_constant_detail::P("GrassAmb"),
    shader_constant_detail::P("GrassSun"),
    shader_constant_detail::P("IllumColor"),
    shader_constant_detail::P("InitExpValue"),
    shader_constant_detail::P("LightConeMat", ConstantForm::Matrix, 3),
    shader_constant_detail::P("LightConePos"),
    shader_constant_detail::P("LightVec"),
    shader_constant_detail::P("MotionVector"),
    shader_constant_detail::P("ProjData"),
    shader_constant_detail::P("RsoDiffColors", ConstantForm::VectorArray, 10),
    shader_constant_detail::P("SelCascade"),
    shader_constant_detail::P("ShadowMats", ConstantForm::MatrixArray, 12),
    shader_constant_detail::P("ShadowShade"),
    shader_constant_detail::P("SkyColor1"),
    shader_constant_detail::P("SkyColor2"),
    shader_constant_detail::P("SkyStrength"),
    shader_constant_detail::P("SmokeColor"),
    shader_constant_detail::P("SpurBrightness"),
    shader_constant_detail::P("SunColor"),
    shader_constant_detail::P("TexCenter"),
    shader_constant_detail::P("TexUVMod1"),
    shader_constant_detail::P("TrafficLightConeIntensity"),
    shader_constant_detail::P("WaterAnim"),
    shader_constant_detail::P("WolkAmbient"),
    shader_constant_detail::P("blurrdir"),
    shader_constant_detail::P("gb1"),
    shader_constant_detail::P("gb2"),
    shader_constant_detail::P("gb3"),
    shader_constant_detail::P("po"),
    shader_constant_detail::P("rad1"),
    shader_constant_detail::P("rad2"),
    shader_constant_detail::P("rad3"),
    shader_constant_detail::P("rad4"),
    shader_constant_detail::P("rad5"),
    shader_constant_detail::P("rad6"),
    shader_constant_detail::P("rad7"),
    shader_constant_detail::P("rad8"),

    // ---- Pixel programs: booleans ---------------------------------------
    shader_constant_detail::PBool("ColorMaskFlag"),
    shader_constant_detail::PBool("GammaHalfFlag"),
    shader_constant_detail::PBool("LightConeEnable"),
    shader_constant_detail::PBool("ShadowsFlag"),

    // ---- Pixel programs: samplers and their texture stages --------------
    shader_constant_detail::PTex("Bloom1", shader_constant_detail::Stage(5)),
    shader_constant_detail::PTex("Bloom2", shader_constant_detail::Stage(6)),
    shader_constant_detail::PTex("Bloom3", shader_constant_detail::Stage(7)),
    shader_constant_detail::PTex("Bloom4", shader_constant_detail::Stage(8)),
    shader_constant_detail::PTex("Bloom5", shader_constant_detail::Stage(9)),
    shader_constant_detail::PTex("Bloom6", shader_constant_detail::Stage(10)),
    shader_constant_detail::PTex("Bloom7", shader_constant_detail::Stage(11)),
    shader_constant_detail::PTex("BlurMask", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("BodyTex2_", shader_constant_detail::Stage(2)),
    shader_constant_detail::PTex("BodyTex_", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("ColorMask", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("CopyTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("DiffuseTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("DiffuseTex1", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("DiffuseTex2", shader_constant_detail::Stage(2)),
    shader_constant_detail::PTex("DiffuseTex3", shader_constant_detail::Stage(4)),
    shader_constant_detail::PTex("DirtTex_", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("EnvMapTex", shader_constant_detail::Stage(9)),
    // The bright pass reads it at stage 1, the final composite at stage 2.
    shader_constant_detail::PTex("ExposeTex",
                                 shader_constant_detail::Stage(1) | shader_constant_detail::Stage(2)),
    shader_constant_detail::PTex("FlameTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("Flares", shader_constant_detail::Stage(4)),
    shader_constant_detail::PTex("Halo", shader_constant_detail::Stage(8)),
    shader_constant_detail::PTex("InTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("LensFlareTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("LightConeMap", shader_constant_detail::Stage(11)),
    shader_constant_detail::PTex("Mask", shader_constant_detail::Stage(7)),
    shader_constant_detail::PTex("MaskTex", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("NewExposeVal", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("PlantsTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("PrevExposeTex", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("SceneTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("ScratchTex_", shader_constant_detail::Stage(0)),
    // The shadow map, read with a depth comparison (sampler2DShadow).
    shader_constant_detail::PShadowTex("ShadowMap", shader_constant_detail::Stage(7)),
    shader_constant_detail::PTex("SkyBallTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("SourceTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("SpurTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("Streak1", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("Streak2", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("Streak3", shader_constant_detail::Stage(2)),
    shader_constant_detail::PTex("Streak4", shader_constant_detail::Stage(3)),
    shader_constant_detail::PTex("Streaks", shader_constant_detail::Stage(3)),
    shader_constant_detail::PTex("Tex0", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("Tex1", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("Tex2", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("Tex3", shader_constant_detail::Stage(2)),
    shader_constant_detail::PTex("Tex4", shader_constant_detail::Stage(3)),
    shader_constant_detail::PTex("Tex5", shader_constant_detail::Stage(4)),
    shader_constant_detail::PTex("WolkNMap", shader_constant_detail::Stage(1)),
    shader_constant_detail::PTex("WolkTex", shader_constant_detail::Stage(0)),
    shader_constant_detail::PTex("ZielObjTex", shader_constant_detail::Stage(0)),

    // ---- Set by the passes, read by no program --------------------------
    shader_constant_detail::PUnread("InvDepthMAD"),
    shader_constant_detail::PUnread("ScreenRes"),
    shader_constant_detail::PUnread("TexUVMod2"),
};

inline constexpr size_t kShaderConstantCount = std::size(kShaderConstants);

// The position of a name of a stage in the registry; -1 when it is not
// listed.
constexpr int FindShaderConstantIndex(std::string_view name, ShaderStage stage) {
    for (size_t i = 0; i < kShaderConstantCount; ++i) {
        if (kShaderConstants[i].stage == stage && name == kShaderConstants[i].name)
            return static_cast<int>(i);
    }
    return -1;
}

// The registry entry of a name in a stage; null when the name is not listed.
constexpr const ShaderConstantInfo* FindShaderConstant(std::string_view name, ShaderStage stage) {
    const int index = FindShaderConstantIndex(name, stage);
    return index >= 0 ? &kShaderConstants[index] : nullptr;
}

// One constant of a program's list: the name, and for a sampler listed
// at more than one stage, the stage of this program.
struct ConstantUse {
    constexpr ConstantUse(const char* n, int stage = -1) : name(n), samplerStage(stage) {}  // NOLINT
    const char* name;
    int samplerStage;
};

// The constant table of a program from its list: registers are given in
// list order from 0 (float and bool registers apart), samplers take their
// registered stage. A name outside the registry, a name of the other stage,
// a name no program may read, a name listed twice or an unregistered stage
// stops the build.
template <size_t N>
consteval std::array<ShaderConstantDesc, N> ConstantTable(ShaderStage stage, const ConstantUse (&uses)[N]) {
    std::array<ShaderConstantDesc, N> table{};
    uint32_t floatRegister = 0;
    uint32_t boolRegister = 0;
    for (size_t i = 0; i < N; ++i) {
        const int index = FindShaderConstantIndex(uses[i].name, stage);
        if (index < 0) throw "a program lists a constant outside the registry";
        const ShaderConstantInfo entry = kShaderConstants[index];
        const ShaderConstantInfo* info = &entry;
        if (!info->declared) throw "a program lists a constant that no program may read";
        for (size_t j = 0; j < i; ++j) {
            if (std::string_view(uses[j].name) == uses[i].name) throw "a program lists a constant twice";
        }
        switch (info->form) {
            case ConstantForm::Vector:
                table[i] = FloatConstant(info->name, floatRegister);
                floatRegister += 1;
                break;
            case ConstantForm::VectorArray:
                table[i] = FloatConstant(info->name, floatRegister, info->rows);
                floatRegister += info->rows;
                break;
            case ConstantForm::Matrix:
                table[i] = FloatMatrix(info->name, floatRegister, info->rows);
                floatRegister += info->rows;
                break;
            case ConstantForm::MatrixArray:
                table[i] = FloatMatrix(info->name, floatRegister, 3, 4, info->rows / 3u);
                floatRegister += info->rows;
                break;
            case ConstantForm::Bool:
                table[i] = BoolConstant(info->name, boolRegister);
                boolRegister += 1;
                break;
            case ConstantForm::Sampler: {
                int s = uses[i].samplerStage;
                if (s < 0) {
                    if ((info->stages & (info->stages - 1u)) != 0) throw "a sampler needs its stage here";
                    s = 0;
                    while ((info->stages & (1u << s)) == 0)
                        ++s;
                }
                if (s >= 16 || (info->stages & (1u << s)) == 0) throw "a sampler at an unregistered stage";
                table[i] = info->compare ? ShadowSamplerConstant(info->name, static_cast<uint32_t>(s))
                                         : SamplerConstant(info->name, static_cast<uint32_t>(s));
                break;
            }
        }
    }
    if (floatRegister > kFloatRegisterCount || boolRegister > kBoolRegisterCount)
        throw "a program's constants do not fit its registers";
    return table;
}

// The code of a program from its GLSL body and its generated table.
template <size_t N>
constexpr ShaderCode ProgramCode(ShaderStage stage, const char* source,
                                 const std::array<ShaderConstantDesc, N>& constants, uint8_t model = 3) {
    ShaderCode code;
    code.stage = stage;
    code.model = model;
    code.source = source;
    code.constants = N != 0 ? constants.data() : nullptr;
    code.constantCount = static_cast<uint32_t>(N);
    return code;
}

// A program without constants.
constexpr ShaderCode ProgramCode(ShaderStage stage, const char* source, uint8_t model = 3) {
    ShaderCode code;
    code.stage = stage;
    code.model = model;
    code.source = source;
    return code;
}

// ---- Checked setters --------------------------------------------------------
// The passes set constants through these, on CurrentRenderDevice (nothing
// happens without a device). They act as the device's own setters; builds
// with debug checks (BM_DEBUG_CHECKS) also stop the program when a name is
// not in the registry for that stage or kind, or when more rows are given
// than the registry holds (the device would refuse the write).
void SetVertexConstant(const char* name, const float* rows, uint32_t rowCount);
void SetPixelConstant(const char* name, const float* rows, uint32_t rowCount);
void SetPixelBool(const char* name, bool value);

// The check itself: true when the set is in order; otherwise false, with a
// message describing the fault in *message when given.
[[nodiscard]] bool CheckConstantSet(const char* name, ShaderStage stage, ConstantForm kind, uint32_t rowCount,
                                    const char** message = nullptr);

}  // namespace bm
