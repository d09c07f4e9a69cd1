/*
 * Draws the world for one view: a normal, mirror, map or environment-cube view, or a shadow
 * cascade. RenderWorld fixes the view range and culling planes, gathers the grid cells in sight,
 * turns them into a sorted list of triangle ranges, and draws level, objects, water and
 * transparent items in that order. The cell and range lists are shared globals rebuilt for each
 * view, so a draw function must run after the collecting steps of its own view.
 * PrepareWorldRendering has to hand over the level before any of its geometry appears.
 */
#include "passes/world_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/cube_maps.h"
#include "gfx/render_device.h"
#include "passes/car_pass.h"
#include "passes/driving_line.h"
#include "passes/explosion_debris_pass.h"
#include "passes/flare_pass.h"
#include "passes/grass_draw.h"
#include "passes/model_pass.h"
#include "passes/rotor_disc.h"
#include "passes/scene_items.h"
#include "passes/shadow_cascades.h"
#include "passes/skid_pass.h"
#include "passes/sky_ball.h"
#include "passes/trx_models.h"
#include "passes/uv_anims.h"
#include "passes/world_level.h"
#include "passes/world_pass_state.h"
#include "platform/config.h"
#include "platform/math3d.h"
#include "platform/strings.h"
#include "platform/vec3.h"
#include "race/race_info.h"
#include "render/screen_view.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "roads/road_state.h"
#include "world/light_params.h"
#include "world/path_objects.h"
#include "world/race_environment.h"
#include "world/scenario.h"
#include "world/static_shadow_geometry.h"

namespace bm {

float DecalDepthBias = kDecalDepthBias;
// The two lists belong together: a range entry holds the number of a visible entry, whose world
// offset is looked up here. Rebuilding this list without the other leaves those numbers pointing
// at the wrong offsets.
VisibleChunkList VisibleChunks;
RangeList TriangleRanges;

namespace {

constexpr float kChunkSize = 1024.0f;

// Decides who draws the solid shadow casters. CollectTriangleRanges and RenderWorld must both
// follow this answer, or those casters would be drawn twice or not at all.
bool HasShadowGrid() {
    const ShadowGeometry& g = Scenario.ShadowGeo;
    return g.gridWidth > 0 && g.gridHeight > 0 && !g.cells.empty() && g.indexBuffer != nullptr;
}

// The position of a group in the range order: opaque, alpha-tested, decal,
// water.
uint32_t GroupOrder(uint8_t group) {
    // The result goes into bits 28 and up of a signed sort key. The group value itself would not
    // fit: water's 8 shifted by 28 lands on the sign bit.
    switch (group) {
        case kGroupOpaque:
            return 0;
        case kGroupAlphaTested:
            return 1;
        case kGroupDecal:
            return 2;
        default:
            return 3;
    }
}

void DrawItems(const WorldPassContext& context, bool opaque) {
    if (opaque) {
        for (int32_t i = 0; i < context.itemCount; ++i)
            DrawSceneItem(context, i, 3);
    } else {
        // Transparent items run through the list backwards. Blending depends on the drawing order,
        // so a change to the order in which CollectSceneItems leaves the list affects this walk as
        // well.
        for (int32_t i = context.itemCount - 1; i >= 0; --i)
            DrawSceneItem(context, i, 8);
    }
}

// Collects and draws the solid objects of the view. The context keeps the collected items, and
// RenderWorld's later transparent pass walks the same list, so this must run first.
void OpaqueModelPass(WorldPassContext& context) {
    MarkPass("BeginObjectPass");
    BeginObjectPass(*context.view, context.inputs, false);
    // The mode is global state read outside this function; it goes back to 0 before the object
    // pass ends.
    ModelPass.ModelPassMode = 1;
    MarkPass("CollectSceneItems");
    CollectSceneItems(context);
    MarkPass("DrawSceneItems(opaque)");
    DrawItems(context, true);
    DrawExplosionDebris(context.inputs.Gravity);
    if (context.trxCount > 0) {
        MarkPass("DrawTrxInstances");
        DrawTrxInstances(*context.view, context.trxCount);
    }
    ModelPass.ModelPassMode = 0;
    MarkPass("EndObjectPass");
    EndObjectPass();
}

// Must follow the setting of ModelPass.AmbientBoost, because FrameLightingOf copies that value
// into the constants.
void SetFrameConstantsOfPass(const WorldPassContext& context) {
    MarkPass("SetFrameConstants");
    SetFrameConstants(*context.view, FrameLightingOf(context.inputs));
}

// A run of level triangles waiting to be drawn as one draw.
struct PendingBatch {
    // Ranges that follow each other in the index buffer under the same state are gathered here and
    // leave as one draw call. Whoever changes device state has to flush first, or the waiting
    // triangles would be drawn with the new state.
    bool pending = false;
    uint32_t start = 0;
    uint32_t triangles = 0;
    uint32_t vertices = 0;

    void Flush() {
        if (!pending) return;
        pending = false;
        CurrentRenderDevice->DrawIndexed(0, start, triangles, 0, vertices);
        WorldCounters.TriangleCounter += static_cast<int32_t>(triangles);
    }
};

// The walk of the range list shared by the normal and the shadow drawing.
// setState(range, material, groupChanged) applies the state of a range that
// needs a state change; it returns whether anything changed.
struct LevelWalk {
    // The value -1 matches no real group, buffer or material, so the first range binds everything.
    // The offset is different: it starts at zero without being sent, which is why both callers set
    // a zero world offset before the walk.
    int32_t group = -1;
    int32_t vertexBuffer = -1;
    float offset[2] = {0.0f, 0.0f};
    int32_t material = -1;
    PendingBatch batch;
};

void SetWorldOffset(const float offset[2]) {
    // The two offsets are x and z; they go into the first and third component, and the height
    // stays unchanged.
    const float row[4] = {offset[0], 0.0f, offset[1], 0.0f};
    SetVertexConstant("WorldOffset", row, 1);
}

void BindGroupStates(uint8_t group) {
    RenderDevice* device = CurrentRenderDevice;
    const SharedStateSet& s = SharedStates;
    switch (group) {
        case kGroupOpaque:
            device->SetDepthStencilState(s.DepthTestWrite);
            device->SetBlendState(s.BlendOpaque);
            break;
        case kGroupAlphaTested:
            device->SetDepthStencilState(s.DepthTestWrite);
            device->SetBlendState(s.BlendAlphaTest128);
            break;
        case kGroupDecal:
            device->SetDepthStencilState(s.DepthTest);
            device->SetBlendState(s.BlendAlpha);
            break;
        default:
            device->SetDepthStencilState(s.DepthTest);
            device->SetBlendState(s.BlendAlpha);
            break;
    }
    // Set for each group, so the bias of the decals does not carry over to the water.
    device->SetDepthBias(group == kGroupDecal ? DecalDepthBias : 0.0f);
}

// The material state of a normal view; lastIds and lastAnim are the
// identities of the constants last set.
struct MaterialCache {
    // Identities are unsigned 32-bit numbers. Held in 64 bits, the start value -1 differs from all
    // of them, even from 0xFFFFFFFF, so the first material sets its constants.
    int64_t uvModifier1 = -1;
    int64_t uvModifier2 = -1;
    int32_t uvAnim = -1;
};

// Binds programs, constants and textures of a material, skipping constants that are already set.
// The class indexes the table untested; this relies on invalid ranges having been left out of the
// list.
void BindMaterial(const LevelView::Material& m, MaterialCache& cache) {
    RenderDevice* device = CurrentRenderDevice;
    const MaterialClassInfo& info = kMaterialClasses[m.materialClass];
    device->SetVertexShader(Shaders.VertexPrograms[info.vertexProgram]);
    device->SetPixelShader(Shaders.PixelPrograms[info.pixelProgram]);
    // Identity, not content, decides: materials with the same number are taken to share the same
    // four values.
    if ((info.uvModifiers & 1u) != 0 && cache.uvModifier1 != int64_t{m.uvModifier1Id}) {
        SetPixelConstant("TexUVMod1", m.uvModifier1, 1);
        cache.uvModifier1 = m.uvModifier1Id;
    }
    if ((info.uvModifiers & 2u) != 0 && cache.uvModifier2 != int64_t{m.uvModifier2Id}) {
        SetPixelConstant("TexUVMod2", m.uvModifier2, 1);
        cache.uvModifier2 = m.uvModifier2Id;
    }
    // Compared by record number alone. That works because the cache lives for one
    // DrawLevelGeometry call, so matrices advanced between frames are sent again.
    if (m.uvAnim != cache.uvAnim) {
        const UvAnim& anim = Scenario.UvAnims[m.uvAnim];
        float rows[8];
        UvAnimMatrix(anim, 0, rows);
        SetVertexConstant("TexMat1", rows, 2);
        UvAnimMatrix(anim, 1, rows);
        SetVertexConstant("TexMat2", rows, 2);
        cache.uvAnim = m.uvAnim;
    }
    if (m.materialClass == kWaterMaterialClass) {
        device->SetTexture(0, StdTextures.WaterBumpTexture);
        device->SetSamplerState(10, SharedStates.SamplerPointClamp);
    } else {
        for (uint32_t k = 0; k < 4; ++k) {
            // A mask of 0x15 has bits 0, 2 and 4 set and binds textures 0, 1 and 2 to stages 0, 2
            // and 4.
            if ((info.textureMask & (1u << (2 * k))) != 0) device->SetTexture(2 * k, m.textures[k]);
        }
        device->SetTexture(10, nullptr);
    }
}

// The level walk of one group mask. bindMaterial(material, groupChanged)
// returns true when the material's state must be bound (a change).
template <typename MaterialKey, typename Bind>
void WalkRanges(uint32_t groupMask, bool shadow, MaterialKey&& materialKey, Bind&& bind) {
    // Walks the sorted range list once and draws the ranges whose group is in the mask. State is
    // compared from coarse to fine, group, vertex buffer, offset, then material, and each change
    // flushes the waiting batch before it touches the device. The caller supplies a material key
    // and a bind function, which is how the normal and the shadow drawing share this loop.
    const LevelView& level = WorldLevel;
    RenderDevice* device = CurrentRenderDevice;
    LevelWalk walk;
    bool decalSeen = false;
    for (int32_t i = 0; i < TriangleRanges.count; ++i) {
        const KeyPair& e = TriangleRanges.entries[static_cast<size_t>(i)];
        // The low bits name the range, the high bits the visible cell entry it came from; the same
        // range can occur several times with different entries.
        const uint32_t rangeIndex = e.value & kChunkIndexMask;
        const uint32_t entry = e.value >> kEntryShift;
        const LevelView::Range& r = level.ranges[rangeIndex];
        const LevelView::Material& m = level.materials[static_cast<size_t>(r.material)];
        if ((m.group & groupMask) == 0) continue;
        if (m.group != walk.group) {
            walk.batch.Flush();
            walk.group = m.group;
            // Forgetting the material forces a new bind after each group change.
            walk.material = -1;
            if (shadow) {
                device->SetDepthStencilState(SharedStates.DepthTestWrite);
                device->SetBlendState(SharedStates.BlendOpaque);
                device->SetDepthBias(0.0f);
            } else {
                BindGroupStates(m.group);
                decalSeen = decalSeen || m.group == kGroupDecal;
            }
        }
        if (r.vertexBuffer != walk.vertexBuffer) {
            walk.batch.Flush();
            walk.vertexBuffer = r.vertexBuffer;
            device->SetStreamSource(0, level.vertexBuffers[r.vertexBuffer], 40);
        }
        const float* offset = VisibleChunks.offsets[entry];
        // Cells inside the grid all have offset zero, so a flush for this reason comes up just
        // around repeated edge cells.
        if (std::fabs(offset[0] - walk.offset[0]) > 0.0f || std::fabs(offset[1] - walk.offset[1]) > 0.0f) {
            walk.batch.Flush();
            walk.offset[0] = offset[0];
            walk.offset[1] = offset[1];
            SetWorldOffset(walk.offset);
        }
        const int32_t key = materialKey(r.material, m);
        if (key != walk.material) {
            walk.batch.Flush();
            walk.material = key;
            bind(m);
        }
        // A batch of 10 triangles from index 300 ends at 330; a range starting there is appended,
        // another one starts a new batch. After any flush above, pending is false and a new batch
        // begins.
        if (walk.batch.pending && r.firstIndex == walk.batch.start + 3 * walk.batch.triangles) {
            walk.batch.triangles += r.triangleCount;
        } else {
            walk.batch.Flush();
            walk.batch = {true, r.firstIndex, r.triangleCount,
                          static_cast<uint32_t>(level.vertexCounts[r.vertexBuffer])};
        }
    }
    walk.batch.Flush();
    // The walk may end on decals, so their bias is taken back here for whatever is drawn next.
    if (decalSeen) device->SetDepthBias(0.0f);
}

void EmitDummyFlare(const DummyNode& d, float clock, const float camera[3], int32_t list) {
    const float phase = d.parameters[1];
    const float duty = d.parameters[2];
    const float* secondAxis = d.transform + 0;
    const float* axis = d.transform + 8;
    const float* p = d.transform + 12;
    float direction[3];
    switch (d.kind) {
        case 7:
            // Kind 7 shines steadily. Up to 0.5 the third parameter makes the flare face the
            // camera; above that it keeps the direction of its own axis.
            if (duty <= 0.5f) {
                StoreVec3(Normalised(LoadVec3(camera) - LoadVec3(p)), direction);
            } else {
                std::copy_n(axis, 3, direction);
            }
            break;
        case 8: {
            const float t = clock - phase;
            // Kind 8 blinks once per clock unit. With phase 0.5 and duty 0.3, clock 2.7 gives t =
            // 2.2, and the fraction 0.2 is below 0.3, so the lamp is lit.
            if (!(t - std::floor(t) < duty)) return;
            std::copy_n(axis, 3, direction);
            break;
        }
        case 9: {
            // Kind 9 rotates: the phase is an angle in degrees, and 12.56636 is two full turns per
            // clock unit. The direction sweeps the plane spanned by the two axes.
            const float angle = phase * 0.01745328f - clock * 12.56636f;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            for (int i = 0; i < 3; ++i)
                direction[i] = axis[i] * c + secondAxis[i] * s;
            break;
        }
        default:
            return;
    }
    AddLampFlare(p, direction, d.parameters[0], d.colour, list, camera);
}

}  // namespace

// ---- View range ------------------------------------------------------------------

void ViewRangeFor(const RenderView& view, int32_t viewDistLevel, int32_t viewCount, bool splitScreen,
                  bool city, bool denseFog, int32_t* range, int32_t* budget) {
    // Level 0 sees farthest. The range counts grid cells.
    static constexpr int32_t kRanges[3] = {15, 11, 8};
    static constexpr int32_t kBudgets[3] = {3000, 1500, 1000};
    const int32_t index = std::clamp(viewDistLevel, 0, 2);
    int32_t r = kRanges[index];
    int32_t b = kBudgets[index];
    // Cube faces and the map have fixed values and ignore the detail level, split screen, city and
    // fog.
    if (view.reduced) {
        r = 3;
        b = 400;
    } else if (view.map) {
        r = 15;
        b = 3000;
    } else {
        // Integer steps, so the order counts. At level 1, two split views give 11 x 4 / 6 = 7, the
        // city 7 x 2 / 3 = 4, and a mirror (4 + 2) / 4 = 1, which the lower limit raises to 2.
        if (splitScreen) r = r * (6 - std::clamp(viewCount, 1, 4)) / 6;
        if (city) {
            r = r * 2 / 3;
            if (index == 0) b = 1500;
        }
        if (view.mirrored) r = (r + 2) / 4;
        r = std::max(r, 2);
        if (denseFog) r = std::min(r, 5);
    }
    *range = std::min(r, kMaxViewRange);
    *budget = b;
}

// Lets a window of track segments, from 20 behind the car to 60 ahead, glide after the car. The
// window holds fractions and belongs to the caller, who must keep it from frame to frame.
void UpdateTrackWindow(float window[2], int32_t s, int32_t n, bool circuit, float dt) {
    if (n <= 0) return;
    int32_t targets[2] = {s - 20, s + 60};
    if (circuit) {
        for (int32_t& t : targets)
            t = ((t % n) + n) % n;
    } else {
        targets[0] = std::max(targets[0], 0);
        targets[1] = std::min(targets[1], n - 1);
    }
    // After one second 1 percent of the distance is left, whatever the frame rate, since the
    // factors of shorter frames multiply to the same value.
    const float k = std::pow(0.01f, dt);
    const auto nf = static_cast<float>(n);
    for (int i = 0; i < 2; ++i) {
        float value = window[i];
        const auto target = static_cast<float>(targets[i]);
        // On a circuit this takes the short way round: with 100 segments, value 95 and target 5,
        // the value becomes -5 and climbs to 5 across the start line.
        if (std::fabs(value - target) > nf * 0.5f) value += value > target ? -nf : nf;
        value = (value - target) * k + target;
        if (circuit) {
            value = std::fmod(value, nf);
            if (value < 0.0f) value += nf;
        } else {
            value = std::clamp(value, 0.0f, nf);
        }
        window[i] = value;
    }
}

void SetupViewRange(WorldPassContext& c, float* visibleDistance) {
    MarkPass("SetupViewRange");
    RenderView& view = *c.view;
    ViewRangeFor(view, Config.ViewDistLevel, c.inputs.ViewCount, RaceInfo.SplitScreen != 0,
                 EqualsNoCase(Scenario.ScenarioName, "Stadt"), RaceEnvironment.EnvDenseFogFlag, &c.viewRange,
                 &c.itemBudget);
    if (visibleDistance != nullptr) *visibleDistance = static_cast<float>(c.viewRange) * kChunkSize;
    // Start 0 and end -1 form an empty window, which stays if there is no track or no followed
    // car.
    c.trackStart = 0;
    c.trackEnd = -1;
    const TrackRoads& track = Roads().track;
    if (track.count > 0 && view.followedCar >= 0 && view.followedCar < kMaxCars) {
        const int32_t s = Roads().cars[static_cast<size_t>(view.followedCar)].trackPosition.segment;
        UpdateTrackWindow(view.trackWindow, s, track.count, track.closed, c.inputs.FrameTime);
        // Rounding outwards keeps partly covered segments in the window. On a circuit the start
        // can be larger than the end, for example 90 and 70, when the window spans the start line.
        c.trackStart = static_cast<int32_t>(std::floor(view.trackWindow[0]));
        c.trackEnd = static_cast<int32_t>(std::ceil(view.trackWindow[1]));
    }
}

// ---- Frustum and visible chunks ---------------------------------------------------

void BuildFrustumPlanes(WorldPassContext& c) {
    MarkPass("BuildFrustumPlanes");
    const RenderView& view = *c.view;
    std::copy_n(view.position, 3, c.camera);
    std::copy_n(view.frustumOrigin, 3, c.frustumOrigin);
    // Stores a plane with its inward normal reversed, so that a positive distance means outside;
    // extra moves it outwards. With normal (1, 0, 0), origin x = 100 and extra 50, a sphere is
    // outside when x is below 50 minus its radius.
    auto plane = [&](int index, int slot, float extra) {
        const float* n = view.frustum + slot;
        float* p = c.planes[index];
        p[0] = -n[0];
        p[1] = -n[1];
        p[2] = -n[2];
        p[3] = -(n[0] * c.frustumOrigin[0] + n[1] * c.frustumOrigin[1] + n[2] * c.frustumOrigin[2]) + extra;
    };
    if (!view.shadowView) {
        plane(0, kFrustumForward, 0.0f);
        plane(1, kFrustumLeft, 0.0f);
        plane(2, kFrustumRight, 0.0f);
        plane(3, kFrustumTop, 0.0f);
        plane(4, kFrustumBottom, 0.0f);
        c.planeCount = 5;
    } else {
        // A shadow view is a box: its side planes stand half the extent away from the origin. It
        // has no forward plane, so casters are not cut off along the light's direction.
        const float halfWidth = view.horizontalExtent * 0.5f;
        const float halfHeight = view.verticalExtent * 0.5f;
        plane(0, kFrustumLeft, halfWidth);
        plane(1, kFrustumRight, halfWidth);
        plane(2, kFrustumTop, halfHeight);
        plane(3, kFrustumBottom, halfHeight);
        c.planeCount = 4;
    }
}

void CollectVisibleChunks(const WorldPassContext& c) {
    MarkPass("CollectVisibleChunks");
    VisibleChunkList& list = VisibleChunks;
    list.count = 0;
    const LevelView& level = WorldLevel;
    const int32_t w = level.halfWidth;
    const int32_t h = level.halfDepth;
    // The count is already zero here, so the later steps find an empty list when no level is
    // loaded.
    if (!level.loaded || w <= 0 || h <= 0) return;
    // The grid is centred on the world origin: with 16 columns, camera x = -1500 gives
    // floor(-1.46) = -2 and column 6. The clamp keeps the sums below from overflowing for a camera
    // far out.
    const int32_t cx =
        std::clamp(SaturatingFloorToInt(c.camera[0] / kChunkSize), -(1 << 24), 1 << 24) + w / 2;
    const int32_t cz =
        std::clamp(SaturatingFloorToInt(c.camera[2] / kChunkSize), -(1 << 24), 1 << 24) + h / 2;
    const int32_t r = std::clamp(c.viewRange, 0, kMaxViewRange);
    // Normal views take a disc of cells around the camera; the doubled limit of the map fills
    // nearly the whole square.
    const int32_t limit = c.view->map ? 2 * r * r : r * r;
    for (int32_t z = cz - r; z <= cz + r; ++z) {
        for (int32_t x = cx - r; x <= cx + r; ++x) {
            const int32_t d = (x - cx) * (x - cx) + (z - cz) * (z - cz);
            if (d >= limit) continue;
            // Beyond the grid the nearest edge cell is repeated. With 16 columns, x = 18 uses
            // column 15 shifted by 3 x 1024 = 3072 units.
            const int32_t column = std::clamp(x, 0, w - 1);
            const int32_t row = std::clamp(z, 0, h - 1);
            const float offset[2] = {static_cast<float>(x - column) * kChunkSize,
                                     static_cast<float>(z - row) * kChunkSize};
            const auto index = static_cast<uint32_t>(column + w * row);
            const LevelView::Chunk& chunk = level.chunks[index];
            const float centre[3] = {chunk.centre[0] + offset[0], chunk.centre[1],
                                     chunk.centre[2] + offset[1]};
            bool outside = false;
            for (int p = 0; p < c.planeCount && !outside; ++p) {
                const float* q = c.planes[p];
                // The cell is dropped when its whole bounding sphere lies beyond one plane.
                outside = q[0] * centre[0] + q[1] * centre[1] + q[2] * centre[2] - q[3] > chunk.radius;
            }
            if (outside || list.count >= kMaxVisibleChunks) continue;
            const int32_t entry = list.count;
            // The squared distance is the sort key. The entry number travels in the value because
            // sorting moves the entries but leaves the offsets where they are.
            list.entries[entry] = {d, static_cast<uint32_t>(entry) << kEntryShift | index};
            list.offsets[entry][0] = offset[0];
            list.offsets[entry][1] = offset[1];
            ++list.count;
        }
    }
}

void CollectTriangleRanges(const WorldPassContext& c) {
    MarkPass("CollectTriangleRanges");
    RangeList& list = TriangleRanges;
    const LevelView& level = WorldLevel;
    list.count = 0;
    // Room for every range of every visible entry: edge chunks repeated
    // outside the grid bring their ranges once per repetition.
    size_t needed = 0;
    // An upper limit, since invalid and filtered ranges are counted too; the appending loop below
    // can therefore write without a bounds test.
    for (int32_t e = 0; e < VisibleChunks.count; ++e)
        needed +=
            static_cast<size_t>(level.chunks[VisibleChunks.entries[e].value & kChunkIndexMask].rangeCount);
    // The storage is not shrunk from view to view, so count, not the size, tells how much of it is
    // in use.
    if (list.entries.size() < needed) list.entries.resize(needed);
    const bool shadow = c.view->shadowView;
    // Bits of the groups: 15 takes all four, 3 the opaque and alpha-tested ones, 2 the
    // alpha-tested ones when the shadow grid supplies the solid casters.
    const uint32_t mask = shadow ? (HasShadowGrid() ? 2u : 3u) : 15u;
    for (int32_t e = 0; e < VisibleChunks.count; ++e) {
        const uint32_t value = VisibleChunks.entries[e].value;
        const uint32_t entry = value >> kEntryShift;
        const LevelView::Chunk& chunk = level.chunks[value & kChunkIndexMask];
        for (int32_t k = 0; k < chunk.rangeCount; ++k) {
            const auto rangeIndex = static_cast<uint32_t>(chunk.firstRange + k);
            const LevelView::Range& r = level.ranges[rangeIndex];
            if (!r.valid) continue;
            const LevelView::Material& m = level.materials[static_cast<size_t>(r.material)];
            if ((m.group & mask) == 0) continue;
            if (shadow && m.castsNoShadow) continue;
            // The key puts the group above the range number, for example 0x20000005 for decal
            // range 5. Sorting thus brings ranges that adjoin in the index buffer side by side,
            // which lets WalkRanges merge them.
            list.entries[static_cast<size_t>(list.count++)] = {
                static_cast<int32_t>(GroupOrder(m.group) << 28 | rangeIndex),
                rangeIndex | entry << kEntryShift};
        }
    }
    SortKeyPairs(list.entries.data(), list.count);
}

// ---- Pass set-up --------------------------------------------------------------------

void BeginWorldPass(const WorldPassContext& c) {
    // Sets the state that the draws of this view share. Stage 7 is left out of the sampler loops
    // and keeps the sampler it has.
    MarkPass("BeginWorldPass");
    RenderDevice* device = CurrentRenderDevice;
    RenderView& view = *c.view;
    const SharedStateSet& s = SharedStates;
    if (!view.shadowView) {
        const uint32_t colour = 0xFF000000u | (c.inputs.ClearColour & 0xFFFFFFu);
        device->ClearViewport(view.mirrored ? 5u : 3u, colour, 1.0f);
        // A cube face keeps its horizontal extent: with the square viewport
        // that gives the 90-degree view the six faces need to meet.
        UpdateProjection(view, ProjectionMatrix, view.reduced);
        for (uint32_t stage = 0; stage <= 9; ++stage) {
            if (stage != 7)
                device->SetSamplerState(stage, view.reduced ? s.SamplerTrilinearWrap : s.SamplerAnisoWrap);
        }
        // A mirrored image reverses the winding of triangles, so the other side has to be culled.
        device->SetRasterizerState(view.mirrored ? s.CullCw : s.CullCcw);
        device->SetTexture(9, EnvironmentCube);
    } else {
        for (uint32_t stage = 0; stage <= 9; ++stage) {
            if (stage != 7) device->SetSamplerState(stage, s.SamplerPointWrap);
        }
        device->SetRasterizerState(s.CullNone);
    }
    // The first value is e. A density of zero switches the distance fog off for the map.
    const float fog[4] = {2.7182817f, 0.0f, 0.0f, view.map ? 0.0f : RaceEnvironment.FogDensity};
    SetVertexConstant("RangeFog", fog, 1);
    float fogColour[4];
    ScenarioFogColour(fogColour);
    SetPixelConstant("FogColor", fogColour, 1);
    const LightingValues& l = Lighting;
    const float illum[4] = {l.IllumR * l.IllumCol, l.IllumG * l.IllumCol, l.IllumB * l.IllumCol, l.IllumCol};
    SetPixelConstant("IllumColor", illum, 1);
    const float* water = StdTextures.WaterAnimOffsets;
    const float waterAnim[4] = {water[0], water[1], water[2], water[2]};
    SetPixelConstant("WaterAnim", waterAnim, 1);
    const float n = view.projectionDistance;
    // Turns a depth value d into 1 / distance as d x first + second: d = 0 gives 1 / n and d = 1
    // gives 1 / 16384. A projection distance of zero would divide by zero and sends zeros instead.
    const float invDepth[4] = {n != 0.0f ? (n - 16384.0f) / (n * 16384.0f) : 0.0f,
                               n != 0.0f ? 1.0f / n : 0.0f, 0.0f, 0.0f};
    SetPixelConstant("InvDepthMAD", invDepth, 1);
}

// ---- Level geometry ------------------------------------------------------------------

void DrawLevelGeometry(uint32_t groupMask) {
    // Draws the groups of the mask from the current range list. It is called once for the solid
    // groups and decals and again for the water, each time with a new material cache.
    RenderDevice* device = CurrentRenderDevice;
    const LevelView& level = WorldLevel;
    if (!level.loaded || level.indexBuffer == nullptr) return;
    device->SetVertexDeclaration(Shaders.VertexLayouts[3]);
    device->SetIndexBuffer(level.indexBuffer);
    device->SetTexture(9, EnvironmentCube);
    const float zero[2] = {0.0f, 0.0f};
    SetWorldOffset(zero);
    MaterialCache cache;
    WalkRanges(
        groupMask, false, [](int32_t material, const LevelView::Material&) { return material; },
        [&](const LevelView::Material& m) { BindMaterial(m, cache); });
}

void DrawLevelGeometryShadow(uint32_t groupMask) {
    RenderDevice* device = CurrentRenderDevice;
    const LevelView& level = WorldLevel;
    if (!level.loaded || level.indexBuffer == nullptr) return;
    device->SetVertexDeclaration(Shaders.VertexLayouts[4]);
    device->SetIndexBuffer(level.indexBuffer);
    // Bound up front as the common state of the solid casters.
    device->SetVertexShader(Shaders.VertexPrograms[13]);
    device->SetPixelShader(Shaders.PixelPrograms[34]);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    device->SetBlendState(SharedStates.BlendOpaque);
    const float zero[2] = {0.0f, 0.0f};
    SetWorldOffset(zero);
    int64_t lastModifier = -1;
    // Group 1 shares one state: only its alpha-tested ranges are bound by
    // material.
    WalkRanges(
        groupMask, true,
        [](int32_t material, const LevelView::Material& m) {
            // One key for all opaque materials lets batches run on across material borders. It is
            // -2 because the walk starts at -1 and must still see a change at the first range.
            return m.group == kGroupOpaque ? -2 : material;
        },
        [&](const LevelView::Material& m) {
            const MaterialClassInfo& info = kShadowMaterialClasses[m.materialClass];
            device->SetVertexShader(Shaders.VertexPrograms[info.vertexProgram]);
            device->SetPixelShader(Shaders.PixelPrograms[info.pixelProgram]);
            if ((info.textureMask & 1u) != 0) device->SetTexture(0, m.textures[0]);
            if ((info.uvModifiers & 1u) != 0 && lastModifier != int64_t{m.uvModifier1Id}) {
                SetPixelConstant("TexUVMod1", m.uvModifier1, 1);
                lastModifier = m.uvModifier1Id;
            }
        });
}

void DrawShadowGeometryGrid(const WorldPassContext& c) {
    const ShadowGeometry& g = Scenario.ShadowGeo;
    RenderDevice* device = CurrentRenderDevice;
    if (!HasShadowGrid()) return;
    const int32_t cascade = std::clamp(c.view->shadowCascade, 0, kShadowCascadeCount - 1);
    // Read as lowest x, lowest z, highest x, highest z.
    const float* rect = ShadowPass.Cascades[cascade].gridBounds;
    const int32_t gx = g.gridWidth;
    const int32_t gz = g.gridHeight;
    auto cellOf = [](float v) {
        return std::clamp(SaturatingFloorToInt(v / kChunkSize), -(1 << 24), 1 << 24);
    };
    // One extra cell on each side catches geometry that reaches past its own cell; the test
    // against the cell's bounds sorts out the rest. With 20 columns and a left edge of -3000, x0
    // is -3 - 1 + 10 = 6.
    const int32_t x0 = std::max(cellOf(rect[0]) - 1 + gx / 2, 0);
    const int32_t x1 = std::min(cellOf(rect[2]) + 1 + gx / 2, gx - 1);
    const int32_t z0 = std::max(cellOf(rect[1]) - 1 + gz / 2, 0);
    const int32_t z1 = std::min(cellOf(rect[3]) + 1 + gz / 2, gz - 1);
    device->SetVertexDeclaration(Shaders.VertexLayouts[5]);
    device->SetVertexShader(Shaders.VertexPrograms[15]);
    device->SetPixelShader(Shaders.PixelPrograms[34]);
    device->SetIndexBuffer(g.indexBuffer);
    // An index takes two bytes.
    const uint64_t indexCount = g.indexBuffer->size() / 2;
    struct Pending {
        bool pending = false;
        uint32_t buffer = 0;
        uint32_t lowest = 0;
        uint32_t end = 0;  // one past the last vertex
        uint32_t start = 0;
        uint32_t triangles = 0;
    } batch;
    auto flush = [&] {
        if (!batch.pending) return;
        batch.pending = false;
        device->DrawIndexed(0, batch.start, batch.triangles, batch.lowest, batch.end - batch.lowest);
        WorldCounters.TriangleCounter += static_cast<int32_t>(batch.triangles);
    };
    for (int32_t z = z0; z <= z1; ++z) {
        for (int32_t x = x0; x <= x1; ++x) {
            const size_t index = static_cast<size_t>(x) + static_cast<size_t>(gx) * static_cast<size_t>(z);
            if (index >= g.cells.size()) continue;
            const ShadowCell& cell = g.cells[index];
            if (cell.triangleCount == 0) continue;
            if (!(rect[0] < cell.bounds[2] && rect[1] < cell.bounds[3] && rect[2] >= cell.bounds[0] &&
                  rect[3] >= cell.bounds[1]))
                continue;
            // Cells outside their buffers are not drawn.
            if (cell.buffer >= kMaxShadowBuffers || g.buffers[cell.buffer] == nullptr ||
                uint64_t{cell.firstVertex} + cell.vertexCount > g.vertexCounts[cell.buffer] ||
                uint64_t{cell.firstIndex} + 3ull * cell.triangleCount > indexCount)
                continue;
            // Cells merge like level ranges do, but the batch also tracks which vertices it uses,
            // because they are passed to the draw call.
            if (batch.pending && batch.buffer == cell.buffer &&
                cell.firstIndex == batch.start + 3 * batch.triangles) {
                batch.triangles += cell.triangleCount;
                batch.lowest = std::min(batch.lowest, cell.firstVertex);
                batch.end = cell.firstVertex + cell.vertexCount;
                continue;
            }
            // The waiting batch has to go out before the stream source changes to the new cell's
            // buffer.
            flush();
            device->SetStreamSource(0, g.buffers[cell.buffer], kShadowVertexSize);
            batch = {true,
                     cell.buffer,
                     cell.firstVertex,
                     cell.firstVertex + cell.vertexCount,
                     cell.firstIndex,
                     cell.triangleCount};
        }
    }
    flush();
}

void EmitChunkLightFlares(const WorldPassContext& c) {
    MarkPass("EmitChunkLightFlares");
    const LevelView& level = WorldLevel;
    const std::vector<DummyNode>& dummies = Scenario.Dummies;
    for (int32_t e = 0; e < VisibleChunks.count; ++e) {
        const uint32_t value = VisibleChunks.entries[e].value;
        const uint32_t entry = value >> kEntryShift;
        // A nonzero offset marks an edge cell repeated outside the grid; its lamps are left out,
        // so each lamp shines just at its real place.
        if (VisibleChunks.offsets[entry][0] != 0.0f || VisibleChunks.offsets[entry][1] != 0.0f) continue;
        const LevelView::Chunk& chunk = level.chunks[value & kChunkIndexMask];
        // The run is cut to the present size of the table here, because AssignWorldLevel copies it
        // unchecked.
        const int64_t end = std::min<int64_t>(int64_t{chunk.firstDummy} + chunk.dummyCount,
                                              static_cast<int64_t>(dummies.size()));
        for (int64_t d = chunk.firstDummy; d < end; ++d)
            EmitDummyFlare(dummies[static_cast<size_t>(d)], c.clock, c.camera, c.flareArgument);
    }
}

// ---- The pass -----------------------------------------------------------------------

void RenderWorld(RenderView& view, const WorldPassInputs& inputs, bool mainView, float* visibleDistance) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    float keptBoost[3];
    // The boost is global and changed for this view; the last line of the function puts the old
    // value back, so an early return added in between would leak it.
    std::copy_n(ModelPass.AmbientBoost, 3, keptBoost);
    const float boost = view.map ? (Scenario.ScenarioVariant == 2 ? 0.4f : 0.1f) : Lighting.AmbExtra;
    std::fill_n(ModelPass.AmbientBoost, 3, boost);
    // The side planes of a normal view pass through the camera. A shadow view keeps the origin it
    // was given.
    if (!view.shadowView) std::copy_n(view.position, 3, view.frustumOrigin);

    WorldPassContext c;
    c.view = &view;
    c.inputs = inputs;
    c.mainView = mainView;
    c.flareArgument = mainView ? 3 : -1;
    c.clock = WorldClock(c.inputs);
    if (!view.reduced && !view.map) {
        MarkPass("QueuePathObjects");
        QueuePathObjects(view);
    }

    // The order is fixed: the cells need the range and the planes, and the ranges need the cells.
    SetupViewRange(c, visibleDistance);
    BuildFrustumPlanes(c);
    CollectVisibleChunks(c);
    // Nearest chunk first, before the ranges are taken from the chunks.
    SortKeyPairs(VisibleChunks.entries, VisibleChunks.count);
    CollectTriangleRanges(c);
    BeginWorldPass(c);
    SetFrameConstantsOfPass(c);

    if (!view.shadowView) {
        MarkPass("DrawLevelGeometry(1,2,4)");
        // Water is held back until the solid objects are drawn, since it blends over what is
        // already in the picture.
        DrawLevelGeometry(kGroupOpaque | kGroupAlphaTested | kGroupDecal);
        if (!view.map) {
            MarkPass("DrawSkyBall");
            DrawSkyBall(view);
            if (!view.reduced && !view.mirrored) {
                MarkPass("DrawGrass");
                DrawGrass(view, c.inputs);
                DrawSkidMarks(!mainView, c.inputs);
                // Cars and trailers are submitted before OpaqueModelPass, which collects and draws
                // the objects.
                SubmitCarsForRender(view, c.inputs);
                DrawTrafficLightCones(c.inputs.Traffic, view, c.inputs);
                SubmitTrailersForRender();
                DrawDrivingLine(view, RaceOf(c.inputs), c.inputs.Cars);
            }
        }
        if (mainView && !view.map) EmitChunkLightFlares(c);
        OpaqueModelPass(c);
        // The object pass lies between the two level draws, so the frame constants are sent again
        // before the water.
        SetFrameConstantsOfPass(c);
        MarkPass("DrawLevelGeometry(8)");
        DrawLevelGeometry(kGroupWater);
        MarkPass("BeginObjectPass");
        BeginObjectPass(view, c.inputs, false);
        ModelPass.ModelPassMode = 2;
        MarkPass("DrawSceneItems(alpha)");
        // Transparent items come last and reuse the list that OpaqueModelPass collected.
        DrawItems(c, false);
        ModelPass.ModelPassMode = 0;
        MarkPass("EndObjectPass");
        EndObjectPass();
    } else {
        // Both branches match the group mask chosen in CollectTriangleRanges: with a grid, the
        // range list contains no opaque ranges.
        if (HasShadowGrid()) {
            MarkPass("DrawShadowGeometryGrid");
            DrawShadowGeometryGrid(c);
            MarkPass("DrawLevelGeometryShadow(2)");
            DrawLevelGeometryShadow(kGroupAlphaTested);
        } else {
            MarkPass("DrawLevelGeometryShadow(1,2)");
            DrawLevelGeometryShadow(kGroupOpaque | kGroupAlphaTested);
        }
        OpaqueModelPass(c);
    }
    std::copy_n(keptBoost, 3, ModelPass.AmbientBoost);
}

// ---- Hand-over -------------------------------------------------------------------------

void PrepareWorldRendering() {
    std::copy_n(Scenario.SunDirection, 3, SunDirection);
    // A refused level is logged and left out; the sky and the objects are
    // drawn all the same.
    static_cast<void>(AssignWorldLevel());
    CreateSkyBall();
}

// Has to run while the scenario still exists or at least before the next draw, as WorldLevel
// points into its buffers. Assigning a new RangeList also gives back its memory.
void ReleaseWorldRendering() {
    ClearWorldLevel();
    TriangleRanges = RangeList{};
    VisibleChunks.count = 0;
    ReleaseRotorDisc();
    ReleaseSkyBall();
}

// Takes a snapshot of the lighting values. The ambient boost is the one in force at the time of
// the call, so during RenderWorld it is the boost of that view.
FrameLighting FrameLightingOf(const WorldPassInputs& inputs) {
    const LightingValues& l = Lighting;
    FrameLighting f;
    f.SunLevel = l.SunLevel;
    f.SunColor[0] = l.SunColR;
    f.SunColor[1] = l.SunColG;
    f.SunColor[2] = l.SunColB;
    f.SkyColor1[0] = l.SkyCol1R;
    f.SkyColor1[1] = l.SkyCol1G;
    f.SkyColor1[2] = l.SkyCol1B;
    f.SkyColor2[0] = l.SkyCol2R;
    f.SkyColor2[1] = l.SkyCol2G;
    f.SkyColor2[2] = l.SkyCol2B;
    f.Exposure = l.Exposure;
    f.ExpLevel = l.ExpLevel;
    f.Contrast = l.Contrast;
    f.TexDeCol = l.TexDeCol;
    f.Bloom = l.Bloom;
    f.Sun = l.Sun;
    f.ExpoFin = l.ExpoFin;
    f.Compress = l.Compress;
    f.Mirror[0] = l.MirrorR;
    f.Mirror[1] = l.MirrorG;
    f.Mirror[2] = l.MirrorB;
    f.ColBlend = l.ColBlend;
    f.AmbLevel = l.AmbLevel;
    const int32_t* p = inputs.PictureOptions;
    ComputeFinalBright(p[0], p[1], p[2], p[3], f.FinalBright);
    std::copy_n(ModelPass.AmbientBoost, 3, f.AmbientBoost);
    return f;
}

// Fills in the scenario's colour masks and blend; the other fields keep their defaults.
PostEffectInputs ScenarioPostEffectInputs() {
    PostEffectInputs inputs;
    inputs.ColorMask = Scenario.ColorMaskTexture;
    inputs.ColorMaskMap = Scenario.ColorMaskMapTexture;
    inputs.ColBlend = Lighting.ColBlend;
    return inputs;
}

}  // namespace bm
