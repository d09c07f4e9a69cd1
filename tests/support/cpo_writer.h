#pragma once
// Writer of collision files (".cpo"): the header "!OPC" with the record count
// and the group slots, then group names, spheres, boxes and convex hulls in
// the order they are added. Lengths are game units, as in the files.
// Header-only, so that tests, benchmarks and the data-pack tool can use it
// without linking the test support library.
//
//   CpoWriter cpo;
//   cpo.Sphere(5.0f, {0, 5, 0}).Group("Body.Door_L").Box({10, 10, 2}, {8, 5, 0});
//   std::vector<uint8_t> bytes = cpo.Build();
//
// By default the record count is the number of shape records (and raw tags
// below -1) written and the group slots the number of group names; Build
// takes other values for damaged files.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

struct CpoVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline constexpr float kCpoIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A convex hull as the file stores it.
struct CpoHull {
    std::vector<CpoVector> vertices;
    std::vector<int16_t> faceList;  // per face: corner count, then the vertex indices
    int32_t faceCount = 0;
    // Overrides of the stored counts (for damaged files).
    std::optional<int32_t> storedVertexCount;
    std::optional<int32_t> storedFaceCount;
    std::optional<int32_t> storedFaceListBytes;

    // An axis-aligned box hull of the given half extents around the origin,
    // faces counter-clockwise seen from outside.
    static CpoHull Box(float hx, float hy, float hz) {
        CpoHull hull;
        for (int i = 0; i < 8; ++i)
            hull.vertices.push_back({(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? hz : -hz});
        hull.faceList = {4, 0, 4, 6, 2, 4, 1, 3, 7, 5, 4, 0, 1, 5, 4,
                         4, 2, 6, 7, 3, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6};
        hull.faceCount = 6;
        return hull;
    }
};

class CpoWriter {
public:
    // A group name record: every shape after it up to the next name forms
    // the group (the first shape of a file becomes the head instead).
    CpoWriter& Group(std::string_view name) {
        ++groups_;
        body_.I32(-1).I32(static_cast<int32_t>(name.size())).Bytes(name);
        return *this;
    }
    // A group name record with any stored length (for damaged files).
    CpoWriter& GroupWithLength(int32_t length, std::string_view text) {
        ++groups_;
        body_.I32(-1).I32(length).Bytes(text);
        return *this;
    }
    CpoWriter& Sphere(float radius, CpoVector offset) {
        ++records_;
        body_.I32(1).F32(radius);
        Vector(offset);
        return *this;
    }
    CpoWriter& Box(CpoVector fullExtents, CpoVector offset, const float* rotation = kCpoIdentity) {
        ++records_;
        body_.I32(2);
        Vector(fullExtents);
        Vector(offset);
        Rotation(rotation);
        return *this;
    }
    CpoWriter& Hull(const CpoHull& hull, CpoVector offset, const float* rotation = kCpoIdentity) {
        ++records_;
        body_.I32(3)
            .I32(hull.storedVertexCount.value_or(static_cast<int32_t>(hull.vertices.size())))
            .I32(hull.storedFaceCount.value_or(hull.faceCount))
            .I32(hull.storedFaceListBytes.value_or(static_cast<int32_t>(2 * hull.faceList.size())))
            .I32(0);
        for (const CpoVector& v : hull.vertices)
            Vector(v);
        for (const int16_t value : hull.faceList)
            body_.U16(static_cast<uint16_t>(value));
        Vector(offset);
        Rotation(rotation);
        return *this;
    }
    // A bare tag (0 or above 3 ends the list; below -1 counts as a record).
    CpoWriter& Tag(int32_t tag) {
        if (tag < -1) ++records_;
        body_.I32(tag);
        return *this;
    }
    // Raw bytes (for damaged files).
    CpoWriter& Raw(std::string_view bytes) {
        body_.Bytes(bytes);
        return *this;
    }

    std::vector<uint8_t> Build(std::optional<int32_t> recordCount = std::nullopt,
                               std::optional<int32_t> groupSlots = std::nullopt,
                               std::string_view magic = "!OPC") const {
        ByteWriter out;
        out.Tag(magic).I32(recordCount.value_or(records_)).I32(groupSlots.value_or(groups_)).I32(0);
        out.Raw(body_.bytes().data(), body_.size());
        return out.bytes();
    }

private:
    void Vector(const CpoVector& v) { body_.F32(v.x).F32(v.y).F32(v.z); }
    void Rotation(const float* r) {
        for (int i = 0; i < 9; ++i)
            body_.F32(r[i]);
    }

    ByteWriter body_;
    int32_t records_ = 0;
    int32_t groups_ = 0;
};

}  // namespace bm::test
