#pragma once
// Materials of the models and the material files: a text file next to each
// model (the model path with the extension "MTL") gives per material id the
// colours, transparency, specular and Fresnel values, up to three texture
// names, a texture transform and the class bytes that decide how the draw
// passes treat the material.
//
// The file is a text table (platform/text_table_reader.h). A line whose
// first field begins with "#" selects the material of an id: "# 12" (the id
// in the second field) and "#12" (the digits after the "#") both select id
// 12. A line whose first field is a keyword (any letter case) sets a field
// of the selected material; other lines, and keyword lines while no
// material is selected, are ignored. Colour keywords take one value per
// colour set (the colour set of the load picks one, a shorter list its last
// value). "ColSetInf" before the first selected material picks the colour
// set at random when the load asks for it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bm {

class Texture;

inline constexpr int kMaterialTextureSlots = 3;

// Material flags.
inline constexpr uint16_t kMaterialBreakableGlass = 1u << 0;  // first texture "Shattglass.tga"

// MatClass[3] bits.
inline constexpr uint8_t kMatClassPaintVinyl = 1u << 0;      // paintable and vinyl carrier
inline constexpr uint8_t kMatClassPaint = 1u << 1;           // paintable
inline constexpr uint8_t kMatClassHierarchy = 1u << 2;       // drawn by the node-hierarchy drawing
inline constexpr uint8_t kMatClassReflectFresnel = 1u << 3;  // "Reflect" also sets the Fresnel values

struct Material {
    int32_t id = 0;  // from the model file
    // Colours, 0x00RRGGBB as written in the file.
    uint32_t Ambient = 0;
    uint32_t Diffuse = 0;
    uint32_t Specular = 0;
    uint32_t Specular2 = 0;
    uint32_t XDiffuse = 0;
    uint32_t XSpecular = 0;
    uint32_t Reflect2 = 0;
    // [0] a value of the draw passes; [1] textured (0: the first texture slot
    // is ignored); [2] material class (the draw passes keep classes 0 and 4
    // apart from the others); [3] the kMatClass bits.
    uint8_t MatClass[4] = {};
    float transparency = 0.0f;  // 0 ... 1
    float texOffset[2] = {};
    float texScale[2] = {};
    float texAngle = 0.0f;             // radians
    uint16_t transparencyPercent = 0;  // "Alpha"
    uint16_t specProps[3] = {79, 10, 50};
    uint16_t fallOff[2] = {};
    uint16_t fresnel[3] = {97, 50, 80};  // the third is the reflection strength in percent
    uint16_t flags = 0;                  // kMaterialBreakableGlass
    uint8_t TexFlags[4] = {};
    // Tex1Name ... Tex3Name, held whole.
    std::string texNames[kMaterialTextureSlots];
    // One use held per slot, except the slots that hold the mirror target.
    Texture* textures[kMaterialTextureSlots] = {};
    uint8_t mirrorSlots = 0;     // bit t: slot t holds the mirror target (no use held)
    std::string texturesFolder;  // held whole

    bool textured() const { return MatClass[1] != 0; }
    uint8_t materialClass() const { return MatClass[2]; }
};

// The colour set that a requested one reads: below 0 reads 0, 15 or more
// reads 6.
int32_t ClampColourSet(int32_t requested);

// Reads the material file of a model path (its extension replaced by "MTL")
// into the materials, which hold their ids and defaults. colourSet is the
// requested colour set; randomColourSet lets "ColSetInf" pick one with
// SimpleRandom. A missing file leaves the materials as they are. Returns the
// colour set the file was read with (the load stores it as the chosen one).
int32_t ReadMaterials(std::string_view modelPath, std::span<Material> materials, int32_t colourSet,
                      bool randomColourSet);

}  // namespace bm
