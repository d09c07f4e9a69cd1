#pragma once
// A box of any orientation: its centre and three half-axis vectors (each an
// axis times the half extent along it).

#include "platform/vec3.h"

namespace bm {

struct OrientedBox {
    Vec3 centre;
    Vec3 halfAxes[3];
};

// True when the point, projected on each half axis a as
// ((point - centre) · a) / |a|², lies within -1 and 1. A zero half axis
// holds no point.
inline bool PointInOrientedBox(const OrientedBox& box, const Vec3& point) {
    const Vec3 d = point - box.centre;
    for (const Vec3& a : box.halfAxes) {
        const float s = Dot(d, a) / Dot(a, a);
        if (!(s >= -1.0f && s <= 1.0f)) return false;
    }
    return true;
}

}  // namespace bm
