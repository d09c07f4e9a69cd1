#pragma once
// The sky of a race: a ball of radius 15,360 game units centred on the
// camera (not turned with it), textured with one of the scenario's three
// cloud pictures over the procedural sky of pixel program 37 (haze by the
// path through the air, the glow and disc of the sun).
//
// The mesh: rings i = 0 to 12 (polar angle 15 degrees apart, ring 0 the
// zenith, ring 12 the nadir) of 17 vertices j = 0 to 16 (azimuth 22.5
// degrees apart), vertex 17 i + j; 352 triangles. Texture u runs round the
// ball, v is 0 at the zenith, 0.8 at the horizon and 1.4 at the nadir.
//
// Thread rule: CreateSkyBall runs at every race load on the loading thread
// (the main thread draws no world meanwhile); DrawSkyBall on the main
// thread.

#include <cstdint>
#include <string>

namespace bm {

struct RenderView;
class VertexBuffer;
class IndexBuffer;
class Texture;

inline constexpr int32_t kSkyRingCount = 13;
inline constexpr int32_t kSkyColumnCount = 17;
inline constexpr int32_t kSkyVertexCount = kSkyRingCount * kSkyColumnCount;  // 221
inline constexpr int32_t kSkyTriangleCount = 352;
inline constexpr int32_t kSkyIndexCount = kSkyTriangleCount * 3;  // 1,056
inline constexpr float kSkyRadius = 15360.0f;

// A vertex of vertex layout 6 (20 bytes).
struct SkyVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(SkyVertex) == 20);

struct SkyBallState {
    VertexBuffer* Vertices = nullptr;
    IndexBuffer* Indices = nullptr;
    Texture* CloudPicture = nullptr;  // null without its file
};
extern SkyBallState SkyBall;

// The mesh by its rules.
void BuildSkyBallMesh(SkyVertex vertices[kSkyVertexCount], uint16_t indices[kSkyIndexCount]);

// The sky index of the next race: advanced by the race start, 0, 1, 2, 0,
// ... from -1 at program start; it is the scenario's SkyVariant (world/
// scenario.h), which also chooses the race's lighting set.
int32_t AdvanceSkyIndex();

// The cloud picture of a sky index: "hemispherical_%03d.TGA" numbered from
// index + 1, and its folder "Scenarios\%s\V%i\Clouds" of the loaded
// scenario.
std::string CloudPictureName(int32_t skyIndex);
std::string CloudPictureFolder();

// Releases the previous ball, builds the mesh and loads the cloud picture
// of the current sky index (sRGB reads).
void CreateSkyBall();
void ReleaseSkyBall();

// Draws the sky for the view (after the frame constants were set);
// nothing without the vertex buffer. Without a cloud picture a transparent
// texture is bound in its place and "SkyStrength".w is 0.
void DrawSkyBall(const RenderView& view);

// The lit colour of the procedural sky seen along a unit direction d, the
// CPU form of pixel program 37 without a cloud picture ("SkyStrength" w = 0):
// colours and sun direction as the frame constants give them.
void SkySampleColour(const float d[3], const float lightVec[3], const float skyColour1[3],
                     const float skyColour2[3], const float sunColour[3], float sunStrength,
                     float skyStrength, float out[3]);

}  // namespace bm
