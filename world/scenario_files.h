#pragma once
// The four small inputs that set the look of a scenario before its geometry
// is read: the sky table (.sky), the level file (.lvl), the environment cube
// and the two colour masks of the "Extra" folder.
//
// Sky table: a text table. A line whose first field begins with "#" starts a
// section (numbered from 0); every other line holds a key and a value, keys
// compared without regard to case. The lines before the first section, the
// lines of section 0 and those of section SkyRandom mod n (n sections, n > 1)
// apply, in file order. "FogCol" sets FogColour from a hexadecimal colour
// ("0x102030" or "102030"); "SkyTex", "FogTab", "SunCol", "AmbCol",
// "WlkAmb", "WlkSun" and "CarShd" are accepted and have no effect; other keys
// are ignored.
//
// Level file, little-endian, one or two blocks of 64 bytes:
//   0  12 floats  start camera: position x, y, z, then a 3x3 rotation by rows
//  48   3 floats  sun direction (any length)
//  60   4         not used
//  64   4         not used
//  68   4         sun colour 0x00RRGGBB
//  72   4         sky colour 1
//  76   4         sky colour 2
//  80   4         fog colour
//  84  44         not used

#include <cstdint>

namespace bm {

class ByteSource;

inline constexpr uint32_t kLevelBlockSize = 64;

// A FogCol value: an optional "0x" or "0X", then hexadecimal digits up to the
// first other character.
uint32_t ParseSkyColour(const char* field);

// Sets FogColour to its default, then applies the sky table of the path (a
// missing file keeps the default).
void LoadSkyTable(const char* path);

// Reads a level file: the first block sets StartCamera (also into race view
// 0) and SunDirection (y made positive, then normalised; a direction of no
// length becomes straight up); a second block, when the input is longer
// than one block, sets the sun, sky and fog colours of the lighting
// parameters and copies the sun colour and level into the grass sun. False
// when either block is cut short (nothing is set by a cut second block).
[[nodiscard]] bool ReadLevelFile(ByteSource& source);

// ReadLevelFile on the file of a game path; false when it is missing.
[[nodiscard]] bool LoadLevelFile(const char* path);

// Releases the two mask textures, then loads them from the PTX files of the
// two paths (their extension replaced by "PTX"); a mask that does not load
// stays null.
void LoadColorMasks(const char* maskPath, const char* mapPath);

// Releases the two mask textures (both null afterwards).
void ReleaseColorMasks();

}  // namespace bm
