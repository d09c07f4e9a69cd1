#pragma once
// The terrain readers on bytes in memory, in a scenario world on the
// recording backend.

#include <vector>

#include "platform/byte_source.h"
#include "tests/support/terrain_writers.h"
#include "tests/world/world_fixture.h"
#include "world/qad_file.h"
#include "world/terrain_geometry.h"

namespace bm::test {

class TerrainTest : public WorldTest {
protected:
    bool ReadGeo(const GeoFileData& geo) {
        const std::vector<uint8_t> bytes = WriteGeo(geo);
        MemorySource source(bytes);
        return ReadTerrainGeometry(source);
    }
    bool ReadQad(const QadFileData& qad) {
        const std::vector<uint8_t> bytes = WriteQad(qad);
        MemorySource source(bytes);
        return ReadQadFile(source);
    }
    // The mesh, then the tables.
    bool ReadBoth(const SmallTerrain& terrain) { return ReadGeo(terrain.geo) && ReadQad(terrain.qad); }
};

}  // namespace bm::test
