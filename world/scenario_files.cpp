/*
 * Reads the sky table, the level file and the colour masks, and spreads their values over the
 * Scenario record, the Lighting parameters and race view 0. LoadSkyTable depends on
 * Scenario.SkyRandom, which must be drawn beforehand. ReadLevelFile applies its input block by
 * block, so a failure can leave the first block's values in place. The masks are owned through two
 * pointers in Scenario, which LoadColorMasks releases before it replaces them.
 */
#include "world/scenario_files.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "gfx/texture_loader.h"
#include "platform/byte_source.h"
#include "platform/file_utils.h"
#include "platform/gamma.h"
#include "platform/strings.h"
#include "platform/text_table_reader.h"
#include "world/light_params.h"
#include "world/scenario.h"

namespace bm {
namespace {

// Offsets of the colours in the second block.
constexpr size_t kSunColourOffset = 68 - kLevelBlockSize;
// The second block is read into the start of the same buffer, so file offset 72 becomes 72 - 64 =
// 8.
constexpr size_t kSkyColour1Offset = 72 - kLevelBlockSize;
constexpr size_t kSkyColour2Offset = 76 - kLevelBlockSize;
constexpr size_t kFogColourOffset = 80 - kLevelBlockSize;

// A FogCol line and the section it lies in (-1 before the first section).
struct SkyColourLine {
    int32_t section;
    uint32_t colour;
};

// memcpy reads the value without alignment or aliasing trouble; the bytes are taken in the
// machine's own order.
float FloatAt(const uint8_t* block, size_t offset) {
    float value;
    std::memcpy(&value, block + offset, 4);
    return value;
}

uint32_t U32At(const uint8_t* block, size_t offset) {
    uint32_t value;
    std::memcpy(&value, block + offset, 4);
    return value;
}

void SetSunDirection(float x, float y, float z) {
    // In double, so that no float direction overflows or underflows on the
    // way to its length.
    const double dx = static_cast<double>(x);
    // The absolute value keeps the sun from pointing below the horizon: (3, -4, 0) becomes (0.6,
    // 0.8, 0).
    const double dy = std::fabs(static_cast<double>(y));
    const double dz = static_cast<double>(z);
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    float* sun = Scenario.SunDirection;
    // Written as a negated test so that a NaN length is caught along with zero.
    if (!(length > 0.0) || !std::isfinite(length)) {
        // No direction to normalise: straight up.
        sun[0] = 0.0f;
        sun[1] = 1.0f;
        sun[2] = 0.0f;
        return;
    }
    sun[0] = static_cast<float>(dx / length);
    sun[1] = static_cast<float>(dy / length);
    sun[2] = static_cast<float>(dz / length);
}

void SetLevelColours(const uint8_t* block) {
    float rgb[3];
    ColorToLinear(U32At(block, kSunColourOffset), rgb);
    Lighting.SunColR = rgb[0];
    Lighting.SunColG = rgb[1];
    Lighting.SunColB = rgb[2];
    ColorToLinear(U32At(block, kSkyColour1Offset), rgb);
    Lighting.SkyCol1R = rgb[0];
    Lighting.SkyCol1G = rgb[1];
    Lighting.SkyCol1B = rgb[2];
    ColorToLinear(U32At(block, kSkyColour2Offset), rgb);
    Lighting.SkyCol2R = rgb[0];
    Lighting.SkyCol2G = rgb[1];
    Lighting.SkyCol2B = rgb[2];
    ColorToLinear(U32At(block, kFogColourOffset), rgb);
    Lighting.FogColR = rgb[0];
    Lighting.FogColG = rgb[1];
    Lighting.FogColB = rgb[2];
    Lighting.GrsSunR = Lighting.SunColR;
    Lighting.GrsSunG = Lighting.SunColG;
    Lighting.GrsSunB = Lighting.SunColB;
    // The level does not come from the file: the grass takes whatever SunLevel holds at this
    // moment.
    Lighting.GrassSun = Lighting.SunLevel;
}

// Callers pass the picture's path and the PTX beside it is loaded: ColorMask.TGA becomes
// ColorMask.PTX. A path that does not fit the buffer counts as a missing mask.
Texture* LoadMask(const char* path) {
    char ptx[260];
    if (!FormatBounded(ptx, sizeof ptx, "%s", path) || !ReplaceExtension(ptx, sizeof ptx, "PTX"))
        return nullptr;
    return LoadPtxTexture(ptx, nullptr, true);
}

}  // namespace

uint32_t ParseSkyColour(const char* field) {
    const char* p = field;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uint32_t value = 0;
    // Each digit shifts the earlier ones up by four bits: "12G4" stops at G and gives 0x12. No
    // digits give 0, and beyond eight the leading ones drop out.
    for (int digit; (digit = HexDigitValue(*p)) >= 0; ++p)
        value = (value << 4) | static_cast<uint32_t>(digit);
    return value;
}

void LoadSkyTable(const char* path) {
    Scenario.FogColour = kDefaultFogColour;
    TextTableReader table;
    if (!table.Load(path)) return;
    // One walk collects the effective lines with their sections; the section
    // to apply is known once the sections are counted.
    std::vector<SkyColourLine> colours;
    int32_t sections = 0;
    while (table.NextLine()) {
        if (!table.NextField()) continue;
        if (table.Field()[0] == '#') {
            ++sections;
            continue;
        }
        if (!EqualsNoCase(table.Field(), "FogCol")) continue;  // the other keys have no effect
        if (!table.NextField()) continue;
        colours.push_back({sections - 1, ParseSkyColour(table.Field())});
    }
    // With SkyRandom = 7 and three sections, 7 % 3 = 1 is chosen. The test for more than one
    // section also keeps the remainder from dividing by zero.
    const int32_t chosen =
        sections > 1 ? static_cast<int32_t>(Scenario.SkyRandom % static_cast<uint32_t>(sections)) : 0;
    for (const SkyColourLine& line : colours) {
        // Lines before the first section carry -1 and pass together with section 0. Later lines
        // overwrite earlier ones, so the last matching line in the file decides.
        if (line.section <= 0 || line.section == chosen) Scenario.FogColour = line.colour;
    }
}

bool ReadLevelFile(ByteSource& source) {
    uint8_t block[kLevelBlockSize];
    if (!source.ReadExact(block, kLevelBlockSize)) return false;
    for (int i = 0; i < 12; ++i)
        Scenario.StartCamera[i] = FloatAt(block, static_cast<size_t>(i) * 4);
    // Relies on the layout of StartCamera: elements 0 to 2 are the position, 3 to 11 the rotation.
    std::memcpy(RaceViews[0].position, Scenario.StartCamera, sizeof RaceViews[0].position);
    std::memcpy(RaceViews[0].orientation, Scenario.StartCamera + 3, sizeof RaceViews[0].orientation);
    SetSunDirection(FloatAt(block, 48), FloatAt(block, 52), FloatAt(block, 56));

    // A file of exactly 64 bytes is complete and leaves the lighting colours alone; one of 100
    // bytes fails at the second read, with camera and sun direction already set.
    if (source.Size() <= kLevelBlockSize) return true;
    if (!source.ReadExact(block, kLevelBlockSize)) return false;
    SetLevelColours(block);
    return true;
}

bool LoadLevelFile(const char* path) {
    FileSource source(path);
    if (!source.IsOpen()) return false;
    const bool ok = ReadLevelFile(source);
    return ok;
}

void LoadColorMasks(const char* maskPath, const char* mapPath) {
    // Has to precede the loads, which overwrite both pointers.
    ReleaseColorMasks();
    Scenario.ColorMaskTexture = LoadMask(maskPath);
    Scenario.ColorMaskMapTexture = LoadMask(mapPath);
}

void ReleaseColorMasks() {
    ReleaseLoadedTexture(Scenario.ColorMaskTexture);
    ReleaseLoadedTexture(Scenario.ColorMaskMapTexture);
    // Nulling the pointers keeps a repeated call from releasing the same textures twice.
    Scenario.ColorMaskTexture = nullptr;
    Scenario.ColorMaskMapTexture = nullptr;
}

}  // namespace bm
