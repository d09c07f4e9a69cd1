#pragma once
// Drawing of model instances (world/model_records.h) with the model
// programs: the one place that turns a material into shader constants and
// render states. A model pass is BeginObjectPass, any number of DrawModel
// and DrawWholeModel calls (callers may set ModelPassMode, LightGroupMask or
// MirrorModels in between), EndObjectPass.
//
// DrawModel culls the instance against the pass's view, turns its light dummies
// into light flares, walks its node tree with per-node transforms and draws
// each mesh part with its material's program, constants, textures and blend
// class; a second walk lays the dirt and scratch overlay over vehicle
// bodies. In a shadow view it draws the depth-only variant.
//
// Material fields as read here: MatClass[1] the shader class (program 58 +
// class, 8 and more not drawn), MatClass[2] the transparency mode (0 opaque,
// 1 alpha blended, 2 premultiplied, 3 additive, 4 alpha-tested; 0 and 4 make
// the opaque list, 1 to 3 the alpha list), MatClass[3] bit 2 a receiver of
// the dirt overlay; paintable materials have MatClass[3] bit 0 or 1.
// Node fields: the fourth node word marks a node driven by node states; the
// rotation range holds the two swing poses (minima, maxima). Dummy fields:
// parameters (size, phase, duty or facing threshold), colour (the flare
// colour), value (flags: bit 15 off, low byte the light group), transform
// rows 0 (second axis), 2 (axis) and 3 (position).
//
// Every model is checked once when it first reaches the pass (its draw-state
// cache leaves -1): parts whose material, triangles or vertices lie outside
// the model and node links or part runs outside it are dropped with a log
// line; every walk is bounded by the node count, so a cycle ends.
//
// Main thread only.

#include <cstdint>

#include "render/frame_constants.h"

namespace bm {

struct DebrisSet;
struct Material;
struct Model;
struct ShaderConstant;
struct WorldPassInputs;

// Node state flags.
inline constexpr uint32_t kNodeHidden = 1u << 0;
inline constexpr uint32_t kNodeScaleB = 1u << 1;
inline constexpr int kNodePaintShift = 8;

// The state of one node of an animated model instance, owned by the caller.
struct NodeState {
    float a = 0.0f;  // Euler angles (radians), or a, a scale factor b and c with kNodeScaleB
    float b = 0.0f;
    float c = 0.0f;
    // kNodeHidden, kNodeScaleB; bits 8 to 31 paint codes, two bits per
    // paintable part of the node in part order: 0 normal, 1 and 2 primer, 3
    // not drawn.
    uint32_t flags = 0;
};

struct ModelPassState {
    // The view of the open pass (from BeginObjectPass to EndObjectPass);
    // null outside a pass, where DrawModel draws nothing.
    const RenderView* View = nullptr;
    // The scenery's clock of the open pass (WorldClock of its inputs): the
    // swinging nodes and the blinking light dummies.
    float Clock = 0.0f;
    int32_t ModelPassMode = 0;      // 0 both lists, 1 the opaque list, 2 the alpha list
    int32_t BlendClassCache = -1;   // the transparency mode whose states are bound
    int32_t ShaderClassCache = -1;  // the material shader class whose program is bound
    bool AmbientSet = false;        // "AmbObjL" and "AmbObjH" are current
    float ReflectionFactor = 2.0f;
    bool MirrorModels = false;    // "WorldMtxRaw" mirrored (the preview's floor reflection)
    int32_t LightGroupMask = -1;  // for the next DrawModel only
    float AmbientBoost[3] = {};   // added to the object ambient colours; set by the world pass
    // The material whose "RsoDiffColors" were written last (with its primer
    // flag and opacity), so that parts of one material do not write them
    // again; every other writer of the constant clears it.
    const Material* ColoursMaterial = nullptr;
    bool ColoursPrimer = false;
    float ColoursAlpha = 1.0f;
    // Entries of the constants written per draw, looked up by BeginObjectPass.
    ShaderConstant* RsoDiffColors = nullptr;
    ShaderConstant* FogColor = nullptr;
    ShaderConstant* AmbObjL = nullptr;
    ShaderConstant* AmbObjH = nullptr;
    ShaderConstant* WorldMtx = nullptr;
    ShaderConstant* WorldMtxRaw = nullptr;
    ShaderConstant* WorldViewProjMtx = nullptr;
    ShaderConstant* InstWorld = nullptr;
    ShaderConstant* ViewProjMtx = nullptr;
    ShaderConstant* CamZMinusCam = nullptr;
    ShaderConstant* TunnelLight = nullptr;
    ShaderConstant* TunnelLightCol = nullptr;
    ShaderConstant* EmissiveColor = nullptr;  // 0 but while a glowing part is drawn
    ShaderConstant* ShadowShade = nullptr;    // 1 but while a shaded instance is drawn
    int32_t FlameModel = -1;                  // the model of the open flame pass
};
extern ModelPassState ModelPass;

// One instance for DrawModel.
struct ModelInstance {
    float position[3] = {};
    float scale = 1.0f;
    const float* orientation = nullptr;  // 3 x 3 row by row; null: the identity
    float animation = 0.0f;              // parameter of animated and morphing models
    const TunnelLightRecord* tunnelLight = nullptr;
    const NodeState* nodeStates = nullptr;  // one per node, or null
    // Below 0 the whole node tree; 0 or more that node alone, placed by the
    // instance's own transform.
    int32_t startNode = -1;
    int32_t dummyFlares = -1;  // above 0: the light dummies emit flares
    bool swing = false;        // unanimated nodes sway between their two poses
    float alpha = 1.0f;
    bool skipPaintable = false;
    bool useAlternative = false;  // the model's "_kp" alternative when it has one
    // A car's brake lights: the parts of these materials (1-based numbers of
    // the model's materials, 0 none) glow in the colour word's red, green
    // and blue (0x00RRGGBB; 0 does not glow).
    uint32_t brakeColour = 0;
    uint16_t brakeMaterials[3] = {};
    // How far the instance has faded into the scenario's static shadow: 0 in
    // the light, 1 fully in the shadow (cars and trailers). Without the
    // shadow maps ("ShadowsFlag" clear) it takes that share of the sun from
    // the instance and its dirt overlay ("ShadowShade" = 1 - shade while it
    // is drawn); with them the maps decide.
    float shade = 0.0f;
    // The instance's own dirt level (0 ... 1) for the dirt overlay, used
    // where it is above the model's (a traffic car's); below 0 none.
    float dirt = -1.0f;
};

// Opens a model pass for the view with the frame's inputs (their
// environment cubes: the car preview's own with usePreviewCube, else the
// dynamic one when the race renders it).
void BeginObjectPass(const RenderView& view, const WorldPassInputs& inputs, bool usePreviewCube);
void EndObjectPass();
void DrawModel(int32_t modelIndex, const ModelInstance& instance);
// DrawModel of the whole tree without node states, paint skipping or the
// alternative.
void DrawWholeModel(float x, float y, float z, float scale, const float orientation[9], int32_t modelIndex,
                    float animation, const TunnelLightRecord* tunnelLight, float alpha, int32_t dummyFlares,
                    bool swing);

// Draws a debris set (world/debris_set.h) inside a model pass, its pieces
// flying apart from the centre along their velocities (scaled), turning
// about their spin axes and falling by 2.5 g t² whatever the scale: the
// set's slot, the centre, scale, orientation (row by row, world = M v), the
// seconds since the explosion, the race gravity (m/s²) and the opacity.
// Nothing in a shadow view or for an empty slot.
void DrawDebrisModel(int32_t setIndex, const float centre[3], float scale, const float orientation[9],
                     float time, float gravity, float alpha);
// The pieces' transforms it uploads ("TruemmerMats"): per piece three rows
// of a 3 x 4 transform (rotation and scale, translation last).
void DebrisPieceMatrices(const DebrisSet& set, const float centre[3], float scale, const float orientation[9],
                         float time, float gravity, float out[][12]);

// The flame pass: parts of the shared flame model drawn additively with the
// flame programs, the depth tested but not written. BeginFlamePass opens it
// for the view (false when the flame model is not loaded: nothing to draw);
// DrawFlame draws one mesh part of the model at a position, its orientation
// row by row as DrawModel's (row k the image of the model's axis k), the
// model's x and y axes scaled by the width and its z axis by the length;
// nothing in a shadow view, for a part the model does not have, outside the
// view or beyond 15360 units. EndFlamePass closes it.
[[nodiscard]] bool BeginFlamePass(const RenderView& view, int32_t flameModel);
void DrawFlame(const float orientation[9], float x, float y, float z, int32_t part, float width,
               float length);
void EndFlamePass();

// The forty floats of "RsoDiffColors" of a material (primer: paint code 1
// or 2 of a paintable material). A mirror's glass (its first texture the
// mirror target) shows the mirror's picture as rendered, tinted by its
// diffuse colour: that colour goes into the ambient row, the lit rows are
// black, and DrawModel lights it with a white ambient alone.
void BuildMaterialConstants(const Material& material, bool primer, float out[40]);

// The transparency mode a material part draws with: mode 1 of shader class
// 0 becomes 2; modes 0 and 4 become 1 below full opacity.
int32_t AdjustedTransparencyMode(int32_t mode, int32_t shaderClass, float alpha);
// Binds the blend and depth states of a transparency mode and, on entering
// or leaving mode 3, the fog colour; updates the blend-class cache. Nothing
// when the mode equals the cache.
void ApplyBlendClass(int32_t mode);

// The light flares of a model's dummies for an instance (orientation 3 x 3
// row by row, applied as world = M v).
void EmitModelLightFlares(const Model& model, const float position[3], float scale,
                          const float orientation[9], int32_t dummyFlares, int32_t mask);

// The scenario fog colour ("FogColor"): FogCol-R, -G, -B and FogLevel.
void ScenarioFogColour(float out[4]);

// Checks a model once (the draw-state cache goes from -1 to 0); returns the
// number of parts and links dropped.
int32_t CheckModelForDrawing(Model& model);

}  // namespace bm
