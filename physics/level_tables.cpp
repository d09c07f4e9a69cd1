#include "physics/level_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/collision_shape.h"
#include "physics/loose_props.h"
#include "platform/log.h"

namespace bm {
namespace {

// Larger grids than this are refused (their cell indices would not fit).
constexpr int32_t kMaxHalfExtent = 8192;
constexpr float kGridLimit = 1073741824.0f;  // 2^30

// The grid indices covered by [lo, hi] (units of one cell, before the
// offset), clamped into [0, count); false when the span lies outside.
bool Span(float lo, float hi, int32_t offset, int32_t count, int32_t& first, int32_t& last) {
    int32_t a, b;
    if (!GridFloor(lo, a) || !GridFloor(hi, b)) return false;
    a += offset;
    b += offset;
    if (b < 0 || a >= count) return false;
    first = std::max(a, 0);
    last = std::min(b, count - 1);
    return first <= last;
}

}  // namespace

LevelGeometry RaceLevel;

LevelGeometry::LevelGeometry() : sharedObjectBox_(std::make_unique<ConvexShape>()) {
    sharedObjectBox_->SetBox({1.0f, 1.0f, 1.0f});
}

LevelGeometry::~LevelGeometry() = default;

bool GridFloor(float v, int32_t& out) {
    if (std::isnan(v)) return false;
    const float clamped = std::fmin(std::fmax(v, -kGridLimit), kGridLimit);
    out = static_cast<int32_t>(std::floor(clamped));
    return true;
}

bool LevelGeometry::Assign(const LevelTables& tables) {
    Clear();
    const int32_t w = tables.ScenarioHalfWidth;
    const int32_t h = tables.ScenarioHalfDepth;
    if (w < 0 || h < 0 || w > kMaxHalfExtent || h > kMaxHalfExtent) return false;
    const uint64_t chunks = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    const uint64_t cells = 16u * chunks;
    if (tables.LevelChunks.size() < chunks || tables.LevelCellTable.size() / 4 < cells) return false;

    tables_ = tables;
    const size_t triangles = std::min(tables.LevelTriangles.size() / 3, tables.LevelTriangleNormals.size());
    triangleCount_ = static_cast<int32_t>(std::min<size_t>(triangles, INT32_MAX));

    // The surface of every range, from its material, texture and surface type.
    rangeSurfaces_.assign(tables.LevelTriangleRanges.size(), 0);
    for (size_t r = 0; r < tables.LevelTriangleRanges.size(); ++r) {
        const int16_t m = tables.LevelTriangleRanges[r].material;
        if (m < 0 || static_cast<size_t>(m) >= tables.LevelMaterials.size()) continue;
        const LevelMaterial& material = tables.LevelMaterials[static_cast<size_t>(m)];
        const int16_t texture = material.texture;
        if (texture < 0 || static_cast<size_t>(texture) >= tables.TextureSurfaceType.size()) continue;
        const int16_t surface = tables.TextureSurfaceType[static_cast<size_t>(texture)];
        if (surface < 0 || static_cast<size_t>(surface) >= tables.SurfaceTypes.size()) continue;
        uint8_t bits = kSurfaceFound;
        if (tables.SurfaceTypes[static_cast<size_t>(surface)].nonSolid == 0)
            bits |= kSurfaceSolid;
        else if ((material.materialClass & 0xFFF0u) == kFirstWaterMaterialClass)
            bits |= kSurfaceWater;
        const uint8_t flags = static_cast<size_t>(texture) < tables.TextureFlags.size()
                                  ? tables.TextureFlags[static_cast<size_t>(texture)]
                                  : 0;
        if ((flags & kTextureFlagKerb) != 0) bits |= kSurfaceKerb;
        if ((flags & kTextureFlagGuardRail) != 0) bits |= kSurfaceGuardRail;
        rangeSurfaces_[r] = bits;
    }
    loaded_ = true;
    BuildTriangleReach();
    return true;
}

// The box of each triangle over x and z, widened so that no triangle the
// gathering's touch test accepts (level_shape.cpp) falls outside it. That test
// accepts a triangle when a point of one of its edges lies within the radius
// (the box holds the edges, up to rounding), or when the foot P of the centre
// on the plane through the first corner along the triangle's normal n passes
// the three edge tests, each with a tolerance of 0.00001 on (P - S)·(e × n).
// P then lies in the triangle seen along n, grown at each edge by
// 0.00001/|e × n|; growing a triangle's edges by δ grows the triangle about
// its incentre by δ/ρ (ρ its inradius), which moves no point farther than
// δ·(longest edge)/ρ. Seen along n, the corners lie up to |(corner - first
// corner)·n| from the triangle itself. The foot is at most |n|·radius from
// the centre, which the walk allows for; a triangle whose normal is not
// within 0.1 % of unit length, whose corners are not all finite, or whose
// edges or inradius are too small for a useful box, keeps an unbounded one.
void LevelGeometry::BuildTriangleReach() {
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    triangleReach_.assign(static_cast<size_t>(triangleCount_),
                          TriangleReach{-kUnbounded, kUnbounded, -kUnbounded, kUnbounded});
    // The vertex array each triangle was met with; a triangle met with two
    // arrays keeps its unbounded box.
    std::vector<const float*> arrayOf(static_cast<size_t>(triangleCount_), nullptr);
    const float* const conflict = reinterpret_cast<const float*>(&arrayOf);
    auto measure = [&](const LevelTriangle& triangle) {
        const size_t t = static_cast<size_t>(triangle.index);
        if (arrayOf[t] == triangle.vertices || arrayOf[t] == conflict) return true;
        TriangleReach& box = triangleReach_[t];
        if (arrayOf[t] != nullptr) {
            arrayOf[t] = conflict;
            box = {-kUnbounded, kUnbounded, -kUnbounded, kUnbounded};
            return true;
        }
        arrayOf[t] = triangle.vertices;
        const Vec3 v[3] = {LevelVertex(triangle.vertices, triangle.indices[0]) * 0.1f,
                           LevelVertex(triangle.vertices, triangle.indices[1]) * 0.1f,
                           LevelVertex(triangle.vertices, triangle.indices[2]) * 0.1f};
        const Vec3& n = triangle.normal;
        const double nn = static_cast<double>(Dot(n, n));
        if (!(std::fabs(nn - 1.0) <= 0.001)) return true;
        double shortestCross = 1e30, longestEdge = 0.0, perimeter = 0.0, tilt = 0.0, extent = 0.0;
        Vec3 projected[3];
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(v[k].x) || !std::isfinite(v[k].y) || !std::isfinite(v[k].z)) return true;
            const double h = static_cast<double>(Dot(v[k] - v[0], n));
            tilt = std::max(tilt, std::fabs(h));
            projected[k] = v[k] - n * static_cast<float>(h / nn);
            extent =
                std::max({extent, std::fabs(static_cast<double>(v[k].x)),
                          std::fabs(static_cast<double>(v[k].y)), std::fabs(static_cast<double>(v[k].z))});
        }
        for (int k = 0; k < 3; ++k) {
            const Vec3 e = v[k == 2 ? 0 : k + 1] - v[k];
            shortestCross = std::min(shortestCross, static_cast<double>(Length(Cross(e, n))));
            const double edge = static_cast<double>(Length(projected[k == 2 ? 0 : k + 1] - projected[k]));
            longestEdge = std::max(longestEdge, edge);
            perimeter += edge;
        }
        const double area =
            0.5 *
            static_cast<double>(Length(Cross(projected[1] - projected[0], projected[2] - projected[0])));
        if (!(shortestCross >= 1e-4) || !(perimeter > 0.0)) return true;
        const double inradius = 2.0 * area / perimeter;
        if (!(inradius >= 1e-4)) return true;
        const double grow = 0.00001 / shortestCross * longestEdge / inradius;
        const double margin = tilt + grow + 0.01 + 1e-5 * extent;
        if (!(margin < 1e6)) return true;
        const float m = static_cast<float>(margin);
        box.minX = std::min({v[0].x, v[1].x, v[2].x}) - m;
        box.maxX = std::max({v[0].x, v[1].x, v[2].x}) + m;
        box.minZ = std::min({v[0].z, v[1].z, v[2].z}) - m;
        box.maxZ = std::max({v[0].z, v[1].z, v[2].z}) + m;
        return true;
    };
    for (int32_t row = 0; row < cellRows(); ++row) {
        for (int32_t column = 0; column < cellColumns(); ++column)
            ForEachTriangleInCell(column, row, measure);
    }
}

void LevelGeometry::Clear() {
    tables_ = LevelTables{};
    loaded_ = false;
    triangleCount_ = 0;
    rangeSurfaces_.clear();
    triangleReach_.clear();
    badScaleLogged_.clear();
}

bool LevelGeometry::CellSpanX(float lo, float hi, int32_t& first, int32_t& last) const {
    return loaded_ &&
           Span(lo * 10.0f / 256.0f, hi * 10.0f / 256.0f, 2 * halfWidth(), cellColumns(), first, last);
}

bool LevelGeometry::CellSpanZ(float lo, float hi, int32_t& first, int32_t& last) const {
    return loaded_ &&
           Span(lo * 10.0f / 256.0f, hi * 10.0f / 256.0f, 2 * halfDepth(), cellRows(), first, last);
}

bool LevelGeometry::CellSpan(float loCell, float hiCell, bool alongZ, int32_t& first, int32_t& last) const {
    if (!loaded_) return false;
    return alongZ ? Span(loCell, hiCell, 2 * halfDepth(), cellRows(), first, last)
                  : Span(loCell, hiCell, 2 * halfWidth(), cellColumns(), first, last);
}

bool LevelGeometry::ChunkSpanX(float lo, float hi, int32_t& first, int32_t& last) const {
    return loaded_ &&
           Span(lo * 10.0f / 1024.0f, hi * 10.0f / 1024.0f, halfWidth() >> 1, halfWidth(), first, last);
}

bool LevelGeometry::ChunkSpanZ(float lo, float hi, int32_t& first, int32_t& last) const {
    return loaded_ &&
           Span(lo * 10.0f / 1024.0f, hi * 10.0f / 1024.0f, halfDepth() >> 1, halfDepth(), first, last);
}

uint8_t LevelGeometry::Surface(int32_t chunkIndex, int32_t t, SurfaceLookup& lookup) const {
    const std::span<const LevelTriangleRange> ranges = tables_.LevelTriangleRanges;
    auto holds = [&](int32_t r) {
        const LevelTriangleRange& range = ranges[static_cast<size_t>(r)];
        return range.first <= t && int64_t{t} < int64_t{range.first} + range.count;
    };
    if (lookup.range >= 0 && static_cast<size_t>(lookup.range) < ranges.size() && holds(lookup.range))
        return RangeSurface(lookup.range);
    if (chunkIndex < 0 || static_cast<size_t>(chunkIndex) >= tables_.LevelChunks.size()) return 0;
    const LevelChunk& chunk = tables_.LevelChunks[static_cast<size_t>(chunkIndex)];
    if (chunk.firstRange < 0 || chunk.rangeCount <= 0 ||
        int64_t{chunk.firstRange} + chunk.rangeCount > static_cast<int64_t>(ranges.size()))
        return 0;
    int32_t low = chunk.firstRange;
    int32_t high = chunk.firstRange + chunk.rangeCount - 1;
    while (low <= high) {
        const int32_t middle = (low + high) >> 1;
        const LevelTriangleRange& range = ranges[static_cast<size_t>(middle)];
        if (t < range.first) {
            high = middle - 1;
        } else if (int64_t{t} >= int64_t{range.first} + range.count) {
            low = middle + 1;
        } else {
            lookup.range = middle;
            return RangeSurface(middle);
        }
    }
    return 0;
}

const LevelChunk* LevelGeometry::Chunk(int32_t column, int32_t row) const {
    if (!loaded_ || column < 0 || row < 0 || column >= halfWidth() || row >= halfDepth()) return nullptr;
    return &tables_.LevelChunks[static_cast<size_t>(column) +
                                static_cast<size_t>(halfWidth()) * static_cast<size_t>(row)];
}

LevelPlacement* LevelGeometry::Placement(PlacementList list, int32_t index) const {
    const std::span<LevelPlacement> objects = list == PlacementList::Scene   ? tables_.SceneObjects
                                              : list == PlacementList::Track ? tables_.TrackObjects
                                                                             : tables_.DynamicObjects;
    if (index < 0 || static_cast<size_t>(index) >= objects.size()) return nullptr;
    return &objects[static_cast<size_t>(index)];
}

const LevelObjectDef* LevelGeometry::ObjectDef(int32_t def) const {
    if (def < 0 || static_cast<size_t>(def) >= tables_.ObjectDefs.size()) return nullptr;
    return &tables_.ObjectDefs[static_cast<size_t>(def)];
}

const CollisionShape* LevelGeometry::ShapeList(const LevelObjectDef& def, float scale) const {
    if (def.model < 0) return nullptr;
    const size_t model = static_cast<size_t>(def.model);
    auto entry = [&](std::span<const CollisionShape* const> lists) {
        return model < lists.size() ? lists[model] : nullptr;
    };
    if (def.objectClass == 16) return entry(tables_.TreeCollisionShapes);
    if (def.objectClass == 17) return entry(tables_.TrxCollisionShapes);
    if (def.looseClass < 0) return entry(tables_.ModelCollisionShapes);
    // A kickable object: what a temporary loose prop of the whole model gets.
    LooseProp& scratch = ScratchProp();
    scratch.looseClass = def.looseClass;
    scratch.model = def.model;
    scratch.node = -1;
    BuildBodyFromModel(*this, LoosePropSounds{}, scratch, scale, true);
    return scratch.body.shapes;
}

LooseProp& LevelGeometry::ScratchProp() const {
    if (scratchProp_ == nullptr) scratchProp_ = std::make_unique<LooseProp>();
    return *scratchProp_;
}

const PropModel* LevelGeometry::PropModelAt(int32_t model) const {
    if (model < 0 || static_cast<size_t>(model) >= tables_.PropModels.size()) return nullptr;
    const PropModel& record = tables_.PropModels[static_cast<size_t>(model)];
    return record.loaded != 0 ? &record : nullptr;
}

const PropNode* LevelGeometry::PropNodeAt(const PropModel& model, int32_t node) const {
    if (node < 0 || node >= model.nodeCount || model.firstNode < 0) return nullptr;
    const int64_t index = int64_t{model.firstNode} + node;
    if (index >= static_cast<int64_t>(tables_.PropNodes.size())) return nullptr;
    return &tables_.PropNodes[static_cast<size_t>(index)];
}

float LevelGeometry::CheckedScale(int32_t def, float scale) const {
    if (std::isfinite(scale) && scale > 0.0f) return scale;
    if (def >= 0 && static_cast<size_t>(def) < tables_.ObjectDefs.size()) {
        if (badScaleLogged_.size() != tables_.ObjectDefs.size())
            badScaleLogged_.assign(tables_.ObjectDefs.size(), 0);
        if (badScaleLogged_[static_cast<size_t>(def)] == 0) {
            badScaleLogged_[static_cast<size_t>(def)] = 1;
            LogLine("physics: object definition %d placed with scale %g; using 1\n", def,
                    static_cast<double>(scale));
        }
    }
    return 1.0f;
}

RigidBody* LevelGeometry::NamedObjBody(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= tables_.NamedObjBodies.size()) return nullptr;
    return tables_.NamedObjBodies[static_cast<size_t>(index)];
}

}  // namespace bm
