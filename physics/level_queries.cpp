/*
 * Answers ray and moving-sphere queries against the level's triangles, its placed objects and the
 * shapes of a body. Rays walk a ground-plane grid from their start and test what each cell or
 * chunk holds, while sphere sweeps go through the cells under a box around their path. The ray
 * casts and the plain sphere sweep take the farthest distance of interest, shorten it on a hit and
 * leave it alone on a miss; that shrinking limit also cuts the search short. The probe sweep
 * instead reports how far a sphere must move to stop overlapping. Sphere tests need a direction of
 * unit length.
 */
#include "physics/level_queries.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "physics/collision_shape.h"
#include "physics/hull_collision.h"
#include "physics/level_tables.h"
#include "physics/rigid_body.h"

namespace bm {
namespace {

constexpr float kAxisEpsilon = 1.1920929e-7f;
constexpr float kProbeRadius = 0.4f;
constexpr float kProbeRadiusSq = 0.16000001f;
constexpr int32_t kMaxProbePasses = 4096;

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A grid over the ground plane: cell column c covers x from (c − c0)·size to
// (c − c0 + 1)·size metres, row r likewise along z.
struct Grid {
    float units = 256.0f;  // game units per cell
    float size = 25.6f;    // metres per cell
    int32_t c0 = 0;
    int32_t r0 = 0;
    int32_t columns = 0;
    int32_t rows = 0;
};

// A cell is a quarter of a chunk along each side, and the offsets match: with halfWidth 8 the
// first column starts at -16 * 25.6 = -409.6 m here and at -4 * 102.4 = -409.6 m in ChunkGrid.
Grid CellGrid(const LevelGeometry& level) {
    return {256.0f,          25.6f, 2 * level.halfWidth(), 2 * level.halfDepth(), level.cellColumns(),
            level.cellRows()};
}

Grid ChunkGrid(const LevelGeometry& level) {
    return {1024.0f,           102.4f,           level.halfWidth() >> 1, level.halfDepth() >> 1,
            level.halfWidth(), level.halfDepth()};
}

// Metres times 10 are game units, so x = 30 in the 256-unit grid gives 300 / 256 = 1.17, which
// floors to 1 and means column c0 + 1.
bool CellOf(const Grid& g, float x, float z, int32_t& column, int32_t& row) {
    int32_t fx, fz;
    if (!GridFloor(x * 10.0f / g.units, fx) || !GridFloor(z * 10.0f / g.units, fz)) return false;
    column = fx + g.c0;
    row = fz + g.r0;
    return column >= 0 && column < g.columns && row >= 0 && row < g.rows;
}

// Where the ray first lies inside the grid's rectangle: 0 when it starts
// inside; false when it never enters it.
bool GridEntry(const Grid& g, const Vec3& o, const Vec3& d, float& entry) {
    const float lo[2] = {-static_cast<float>(g.c0) * g.size, -static_cast<float>(g.r0) * g.size};
    const float hi[2] = {static_cast<float>(g.columns - g.c0) * g.size,
                         static_cast<float>(g.rows - g.r0) * g.size};
    const float origin[2] = {o.x, o.z};
    const float direction[2] = {d.x, d.z};
    float enter = 0.0f;
    float leave = FLT_MAX;
    for (int k = 0; k < 2; ++k) {
        if (std::fabs(direction[k]) < kAxisEpsilon) {
            if (origin[k] < lo[k] || origin[k] > hi[k]) return false;
            continue;
        }
        float t1 = (lo[k] - origin[k]) / direction[k];
        float t2 = (hi[k] - origin[k]) / direction[k];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::fmax(enter, t1);
        leave = std::fmin(leave, t2);
    }
    if (!(enter <= leave)) return false;
    entry = enter;
    return true;
}

// Walks the cells of the grid that the ray's ground projection crosses, from
// the cell of its start, calling visit(column, row) for each, until it leaves
// the grid, the next cell starts beyond best, or it leaves the height band
// [minY, maxY].
template <typename Fn>
void WalkGrid(const Grid& g, const Vec3& o, const Vec3& d, const float& best, float minY, float maxY,
              Fn&& visit) {
    if (g.columns <= 0 || g.rows <= 0 || !Finite(o) || !Finite(d)) return;
    int32_t column, row;
    if (!CellOf(g, o.x, o.z, column, row)) {
        float entry;
        if (!GridEntry(g, o, d, entry) || entry > best) return;
        const Vec3 p = o + d * entry;
        int32_t fx, fz;
        if (!GridFloor(p.x * 10.0f / g.units, fx) || !GridFloor(p.z * 10.0f / g.units, fz)) return;
        // The entry point lies on the rectangle's border, where rounding, or the far edge itself,
        // can floor to a cell just outside. Clamping brings it back into the grid.
        column = std::min(std::max(fx + g.c0, 0), g.columns - 1);
        row = std::min(std::max(fz + g.r0, 0), g.rows - 1);
    }
    // Each step moves one cell in a fixed direction: at most columns + rows.
    for (int64_t steps = 0; steps <= int64_t{g.columns} + g.rows; ++steps) {
        bool stepX = false;
        bool stepZ = false;
        int32_t nextColumn = column;
        int32_t nextRow = row;
        // tx and tz become the ray distances to the next cell border on each axis. From x = 10 in
        // column c0 with d.x = 0.5, the border at 25.6 m gives (25.6 - 10) / 0.5 = 31.2. An axis
        // without motion keeps FLT_MAX.
        float tx = FLT_MAX;
        float tz = FLT_MAX;
        if (d.x > kAxisEpsilon) {
            stepX = true;
            nextColumn = column + 1;
            tx = (static_cast<float>(column - g.c0 + 1) * g.size - o.x) / d.x;
        } else if (d.x < -kAxisEpsilon) {
            stepX = true;
            nextColumn = column - 1;
            tx = (static_cast<float>(column - g.c0) * g.size - o.x) / d.x;
        }
        if (d.z > kAxisEpsilon) {
            stepZ = true;
            nextRow = row + 1;
            tz = (static_cast<float>(row - g.r0 + 1) * g.size - o.z) / d.z;
        } else if (d.z < -kAxisEpsilon) {
            stepZ = true;
            nextRow = row - 1;
            tz = (static_cast<float>(row - g.r0) * g.size - o.z) / d.z;
        }
        float exit = 0.0f;
        // Only the nearer border is crossed, so the other axis keeps its cell; a tie moves along x
        // first.
        if (stepX && (!stepZ || tx <= tz)) {
            nextRow = row;
            exit = tx;
        } else if (stepZ) {
            nextColumn = column;
            exit = tz;
        }
        visit(column, row);
        if (!stepX && !stepZ) return;
        if (nextColumn < 0 || nextColumn >= g.columns || nextRow < 0 || nextRow >= g.rows) return;
        // best is a reference, so this sees what visit has just shortened. A hit alone does not
        // end the walk: a triangle found in this cell may be struck beyond its border, behind
        // something nearer in the next cell.
        if (exit > best) return;
        // Height is checked only in the direction of travel: a ray that starts above maxY and
        // falls can still reach the band, while one that rises past maxY cannot come back.
        const float height = o.y + d.y * exit;
        if (d.y > 0.0f && height > maxY) return;
        if (d.y < 0.0f && height < minY) return;
        column = nextColumn;
        row = nextRow;
    }
}

void TriangleMetres(const LevelTriangle& triangle, Vec3 out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = LevelVertex(triangle.vertices, triangle.indices[k]) * 0.1f;
}

struct Box {
    Vec3 lo;
    Vec3 hi;
};

Box SweepBox(const Vec3& from, const Vec3& to, float r) {
    return {Vec3{std::fmin(from.x, to.x), std::fmin(from.y, to.y), std::fmin(from.z, to.z)} - Vec3{r, r, r},
            Vec3{std::fmax(from.x, to.x), std::fmax(from.y, to.y), std::fmax(from.z, to.z)} + Vec3{r, r, r}};
}

// Compares bounding boxes only, so an accepted triangle may still be clear of the sweep. Mere
// touching is no overlap, yet a flat triangle at y = 0 passes for a box from -0.4 to 0.4.
bool TriangleOverlapsBox(const Vec3 v[3], const Box& box) {
    const Vec3 lo{std::fmin(std::fmin(v[0].x, v[1].x), v[2].x), std::fmin(std::fmin(v[0].y, v[1].y), v[2].y),
                  std::fmin(std::fmin(v[0].z, v[1].z), v[2].z)};
    const Vec3 hi{std::fmax(std::fmax(v[0].x, v[1].x), v[2].x), std::fmax(std::fmax(v[0].y, v[1].y), v[2].y),
                  std::fmax(std::fmax(v[0].z, v[1].z), v[2].z)};
    return lo.x < box.hi.x && box.lo.x < hi.x && lo.y < box.hi.y && box.lo.y < hi.y && lo.z < box.hi.z &&
           box.lo.z < hi.z;
}

// The cells under a box, clamped into the grid; false when none.
bool CellsUnder(const LevelGeometry& level, const Box& box, int32_t& c0, int32_t& c1, int32_t& r0,
                int32_t& r1) {
    return level.CellSpanX(box.lo.x, box.hi.x, c0, c1) && level.CellSpanZ(box.lo.z, box.hi.z, r0, r1);
}

// Whether p lies inside the triangle a, b, c (unit normal n) seen along n.
bool ProjectsInside(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n) {
    // Cross(edge, n) points outward only if the corners run counter-clockwise seen from the side n
    // points to, so reversing n without swapping two corners would turn the tests round. Points on
    // an edge count as inside.
    return Dot(p - a, Cross(b - a, n)) <= 0.0f && Dot(p - b, Cross(c - b, n)) <= 0.0f &&
           Dot(p - c, Cross(a - c, n)) <= 0.0f;
}

Vec3 Normalized(const Vec3& v) {
    return v * (1.0f / Length(v));
}

}  // namespace

// Solves for the barycentric coordinates u and v and the distance by the Möller-Trumbore method.
// The determinant is positive only when the ray runs against Cross(e1, e2), so triangles are hit
// from that side alone; parallel rays and triangles without area fail the same test. t is written
// only on a hit, in multiples of direction's length.
bool RayIntersectsTriangle(const Vec3& origin, const Vec3& direction, const Vec3& a, const Vec3& b,
                           const Vec3& c, float& t) {
    const Vec3 e1 = b - a;
    const Vec3 e2 = c - a;
    const Vec3 p = Cross(direction, e2);
    const float det = Dot(e1, p);
    if (!(det >= 1e-32f)) return false;
    const Vec3 q = origin - a;
    const float u = Dot(q, p) / det;
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    const Vec3 r = Cross(q, e1);
    const float v = Dot(direction, r) / det;
    if (!(v >= 0.0f && u + v <= 1.0f)) return false;
    const float hit = Dot(e2, r) / det;
    if (!(hit >= 0.0f)) return false;
    t = hit;
    return true;
}

// Clips the ray against three pairs of planes, keeping the latest entry and the earliest exit.
// There is no far limit, so the caller must compare t with its own range, as RayCastObjects does.
// A start inside the box gives 0.
bool SegmentIntersectsBox(const Vec3& origin, const Vec3& direction, const Vec3& boxMin, const Vec3& boxMax,
                          float& t) {
    float enter = 0.0f;
    float leave = 3.4028235e38f;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < kAxisEpsilon) {
            if (!(lo[k] <= o[k] && o[k] <= hi[k])) return false;
            continue;
        }
        const float t1 = (lo[k] - o[k]) / d[k];
        const float t2 = (hi[k] - o[k]) / d[k];
        enter = std::fmax(enter, std::fmin(t1, t2));
        leave = std::fmin(leave, std::fmax(t1, t2));
    }
    if (!(leave >= enter)) return false;
    t = enter;
    return true;
}

bool RayCastLevel(const LevelGeometry& level, const Vec3& origin, const Vec3& direction, float& distance) {
    if (!level.loaded()) return false;
    float best = distance;
    bool hit = false;
    WalkGrid(CellGrid(level), origin, direction, best, level.minHeight() * 0.1f, level.maxHeight() * 0.1f,
             [&](int32_t column, int32_t row) {
                 SurfaceLookup lookup;
                 level.ForEachTriangleInCell(column, row, [&](const LevelTriangle& triangle) {
                     Vec3 v[3];
                     TriangleMetres(triangle, v);
                     float t;
                     // The distance is tested before Surface, so the lookup runs only for
                     // triangles that could become the nearest hit. Lowering best also shortens
                     // the walk, since WalkGrid refers to the same variable.
                     if (RayIntersectsTriangle(origin, direction, v[0], v[1], v[2], t) && t < best &&
                         (level.Surface(triangle.chunk, triangle.index, lookup) & kSurfaceSolid) != 0) {
                         best = t;
                         distance = t;
                         hit = true;
                     }
                     return true;
                 });
             });
    return hit;
}

bool RayCastBodyShapes(const RigidBody& body, const Vec3& origin, const Vec3& direction, float& distance) {
    bool hit = false;
    for (const WorldShape& placed : body.worldShapes) {
        float t;
        bool shapeHit = false;
        if (placed.shape->kind == ShapeKind::Sphere) {
            const Vec3& c = placed.position;
            const float r = placed.size;
            // tc is the distance to the ray's point nearest the centre, and m2 the squared miss
            // there. A centre 10 m ahead and 1.2 m aside with r = 2 gives m2 = 1.44 and a hit at
            // 10 - 1.6 = 8.4; a start inside the sphere gives 0.
            const float tc = std::fmax(0.0f, Dot(c - origin, direction));
            const float m2 = LengthSquared(origin + direction * tc - c);
            if (m2 <= r * r) {
                t = std::fmax(0.0f, tc - std::sqrt(r * r - m2));
                shapeHit = true;
            }
        } else if (placed.shape->kind == ShapeKind::Convex) {
            shapeHit = RayVsHull(placed, origin, direction, t);
        }
        if (shapeHit && t < distance) {
            distance = t;
            hit = true;
        }
    }
    return hit;
}

bool RayCastObjects(const LevelGeometry& level, const Vec3& origin, const Vec3& direction, float& distance,
                    int32_t& objectList, int32_t& objectIndex) {
    if (!level.loaded()) return false;
    float best = distance;
    bool hit = false;
    RigidBody scratch;
    WalkGrid(
        ChunkGrid(level), origin, direction, best, level.minHeight() * 0.1f, level.maxHeight() * 0.1f,
        [&](int32_t column, int32_t row) {
            level.ForEachObjectInChunk(
                level.Chunk(column, row), [&](PlacementList list, int32_t index, LevelPlacement& object) {
                    const LevelObjectDef* def = level.ObjectDef(object.def);
                    if (def == nullptr || def->model < 0 || def->looseClass < -1 || object.gone != 0)
                        return true;
                    float entry;
                    // The bounds are compared with the ray as they are, in metres, while the
                    // position below needs the factor 0.1. This test spares objects off the ray,
                    // or beyond best, the work of building world shapes.
                    if (!SegmentIntersectsBox(origin, direction, object.boundsMin, object.boundsMax, entry) ||
                        entry > best)
                        return true;
                    const CollisionShape* shapes = level.ShapeList(*def, object.scale);
                    if (shapes == nullptr) return true;
                    scratch.shapes = shapes;
                    scratch.position = object.position * 0.1f;
                    for (int k = 0; k < 4; ++k)
                        scratch.orientation[k] = object.orientation[k];
                    scratch.scale = object.scale;
                    scratch.UpdateDerived();
                    scratch.UpdateWorldShapes();
                    if (RayCastBodyShapes(scratch, origin, direction, best)) {
                        distance = best;
                        objectList = list == PlacementList::Scene ? 0 : list == PlacementList::Track ? 1 : 2;
                        objectIndex = index;
                        hit = true;
                    }
                    return true;
                });
        });
    return hit;
}

namespace {

// A sphere of the radius moving along the direction against one triangle
// edge from start to end: m is the unit normal of the edge in the plane
// through it and the direction, turned against the motion; e the edge
// turned with it and base its first point; k2 half the chord the sphere
// cuts at the edge's line, dd the centre's distance along m. False when the
// edge runs along the direction, the sphere passes beside the edge's line,
// or the centre lies behind the edge.
struct EdgeCut {
    Vec3 m;
    Vec3 e;
    Vec3 base;
    float k2 = 0.0f;
    float dd = 0.0f;
};

// Works in the plane that holds the edge and runs parallel to the direction, at distance h from
// the centre. The sphere shows there as a circle of radius k2: radius 0.5 and h = 0.3 give k2 =
// 0.4. Callers then only follow a circle moving towards a line.
bool CutEdge(const Vec3& centre, const Vec3& direction, float radius, float radiusSq, const Vec3& start,
             const Vec3& end, EdgeCut& cut) {
    Vec3 e = end - start;
    Vec3 nEdge = Cross(direction, e);
    if (LengthSquared(nEdge) < 1e-6f) return false;
    nEdge = Normalized(nEdge);
    const float h = Dot(nEdge, centre - start);
    if (!(std::fabs(h) < radius)) return false;
    Vec3 m = Normalized(Cross(nEdge, e));
    Vec3 base = start;
    // m has to oppose the motion so that dd shrinks as the sphere advances. Reversing e and moving
    // base to the other end together keeps positions along the edge running from 0 to 1.
    if (Dot(m, direction) > 0.0f) {
        m = -m;
        e = -e;
        base = end;
    }
    cut.m = m;
    cut.e = e;
    cut.base = base;
    cut.k2 = std::sqrt(radiusSq - h * h);
    cut.dd = Dot(m, centre - base);
    return cut.dd > -cut.k2;
}

// The triangle a sweep along `direction` meets: both sides block, so a
// triangle facing along the sweep is turned round (its last two corners
// swapped, its normal reversed). False for a triangle without a normal.
struct FacingTriangle {
    Vec3 v1;
    Vec3 v2;
    Vec3 n;
};

bool FaceAgainst(const Vec3& direction, const Vec3& b, const Vec3& c, const Vec3& normal,
                 FacingTriangle& out) {
    if (LengthSquared(normal) < 0.5f) return false;
    out = {b, c, normal};
    // Corners and normal are turned together because ProjectsInside relies on their winding
    // agreeing.
    if (Dot(direction, normal) > 0.0f) {
        std::swap(out.v1, out.v2);
        out.n = -normal;
    }
    return true;
}

}  // namespace

// Tries the face first, since no corner or edge can be touched before the triangle's plane, and
// turns to corners and edges only when the contact with the plane falls outside the triangle. t is
// the limit on entry and the distance to the first touch on success, with 0 for a sphere that
// overlaps at the start.
bool SweepSphereAgainstTriangle(const Vec3& centre, float radius, const Vec3& direction, const Vec3& a,
                                const Vec3& b, const Vec3& c, const Vec3& normal, float& t) {
    FacingTriangle facing;
    if (!FaceAgainst(direction, b, c, normal, facing)) return false;
    const auto& [v1, v2, n] = facing;
    const float dist = Dot(centre - a, n);
    if (dist <= -radius) return false;
    if (dist <= radius) {
        if (ProjectsInside(centre, a, v1, v2, n)) {
            t = 0.0f;
            return true;
        }
    } else {
        const float dn = Dot(direction, n);
        if (std::fabs(dn) <= 1e-6f) return false;
        // Distance until the sphere's surface meets the plane: dist = 1.4, radius = 0.4 and dn =
        // -0.5 give 1.0 / 0.5 = 2.
        const float tp = -(dist - radius) / dn;
        if (tp > t) return false;
        if (ProjectsInside(centre + direction * tp, a, v1, v2, n)) {
            t = tp;
            return true;
        }
    }
    bool hit = false;
    const float r2 = radius * radius;
    const Vec3 corners[3] = {a, v1, v2};
    for (const Vec3& corner : corners) {
        const Vec3 w = centre - corner;
        const float w2 = LengthSquared(w);
        if (w2 <= r2) {
            t = 0.0f;
            return true;
        }
        const float s = -Dot(w, direction);
        // A corner behind the centre and outside the sphere cannot be met. One with s above t +
        // radius is touched no earlier than s - radius, which is already beyond t.
        if (0.0f <= s && s <= t + radius) {
            const float m2 = w2 - s * s;
            if (m2 <= r2) {
                const float tv = s - std::sqrt(r2 - m2);
                if (tv < t) {
                    t = tv;
                    hit = true;
                }
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        EdgeCut cut;
        if (!CutEdge(centre, direction, radius, r2, corners[k], corners[k == 2 ? 0 : k + 1], cut)) continue;
        // With dd at most k2 the sphere already cuts the edge's line, so it is blocked at 0 if the
        // centre projects onto the edge itself. Otherwise the gap dd - k2 closes at the rate
        // -Dot(m, direction). Contacts past either end are left to the corner tests above.
        if (cut.dd <= cut.k2) {
            const float u = Dot(centre - cut.base, cut.e) / LengthSquared(cut.e);
            if (0.0f <= u && u <= 1.0f) {
                t = 0.0f;
                hit = true;
            }
        } else {
            const float te = -(cut.dd - cut.k2) / Dot(cut.m, direction);
            if (te <= t) {
                const float u = Dot(centre + direction * te - cut.base, cut.e) / LengthSquared(cut.e);
                if (0.0f <= u && u <= 1.0f) {
                    t = te;
                    hit = true;
                }
            }
        }
    }
    return hit;
}

// Finds when the probe last touches the triangle, capped at the t passed in. The face comes first
// because clearing the plane is the latest exit possible; failing that, the latest exit among
// corners and edges counts. The result can be negative when a corner was left behind the start,
// which the caller handles by comparing it with its free distance.
bool SweepProbeOutOfTriangle(const Vec3& centre, const Vec3& direction, const Vec3& a, const Vec3& b,
                             const Vec3& c, const Vec3& normal, float& t) {
    FacingTriangle facing;
    if (!FaceAgainst(direction, b, c, normal, facing)) return false;
    const auto& [v1, v2, n] = facing;
    const float dist = Dot(centre - a, n);
    if (dist <= -kProbeRadius) return false;
    const float dn = Dot(direction, n);
    if (std::fabs(dn) <= 1e-6f) {
        if (dist > kProbeRadius) return false;
    } else {
        // dist + t * dn is the centre's height over the plane at the end of the sweep; if that
        // still exceeds the radius, the probe never reaches the triangle.
        if (t * dn > kProbeRadius - dist) return false;
        const float tb = -(dist + kProbeRadius) / dn;
        if (ProjectsInside(centre + direction * tb, a, v1, v2, n)) {
            t = std::fmin(t, tb);
            return true;
        }
    }
    bool any = false;
    float latest = 0.0f;
    auto exitAt = [&](float time) {
        latest = any ? std::fmax(latest, time) : time;
        any = true;
    };
    const Vec3 corners[3] = {a, v1, v2};
    for (const Vec3& corner : corners) {
        const Vec3 w = centre - corner;
        const float s = -Dot(w, direction);
        const float m2 = LengthSquared(w) - s * s;
        if (m2 <= kProbeRadiusSq) exitAt(s + std::sqrt(kProbeRadiusSq - m2));
    }
    for (int k = 0; k < 3; ++k) {
        EdgeCut cut;
        if (!CutEdge(centre, direction, kProbeRadius, kProbeRadiusSq, corners[k], corners[k == 2 ? 0 : k + 1],
                     cut))
            continue;
        const float te = -(cut.dd + cut.k2) / Dot(cut.m, direction);
        const float u = Dot(centre + direction * te - cut.base, cut.e) / LengthSquared(cut.e);
        if (0.0f <= u && u <= 1.0f) exitAt(te);
    }
    if (!any) return false;
    t = std::fmin(t, latest);
    return true;
}

// Triangles come in cell order, not by distance, so each solid hit lowers distance and shrinks the
// box to rule out farther ones. The range of cells stays as computed for the full sweep.
bool SweepSphereAgainstLevel(const LevelGeometry& level, const Vec3& centre, float radius,
                             const Vec3& direction, float& distance) {
    Box box = SweepBox(centre, centre + direction * distance, radius);
    int32_t c0, c1, r0, r1;
    if (!CellsUnder(level, box, c0, c1, r0, r1)) return false;
    bool hit = false;
    SurfaceLookup lookup;
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t column = c0; column <= c1; ++column) {
            level.ForEachTriangleInCell(column, row, [&](const LevelTriangle& triangle) {
                Vec3 v[3];
                TriangleMetres(triangle, v);
                if (!TriangleOverlapsBox(v, box)) return true;
                float t = distance;
                if (!SweepSphereAgainstTriangle(centre, radius, direction, v[0], v[1], v[2], triangle.normal,
                                                t))
                    return true;
                if ((level.Surface(triangle.chunk, triangle.index, lookup) & kSurfaceSolid) == 0) return true;
                distance = t;
                hit = true;
                box = SweepBox(centre, centre + direction * distance, radius);
                return true;
            });
        }
    }
    return hit;
}

// Pushes a free start forward until the probe overlaps no solid triangle there or the sweep's end
// is reached. Triangles touched at or before the free start move it to their exit; those touched
// later only set minBlock. On false, distance is unchanged.
bool SweepProbeAgainstLevel(const LevelGeometry& level, const Vec3& centre, const Vec3& direction,
                            float& distance) {
    const float full = distance;
    Box box = SweepBox(centre, centre + direction * full, kProbeRadius);
    int32_t c0, c1, r0, r1;
    if (!CellsUnder(level, box, c0, c1, r0, r1)) return false;
    float free = 0.0f;  // how far the probe must move to be clear so far
    SurfaceLookup lookup;
    // One pass can miss overlaps because of the visiting order. If B is first touched at 0.6 while
    // free is 0, and A then moves free to 0.8, the next pass finds B behind the free start and
    // moves it on to B's exit, say 1.1. A pass is repeated only if free grew during it.
    for (int32_t pass = 0; pass < kMaxProbePasses; ++pass) {
        bool blocked = false;
        float minBlock = 0.0f;
        for (int32_t row = r0; row <= r1; ++row) {
            for (int32_t column = c0; column <= c1; ++column) {
                level.ForEachTriangleInCell(column, row, [&](const LevelTriangle& triangle) {
                    Vec3 v[3];
                    TriangleMetres(triangle, v);
                    if (!TriangleOverlapsBox(v, box)) return true;
                    float t = full;
                    if (!SweepSphereAgainstTriangle(centre, kProbeRadius, direction, v[0], v[1], v[2],
                                                    triangle.normal, t))
                        return true;
                    if ((level.Surface(triangle.chunk, triangle.index, lookup) & kSurfaceSolid) == 0)
                        return true;
                    if (t > free) {
                        // Ahead of the free start.
                        minBlock = blocked ? std::fmin(minBlock, t) : t;
                        blocked = true;
                        return true;
                    }
                    float out = full;
                    if (SweepProbeOutOfTriangle(centre, direction, v[0], v[1], v[2], triangle.normal, out) &&
                        out > free + kAxisEpsilon) {
                        free = out;
                        box = SweepBox(centre + direction * free, centre + direction * full, kProbeRadius);
                    }
                    return true;
                });
            }
        }
        // The free start moved past a triangle found ahead of it: look again.
        if (!(blocked && free >= minBlock)) break;
    }
    if (!(free > 0.0f)) return false;
    distance = free;
    return true;
}

}  // namespace bm
