#pragma once
// The textures of the generated data pack, made from noise rather than
// painted: tiling ground materials at their real sizes (ground 256 x 256,
// the road 512 x 512), the road's markings, kerbs, guard rail, walls and
// roofs, the plants of the meadow, the clouds, and the objects' materials.
// Each is a whole PTX file with its mip chain; opaque ground is stored as
// DXT1, pictures with alpha as A8R8G8B8 or DXT5.

#include <cstdint>
#include <vector>

namespace bm::datapack {

// Ground and road ("Textures" of the scenario). The road texture spans the
// 8 m of the carriageway across (u) and 8 m along (v): a white line near
// each edge, a dashed centre line, darker wheel tracks, worn edges.
std::vector<uint8_t> GrassTexture();
std::vector<uint8_t> DirtTexture();
std::vector<uint8_t> GravelTexture();
std::vector<uint8_t> AsphaltTexture();
std::vector<uint8_t> AsphaltGrainTexture();  // grey grain about 128, multiplied by two over the road
std::vector<uint8_t> KerbTexture();          // red and white blocks of 1 m along v
std::vector<uint8_t> GuardRailTexture();     // the rail and a post every 2 m, see-through between
std::vector<uint8_t> WallTexture();          // plaster with two windows (alpha: the lit panes)
std::vector<uint8_t> RoofTexture();
std::vector<uint8_t> ConcreteTexture();
// The light a street lamp throws on the road (alpha: its share), grey 128.
std::vector<uint8_t> LightPoolTexture();

// The plants of the planting: grass tufts on the left half, flowers on the
// right half, see-through between them.
std::vector<uint8_t> PlantTexture();

// The cloud picture of the sky ball: u runs round the sky, v from the
// zenith (0) to the horizon (0.8); alpha is the cloud cover. Night clouds
// are darker and thinner; each of the sky's three sections (1 ... 3) has
// clouds of its own.
std::vector<uint8_t> CloudTexture(bool night, int section);

// Materials of the objects.
std::vector<uint8_t> BarkTexture();
std::vector<uint8_t> LeafTexture();  // clusters of leaves, see-through between them
std::vector<uint8_t> WoodTexture();
std::vector<uint8_t> CrateTexture();
std::vector<uint8_t> KioskTexture();
std::vector<uint8_t> MetalTexture();
std::vector<uint8_t> GlassTexture();
std::vector<uint8_t> LampTexture();      // the lamp's glass, bright
std::vector<uint8_t> PostTexture();      // a delineator post: white, a black band, an orange reflector
std::vector<uint8_t> BalloonTexture();   // coloured gores
std::vector<uint8_t> BasketTexture();    // wicker
std::vector<uint8_t> SplinterTexture();  // the debris' wood

// A texture of one colour (16 x 16 with its mips).
std::vector<uint8_t> PlainTexture(uint32_t argb);

}  // namespace bm::datapack
