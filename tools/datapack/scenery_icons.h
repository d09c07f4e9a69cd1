#pragma once
// The scenery icons of the scenery and track pages, below "FrontEnd2\Animations":
// "Autobahn_Icon_rohgrafik.tga" (a motorway under a sign gantry, hills and
// a tree beside it, two cars on it) and "City_Icon_rohgrafik.tga" (a street
// before five houses with lit windows, three trees and three cars), each
// with a sun and a moon. The pictures are 256 x 256 and hold the icon's
// pieces in a grid of 4 x 4 cells of 64 pixels (the motorway's sign takes
// two cells of the right column); the pages lay the pieces out and animate
// them one by one. Every piece keeps a clear margin inside its cell, so the
// filtered texture never brings in a neighbour's edge.

#include <cstdint>
#include <vector>

namespace bm::datapack {

inline constexpr uint16_t kSceneryIconSize = 256;

// The TGA files' bytes.
std::vector<uint8_t> MotorwayIconPicture();
std::vector<uint8_t> CityIconPicture();

}  // namespace bm::datapack
