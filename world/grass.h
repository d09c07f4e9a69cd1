#pragma once
// The grass system: the plants of the planting set (world/planting_file.h),
// made cell by cell and drawn around the cameras.
//
//  - SetupGrass (after a successful LoadPlanting) prepares everything for
//    the scenario: the sample resolution of the grass detail setting, the
//    texture sets with their textures, linear colour maps, the cell states,
//    the cell cache, scratch arrays and the two vertex buffers of the
//    drawing. ReleaseGrass undoes it.
//  - The generator makes the complete list of plants of one planting cell:
//    a jittered grid of samples over the cell; a sample inside a layer
//    triangle draws whether a plant stands there (layer density and colour
//    maps), which kind (group weights), its size, tint and variant. A cell's
//    plants depend only on the cell and the grass detail: its random
//    numbers come from its own seed.
//  - CullPlanting keeps at most 64 cells around the cameras generated (the
//    cell cache), nearest and in front first.
//  - DrawGrass (passes/grass_draw.h) draws the cached cells.
//
// Thread rule: SetupGrass and ReleaseGrass run where the scenario load and
// unload run (the race loading thread while the main thread draws no race;
// ReleaseGrass also at program exit); CullPlanting, the generator and the
// drawing run on the main thread between a finished load and the unload.

#include <cstdint>
#include <vector>

#include "platform/random.h"
#include "platform/sorts.h"

namespace bm {

class Texture;
class VertexBuffer;
struct PlantKind;
struct RenderView;

inline constexpr int32_t kGrassCacheSize = 64;
inline constexpr int32_t kGrassCandidatesPerView = 64;
inline constexpr int32_t kGrassInstanceCapacity = 16384;  // plants of one vertex buffer
inline constexpr uint32_t kGrassVertexStride = 32;
inline constexpr uint32_t kGrassPlantBytes = 4 * kGrassVertexStride;  // four corners
inline constexpr uint32_t kGrassVertexBufferSize = kGrassInstanceCapacity * kGrassPlantBytes;
inline constexpr uint32_t kUntintedPlantColour = 0xFF606060u;
inline constexpr uint32_t kGrassCarry = 362436;  // carry of a cell's random state

// Cell states besides a cache entry index.
inline constexpr int32_t kGrassCellEmpty = -2;     // no layers
inline constexpr int32_t kGrassCellUncached = -1;  // planting, not cached

// The samples along each side of a cell for a grass detail: 0 (off), 16, 24,
// 32, 40 for details 0 to 4; 0 for any other value.
int32_t GrassSampleResolution(int32_t grassDetail);

// One distinct combination of texture name and quad among the kinds.
struct PlantTexSet {
    Texture* Tex = nullptr;  // one use held; null when the texture did not load
    uint32_t NameIndex = 0;
    float TexLeft = 0.0f;
    float TexTop = 0.0f;
    float TexRight = 0.0f;
    float TexBottom = 0.0f;
    float QuadWidth = 0.0f;
    float QuadHeight = 0.0f;
    // The generator's slot: the instance count in its counting pass, the
    // batch index in its filling pass, -1 when the set gets no batch.
    int32_t BatchSlot = 0;
};

// The order of texture-set keys: by name index, then by each of the six
// floats in turn, where a is less when b's value - 1e-6 is above a's,
// greater when a's value - 1e-6 is above b's, and otherwise equal in that
// field. The tolerance makes the order intransitive, so it is no strict weak
// ordering: no standard sort takes it.
bool PlantTexSetLess(const PlantTexSet& a, const PlantTexSet& b);

// Sorts by the exact key (name index, then the six floats in a total order
// that puts -0 before +0 and NaNs at the ends); records with equal keys keep
// their order. Every run gives the same table.
void SortPlantTexSets(PlantTexSet* table, int32_t count);

// Keeps the first record of each run of neighbours that PlantTexSetLess
// calls equal to that first record (neither less than the other); returns
// the new count. When mergedInto is not null, mergedInto[i] receives the new
// index of the record that stood at i.
int32_t UniquePlantTexSets(PlantTexSet* table, int32_t count, int32_t* mergedInto = nullptr);

// Binary search by PlantTexSetLess: the index of the key, or the lower bound
// when it is not present.
int32_t FindPlantTexSet(const PlantTexSet* table, const PlantTexSet& key, int32_t count);

// A colour map in linear form: 16 x 16 texels of red, green, blue, alpha
// ((R/255)^2, (G/255)^2, (B/255)^2, A/255), row by row, and its density.
struct LinearPlantMap {
    float Texels[256][4] = {};
    float MapDensity = 0.0f;
};

// Bilinear sample of a linear map with wrap-around; coordinates in map
// units (1.0 = the 16 texels of the map's width).
void SamplePlantMap(const LinearPlantMap& map, float out[4], float u, float v);

// The barycentric weights of (px, pz) in the triangle (a, b, c) of the x/z
// plane: w[0] = area(p, b, c) / area(a, b, c), w[1] = area(p, c, a) / area(a,
// b, c), w[2] = 1 - w[0] - w[1]. True when the point lies inside: every
// weight at least 1.1920929e-7 (a point on an edge is outside). A triangle
// without area holds no point.
bool PlantSampleWeights(float px, float pz, const float a[2], const float b[2], const float c[2], float w[3]);

// The kind a kind draw picks among a group's kinds (weights normalised): the
// number of n from 1 to count - 1 for which draw - (sum of the weights of
// kinds 0 ... n - 1) >= 0; with every weight 0 the last kind.
uint32_t ChoosePlantKind(const PlantKind* kinds, uint32_t count, float draw);

// One plant, and the layout of a grass vertex (32 bytes).
struct GrassInstance {
    float Position[3] = {};     // the foot of the plant on the ground
    uint8_t Normal[4] = {};     // ground normal x, y, z as floor(n * 127 + 127.5); 0
    float Size = 0.0f;          // size factor
    uint32_t Tint = 0;          // 0xAARRGGBB
    uint32_t GroundColour = 0;  // 0xAARRGGBB: ground colour, the shade in alpha
    // Lighting select (255 for one-map layers), 0, variant 0 ... 15, and the
    // corner 0 ... 3 (0 in the instance; set per vertex by the drawing).
    uint8_t Extra[4] = {};
};
static_assert(sizeof(GrassInstance) == kGrassVertexStride);

// A plant the generator's counting pass placed, kept for its filling pass.
struct GrassPlacement {
    uint32_t Layer = 0;       // counted from the cell's first layer
    uint32_t Sample = 0;      // in the sample grid
    uint16_t Vertex[3] = {};  // the triangle's vertices, counted from the cell's first
    uint32_t Kind = 0;        // within the layer's group
    float Weight[3] = {};     // barycentric weights of the sample
    float Blend1 = 0.0f;      // the clamped first blend weight
    float Mix = 0.0f;         // the blend map's share (blend layers)
    int32_t Set = 0;          // the kind's texture set
};

// The plants of one texture set in one cached cell.
struct GrassBatch {
    int32_t Set = -1;                    // index of the texture set
    GrassInstance* Instances = nullptr;  // inside its entry's block
    int32_t Count = 0;
};

// One cached cell. The entry owns its batches and their plants (freed by
// FreeGrassBatches); copying an entry copies the references.
struct GrassCacheEntry {
    GrassBatch* Batches = nullptr;
    int32_t BatchCount = 0;
    int32_t Cell = -1;                       // planting cell index; -1 empty entry
    float Key = 0.0f;                        // priority: smaller is better
    GrassInstance* InstanceBlock = nullptr;  // the plants of all batches
};

// Gives the entry `count` batches of the given texture sets and plant
// counts (the plants zeroed, in one block), freeing what it held.
void AllocateGrassBatches(GrassCacheEntry& entry, const int32_t* sets, const int32_t* counts, int32_t count);
// Frees the entry's batches and plants; BatchCount becomes 0.
void FreeGrassBatches(GrassCacheEntry& entry);

// Ascending by key (heap sort; ties in any order).
void SortGrassCacheEntries(GrassCacheEntry* entries, int32_t count);

// The grass system of the process.
struct GrassState {
    bool SetUp = false;
    int32_t SampleResolution = 0;  // N: samples along each side of a cell
    float SampleSpacing = 0.0f;    // 512 / N
    uint32_t GridWidth = 0;
    uint32_t GridHeight = 0;

    std::vector<PlantTexSet> TexSets;  // sorted, no two equal
    std::vector<int32_t> KindToSet;    // per kind: its texture set
    std::vector<int32_t> GroupToSet;   // per group: where its kinds start in KindToSet
    std::vector<LinearPlantMap> LinearMaps;
    // Per planting cell: kGrassCellEmpty, kGrassCellUncached, or the index of
    // the cache entry that holds it.
    std::vector<int32_t> CellStates;
    GrassCacheEntry Cache[kGrassCacheSize];

    // Scratch of the generator: 18 floats per decoded vertex of the largest
    // cell, and four floats (x, z, density draw, kind draw) per sample.
    std::vector<float> DecodedVertices;
    std::vector<float> SampleGrid;
    MwcState Random;                         // the random state of the cell being generated
    std::vector<GrassPlacement> Placements;  // of the cell being generated
    // Scratch of CullPlanting: the candidate cells with their priorities.
    std::vector<FloatKeyPair> Candidates;

    // The vertex buffer ring of the drawing: the buffer being filled and the
    // spare, each with room for kGrassInstanceCapacity plants; null when it
    // could not be made. FillCount counts the plants written to the current
    // buffer since it was last discarded.
    VertexBuffer* CurrentBuffer = nullptr;
    VertexBuffer* SpareBuffer = nullptr;
    int32_t FillCount = 0;
    // Set by CullPlanting: the plants one view may draw (16384 / views) and
    // the range of the cameras.
    int32_t InstanceBudget = 0;
    float Range = 0.0f;
};
extern GrassState Grass;

// Prepares the grass of the loaded planting set (a previous set-up is
// released first); the grass detail setting 0 leaves the system off.
void SetupGrass();

// Releases everything SetupGrass made; harmless when nothing is set up.
void ReleaseGrass();

// Fills the cache entry with the plants of its cell (batches it held are
// freed first). A cell whose layers place nothing gets no batches. A texture
// set gets at most 16,384 plants in a cell (what one view can draw); the
// placements beyond are dropped.
void GenerateGrassCell(GrassCacheEntry& entry);

// The priority of a planting cell for a view (smaller is better):
// 0.7 |d| - 0.3 (d . forward) in x and z, d from the view to the cell centre.
float GrassCellPriority(uint32_t cell, const RenderView& view);

// The grid cell of a camera position: (floor(x / 512) + floor(width / 2),
// floor(z / 512) + floor(height / 2)), possibly outside the grid; false for
// a position that is not a number.
[[nodiscard]] bool GrassCameraCell(const RenderView& view, int64_t& i, int64_t& j);

// The radius in cells of a square around the camera's cell: floor(range /
// 512 + extra); -1 (no cells) for a range that is not a number.
int64_t GrassCellRadius(float range, float extra);

// Once per frame before the world is drawn: ranks the cached cells for the
// views, admits the best uncached cells around them (evicting the worst
// when room is needed) and generates the admitted cells. Does nothing while
// the grass is off or for no views.
void CullPlanting(const RenderView* const* views, int32_t viewCount, float range);

}  // namespace bm
