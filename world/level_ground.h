#pragma once
// The ground under the wheels as the level gives it. A wheel contact on
// level geometry names a triangle by its ground id: the triangle range (the
// level's quad chunk) in the high 16 bits, the triangle within the range in
// the low 16 bits. The range's material (its texture chunk) gives a base
// surface (the surface of its first texture), three blend surfaces (those of
// its textures 1 to 3) and a blend mode: bit c of the material value (its
// low bits, below the material class) says that vertex blend channel c is
// used. Each terrain vertex carries the three blend channels and the shade
// in its weight bytes (red, green, blue, alpha).
//
// Every surface record holds the values of the wheels: the 16-bit values at
// 64 (class), 66 (front grip), 68 (rear grip), 70 (drag), 72 (surface
// factor) and 74 (flags), the kind in the byte at 76 (2: water), and the
// ground colour 0xRRGGBB in the 32-bit value at 80.
//
// Thread rule: as the scenario (assigned on the race loading thread, read on
// the main thread once the load is done).

#include <cstdint>
#include <span>

#include "world/scenario_tables.h"

namespace bm {

struct ScenarioState;

// A surface's values for the wheels.
struct WheelSurface {
    uint16_t SurfaceClass = 0;   // 0 asphalt, 1 grass, 2 gravel
    uint16_t FrontGrip = 100;    // percent
    uint16_t RearGrip = 100;     // percent
    uint16_t Drag = 0;           // percent
    uint16_t Factor = 0;         // percent: dust, smoke and dirt of the wheels
    uint16_t Flags = 0;          // bit 0 loose ground, bit 1 soft ground
    uint16_t Kind = 0;           // 2: water (the wheels throw spray)
    uint32_t Colour = 0x808080;  // 0xRRGGBB
};

// The material of a level triangle as the wheels see it.
struct GroundTriangle {
    int32_t BaseSurface = -1;
    int32_t BlendSurface[3] = {-1, -1, -1};
    uint16_t BlendMode = 0;      // bit c: blend channel c is used
    uint8_t Channel[3][3] = {};  // per vertex, the three blend channel values
    uint8_t Shade[3] = {};       // per vertex
};

// What the car update asks of the level under its wheels.
class WheelGround {
public:
    virtual ~WheelGround() = default;
    // The triangle a ground id names; false when it names none.
    virtual bool Triangle(int32_t groundId, GroundTriangle& out) const = 0;
    // The record of a surface id; a default record (full grip, no drag)
    // for an id without one.
    virtual WheelSurface Surface(int32_t surfaceId) const = 0;
};

// Offsets in a surface record and in a terrain vertex.
inline constexpr size_t kSurfaceWheelValues = 64;  // six 16-bit values
inline constexpr size_t kSurfaceGroundColour = 80;
inline constexpr size_t kTerrainVertexWeights = 32;  // blend channels 0 ... 2, shade
// The material value's bits below the class that name the blend channels.
inline constexpr uint16_t kMaterialBlendChannels = 0x7;

// Views of the loaded level's tables; they must stay alive and unchanged
// while a LevelGround holds them.
struct LevelGroundTables {
    std::span<const QuadChunk> Ranges;
    std::span<const TexChunk> Materials;
    std::span<const uint16_t> Indices;  // three vertex indices per triangle
    std::span<const TerrainChunk> VertexChunks;
    std::span<const SurfaceType> Surfaces;
    std::span<const uint16_t> SurfaceByTexture;  // by texture slot
};

// The views of the scenario's tables.
LevelGroundTables LevelGroundTablesOf(const ScenarioState& scenario);

// The ground of a loaded level. Every id and index is checked against the
// tables: a ground id that names no triangle of a range, a triangle whose
// indices or vertices are missing, or a range whose material does not exist
// gives false; a texture or surface number that names nothing gives no
// surface (-1), and its record is the default one.
class LevelGround final : public WheelGround {
public:
    void Assign(const LevelGroundTables& tables) { tables_ = tables; }
    void Clear() { tables_ = LevelGroundTables{}; }
    bool loaded() const { return !tables_.Ranges.empty(); }
    bool Triangle(int32_t groundId, GroundTriangle& out) const override;
    WheelSurface Surface(int32_t surfaceId) const override;

private:
    int32_t SurfaceOfTexture(int16_t slot) const;
    LevelGroundTables tables_;
};

}  // namespace bm
