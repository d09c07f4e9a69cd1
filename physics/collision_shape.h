#pragma once
// Collision shapes: the form of a rigid body for collision and its mass
// properties. A body points to the head of a shape list linked by next; the
// head may also own named child lists (the groups of a collision file).
//
// All shape coordinates are metres. Mass operations work per unit density;
// the body supplies density, a uniform scale and an inertia factor. Shapes
// are plain data worked on by the main thread (or by a loader thread on
// shapes that no registered body uses yet).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vec3.h"

namespace bm {

enum class ShapeKind : int32_t {
    Sphere = 1,
    Plane = 2,   // infinite plane of the body's frame (the boundary walls)
    Convex = 3,  // convex polyhedron; boxes have isBox set
    Level = 5,   // the static level geometry
};

class CollisionShape {
public:
    explicit CollisionShape(ShapeKind kind = ShapeKind::Plane);
    virtual ~CollisionShape();
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;

    // Body-space inertia tensor (diagonal for every builder here) and mass at
    // the given scale, density and inertia factor. The base (planes, the level)
    // gives the identity tensor and mass 0, which makes a body static.
    virtual void GetMassProperties(Mat3& inertiaOut, float& massOut, float scale, float density,
                                   float inertiaFactor) const;
    // The base gives scale.
    virtual float GetBoundingRadius(float scale) const;

    ShapeKind kind;
    std::unique_ptr<CollisionShape> next;                   // next shape of the same list
    std::vector<std::unique_ptr<CollisionShape>> children;  // heads of the named child lists
    std::string name;                                       // group name of a child list head; empty = none
    Mat3 rotation;                                          // row k = the shape's k-th axis in body space
    Vec3 offset;                                            // the shape's origin in body space
    Vec3 modelOffset;     // offset as read from the collision file (model space)
    float reach = 0.0f;   // |offset| + GetBoundingRadius(1); on a finished head the list's largest
    float volume = 0.0f;  // at scale 1; on a finished head the sum over the list
    Mat3 inertia;         // per unit density at scale 1, about the origin in the shape's axes
    Vec3 localCentre;     // centre of mass in the shape's frame
    Vec3 massCentre;      // localCentre; on a finished head the list's centre of mass in body space
};

class SphereShape : public CollisionShape {
public:
    SphereShape();
    void GetMassProperties(Mat3& inertiaOut, float& massOut, float scale, float density,
                           float inertiaFactor) const override;
    float GetBoundingRadius(float scale) const override;

    float radius = 1.0f;
};

// Contact tests accept a separation of up to this (metres) and report the
// depth less it, so a resting contact sits at -kContactTolerance.
inline constexpr float kContactTolerance = 0.005f;

// Limits of the fixed tables of a ConvexShape.
inline constexpr int kMaxHullVertices = 80;
inline constexpr int kMaxHullFaces = 48;
inline constexpr int kMaxFaceCorners = 12;
inline constexpr int kMaxHullEdges = 128;
inline constexpr int kMaxHullAxes = 128;

struct ConvexEdge {
    int16_t from = 0;
    int16_t to = 0;
};

struct FaceCorner {
    int16_t edge = 0;  // the edge that ends at this corner
    int16_t vertex = 0;
    int16_t edgeFrom = 0;  // the previous corner's vertex
    int16_t edgeTo = 0;    // equal to vertex
};

struct ConvexFace {
    Vec3 normal;  // unit, outward
    int32_t cornerCount = 0;
    FaceCorner corners[kMaxFaceCorners];
};

// The geometric tables of a convex hull, kept apart from the rest of the shape
// so that a polyhedron is built completely before it replaces the old one.
struct ConvexHullTables {
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    int32_t edgeCount = 0;
    int32_t faceAxisCount = 0;    // the distinct face normals at the start of axes
    int32_t edgeAxisCount = 0;    // the distinct edge directions after them
    float boundingRadius = 0.0f;  // largest vertex distance from the origin (see FinishShapeList)
    bool isBox = false;
    Vec3 halfExtents;  // valid when isBox is set
    Vec3 vertices[kMaxHullVertices];
    // Each undirected edge once, in the direction the first face using it walks it.
    ConvexEdge edges[kMaxHullEdges];
    Vec3 axes[kMaxHullAxes];  // unit candidate separating axes
    ConvexFace faces[kMaxHullFaces];
    int32_t triangleCount = 0;  // triangles of the face fans
};

struct DebugVertex {
    Vec3 position;
    uint32_t colour = 0;
};

class ConvexShape : public CollisionShape, public ConvexHullTables {
public:
    // A 0.75 × 0.5 × 2.5 box until reshaped.
    ConvexShape();
    void GetMassProperties(Mat3& inertiaOut, float& massOut, float scale, float density,
                           float inertiaFactor) const override;
    float GetBoundingRadius(float scale) const override;

    // A box of the given full extents centred on the shape's origin.
    void SetBox(const Vec3& fullExtents);
    // Resizes and re-centres a box between two corners; does nothing unless
    // isBox is set.
    void SetBoxFromCorners(const Vec3& minCorner, const Vec3& maxCorner);
    // The convex polyhedron of the given vertices (times scale) and faces.
    // faceList holds, per face, a count n and n vertex indices, counter-
    // clockwise seen from outside. Returns false and leaves the shape as it
    // was when the input exceeds the table limits, names a vertex that does
    // not exist, has a face of fewer than 3 corners or without a normal, or
    // (with computeMass) encloses no volume.
    [[nodiscard]] bool SetPolyhedron(int32_t vertexCount, const Vec3* vertices, const int16_t* faceList,
                                     int32_t faceCount, bool computeMass, float scale);

    // The face the hull-against-hull test last chose on this shape (a record of
    // the last test, written through the const placements).
    mutable int32_t contactFace = -1;
    std::vector<DebugVertex> debugVertices;
    std::vector<uint16_t> debugIndices;  // 3 per fan triangle
};

// reach, the convex bounding radii and the combined mass properties of a
// list; nothing for a null head.
void FinishShapeList(CollisionShape* head);

// Axis-aligned bounds of a list in body space, in game units (metres × 10).
// Spheres and convex shapes count; planes and the level are ignored. A null
// head leaves the outputs untouched.
void ComputeShapeListBounds(const CollisionShape* head, Vec3& minOut, Vec3& maxOut);

// Componentwise minimum and maximum of the hull's vertices multiplied by the
// rotation (v·rotation), without translation or scale.
void ShapeExtents(const ConvexShape& shape, const Mat3& rotation, Vec3& minOut, Vec3& maxOut);

}  // namespace bm
