#pragma once
// Writers of the object files of a scenario: trees (".tree") and their
// impostors (".trx"), dynamic-object files (".dyn"), path-object files
// (".sni") and the collision list ("Colli\ColliList"); and small consistent
// examples of each, shared by the tests, the benchmarks, the fuzz seeds and
// the data pack.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

// A text in a field of a fixed width (zero padded, cut at the width).
inline void ObjectText(ByteWriter& w, std::string_view text, size_t width) {
    std::vector<uint8_t> field(width, 0);
    std::memcpy(field.data(), text.data(), text.size() < width ? text.size() : width);
    w.Raw(field.data(), width);
}

// ---- .tree --------------------------------------------------------------------

struct TreeVertexData {
    float values[8] = {};  // x, y, z first
};

struct TreeCentreData {
    float x = 0.0f, y = 0.0f, z = 0.0f, value = 0.0f;
};

struct TreeData {
    std::string textureNames[2];
    int32_t ranges[12] = {};  // 8 and 9: first trunk vertex and count
    uint32_t drawValues[15] = {};
    std::vector<TreeVertexData> vertices;  // the first centres.size() are leaf vertices
    std::vector<TreeCentreData> centres;
    std::vector<uint16_t> indices;
    std::string magic = "EERT";
    // Header counts other than the sections written.
    std::optional<uint32_t> vertexCountField, centreCountField, indexCountField;

    void AddVertex(float x, float y, float z) {
        TreeVertexData v;
        v.values[0] = x;
        v.values[1] = y;
        v.values[2] = z;
        vertices.push_back(v);
    }
};

inline std::vector<uint8_t> WriteTree(const TreeData& d) {
    ByteWriter w;
    w.Tag(d.magic);
    w.U32(d.vertexCountField.value_or(static_cast<uint32_t>(d.vertices.size())));
    w.U32(d.centreCountField.value_or(static_cast<uint32_t>(d.centres.size())));
    w.U32(d.indexCountField.value_or(static_cast<uint32_t>(d.indices.size())));
    for (const std::string& name : d.textureNames)
        ObjectText(w, name, 64);
    for (const int32_t v : d.ranges)
        w.I32(v);
    for (const uint32_t v : d.drawValues)
        w.U32(v);
    for (const TreeVertexData& v : d.vertices)
        w.Raw(v.values, sizeof v.values);
    for (const TreeCentreData& c : d.centres)
        w.F32(c.x).F32(c.y).F32(c.z).F32(c.value);
    for (const uint16_t i : d.indices)
        w.U16(i);
    return w.bytes();
}

// A small tree: four leaf vertices around one crown centre at height 8
// (each quad of four shares its centre), and a trunk box from (-1, 0, -1)
// to (1, 6, 1) whose lowest vertices lie at the base, all in the trunk
// range. Radius 8 + 2 = 10.
inline TreeData MakeSmallTree(const std::string& leafTexture = "Laub.tga",
                              const std::string& barkTexture = "Rinde.tga") {
    TreeData t;
    t.textureNames[0] = leafTexture;
    t.textureNames[1] = barkTexture;
    const float offsets[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
    for (const auto& o : offsets) {
        t.AddVertex(o[0], 0.0f, o[1]);
        t.centres.push_back({0.0f, 8.0f, 0.0f, 1.0f});
    }
    // The trunk: a base ring at y 0 (x and z within 0.5), the top at y 6
    // spreading to 1.
    const float base[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& b : base)
        t.AddVertex(b[0], 0.0f, b[1]);
    const float top[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& b : top)
        t.AddVertex(b[0], 6.0f, b[1]);
    t.ranges[8] = 4;
    t.ranges[9] = 8;
    t.ranges[3] = 1;
    for (uint16_t i : {0, 1, 2, 0, 2, 3, 4, 5, 9, 4, 9, 8})
        t.indices.push_back(i);
    return t;
}

// ---- .trx ---------------------------------------------------------------------

struct TrxPartData {
    int32_t material = 0;
    int32_t value = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t triangleCount = 0;
};

struct TrxLevelData {
    int16_t firstPart = 0;
    int16_t partCount = 0;
    int16_t lowestLevel = 0;
    int16_t levelLimit = 0;
};

struct TrxVertexData {
    float values[10] = {};  // the model vertex layout
};

struct TrxLeafData {
    float values[12] = {};  // the normal at 3 ... 5 (computed by the loader), the position at 8 ... 10
};

struct TrxData {
    std::string magic = "!XRT";
    uint32_t version = 0x00010001;
    std::vector<TrxVertexData> vertices;
    std::vector<uint16_t> indices[2];  // three per triangle, each list's own
    std::vector<TrxPartData> parts[2];
    std::vector<TrxLevelData> levels[2];
    std::vector<TrxLeafData> leaves;
    std::vector<uint32_t> materialIds;
    float values[3] = {};
    float radius = 1.0f;
    // Header counts 0 ... 8 (nV, nT, nP1, nL1, nF, nT2, nP2, nL2, nM) other
    // than the sections written.
    std::array<std::optional<uint32_t>, 9> countFields;
};

inline std::vector<uint8_t> WriteTrx(const TrxData& d) {
    ByteWriter w;
    w.Tag(d.magic).U32(d.version);
    const uint32_t counts[9] = {
        static_cast<uint32_t>(d.vertices.size()),    static_cast<uint32_t>(d.indices[0].size() / 3),
        static_cast<uint32_t>(d.parts[0].size()),    static_cast<uint32_t>(d.levels[0].size()),
        static_cast<uint32_t>(d.leaves.size()),      static_cast<uint32_t>(d.indices[1].size() / 3),
        static_cast<uint32_t>(d.parts[1].size()),    static_cast<uint32_t>(d.levels[1].size()),
        static_cast<uint32_t>(d.materialIds.size()),
    };
    for (size_t i = 0; i < 9; ++i)
        w.U32(d.countFields[i].value_or(counts[i]));
    w.Raw(d.values, sizeof d.values);
    w.F32(d.radius);
    auto list = [&](int l) {
        for (const TrxPartData& p : d.parts[l]) {
            for (const int32_t v :
                 {p.material, p.value, p.firstVertex, p.vertexCount, p.firstIndex, p.triangleCount})
                w.I32(v);
        }
        for (const TrxLevelData& r : d.levels[l]) {
            for (const int16_t v : {r.firstPart, r.partCount, r.lowestLevel, r.levelLimit})
                w.U16(static_cast<uint16_t>(v));
        }
    };
    for (const TrxVertexData& v : d.vertices)
        w.Raw(v.values, sizeof v.values);
    for (const uint16_t i : d.indices[0])
        w.U16(i);
    list(0);
    for (const TrxLeafData& l : d.leaves)
        w.Raw(l.values, sizeof l.values);
    for (const uint16_t i : d.indices[1])
        w.U16(i);
    list(1);
    for (const uint32_t id : d.materialIds) {
        w.U32(id);
        w.Zeros(332);
    }
    return w.bytes();
}

// A small impostor of radius 5: a cross of two quads (first list, material
// id 1, one part per level record: record 0 for level 0, record 1 for levels
// 1 and 2) and four leaf vertices (second list, material id 2, one record
// for levels 0 ... 2).
inline TrxData MakeSmallTrx() {
    TrxData t;
    t.radius = 5.0f;
    t.materialIds = {1, 2};
    const float quad[8][3] = {{-5, 0, 0}, {5, 0, 0}, {5, 10, 0}, {-5, 10, 0},
                              {0, 0, -5}, {0, 0, 5}, {0, 10, 5}, {0, 10, -5}};
    for (const auto& p : quad) {
        TrxVertexData v;
        std::memcpy(v.values, p, sizeof p);
        t.vertices.push_back(v);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7})
        t.indices[0].push_back(i);
    t.parts[0] = {{0, 0, 0, 8, 0, 4}, {0, 0, 0, 4, 0, 2}};
    t.levels[0] = {{0, 1, 0, 1}, {1, 1, 1, 3}};
    const float leaves[4][3] = {{-3, 6, 0}, {3, 6, 0}, {0, 9, -3}, {0, 9, 3}};
    for (const auto& p : leaves) {
        TrxLeafData l;
        std::memcpy(l.values + 8, p, sizeof p);
        t.leaves.push_back(l);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        t.indices[1].push_back(i);
    t.parts[1] = {{1, 0, 0, 4, 0, 2}};
    t.levels[1] = {{0, 1, 0, 3}};
    return t;
}

// ---- .dyn ---------------------------------------------------------------------

struct DynRecordData {
    int16_t type = 0;
    float position[3] = {};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float scale = 1.0f;
};

struct DynData {
    std::string magic = "JBOD";
    uint32_t version = 0x10000;
    std::vector<std::string> typeNames;
    std::vector<DynRecordData> records;
    std::string namedPool;  // the named-object block (skipped by the reader)
    uint32_t namedCount = 0;
    std::optional<uint32_t> typeCountField, recordCountField;
};

inline std::vector<uint8_t> WriteDyn(const DynData& d) {
    ByteWriter w;
    w.Tag(d.magic).U32(d.version);
    w.U32(d.typeCountField.value_or(static_cast<uint32_t>(d.typeNames.size())));
    w.U32(d.recordCountField.value_or(static_cast<uint32_t>(d.records.size())));
    w.U32(static_cast<uint32_t>(d.namedPool.size())).U32(d.namedCount).Zeros(8);
    for (const std::string& name : d.typeNames)
        ObjectText(w, name, 32);
    for (const DynRecordData& r : d.records) {
        w.U16(static_cast<uint16_t>(r.type)).Zeros(2);
        w.Raw(r.position, sizeof r.position);
        w.Raw(r.orientation, sizeof r.orientation);
        w.F32(r.scale);
    }
    if (!d.namedPool.empty() && d.namedCount > 0) {
        w.Bytes(d.namedPool);
        for (uint32_t i = 0; i < d.namedCount; ++i)
            w.U16(static_cast<uint16_t>(i)).Zeros(2).U32(0);
    }
    return w.bytes();
}

// ---- .sni ---------------------------------------------------------------------

struct SniObjectData {
    int16_t pointCount = 0;
    int16_t model = -1;
    int16_t firstPoint = 0;
    int16_t orientationMode = 0;
    std::string soundName;  // up to 32 bytes, without a terminator at 32
    int16_t volume = 100;
    int16_t pitch = 100;
    int16_t referenceDistance = 20;
};

struct SniPointData {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float speed = 0.0f;     // km/h
    float turnRate = 0.0f;  // percent of a turn per second
};

struct SniData {
    std::vector<SniObjectData> objects;
    std::vector<SniPointData> points;
    std::optional<uint32_t> objectCountField, pointCountField;
};

inline std::vector<uint8_t> WriteSni(const SniData& d) {
    ByteWriter w;
    w.U32(d.objectCountField.value_or(static_cast<uint32_t>(d.objects.size())));
    w.U32(d.pointCountField.value_or(static_cast<uint32_t>(d.points.size())));
    w.Zeros(8);
    for (const SniObjectData& o : d.objects) {
        w.U16(static_cast<uint16_t>(o.pointCount)).U16(static_cast<uint16_t>(o.model));
        w.U16(static_cast<uint16_t>(o.firstPoint)).U16(static_cast<uint16_t>(o.orientationMode));
        ObjectText(w, o.soundName, 32);
        w.U16(static_cast<uint16_t>(o.volume)).U16(static_cast<uint16_t>(o.pitch));
        w.U16(static_cast<uint16_t>(o.referenceDistance)).Zeros(2);
    }
    for (const SniPointData& p : d.points)
        w.F32(p.x).F32(p.y).F32(p.z).F32(p.speed).F32(p.turnRate);
    return w.bytes();
}

// A closed square path of four points with side 2 x half, centred on
// (cx, cz) at height y, driven at speed km/h; appended to the file's points
// for an object of the given model and mode.
inline void AddSquarePath(SniData& d, float cx, float cz, float y, float half, float speed, int16_t model,
                          int16_t mode, std::string sound = {}) {
    SniObjectData o;
    o.pointCount = 4;
    o.model = model;
    o.firstPoint = static_cast<int16_t>(d.points.size());
    o.orientationMode = mode;
    o.soundName = std::move(sound);
    d.objects.push_back(o);
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (const auto& c : corners)
        d.points.push_back({cx + c[0], y, cz + c[1], speed, 0.0f});
}

// ---- Collision list --------------------------------------------------------------

// The lines joined with a line end (CR LF unless given), a last one
// included.
inline std::string ColliListText(std::initializer_list<std::string_view> lines,
                                 std::string_view end = "\r\n") {
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append(end);
    }
    return text;
}

}  // namespace bm::test
