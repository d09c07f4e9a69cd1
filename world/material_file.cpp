/*
 * Fills the materials of a model from the text file beside it. ReadMaterials walks the file line
 * by line and keeps the selected material between lines: "#" lines set it through SelectorId and
 * FindMaterial, and keyword lines pass it to ReadKeyword, which reads the rest of the line into
 * its fields. The colour set, clamped at the start or picked by a "ColSetInf" line, decides how
 * far along a colour list the reading goes. Keyword lines take effect in file order, so a later
 * one overwrites an earlier one.
 */
#include "world/material_file.h"

#include <limits>
#include <string>

#include "platform/file_utils.h"
#include "platform/random.h"
#include "platform/strings.h"
#include "platform/text_table_reader.h"

namespace bm {
namespace {

enum class Keyword {
    MatClass,
    Diffuse,
    Ambient,
    Specular,
    Reflect2,
    Specular2,
    XDiffuse,
    XSpecular,
    Transparency,
    Tex1Name,
    TexFlags,
    TexOffset,
    TexScale,
    TexAngle,
    SpecProps,
    Tex2Name,
    Tex3Name,
    Alpha,
    Fresnel,
    FallOff,
    Reflect,
    None,
};

struct KeywordName {
    const char* name;
    Keyword keyword;
};

// In the order of the keyword table.
constexpr KeywordName kKeywords[] = {
    {"MatClass", Keyword::MatClass},         {"Diffuse", Keyword::Diffuse},
    {"Ambient", Keyword::Ambient},           {"Specular", Keyword::Specular},
    {"Reflect2", Keyword::Reflect2},         {"Specular2", Keyword::Specular2},
    {"XDiffuse", Keyword::XDiffuse},         {"XSpecular", Keyword::XSpecular},
    {"Transparency", Keyword::Transparency}, {"Tex1Name", Keyword::Tex1Name},
    {"TexFlags", Keyword::TexFlags},         {"TexOffset", Keyword::TexOffset},
    {"TexScale", Keyword::TexScale},         {"TexAngle", Keyword::TexAngle},
    {"SpecProps", Keyword::SpecProps},       {"Tex2Name", Keyword::Tex2Name},
    {"Tex3Name", Keyword::Tex3Name},         {"Alpha", Keyword::Alpha},
    {"Fresnel", Keyword::Fresnel},           {"FallOff", Keyword::FallOff},
    {"Reflect", Keyword::Reflect},
};

// Compares the whole field, so "Reflect" and "Reflect2" stay apart whatever their order in the
// table.
Keyword FindKeyword(std::string_view field) {
    for (const KeywordName& k : kKeywords)
        if (EqualsNoCase(field, k.name)) return k.keyword;
    return Keyword::None;
}

// The next field as an integer (decimal, or hexadecimal with "0x"); a
// missing field reads 0.
int32_t NextInt(TextTableReader& reader) {
    reader.NextField();
    return reader.FieldNumber();
}

float NextFloat(TextTableReader& reader) {
    reader.NextField();
    return reader.FieldFloat();
}

// Truncation toward zero that saturates instead of overflowing (NaN gives
// 0): the percent of a transparency of any size.
int32_t TruncateToInt32(float v) {
    if (!(v == v)) return 0;
    // The bound is 2^31, which a float holds exactly; the largest int32_t, one less, has no exact
    // float. Casting a value outside the range would be undefined behaviour.
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// A colour list: at most colourSet + 1 values, each overwriting the field.
void ReadColourList(TextTableReader& reader, int32_t colourSet, uint32_t& field) {
    // The count is tested before the next field is read, and a failed read ends the loop: with
    // colour set 2 the list "A B" leaves B, and an empty list leaves the field as it was.
    for (int32_t i = 0; i <= colourSet && reader.NextField(); ++i)
        field = static_cast<uint32_t>(reader.FieldNumber());
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The id of a "#" line: the number after the "#" when digits follow it
// ("#12"), else the second field ("# 12").
int32_t SelectorId(TextTableReader& reader) {
    if (IsDigit(reader.Field()[1])) return reader.FieldNumber();
    return NextInt(reader);
}

// With duplicate ids only the first material is found, and the others keep what they held. The
// pointer stays valid as long as the array behind the span is not resized.
Material* FindMaterial(std::span<Material> materials, int32_t id) {
    for (Material& m : materials)
        if (m.id == id) return &m;
    return nullptr;
}

void ReadKeyword(TextTableReader& reader, Keyword keyword, Material& m, int32_t colourSet) {
    switch (keyword) {
        case Keyword::MatClass:
            // All four bytes are written: a missing value reads 0 and a larger one keeps its low 8
            // bits, so "MatClass 1 1" gives {1, 1, 0, 0}.
            for (uint8_t& v : m.MatClass)
                v = static_cast<uint8_t>(NextInt(reader));
            break;
        case Keyword::Diffuse:
            ReadColourList(reader, colourSet, m.Diffuse);
            break;
        case Keyword::Ambient:
            ReadColourList(reader, colourSet, m.Ambient);
            break;
        case Keyword::Specular:
            ReadColourList(reader, colourSet, m.Specular);
            break;
        case Keyword::Reflect2:
            ReadColourList(reader, colourSet, m.Reflect2);
            break;
        case Keyword::Specular2:
            ReadColourList(reader, colourSet, m.Specular2);
            break;
        case Keyword::XDiffuse:
            ReadColourList(reader, colourSet, m.XDiffuse);
            break;
        case Keyword::XSpecular:
            ReadColourList(reader, colourSet, m.XSpecular);
            break;
        case Keyword::Transparency:
            m.transparency = NextFloat(reader);
            // A transparency of 0.5 becomes 50. The detour through TruncateToInt32 keeps a huge or
            // NaN value from an undefined float-to-integer cast; the uint16_t cast then keeps the
            // low 16 bits.
            m.transparencyPercent = static_cast<uint16_t>(TruncateToInt32(m.transparency * 100.0f));
            break;
        case Keyword::Tex1Name:
        case Keyword::Tex2Name:
        case Keyword::Tex3Name: {
            const int slot = keyword == Keyword::Tex1Name ? 0 : keyword == Keyword::Tex2Name ? 1 : 2;
            reader.NextField();
            m.texNames[slot] = reader.Field();
            break;
        }
        case Keyword::TexFlags:
            for (uint8_t& v : m.TexFlags)
                v = static_cast<uint8_t>(NextInt(reader));
            break;
        case Keyword::TexOffset:
            m.texOffset[0] = NextFloat(reader);
            m.texOffset[1] = NextFloat(reader);
            break;
        case Keyword::TexScale:
            m.texScale[0] = NextFloat(reader);
            m.texScale[1] = NextFloat(reader);
            break;
        case Keyword::TexAngle:
            m.texAngle = NextFloat(reader);
            break;
        case Keyword::SpecProps:
            for (uint16_t& v : m.specProps)
                v = static_cast<uint16_t>(NextInt(reader));
            break;
        case Keyword::Alpha:
            // Sets only the percent, not the transparency fraction, so after both keywords the
            // percent comes from the later line.
            m.transparencyPercent = static_cast<uint16_t>(NextInt(reader));
            break;
        case Keyword::Fresnel:
            for (uint16_t& v : m.fresnel)
                v = static_cast<uint16_t>(NextInt(reader));
            break;
        case Keyword::FallOff:
            for (uint16_t& v : m.fallOff)
                v = static_cast<uint16_t>(NextInt(reader));
            break;
        case Keyword::Reflect: {
            const int32_t r = NextInt(reader);
            if (r == 0) {
                m.fresnel[2] = 0;
            } else {
                m.Reflect2 = 0xFFFFFF;
                // Looks at the class byte as read so far, so a MatClass line counts here only when
                // it stands before the Reflect line.
                if ((m.MatClass[3] & kMatClassReflectFresnel) != 0) {
                    m.fresnel[0] = 0;
                    // Scales the low byte to percent, rounding down: 255 gives 100, 128 gives
                    // 12800 / 255 = 50.
                    m.fresnel[2] = static_cast<uint16_t>((static_cast<uint32_t>(r) & 0xFFu) * 100u / 255u);
                }
            }
            break;
        }
        case Keyword::None:
            break;
    }
}

}  // namespace

int32_t ClampColourSet(int32_t requested) {
    if (requested < 0) return 0;
    if (requested >= 15) return 6;
    return requested;
}

int32_t ReadMaterials(std::string_view modelPath, std::span<Material> materials, int32_t colourSet,
                      bool randomColourSet) {
    // Not negative from here on, so a colour list can give at least its first value. A missing
    // file still returns this clamped number.
    colourSet = ClampColourSet(colourSet);
    std::string path(modelPath);
    ReplaceExtension(path, "MTL");
    TextTableReader reader;
    if (!reader.Load(path)) return colourSet;

    Material* selected = nullptr;
    while (reader.NextLine()) {
        if (!reader.NextField()) continue;
        if (reader.Field()[0] == '#') {
            // An unknown id clears the selection, so the keyword lines below it are skipped
            // instead of changing the previous material.
            selected = FindMaterial(materials, SelectorId(reader));
            continue;
        }
        if (EqualsNoCase(reader.Field(), "ColSetInf")) {
            if (selected != nullptr || !randomColourSet) continue;
            int32_t n = 0;
            while (reader.NextField())
                ++n;
            // Four values give a set from 0 to 3; one or none gives 0. The pick is not clamped
            // again and holds for the colour lines after this one.
            colourSet = n > 1 ? static_cast<int32_t>(SimpleRandom() % static_cast<uint32_t>(n)) : 0;
            continue;
        }
        const Keyword keyword = FindKeyword(reader.Field());
        if (keyword == Keyword::None || selected == nullptr) continue;
        ReadKeyword(reader, keyword, *selected, colourSet);
    }
    return colourSet;
}

}  // namespace bm
