/*
 * Builds the checked copy of the level that the world pass draws from, and holds the tables that
 * map a material class to its draw group, shader programs and texture stages. AssignWorldLevel
 * works in a fixed order, since each stage is checked against the one before: buffers, then
 * materials, then triangle ranges, then grid cells. Bad entries are marked or cut but keep their
 * place in the arrays, so indices from the scenario tables stay valid. The result is the shared
 * WorldLevel, which points at scenario buffers and textures without owning them.
 */
#include "passes/world_level.h"

#include <algorithm>
#include <string_view>

#include "gfx/buffers.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "world/scenario.h"

namespace bm {

LevelView WorldLevel;

// Material classes 0 to 27: group, vertex program, pixel program, texture
// stages (bit 2j for texture j) and UV modifiers.
const MaterialClassInfo kMaterialClasses[kMaterialClassCount] = {
    {kGroupOpaque, 11, 6, 0x55, 3},        // 0
    {kGroupOpaque, 11, 10, 0x01, 0},       // 1
    {kGroupOpaque, 11, 11, 0x01, 0},       // 2
    {kGroupOpaque, 11, 12, 0x01, 0},       // 3
    {kGroupOpaque, 11, 13, 0x01, 0},       // 4
    {kGroupOpaque, 11, 14, 0x01, 0},       // 5
    {kGroupOpaque, 11, 8, 0x05, 1},        // 6
    {kGroupOpaque, 11, 9, 0x11, 0},        // 7
    {kGroupOpaque, 11, 16, 0x05, 1},       // 8
    {kGroupOpaque, 11, 18, 0x11, 0},       // 9
    {kGroupOpaque, 11, 15, 0x05, 1},       // 10
    {kGroupOpaque, 11, 19, 0x05, 1},       // 11
    {kGroupOpaque, 11, 20, 0x11, 0},       // 12
    {kGroupOpaque, 11, 17, 0x05, 1},       // 13
    {kGroupOpaque, 11, 7, 0x15, 1},        // 14
    {kGroupOpaque, 11, 22, 0x15, 1},       // 15
    {kGroupOpaque, 11, 21, 0x15, 1},       // 16
    {kGroupOpaque, 11, 23, 0x15, 1},       // 17
    {kGroupOpaque, 11, 24, 0x15, 1},       // 18
    {kGroupAlphaTested, 11, 25, 0x05, 1},  // 19
    {kGroupAlphaTested, 11, 26, 0x05, 1},  // 20
    {kGroupWater, 33, 27, 0x00, 0},        // 21: the water bump map on stage 0
    {kGroupDecal, 12, 28, 0x05, 1},        // 22
    {kGroupDecal, 12, 29, 0x05, 1},        // 23
    {kGroupDecal, 12, 30, 0x05, 1},        // 24
    {kGroupDecal, 12, 31, 0x05, 1},        // 25
    {kGroupDecal, 12, 32, 0x05, 1},        // 26
    {kGroupDecal, 12, 33, 0x05, 1},        // 27
};

namespace {

// Shadow views need far fewer programs: solid classes share one pair without textures, while
// classes 19 and 20 keep texture 0 and the first UV modifier. The group stays that of the normal
// table, because the range list is filtered by it.
constexpr MaterialClassInfo ShadowClass(int32_t c) {
    if (c <= 18) return {kGroupOpaque, 13, 34, 0x00, 0};
    if (c <= 20) return {kGroupAlphaTested, 14, 35, 0x01, 1};
    return {kMaterialClasses[c].group, 13, 34, 0x00, 0};
}

}  // namespace

const MaterialClassInfo kShadowMaterialClasses[kMaterialClassCount] = {
    ShadowClass(0),  ShadowClass(1),  ShadowClass(2),  ShadowClass(3),  ShadowClass(4),  ShadowClass(5),
    ShadowClass(6),  ShadowClass(7),  ShadowClass(8),  ShadowClass(9),  ShadowClass(10), ShadowClass(11),
    ShadowClass(12), ShadowClass(13), ShadowClass(14), ShadowClass(15), ShadowClass(16), ShadowClass(17),
    ShadowClass(18), ShadowClass(19), ShadowClass(20), ShadowClass(21), ShadowClass(22), ShadowClass(23),
    ShadowClass(24), ShadowClass(25), ShadowClass(26), ShadowClass(27),
};

namespace {

// Refusals are logged one by one up to this many per check, then counted.
constexpr int kLoggedRefusals = 8;

// Counts every refusal but prints the first eight; AssignWorldLevel reports the total at the end
// if there were more.
struct RefusalLog {
    int count = 0;
    void Line(const char* what, size_t index, int64_t value) {
        if (count++ < kLoggedRefusals)
            LogLine("World pass: %s %zu refused (%lld)\n", what, index, static_cast<long long>(value));
    }
};

// Translates one scenario material. A refused value leaves the default of its field in place, so
// the material itself is still returned and can be stored under its old index.
LevelView::Material CheckMaterial(const TexChunk& source, size_t index, RefusalLog& log) {
    const ScenarioState& s = Scenario;
    LevelView::Material m;
    for (int k = 0; k < 4; ++k) {
        const int16_t slot = source.textures[k];
        if (slot < 0) continue;
        if (static_cast<size_t>(slot) >= s.ScenarioTextures.size()) {
            log.Line("texture of material", index, slot);
            continue;
        }
        m.textures[k] = s.ScenarioTextures[static_cast<size_t>(slot)];
    }
    // The low four bits are not part of the class: 0x130 >> 4 is 19, an alpha-tested class.
    const int32_t materialClass = source.material >> 4;
    if (materialClass < kMaterialClassCount) {
        // The group is copied from the table so that the range filters need not look up the class
        // again.
        m.materialClass = materialClass;
        m.group = kMaterialClasses[materialClass].group;
    } else {
        log.Line("class of material", index, materialClass);
    }
    // The low half is read as a signed number, so 0xFFFF becomes -1, the regular "no animation"
    // that is not logged. It ends as record 0, like a refused number.
    const auto anim = static_cast<int16_t>(source.value16 & 0xFFFFu);
    if (anim >= 0 && anim < kUvAnimCount) {
        m.uvAnim = anim;
    } else if (anim != -1) {
        log.Line("texture animation of material", index, anim);
    }
    std::copy_n(source.renderFloats, 4, m.uvModifier1);
    std::copy_n(source.renderFloats + 4, 4, m.uvModifier2);
    m.uvModifier1Id = source.renderValues2[0];
    m.uvModifier2Id = source.renderValues2[1];
    // The ground of the first texture: its surface may keep it out of the
    // shadow views.
    const int16_t texture = source.textures[0];
    // Texture slot leads to surface and surface to the shadow flag, with a bounds test before each
    // lookup. If either fails, the material goes on casting a shadow.
    if (texture >= 0 && static_cast<uint32_t>(texture) < kMaxScenarioTextures) {
        const uint16_t surface = s.SurfaceByTexture[texture];
        if (surface < s.Surfaces.size()) m.castsNoShadow = s.Surfaces[surface].excludedFromShadowPass();
    }
    return m;
}

// The largest index of a run of triangles, or -1 for an empty one.
int64_t LargestIndex(const std::vector<uint16_t>& indices, uint32_t first, uint32_t triangles) {
    int64_t largest = -1;
    // The sum is formed in 64 bits and cannot wrap. The run must lie inside the index table, which
    // the caller has tested beforehand.
    for (uint64_t i = first; i < static_cast<uint64_t>(first) + 3ull * triangles; ++i)
        largest = std::max<int64_t>(largest, indices[i]);
    return largest;
}

}  // namespace

bool AssignWorldLevel() {
    // Clearing first means that a refused grid leaves an empty, unloaded level rather than the
    // previous one.
    ClearWorldLevel();
    const ScenarioState& s = Scenario;
    LevelView& level = WorldLevel;
    RefusalLog log;
    const int64_t cells = int64_t{s.GX} * int64_t{s.GZ};
    // The signs are tested separately because two negative sizes have a positive product: -2 x -3
    // would match a table of 6 cells.
    if (s.GX < 0 || s.GZ < 0 || cells != static_cast<int64_t>(s.Quads.size())) {
        LogLine("World pass: a grid of %i x %i cells with %zu cell records is not drawn\n", s.GX, s.GZ,
                s.Quads.size());
        return false;
    }
    level.halfWidth = s.GX;
    level.halfDepth = s.GZ;

    for (int k = 0; k < kLevelVertexBuffers; ++k) {
        level.vertexBuffers[k] = s.TerrainChunks[k].buffer;
        // Indices have 16 bits and reach 65535 at most, so a count above 65536 adds nothing to the
        // check. A missing buffer counts zero vertices.
        level.vertexCounts[k] =
            level.vertexBuffers[k] != nullptr
                ? static_cast<int32_t>(std::min<uint32_t>(s.TerrainChunks[k].vertexCount, 65536u))
                : 0;
    }
    level.indexBuffer = s.TerrainIndexBuffer;
    const uint64_t indexCount = s.TerrainIndices.size();

    level.materials.reserve(s.TexChunks.size());
    for (size_t i = 0; i < s.TexChunks.size(); ++i)
        level.materials.push_back(CheckMaterial(s.TexChunks[i], i, log));

    // One entry per scenario range, dropped ones included, keeps the cells' range runs correct.
    level.ranges.resize(s.QuadChunks.size());
    for (size_t i = 0; i < s.QuadChunks.size(); ++i) {
        const QuadChunk& q = s.QuadChunks[i];
        LevelView::Range& r = level.ranges[i];
        r.material = q.texChunk;
        r.vertexBuffer = q.terrainChunk;
        // Computed in 64 bits so that a huge first triangle cannot wrap around to a small,
        // acceptable end.
        const uint64_t end = (uint64_t{q.firstTriangle} + q.triangleCount) * 3;
        // The order of these tests matters: the buffer number is proven before its count is read,
        // and the triangle run before LargestIndex walks the indices. Refusing class -1 here lets
        // the drawing code index the class tables without a test.
        if (q.texChunk < 0 || static_cast<size_t>(q.texChunk) >= level.materials.size() ||
            level.materials[static_cast<size_t>(q.texChunk)].materialClass < 0) {
            log.Line("range (material)", i, q.texChunk);
        } else if (q.terrainChunk < 0 || q.terrainChunk >= kLevelVertexBuffers ||
                   level.vertexBuffers[q.terrainChunk] == nullptr) {
            log.Line("range (vertex buffer)", i, q.terrainChunk);
        } else if (end > indexCount || q.triangleCount > 0x15555555u) {
            log.Line("range (triangles)", i, static_cast<int64_t>(q.firstTriangle));
        } else if (LargestIndex(s.TerrainIndices, q.firstTriangle * 3, q.triangleCount) >=
                   level.vertexCounts[q.terrainChunk]) {
            log.Line("range (vertex index)", i, q.terrainChunk);
        } else {
            // An empty range passes too, since its largest index is -1.
            r.firstIndex = q.firstTriangle * 3;
            r.triangleCount = q.triangleCount;
            r.valid = true;
            continue;
        }
        ++level.droppedRanges;
    }

    level.chunks.resize(s.Quads.size());
    for (size_t i = 0; i < s.Quads.size(); ++i) {
        const TerrainQuad& q = s.Quads[i];
        LevelView::Chunk& c = level.chunks[i];
        std::copy_n(q.visibility, 3, c.centre);
        c.radius = q.visibility[3];
        const uint64_t first = q.firstQuadChunk;
        // With 100 ranges, a run of 20 from 90 is cut to 10; a run starting at 120 becomes an
        // empty run at 100. The drawing code can then walk the run without bounds tests.
        const uint64_t end = std::min<uint64_t>(first + q.quadChunkCount, level.ranges.size());
        if (first + q.quadChunkCount > level.ranges.size())
            log.Line("range run of cell", i, q.quadChunkCount);
        c.firstRange = static_cast<int32_t>(std::min<uint64_t>(first, level.ranges.size()));
        c.rangeCount = end > first ? static_cast<int32_t>(end - first) : 0;
        c.firstSceneObject = q.renderValue0;
        c.sceneObjectCount = q.renderValue1;
        c.firstTrackObject = q.firstTrackObject;
        c.trackObjectCount = q.trackObjectCount;
        c.firstDynamicObject = q.firstDynamicObject;
        c.dynamicObjectCount = q.dynamicObjectCount;
        c.firstDummy = q.firstDummy;
        c.dummyCount = q.dummyCount;
    }

    for (const ObjectDef& def : s.ObjectDefs) {
        // The name may fill its array without a terminator, so the search for the end stops at the
        // array's size.
        const char* end = std::find(def.name, def.name + sizeof def.name, '\0');
        if (EqualsNoCase(std::string_view(def.name, static_cast<size_t>(end - def.name)), "Richtungspf")) {
            level.directionArrowModel = def.modelNumber;
            break;
        }
    }
    if (log.count > kLoggedRefusals) LogLine("World pass: %i values of the level refused\n", log.count);
    // Set last, after all arrays are filled, as the drawing functions test this flag before they
    // touch them.
    level.loaded = true;
    return true;
}

void ClearWorldLevel() {
    // Frees the arrays and forgets the pointers; the buffers and textures behind them are not
    // released.
    WorldLevel = LevelView{};
}

}  // namespace bm
