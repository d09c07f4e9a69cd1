#pragma once
// The ground and the roads of the pack's "Demo" scenario: the terrain of
// 6 x 6 cells of rolling meadow with hills at its edges, the road laid along
// the closed track (asphalt with its markings, gravel verges, kerbs on the
// inside and guard rails on the outside of the tight curves, grass
// shoulders), the village's houses, and by night the lamps' light on the
// road; the level's textures and surfaces; the planting of the meadow; the
// static shadow and the shadow casters; the road network, the track and the
// waypoints, every point of them on the road's surface.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/terrain_writers.h"
#include "tools/datapack/data_pack.h"
#include "tools/datapack/demo_layout.h"

namespace bm::datapack {

struct DemoLevel {
    test::GeoFileData geo;
    test::QadFileData qad;
};

// The surfaces of the pack's levels, in this order.
enum LevelSurface : uint16_t {
    kMeadowSurface,
    kAsphaltSurface,
    kGravelSurface,
    kConcreteSurface,
    kRailSurface
};
std::vector<test::QadSurface> LevelSurfaces();

// The placements and lights of a level of kDemoCells x kDemoCells cells,
// grouped by the cell they stand in (the world pass finds a cell's through
// the cell's runs), keeping their order within a cell; the named objects
// follow their placements.
void GroupObjectsByCell(test::QadFileData& qad);

// The level of a variant with its objects (pack_objects.h): every placement
// and light grouped by the cell it stands in.
DemoLevel BuildDemoLevel(bool night);

// The level's textures into "Textures" below base (which ends with "/").
void AddDemoGroundTextures(std::vector<PackFile>& files, const std::string& base);

// "Extra\Planting.plg": grass tufts and flowers on the meadow, none on the
// road, its shoulders or in the houses' yards.
std::vector<uint8_t> DemoPlanting();

// The static shadow map and the shadow casters (the houses) for a sun in
// the direction given (towards the sun).
std::vector<uint8_t> DemoShadowMap(const float sun[3]);
std::vector<uint8_t> DemoShadowGeometry(const float sun[3]);

// The same of any level of 2 x halfExtent square about the origin: its
// surface's height, its houses and its trees (x, ground height, z).
std::vector<uint8_t> ShadowMapOf(const float sun[3], float halfExtent, float (*surface)(float, float),
                                 const std::vector<House>& houses,
                                 const std::vector<std::array<float, 3>>& trees);
std::vector<uint8_t> ShadowGeometryOf(const float sun[3], const std::vector<House>& houses);

// "Tracks\Roads.net", track 0 (".trk", ".tob") and the waypoint route.
std::vector<uint8_t> DemoRoadNet();
std::vector<uint8_t> DemoTrack();
std::vector<uint8_t> DemoTrackObjects();
std::vector<uint8_t> DemoWaypoints();

}  // namespace bm::datapack
