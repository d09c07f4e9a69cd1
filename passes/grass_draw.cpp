/*
 * Draws the grass of one camera view by streaming plants from the cell cache into a vertex buffer
 * and issuing one indexed draw per batch. DrawGrass gathers the cached cells that pass the frustum
 * test, sorts them by distance, reserves room for a full plant budget, copies the plants and then
 * walks the same cells again to draw them. Both walks use ForEachBatchInBudget with the same
 * arguments, so a batch has the same offset in the copy and in the draw. Grass.FillCount, counted
 * in plants, tells where the next call writes; it advances after the draws and returns to 0 when
 * the buffers swap.
 */
#include "passes/grass_draw.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "camera/render_view.h"
#include "gfx/render_device.h"
#include "passes/world_cars.h"
#include "passes/world_pass_state.h"
#include "platform/sorts.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "world/grass.h"
#include "world/light_params.h"
#include "world/planting_file.h"

namespace bm {
namespace {

constexpr int kGrassLayout = 26;
constexpr int kGrassVertexProgram = 30;
constexpr int kGrassPixelProgram = 44;
// Half the 512-unit edge of a grid cell: the step from a cell's corner to its centre and from the
// centre to its sides.
constexpr float kHalfCell = 256.0f;
constexpr float kPi = 3.14159265f;

// The cached cells around the camera that lie in the view's frustum: {key =
// squared horizontal distance as its bits, value = cache entry}.
int32_t CollectVisibleCells(const RenderView& view, IntKeyPair (&visible)[kGrassCacheSize]) {
    int64_t ci = 0;
    int64_t cj = 0;
    // Without a cell for the camera the list stays empty, and DrawGrass leaves before it touches a
    // buffer or the device.
    if (!GrassCameraCell(view, ci, cj)) return 0;
    const int64_t radius = GrassCellRadius(Grass.Range, 1.0f);
    const auto width = static_cast<int64_t>(Grass.GridWidth);
    const auto height = static_cast<int64_t>(Grass.GridHeight);
    const float* camera = view.position;
    int32_t count = 0;
    // The square around the camera cell is cut to the grid, so the index below stays inside the
    // cell arrays. With ci 1 and a radius of 3 the columns run from 0 to 4 instead of from -2.
    const int64_t jEnd = std::min(height - 1, cj + radius);
    const int64_t iEnd = std::min(width - 1, ci + radius);
    for (int64_t j = std::max<int64_t>(0, cj - radius); j <= jEnd; ++j) {
        for (int64_t i = std::max<int64_t>(0, ci - radius); i <= iEnd; ++i) {
            const auto cell = static_cast<size_t>(j * width + i);
            const int32_t state = Grass.CellStates[cell];
            // A state of 0 or more is the cell's index in Grass.Cache; a negative one has no entry
            // to read. The sign must be tested first, as the second test already uses the state as
            // an index.
            if (state < 0 || Grass.Cache[state].BatchCount <= 0) continue;
            const PlantCell& record = Planting.Cells[cell];
            // Cell centre relative to the camera. The grid is centred on the world's origin: with
            // a width of 64, column 32 spans x 0 to 512 and has its centre at 256.
            const float dx = static_cast<float>((i - width / 2) * 512) + kHalfCell - camera[0];
            const float dz = static_cast<float>((j - height / 2) * 512) + kHalfCell - camera[2];
            const float bottom = record.MinY - camera[1];
            // The box is raised by 100 units above the cell's MaxY, so a cell stays in the list
            // while just the space above its ground is in view.
            const float top = record.MaxY - camera[1] + 100.0f;
            bool outside = false;
            // The planes pass through the camera and the box is camera-relative, so no plane
            // offset is needed. For each plane the box corner farthest along the normal is tested:
            // if even that one is behind, the whole box is. A normal with x 0.7, for example,
            // picks dx + 256.
            for (int p = 0; p < 5 && !outside; ++p) {
                const float* n = view.frustum + 3 * p;
                const float x = n[0] >= 0.0f ? dx + kHalfCell : dx - kHalfCell;
                const float y = n[1] >= 0.0f ? top : bottom;
                const float z = n[2] >= 0.0f ? dz + kHalfCell : dz - kHalfCell;
                outside = n[0] * x + n[1] * y + n[2] * z < 0.0f;
            }
            // The count test guards the fixed array; a visible cell that finds it full is left
            // out.
            if (outside || count == kGrassCacheSize) continue;
            // The bits of non-negative floats, read as integers, sort in the same order as the
            // floats: 1.0 is 0x3F800000 and 4.0 is 0x40800000. The integer sort in DrawGrass
            // therefore puts the nearest cell first.
            visible[count++] = {std::bit_cast<int32_t>(dx * dx + dz * dz), state};
        }
    }
    return count;
}

// Step 3: the buffer and the part of it this call writes.
uint8_t* ReserveVertices(int32_t budget) {
    // Room is asked for the whole budget, since the number of plants that will be taken is not
    // known yet. With a capacity of 1000, a fill of 900 and a budget of 200, the other buffer
    // takes over and is written from its start.
    if (Grass.FillCount + budget > kGrassInstanceCapacity) {
        std::swap(Grass.CurrentBuffer, Grass.SpareBuffer);
        Grass.FillCount = 0;
        if (Grass.CurrentBuffer == nullptr) return nullptr;
        return static_cast<uint8_t*>(Grass.CurrentBuffer->Lock(kLockModeDiscard));
    }
    if (Grass.CurrentBuffer == nullptr) return nullptr;
    // A range lock behind the plants already written leaves those of earlier calls in place; a
    // discarding lock here would throw them away. FillCount and the budget are plants, so both are
    // turned into bytes.
    if (Grass.FillCount > 0) {
        return static_cast<uint8_t*>(
            Grass.CurrentBuffer->LockRange(static_cast<uint32_t>(Grass.FillCount) * kGrassPlantBytes,
                                           static_cast<uint32_t>(budget) * kGrassPlantBytes));
    }
    // Nothing in the buffer needs keeping at a fill of 0, so the whole of it is locked with
    // discard.
    return static_cast<uint8_t*>(Grass.CurrentBuffer->Lock(kLockModeDiscard));
}

// The plants of a batch as four vertices each, corners 0 to 3 (the corner
// is the vertex's last byte; it is written after the copy, so that no copy
// reads back a byte just stored).
void WritePlants(uint8_t* out, const GrassBatch& batch) {
    constexpr size_t kCornerByte = offsetof(GrassInstance, Extra) + 3;
    for (int32_t p = 0; p < batch.Count; ++p) {
        const GrassInstance& plant = batch.Instances[p];
        for (uint8_t corner = 0; corner < 4; ++corner) {
            // The four copies of a plant must fill exactly kGrassPlantBytes, because DrawGrass
            // places each batch by that size.
            std::memcpy(out, &plant, sizeof plant);
            out[kCornerByte] = corner;
            out += sizeof plant;
        }
    }
}

// Calls fn(batch, first plant) for every batch that fits the budget, in the
// order of the visible cells; returns the plants taken.
template <typename Fn>
int32_t ForEachBatchInBudget(const IntKeyPair* visible, int32_t count, int32_t budget, Fn&& fn) {
    // Counts the plants accepted so far, which is also the offset handed to fn. With a budget of
    // 100 and batches of 60, 50 and 30, the first goes to 0, the second is skipped, the third goes
    // to 60 and 90 is returned.
    int32_t k = 0;
    for (int32_t c = 0; c < count; ++c) {
        const GrassCacheEntry& entry = Grass.Cache[visible[c].value];
        for (int32_t b = 0; b < entry.BatchCount; ++b) {
            const GrassBatch& batch = entry.Batches[b];
            if (k + batch.Count > budget) continue;  // a smaller one later may still fit
            fn(batch, k);
            k += batch.Count;
        }
    }
    return k;
}

void SetCallConstants(const RenderView& view, const WorldPassCars* cars, float windTime) {
    SetVertexConstant("WorldViewProjMtx", FrameMatrices.ViewProjTransposed, 4);
    const float* p = view.position;
    const float* o = view.orientation;
    // The third column of the orientation is the view's forward axis; the first, used further
    // down, is its right axis.
    const float forward[4] = {o[2], o[5], o[8], 0.0f};
    const float cameraPos[4] = {p[0], p[1], p[2], 0.0f};
    const float ahead[4] = {100.0f * forward[0] - p[0], 100.0f * forward[1] - p[1],
                            100.0f * forward[2] - p[2], 0.0f};
    const float right[4] = {o[0], o[3], o[6], 0.0f};
    SetVertexConstant("CameraPos", cameraPos, 1);
    SetVertexConstant("CamZMinusCam", ahead, 1);
    SetVertexConstant("CameraDir", forward, 1);
    SetVertexConstant("CameraRight", right, 1);

    // The index is checked before the car table is read. A view that follows no valid car leaves
    // this empty, and GrassCarConstants then supplies the values that flatten nothing.
    std::optional<GrassCar> car;
    if (cars != nullptr && view.followedCar >= 0 && view.followedCar < kMaxCars)
        car.emplace((*cars)[view.followedCar]);
    float matrixInv[12];
    float clampVals[4];
    GrassCarConstants(car, matrixInv, clampVals);
    SetVertexConstant("CarMatrixInv", matrixInv, 3);
    SetVertexConstant("CarClampVals", clampVals, 1);
    float wind[64];
    GrassWindRows(windTime, wind);
    SetVertexConstant("WindOffs", wind, 16);

    const LightingValues& l = Lighting;
    // The colour is multiplied by its strength here, and the bare strength travels along in w.
    const float amb[4] = {l.GrsAmbR * l.GrassAmb, l.GrsAmbG * l.GrassAmb, l.GrsAmbB * l.GrassAmb, l.GrassAmb};
    const float sun[4] = {l.GrsSunR * l.GrassSun, l.GrsSunG * l.GrassSun, l.GrsSunB * l.GrassSun, l.GrassSun};
    SetPixelConstant("GrassAmb", amb, 1);
    SetPixelConstant("GrassSun", sun, 1);
}

// The corner byte written by WritePlants numbers these rows, so positions and texture coordinates
// must keep one order: bottom left, top left, top right, bottom right. A QuadWidth of 40 gives x
// from -20 to 20, with the foot of the quad at y 0.
void SetCornerConstants(const PlantTexSet& set) {
    const float w = set.QuadWidth * 0.5f;
    const float h = set.QuadHeight;
    const float corners[16] = {-w, 0.0f, 0.0f, 0.0f, -w, h,    0.0f, 0.0f,
                               w,  h,    0.0f, 0.0f, w,  0.0f, 0.0f, 0.0f};
    const float texCoords[16] = {
        set.TexLeft,  set.TexBottom, 0.0f, 0.0f, set.TexLeft,  set.TexTop,    0.0f, 0.0f,
        set.TexRight, set.TexTop,    0.0f, 0.0f, set.TexRight, set.TexBottom, 0.0f, 0.0f};
    SetVertexConstant("CornerRelPos", corners, 4);
    SetVertexConstant("CornerTexCoords", texCoords, 4);
}

}  // namespace

void GrassCarConstants(std::optional<GrassCar> car, float matrixInv[12], float clampVals[4]) {
    if (!car) {
        std::memset(matrixInv, 0, 12 * sizeof(float));
        // |q| - 0 times 0: no axis reaches into the box.
        clampVals[0] = clampVals[1] = clampVals[2] = clampVals[3] = 0.0f;
        return;
    }
    const CarMotion& motion = *car;
    const CarHandling& handling = *car;
    const float* r = motion.Rot;  // rows; the columns are the car's axes
    const float* box = handling.Bounds;
    // Centre of the bounding box in the car's own frame; the loop below turns it with the car and
    // adds the car's position to get it in world space.
    const float centre[3] = {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
    float world[3];
    for (int i = 0; i < 3; ++i)
        world[i] = r[i * 3] * centre[0] + r[i * 3 + 1] * centre[1] + r[i * 3 + 2] * centre[2] + motion.Pos[i];
    for (int k = 0; k < 3; ++k) {
        // A rotation's inverse is its transpose, so the columns of Rot become the rows of the
        // result. The fourth value subtracts the box centre, which makes that centre come out as
        // 0, 0, 0.
        const float axis[3] = {r[k], r[3 + k], r[6 + k]};
        matrixInv[k * 4] = axis[0];
        matrixInv[k * 4 + 1] = axis[1];
        matrixInv[k * 4 + 2] = axis[2];
        matrixInv[k * 4 + 3] = -(axis[0] * world[0] + axis[1] * world[1] + axis[2] * world[2]);
    }
    // Half sizes along the car's three axes plus a margin: a box from -80 to 80 on the first axis
    // gives 84.
    clampVals[0] = (box[3] - box[0]) * 0.5f + 4.0f;
    clampVals[1] = (box[4] - box[1]) * 0.5f + 10.0f;
    clampVals[2] = (box[5] - box[2]) * 0.5f + 2.0f;
    clampVals[3] = -0.2f;
}

void GrassWindRows(float t, float rows[64]) {
    // Sixteen steps of pi / 8 make one full turn, so the rows are evenly spread phases of one
    // circular sway. At t 0, row 0 is (0, 0.05) and row 4 is (0.05, 0).
    for (int i = 0; i < 16; ++i) {
        const float angle = t + static_cast<float>(i) * (kPi / 8.0f);
        rows[i * 4] = 0.05f * std::sin(angle);
        rows[i * 4 + 1] = 0.05f * std::cos(angle);
        rows[i * 4 + 2] = 0.0f;
        rows[i * 4 + 3] = 0.0f;
    }
}

float GrassWindTime(const ReplayState& replay, const RaceTimeState& raceTime) {
    return replay.ReplayPlaying != 0 ? replay.ReplayTime : raceTime.RaceTime;
}

void DrawGrass(const RenderView& view, const WorldPassInputs& inputs) {
    RenderDevice* device = CurrentRenderDevice;
    if (!Grass.SetUp || device == nullptr) return;
    const int32_t budget = Grass.InstanceBudget;
    // A budget larger than one buffer would not fit even after ReserveVertices swaps to an empty
    // one.
    if (budget <= 0 || budget > kGrassInstanceCapacity) return;
    IndexBuffer* quads = DynamicBuffers.QuadIndexBuffer;
    if (quads == nullptr) return;

    // 1 and 2. The visible cells, nearest first.
    IntKeyPair visible[kGrassCacheSize];
    const int32_t count = CollectVisibleCells(view, visible);
    if (count == 0) return;
    // Nearest first matters for the budget as well: when it runs short, the batches left out tend
    // to be the distant ones.
    if (count > 1) HeapSortByInt(visible, count);  // SortIdKeyPairs

    // 3 and 4. The plants into the ring.
    uint8_t* out = ReserveVertices(budget);
    if (out == nullptr) return;
    ForEachBatchInBudget(visible, count, budget, [out](const GrassBatch& batch, int32_t first) {
        WritePlants(out + static_cast<size_t>(first) * kGrassPlantBytes, batch);
    });
    // The copy has to be finished and unlocked before the draws below read the buffer.
    Grass.CurrentBuffer->Unlock();

    // 5. Programs, buffers and states.
    device->SetVertexDeclaration(Shaders.VertexLayouts[kGrassLayout]);
    device->SetVertexShader(Shaders.VertexPrograms[kGrassVertexProgram]);
    device->SetPixelShader(Shaders.PixelPrograms[kGrassPixelProgram]);
    device->SetStreamSource(0, Grass.CurrentBuffer, kGrassVertexStride);
    device->SetIndexBuffer(quads);
    device->SetBlendState(SharedStates.BlendAlphaTest128);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    device->SetSamplerState(0, SharedStates.SamplerBilinearClamp);

    // 6. The constants of the call.
    SetCallConstants(view, inputs.Cars, GrassWindTime(ReplayOf(inputs), RaceTimeOf(inputs)));

    // 7. One draw per batch.
    const int32_t fill = Grass.FillCount;
    const int32_t drawn =
        ForEachBatchInBudget(visible, count, budget, [device, fill](const GrassBatch& batch, int32_t first) {
            const PlantTexSet& set = Grass.TexSets[static_cast<size_t>(batch.Set)];
            device->SetTexture(0, set.Tex);
            SetCornerConstants(set);
            // Plant n owns vertices 4n to 4n + 3 and six indices from 6n. With a fill of 100, a
            // first plant of 20 and 10 plants, the draw starts at index 720 and covers 20
            // triangles over the 40 vertices from 480.
            const auto plant = static_cast<uint32_t>(fill + first);
            const auto plants = static_cast<uint32_t>(batch.Count);
            device->DrawIndexed(0, plant * 6, plants * 2, plant * 4, plants * 4);
        });

    // 8. The ring moves on; the buffers are let go.
    Grass.FillCount = fill + drawn;
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndexBuffer(nullptr);
}

}  // namespace bm
