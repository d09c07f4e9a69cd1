#pragma once
// The lighting parameters: 62 named values (exposure, sun, ambient, sky,
// fog, grass, clouds, fire and smoke colours, illumination, mirror tint,
// driving line, bloom) that the render code reads every frame. They start
// with built-in values; the parameter file of a scenario variant and sky
// variant ("Scenarios\%s\V%i\%s_%02i.prc") overrides them at the end of every
// scenario load, and the car preview draws with the defaults between a save
// and a restore.
//
// Parameter file: 36-byte records up to the end of the file, each a name of
// 32 bytes (zero-terminated, with the leading blanks of the names below,
// compared without regard to case) and a 4-byte value (float, or signed
// 32-bit integer for Compress and TexDeCol), stored unchanged.
//
// Thread rule: LoadLightParams runs on the race loading thread while the
// main thread draws no race; everything else runs on the main thread.

#include <cstdint>
#include <string_view>

namespace bm {

class ByteSource;

// X(field, name, type, built-in value), in table order.
#define BM_LIGHT_PARAMS(X)                  \
    X(Exposure, "Exposure", float, 0.4825f) \
    X(ExpLevel, "ExpLevel", float, 0.0478f) \
    X(ExpoFin, " ExpoFin", float, 1.0f)     \
    X(Contrast, "Contrast", float, 1.6f)    \
    X(Compress, "Compress", int32_t, 1)     \
    X(TexDeCol, "TexDeCol", int32_t, 20)    \
    X(SunColR, "SunCol-R", float, 2.0f)     \
    X(SunColG, "SunCol-G", float, 1.48f)    \
    X(SunColB, "SunCol-B", float, 1.217f)   \
    X(SunLevel, "SunLevel", float, 1.414f)  \
    X(AmbLevel, "AmbLevel", float, 2.0f)    \
    X(AmbExtra, "AmbExtra", float, 0.0f)    \
    X(AmbObLR, "AmbObL-R", float, 0.612f)   \
    X(AmbObLG, "AmbObL-G", float, 0.843f)   \
    X(AmbObLB, "AmbObL-B", float, 1.0f)     \
    X(AmbObHR, "AmbObH-R", float, 0.348f)   \
    X(AmbObHG, "AmbObH-G", float, 0.645f)   \
    X(AmbObHB, "AmbObH-B", float, 1.0f)     \
    X(AmbLObj, " AmbLObj", float, 0.1458f)  \
    X(AmbLTrx, " AmbLTrx", float, 0.3f)     \
    X(GrsAmbR, "GrsAmb-R", float, 1.0f)     \
    X(GrsAmbG, "GrsAmb-G", float, 1.0f)     \
    X(GrsAmbB, "GrsAmb-B", float, 1.0f)     \
    X(GrassAmb, "GrassAmb", float, 2.0f)    \
    X(GrsSunR, "GrsSun-R", float, 1.0f)     \
    X(GrsSunG, "GrsSun-G", float, 1.0f)     \
    X(GrsSunB, "GrsSun-B", float, 1.0f)     \
    X(GrassSun, "GrassSun", float, 2.0f)    \
    X(WlkAmbR, "WlkAmb-R", float, 0.48f)    \
    X(WlkAmbG, "WlkAmb-G", float, 0.744f)   \
    X(WlkAmbB, "WlkAmb-B", float, 1.0f)     \
    X(WolkAmb, " WolkAmb", float, 0.368f)   \
    X(FireColR, "FireColR", float, 1.0f)    \
    X(FireColG, "FireColG", float, 0.65f)   \
    X(FireColB, "FireColB", float, 0.0f)    \
    X(SmokColR, "SmokColR", float, 0.1f)    \
    X(SmokColG, "SmokColG", float, 0.1f)    \
    X(SmokColB, "SmokColB", float, 0.1f)    \
    X(IllumR, " Illum-R", float, 1.0f)      \
    X(IllumG, " Illum-G", float, 1.0f)      \
    X(IllumB, " Illum-B", float, 1.0f)      \
    X(IllumCol, "IllumCol", float, 1.0f)    \
    X(FogColR, "FogCol-R", float, 0.3632f)  \
    X(FogColG, "FogCol-G", float, 0.52f)    \
    X(FogColB, "FogCol-B", float, 0.729f)   \
    X(FogLevel, "FogLevel", float, 0.2165f) \
    X(SkyCol1R, "SkyCol1R", float, 0.632f)  \
    X(SkyCol1G, "SkyCol1G", float, 0.843f)  \
    X(SkyCol1B, "SkyCol1B", float, 1.0f)    \
    X(SkyCol2R, "SkyCol2R", float, 0.092f)  \
    X(SkyCol2G, "SkyCol2G", float, 0.311f)  \
    X(SkyCol2B, "SkyCol2B", float, 0.899f)  \
    X(SkyLevel, "SkyLevel", float, 0.7727f) \
    X(SkyRefl, " SkyRefl", float, 2.0f)     \
    X(ColBlend, "ColBlend", float, 1.0f)    \
    X(MirrorR, "Mirror-R", float, 1.0f)     \
    X(MirrorG, "Mirror-G", float, 1.0f)     \
    X(MirrorB, "Mirror-B", float, 1.0f)     \
    X(DrLnBrgt, "DrLnBrgt", float, 1.0f)    \
    X(DrLnAlph, "DrLnAlph", float, 1.0f)    \
    X(Bloom, "   Bloom", float, 1.0f)       \
    X(Sun, "     Sun", float, 40.0f)

// The parameter values, read by the render code.
struct LightingValues {
#define BM_LIGHT_PARAM_FIELD(field, name, type, value) type field = value;
    BM_LIGHT_PARAMS(BM_LIGHT_PARAM_FIELD)
#undef BM_LIGHT_PARAM_FIELD
};
extern LightingValues Lighting;

inline constexpr int kLightParamCount = 62;
// Bytes of a record of the parameter file, and of its name.
inline constexpr uint32_t kLightParamRecordSize = 36;
inline constexpr uint32_t kLightParamNameSize = 32;

enum class LightParamType : uint8_t { Float = 0, Integer = 1 };

// One parameter: its name (8 characters, shorter names right-aligned with
// blanks that belong to the name), its variable in Lighting, its type, the
// default captured by the first LoadLightParams and the value kept by
// SaveLightParams (both as the variable's 32 bits).
struct LightParam {
    const char* name;
    void* target;
    LightParamType type;
    uint32_t defaultBits;
    uint32_t savedBits;
};

struct LightParamTable {
    LightParam params[kLightParamCount];
    bool defaultsCaptured = false;  // by the first LoadLightParams of the run
};
extern LightParamTable LightParams;

// The parameter of a name as a parameter file holds it (at most 32 bytes,
// ending at the first zero byte), compared without regard to case; null
// when there is none.
LightParam* FindLightParam(std::string_view name);

// Captures the defaults on the very first call of the run; then reads
// "Scenarios\%s\V%i\%s_%02i.prc" of the loaded scenario and the given set
// number. False when the file does not exist (nothing changes then);
// otherwise every parameter is reset to its default and the file's records
// are applied.
[[nodiscard]] bool LoadLightParams(int32_t number);

// Applies the records of a parameter file: a known name takes the 4 bytes
// after it, an unknown one is skipped with them; reading ends at a record
// whose name or value is cut off by the end of the input (a cut value is not
// applied).
void ReadLightParams(ByteSource& source);

void ResetLightParams();    // every default into its variable
void SaveLightParams();     // every value into its saved slot
void RestoreLightParams();  // every saved value back

// The final picture adjustment from the four picture settings of the game
// options (each -10 ... 10), as (gain, offset, exponent, saturation).
void ComputeFinalBright(int32_t p1, int32_t p2, int32_t p3, int32_t p4, float out[4]);

// ComputeFinalBright into the pixel-shader constant "FinalBright" of the
// current device.
void SetFinalBright(int32_t p1, int32_t p2, int32_t p3, int32_t p4);

// Tests: the built-in values, nothing saved, defaults not captured.
void ResetLightParamsForTesting();

}  // namespace bm
