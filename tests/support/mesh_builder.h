#pragma once
// Builds the meshes of ".mox" models from shapes: quads, boxes, prisms
// (round posts and trunks), spheres and lathed outlines, each with outward
// normals and texture coordinates scaled by a texture's size in units, the
// front side of every triangle (b - a) x (c - a). Consecutive triangles of
// one material become one part. Header-only, without GoogleTest: the tests
// and the data pack share it.
//
//   MeshBuilder mesh;
//   mesh.SetMaterial(0);
//   mesh.Box({-5, 0, -5}, {5, 10, 5}, 10.0f);  // the texture repeats every 10 units
//   MoxData mox = mesh.Finish({1});            // material ids

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/model_writers.h"

namespace bm::test {

using Vec3f = std::array<float, 3>;

inline Vec3f Sub3(const Vec3f& a, const Vec3f& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3f Cross3(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec3f Normalised3(const Vec3f& v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0.0f ? Vec3f{v[0] / l, v[1] / l, v[2] / l} : Vec3f{0.0f, 1.0f, 0.0f};
}

class MeshBuilder {
public:
    // The material of the triangles that follow (an index into the ids
    // given to Finish).
    void SetMaterial(uint32_t material) { material_ = material; }

    // The triangles that follow start a part of their own (a node's part).
    void BreakPart() { breakPart_ = true; }

    uint32_t Vertex(const Vec3f& position, const Vec3f& normal, float u, float v) {
        MoxVertexData out;
        std::copy(position.begin(), position.end(), out.position);
        std::copy(normal.begin(), normal.end(), out.normal);
        out.uv[0] = out.uv2[0] = u;
        out.uv[1] = out.uv2[1] = v;
        mox_.vertices.push_back(out);
        return static_cast<uint32_t>(mox_.vertices.size() - 1);
    }

    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        const auto first = static_cast<uint32_t>(mox_.indices.size() / 3);
        mox_.indices.insert(mox_.indices.end(), {a, b, c});
        const uint32_t low = std::min({a, b, c});
        const uint32_t high = std::max({a, b, c});
        if (!breakPart_ && !mox_.parts.empty() && mox_.parts.back().material == material_ &&
            mox_.parts.back().firstTriangle + mox_.parts.back().triangleCount == first) {
            MoxPartData& part = mox_.parts.back();
            ++part.triangleCount;
            part.firstVertex = std::min(part.firstVertex, low);
            part.lastVertex = std::max(part.lastVertex, high);
        } else {
            mox_.parts.push_back({material_, 0, first, 1, low, high});
            breakPart_ = false;
        }
    }

    // A flat quad p0 p1 p2 p3 (front side that of p0 p1 p2) with its own
    // vertices and texture coordinates at its corners.
    void Quad(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3,
              const std::array<float, 8>& uv = {0, 1, 1, 1, 1, 0, 0, 0}) {
        const Vec3f n = Normalised3(Cross3(Sub3(p1, p0), Sub3(p2, p0)));
        const uint32_t a = Vertex(p0, n, uv[0], uv[1]);
        const uint32_t b = Vertex(p1, n, uv[2], uv[3]);
        const uint32_t c = Vertex(p2, n, uv[4], uv[5]);
        const uint32_t d = Vertex(p3, n, uv[6], uv[7]);
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // An axis-aligned box; each face's texture coordinates are its size
    // divided by `tile` units (tile 0: 0 ... 1 over every face).
    void Box(const Vec3f& low, const Vec3f& high, float tile) {
        const float x0 = low[0], y0 = low[1], z0 = low[2];
        const float x1 = high[0], y1 = high[1], z1 = high[2];
        // Each face's corners: p0, p1 up from it, p2 across, p3 below p2, so
        // that (p1 - p0) x (p2 - p0) points out of the box.
        auto face = [this, tile](const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, float w,
                                 float h) {
            const float u = tile > 0.0f ? w / tile : 1.0f;
            const float v = tile > 0.0f ? h / tile : 1.0f;
            Quad(p0, p1, p2, p3, {0, v, 0, 0, u, 0, u, v});
        };
        const float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        face({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, dx, dy);  // -z
        face({x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, dx, dy);  // +z
        face({x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, dz, dy);  // -x
        face({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, dz, dy);  // +x
        face({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, dx, dz);  // +y
        face({x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0}, dx, dz);  // -y
    }

    // A round shape turned about an axis: rings of the outline's points
    // (distance from the axis, position along it), `sides` around, the
    // texture's u `uRepeat` times around and v along the outline by `vTile`
    // units. The axis runs from `base` along `axis` (unit length).
    void Lathe(const Vec3f& base, const Vec3f& axis, const std::vector<std::array<float, 2>>& outline,
               int sides, float vTile, float uRepeat = 1.0f) {
        // Two unit vectors across the axis.
        const Vec3f helper = std::fabs(axis[1]) < 0.9f ? Vec3f{0, 1, 0} : Vec3f{1, 0, 0};
        const Vec3f s = Normalised3(Cross3(helper, axis));
        const Vec3f t = Cross3(axis, s);
        float along = 0.0f;
        std::vector<uint32_t> previous;
        for (size_t k = 0; k < outline.size(); ++k) {
            if (k > 0) {
                along += std::hypot(outline[k][0] - outline[k - 1][0], outline[k][1] - outline[k - 1][1]);
            }
            // The outline's slope for the normals.
            const size_t a = k > 0 ? k - 1 : k;
            const size_t b = k + 1 < outline.size() ? k + 1 : k;
            const float dr = outline[b][0] - outline[a][0];
            const float dh = outline[b][1] - outline[a][1];
            std::vector<uint32_t> ring;
            for (int i = 0; i <= sides; ++i) {
                const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
                const float c = std::cos(angle), sn = std::sin(angle);
                const Vec3f radial{s[0] * c + t[0] * sn, s[1] * c + t[1] * sn, s[2] * c + t[2] * sn};
                const float r = outline[k][0], h = outline[k][1];
                const Vec3f p{base[0] + radial[0] * r + axis[0] * h, base[1] + radial[1] * r + axis[1] * h,
                              base[2] + radial[2] * r + axis[2] * h};
                // Perpendicular to the outline within the radial plane.
                const Vec3f n = Normalised3({radial[0] * dh - axis[0] * dr, radial[1] * dh - axis[1] * dr,
                                             radial[2] * dh - axis[2] * dr});
                ring.push_back(Vertex(p, n, uRepeat * static_cast<float>(i) / static_cast<float>(sides),
                                      vTile > 0.0f ? along / vTile : static_cast<float>(k)));
            }
            if (!previous.empty()) {
                for (int i = 0; i < sides; ++i) {
                    const auto j = static_cast<size_t>(i);
                    Triangle(previous[j], ring[j + 1], ring[j]);
                    Triangle(previous[j], previous[j + 1], ring[j + 1]);
                }
            }
            previous = std::move(ring);
        }
    }

    // A round post from `base` along `axis`: radius r0 at the base, r1 at
    // the top, with a cap on top.
    void Post(const Vec3f& base, const Vec3f& axis, float length, float r0, float r1, int sides,
              float vTile) {
        Lathe(base, axis, {{r0, 0.0f}, {r1, length}, {0.0f, length}}, sides, vTile);
    }

    // A sphere (or ellipsoid with the radii) about a centre, `rings` from the
    // top to the bottom.
    void Sphere(const Vec3f& centre, const Vec3f& radii, int rings, int sides) {
        std::vector<std::array<float, 2>> outline;
        for (int k = 0; k <= rings; ++k) {
            const float a = 3.14159265f * static_cast<float>(k) / static_cast<float>(rings);
            outline.push_back({std::sin(a), -std::cos(a)});
        }
        const size_t first = mox_.vertices.size();
        Lathe({0, 0, 0}, {0, 1, 0}, outline, sides, 0.0f);
        for (size_t i = first; i < mox_.vertices.size(); ++i) {
            MoxVertexData& v = mox_.vertices[i];
            for (int a = 0; a < 3; ++a) {
                v.position[a] =
                    centre[static_cast<size_t>(a)] + v.position[a] * radii[static_cast<size_t>(a)];
                v.normal[a] /= radii[static_cast<size_t>(a)];
            }
            const Vec3f n = Normalised3({v.normal[0], v.normal[1], v.normal[2]});
            std::copy(n.begin(), n.end(), v.normal);
            v.uv[1] = v.uv2[1] = v.uv[1] / static_cast<float>(rings);
        }
    }

    // The model: the parts built, the given material ids, no nodes.
    MoxData Finish(std::vector<uint32_t> materialIds) {
        MoxData out = mox_;
        out.materialIds = std::move(materialIds);
        if (out.vertices.size() > 65535) out.flags |= 1u;
        return out;
    }

    // The parts and vertices added so far (their counts).
    size_t PartCount() const { return mox_.parts.size(); }
    size_t VertexCount() const { return mox_.vertices.size(); }

private:
    MoxData mox_;
    uint32_t material_ = 0;
    bool breakPart_ = false;
};

}  // namespace bm::test
