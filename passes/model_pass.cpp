/*
 * Draws models, debris sets and flames between a Begin and an End call that set up and put back
 * the device. DrawModel culls an instance, queues its lamp flares, binds its streams and walks its
 * node tree for opaque parts, then transparent ones, then an optional dirt overlay; shadow views
 * take a shorter walk. Node matrices go to the shared scratch g_walk, where children find their
 * parent's matrix and the overlay finds those of its own draw. ModelPass remembers the view, the
 * constant entries and the device state last set, so code that changes such state directly must
 * reset the matching cache.
 */
#include "passes/model_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/render_view.h"
#include "gfx/cube_maps.h"
#include "gfx/render_device.h"
#include "passes/flare_pass.h"
#include "passes/world_pass_state.h"
#include "platform/config.h"
#include "platform/gamma.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "render/render_targets.h"
#include "render/screen_view.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "world/debris_set.h"
#include "world/light_params.h"
#include "world/model_table.h"

namespace bm {

ModelPassState ModelPass;

namespace {

// Farthest distance from the camera at which models and flames are drawn; shadow views can lower
// it for small models.
constexpr float kFarLimit = 15360.0f;
constexpr uint32_t kModelStride = 40;
constexpr uint32_t kMorphStride = 24;
constexpr uint32_t kDirtStride = 4;
constexpr uint8_t kDirtReceiver = 1u << 2;
constexpr float kUnshaded[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // "ShadowShade" of an instance in the light
constexpr uint8_t kPaintable = 0x03;  // MatClass[3]: paintable and vinyl carrier, paintable

// The node walk's scratch: the world matrix of every node of the model being
// drawn, and the draw that stored it (the overlay reads only the matrices of
// its own draw).
struct WalkScratch {
    // Grown in Prepare and not during a walk, so pointers into it stay valid while a tree is being
    // drawn.
    std::vector<float> world;     // 16 per node
    std::vector<uint32_t> stamp;  // per node: the draw that stored its matrix
    uint32_t draw = 0;
    struct Pending {
        int32_t node;
        int32_t parent;  // node whose matrix is the parent matrix, -1 the instance
    };
    std::vector<Pending> stack;

    // The arrays grow and are not shrunk. Raising the draw number makes all older stamps stale at
    // once, which saves clearing them for each model.
    void Prepare(size_t nodes) {
        if (world.size() < nodes * 16) world.resize(nodes * 16);
        if (stamp.size() < nodes) stamp.resize(nodes, 0);
        // After the number wraps round, 0 would equal the stamp of nodes not yet stored, and other
        // old stamps could match again later. The stamps are therefore cleared and counting
        // restarts at 1.
        if (++draw == 0) {
            std::fill(stamp.begin(), stamp.end(), 0u);
            draw = 1;
        }
    }
    float* Matrix(int32_t node) { return world.data() + static_cast<size_t>(node) * 16; }
};
WalkScratch g_walk;

float Gamma(uint32_t colour, int shift) {
    // Cuts one 8-bit channel out of the packed colour, so the table index stays within 0 to 255.
    // In 0x00FF8040 a shift of 16 reads 0xFF, 8 reads 0x80 and 0 reads 0x40.
    return GammaTable[(colour >> shift) & 0xFFu];
}

void SetColourRow(float* row, uint32_t colour, float factor, float w) {
    row[0] = Gamma(colour, 16) * factor;
    row[1] = Gamma(colour, 8) * factor;
    row[2] = Gamma(colour, 0) * factor;
    row[3] = w;
}

bool IsPaintable(const Material& m) {
    return (m.MatClass[3] & kPaintable) != 0;
}

// A mirror's glass: its first texture is the mirror view's picture.
bool IsMirrorGlass(const Material& m) {
    return (m.mirrorSlots & 1u) != 0 && m.textured();
}

// The list a transparency mode belongs to: 0 opaque, 1 alpha, -1 none.
int ListOfMode(int32_t mode) {
    // Mode 4 is alpha-tested: it writes depth as solid parts do, so it belongs with them and not
    // with the blended parts.
    if (mode == 0 || mode == 4) return 0;
    if (mode >= 1 && mode <= 3) return 1;
    return -1;
}

// The boost is added after the level has scaled the colours, so it has full strength even at level
// 0. The level itself goes along in w of both constants.
void SetAmbientConstants(float level) {
    const LightingValues& l = Lighting;
    const float* boost = ModelPass.AmbientBoost;
    const float low[4] = {l.AmbObLR * level + boost[0], l.AmbObLG * level + boost[1],
                          l.AmbObLB * level + boost[2], level};
    const float high[4] = {l.AmbObHR * level + boost[0], l.AmbObHG * level + boost[1],
                           l.AmbObHB * level + boost[2], level};
    RenderDevice* device = CurrentRenderDevice;
    SetPixelShaderConstantEntry(device, ModelPass.AmbObjL, low, 1);
    SetPixelShaderConstantEntry(device, ModelPass.AmbObjH, high, 1);
}

// The three transposed rows of a matrix (its columns), for the "Matrix"
// constants of three rows.
void TransposedRows3(const float m[16], float out[12]) {
    // The matrices here keep their translation in elements 12 to 14. Row r of the result is m[r],
    // m[4 + r], m[8 + r], m[12 + r], which puts the translation into the fourth value of each row;
    // the constant last column is dropped.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m[c * 4 + r];
    }
}

// The node constants of a world matrix and its rotation; origin is the
// point the view's camera-relative matrix is relative to.
void SetNodeConstants(const float world[16], const float rotation[16], const float origin[3]) {
    RenderDevice* device = CurrentRenderDevice;
    float rows[16];
    TransposedRows3(world, rows);
    SetVertexShaderConstantEntry(device, ModelPass.WorldMtx, rows, 3);
    TransposedRows3(rotation, rows);
    SetVertexShaderConstantEntry(device, ModelPass.WorldMtxRaw, rows, 3);
    // The origin is subtracted from the translation before the projection is applied. Two large
    // world coordinates cancel here, while they are still exact enough, instead of inside the
    // product, where float rounding would make distant models jitter.
    float relative[16];
    std::memcpy(relative, world, sizeof relative);
    relative[12] -= origin[0];
    relative[13] -= origin[1];
    relative[14] -= origin[2];
    float wvp[16];
    MultiplyMatrix4Transposed(FrameMatrices.CameraViewProj, relative, wvp);
    SetVertexShaderConstantEntry(device, ModelPass.WorldViewProjMtx, wvp, 4);
}

// The same with the rotation taken out of the world matrix.
void SetNodeConstants(const float world[16], const float origin[3]) {
    float rotation[16];
    // Mirrored models need their own extraction, so the choice is made here for the callers that
    // pass no rotation.
    if (ModelPass.MirrorModels) {
        ExtractMirroredRotationMatrix4(rotation, world);
    } else {
        ExtractRotationMatrix4(rotation, world);
    }
    SetNodeConstants(world, rotation, origin);
}

// The world matrix of a node that is not drawn alone.
void NodeWorldMatrix(const Model& model, int32_t index, const float parent[16], const NodeState* states,
                     bool swing, float out[16]) {
    // There are three outcomes: a rotation from the node's state, a swing driven by the clock, or
    // the plain local matrix. A rotatable node with states takes its state and does not swing,
    // even when its angles are all 0.
    const ModelNode& node = model.nodes[static_cast<size_t>(index)];
    float rotation[16];
    bool rotated = false;
    if (states != nullptr && node.rotatable()) {
        const NodeState& s = states[index];
        // A state with no angle and no scale flag is treated as unrotated, which saves one matrix
        // product.
        if (s.a != 0.0f || s.b != 0.0f || s.c != 0.0f || (s.flags & kNodeScaleB) != 0) {
            rotated = true;
            // With kNodeScaleB set, b is not an angle: it scales the second row of the rotation,
            // that is, the node along its own second axis. With b 0.5 the node is half as long
            // there.
            if ((s.flags & kNodeScaleB) != 0) {
                Matrix4FromEuler(s.a, 0.0f, s.c, rotation);
                for (int k = 4; k < 8; ++k)
                    rotation[k] *= s.b;
            } else {
                Matrix4FromEuler(s.a, s.b, s.c, rotation);
            }
        }
    } else if (swing && index > 0) {
        // Node 0 is left out, so the base of a swinging model stands still while its parts move.
        rotated = true;
        // The parent's x and z shift the phase, so copies of a model at different places do not
        // swing in step.
        const float t = ModelPass.Clock + parent[12] + parent[14];
        // Folds the fraction of t into a wave that runs from 0 to 1 and back: a fraction of 0.25
        // gives 0.5, 0.5 gives 1, and 0.75 gives 1.5, folded to 0.5. This avoids a jump at the end
        // of a cycle.
        float s = 2.0f * (t - std::floor(t));
        if (s > 1.0f) s = 2.0f - s;
        const float* range = node.rotationRange;  // minimum x, maximum x, minimum y, ...
        // Each angle moves between its own minimum and maximum: a range of -0.2 to 0.4 at s 0.5
        // gives 0.1.
        Matrix4FromEuler(range[0] * (1.0f - s) + range[1] * s, range[2] * (1.0f - s) + range[3] * s,
                         range[4] * (1.0f - s) + range[5] * s, rotation);
    }
    if (!rotated) {
        MultiplyMatrix4(parent, node.local, out);  // local, then parent
        return;
    }
    float turned[16];
    // The rotation comes before the local matrix, so the node turns about its own origin and not
    // about its parent's.
    MultiplyMatrix4(node.local, rotation, turned);  // R, then local
    MultiplyMatrix4(parent, turned, out);
}

// Input of one walk. The pointers are borrowed, so the model, the instance matrix and the states
// must outlive it. When single is set, the start node is drawn alone.
struct WalkArgs {
    const Model* model;
    const float* instance;  // the instance matrix (4 x 4)
    int32_t start;
    bool single;
    const NodeState* states;
    bool swing;
};

// The main and shadow walks: calls draw(nodeIndex, world, state) for every
// node that is drawn, in the walk's order; hidden nodes and nodes without
// parts are left out with their subtrees.
template <typename Draw>
void WalkNodes(const WalkArgs& a, bool storeForOverlay, Draw&& draw) {
    const Model& model = *a.model;
    const auto count = static_cast<int32_t>(model.nodes.size());
    // The explicit stack holds nodes still to visit with the index of their parent. Parents are
    // kept as indices because their matrices wait in the scratch until the children are reached.
    auto& stack = g_walk.stack;
    stack.clear();
    stack.push_back({a.start, -1});
    int64_t budget = count;  // every node at most once
    while (!stack.empty() && budget-- > 0) {
        const WalkScratch::Pending p = stack.back();
        stack.pop_back();
        if (p.node < 0 || p.node >= count) continue;
        const ModelNode& node = model.nodes[static_cast<size_t>(p.node)];
        // Parent -1 stands for the instance matrix, which is what the start node hangs from.
        const float* parent = p.parent < 0 ? a.instance : g_walk.Matrix(p.parent);
        // A sibling shares this node's parent, so it is queued with p.parent. It is queued on the
        // skipping paths too; otherwise one hidden node would take its later siblings with it.
        auto next = [&] {
            if (!a.single && node.nextSibling >= 0) stack.push_back({node.nextSibling, p.parent});
        };
        const bool stateDriven = a.states != nullptr && node.rotatable();
        if (stateDriven && (a.states[p.node].flags & kNodeHidden) != 0) {
            next();
            continue;
        }
        if (node.partCount <= 0) {
            next();
            continue;
        }
        float* world = g_walk.Matrix(p.node);
        // A node drawn alone sits at the instance matrix itself: its own local matrix, state
        // angles and swing are not applied.
        if (a.single) {
            std::memcpy(world, parent, 16 * sizeof(float));
        } else {
            NodeWorldMatrix(model, p.node, parent, a.states, a.swing, world);
        }
        // Marks the matrix as belonging to the current draw. DrawNodeTreeDirt passes over nodes
        // without this mark.
        if (storeForOverlay) g_walk.stamp[static_cast<size_t>(p.node)] = g_walk.draw;
        draw(p.node, world);
        // The child is pushed after the sibling and so popped first: a node's whole subtree is
        // drawn before its next sibling.
        next();
        if (!a.single && node.firstChild >= 0) stack.push_back({node.firstChild, p.node});
    }
}

void BindMaterialTextures(const Material& m) {
    RenderDevice* device = CurrentRenderDevice;
    // Empty slots get a plain texture instead of being skipped, as the previous material's texture
    // would still be bound there. Slot 1 takes the tint texture, the others white.
    for (uint32_t t = 0; t < 3; ++t) {
        TextureBase* texture = m.textures[t];
        if (texture == nullptr)
            texture = t == 1 ? StdTextures.SolidTintTexture : StdTextures.SolidWhiteTexture;
        device->SetTexture(t, texture);
    }
}

// The paint code of a paintable part: the next two bits of the node state
// from bit 8, 0 without node states.
uint32_t PaintCode(const NodeState* state, int paintIndex) {
    // Twelve codes of two bits fill bits 8 to 31, so a part beyond the twelfth has no code and
    // counts as 0. Paint index 3 reads bits 14 and 15.
    if (state == nullptr || paintIndex >= 12) return 0;
    return (state->flags >> (kNodePaintShift + 2 * paintIndex)) & 3u;
}

// Expects a part that CheckModelForDrawing has accepted. firstTriangle counts triangles and is
// turned into an index position; lastVertex is inclusive, hence the + 1: vertices 10 to 19 are 10.
void DrawPart(const ModelPart& part) {
    CurrentRenderDevice->DrawIndexed(0, static_cast<uint32_t>(part.firstTriangle) * 3,
                                     static_cast<uint32_t>(part.triangleCount),
                                     static_cast<uint32_t>(part.firstVertex),
                                     static_cast<uint32_t>(part.lastVertex - part.firstVertex + 1));
    WorldCounters.TriangleCounter += part.triangleCount;
}

// The glow of an instance's brake-light parts.
struct BrakeGlow {
    float colour[4] = {};
    // Material numbers counted from 1, so that 0 can mean an unused slot.
    uint16_t materials[3] = {};
    bool lit = false;

    explicit BrakeGlow(const ModelInstance& in) {
        const uint32_t c = in.brakeColour & 0xFFFFFFu;
        // Black or three unused slots mean no glow. The alpha byte is masked off above, so a
        // colour of 0xFF000000 counts as black as well.
        lit = c != 0 && (in.brakeMaterials[0] != 0 || in.brakeMaterials[1] != 0 || in.brakeMaterials[2] != 0);
        for (int i = 0; i < 3; ++i) {
            colour[i] = GammaTable[(c >> (16 - 8 * i)) & 0xFFu];
            materials[i] = in.brakeMaterials[i];
        }
    }
    bool Glows(int32_t materialIndex) const {
        // The part's index is raised by 1 to match the stored numbers: material index 4 glows when
        // a slot holds 5.
        const auto number = static_cast<uint16_t>(materialIndex + 1);
        return lit && (materials[0] == number || materials[1] == number || materials[2] == number);
    }
};

void DrawNodeTree(const WalkArgs& a, int list, float alpha, bool skipPaintable, bool storeForOverlay,
                  const BrakeGlow& glow) {
    // Runs once per list, so a model with both kinds of parts is walked twice. Device state is
    // changed just where a part differs from the one before, with ModelPass as the memory of what
    // was set.
    const Model& model = *a.model;
    const float* camera = ModelPass.View->position;
    WalkNodes(a, storeForOverlay, [&](int32_t index, const float* world) {
        const ModelNode& node = model.nodes[static_cast<size_t>(index)];
        const NodeState* state = a.states != nullptr ? &a.states[index] : nullptr;
        SetNodeConstants(world, camera);
        // Counts the paintable parts of this node, since their order selects the bits of the paint
        // code.
        int paintIndex = 0;
        for (int32_t k = 0; k < node.partCount; ++k) {
            const ModelPart& part = model.parts[static_cast<size_t>(node.firstPart + k)];
            if (part.triangleCount <= 0) continue;
            const Material& m = model.materials[static_cast<size_t>(part.materialIndex)];
            uint32_t code = 0;
            if (IsPaintable(m)) {
                if (skipPaintable) continue;
                // The index must advance before the list test below. If parts of the other list
                // were passed over first, the later parts of the node would read their neighbours'
                // codes.
                code = PaintCode(state, paintIndex++);
                // Code 3 hides the part; 1 and 2 show it in primer, 0 in its own colours.
                if (code == 3) continue;
            }
            const int32_t mode = m.MatClass[2];
            if (ListOfMode(mode) != list) continue;
            BindMaterialTextures(m);
            const int32_t shaderClass = m.MatClass[1];
            // Classes 0 to 7 select pixel programs 58 to 65; a higher class has no program here.
            if (shaderClass >= 8) continue;
            if (shaderClass != ModelPass.ShaderClassCache) {
                ModelPass.ShaderClassCache = shaderClass;
                CurrentRenderDevice->SetPixelShader(Shaders.PixelPrograms[58 + shaderClass]);
            }
            const bool primer = code == 1 || code == 2;
            // The rows depend on material, primer and alpha, and any change of these uploads them
            // again. They also contain ReflectionFactor, which is set in BeginObjectPass, where
            // the remembered material is cleared.
            if (ModelPass.ColoursMaterial != &m || ModelPass.ColoursPrimer != primer ||
                ModelPass.ColoursAlpha != alpha) {
                float rows[40];
                BuildMaterialConstants(m, primer, rows);
                rows[3] *= alpha;  // brightness 1: the colour rows stay as they are
                SetPixelShaderConstantEntry(CurrentRenderDevice, ModelPass.RsoDiffColors, rows, 10);
                ModelPass.ColoursMaterial = &m;
                ModelPass.ColoursPrimer = primer;
                ModelPass.ColoursAlpha = alpha;
            }
            // The list is chosen by the material's own mode, the blend state by the adjusted one.
            // A solid part of a fading instance is thus blended but still drawn in the opaque
            // list.
            ApplyBlendClass(AdjustedTransparencyMode(mode, shaderClass, alpha));
            if (IsMirrorGlass(m)) {
                // Lit by a white ambient alone (its material rows carry no
                // lit colour), whatever the sun and the scene's ambient.
                static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                SetPixelShaderConstantEntry(CurrentRenderDevice, ModelPass.AmbObjL, kWhite, 1);
                SetPixelShaderConstantEntry(CurrentRenderDevice, ModelPass.AmbObjH, kWhite, 1);
                // The white values have overwritten the scene's ambient. Clearing the flag makes
                // the next ordinary part upload it again; without that it would be lit like the
                // glass.
                ModelPass.AmbientSet = false;
            } else if (!ModelPass.AmbientSet) {
                SetAmbientConstants(Lighting.AmbLObj);
                ModelPass.AmbientSet = true;
            }
            // A lit brake light glows for its own part only.
            const bool glows = glow.Glows(part.materialIndex);
            if (glows)
                SetPixelShaderConstantEntry(CurrentRenderDevice, ModelPass.EmissiveColor, glow.colour, 1);
            DrawPart(part);
            // Set back to black at once, because the next part may use the same program and would
            // glow too.
            if (glows) {
                static constexpr float kDark[4] = {};
                SetPixelShaderConstantEntry(CurrentRenderDevice, ModelPass.EmissiveColor, kDark, 1);
            }
        }
    });
}

void DrawNodeTreeShadow(const WalkArgs& a) {
    const Model& model = *a.model;
    // The shadow matrices are relative to the frustum's origin, not to the camera position that
    // the main walk uses.
    const float* origin = ModelPass.View->frustumOrigin;
    RenderDevice* device = CurrentRenderDevice;
    WalkNodes(a, false, [&](int32_t index, const float* world) {
        const ModelNode& node = model.nodes[static_cast<size_t>(index)];
        SetNodeConstants(world, origin);
        for (int32_t k = 0; k < node.partCount; ++k) {
            const ModelPart& part = model.parts[static_cast<size_t>(node.firstPart + k)];
            if (part.triangleCount <= 0) continue;
            const Material& m = model.materials[static_cast<size_t>(part.materialIndex)];
            const int32_t mode = m.MatClass[2];
            // Blended parts cast no shadow; modes 0 and 4 do.
            if (ListOfMode(mode) != 0) continue;
            // An alpha-tested part needs its first texture so that its holes stay open in the
            // shadow; a solid part is drawn without one.
            if (mode == 4) {
                device->SetTexture(0, m.textures[0] != nullptr ? static_cast<TextureBase*>(m.textures[0])
                                                               : StdTextures.SolidWhiteTexture);
            }
            if (m.MatClass[1] >= 8) continue;
            // The same cache as in the main pass, here holding 0 or 4 to tell which pair of shadow
            // programs is bound.
            if (mode != ModelPass.BlendClassCache) {
                ModelPass.BlendClassCache = mode;
                device->SetVertexShader(Shaders.VertexPrograms[mode == 4 ? 10 : 9]);
                device->SetPixelShader(Shaders.PixelPrograms[mode == 4 ? 35 : 34]);
                device->SetBlendState(SharedStates.BlendOpaque);
                device->SetDepthStencilState(SharedStates.DepthTestWrite);
            }
            DrawPart(part);
        }
    });
}

// The overlay walk: the matrices of the main walk of this draw, children
// first, into the children of nodes without parts, only the parts of dirt
// receivers.
void DrawNodeTreeDirt(const Model& model, int32_t start, const NodeState* states, bool single,
                      bool skipPaintable) {
    const auto count = static_cast<int32_t>(model.nodes.size());
    const float* camera = ModelPass.View->position;
    // Reuses the stack of the main walk, which has finished by now. Parents are pushed as -1 since
    // the finished matrices are read from the scratch and none is computed here.
    auto& stack = g_walk.stack;
    stack.clear();
    stack.push_back({start, -1});
    int64_t budget = count;
    while (!stack.empty() && budget-- > 0) {
        const int32_t index = stack.back().node;
        stack.pop_back();
        if (index < 0 || index >= count) continue;
        const ModelNode& node = model.nodes[static_cast<size_t>(index)];
        const NodeState* state = states != nullptr ? &states[index] : nullptr;
        // The sibling is pushed before the hidden test and the child after it, so a hidden node
        // loses its subtree but not its siblings.
        if (!single && node.nextSibling >= 0) stack.push_back({node.nextSibling, -1});
        if (state != nullptr && node.rotatable() && (state->flags & kNodeHidden) != 0) continue;
        if (!single && node.firstChild >= 0) stack.push_back({node.firstChild, -1});
        // A node without the current stamp was not reached by the main walk of this draw, and its
        // matrix may belong to another model.
        if (node.partCount <= 0 || g_walk.stamp[static_cast<size_t>(index)] != g_walk.draw) continue;
        SetNodeConstants(g_walk.Matrix(index), camera);
        int paintIndex = 0;
        for (int32_t k = 0; k < node.partCount; ++k) {
            const ModelPart& part = model.parts[static_cast<size_t>(node.firstPart + k)];
            if (part.triangleCount <= 0) continue;
            const Material& m = model.materials[static_cast<size_t>(part.materialIndex)];
            if (IsPaintable(m)) {
                if (skipPaintable) continue;
                // Counted just as in DrawNodeTree, so a part hidden by its paint code gets no dirt
                // floating in its place.
                if (PaintCode(state, paintIndex++) == 3) continue;
            }
            if ((m.MatClass[3] & kDirtReceiver) == 0) continue;
            if (!ModelPass.AmbientSet) {
                SetAmbientConstants(Lighting.AmbLObj);
                ModelPass.AmbientSet = true;
            }
            DrawPart(part);
        }
    }
}

void DrawDirtOverlay(const Model& model, float dirtLevel, int32_t start, const NodeState* states, bool single,
                     bool skipPaintable) {
    RenderDevice* device = CurrentRenderDevice;
    // The overlay is blended onto surfaces that are already in the picture, so it tests against
    // their depth without writing any.
    device->SetBlendState(SharedStates.BlendAlpha);
    device->SetDepthStencilState(SharedStates.DepthTest);
    device->SetStreamSource(1, model.dirtBuffer, kDirtStride);
    device->SetVertexShader(Shaders.VertexPrograms[7]);
    device->SetVertexDeclaration(Shaders.VertexLayouts[13]);
    device->SetPixelShader(Shaders.PixelPrograms[66]);
    float v = 0.0f;
    // The square root lets light dirt show early: level 0.25 gives 0.5 * 0.6 + 0.2 = 0.5, and
    // levels from 1 up stay at 0.8. Without dirt or its texture v is 0.
    if (model.dirtTexture != nullptr && dirtLevel > 0.0f)
        v = std::min(std::sqrt(dirtLevel), 1.0f) * 0.6f + 0.2f;
    const float dirtVals[4] = {v, v, v, 0.9f};
    SetPixelConstant("DirtVals", dirtVals, 1);
    device->SetTexture(0, model.scratchTexture);
    device->SetTexture(1, model.dirtTexture);
    device->SetSamplerState(0, SharedStates.SamplerAnisoWrap);
    device->SetSamplerState(1, SharedStates.SamplerAnisoWrap);
    DrawNodeTreeDirt(model, start, states, single, skipPaintable);
    // Returns to the program and layout that BeginObjectPass set, and takes the dirt stream off
    // again.
    device->SetVertexShader(Shaders.VertexPrograms[6]);
    device->SetVertexDeclaration(Shaders.VertexLayouts[7]);
    device->SetStreamSource(1, nullptr, 0);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    // The blend state and the pixel program were set past the caches. -1 matches no mode or class,
    // so the next part sets its own instead of trusting an outdated entry.
    ModelPass.BlendClassCache = -1;
    ModelPass.ShaderClassCache = -1;
}

// Keeps the entries in ModelPass so the per-node and per-part code does not search by name. It has
// to run before the first constant of a pass is set through one of them.
void LookUpConstants() {
    ModelPass.RsoDiffColors = FindPixelShaderConstant("RsoDiffColors");
    ModelPass.FogColor = FindPixelShaderConstant("FogColor");
    ModelPass.AmbObjL = FindPixelShaderConstant("AmbObjL");
    ModelPass.AmbObjH = FindPixelShaderConstant("AmbObjH");
    ModelPass.WorldMtx = FindVertexShaderConstant("WorldMtx");
    ModelPass.WorldMtxRaw = FindVertexShaderConstant("WorldMtxRaw");
    ModelPass.WorldViewProjMtx = FindVertexShaderConstant("WorldViewProjMtx");
    ModelPass.InstWorld = FindVertexShaderConstant("InstWorld");
    ModelPass.ViewProjMtx = FindVertexShaderConstant("ViewProjMtx");
    ModelPass.CamZMinusCam = FindVertexShaderConstant("CamZMinusCam");
    ModelPass.TunnelLight = FindVertexShaderConstant("TunnelLight");
    ModelPass.TunnelLightCol = FindVertexShaderConstant("TunnelLightCol");
    ModelPass.EmissiveColor = FindPixelShaderConstant("EmissiveColor");
    ModelPass.ShadowShade = FindPixelShaderConstant("ShadowShade");
}

// Smallest signed distance of a point from the view's side planes (and its
// forward plane in a perspective view).
float FrustumDistance(const RenderView& view, const float p[3]) {
    // A negative result lies outside. Callers compare it with minus the model's radius, so a
    // sphere that still touches the view is kept: at -8 a radius of 10 is drawn and one of 5 is
    // not.
    const float* f = view.frustum;
    auto dot = [&](int slot, const float* origin) {
        return f[slot] * (p[0] - origin[0]) + f[slot + 1] * (p[1] - origin[1]) +
               f[slot + 2] * (p[2] - origin[2]);
    };
    // In a perspective view the planes meet at the camera, so the distance to each is a plain dot
    // product from there.
    if (!view.shadowView) {
        float d = dot(kFrustumForward, view.position);
        for (int slot : {kFrustumLeft, kFrustumRight, kFrustumTop, kFrustumBottom})
            d = std::min(d, dot(slot, view.position));
        return d;
    }
    // A shadow view is a box: its side planes are taken through the origin and moved outwards by
    // half the width or height. With a half width of 50, a point 60 units out along one side gives
    // -10.
    const float halfWidth = view.horizontalExtent * 0.5f;
    const float halfHeight = view.verticalExtent * 0.5f;
    float d = dot(kFrustumLeft, view.frustumOrigin) + halfWidth;
    d = std::min(d, dot(kFrustumRight, view.frustumOrigin) + halfWidth);
    d = std::min(d, dot(kFrustumTop, view.frustumOrigin) + halfHeight);
    return std::min(d, dot(kFrustumBottom, view.frustumOrigin) + halfHeight);
}

}  // namespace

void ScenarioFogColour(float out[4]) {
    out[0] = Lighting.FogColR;
    out[1] = Lighting.FogColG;
    out[2] = Lighting.FogColB;
    out[3] = Lighting.FogLevel;
}

// Fills ten rows of four: seven colours (diffuse, ambient, two specular, reflection and two extra
// ones), then specular, fall-off and reflection-angle factors. The order must match what the pixel
// programs read from RsoDiffColors.
void BuildMaterialConstants(const Material& m, bool primer, float out[40]) {
    const bool usePrimer = primer && IsPaintable(m);
    // Transparency counts just for modes other than 0: 30 percent there gives 0.7, while an opaque
    // material stays at 1.
    const float opacity =
        m.MatClass[2] != 0 ? 1.0f - static_cast<float>(m.transparencyPercent) / 100.0f : 1.0f;
    // Primer is a flat grey: diffuse and ambient come from fixed table entries and the remaining
    // colours are black, so the part neither shines nor reflects.
    if (usePrimer) {
        const float diffuse = GammaTable[200];
        const float ambient = GammaTable[64];
        std::fill(out, out + 28, 0.0f);
        out[0] = out[1] = out[2] = diffuse;
        out[4] = out[5] = out[6] = ambient;
        for (int r = 1; r < 7; ++r)
            out[r * 4 + 3] = 0.5f;
    } else {
        SetColourRow(out + 0, m.Diffuse, 1.0f, 0.0f);
        SetColourRow(out + 4, m.Ambient, 1.0f, 0.5f);
        SetColourRow(out + 8, m.Specular, 1.0f, 0.5f);
        SetColourRow(out + 12, m.Specular2, 1.0f, 0.5f);
        SetColourRow(out + 16, m.Reflect2, 1.0f, 0.5f);
        SetColourRow(out + 20, m.XDiffuse, 1.0f, 0.5f);
        SetColourRow(out + 24, m.XSpecular, 1.0f, 0.5f);
    }
    if (IsMirrorGlass(m)) {
        // The mirror view's picture as it was rendered, tinted by the
        // diffuse colour: no sun, lamp, specular or reflection on it (the
        // model pass gives it a white ambient).
        std::copy_n(out, 3, out + 4);
        // The diffuse colour has been copied into the ambient row by now; clearing it earlier
        // would lose the tint. The fill below blanks the specular and reflection rows, including
        // their w.
        std::fill_n(out, 3, 0.0f);
        std::fill(out + 8, out + 20, 0.0f);
    }
    // Written after the branches above, since the primer branch clears the first row and the
    // ordinary one leaves 0 in its w.
    out[3] = opacity;
    for (int c = 0; c < 3; ++c)
        out[16 + c] *= ModelPass.ReflectionFactor;
    auto percent = [](uint16_t v) { return static_cast<float>(v) / 100.0f; };
    const float s1 = percent(m.specProps[0]);
    const float s3 = percent(m.specProps[2]);
    // The cube gives fine steps at the low end: 50 percent gives 0.125 * 100 + 1 = 13.5, and 100
    // percent gives 101. The added 1 keeps the value from falling to 0.
    out[28] = s1 * s1 * s1 * 100.0f + 1.0f;
    out[29] = percent(m.specProps[1]) + 1.0f;
    out[30] = s3 * s3 * s3 * 20.0f + 1.0f;
    out[31] = 0.0f;
    // The two shares add up to 1: 30 percent is stored as 0.3 and 0.7. The next value is in
    // fifths, so 5 becomes 1.
    out[32] = percent(m.fallOff[0]);
    out[33] = 1.0f - percent(m.fallOff[0]);
    out[34] = static_cast<float>(m.fallOff[1]) * 0.2f;
    out[35] = 0.0f;
    const float r = percent(m.fresnel[2]);
    const float f = percent(m.fresnel[0]);
    // Splits the strength r into a constant share and a variable one that add up to r again: with
    // r 0.8 and f 0.25 they are 0.2 and 0.6.
    out[36] = r * f;
    out[37] = r * (1.0f - f);
    out[38] = static_cast<float>(m.fresnel[1]) * 0.2f;
    out[39] = r;
}

int32_t AdjustedTransparencyMode(int32_t mode, int32_t shaderClass, float alpha) {
    // Mode 1 with class 0 is drawn premultiplied. An opaque part of that class which is fading
    // takes the line below and gets ordinary alpha blending instead.
    if (mode == 1 && shaderClass == 0) return 2;
    if ((mode == 0 || mode == 4) && alpha < 1.0f) return 1;
    return mode;
}

void ApplyBlendClass(int32_t mode) {
    // Most neighbouring parts share a mode, so this early exit saves the state calls. It holds as
    // long as code that sets these states directly also resets BlendClassCache.
    if (mode == ModelPass.BlendClassCache) return;
    RenderDevice* device = CurrentRenderDevice;
    const int32_t previous = ModelPass.BlendClassCache;
    // An additive part adds its colour to the picture, so coloured fog would brighten it; it gets
    // black fog. The scenario's fog returns on the change from mode 3 to another mode.
    if (mode == 3 || previous == 3) {
        float fog[4] = {};
        if (mode != 3) ScenarioFogColour(fog);
        SetPixelShaderConstantEntry(device, ModelPass.FogColor, fog, 1);
    }
    const SharedStateSet& s = SharedStates;
    switch (mode) {
        case 0:
            device->SetBlendState(s.BlendOpaque);
            device->SetDepthStencilState(s.DepthTestWrite);
            break;
        case 1:
            device->SetBlendState(s.BlendAlpha);
            device->SetDepthStencilState(s.DepthTest);
            break;
        case 2:
            device->SetBlendState(s.BlendPremultiplied);
            device->SetDepthStencilState(s.DepthTest);
            break;
        case 3:
            device->SetBlendState(s.BlendAdditive);
            device->SetDepthStencilState(s.DepthTest);
            break;
        case 4:
            device->SetBlendState(s.BlendAlphaTest128);
            device->SetDepthStencilState(s.DepthTestWrite);
            break;
        default:
            break;
    }
    ModelPass.BlendClassCache = mode;
}

void BeginObjectPass(const RenderView& view, const WorldPassInputs& inputs, bool usePreviewCube) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    // The entries are looked up anew for every pass: the device (and with
    // it its constant tables) may have been made again since the last one.
    LookUpConstants();
    // Other passes have used the device since, so nothing remembered from an earlier pass may be
    // relied on.
    ModelPass.BlendClassCache = -1;
    ModelPass.ShaderClassCache = -1;
    ModelPass.ColoursMaterial = nullptr;
    // The view is kept by address until EndObjectPass and must stay alive until then.
    ModelPass.View = &view;
    ModelPass.Clock = WorldClock(inputs);

    const float cameraPos[4] = {view.position[0], view.position[1], view.position[2], 1.0f};
    SetVertexConstant("CameraPos", cameraPos, 1);
    SetVertexShaderConstantEntry(device, ModelPass.ViewProjMtx, FrameMatrices.ViewProjTransposed, 4);
    const float lightVec[4] = {SunDirection[0], SunDirection[1], SunDirection[2], 0.0f};
    SetPixelConstant("LightVec", lightVec, 1);
    SetAmbientConstants(Lighting.AmbLObj);
    ModelPass.AmbientSet = true;

    device->SetVertexShader(Shaders.VertexPrograms[6]);
    device->SetVertexDeclaration(Shaders.VertexLayouts[7]);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    for (uint32_t stage = 0; stage < 3; ++stage)
        device->SetSamplerState(stage, SharedStates.SamplerAnisoWrap);

    // The cube is chosen in order: the preview cube if asked for, the dynamic cube for a full
    // view, otherwise the static one. A reduced view does not take the dynamic cube, which may be
    // its own render target. The static cube's reflections are doubled through ReflectionFactor.
    TextureBase* cube = nullptr;
    if (usePreviewCube && inputs.PreviewCube != nullptr) {
        cube = inputs.PreviewCube;
        ModelPass.ReflectionFactor = 1.0f;
    } else if (!view.reduced && inputs.DynamicEnvironmentCube && Config.EnvMode > 0 &&
               RenderTargets.EnvironmentCubeTexture != nullptr) {
        cube = RenderTargets.EnvironmentCubeTexture;
        ModelPass.ReflectionFactor = 1.0f;
    } else {
        cube = EnvironmentCube;
        ModelPass.ReflectionFactor = 2.0f;
    }
    device->SetTexture(9, cube);
    device->SetSamplerState(9, SharedStates.SamplerBilinearClamp);
    // Instances count as unshaded by default; DrawModel changes this for a shaded one and sets it
    // back afterwards.
    SetPixelShaderConstantEntry(device, ModelPass.ShadowShade, kUnshaded, 1);
}

void EndObjectPass() {
    // With no view set, DrawModel and DrawDebrisModel return at once, so a call outside a pass
    // draws nothing. This happens even when the device is gone.
    ModelPass.View = nullptr;
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    for (uint32_t stage = 0; stage < 3; ++stage) {
        device->SetTexture(stage, nullptr);
        device->SetSamplerState(stage, SharedStates.SamplerTrilinearWrap);
    }
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    device->SetStreamSource(1, nullptr, 0);
    ModelPass.AmbientSet = false;
}

// Repairs a model in place so that the draw code can index its arrays without checks. It runs at
// the first draw, while drawStateCache is -1, and returns how many parts and links it dropped.
int32_t CheckModelForDrawing(Model& model) {
    int32_t dropped = 0;
    const auto materials = static_cast<int64_t>(model.materials.size());
    const uint32_t indexSize = model.index32 ? 4 : 2;
    const int64_t indexCount =
        model.indexBuffer != nullptr ? static_cast<int64_t>(model.indexBuffer->size() / indexSize) : 0;
    const int64_t vertexCount =
        model.vertexBuffer != nullptr ? static_cast<int64_t>(model.vertexBuffer->size() / kModelStride) : 0;
    for (size_t i = 0; i < model.parts.size(); ++i) {
        ModelPart& part = model.parts[i];
        // Sums are made in 64 bits so that two large values cannot wrap and pass. Triangles 10 + 5
        // need 45 indices; lastVertex is inclusive and must be below the vertex count.
        bool sound =
            part.materialIndex >= 0 && part.materialIndex < materials && part.firstTriangle >= 0 &&
            part.triangleCount >= 0 && (int64_t{part.firstTriangle} + part.triangleCount) * 3 <= indexCount &&
            part.firstVertex >= 0 && part.firstVertex <= part.lastVertex && part.lastVertex < vertexCount;
        // With the indices at hand, each must lie inside the vertex buffer.
        if (sound && !model.indices.empty()) {
            const auto end = static_cast<size_t>((int64_t{part.firstTriangle} + part.triangleCount) * 3);
            if (end > model.indices.size()) {
                sound = false;
            } else {
                // The range check above trusts the part's own vertex range; this one looks at the
                // indices it really uses.
                for (size_t k = static_cast<size_t>(part.firstTriangle) * 3; k < end && sound; ++k)
                    sound = model.indices[k] < static_cast<uint64_t>(vertexCount);
            }
        }
        if (!sound && part.triangleCount != 0) {
            LogLine(
                "Model pass: part %zu of a model dropped (material %i, triangles %i + %i, vertices %i to "
                "%i)\n",
                i, part.materialIndex, part.firstTriangle, part.triangleCount, part.firstVertex,
                part.lastVertex);
            // A count of 0 is enough to disable a part: the walks test it before they read
            // materialIndex, so a bad material number is not used.
            part.triangleCount = 0;
            ++dropped;
        }
        if (!sound) part.triangleCount = 0;
    }
    const auto nodes = static_cast<int32_t>(model.nodes.size());
    const auto parts = static_cast<int64_t>(model.parts.size());
    auto checkLink = [&](int16_t& link, size_t node) {
        // -1 is the regular value for no link; anything below it or past the last node is replaced
        // by it.
        if (link < -1 || link >= nodes) {
            LogLine("Model pass: a node link of node %zu dropped (%i)\n", node, link);
            link = -1;
            ++dropped;
        }
    };
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        ModelNode& node = model.nodes[i];
        checkLink(node.parent, i);
        checkLink(node.firstChild, i);
        checkLink(node.nextSibling, i);
        if (node.firstPart < 0 || node.partCount < 0 || int64_t{node.firstPart} + node.partCount > parts) {
            LogLine("Model pass: the parts of node %zu dropped (%i + %i)\n", i, node.firstPart,
                    node.partCount);
            node.firstPart = 0;
            node.partCount = 0;
            ++dropped;
        }
    }
    // Child and sibling links that reach a node a second time from node 0
    // would make the walk go round: cut them.
    if (nodes > 0) {
        // Visits the tree from node 0 and marks each node when a link first reaches it. If node 2
        // is both a child of 0 and a sibling of 1, the link met second is cut, which leaves a tree
        // where each node is drawn once.
        std::vector<uint8_t> seen(static_cast<size_t>(nodes), 0);
        std::vector<int32_t> pending{0};
        seen[0] = 1;
        while (!pending.empty()) {
            const int32_t n = pending.back();
            pending.pop_back();
            ModelNode& node = model.nodes[static_cast<size_t>(n)];
            for (int16_t* link : {&node.firstChild, &node.nextSibling}) {
                if (*link < 0) continue;
                if (seen[static_cast<size_t>(*link)] != 0) {
                    LogLine("Model pass: a node link of node %i that closes a loop dropped (%i)\n", n, *link);
                    *link = -1;
                    ++dropped;
                    continue;
                }
                seen[static_cast<size_t>(*link)] = 1;
                pending.push_back(*link);
            }
        }
    }
    // Marks the model as checked, so DrawModel does not repeat the work for the next instance.
    model.drawStateCache = 0;
    return dropped;
}

void EmitModelLightFlares(const Model& model, const float position[3], float scale,
                          const float orientation[9], int32_t dummyFlares, int32_t mask) {
    // Mode 2 draws the transparent parts alone. Lamps are left to the other modes; a model drawn
    // in both halves would otherwise queue its flares twice.
    if (dummyFlares <= 0 || model.dummies.empty() || ModelPass.ModelPassMode == 2) return;
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* m = orientation != nullptr ? orientation : kIdentity;
    // Multiplies a row vector by the orientation, whose rows are the model's axes in the world;
    // the instance matrix in DrawModel follows the same convention.
    auto rotate = [&](const float v[3], float out[3]) {
        for (int j = 0; j < 3; ++j)
            out[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
    };
    // A phase between 0 and 1 taken from the position, so equal models at different places do not
    // blink together. Position (100, 0, 250) gives 3.5 and a seed of 0.5.
    const float sum = 0.01f * (position[0] + position[1] + position[2]);
    const float seed = sum - std::floor(sum);
    const float clock = ModelPass.Clock;
    const float* camera = ModelPass.View->position;
    for (const DummyNode& d : model.dummies) {
        // Bit 15 switches the lamp off. The low byte holds its groups: 0 is lit whatever the mask,
        // others need a bit in common with it. A group of 4 is lit under mask 6 but not under mask
        // 3.
        if ((d.value & 0x8000u) != 0) continue;
        const uint32_t group = d.value & 0xFFu;
        if (group != 0 && (group & static_cast<uint32_t>(mask) & 0xFFu) == 0) continue;
        const float phase = d.parameters[1];
        const float duty = d.parameters[2];
        float angle = 0.0f;
        switch (d.kind) {
            case 7:
                break;
            case 8: {
                // The lamp is lit for the first part of each cycle of one clock unit. With a duty
                // of 0.3, a fraction of 0.2 shows it and 0.6 skips it.
                const float t = clock - phase - seed;
                if (t - std::floor(t) - duty >= 0.0f) continue;
                break;
            }
            case 9:
                // The phase is in degrees and is turned into radians; the clock factor is 4 pi, so
                // the beam makes two turns per clock unit.
                angle = phase * 0.01745328f - clock * 12.56636f;
                break;
            default:
                continue;
        }
        const float* secondAxis = d.transform + 0;
        const float* axis = d.transform + 8;
        const float* local = d.transform + 12;
        float p[3];
        rotate(local, p);
        // Scaled after the turn and then moved, as the instance matrix does with the vertices, so
        // the lamp stays on its model at any size.
        for (int j = 0; j < 3; ++j)
            p[j] = p[j] * scale + position[j];
        float direction[3];
        if (d.kind == 9) {
            // Swings the beam in the plane of two of the lamp's axes: angle 0 points along axis, a
            // quarter turn along secondAxis.
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float v[3] = {axis[0] * c + secondAxis[0] * s, axis[1] * c + secondAxis[1] * s,
                                axis[2] * c + secondAxis[2] * s};
            rotate(v, direction);
        } else if (d.kind == 7 && duty <= 0.5f) {
            // Such a lamp is given the direction to the camera, so it faces the viewer from
            // wherever it is seen.
            StoreVec3(Normalised(LoadVec3(camera) - LoadVec3(p)), direction);
        } else {
            rotate(axis, direction);
        }
        AddLampFlare(p, direction, d.parameters[0] * scale, d.colour, dummyFlares, camera);
    }
}

void DrawModel(int32_t modelIndex, const ModelInstance& in) {
    const int32_t mask = ModelPass.LightGroupMask;
    // The mask holds for one call. It is reset before any return, so a culled model does not pass
    // it on to the next one.
    ModelPass.LightGroupMask = -1;
    RenderDevice* device = CurrentRenderDevice;
    Model* model = ModelAt(modelIndex);
    if (device == nullptr || model == nullptr || ModelPass.View == nullptr) return;
    int32_t flares = in.dummyFlares;
    // The alternative model comes without flares: -1 makes EmitModelLightFlares return at once.
    if (in.useAlternative && Models.AltModelTable[modelIndex] != nullptr) {
        model = Models.AltModelTable[modelIndex];
        flares = -1;
    }
    if (model->drawStateCache == -1) CheckModelForDrawing(*model);

    // A start node of 0 or more draws that node alone; a negative one draws the whole tree from
    // node 0. Start node 0 is therefore not the same as the whole model.
    const bool single = in.startNode >= 0;
    const int32_t start = std::max(in.startNode, 0);
    if (start >= static_cast<int32_t>(model->nodes.size())) return;
    const int32_t mode = ModelPass.ModelPassMode;
    // Mode 1 draws the opaque parts and mode 2 the rest, so a model with nothing for the current
    // half is left out early. A deformed model stays in mode 2 for its overlay.
    if (mode == 1 && model->class04Parts == 0) return;
    if (mode == 2 && model->otherClassParts == 0 && !model->deformed) return;

    const RenderView& view = *ModelPass.View;
    const float reach = model->radius * in.scale;
    if (FrustumDistance(view, in.position) < -reach) return;
    float limit = kFarLimit;
    // In a shadow view the limit grows with the model's size: a projection distance of 1 and a
    // reach of 20 give 2000 units, so small objects stop casting shadows sooner than large ones.
    if (view.shadowView) limit = std::min(kFarLimit, view.projectionDistance * reach * 100.0f);
    if (DistanceSquared(in.position, view.position) > limit * limit) return;

    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* orientation = in.orientation != nullptr ? in.orientation : kIdentity;
    // Queued after the culling, so a model outside the view or too far away adds no flares. A node
    // drawn alone from further down the tree adds none either.
    if (start == 0 && !view.shadowView)
        EmitModelLightFlares(*model, in.position, in.scale, orientation, flares, mask);

    const bool morph = model->morphLoaded;
    // The shadow programs set in DrawNodeTreeShadow know nothing of morphing or animation, so such
    // models would cast the shadow of their rest shape.
    if (view.shadowView && (morph || model->animated)) return;
    const int64_t vertices = static_cast<int64_t>(model->vertices.size() > 0 ? model->vertices.size() : 0);
    device->SetIndexBuffer(model->indexBuffer);
    device->SetStreamSource(0, model->vertexBuffer, kModelStride);
    if (morph) {
        // The sign of the animation value selects one of two target shapes and its size is the
        // weight: -0.3 uses stream 0 at 0.3, and 0.3 uses stream 1.
        VertexBuffer* stream = model->morphBuffers[in.animation >= 0.0f ? 1 : 0];
        // A stream shorter than the vertex list would be read past its end by the draw.
        if (stream == nullptr || int64_t{stream->size()} < vertices * kMorphStride) return;
        device->SetVertexShader(Shaders.VertexPrograms[8]);
        device->SetVertexDeclaration(Shaders.VertexLayouts[14]);
        device->SetStreamSource(2, stream, kMorphStride);
        const float a = std::fabs(in.animation);
        const float params[4] = {a, a, a, a};
        SetVertexConstant("AniParams1", params, 1);
    } else if (model->animated) {
        device->SetVertexShader(Shaders.VertexPrograms[19]);
        device->SetVertexDeclaration(Shaders.VertexLayouts[7]);
        // The reciprocal is prepared here once for all vertices; a length of 0 gives 0 instead of
        // a division by zero.
        const float params[4] = {model->animationLength != 0.0f ? -1.0f / model->animationLength : 0.0f,
                                 in.animation, 0.0f, 0.0f};
        SetVertexConstant("AniParams", params, 1);
    } else if (view.shadowView) {
        // Just the layout is set, as DrawNodeTreeShadow picks the vertex program for each part's
        // mode.
        device->SetVertexDeclaration(Shaders.VertexLayouts[8]);
    } else {
        device->SetVertexShader(Shaders.VertexPrograms[6]);
        device->SetVertexDeclaration(Shaders.VertexLayouts[7]);
    }

    float instance[16] = {};
    // The scaled axes fill the rows and the position goes into elements 12 to 14. The node walks
    // take this as the parent of the start node.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            instance[r * 4 + c] = orientation[r * 3 + c] * in.scale;
    }
    instance[12] = in.position[0];
    instance[13] = in.position[1];
    instance[14] = in.position[2];
    instance[15] = 1.0f;

    // Has to come before the walks: it makes room for one matrix per node and opens a new draw
    // number for the stamps.
    g_walk.Prepare(model->nodes.size());
    const WalkArgs args{model, instance, start, single, in.nodeStates, in.swing};
    // A shaded instance keeps its share of the sun for its own parts and its
    // overlay only.
    const bool shaded = !view.shadowView && in.shade != 0.0f;
    if (shaded) {
        // A shade of 0.25 leaves 0.75 of the light; values above 1 are clamped so that the factor
        // does not turn negative.
        const float lit = 1.0f - std::clamp(in.shade, 0.0f, 1.0f);
        const float rows[4] = {lit, lit, lit, lit};
        SetPixelShaderConstantEntry(device, ModelPass.ShadowShade, rows, 1);
    }
    if (!view.shadowView) {
        // Zeros are uploaded when the instance has no tunnel light, since the light of the
        // previous instance would still be in the constants. The packed colour holds alpha in its
        // top byte, then red, green and blue.
        float light[4] = {};
        float colour[4] = {};
        if (in.tunnelLight != nullptr) {
            const uint32_t c = in.tunnelLight->color;
            colour[0] = static_cast<float>((c >> 16) & 0xFFu) / 255.0f;
            colour[1] = static_cast<float>((c >> 8) & 0xFFu) / 255.0f;
            colour[2] = static_cast<float>(c & 0xFFu) / 255.0f;
            colour[3] = static_cast<float>(c >> 24) / 255.0f;
            light[0] = in.tunnelLight->x;
            light[1] = in.tunnelLight->y;
            light[2] = in.tunnelLight->z;
        }
        SetVertexShaderConstantEntry(device, ModelPass.TunnelLightCol, colour, 1);
        SetVertexShaderConstantEntry(device, ModelPass.TunnelLight, light, 1);
        // Matrices are stamped just for a draw whose overlay can use them; in mode 1 no overlay
        // follows.
        const bool store = model->keepNodeMatrices && model->scratchTexture != nullptr && mode != 1;
        const BrakeGlow glow(in);
        // Opaque parts come first, so the depth they write hides the transparent parts behind
        // them.
        if (mode != 2 && model->class04Parts > 0)
            DrawNodeTree(args, 0, in.alpha, in.skipPaintable, store, glow);
        // A deformed model is walked here even when it has no transparent part. In mode 2 this is
        // the one walk that can store the matrices the overlay needs.
        if (mode != 1 && (model->otherClassParts > 0 || model->deformed))
            DrawNodeTree(args, 1, in.alpha, in.skipPaintable, store, glow);
    } else if (mode != 2 && model->class04Parts > 0) {
        DrawNodeTreeShadow(args);
    }
    if (morph) device->SetStreamSource(2, nullptr, 0);
    device->SetStreamSource(1, nullptr, 0);

    // Cars of one kind share a model: an instance may be dirtier than it.
    const float dirtLevel = std::max(model->dirtLevel, in.dirt);
    // The overlay needs a full dirt stream and something to show. A deformed model qualifies
    // without any dirt, as its scratch texture is then what matters.
    if (!view.shadowView && mode != 1 && model->dirtBuffer != nullptr &&
        int64_t{model->dirtBuffer->size()} >= vertices * kDirtStride &&
        (model->deformed || (model->dirtTexture != nullptr && dirtLevel > 0.0f))) {
        DrawDirtOverlay(*model, dirtLevel, start, in.nodeStates, single, in.skipPaintable);
    }
    if (shaded) SetPixelShaderConstantEntry(device, ModelPass.ShadowShade, kUnshaded, 1);
}

// Shorthand for callers that pass plain values; the instance fields not set here keep the defaults
// of ModelInstance.
void DrawWholeModel(float x, float y, float z, float scale, const float orientation[9], int32_t modelIndex,
                    float animation, const TunnelLightRecord* tunnelLight, float alpha, int32_t dummyFlares,
                    bool swing) {
    ModelInstance in;
    in.position[0] = x;
    in.position[1] = y;
    in.position[2] = z;
    in.scale = scale;
    in.orientation = orientation;
    in.animation = animation;
    in.tunnelLight = tunnelLight;
    in.alpha = alpha;
    in.dummyFlares = dummyFlares;
    in.swing = swing;
    DrawModel(modelIndex, in);
}

void DebrisPieceMatrices(const DebrisSet& set, const float centre[3], float scale, const float orientation[9],
                         float time, float gravity, float out[][12]) {
    // The fall is the same for all pieces and grows with the square of time: gravity 10 at time 2
    // gives 100 units.
    const float drop = gravity * time * time * 2.5f;
    // The caller's array is sized by kMaxDebrisPieces, so a larger count in the set is cut and a
    // negative one writes nothing.
    const int32_t pieces = std::clamp(set.pieceCount, 0, kMaxDebrisPieces);
    for (int32_t i = 0; i < pieces; ++i) {
        // The piece's turn: about its spin axis by |spin| t radians.
        const float r[3] = {set.pieceSpin[i][0] * time, set.pieceSpin[i][1] * time,
                            set.pieceSpin[i][2] * time};
        const float r2 = LengthSquared(LoadVec3(r));
        float turn[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        // Below this size there is no usable axis to divide out, and the piece keeps the identity
        // set above.
        if (r2 > 1e-32f) {
            const float angle = std::sqrt(r2);
            const float k[3] = {r[0] / angle, r[1] / angle, r[2] / angle};
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float t = 1.0f - c;
            // Rotation matrix for a turn by angle about the unit axis k. About the third axis it
            // reduces to c, -s, s, c in the upper left corner.
            turn[0] = c + t * k[0] * k[0];
            turn[1] = t * k[0] * k[1] - s * k[2];
            turn[2] = t * k[0] * k[2] + s * k[1];
            turn[3] = t * k[1] * k[0] + s * k[2];
            turn[4] = c + t * k[1] * k[1];
            turn[5] = t * k[1] * k[2] - s * k[0];
            turn[6] = t * k[2] * k[0] - s * k[1];
            turn[7] = t * k[2] * k[1] + s * k[0];
            turn[8] = c + t * k[2] * k[2];
        }
        // The path is given in the set's own frame and grows with the scale; the orientation turns
        // it into the world below.
        const float move[3] = {set.pieceVelocity[i][0] * scale * time, set.pieceVelocity[i][1] * scale * time,
                               set.pieceVelocity[i][2] * scale * time};
        float* m = out[i];
        for (int row = 0; row < 3; ++row) {
            const float* o = orientation + 3 * row;
            // The piece is turned about itself first and then with the whole object. Here the
            // translation is the fourth value of each row, unlike the instance matrices, which
            // hold it in elements 12 to 14.
            for (int col = 0; col < 3; ++col)
                m[4 * row + col] = (o[0] * turn[col] + o[1] * turn[3 + col] + o[2] * turn[6 + col]) * scale;
            m[4 * row + 3] = o[0] * move[0] + o[1] * move[1] + o[2] * move[2] + centre[row];
        }
        // Taken off the world's vertical after the orientation, so pieces fall down however the
        // object was turned.
        m[7] -= drop;
    }
}

void DrawDebrisModel(int32_t setIndex, const float centre[3], float scale, const float orientation[9],
                     float time, float gravity, float alpha) {
    RenderDevice* device = CurrentRenderDevice;
    // Works within an object pass, whose view, constant entries and clamped caches it uses; debris
    // casts no shadow.
    if (device == nullptr || ModelPass.View == nullptr || ModelPass.View->shadowView) return;
    if (setIndex < 0 || setIndex >= kDebrisSetSlots) return;
    const DebrisSet* set = DebrisSets.slots[setIndex];
    if (set == nullptr || set->pieceCount <= 0 || set->triangleCount <= 0) return;
    const Material& m = set->material;
    const int32_t shaderClass = m.MatClass[1];
    if (shaderClass >= 8) return;
    device->SetIndexBuffer(set->indexBuffer);
    device->SetStreamSource(0, set->vertexBuffer, kModelStride);
    // Program 17 and its layout stay bound afterwards. DrawModel sets its own for each instance,
    // so it can follow directly.
    device->SetVertexShader(Shaders.VertexPrograms[17]);
    device->SetVertexDeclaration(Shaders.VertexLayouts[9]);
    const float zero[4] = {};
    SetVertexShaderConstantEntry(device, ModelPass.TunnelLightCol, zero, 1);
    SetVertexShaderConstantEntry(device, ModelPass.TunnelLight, zero, 1);
    float pieces[kMaxDebrisPieces][12];
    DebrisPieceMatrices(*set, centre, scale, orientation, time, gravity, pieces);
    // Three rows per piece for all pieces at once, so the whole set needs a single draw.
    SetVertexConstant("TruemmerMats", pieces[0], 3 * std::min(set->pieceCount, kMaxDebrisPieces));
    SetVertexShaderConstantEntry(device, ModelPass.ViewProjMtx, FrameMatrices.ViewProjTransposed, 4);

    BindMaterialTextures(m);
    if (shaderClass != ModelPass.ShaderClassCache) {
        ModelPass.ShaderClassCache = shaderClass;
        device->SetPixelShader(Shaders.PixelPrograms[58 + shaderClass]);
    }
    float rows[40];
    BuildMaterialConstants(m, false, rows);
    rows[3] *= alpha;
    SetPixelShaderConstantEntry(device, ModelPass.RsoDiffColors, rows, 10);
    // These rows were uploaded without updating the remembered material. Forgetting it forces the
    // next part to send its own colours.
    ModelPass.ColoursMaterial = nullptr;
    ApplyBlendClass(AdjustedTransparencyMode(m.MatClass[2], shaderClass, alpha));
    if (!ModelPass.AmbientSet) {
        SetAmbientConstants(Lighting.AmbLObj);
        ModelPass.AmbientSet = true;
    }
    device->DrawIndexed(0, 0, static_cast<uint32_t>(set->triangleCount), 0,
                        static_cast<uint32_t>(set->vertexCount));
    WorldCounters.TriangleCounter += set->triangleCount;
}

// Prepares one model whose parts serve as flame shapes. On false nothing has been changed and
// DrawFlame must not be relied on, as FlameModel does not name this model.
bool BeginFlamePass(const RenderView& view, int32_t flameModel) {
    RenderDevice* device = CurrentRenderDevice;
    Model* model = ModelAt(flameModel);
    if (device == nullptr || model == nullptr || model->indexBuffer == nullptr ||
        model->vertexBuffer == nullptr)
        return false;
    if (model->drawStateCache == -1) CheckModelForDrawing(*model);
    LookUpConstants();
    ModelPass.View = &view;
    ModelPass.FlameModel = flameModel;
    ModelPass.BlendClassCache = -1;
    ModelPass.ShaderClassCache = -1;
    ModelPass.ColoursMaterial = nullptr;
    device->SetIndexBuffer(model->indexBuffer);
    device->SetStreamSource(0, model->vertexBuffer, kModelStride);
    device->SetVertexShader(Shaders.VertexPrograms[32]);
    device->SetVertexDeclaration(Shaders.VertexLayouts[7]);
    device->SetPixelShader(Shaders.PixelPrograms[47]);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetVertexConstant("FlameColor", white, 1);
    const float cameraPos[4] = {view.position[0], view.position[1], view.position[2], 1.0f};
    SetVertexConstant("CameraPos", cameraPos, 1);
    TextureBase* texture = model->materials.empty() ? nullptr : model->materials[0].textures[0];
    device->SetTexture(0, texture != nullptr ? texture : StdTextures.SolidWhiteTexture);
    // Flames add their light to the picture and test depth without writing it, so the order among
    // them does not matter.
    device->SetBlendState(SharedStates.BlendAdditive);
    device->SetDepthStencilState(SharedStates.DepthTest);
    return true;
}

void DrawFlame(const float orientation[9], float x, float y, float z, int32_t part, float width,
               float length) {
    RenderDevice* device = CurrentRenderDevice;
    const Model* model = ModelAt(ModelPass.FlameModel);
    if (device == nullptr || model == nullptr || ModelPass.View == nullptr || ModelPass.View->shadowView)
        return;
    // The part number comes from the caller and is checked here; the part's contents were checked
    // in BeginFlamePass.
    if (part < 0 || static_cast<size_t>(part) >= model->parts.size()) return;
    const ModelPart& mesh = model->parts[static_cast<size_t>(part)];
    if (mesh.triangleCount <= 0) return;
    const RenderView& view = *ModelPass.View;
    const float position[3] = {x, y, z};
    // The model's radius is stretched by the larger of the two scales, so a long thin flame is not
    // cut off while its tip is in view.
    if (FrustumDistance(view, position) < -model->radius * std::max(width, length)) return;
    if (DistanceSquared(position, view.position) > kFarLimit * kFarLimit) return;
    float world[16] = {};
    float rotation[16] = {};
    // The third axis is the flame's length and the other two its width: width 0.5 and length 2
    // give a flame half as thick and twice as long.
    const float scales[3] = {width, width, length};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Kept without the scales and passed on separately, so the direction constants are not
            // stretched along with the flame.
            rotation[r * 4 + c] = orientation[r * 3 + c];
            world[r * 4 + c] = orientation[r * 3 + c] * scales[r];
        }
    }
    rotation[15] = 1.0f;
    world[12] = x;
    world[13] = y;
    world[14] = z;
    world[15] = 1.0f;
    SetNodeConstants(world, rotation, view.position);
    DrawPart(mesh);
}

void EndFlamePass() {
    // Clearing the view and the model number ends the pass: a later DrawFlame finds no view and
    // returns.
    ModelPass.View = nullptr;
    ModelPass.FlameModel = -1;
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    device->SetIndexBuffer(nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetTexture(0, nullptr);
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
}

}  // namespace bm
