#pragma once
// The textures of the pack's "Town" beside those it shares with "Demo"
// (pack_textures.h): the ring's asphalt with its three lanes, the plain
// asphalt of the junctions, the pavements' slabs, the kerb stones and the
// rails' steel.

#include <cstdint>
#include <vector>

namespace bm::datapack {

// The ring's carriageway: 10.8 m across (u) and 8 m along (v), a solid line
// near each edge and two dashed lines between the three lanes.
std::vector<uint8_t> RingAsphaltTexture();
// Asphalt without markings, worn and patched (tiles every 8 m).
std::vector<uint8_t> PlainAsphaltTexture();
// Concrete slabs of 50 cm, four across and along the texture.
std::vector<uint8_t> PavementTexture();
// Grey granite kerb stones of 1 m along v.
std::vector<uint8_t> KerbStoneTexture();
// Rolled steel, the running surface bright.
std::vector<uint8_t> RailTexture();
// White road paint, a little worn.
std::vector<uint8_t> PaintTexture();

}  // namespace bm::datapack
