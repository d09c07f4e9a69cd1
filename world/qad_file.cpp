/*
 * Reads the terrain table file from front to back into the global Scenario record and frees the
 * tables again in groups. ReadQadFile drives the sequence: the header, its checks against the
 * terrain mesh already in Scenario, then one reader per block. Each reader starts where the one
 * before it stopped, so the order of the calls is the file format. References between quads, quad
 * chunks and texture chunks are checked once all three are loaded, and dummy ranges are trimmed
 * after the dummies. A failed read leaves what was filled so far in Scenario, to be released by
 * the Free functions.
 */
#include "world/qad_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/byte_source.h"
#include "platform/log.h"
#include "world/named_objects.h"
#include "world/qad_objects.h"
#include "world/scenario.h"

namespace bm {
namespace {

// Sizes the statistics lines give for the in-memory records.
constexpr uint64_t kQuadMemorySize = 64;
constexpr uint64_t kSortEntrySize = 8;
constexpr uint64_t kObjectDefMemorySize = 88;
constexpr uint64_t kSceneObjectMemorySize = 68;
constexpr uint64_t kSceneObjectBoundsSize = 20;

// Material renumbering of old files: a class was inserted at 14 and one at 5.
constexpr uint16_t kMaterialClassStep = 16;
// Both limits are a class number times 16 (14 * 16 and 5 * 16), so adding one step moves a
// material to the next class and keeps its low four bits.
constexpr uint16_t kFirstMovedMaterial1 = 0xE0;
constexpr uint16_t kFirstMovedMaterial2 = 0x50;

// Swapping with an empty temporary gives the storage back; clear() would keep the capacity.
template <typename T>
void FreeTable(std::vector<T>& table) {
    std::vector<T>().swap(table);
}

// Clamps because the log lines print with %i. The callers multiply in 64 bits, so a large header
// count does not wrap before it gets here.
int Stat(uint64_t value) {
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Takes eight bytes first, enough for either the magic and version or the start of a bare header.
// What they hold decides how much is still to read, 64 bytes after the magic or 56 without it, so
// the source never has to be rewound.
bool ReadHeader(ByteSource& source, QadHeader& header, uint32_t& version) {
    uint8_t bytes[kQadHeaderSize];
    uint8_t first[kQadMagicVersionSize];
    if (!source.ReadExact(first, kQadMagicVersionSize)) return false;
    if (std::memcmp(first, "DAUQ", 4) == 0) {
        version = LoadU32(first + 4);
        if (!source.ReadExact(bytes, kQadHeaderSize)) return false;
    } else {
        // No magic: the eight bytes are the header's first fields.
        version = 0;
        std::memcpy(bytes, first, kQadMagicVersionSize);
        if (!source.ReadExact(bytes + kQadMagicVersionSize, kQadHeaderSize - kQadMagicVersionSize))
            return false;
    }
    // A raw copy, so the struct's layout and the byte order of the machine must match the file.
    std::memcpy(&header, bytes, kQadHeaderSize);
    return true;
}

// The header's counts against the terrain mesh and the fixed tables.
bool HeaderFitsTerrain(const QadHeader& h) {
    // The signs are tested first because the casts below would turn a negative side into a huge
    // unsigned one. The product is taken in 64 bits so that two large sides cannot wrap to a small
    // count.
    if (h.gridX < 0 || h.gridZ < 0) return false;
    if (static_cast<uint64_t>(h.gridX) * static_cast<uint64_t>(h.gridZ) != h.quadCount) return false;
    if (h.textureCount() > kMaxScenarioTextures) return false;
    return h.triangleCount <= Scenario.TerrainIndices.size() / 3;
}

// The lines give bytes, count times record size, except the last two, which are plain counts.
// TexChunks uses the 60-byte size even for an older file whose records take 56.
void LogStatistics(const QadHeader& h) {
    LogLine("TexChunks: %i\n", Stat(uint64_t{h.texChunkCount} * kQadTexChunkSize));
    LogLine("QuadChunks: %i\n", Stat(uint64_t{h.quadChunkCount} * kQadQuadChunkSize));
    LogLine("Quads: %i\n", Stat(uint64_t{h.quadCount} * kQuadMemorySize));
    LogLine("SortList: %i\n", Stat(uint64_t{h.quadChunkCount} * kSortEntrySize));
    LogLine("Objects: %i\n", Stat(uint64_t{h.objectDefCount} * kObjectDefMemorySize));
    LogLine("ObjPos: %i\n", Stat(uint64_t{h.sceneObjectCount} * kSceneObjectMemorySize));
    LogLine("ObjPosBB: %i\n", Stat(uint64_t{h.sceneObjectCount} * kSceneObjectBoundsSize));
    LogLine("LedObjectsPosNum: %i\n", Stat(h.sceneObjectCount));
    LogLine("TexChunksNum: %i (%i)\n", Stat(h.quadChunkCount), Stat(h.texChunkCount));
}

// T names are kept; the further names are read and not used.
bool ReadTextureNames(ByteSource& source, const QadHeader& h) {
    ScenarioState& s = Scenario;
    const uint32_t used = h.textureCount();
    s.QadTextureNames.clear();
    s.QadTextureNames.reserve(used);
    // The further names have to be consumed although they are dropped: the object definitions
    // follow them directly in the source.
    return ReadRecords(source, uint64_t{used} + h.furtherTextureCount(), kQadNameSize,
                       [&](const uint8_t* name, uint64_t i) {
                           if (i < used) s.QadTextureNames.push_back(LoadFixedString(name, kQadNameSize));
                       });
}

bool ReadQuads(ByteSource& source, uint32_t count) {
    ScenarioState& s = Scenario;
    // This test comes before the assign so that a count the remaining bytes cannot hold is refused
    // before memory is set aside for it. The chunk readers below keep the same order.
    if (!RecordsFit(source, count, kQadQuadSize)) return false;
    s.Quads.assign(count, TerrainQuad{});
    return ReadRecords(source, count, kQadQuadSize, [&](const uint8_t* r, uint64_t i) {
        TerrainQuad& q = s.Quads[i];
        q.renderValue0 = LoadU16(r);
        q.renderValue1 = LoadU16(r + 2);
        q.firstTriangle = LoadU32(r + 4);
        q.renderValue2 = LoadU32(r + 8);
        q.firstQuadChunk = LoadU32(r + 12);
        q.quadChunkCount = LoadU32(r + 16);
        for (int k = 0; k < 4; ++k)
            q.visibility[k] = LoadF32(r + 20 + 4 * k);
        q.value36 = LoadU16(r + 36);
        q.value38 = LoadU16(r + 38);
        // Nothing in the record is read for these four; a cell starts without track objects and
        // dynamic objects.
        q.firstTrackObject = 0;
        q.trackObjectCount = 0;
        q.firstDynamicObject = -1;
        q.dynamicObjectCount = 0;
        // Kept as stored for now. The dummy table comes later in the file, and CutDummyRanges
        // trims the range once its size is known.
        q.firstDummy = LoadU16(r + 40);
        q.dummyCount = LoadU16(r + 42);
        q.terrainChunk = LoadU16(r + 44);
    });
}

bool ReadCollisionGrid(ByteSource& source, uint32_t size) {
    ScenarioState& s = Scenario;
    // Without this test a large size in the header would be allocated before the read could fail.
    if (size > source.Remaining()) return false;
    s.LevelCollisionGrid.resize(size);
    return source.ReadExact(s.LevelCollisionGrid.data(), size);
}

bool ReadQuadChunks(ByteSource& source, uint32_t count) {
    ScenarioState& s = Scenario;
    if (!RecordsFit(source, count, kQadQuadChunkSize)) return false;
    s.QuadChunks.assign(count, QuadChunk{});
    return ReadRecords(source, count, kQadQuadChunkSize, [&](const uint8_t* r, uint64_t i) {
        QuadChunk& c = s.QuadChunks[i];
        c.firstTriangle = LoadU32(r);
        c.triangleCount = LoadU32(r + 4);
        // The value is signed and may be negative here; TablesFitTerrain refuses the file in that
        // case.
        c.texChunk = LoadI16(r + 8);
        c.terrainChunk = LoadI16(r + 10);
    });
}

bool ReadTexChunks(ByteSource& source, uint32_t count, uint32_t version) {
    ScenarioState& s = Scenario;
    const bool full = version >= kQadVersionTexChunk60;
    const uint32_t size = full ? kQadTexChunkSize : kQadOldTexChunkSize;
    if (!RecordsFit(source, count, size)) return false;
    s.TexChunks.assign(count, TexChunk{});
    return ReadRecords(source, count, size, [&](const uint8_t* r, uint64_t i) {
        TexChunk& c = s.TexChunks[i];
        for (int k = 0; k < 4; ++k)
            c.textures[k] = LoadI16(r + 2 * k);
        for (int k = 0; k < 3; ++k)
            c.renderValues[k] = LoadU16(r + 8 + 2 * k);
        c.material = LoadU16(r + 14);
        // Old records lack the value at 16: the rest moves up by 4 bytes.
        const uint8_t* rest = r + 16;
        // Both layouts agree up to byte 16. After that, rest + 32 is byte 52 of a 60-byte record
        // and byte 48 of a 56-byte one, so the last read below ends exactly at the end of the
        // record in either layout.
        if (full) {
            c.value16 = LoadU32(r + 16);
            rest = r + 20;
        } else {
            c.value16 = 0;
        }
        for (int k = 0; k < 8; ++k)
            c.renderFloats[k] = LoadF32(rest + 4 * k);
        c.renderValues2[0] = LoadU32(rest + 32);
        c.renderValues2[1] = LoadU32(rest + 36);
    });
}

// The upper limit must be handled first. In a file older than both versions 0xE5 becomes 0xF5 and
// then 0x105, 0xD5 becomes 0xE5, and 0x4F stays. With the lower limit first, 0xD5 would grow to
// 0xE5 and then be moved a second time.
void RenumberMaterials(uint32_t version) {
    for (TexChunk& c : Scenario.TexChunks) {
        if (version < kQadVersionMaterials1 && c.material >= kFirstMovedMaterial1)
            c.material += kMaterialClassStep;
        if (version < kQadVersionMaterials2 && c.material >= kFirstMovedMaterial2)
            c.material += kMaterialClassStep;
    }
}

// Every quad chunk's texture chunk and triangles, and every quad's chunk,
// quad chunks and the indices of their triangles, against the tables and the
// terrain mesh.
bool TablesFitTerrain() {
    // Works in two passes: the first finds the highest vertex index of each quad chunk, the second
    // compares it with the vertex count of the terrain chunk of each quad using it. A quad chunk
    // shared by several quads is thus scanned once.
    const ScenarioState& s = Scenario;
    const uint64_t triangles = std::min<uint64_t>(s.Qad.triangleCount, s.TerrainIndices.size() / 3);
    const uint16_t* indices = s.TerrainIndices.data();
    // The highest index of each quad chunk's triangles, -1 for none.
    std::vector<int32_t> highest(s.QuadChunks.size(), -1);
    for (size_t q = 0; q < s.QuadChunks.size(); ++q) {
        const QuadChunk& run = s.QuadChunks[q];
        if (run.texChunk < 0 || static_cast<uint64_t>(run.texChunk) >= s.TexChunks.size()) return false;
        // Added in 64 bits: in 32 bits, 0xFFFFFFFF + 2 would wrap to 1 and pass the test.
        const uint64_t end = uint64_t{run.firstTriangle} + run.triangleCount;
        if (end > triangles) return false;
        int32_t top = -1;
        for (uint64_t i = 3 * uint64_t{run.firstTriangle}; i < 3 * end; ++i)
            top = std::max<int32_t>(top, indices[i]);
        highest[q] = top;
    }
    for (const TerrainQuad& quad : s.Quads) {
        if (quad.terrainChunk >= kTerrainChunkCount) return false;
        const uint64_t end = uint64_t{quad.firstQuadChunk} + quad.quadChunkCount;
        if (end > s.QuadChunks.size()) return false;
        const int64_t vertexCount = s.TerrainChunks[quad.terrainChunk].vertexCount;
        for (uint64_t q = quad.firstQuadChunk; q < end; ++q) {
            // A quad chunk without triangles holds -1 and passes, even where the terrain chunk has
            // no vertices.
            if (highest[q] >= vertexCount) return false;
        }
    }
    return true;
}

// A cell's dummy range ends at the end of the dummy table.
void CutDummyRanges() {
    ScenarioState& s = Scenario;
    const uint64_t count = s.Dummies.size();
    for (TerrainQuad& quad : s.Quads) {
        // With 10 dummies, a range of 5 starting at 8 is cut to 2, and a range starting at 10 or
        // later becomes empty. Unlike a bad chunk reference, a range that runs over does not fail
        // the load.
        if (quad.firstDummy >= count) {
            quad.dummyCount = 0;
        } else if (quad.firstDummy + uint64_t{quad.dummyCount} > count) {
            quad.dummyCount = static_cast<uint16_t>(count - quad.firstDummy);
        }
    }
}

}  // namespace

bool ReadQadFile(ByteSource& source) {
    ScenarioState& s = Scenario;
    QadHeader h;
    uint32_t version = 0;
    if (!ReadHeader(source, h, version)) return false;
    // Stored before the checks, so Scenario holds the header and version of a refused file too,
    // until FreeQadTerrainTables resets them.
    s.Qad = h;
    s.QadVersion = version;
    if (!HeaderFitsTerrain(h)) {
        LogLine("Terrain tables do not fit the terrain\n");
        return false;
    }
    s.GX = h.gridX;
    s.GZ = h.gridZ;
    // Zeroed so that a file without the extension yields a pool size and an object count of 0.
    uint8_t extension[kQadExtensionSize] = {};
    if (version >= kQadVersionExtension && !source.ReadExact(extension, kQadExtensionSize)) return false;
    const uint32_t poolSize = LoadU32(extension);
    const uint32_t namedCount = LoadU32(extension + 4);

    // The tables that no block of the file fills: the face normals (their
    // count is bounded by the mesh) and the sort list (one entry per quad
    // chunk, bounded by the quad chunk records).
    s.TerrainFaceNormals.assign(h.triangleCount, TerrainNormal{});
    // The quad chunk records come much later in the file. This early test only bounds the count
    // for the sort list; ReadQuadChunks tests again against the bytes left by then.
    if (!RecordsFit(source, h.quadChunkCount, kQadQuadChunkSize)) return false;
    s.TerrainSortList.assign(h.quadChunkCount, 0);
    LogStatistics(h);

    if (!ReadTextureNames(source, h)) return false;
    if (!ReadObjectDefinitions(source, h)) return false;
    if (!ReadQuads(source, h.quadCount)) return false;
    if (!ReadCollisionGrid(source, h.collisionGridSize)) return false;
    if (!ReadQuadChunks(source, h.quadChunkCount)) return false;
    if (!ReadTexChunks(source, h.texChunkCount, version)) return false;
    RenumberMaterials(version);
    if (!TablesFitTerrain()) {
        LogLine("Terrain tables do not fit the terrain\n");
        return false;
    }

    if (version >= kQadVersionTexChunk60 && !ReadUvAnims(source)) return false;
    if (!ReadSceneObjects(source, h.sceneObjectCount, version >= kQadVersionQuaternions)) return false;
    // Has to follow the scene objects: each record is matched to one of them by number, and the
    // entry's own number is written back into it.
    if (version >= kQadVersionExtension && poolSize != 0 && namedCount != 0)
        ReadNamedObjects(source, poolSize, namedCount);
    if (!ReadDummies(source, h.dummyCount(), h.dummyFormat())) return false;
    CutDummyRanges();
    if (!ReadSurfaces(source, h.surfaceCount)) return false;
    return ReadAmbientEmitters(source, h.emitterCount);
}

bool LoadQadFile(const char* path) {
    FileSource source(path);
    if (!source.IsOpen()) return false;
    const bool ok = ReadQadFile(source);
    return ok;
}

void FreeQadNameTables() {
    FreeTable(Scenario.QadTextureNames);
    FreeTable(Scenario.QadObjectNames);
}

void FreeQadObjectTables() {
    ScenarioState& s = Scenario;
    FreeTable(s.Dummies);
    FreeTable(s.AmbientEmitters);
    FreeTable(s.LevelCollisionGrid);
    FreeTable(s.SceneObjects);
    FreeTable(s.ObjectDefs);
}

void FreeQadTerrainTables() {
    ScenarioState& s = Scenario;
    FreeTable(s.TerrainSortList);
    FreeTable(s.TerrainFaceNormals);
    FreeTable(s.QuadChunks);
    FreeTable(s.TexChunks);
    FreeTable(s.Quads);
    // The grid size, header and version go with the tables, so that no cell count outlives the
    // quads it describes. The terrain mesh itself is not touched.
    s.GX = 0;
    s.GZ = 0;
    s.Qad = QadHeader{};
    s.QadVersion = 0;
}

void FreeNamedObjects() {
    ScenarioState& s = Scenario;
    FreeTable(s.NamePool);
    // Keys and world shapes are released through their own calls while the entries and bodies
    // still exist; emptying the two vectors first would leave nothing to make those calls on.
    for (NamedObj& entry : s.NamedObjects)
        FreeNamedObjKeys(entry);
    for (const std::unique_ptr<RigidBody>& body : s.NamedObjectBodies)
        body->FreeWorldShapes();
    FreeTable(s.NamedObjects);
    FreeTable(s.NamedObjectBodies);
}

void ClearSurfaces() {
    FreeTable(Scenario.Surfaces);
}

// The groups empty different tables, and freeing an empty table changes nothing, so this may also
// run after some of them were freed singly or after a load that stopped halfway.
void FreeQadTables() {
    FreeQadNameTables();
    FreeQadObjectTables();
    FreeQadTerrainTables();
    FreeNamedObjects();
    ClearSurfaces();
}

}  // namespace bm
