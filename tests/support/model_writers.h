#pragma once
// Writers of the model files: ".mox" models of every version (legacy,
// 16-bit parts before 0x0200, dummies from 0x0202, 16- or 32-bit indices)
// and their material files (text with CR LF line ends). Shared by the
// tests, the benchmarks, the fuzz seeds and the data pack.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

struct MoxVertexData {
    float position[3] = {};
    float normal[3] = {0.0f, 0.0f, 1.0f};
    float uv[2] = {};
    float uv2[2] = {};
};

struct MoxPartData {
    uint32_t material = 0;
    uint32_t value = 0;
    uint32_t firstTriangle = 0;
    uint32_t triangleCount = 0;
    uint32_t firstVertex = 0;
    uint32_t lastVertex = 0;
};

struct MoxNodeData {
    std::string name = "Node";  // up to 63 characters are written
    float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int16_t parent = -1;
    int16_t firstChild = -1;
    int16_t furtherLink = -1;
    int16_t nextSibling = -1;
    int16_t firstPart = 0;
    int16_t partCount = 0;
    float values[3] = {};
    float radius = 0.0f;  // replaced by the loader
    uint16_t words[4] = {};
    float rotationRange[6] = {};
    uint32_t flags = 0;

    MoxNodeData& Translate(float x, float y, float z) {
        local[12] = x;
        local[13] = y;
        local[14] = z;
        return *this;
    }
};

struct MoxDummyData {
    uint32_t kind = 0;
    float position[3] = {};
    uint32_t colour = 0xFFFFFFFF;
    uint16_t flags = 0;
    int16_t node = -1;
    float parameters[16] = {};
};

struct MoxData {
    // The version word's halves: version 1 makes a legacy file.
    uint16_t version = 0x0202;
    uint16_t flags = 0;  // bit 0: 32-bit indices
    std::vector<MoxVertexData> vertices;
    std::vector<uint32_t> indices;  // 3 per triangle
    std::vector<MoxPartData> parts;
    std::vector<uint32_t> materialIds;
    std::vector<MoxNodeData> nodes;
    std::vector<MoxDummyData> dummies;
    // Header counts other than the sections written (legacy files, refusals).
    std::optional<uint32_t> nodeCountField;
    std::optional<uint32_t> dummyCountField;

    // Legacy files always have 16-bit indices.
    bool Index32() const { return version != 1 && (flags & 1u) != 0; }

    // A flat quad (two triangles, 0-1-2 and 0-2-3) with its own four vertices
    // and its own part of a material; returns the part's index. UVs run 0..1
    // over the corners. The renderer's front faces are those whose corners
    // run clockwise on the screen: in the game's left-handed axes the front
    // is the side (c1 - c0) x (c2 - c0) points to, and a lit quad's normal
    // points that way.
    uint32_t AddQuad(const float corners[4][3], uint32_t material, const float normal[3] = nullptr) {
        const auto base = static_cast<uint32_t>(vertices.size());
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            MoxVertexData v;
            std::memcpy(v.position, corners[i], sizeof v.position);
            if (normal != nullptr) std::memcpy(v.normal, normal, sizeof v.normal);
            std::memcpy(v.uv, uvs[i], sizeof v.uv);
            vertices.push_back(v);
        }
        const auto firstTriangle = static_cast<uint32_t>(indices.size() / 3);
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(base + i);
        parts.push_back({material, 0, firstTriangle, 2, base, base + 3});
        return static_cast<uint32_t>(parts.size() - 1);
    }

    // An axis-aligned rectangle in the x-y plane at z, from (x0, y0) to
    // (x1, y1).
    uint32_t AddRectXY(float x0, float y0, float x1, float y1, float z, uint32_t material) {
        const float corners[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
        return AddQuad(corners, material);
    }

    // An axis-aligned box (six quads in one part) from minimum to maximum,
    // every face's front outside. With lit, every face carries its outward
    // normal (the lighting of a vertex needs one); without, the normals are
    // left at the default +z.
    uint32_t AddBox(const float minimum[3], const float maximum[3], uint32_t material, bool lit = false) {
        const float back[3] = {0.0f, 0.0f, -1.0f};
        const float x0 = minimum[0], y0 = minimum[1], z0 = minimum[2];
        const float x1 = maximum[0], y1 = maximum[1], z1 = maximum[2];
        const float backFace[4][3] = {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}};
        const uint32_t first = AddQuad(backFace, material, lit ? back : nullptr);
        const float faces[5][4][3] = {
            {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
            {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
            {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
            {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
        };
        const float normals[5][3] = {{0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
        for (int f = 0; f < 5; ++f)
            AddQuad(faces[f], material, lit ? normals[f] : nullptr);
        // One part over all six quads.
        MoxPartData merged = parts[first];
        merged.triangleCount = 12;
        merged.lastVertex = parts.back().lastVertex;
        parts.resize(first);
        parts.push_back(merged);
        return first;
    }
};

inline std::vector<uint8_t> WriteMox(const MoxData& mox) {
    ByteWriter w;
    w.Tag("!XOM");
    w.U32((uint32_t{mox.version} << 16) | mox.flags);
    w.U32(static_cast<uint32_t>(mox.vertices.size()));
    w.U32(static_cast<uint32_t>(mox.indices.size() / 3));
    w.U32(static_cast<uint32_t>(mox.parts.size()));
    w.U32(static_cast<uint32_t>(mox.materialIds.size()));
    w.U32(mox.nodeCountField.value_or(static_cast<uint32_t>(mox.nodes.size())));
    w.U32(mox.dummyCountField.value_or(static_cast<uint32_t>(mox.dummies.size())));
    for (const MoxVertexData& v : mox.vertices)
        w.Raw(&v, sizeof v);
    for (const uint32_t index : mox.indices) {
        if (mox.Index32()) {
            w.U32(index);
        } else {
            w.U16(static_cast<uint16_t>(index));
        }
    }
    const bool wideParts = mox.version != 1 && static_cast<int16_t>(mox.version) >= 0x0200;
    for (const MoxPartData& p : mox.parts) {
        for (const uint32_t v :
             {p.material, p.value, p.firstTriangle, p.triangleCount, p.firstVertex, p.lastVertex}) {
            if (wideParts) {
                w.U32(v);
            } else {
                w.U16(static_cast<uint16_t>(v));
            }
        }
    }
    for (const uint32_t id : mox.materialIds) {
        w.U32(id);
        w.Zeros(332);
    }
    for (const MoxNodeData& n : mox.nodes) {
        char name[64] = {};
        std::memcpy(name, n.name.data(), n.name.size() < 63 ? n.name.size() : 63);
        w.Raw(name, 64);
        w.Raw(n.local, sizeof n.local);
        for (const int16_t link :
             {n.parent, n.firstChild, n.furtherLink, n.nextSibling, n.firstPart, n.partCount})
            w.U16(static_cast<uint16_t>(link));
        w.Raw(n.values, sizeof n.values);
        w.F32(n.radius);
        w.Raw(n.words, sizeof n.words);
        w.Raw(n.rotationRange, sizeof n.rotationRange);
        w.U32(n.flags);
        w.Zeros(4);
    }
    for (const MoxDummyData& d : mox.dummies) {
        w.U32(d.kind);
        w.Raw(d.position, sizeof d.position);
        w.U32(d.colour);
        w.U16(d.flags);
        w.U16(static_cast<uint16_t>(d.node));
        w.Raw(d.parameters, sizeof d.parameters);
    }
    return w.bytes();
}

// Byte offsets of the sections of a file written by WriteMox, for tests
// that patch one field.
struct MoxLayout {
    size_t vertices, indices, parts, materials, nodes, dummies, end;
};
inline MoxLayout MoxLayoutOf(const MoxData& mox) {
    const bool wideParts = mox.version != 1 && static_cast<int16_t>(mox.version) >= 0x0200;
    MoxLayout l{};
    l.vertices = 32;
    l.indices = l.vertices + mox.vertices.size() * 40;
    l.parts = l.indices + mox.indices.size() * (mox.Index32() ? 4 : 2);
    l.materials = l.parts + mox.parts.size() * (wideParts ? 24 : 12);
    l.nodes = l.materials + mox.materialIds.size() * 336;
    l.dummies = l.nodes + mox.nodes.size() * 196;
    l.end = l.dummies + mox.dummies.size() * 88;
    return l;
}

// A material file: the lines joined with CR LF (a last line end included).
inline std::string MtlText(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

}  // namespace bm::test
