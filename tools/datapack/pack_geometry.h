#pragma once
// Building blocks of the pack's level geometry: the vertex weights of the
// level's materials, triangles and quads turned to face a side, and a house
// (a box of walls with windows under a gable roof).

#include <cstdint>

#include "tests/support/level_files.h"
#include "tests/support/terrain_writers.h"
#include "tools/datapack/demo_layout.h"

namespace bm::datapack {

inline constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};

// The vertex weights of a material's layers (bytes r, g, b, a), each in [0, 1].
uint32_t VertexWeights(float red, float green, float blue, float alpha);

// Adds a triangle or a quad with its front to the side of `facing`.
void AddFacing(test::LevelFileBuilder& level, const test::LevelVertexValues& a,
               const test::LevelVertexValues& b, const test::LevelVertexValues& c, const float facing[3],
               int16_t material, bool solid = true);
void AddQuadFacing(test::LevelFileBuilder& level, const test::LevelVertexValues& a,
                   const test::LevelVertexValues& b, const test::LevelVertexValues& c,
                   const test::LevelVertexValues& d, const float facing[3], int16_t material,
                   bool solid = true);

// A house: walls with windows (a window every 4 m, 3 m a storey) from 30 cm
// below its floor, gables and a roof with 40 cm of overhang; its vertices
// tinted.
void AddHouse(test::LevelFileBuilder& level, int16_t wallMaterial, int16_t roofMaterial, const House& h,
              uint32_t tint = 0xFFFFFFFFu);

}  // namespace bm::datapack
