#pragma once
// Cube maps and solid textures of the render device: the environment cube of
// a scenario (a vertical-cross TGA), the showroom cube of the car preview (a
// half-float DDS cube) and the 4 x 4 one-colour textures made at graphics
// start-up. The files are read by gfx/cube_map_files.h.

#include <cstdint>
#include <string_view>

namespace bm {

class CubeTexture;
class Texture;
class ByteSource;

// The environment cube of the loaded scenario, read by the renderer for
// reflections; null when there is none.
extern CubeTexture* EnvironmentCube;

// Loads a cross-layout TGA ("Scenarios\%s\V%i\Extra\Env_Cube.TGA") into a
// new cube of edge width / 3, one level, A8R8G8B8 with sRGB reads, and makes
// it the environment cube. A missing file or one of another size, type or
// depth changes nothing (the previous cube stays); otherwise the previous
// cube is released first and the environment cube is null when the device
// makes no texture.
void LoadCrossCubeMap(std::string_view path);

// Releases the scenario's environment cube.
void ReleaseCrossCubeMap();

// Reads "stdstuff\Showroom.dds" into a new cube texture, or null. Files
// saved byte-swapped load like normal ones.
CubeTexture* LoadShowroomCubeMap();

// Makes a half-float cube texture (format A16B16G16R16F, all levels of the
// file) from a DDS header (its 32 words, magic first, already swapped for a
// byte-swapped file) and the source positioned after it. Null when the
// header is no complete square power-of-two cube of FourCC 113 or the data
// is short.
CubeTexture* CreateCubeTextureFromDds(const uint32_t* header, ByteSource& source, bool swapped);

// A 4 x 4 immutable A8R8G8B8 texture of one colour, or null.
Texture* CreateSolidColorTexture(uint32_t argb);

}  // namespace bm
