#pragma once
// Writers of the traffic's files: a vehicle kind's folder "Traffic\<kind>\"
// (its type file "_<kind>.trf", the body at three levels of detail lofted
// from a car shape, the wheel, the collision box, the textures), the
// street lists "Traffic\Streets\<scenario>.slt", the engine samples
// "Traffic\TRmotoren\<name>.wav" and the dirt and scratch pictures every
// traffic body shares ("Traffic\Dirt.tga", "Traffic\Scratch.tga"). Text
// files end their lines with CR LF. Shared by the tests, the benchmarks, the fuzz seeds and the data pack.
//
// Lengths in game units (ten to the metre); x right, y up, z forward; the
// body's wheel dummies (kind 20) stand on the right-hand side, one per
// axle, its lamp dummies (kinds 1 and 2) at the rear and the front, and a
// towing kind's hitch dummy (kind 24) behind its rear.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/car_shapes.h"
#include "tests/support/car_writers.h"
#include "tests/support/cpo_writer.h"
#include "tests/support/model_writers.h"
#include "tests/support/race_sound_writers.h"
#include "tests/support/texture_writers.h"

namespace bm::test {

// The values of a type file.
struct TrafficTypeValues {
    float frontTrack = 7.4f;  // half track widths
    float rearTrack = 7.4f;
    float frontAxleZ = 12.5f;
    float rearAxleZ = -12.5f;
    float wheelRadius = 3.1f;
    float suspensionLow = -1.5f;
    float suspensionHigh = 1.0f;
    // Net torque (Nm) at 0, 1000, 2000 ... rpm.
    std::vector<float> torque = {90, 110, 125, 135, 140, 138, 130, 110, 0};
    float finalDrive = 4.0f;
    // Reverse, neutral, then the forward gears: engine turns per wheel turn.
    std::vector<float> gears = {-14.0f, 0.0f, 14.0f, 9.0f, 6.2f, 4.6f, 3.7f};
    float dragValue = 0.3f;
    float mass = 1000.0f;  // kg
    float soundRpm = 3000.0f;
    std::string engineSound = "tr_small";  // empty: the "SOUN" line has no name
    float topSpeedKmh = 140.0f;
    // "weight name weight name ...": the first weight is the chance of no
    // trailer; empty: no "TRAILER" section.
    std::string trailers;
    float rearLamp[3] = {0.0f, 4.0f, -20.0f};
    float frontLamp[3] = {0.0f, 4.0f, 20.0f};
    float blinkRate = 1.5f;
};

// The type file's text of a kind.
inline std::string TrafficTypeText(const std::string& kind, const TrafficTypeValues& v) {
    const auto number = [](float f) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
        return std::string(text);
    };
    const auto join = [&](const std::vector<float>& values) {
        std::string line;
        for (const float f : values)
            line += (line.empty() ? "" : ", ") + number(f);
        return line;
    };
    std::vector<std::string> lines = {
        "; traffic vehicle " + kind,
        "!" + kind,
        "#REIF",
        join({v.frontTrack, v.rearTrack, v.frontAxleZ, v.rearAxleZ, v.wheelRadius, 0.0f, v.suspensionLow,
              v.suspensionHigh, 1.0f, 10.0f}),
        "#NMKU",
        join(v.torque),
        "#GETR",
        number(v.finalDrive) + ", " + std::to_string(v.gears.size() - 2) + ", " + join(v.gears),
        "#GRIP",
        "1, " + number(v.dragValue) + ", " + number(v.mass),
        "#LITS",
        join({v.rearLamp[0], v.rearLamp[1], v.rearLamp[2], v.frontLamp[0], v.frontLamp[1], v.frontLamp[2]}),
        "#SOUN",
        number(v.soundRpm) + (v.engineSound.empty() ? "" : ", " + v.engineSound),
        "#VCAM",
        "30, 8",
        "#KLAS",
        "0",
        "#TOPS",
        number(v.topSpeedKmh),
        "#BLINK",
        number(v.blinkRate),
    };
    if (!v.trailers.empty()) {
        lines.emplace_back("#TRAILER");
        lines.push_back(v.trailers);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// How a kind's folder looks.
struct TrafficKindLook {
    CarShape shape = HatchbackShape();
    uint32_t paint = 0x2A7A40;
    TrafficTypeValues values;
    // The z of each axle's wheel dummy (kind 20, at +track); empty: the
    // type file's wheels.
    std::vector<float> axles = {12.5f, -12.5f};
    std::optional<float> hitchZ;  // a kind-24 dummy after the wheel dummies
    bool typeFile = true;
    bool mainModel = true;
    bool collision = true;
    bool detailModels = true;
    bool wheelModel = true;
};

// A shape stretched by the factors along x, y and z (a lorry from the van).
inline CarShape ScaledCarShape(CarShape s, float sx, float sy, float sz) {
    const auto curve = [](CarCurve& c, float along, float value) {
        for (auto& key : c) {
            key[0] *= along;
            key[1] *= value;
        }
    };
    s.front *= sz;
    s.rear *= sz;
    curve(s.halfWidth, sz, sx);
    curve(s.deck, sz, sy);
    curve(s.floor, sz, sy);
    curve(s.roof, sz, sy);
    for (float* z :
         {&s.screenBase, &s.screenTop, &s.roofRear, &s.rearBase, &s.sideGlassRear, &s.axleFront, &s.axleRear})
        *z *= sz;
    if (s.sideGlassFront < 90.0f) s.sideGlassFront *= sz;
    for (float& p : s.pillars)
        p *= sz;
    s.track *= sx;
    s.tyreRadius *= sy;
    s.rimRadius *= sy;
    s.tyreWidth *= sx;
    s.eye = {s.eye[0] * sx, s.eye[1] * sy, s.eye[2] * sz};
    s.boxSize = {s.boxSize[0] * sx, s.boxSize[1] * sy, s.boxSize[2] * sz};
    s.boxCentre = {s.boxCentre[0] * sx, s.boxCentre[1] * sy, s.boxCentre[2] * sz};
    return s;
}

// The type values that go with a shape: its axles, track and wheels.
inline TrafficTypeValues TrafficValuesOf(const CarShape& s, TrafficTypeValues v = {}) {
    v.frontTrack = v.rearTrack = s.track;
    v.frontAxleZ = s.axleFront;
    v.rearAxleZ = s.axleRear;
    v.wheelRadius = s.tyreRadius;
    v.rearLamp[2] = s.rear;
    v.frontLamp[2] = s.front;
    return v;
}

namespace traffic_detail {

inline void Dummy(MoxData& mox, uint32_t kind, float x, float y, float z) {
    MoxDummyData d;
    d.kind = kind;
    d.position[0] = d.parameters[12] = x;
    d.position[1] = d.parameters[13] = y;
    d.position[2] = d.parameters[14] = z;
    d.parameters[0] = d.parameters[5] = d.parameters[10] = d.parameters[15] = 1.0f;
    mox.dummies.push_back(d);
}

}  // namespace traffic_detail

// The body: node 0 the shell, the loose parts (bumpers, mirrors) as nodes
// of their own; the wheel, lamp and hitch dummies.
inline MoxData TrafficBodyModel(const TrafficKindLook& look) {
    CarBodyMesh mesh = CarShapeBody(look.shape);
    MoxData mox = std::move(mesh.mox);
    MoxNodeData body;
    body.name = "Karosserie";
    body.partCount = static_cast<int16_t>(mesh.shellParts);
    mox.nodes.push_back(body);
    int16_t previous = -1;
    for (const CarBodyMesh::Loose& part : mesh.loose) {
        MoxNodeData node;
        node.name = part.name;
        node.Translate(part.pivot[0], part.pivot[1], part.pivot[2]);
        node.words[0] = 2;
        node.parent = 0;
        node.firstPart = static_cast<int16_t>(part.firstPart);
        node.partCount = static_cast<int16_t>(part.partCount);
        const auto index = static_cast<int16_t>(mox.nodes.size());
        if (previous < 0) {
            mox.nodes[0].firstChild = index;
        } else {
            mox.nodes[static_cast<size_t>(previous)].nextSibling = index;
        }
        previous = index;
        mox.nodes.push_back(node);
    }
    const CarShape& s = look.shape;
    for (const float z : look.axles)
        traffic_detail::Dummy(mox, 20, s.track, s.tyreRadius, z);
    if (look.hitchZ.has_value()) traffic_detail::Dummy(mox, 24, 0.0f, 2.5f, *look.hitchZ);
    traffic_detail::Dummy(mox, 1, -s.track * 0.75f, 4.0f, s.rear - 0.45f);
    traffic_detail::Dummy(mox, 1, s.track * 0.75f, 4.0f, s.rear - 0.45f);
    traffic_detail::Dummy(mox, 2, 0.0f, 4.0f, s.front);
    return mox;
}

// The medium level: the shell without the loose parts and the dummies.
inline MoxData TrafficMediumModel(const TrafficKindLook& look) {
    CarBodyMesh mesh = CarShapeBody(look.shape);
    MoxData mox = std::move(mesh.mox);
    mox.parts.resize(static_cast<size_t>(mesh.shellParts));
    MoxNodeData body;
    body.name = "Karosserie";
    body.partCount = static_cast<int16_t>(mesh.shellParts);
    mox.nodes.push_back(body);
    return mox;
}

// The low level: the collision box in the paint, a darker band of windows
// on its upper half.
inline MoxData TrafficLowModel(const TrafficKindLook& look) {
    const CarShape& s = look.shape;
    MoxData mox;
    mox.materialIds = {1, 2};
    const float lo[3] = {s.boxCentre[0] - s.boxSize[0] * 0.5f, s.boxCentre[1] - s.boxSize[1] * 0.5f,
                         s.boxCentre[2] - s.boxSize[2] * 0.5f};
    const float hi[3] = {s.boxCentre[0] + s.boxSize[0] * 0.5f, s.boxCentre[1] + s.boxSize[1] * 0.5f,
                         s.boxCentre[2] + s.boxSize[2] * 0.5f};
    const float mid[3] = {hi[0], (lo[1] + hi[1]) * 0.5f, hi[2]};
    const float top[3] = {lo[0] + 0.1f, mid[1], lo[2] + 0.1f};
    const float topHi[3] = {hi[0] - 0.1f, hi[1], hi[2] - 0.1f};
    MoxNodeData node;
    node.name = "Block";
    node.firstPart = static_cast<int16_t>(mox.AddBox(lo, mid, 0, true));
    mox.AddBox(top, topHi, 1, true);
    node.partCount = 2;
    mox.nodes.push_back(node);
    return mox;
}

struct TrafficFile {
    std::string path;  // "/" separated
    std::vector<uint8_t> bytes;
};

// The dirt and scratch overlay that every traffic body shares
// ("Traffic/Dirt.tga", "Traffic/Scratch.tga"), laid over the body in its
// own texture coordinates wherever its material receives dirt: 128 x 128
// texels with mip levels, tiling.
inline constexpr uint32_t kTrafficDirtSize = 128;
namespace traffic_dirt_detail {
// A repeatable value 0 ... 1 per lattice point (wrapping every `period`).
inline double Lattice(int32_t x, int32_t y, int32_t period, uint32_t seed) {
    auto h = static_cast<uint32_t>((x % period + period) % period) * 73856093u ^
             static_cast<uint32_t>((y % period + period) % period) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xFFFFu) / 65535.0;
}
// Smooth value noise over a lattice of `period` cells across the picture.
inline double Noise(double u, double v, int32_t period, uint32_t seed) {
    const double x = u * period, y = v * period;
    const auto x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3.0 - 2.0 * fx), sy = fy * fy * (3.0 - 2.0 * fy);
    const double top = Lattice(x0, y0, period, seed) * (1.0 - sx) + Lattice(x0 + 1, y0, period, seed) * sx;
    const double bottom =
        Lattice(x0, y0 + 1, period, seed) * (1.0 - sx) + Lattice(x0 + 1, y0 + 1, period, seed) * sx;
    return top * (1.0 - sy) + bottom * sy;
}
}  // namespace traffic_dirt_detail

// The dirt: a mottled grey-brown film, its cover (alpha) from about a fifth
// to nine tenths in blotches of a few texels to a quarter of the picture;
// the colour a little darker where the cover is dense.
inline double TrafficDirtCover(uint32_t x, uint32_t y) {
    using traffic_dirt_detail::Noise;
    const double u = (x + 0.5) / kTrafficDirtSize, v = (y + 0.5) / kTrafficDirtSize;
    const double n = 0.55 * Noise(u, v, 4, 1) + 0.3 * Noise(u, v, 16, 2) + 0.15 * Noise(u, v, 64, 3);
    return std::clamp(0.2 + (n - 0.2) * 1.2, 0.2, 0.9);
}
inline uint32_t TrafficDirtPixel(uint32_t x, uint32_t y) {
    const double cover = TrafficDirtCover(x, y);
    const double shade = 1.0 - 0.35 * cover;
    const auto channel = [&](double c) { return static_cast<uint32_t>(std::lround(c * shade)); };
    const auto alpha = static_cast<uint32_t>(std::lround(cover * 255.0));
    return alpha << 24 | channel(120.0) << 16 | channel(102.0) << 8 | channel(80.0);
}
inline std::vector<uint8_t> TrafficDirtTexture() {
    std::vector<uint32_t> argb;
    argb.reserve(kTrafficDirtSize * kTrafficDirtSize);
    for (uint32_t y = 0; y < kTrafficDirtSize; ++y)
        for (uint32_t x = 0; x < kTrafficDirtSize; ++x)
            argb.push_back(TrafficDirtPixel(x, y));
    return WritePtxPicture(argb, kTrafficDirtSize, kTrafficDirtSize, PtxStorage::Argb32);
}

// The scratches, shown where a scrape wore the paint: bright bare metal in
// thin slanted strokes (alpha 1 on a stroke, fading over a texel beside it,
// 0 between them), strokes about every 11 texels, broken up into dashes.
inline double TrafficScratchCover(uint32_t x, uint32_t y) {
    using traffic_dirt_detail::Noise;
    const double u = (x + 0.5) / kTrafficDirtSize, v = (y + 0.5) / kTrafficDirtSize;
    // Distance (texels) to the nearest stroke of slope 1/4, wavering a little.
    const double along = (x + 0.5) * 0.25 - (y + 0.5) + 6.0 * Noise(u, v, 4, 4);
    const double spacing = kTrafficDirtSize / 12.0;
    const double phase = along / spacing - std::floor(along / spacing);
    const double distance = std::min(phase, 1.0 - phase) * spacing;
    const double stroke = std::clamp(1.5 - distance, 0.0, 1.0);
    const double dashes = Noise(u, v, 32, 5) > 0.35 ? 1.0 : 0.0;
    return stroke * dashes;
}
inline uint32_t TrafficScratchPixel(uint32_t x, uint32_t y) {
    const auto alpha = static_cast<uint32_t>(std::lround(TrafficScratchCover(x, y) * 255.0));
    return alpha << 24 | 0xD8D8D0u;
}
inline std::vector<uint8_t> TrafficScratchTexture() {
    std::vector<uint32_t> argb;
    argb.reserve(kTrafficDirtSize * kTrafficDirtSize);
    for (uint32_t y = 0; y < kTrafficDirtSize; ++y)
        for (uint32_t x = 0; x < kTrafficDirtSize; ++x)
            argb.push_back(TrafficScratchPixel(x, y));
    return WritePtxPicture(argb, kTrafficDirtSize, kTrafficDirtSize, PtxStorage::Argb32);
}

// The pair as files of the traffic's folder.
inline std::vector<TrafficFile> TrafficDirtFiles() {
    return {{"Traffic/Dirt.PTX", TrafficDirtTexture()}, {"Traffic/Scratch.PTX", TrafficScratchTexture()}};
}

// Everything of "Traffic/<kind>/".
inline std::vector<TrafficFile> TrafficKindFiles(const std::string& kind, const TrafficKindLook& look = {}) {
    const std::string base = "Traffic/" + kind + "/";
    const CarShape& s = look.shape;
    std::vector<TrafficFile> files;
    if (look.typeFile)
        files.push_back({base + "_" + kind + ".trf", CarTextBytes(TrafficTypeText(kind, look.values))});
    const std::vector<uint8_t> mtl = CarTextBytes(CarBodyMtl(look.paint, {}, true));
    if (look.mainModel) {
        files.push_back({base + kind + ".mox", WriteMox(TrafficBodyModel(look))});
        files.push_back({base + kind + ".MTL", mtl});
    }
    if (look.detailModels) {
        files.push_back({base + kind + "_med.mox", WriteMox(TrafficMediumModel(look))});
        files.push_back({base + kind + "_med.MTL", mtl});
        files.push_back({base + kind + "_low.mox", WriteMox(TrafficLowModel(look))});
        files.push_back({base + kind + "_low.MTL", mtl});
    }
    if (look.wheelModel) {
        files.push_back({base + kind + "_r.mox", WriteMox(CarRimModel(s))});
        files.push_back({base + kind + "_r.MTL", CarTextBytes(CarRimMtl())});
    }
    if (look.collision)
        files.push_back(
            {base + kind + "_colli.cpo", CpoWriter()
                                             .Box({s.boxSize[0], s.boxSize[1], s.boxSize[2]},
                                                  {s.boxCentre[0], s.boxCentre[1], s.boxCentre[2]})
                                             .Build()});
    files.push_back(
        {base + "Textures/Shattglass.PTX", CarTexture(16, [](uint32_t, uint32_t) { return 0x80304050u; })});
    files.push_back({base + "Textures/profiel01.PTX", TyreTreadTexture()});
    return files;
}

// One kind of a street list.
struct StreetListKind {
    std::string name;
    float speedFactor = 1.0f;
    float value2 = 0.0f;
    int32_t value3 = 0;
    int32_t maxCount = 0;
    int32_t classA = 0;
    int32_t classB = 0;
    std::string horn;   // empty: no horn field (and no siren)
    std::string siren;  // empty: no siren fields
    int32_t sirenSetting = 0;
};

struct StreetListValues {
    int32_t capacity = 10;
    float viewRange = 150.0f;           // metres
    std::optional<int32_t> entryCount;  // the header's count; default: the kinds listed
    float secondRange = 0.0f;
    float nearRange = 0.0f;
    int32_t value6 = 0;
    std::optional<int32_t> spawnPercent;
    std::vector<StreetListKind> kinds;
};

inline std::string StreetListText(const StreetListValues& v) {
    const auto number = [](float f) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
        return std::string(text);
    };
    std::string text = "; capacity, view range, kinds, second range, near range, value, spawn percent\r\n";
    text += std::to_string(v.capacity) + ", " + number(v.viewRange) + ", " +
            std::to_string(v.entryCount.value_or(static_cast<int32_t>(v.kinds.size()))) + ", " +
            number(v.secondRange) + ", " + number(v.nearRange) + ", " + std::to_string(v.value6);
    if (v.spawnPercent.has_value()) text += ", " + std::to_string(*v.spawnPercent);
    text += "\r\n";
    for (const StreetListKind& k : v.kinds) {
        text += k.name + ", " + number(k.speedFactor) + ", " + number(k.value2) + ", " +
                std::to_string(k.value3) + ", " + std::to_string(k.maxCount) + ", " +
                std::to_string(k.classA) + ", " + std::to_string(k.classB);
        if (!k.horn.empty()) {
            text += ", " + k.horn;
            if (!k.siren.empty()) text += ", " + k.siren + ", " + std::to_string(k.sirenSetting);
        }
        text += "\r\n";
    }
    return text;
}

inline TrafficFile StreetListFile(const std::string& scenario, const StreetListValues& v) {
    return {"Traffic/Streets/" + scenario + ".slt", CarTextBytes(StreetListText(v))};
}

// "Traffic/TRmotoren/<name>.wav": an engine's loop at its sound rpm.
inline TrafficFile TrafficEngineSample(const std::string& name, double rpm, double rough) {
    return {"Traffic/TRmotoren/" + name + ".wav", EngineToneSound(rpm, rough)};
}

}  // namespace bm::test
