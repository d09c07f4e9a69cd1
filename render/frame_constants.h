#pragma once
// Two services that every view of the world relies on: the shader constants
// shared by all world programs (SetFrameConstants), with the shared view and
// projection matrices, and the per-frame draw list of model instances
// (QueueModelInstance) that the world pass sorts and draws.
//
// The lighting values come from the caller: render keeps the built-in values
// of the lighting parameters in FrameLighting's defaults, and the scenario
// side fills a FrameLighting from the loaded lighting parameters (with the
// picture options' final brightness) and passes it in.
//
// Thread rule: main thread only (render passes and the front end's preview);
// the scenario loader empties the draw list on the loading thread while the
// main thread draws no race.

#include <cstdint>

#include "camera/render_view.h"

namespace bm {

// ---- Lighting values ---------------------------------------------------------

// The lighting parameters the frame constants read, with their built-in
// values, and the values the passes add for the frame.
struct FrameLighting {
    float SunLevel = 1.414f;                        // "SunLevel"
    float SunColor[3] = {2.0f, 1.48f, 1.217f};      // "SunCol-R", "SunCol-G", "SunCol-B"
    float SkyColor1[3] = {0.632f, 0.843f, 1.0f};    // "SkyCol1R", "SkyCol1G", "SkyCol1B"
    float SkyColor2[3] = {0.092f, 0.311f, 0.899f};  // "SkyCol2R", "SkyCol2G", "SkyCol2B"
    float Exposure = 0.4825f;                       // "Exposure"
    float ExpLevel = 0.0478f;                       // "ExpLevel"
    float Contrast = 1.6f;                          // "Contrast"
    int32_t TexDeCol = 20;                          // "TexDeCol", percent
    float Bloom = 1.0f;                             // "   Bloom"
    float Sun = 40.0f;                              // "     Sun"
    float ExpoFin = 1.0f;                           // " ExpoFin"
    int32_t Compress = 1;                           // "Compress"
    float Mirror[3] = {1.0f, 1.0f, 1.0f};           // "Mirror-R", "Mirror-G", "Mirror-B"
    float ColBlend = 1.0f;                          // "ColBlend"
    float AmbLevel = 2.0f;                          // "AmbLevel"
    // "FinalBright" as the scenario side computes it from the picture
    // options (gain, offset, exponent, saturation); the default is what
    // options of 0 give with the built-in " ExpoFin".
    float FinalBright[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    // The world pass's current ambient boost ("TerrainAmbient").
    float AmbientBoost[3] = {0.0f, 0.0f, 0.0f};
};

// ---- Shared matrices ------------------------------------------------------------

// The matrices of the current view (4 x 4, row vectors, row by row), written
// by SetFrameConstants. The view matrix V and the projection P themselves
// are camera/view_math.h's ViewMatrix and ProjectionMatrix.
struct FrameMatrixSet {
    float ViewProj[16] = {};            // V x P
    float ViewProjTransposed[16] = {};  // the "ViewProjMtx" form
    float CameraViewProj[16] = {};      // V0 x P, V0 = V without its translation
};
extern FrameMatrixSet FrameMatrices;

// Sets the shared constants of the view about to be drawn (after its
// projection was set up): V, V x P and V0 x P; vertex constants
// "WorldViewProjMtx", "CameraPos", "AmbLevel", "TerrainAmbient"; pixel
// constants "LightVec" (the sun direction of render/screen_view.h),
// "SunColor", "SkyColor1", "SkyColor2", "Exposure", "BloomVal", "Compress",
// "ColorBlendValues", "FinalBright", "ScreenRes".
void SetFrameConstants(const RenderView& view, const FrameLighting& lighting = FrameLighting{});

// ---- Shadows flag ------------------------------------------------------------------

// The race and replay frames set ShadowsEnabled at the start of each frame
// from their shadow setting; ShadowsFlag is the value last given to the
// pixel constant "ShadowsFlag" (the frames and the HUD's preview views read
// it back).
struct ShadowSwitchState {
    bool ShadowsEnabled = false;
    bool ShadowsFlag = false;
};
extern ShadowSwitchState ShadowSwitch;

// "ShadowsFlag" = requested and the frame's ShadowsEnabled.
void SetShadowsFlag(bool requested);

// ---- Model draw list -------------------------------------------------------------

constexpr int32_t kDrawListCapacity = 512;
constexpr int32_t kMaxModels = 4096;

// Kinds of the queuing callers.
enum class DrawKind : uint16_t {
    Car = 0,
    TrailerOrTraffic = 1,
    PathHelicopterTrain = 3,
    LooseProp = 4,
    WorldObject = 5,
};

// A tunnel light: position and ARGB colour (blue in the lowest byte).
struct TunnelLightRecord {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t color = 0;
};

struct NodeState;  // the per-node state of an animated model (model pass)

struct DrawListEntry {
    float position[3] = {};
    float scale = 1.0f;
    float animation = 0.0f;
    int32_t model = -1;
    int32_t startNode = -1;  // below 0: the whole model from its root
    float orientation[9] = {};
    float sortKey = 0.0f;           // squared distance from the view when queued
    TunnelLightRecord tunnelLight;  // all zero without one
    const NodeState* nodeStates = nullptr;
    DrawKind kind = DrawKind::WorldObject;
    // A car's entries: how far the car has faded into the static shadow
    // (0 ... 1) and its brake-light colour word (ARGB) for the body model's
    // brake-light materials (1-based numbers, 0 none). Each car keeps its own
    // colour even when cars share a model. QueueModelInstance sets them to 0.
    float shade = 0.0f;
    uint32_t brakeColour = 0;
    uint16_t brakeMaterials[3] = {};
    // An instance's own dirt level (0 ... 1), drawn where it is above the
    // model's: each traffic car keeps its own though the cars of a kind
    // share a model. Below 0 none; QueueModelInstance sets it to -1.
    float dirt = -1.0f;
};

// Which model slots hold a loaded model; the scenario side hands one in
// when it loads its models (none: no model is loaded).
class ModelSlotTable {
public:
    virtual bool HasModel(int32_t index) const = 0;

protected:
    ~ModelSlotTable() = default;
};

// The list of one view, in queue order (never sorted here).
struct ModelDrawList {
    DrawListEntry Entries[kDrawListCapacity];
    int32_t Count = 0;
    const ModelSlotTable* Models = nullptr;
};
extern ModelDrawList DrawList;

// Queues one model instance of a view; its sort key is the squared distance
// from the view's position. The orientation is stored by rows, row r being
// where the model's axis r points in the world (the model pass draws a vertex
// v at position + v.x row 0 + v.y row 1 + v.z row 2). The index of the new entry,
// or -1 (nothing changed) when the list is full, the model index is negative
// or its slot holds no model.
int32_t QueueModelInstance(const RenderView& view, float x, float y, float z, float scale, int32_t model,
                           const float orientation[9], float animation, int32_t startNode,
                           const NodeState* nodeStates, const TunnelLightRecord* tunnelLight, DrawKind kind);

// Empties the list (the world pass after copying it, the scenario loader,
// the car preview).
void ResetModelDrawList();

}  // namespace bm
