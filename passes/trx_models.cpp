/*
 * Chooses a level of detail for placed .trx models and draws the chosen instances. SelectTrxLod
 * culls an instance and maps its distance to a level; the caller packs level and model into the
 * sort keys of SceneItems.Trx. DrawTrxInstances walks that sorted list, writes one transform per
 * entry into the shared block and notes where each run of equal level and model begins.
 * DrawTrxBatch then draws one run, using the caches in ModelPass to skip state that is already
 * set. The runs are contiguous only because the list is sorted, so sorting has to come first.
 */
#include "passes/trx_models.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "gfx/render_device.h"
#include "passes/model_pass.h"
#include "passes/scene_items.h"
#include "passes/world_pass_state.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/screen_view.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "world/light_params.h"
#include "world/model_trees.h"
#include "world/scenario.h"

namespace bm {
namespace {

constexpr float kTrxFarLimit = 15360.0f;
// Bytes per vertex of list 0 (vertexBuffer) and list 1 (leafBuffer). The bounds check and the
// stream set-up both use it, so it must match the vertex layouts.
constexpr uint32_t kStride[2] = {40, 48};

const TrxTreeModel* TrxModelAt(int32_t model) {
    if (model < 0 || model >= kTrxModelLimit) return nullptr;
    return TrxTreeModels.slots[model];
}

// A part (mesh record) that lies inside its model's buffers.
bool PartFits(const TrxTreeModel& m, int list, const TrxPart& part) {
    const IndexBuffer* indices = m.indexBuffer;
    const VertexBuffer* vertices = list == 0 ? m.vertexBuffer : m.leafBuffer;
    if (indices == nullptr || vertices == nullptr) return false;
    // Indices are 16 bits wide, so bytes / 2 is their number. The sums below are made in 64 bits,
    // as a bad record could overflow 32.
    const int64_t indexCount = indices->size() / 2;
    const int64_t vertexCount = vertices->size() / kStride[list];
    return part.firstIndex >= 0 && part.triangleCount >= 0 &&
           int64_t{part.firstIndex} + 3 * int64_t{part.triangleCount} <= indexCount &&
           part.firstVertex >= 0 && part.vertexCount >= 0 &&
           int64_t{part.firstVertex} + part.vertexCount <= vertexCount && part.material >= 0 &&
           static_cast<size_t>(part.material) < m.materials.size();
}

// Logs a model's refused parts once per loaded model.
void LogRefusedPart(const TrxTreeModel* m, int32_t model) {
    // Holds the model last reported for each slot. The pointer is only compared, so a different
    // model loaded into the slot is reported anew. The index must already be within
    // kTrxModelLimit.
    static const TrxTreeModel* logged[kTrxModelLimit] = {};
    if (logged[model] == m) return;
    logged[model] = m;
    LogLine("Trx models: a part of model %i lies outside its buffers and is not drawn\n", model);
}

}  // namespace

void TrxInstanceRecord(const float q[4], const float position[3], float scale, float out[12]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Expects a unit quaternion; another length would distort the axes. A quarter turn about z (z
    // = w = 0.7071) gives the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
    const float rows[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
        {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
        {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i) {
        out[i * 4 + 0] = rows[i][0] * scale;
        out[i * 4 + 1] = rows[i][1] * scale;
        out[i * 4 + 2] = rows[i][2] * scale;
        out[i * 4 + 3] = position[i];
    }
}

int32_t SelectTrxLod(const RenderView& view, const float r[9], int32_t model, float x, float y, float z,
                     float scale) {
    const TrxTreeModel* m = TrxModelAt(model);
    if (m == nullptr) return -1;
    const float k = m->scale * scale;
    const float* p = m->values;
    // The sphere's centre, rotated and scaled by the same rows as in TrxInstanceRecord, relative
    // to the camera. If the two ever differed, culling would not match what is drawn.
    const float c[3] = {(r[0] * p[0] + r[1] * p[1] + r[2] * p[2]) * k + x - view.position[0],
                        (r[3] * p[0] + r[4] * p[1] + r[5] * p[2]) * k + y - view.position[1],
                        (r[6] * p[0] + r[7] * p[1] + r[8] * p[2]) * k + z - view.position[2]};
    const float radius = m->radius * k;
    const float* f = view.frustum;
    auto dot = [&](int slot, const float v[3]) {
        return f[slot] * v[0] + f[slot + 1] * v[1] + f[slot + 2] * v[2];
    };
    if (!view.shadowView) {
        // These planes pass through the camera, so the dot product is the signed distance to the
        // plane. The instance goes only when its whole sphere is outside: with radius 10, -8 stays
        // and -12 is culled.
        for (int slot : {kFrustumForward, kFrustumLeft, kFrustumRight, kFrustumTop, kFrustumBottom}) {
            if (dot(slot, c) < -radius) return -1;
        }
    } else {
        // The shadow view is a box, so the centre is taken relative to the frustum's origin and
        // each side plane lies half an extent away. With a half width of 100 and radius 10, a dot
        // product of -105 stays and -111 is culled.
        const float v[3] = {view.position[0] - view.frustumOrigin[0] + c[0],
                            view.position[1] - view.frustumOrigin[1] + c[1],
                            view.position[2] - view.frustumOrigin[2] + c[2]};
        const float halfWidth = view.horizontalExtent * 0.5f;
        const float halfHeight = view.verticalExtent * 0.5f;
        if (dot(kFrustumLeft, v) + halfWidth < -radius || dot(kFrustumRight, v) + halfWidth < -radius ||
            dot(kFrustumTop, v) + halfHeight < -radius || dot(kFrustumBottom, v) + halfHeight < -radius)
            return -1;
    }
    // Measured from view.position in shadow views too. Squared distances avoid the root and order
    // the same way.
    const float d2 = LengthSquared(LoadVec3(c));
    if (d2 > kTrxFarLimit * kTrxFarLimit) return -1;
    // The comparisons are strict: exactly 1,500 units is still band 0, 1,501 is band 1 and 4,001
    // is band 2.
    const int band = d2 > 4000.0f * 4000.0f ? 2 : d2 > 1500.0f * 1500.0f ? 1 : 0;
    const int32_t lod = m->effectiveLevel[band];
    return lod >= 0 && lod < kTrxDetailLevels ? lod : -1;
}

void DrawTrxInstances(const RenderView& view, int32_t n) {
    n = std::clamp(n, 0, SceneItems.TrxCount);
    // May grant fewer records than asked for; the entries past the granted number are left out and
    // counted as dropped.
    const int32_t granted = LockInstanceTransforms(n);
    if (granted <= 0) {
        WorldCounters.TrxDropped += n;
        return;
    }
    WorldCounters.TrxCounter += n;
    WorldCounters.TrxDropped += n - granted;

    struct Bucket {
        int32_t first;
        int32_t count;
    };
    // One run per level and model, all empty at first. A run is just a start and a length, which
    // works because equal pairs are neighbours in the sorted list.
    Bucket buckets[kTrxDetailLevels][kTrxModelLimit] = {};
    float* block = DynamicBuffers.InstanceTransformWrite;
    const ScenarioState& s = Scenario;
    int32_t written = 0;
    for (int32_t k = 0; k < granted; ++k) {
        const KeyPair& e = SceneItems.Trx[k];
        // The model is in bits 16 to 23 and the level from bit 25 up: key 0x02050000 is model 5 at
        // level 1. A negative key gives a negative level and is skipped below.
        const int32_t model = (e.key >> 16) & 0xFF;
        const int32_t lod = e.key >> 25;
        const TrxTreeModel* m = TrxModelAt(model);
        // A skipped entry does not advance written, so the records stay dense and no run has a
        // gap.
        if (m == nullptr || lod < 0 || lod >= kTrxDetailLevels || e.value >= s.SceneObjects.size()) continue;
        const SceneObject& o = s.SceneObjects[e.value];
        TrxInstanceRecord(o.orientation, o.position, m->scale * o.scale,
                          block + static_cast<size_t>(written) * 12);
        Bucket& b = buckets[lod][model];
        if (b.count == 0) b.first = written;
        ++b.count;
        ++written;
    }
    // Set before the draws, because DrawTrxBatch refuses a run that ends beyond this count.
    DynamicBuffers.InstanceBatch.count = written;
    for (int32_t lod = 0; lod < kTrxDetailLevels; ++lod) {
        for (int32_t model = 0; model < kTrxModelLimit; ++model) {
            const Bucket& b = buckets[lod][model];
            if (b.count > 0) DrawTrxBatch(view, model, lod, b.first, b.count);
        }
    }
}

void DrawTrxBatch(const RenderView& view, int32_t model, int32_t lod, int32_t first, int32_t count) {
    const TrxTreeModel* m = TrxModelAt(model);
    RenderDevice* device = CurrentRenderDevice;
    if (m == nullptr || device == nullptr || lod < 0 || lod >= kTrxDetailLevels || count <= 0) return;
    const float* block = DynamicBuffers.InstanceTransformWrite;
    if (block == nullptr || first < 0 || first + count > DynamicBuffers.InstanceBatch.count) return;
    const bool shadow = view.shadowView;

    SetVertexShaderConstantEntry(device, ModelPass.ViewProjMtx, FrameMatrices.ViewProjTransposed, 4);
    float camZ[4];
    if (shadow) {
        camZ[0] = -SunDirection[0];
        camZ[1] = -SunDirection[1];
        camZ[2] = -SunDirection[2];
    } else {
        // Takes the third column of the orientation. With an identity orientation and the camera
        // at (10, 0, 0) the result is (-10, 0, 100).
        for (int i = 0; i < 3; ++i)
            camZ[i] = 100.0f * view.orientation[i * 3 + 2] - view.position[i];
    }
    camZ[3] = 1.0f;
    SetVertexShaderConstantEntry(device, ModelPass.CamZMinusCam, camZ, 1);
    // Both part lists index into this one buffer; only the vertex stream changes between them.
    device->SetIndexBuffer(m->indexBuffer);

    for (int list = 0; list < 2; ++list) {
        const int32_t range = m->levelRecord[lod][list];
        if (range < 0 || static_cast<size_t>(range) >= m->levels[list].size()) continue;
        VertexBuffer* vertices = list == 0 ? m->vertexBuffer : m->leafBuffer;
        if (vertices == nullptr) continue;
        device->SetStreamSource(0, vertices, kStride[list]);
        if (list == 0) {
            device->SetVertexDeclaration(Shaders.VertexLayouts[shadow ? 19 : 18]);
            // The shadow program follows the cached blend class, because the mode test further
            // down changes it only when the class changes. A batch that starts with class 4
            // already cached would otherwise keep program 26.
            device->SetVertexShader(
                Shaders.VertexPrograms[shadow ? (ModelPass.BlendClassCache == 4 ? 27 : 26) : 24]);
        } else {
            device->SetVertexDeclaration(Shaders.VertexLayouts[shadow ? 21 : 20]);
            device->SetVertexShader(Shaders.VertexPrograms[shadow ? 28 : 25]);
        }
        const TrxLevelRecord& record = m->levels[list][static_cast<size_t>(range)];
        const auto& parts = m->parts[list];
        // The run is cut to the parts that exist, again in 64 bits so that the sum cannot
        // overflow.
        const int64_t end = std::min<int64_t>(int64_t{record.firstPart} + record.partCount,
                                              static_cast<int64_t>(parts.size()));
        for (int64_t p = std::max<int64_t>(record.firstPart, 0); p < end; ++p) {
            const TrxPart& part = parts[static_cast<size_t>(p)];
            if (!PartFits(*m, list, part)) {
                LogRefusedPart(m, model);
                continue;
            }
            const Material& mat = m->materials[static_cast<size_t>(part.material)];
            const int32_t mode = mat.MatClass[2];
            // Only blend classes 0 and 4 are drawn here.
            if (mode != 0 && mode != 4) continue;
            const int32_t shaderClass = list == 0 ? mat.MatClass[1] : kTrxShaderClass;
            for (uint32_t t = 0; t < 3; ++t) {
                TextureBase* texture = mat.textures[t];
                // An empty slot still gets a texture, so that nothing is left bound from the
                // previous part: the tint texture in slot 1, white in 0 and 2.
                if (texture == nullptr)
                    texture = t == 1 ? StdTextures.SolidTintTexture : StdTextures.SolidWhiteTexture;
                device->SetTexture(t, texture);
            }
            // Keeps the sum 58 + shaderClass below at 65 or less for list 0; list 1 has class 100
            // and takes program 42 instead.
            if (list == 0 && shaderClass >= 8) continue;
            if (!shadow) {
                if (shaderClass != ModelPass.ShaderClassCache) {
                    ModelPass.ShaderClassCache = shaderClass;
                    device->SetPixelShader(
                        Shaders.PixelPrograms[shaderClass == kTrxShaderClass ? 42 : 58 + shaderClass]);
                }
                float rows[40];
                BuildMaterialConstants(mat, false, rows);
                SetPixelShaderConstantEntry(device, ModelPass.RsoDiffColors, rows, 10);
                // The colour registers now hold this part's constants, so the material remembered
                // for them no longer applies.
                ModelPass.ColoursMaterial = nullptr;
            }
            if (mode != ModelPass.BlendClassCache) {
                if (shadow) {
                    ModelPass.BlendClassCache = mode;
                    // List 1 keeps program 28 for both classes, so only list 0 changes its vertex
                    // program here.
                    if (list == 0) device->SetVertexShader(Shaders.VertexPrograms[mode == 4 ? 27 : 26]);
                    device->SetPixelShader(Shaders.PixelPrograms[mode == 4 ? 35 : 34]);
                    device->SetBlendState(SharedStates.BlendOpaque);
                    device->SetDepthStencilState(SharedStates.DepthTestWrite);
                } else {
                    ApplyBlendClass(mode);
                }
            }
            // The ambient pair is the same for each part, so it is uploaded once and the flag
            // cleared; it goes up again only after the flag is raised. A colour of 0.5 at level
            // 0.8 with a boost of 0.1 gives 0.5.
            if (ModelPass.AmbientSet) {
                const LightingValues& l = Lighting;
                const float level = l.AmbLTrx;
                const float* boost = ModelPass.AmbientBoost;
                const float low[4] = {l.AmbObLR * level + boost[0], l.AmbObLG * level + boost[1],
                                      l.AmbObLB * level + boost[2], level};
                const float high[4] = {l.AmbObHR * level + boost[0], l.AmbObHG * level + boost[1],
                                       l.AmbObHB * level + boost[2], level};
                SetPixelShaderConstantEntry(device, ModelPass.AmbObjL, low, 1);
                SetPixelShaderConstantEntry(device, ModelPass.AmbObjH, high, 1);
                ModelPass.AmbientSet = false;
            }
            // Only the transform, three registers of four floats, changes between instances;
            // everything set above holds for the whole run.
            for (int32_t k = 0; k < count; ++k) {
                SetVertexShaderConstantEntry(device, ModelPass.InstWorld,
                                             block + static_cast<size_t>(first + k) * 12, 3);
                device->DrawIndexed(
                    0, static_cast<uint32_t>(part.firstIndex), static_cast<uint32_t>(part.triangleCount),
                    static_cast<uint32_t>(part.firstVertex), static_cast<uint32_t>(part.vertexCount));
            }
            WorldCounters.TriangleCounter += part.triangleCount * count;
        }
    }
}

}  // namespace bm
