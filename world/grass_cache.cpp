// The grass cell cache: at most 64 generated cells around the cameras,
// ranked every frame by their priority for the views.

#include <cmath>

#include "camera/render_view.h"
#include "platform/sorts.h"
#include "world/grass.h"
#include "world/planting_file.h"

namespace bm {
namespace {

constexpr float kUnrankedKey = 100000000.0f;
constexpr float kFarPriority = 512.0f;
// Grid coordinates of a camera beyond this are treated as this far out (the
// grid never reaches it; the bound keeps the conversion defined).
constexpr double kGridCoordinateLimit = 1e12;

// The grid coordinate of a camera coordinate: floor(v / 512) + floor(size
// / 2); false for a coordinate that is not a number.
bool CameraGridCoordinate(float v, uint32_t size, int64_t& out) {
    if (std::isnan(v)) return false;
    double cell = std::floor(static_cast<double>(v) / 512.0);
    if (cell > kGridCoordinateLimit) cell = kGridCoordinateLimit;
    if (cell < -kGridCoordinateLimit) cell = -kGridCoordinateLimit;
    out = static_cast<int64_t>(cell) + static_cast<int64_t>(size / 2);
    return true;
}

void EvictLast(int32_t& used) {
    GrassCacheEntry& last = Grass.Cache[used - 1];
    Grass.CellStates[static_cast<size_t>(last.Cell)] = kGrassCellUncached;
    FreeGrassBatches(last);
    last = GrassCacheEntry{};
    --used;
}

}  // namespace

bool GrassCameraCell(const RenderView& view, int64_t& i, int64_t& j) {
    return CameraGridCoordinate(view.position[0], Grass.GridWidth, i) &&
           CameraGridCoordinate(view.position[2], Grass.GridHeight, j);
}

int64_t GrassCellRadius(float range, float extra) {
    const double r = std::floor(static_cast<double>(range) / 512.0 + static_cast<double>(extra));
    if (!(r > -1.0)) return -1;
    return r > kGridCoordinateLimit ? static_cast<int64_t>(kGridCoordinateLimit) : static_cast<int64_t>(r);
}

void SortGrassCacheEntries(GrassCacheEntry* entries, int32_t count) {
    HeapSortBy(entries, count, [](const GrassCacheEntry& e) { return e.Key; });
}

float GrassCellPriority(uint32_t cell, const RenderView& view) {
    const uint32_t width = Grass.GridWidth;
    if (width == 0) return kUnrankedKey;
    const auto i = static_cast<int64_t>(cell % width);
    const auto j = static_cast<int64_t>(cell / width);
    const auto centreX = static_cast<float>((i - static_cast<int64_t>(width / 2)) * 512 + 256);
    const auto centreZ = static_cast<float>((j - static_cast<int64_t>(Grass.GridHeight / 2)) * 512 + 256);
    const float dx = centreX - view.position[0];
    const float dz = centreZ - view.position[2];
    const float forwardX = view.orientation[2];
    const float forwardZ = view.orientation[8];
    return 0.7f * std::sqrt(dx * dx + dz * dz) - 0.3f * (dx * forwardX + dz * forwardZ);
}

void CullPlanting(const RenderView* const* views, int32_t viewCount, float range) {
    if (!Grass.SetUp || views == nullptr || viewCount <= 0) return;
    // 1. The budget of one view and the range, for the drawing.
    Grass.InstanceBudget = kGrassInstanceCapacity / viewCount;
    Grass.Range = range;

    // 2. Every cached cell's key: its best priority over the views.
    int32_t used = 0;
    while (used < kGrassCacheSize && Grass.Cache[used].Cell >= 0)
        ++used;
    for (int32_t e = 0; e < used; ++e) {
        GrassCacheEntry& entry = Grass.Cache[e];
        entry.Key = kUnrankedKey;
        for (int32_t v = 0; v < viewCount; ++v) {
            const float p = GrassCellPriority(static_cast<uint32_t>(entry.Cell), *views[v]);
            if (p < entry.Key) entry.Key = p;
        }
    }

    // 3. Sorted by key, the states following.
    SortGrassCacheEntries(Grass.Cache, used);
    for (int32_t e = 0; e < used; ++e)
        Grass.CellStates[static_cast<size_t>(Grass.Cache[e].Cell)] = e;

    // 4. The uncached cells around each view: near ones as candidates (at
    // most 64 a view), the best far one remembered.
    const int64_t radius = GrassCellRadius(range, 2.0f);
    const auto width = static_cast<int64_t>(Grass.GridWidth);
    const auto height = static_cast<int64_t>(Grass.GridHeight);
    std::vector<FloatKeyPair>& candidates = Grass.Candidates;
    candidates.clear();
    candidates.reserve(static_cast<size_t>(viewCount) * kGrassCandidatesPerView);
    bool haveFar = false;
    FloatKeyPair far{0.0f, -1};
    for (int32_t v = 0; v < viewCount; ++v) {
        const RenderView& view = *views[v];
        int64_t ci = 0;
        int64_t cj = 0;
        if (!GrassCameraCell(view, ci, cj)) continue;
        int32_t taken = 0;
        const int64_t jEnd = std::min(height - 1, cj + radius);
        const int64_t iEnd = std::min(width - 1, ci + radius);
        for (int64_t j = std::max<int64_t>(0, cj - radius); j <= jEnd; ++j) {
            for (int64_t i = std::max<int64_t>(0, ci - radius); i <= iEnd; ++i) {
                const auto cell = static_cast<uint32_t>(j * width + i);
                if (Grass.CellStates[cell] != kGrassCellUncached) continue;
                const float p = GrassCellPriority(cell, view);
                if (p < kFarPriority) {
                    if (taken < kGrassCandidatesPerView) {
                        candidates.push_back({p, static_cast<int32_t>(cell)});
                        ++taken;
                    }
                } else if (!haveFar || p < far.key) {
                    far = {p, static_cast<int32_t>(cell)};
                    haveFar = true;
                }
            }
        }
    }

    // 5. Best first, each cell once; or the one far cell when nothing near
    // is missing.
    auto count = static_cast<int32_t>(candidates.size());
    if (count > 1) {
        HeapSortByFloat(candidates.data(), count);
        int32_t kept = 0;
        for (int32_t c = 0; c < count; ++c) {
            bool repeated = false;
            for (int32_t k = 0; k < kept && !repeated; ++k)
                repeated = candidates[k].value == candidates[c].value;
            if (!repeated) candidates[kept++] = candidates[c];
        }
        count = kept;
    } else if (count == 0 && haveFar) {
        candidates.push_back(far);
        count = 1;
    }

    // 6. Room: the worse of the last entry and the last candidate goes.
    while (used + count > kGrassCacheSize) {
        if (used == 0 || Grass.Cache[used - 1].Key <= candidates[count - 1].key) {
            --count;
        } else {
            EvictLast(used);
        }
    }

    // 7. The candidates merged in by key, each after the entries of an
    // equal key.
    int32_t e = used - 1;
    int32_t c = count - 1;
    for (int32_t out = used + count - 1; c >= 0; --out) {
        if (e >= 0 && Grass.Cache[e].Key > candidates[c].key) {
            Grass.Cache[out] = Grass.Cache[e--];
        } else {
            GrassCacheEntry entry;
            entry.Cell = candidates[c].value;
            entry.Key = candidates[c].key;
            Grass.Cache[out] = entry;
            --c;
        }
    }
    used += count;
    for (int32_t k = 0; k < used; ++k)
        Grass.CellStates[static_cast<size_t>(Grass.Cache[k].Cell)] = k;

    // 8. Every entry without plants is generated (again).
    for (int32_t k = 0; k < kGrassCacheSize && Grass.Cache[k].Cell >= 0; ++k) {
        if (Grass.Cache[k].BatchCount <= 0) GenerateGrassCell(Grass.Cache[k]);
    }
}

}  // namespace bm
