/*
 * Keeps the lighting values in a struct of named fields and, beside it, a table that reaches the
 * same variables through pointers; both come from one macro list. Loading a file looks up each
 * record's name and writes its four raw bytes through the pointer, while reset, save and restore
 * copy those 32 bits between variable and table. The defaults must be captured before the first
 * file is applied, and LoadLightParams sees to that. The last functions turn the picture settings
 * into one row of shader constants.
 */
#include "world/light_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "platform/strings.h"
#include "world/scenario.h"

namespace bm {

LightingValues Lighting;

namespace {

// The overload is picked by the type of a null pointer, so a list entry of a type other than float
// or int32_t does not compile.
constexpr LightParamType TypeOf(float*) {
    return LightParamType::Float;
}
constexpr LightParamType TypeOf(int32_t*) {
    return LightParamType::Integer;
}

// Every name has 8 characters (shorter ones are padded with leading
// blanks), so a name compares as one 64-bit key of its lower-case bytes.
constexpr size_t kLightParamNameLength = 8;
#define BM_LIGHT_PARAM_NAME_CHECK(field, name, type, value) \
    static_assert(sizeof(name) == kLightParamNameLength + 1, "light parameter names have 8 characters");
BM_LIGHT_PARAMS(BM_LIGHT_PARAM_NAME_CHECK)
#undef BM_LIGHT_PARAM_NAME_CHECK

uint64_t LowerNameKey(const char* name) {
    // The first character goes into the lowest byte. Eight bytes are read without looking for a
    // terminator, so the caller must make sure they exist.
    uint64_t key = 0;
    for (size_t i = 0; i < kLightParamNameLength; ++i) {
        uint8_t c = static_cast<uint8_t>(name[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + ('a' - 'A'));
        key |= static_cast<uint64_t>(c) << (8 * i);
    }
    return key;
}

struct NameKeys {
    uint64_t keys[kLightParamCount];
};

// Built on the first call and then kept. The keys stand in list order, so a key's index is also
// the parameter's index in LightParams.
const NameKeys& Keys() {
    static const NameKeys keys = [] {
        NameKeys k{};
        int i = 0;
#define BM_LIGHT_PARAM_KEY(field, name, type, value) k.keys[i++] = LowerNameKey(name);
        BM_LIGHT_PARAMS(BM_LIGHT_PARAM_KEY)
#undef BM_LIGHT_PARAM_KEY
        return k;
    }();
    return keys;
}

LightParamTable MakeTable() {
    LightParamTable table{};
#define BM_LIGHT_PARAM_ENTRY(field, name, type, value) \
    {name, &Lighting.field, TypeOf(static_cast<type*>(nullptr)), 0, 0},
    const LightParam entries[] = {BM_LIGHT_PARAMS(BM_LIGHT_PARAM_ENTRY)};
#undef BM_LIGHT_PARAM_ENTRY
    // A list entry added or removed without changing kLightParamCount stops the build here.
    static_assert(sizeof entries / sizeof entries[0] == kLightParamCount);
    std::copy(std::begin(entries), std::end(entries), table.params);
    table.defaultsCaptured = false;
    return table;
}

// Plain 32-bit copies: a float parameter keeps its bits, whatever they are.
uint32_t ValueBits(const LightParam& param) {
    uint32_t bits;
    std::memcpy(&bits, param.target, 4);
    return bits;
}

void SetValueBits(const LightParam& param, uint32_t bits) {
    std::memcpy(param.target, &bits, 4);
}

void CaptureDefaults() {
    for (LightParam& param : LightParams.params)
        param.defaultBits = ValueBits(param);
    LightParams.defaultsCaptured = true;
}

}  // namespace

LightParamTable LightParams = MakeTable();

LightParam* FindLightParam(std::string_view name) {
    name = name.substr(0, std::min<size_t>(name.size(), kLightParamNameSize));
    const size_t end = name.find('\0');
    if (end != std::string_view::npos) name = name.substr(0, end);
    // Leading blanks count towards the length: "Sun" has 3 characters and finds nothing, "
    // Sun" has 8 and matches.
    if (name.size() != kLightParamNameLength) return nullptr;
    const uint64_t key = LowerNameKey(name.data());
    const NameKeys& keys = Keys();
    for (int i = 0; i < kLightParamCount; ++i) {
        if (keys.keys[i] == key) return &LightParams.params[i];
    }
    return nullptr;
}

void ReadLightParams(ByteSource& source) {
    char name[kLightParamNameSize];
    uint8_t value[4];
    while (source.ReadExact(name, kLightParamNameSize)) {
        LightParam* param = FindLightParam(std::string_view(name, kLightParamNameSize));
        if (param == nullptr) {
            // The value of an unknown name has to be passed over, or the next read would take it
            // for the start of a name.
            source.Skip(4);
            continue;
        }
        if (!source.ReadExact(value, 4)) break;  // a cut value changes nothing
        uint32_t bits;
        std::memcpy(&bits, value, 4);
        SetValueBits(*param, bits);
    }
}

bool LoadLightParams(int32_t number) {
    // This has to come before the first write to the variables, as the built-in values are kept
    // nowhere else in the table.
    if (!LightParams.defaultsCaptured) CaptureDefaults();
    char path[260];
    if (!FormatBounded(path, sizeof path, "Scenarios\\%s\\V%i\\%s_%02i.prc", Scenario.ScenarioName,
                       Scenario.ScenarioVariant, Scenario.ScenarioName, number)) {
        return false;
    }
    FileSource source(path);
    if (!source.IsOpen()) return false;
    // The reset waits until the file is open, so a missing file leaves the current values alone.
    // It also keeps values of the previous file from showing through where this one has no record.
    ResetLightParams();
    ReadLightParams(source);
    return true;
}

void ResetLightParams() {
    for (const LightParam& param : LightParams.params)
        SetValueBits(param, param.defaultBits);
}

void SaveLightParams() {
    for (LightParam& param : LightParams.params)
        param.savedBits = ValueBits(param);
}

// Needs an earlier SaveLightParams: the saved slots start as zero bits.
void RestoreLightParams() {
    for (const LightParam& param : LightParams.params)
        SetValueBits(param, param.savedBits);
}

void ComputeFinalBright(int32_t p1, int32_t p2, int32_t p3, int32_t p4, float out[4]) {
    // The contrast setting keeps to its range: at -20 the exponent would
    // divide by zero.
    p3 = std::clamp(p3, -10, 10);
    // The steps below zero are smaller: -10 gives 0.375, 0 gives 1 and 10 gives 2.
    const float gain =
        p1 < 0 ? 1.0f + static_cast<float>(p1) * 0.0625f : 1.0f + static_cast<float>(p1) * 0.1f;
    out[0] = Lighting.ExpoFin * gain;
    out[1] = static_cast<float>(p2) * (-1.0f / 256.0f);
    // -10 gives an exponent of 1, 0 gives 0.5 and 10 gives one third.
    out[2] = 1.0f / (static_cast<float>(p3) * 0.1f + 2.0f);
    // -10 gives 0, -5 about 0.71 and 10 gives 1.5. Below -10 the lower limit keeps the square root
    // from a negative number.
    out[3] = p4 < 0 ? std::sqrt(std::max(0.0f, 1.0f + static_cast<float>(p4) * 0.1f))
                    : 1.0f + static_cast<float>(p4) * 0.05f;
}

void SetFinalBright(int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
    float row[4];
    ComputeFinalBright(p1, p2, p3, p4, row);
    if (CurrentRenderDevice != nullptr) SetPixelShaderConstant(CurrentRenderDevice, "FinalBright", row, 1);
}

void ResetLightParamsForTesting() {
    // Lighting is assigned in place, so the addresses in the table stay right.
    Lighting = LightingValues{};
    LightParams = MakeTable();
}

}  // namespace bm
