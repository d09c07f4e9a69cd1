#pragma once
// Writers of a car: the files of a car folder under "Autos\<name>\" (the body
// model with its material file, its textures, collision file, wheels,
// driver, cockpit and arms) and the rows of the car tables of the front
// end's text database that the car data reader takes. Shared by the tests,
// the benchmarks and the data pack.
//
// The models come from a car shape (car_shapes.h: a coupe by default): the
// lofted body with its glass, lamps, interior, bumpers and wing mirrors,
// its exhaust, headlight and optional siren, hitch and third-axle dummies,
// and the four suspension rigs ("AVL_" ... with their B, C, D and L nodes)
// that turn with the wheels. Lengths in game units (ten to the metre); x
// right, y up, z forward; the origin lies on the ground between the axles.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/car_shapes.h"
#include "tests/support/cpo_writer.h"
#include "tests/support/ds_writer.h"
#include "tests/support/model_writers.h"
#include "tests/support/texture_writers.h"

namespace bm::test {

struct CarBodyLook {
    int32_t rigs = 4;          // complete suspension rigs (the first n of front left ... rear right)
    bool thirdAxle = false;    // a kind-20 dummy at thirdAxleZ
    float thirdAxleZ = -4.0f;  // between the axles
    bool hitch = false;        // a kind-24 dummy at hitchZ
    float hitchZ = -14.5f;
    bool siren = false;         // a kind-8 dummy on the roof
    uint32_t paint = 0x1E5FB4;  // 0xRRGGBB: the paint of colour set 0
    // Further paint schemes: the colour sets 1, 2 ... of the body's paint in
    // the material file (a car's colour number picks one); without them the
    // sets after 0 are the stock colours of CarPaintList.
    std::vector<uint32_t> schemes;
    CarShape shape = CoupeShape();
};

// The chassis values of the default (coupe) shape (game units).
inline constexpr float kCarTrackHalf = 7.4f;   // half track of both axles
inline constexpr float kCarAxleFront = 12.5f;  // front axle z
inline constexpr float kCarAxleRear = -12.5f;  // rear axle z
inline constexpr float kCarWheelY = 3.1f;      // wheel centre height
inline constexpr float kCarTyreRadius = 3.1f;
inline constexpr float kCarRimRadius = 2.0f;
inline constexpr float kCarTyreWidth = 2.2f;

// The orientation of a car standing level and facing +z (row-major 3x3).
inline constexpr float kCarLevel[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The body model of the car: node 0 the shell, then the four rigs, then
// the bumpers and wing mirrors (kind 2: loose once dented, then broken
// off).
inline MoxData CarBodyModel(const CarBodyLook& look = {}) {
    CarBodyMesh mesh = CarShapeBody(look.shape);
    MoxData mox = std::move(mesh.mox);
    const CarShape& s = look.shape;

    // Nodes: the body, then per rig A (axle mount), B (arm), C (strut top),
    // D (strut) and L (hub). The chain is built for the right side, its arm
    // along +x; a left rig's A node is turned half a turn about the
    // vertical, so that the same chain reaches out to the left.
    MoxNodeData body;
    body.name = "Karosserie";
    body.firstPart = 0;
    body.partCount = static_cast<int16_t>(mesh.shellParts);
    mox.nodes.push_back(body);
    const char* names[4] = {"AVL_", "AVR_", "AHL_", "AHR_"};
    int16_t previous = -1;
    auto link = [&](int16_t node) {
        if (previous < 0) {
            mox.nodes[0].firstChild = node;
        } else {
            mox.nodes[static_cast<size_t>(previous)].nextSibling = node;
        }
        previous = node;
    };
    for (int32_t w = 0; w < look.rigs && w < 4; ++w) {
        const float side = w % 2 == 0 ? -1.0f : 1.0f;
        const float z = w < 2 ? s.axleFront : s.axleRear;
        const auto a = static_cast<int16_t>(mox.nodes.size());
        MoxNodeData nodeA;
        nodeA.name = names[w];
        nodeA.Translate(side * (s.track - 4.4f), s.tyreRadius, z);
        nodeA.local[0] = side;
        nodeA.local[10] = side;
        nodeA.words[0] = 5;
        nodeA.parent = 0;
        nodeA.firstChild = static_cast<int16_t>(a + 1);
        MoxNodeData nodeB;
        nodeB.name = "B_arm";
        nodeB.Translate(4.0f, 0.0f, 0.0f);
        nodeB.parent = a;
        nodeB.firstChild = static_cast<int16_t>(a + 2);
        MoxNodeData nodeC;
        nodeC.name = "C_strut";
        nodeC.Translate(0.0f, 4.0f, 0.0f);
        nodeC.parent = static_cast<int16_t>(a + 1);
        nodeC.firstChild = static_cast<int16_t>(a + 3);
        nodeC.nextSibling = static_cast<int16_t>(a + 4);
        MoxNodeData nodeD;
        nodeD.name = "D_damper";
        nodeD.Translate(-2.0f, 0.0f, 0.0f);
        nodeD.parent = static_cast<int16_t>(a + 2);
        MoxNodeData nodeL;
        nodeL.name = "L_hub";
        nodeL.parent = static_cast<int16_t>(a + 1);
        mox.nodes.push_back(nodeA);
        mox.nodes.push_back(nodeB);
        mox.nodes.push_back(nodeC);
        mox.nodes.push_back(nodeD);
        mox.nodes.push_back(nodeL);
        link(a);
    }
    for (const CarBodyMesh::Loose& part : mesh.loose) {
        MoxNodeData node;
        node.name = part.name;
        node.Translate(part.pivot[0], part.pivot[1], part.pivot[2]);
        node.words[0] = 2;
        node.parent = 0;
        node.firstPart = static_cast<int16_t>(part.firstPart);
        node.partCount = static_cast<int16_t>(part.partCount);
        const auto index = static_cast<int16_t>(mox.nodes.size());
        mox.nodes.push_back(node);
        link(index);
    }

    // Dummies.
    auto dummy = [&](uint32_t kind, float x, float y, float z) {
        MoxDummyData d;
        d.kind = kind;
        d.position[0] = x;
        d.position[1] = y;
        d.position[2] = z;
        d.parameters[12] = x;
        d.parameters[13] = y;
        d.parameters[14] = z;
        d.parameters[0] = d.parameters[5] = d.parameters[10] = d.parameters[15] = 1.0f;
        mox.dummies.push_back(d);
    };
    const float tail = s.rear - 0.45f;
    dummy(1, -5.5f, 2.2f, tail);
    dummy(1, 5.5f, 2.2f, tail);
    dummy(2, 0.0f, 3.8f, s.front);
    if (look.siren) dummy(8, 0.0f, s.boxCentre[1] + s.boxSize[1] * 0.5f + 0.7f, -6.0f);
    if (look.thirdAxle) dummy(20, 0.0f, s.tyreRadius, look.thirdAxleZ);
    if (look.hitch) dummy(24, 0.0f, 2.5f, look.hitchZ);
    return mox;
}

// The stock paint colours: blue, red, yellow, silver, green, white, black
// and orange.
inline constexpr uint32_t kCarStockColours[] = {0x1E5FB4, 0xB42828, 0xE0B020, 0xA8ACB4,
                                                0x2A7A40, 0xE8E8E4, 0x202226, 0xE06A18};

// The paint's colour sets: the given colour first, then the schemes, or
// without schemes the stock colours (a set past the list keeps the last
// colour).
inline std::string CarPaintList(uint32_t first, const std::vector<uint32_t>& schemes = {}) {
    std::string list;
    char colour[16];
    std::snprintf(colour, sizeof colour, " 0x%06X", first & 0xFFFFFFu);
    list += colour;
    const auto add = [&](uint32_t c) {
        std::snprintf(colour, sizeof colour, " 0x%06X", c & 0xFFFFFFu);
        list += colour;
    };
    if (schemes.empty()) {
        for (const uint32_t c : kCarStockColours)
            add(c);
    } else {
        for (const uint32_t c : schemes)
            add(c);
    }
    return list;
}

// The body's materials; with dirtOnPaint the paint receives the dirt and
// scratch overlay (MatClass[3] bit 2).
inline std::string CarBodyMtl(uint32_t paint, const std::vector<uint32_t>& schemes = {},
                              bool dirtOnPaint = false) {
    const std::string paints = CarPaintList(paint, schemes);
    const std::string diffuse = "Diffuse" + paints;
    const std::string ambient = "Ambient" + paints;
    return MtlText({"; body: paint (one colour per colour set), glass, headlights, tail lights, trim, inside",
                    "#1",
                    dirtOnPaint ? "MatClass 0 0 0 4" : "MatClass 0 0 0 0",
                    diffuse,
                    ambient,
                    "Specular 0xFFFFFF",
                    "#2",
                    "MatClass 0 4 1 0",
                    "Diffuse 0x203040",
                    "Ambient 0x203040",
                    "Tex1Name Shattglass.tga",
                    "Transparency 0.4",
                    "Fresnel 30 50 80",
                    "#3",
                    "MatClass 0 0 0 0",
                    "Diffuse 0xFFFFF0",
                    "Ambient 0xFFFFF0",
                    "#4",
                    "MatClass 0 0 0 0",
                    "Diffuse 0xC01010",
                    "Ambient 0xC01010",
                    "#5",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x1C1C1C",
                    "Ambient 0x1C1C1C",
                    "#6",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x34322F",
                    "Ambient 0x34322F"});
}

// A wheel of the shape: tyre, spoked rim, hub and brake disc about the x
// axis; the outer side is +x (the loader mirrors the right wheels).
inline MoxData CarRimModel(const CarShape& shape = CoupeShape()) {
    return CarShapeWheel(shape);
}

inline std::string CarRimMtl() {
    return MtlText({"; wheel: tyre, rim, hub, brake disc", "#1", "MatClass 0 1 0 0", "Diffuse 0x484848",
                    "Ambient 0x484848", "Tex1Name profiel01.tga", "#2", "MatClass 0 0 0 0",
                    "Diffuse 0xC8CCD4", "Ambient 0xC8CCD4", "Specular 0xFFFFFF", "#3", "MatClass 0 0 0 0",
                    "Diffuse 0x303030", "Ambient 0x303030", "#4", "MatClass 0 0 0 0", "Diffuse 0x77777A",
                    "Ambient 0x77777A"});
}

// The driver's models: the figure of driver 0 with its helmet (one model),
// driver 1's figure without the head in three shapes (at rest and its arms
// turning the steering wheel either way, the morph shapes the race blends
// with the steering), and driver 1's head, drawn on its own at the car's
// head position (model rows 43 to 45, the cockpit eye) so that it can sway.
inline constexpr float kCarDriverTurn = 0.6f;  // the morph shapes' wheel turn (radians)

inline MoxData CarDriverTorsoModel(const CarShape& shape = CoupeShape(), float turn = 0.0f) {
    return CarShapeDriver(shape, turn);
}

inline MoxData CarDriverHeadModel() {
    return CarShapeHead();
}

inline MoxData CarDriverModel(const CarShape& shape = CoupeShape()) {
    MoxData mox = CarShapeDriver(shape, 0.0f);
    const MoxData head = CarShapeHead();
    const auto base = static_cast<uint32_t>(mox.vertices.size());
    const auto materials = static_cast<uint32_t>(mox.materialIds.size());
    for (MoxVertexData v : head.vertices) {
        for (size_t a = 0; a < 3; ++a)
            v.position[a] += shape.eye[a];
        mox.vertices.push_back(v);
    }
    for (MoxPartData p : head.parts) {
        p.material += materials;
        p.firstTriangle += static_cast<uint32_t>(mox.indices.size() / 3);
        p.firstVertex += base;
        p.lastVertex += base;
        mox.parts.push_back(p);
    }
    for (const uint32_t index : head.indices)
        mox.indices.push_back(index + base);
    for (const uint32_t id : head.materialIds)
        mox.materialIds.push_back(id + materials);
    return mox;
}

// Suit, (unused), gloves; then the helmet, its visor, the balaclava and the
// shoulders.
inline std::string CarDriverMtl() {
    return MtlText({"; driver: suit, -, gloves, helmet, visor, balaclava, shoulders",
                    "#1",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x2A4A9A",
                    "Ambient 0x2A4A9A",
                    "#2",
                    "MatClass 0 0 0 0",
                    "Diffuse 0xD8A888",
                    "Ambient 0xD8A888",
                    "#3",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x26221E",
                    "Ambient 0x26221E",
                    "#4",
                    "MatClass 0 0 0 0",
                    "Diffuse 0xE8E4DC",
                    "Ambient 0xE8E4DC",
                    "Specular 0xFFFFFF",
                    "#5",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x101418",
                    "Ambient 0x101418",
                    "Specular 0xFFFFFF",
                    "#6",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x202020",
                    "Ambient 0x202020",
                    "#7",
                    "MatClass 0 0 0 0",
                    "Diffuse 0x2A4A9A",
                    "Ambient 0x2A4A9A"});
}

inline std::string CarDriverHeadMtl() {
    return MtlText({"; head: helmet, visor, balaclava, shoulders", "#1", "MatClass 0 0 0 0",
                    "Diffuse 0xE8E4DC", "Ambient 0xE8E4DC", "Specular 0xFFFFFF", "#2", "MatClass 0 0 0 0",
                    "Diffuse 0x101418", "Ambient 0x101418", "Specular 0xFFFFFF", "#3", "MatClass 0 0 0 0",
                    "Diffuse 0x202020", "Ambient 0x202020", "#4", "MatClass 0 0 0 0", "Diffuse 0x2A4A9A",
                    "Ambient 0x2A4A9A"});
}

// The cockpit seen from the driver's eye (rows 43 to 45 of the model
// table); its rear-view mirror's glass (car axes, game units) lies in the
// car's middle under the roof's front edge.
inline MoxData CarCockpitModel(const CarShape& shape = CoupeShape()) {
    return CarShapeCockpit(shape);
}

// Dashboard, dark parts and mirror housing, the mirror's glass, roof lining
// and pillars, the dials' faces, their marks and needles.
inline std::string CarCockpitMtl() {
    return MtlText(
        {"; cockpit: dashboard, dark parts and mirror housing, mirror glass, lining, dials, "
         "marks, needles",
         "#1",
         "MatClass 0 0 0 0",
         "Diffuse 0x48443F",
         "Ambient 0x48443F",
         "#2",
         "MatClass 0 0 0 0",
         "Diffuse 0x242424",
         "Ambient 0x242424",
         "#3",
         "MatClass 0 1 0 0",
         "Diffuse 0xF0F0F0",
         "Tex1Name __mirror.tga",
         "#4",
         "MatClass 0 0 0 0",
         "Diffuse 0x8C867C",
         "Ambient 0x8C867C",
         "#5",
         "MatClass 0 0 0 0",
         "Diffuse 0x0C0C10",
         "Ambient 0x0C0C10",
         "#6",
         "MatClass 0 0 0 0",
         "Diffuse 0xF4F4F0",
         "Ambient 0xFFFFFF",
         "#7",
         "MatClass 0 0 0 0",
         "Diffuse 0xFF5A14",
         "Ambient 0xFF7A30"});
}

// The driver's arms reaching forward to the wheel, placed at the arms'
// place (rows 46 to 48 of the model table: the eye's x and z, 0.8 up):
// sleeves in the suit's blue, gloved hands on the rim's sides and the
// steering wheel in them, turned by `turn` radians. The cockpit blends the
// morph shapes by twice the steering, so at full lock the wheel stands
// about twice kCarArmsTurn round.
inline constexpr float kCarArmsTurn = 0.3f;  // the arms' morph shapes' wheel turn (radians)

inline MoxData CarArmsModel(const CarShape& shape = CoupeShape(), float turn = 0.0f) {
    return CarShapeArms(shape, turn);
}

inline std::string CarArmsMtl() {
    return MtlText({"; arms: sleeves, -, gloves, steering wheel", "#1", "MatClass 0 0 0 0",
                    "Diffuse 0x2A4A9A", "Ambient 0x2A4A9A", "#2", "MatClass 0 0 0 0", "Diffuse 0xD8A888",
                    "Ambient 0xD8A888", "#3", "MatClass 0 0 0 0", "Diffuse 0x26221E", "Ambient 0x26221E",
                    "#4", "MatClass 0 0 0 0", "Diffuse 0x242424", "Ambient 0x242424"});
}

// One file of a car folder: its path below the game folder ("/"
// separated) and its bytes.
struct CarFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> CarTextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A one-level A8R8G8B8 texture file (".PTX", what a "<name>.tga" of a
// material or the loader resolves to) of size x size pixels.
template <typename Pixel>
std::vector<uint8_t> CarTexture(uint32_t size, Pixel pixel) {
    PtxLevelData level;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t argb = pixel(x, y);
            for (int b = 0; b < 4; ++b)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
        }
    return WritePtx(PtxFormatWord(32, false), size, size, 1, {level});
}

// The tyre's tread ("profiel01.tga" of the wheel's material, CarRimMtl):
// dark grey with a darker groove every fourth row, slanted.
inline std::vector<uint8_t> TyreTreadTexture() {
    return CarTexture(
        16, [](uint32_t x, uint32_t y) { return (y + x % 4) % 4 == 0 ? 0xFF181818u : 0xFF3A3A3Au; });
}

// The rear-view mirror's texture: 128 x 32 texels of dark glass.
inline constexpr uint32_t kCarMirrorWidth = 128;
inline constexpr uint32_t kCarMirrorHeight = 32;
inline std::vector<uint8_t> CarMirrorTexture() {
    PtxLevelData level;
    for (uint32_t i = 0; i < kCarMirrorWidth * kCarMirrorHeight; ++i)
        for (const uint8_t b : {0x30, 0x28, 0x20, 0xFF})
            level.bytes.push_back(b);
    return WritePtx(PtxFormatWord(32, false), kCarMirrorWidth, kCarMirrorHeight, 1, {level});
}

// Everything of "Autos/<name>/": body, material file, textures, collision
// file, the four wheels, the drivers 0 and 1 (with its own head and the
// two morph shapes of its figure), the cockpit and the arms (number 0).
inline std::vector<CarFile> CarFolderFiles(const std::string& name, const CarBodyLook& look = {}) {
    const std::string base = "Autos/" + name + "/";
    const CarShape& shape = look.shape;
    std::vector<CarFile> files;
    files.push_back({base + name + ".mox", WriteMox(CarBodyModel(look))});
    files.push_back({base + name + ".MTL", CarTextBytes(CarBodyMtl(look.paint, look.schemes))});
    // Textures: the glass, the tyre tread and the car's ground shadow.
    files.push_back(
        {base + "Textures/Shattglass.PTX", CarTexture(16, [](uint32_t, uint32_t) { return 0x80304050u; })});
    files.push_back({base + "Textures/profiel01.PTX", TyreTreadTexture()});
    files.push_back({base + "Textures/Shadow.PTX", CarTexture(32, [](uint32_t px, uint32_t py) {
                         const float x = (static_cast<float>(px) - 15.5f) / 16.0f;
                         const float y = (static_cast<float>(py) - 15.5f) / 16.0f;
                         const float edge = std::fmax(std::fabs(x), std::fabs(y));
                         const float alpha =
                             edge < 0.7f ? 200.0f : std::fmax(0.0f, (1.0f - edge) / 0.3f * 200.0f);
                         return static_cast<uint32_t>(alpha) << 24;
                     })});
    files.push_back(
        {base + name + "_colli.cpo", CpoWriter()
                                         .Box({shape.boxSize[0], shape.boxSize[1], shape.boxSize[2]},
                                              {shape.boxCentre[0], shape.boxCentre[1], shape.boxCentre[2]})
                                         .Build()});
    const std::vector<uint8_t> wheel = WriteMox(CarRimModel(shape));
    for (const char* rim : {"hl", "hr", "vl", "vr"}) {
        files.push_back({base + name + "_r_" + rim + ".mox", wheel});
        files.push_back({base + name + "_r_" + rim + ".MTL", CarTextBytes(CarRimMtl())});
    }
    files.push_back({base + "Driver/" + name + "_dr00_1.mox", WriteMox(CarDriverModel(shape))});
    files.push_back({base + "Driver/" + name + "_dr00_1.MTL", CarTextBytes(CarDriverMtl())});
    // Driver 1's figure and its morph shapes: the wheel turned left (2)
    // and right (3).
    const float turns[3] = {0.0f, -kCarDriverTurn, kCarDriverTurn};
    for (int k = 0; k < 3; ++k) {
        const std::string file = base + "Driver/" + name + "_dr01_" + std::to_string(k + 1);
        files.push_back({file + ".mox", WriteMox(CarDriverTorsoModel(shape, turns[k]))});
        files.push_back({file + ".MTL", CarTextBytes(CarDriverMtl())});
    }
    files.push_back({base + "Driver/" + name + "_hd01.mox", WriteMox(CarDriverHeadModel())});
    files.push_back({base + "Driver/" + name + "_hd01.MTL", CarTextBytes(CarDriverHeadMtl())});
    files.push_back({base + "Cpit/CPIT_" + name + ".MOX", WriteMox(CarCockpitModel(shape))});
    files.push_back({base + "Cpit/CPIT_" + name + ".MTL", CarTextBytes(CarCockpitMtl())});
    // The mirror's texture gives the size of the picture the mirror view
    // renders (4 : 1 like the glass); its own texels show only where no
    // mirror target can be made.
    files.push_back({base + "Cpit/Textures/__mirror.PTX", CarMirrorTexture()});
    // The arms of driver models 0 and 1 (the free race gives every car
    // model 1) with the steering wheel, at rest (1) and its morph shapes:
    // the cockpit's arms take the steering negated, so shape 2 turns the
    // wheel right and shape 3 left.
    const float armsTurns[3] = {0.0f, kCarArmsTurn, -kCarArmsTurn};
    for (const char* arms : {"Arms00_", "Arms01_"})
        for (int k = 0; k < 3; ++k) {
            const std::string file = base + "Cpit/" + arms + name + "_" + std::to_string(k + 1);
            files.push_back({file + ".MOX", WriteMox(CarArmsModel(shape, armsTurns[k]))});
            files.push_back({file + ".MTL", CarTextBytes(CarArmsMtl())});
        }
    return files;
}

// The car table values of one car (the rows of the car, model, gearbox,
// engine and tyre tables that the car data reader takes). The defaults are
// the pack's car; see tools/datapack for each value's reason.
struct CarTableValues {
    int32_t carId = 1;
    int32_t modelId = 1;
    int32_t gearboxId = 1;
    int32_t engineId = 1;
    int32_t tyreFront = 1;
    int32_t tyreRear = 2;
    std::string name = "Kestrel GT";
    std::string modelName = "Kestrel";
    std::string trailerName;   // row 51: the trailer type the car tows ("Haenger\<name>\"); empty none
    int32_t exists = 1;        // row 1: the car is on offer
    int32_t carClass = 200;    // row 4: its class, by which the race picks the opponents' cars
    int32_t forOpponents = 1;  // row 7: opponents may drive it (and row 59: a script may match it)
    int32_t released = 1;      // row 5: free to choose from the start
    // Car table.
    float topSpeedKmh = 245.0f;  // row 10
    float springMin = 2.0f;      // row 18 (travel down, game units)
    float springMax = 1.5f;      // row 19 (travel up)
    int32_t damper = 12;         // row 16
    int32_t springRate = 7000;   // row 17
    float grip = 0.37f;          // row 20
    float rearGrip = 1.1f;       // row 21 (GripHX)
    int32_t inertia = 1;         // row 22
    float slipFront = 0.35f;     // row 23
    float slipRear = 0.32f;      // row 24
    float restoring = 0.6f;      // row 25
    float antiRoll = 3.0f;       // row 26
    int32_t frontWeight = 52;    // row 27, percent
    float cogHeight = 4.5f;      // row 28 (game units)
    int32_t torqueFactor = 100;  // row 29, percent
    int32_t mass = 1150;         // row 32, kg
    int32_t driven = 1;          // row 36: 1 rear, 2 front, 3 all four
    float finalDrive = 3.9f;     // row 37
    float airDrag = 0.32f;       // row 38
    int32_t slipRedFront = 40;   // row 39
    int32_t slipRedRear = 40;    // row 40
    int32_t diffLock = 30;       // row 41, percent
    float wheelY = kCarWheelY;   // row 43
    float inertiaScale = 1.0f;   // row 44
    float burnoutGrip = 0.8f;    // row 57: the rear grip left in a burnout
    // Model table.
    float trackFront = kCarTrackHalf;  // row 5
    float trackRear = kCarTrackHalf;   // row 6
    float axleFront = kCarAxleFront;   // row 7
    float axleRear = kCarAxleRear;     // row 8
    // Rows 9 to 11: the brake lights, 1-based material numbers of the body
    // (0 none): the tail lights glow while the car brakes.
    std::array<int32_t, 3> brakeLights = {static_cast<int32_t>(kCarTailLight) + 1, 0, 0};
    int32_t vinylCount = 0;  // row 77
    // Model table: the cameras' values (game units, car axes) and the
    // driver's eye in the cockpit.
    float chaseDistance = 48.0f;                      // row 16
    float chaseHeight = 16.0f;                        // row 15
    float bumperHeight = 7.0f;                        // row 26: over the bonnet at the front axle
    float hoodForward = 8.0f;                         // row 19, ahead of the origin
    float hoodHeight = 11.5f;                         // row 20: at the roof, also for the rear view
    float targetHeight = 6.0f;                        // row 17: the point the chase camera keeps in view
    float targetExtra = 4.0f;                         // row 18: added while the car stands upright
    std::array<float, 3> eye = {-3.2f, 9.0f, -5.0f};  // rows 43 to 45
    // Rows 46 to 49: the arms' place (their hands at the steering wheel's
    // sides) and pitch.
    std::array<float, 4> arms = {-3.2f, 0.8f, 0.0f, 0.0f};
    // Gearbox table: ratios of first to the top gear, reverse.
    std::vector<float> gears = {3.3f, 2.1f, 1.5f, 1.15f, 0.92f};
    float reverse = -3.2f;
    // Engine table.
    float maxRpm = 7000.0f;  // row 2
    float rpmStep = 500.0f;  // row 24
    std::vector<float> torque = {110, 140, 165, 185, 200, 212, 220, 225, 228,
                                 228, 225, 218, 208, 195, 178, 150, 0};  // Nm per rpm step from 0
    float soundBase = 900.0f;                                            // row 27
    int32_t soundVolume = 100;                                           // row 36
    int32_t soundNumber = 1;  // rows 37 ... 40: intake, load, exhaust and motor sounds
    // Tyre table (front and rear): radius, width, rim radius.
    float tyreRadius = kCarTyreRadius;
    float tyreWidth = kCarTyreWidth;
    float rimRadius = kCarRimRadius;
};

// The engine table rows of torque entry i (0 ... 30).
inline int32_t CarTorqueRow(int32_t i) {
    if (i <= 20) return 3 + i;
    if (i <= 22) return 25 + (i - 21);
    return 42 + (i - 23);
}

inline void AddCarTableRows(DsWriter& ds, const CarTableValues& v) {
    constexpr int32_t kCar = 23, kModel = 30, kEngine = 39, kGearbox = 40, kTyre = 41;
    const int32_t c = v.carId;
    ds.Set(kCar, 1, c, DsCell::Int(v.exists));
    ds.Set(kCar, 2, c, DsCell::Int(v.modelId));
    ds.Set(kCar, 4, c, DsCell::Int(v.carClass));
    ds.Set(kCar, 5, c, DsCell::Int(v.released));
    ds.Set(kCar, 7, c, DsCell::Int(v.forOpponents));
    ds.Set(kCar, 59, c, DsCell::Int(v.forOpponents));
    ds.Set(kCar, 3, c, DsCell::Text(v.name));
    if (!v.trailerName.empty()) ds.Set(kCar, 51, c, DsCell::Text(v.trailerName));
    ds.Set(kCar, 10, c, DsCell::Float(v.topSpeedKmh));
    ds.Set(kCar, 11, c, DsCell::Int(v.engineId));
    ds.Set(kCar, 12, c, DsCell::Int(v.gearboxId));
    ds.Set(kCar, 13, c, DsCell::Int(v.tyreFront));
    ds.Set(kCar, 14, c, DsCell::Int(v.tyreRear));
    ds.Set(kCar, 16, c, DsCell::Int(v.damper));
    ds.Set(kCar, 17, c, DsCell::Int(v.springRate));
    ds.Set(kCar, 18, c, DsCell::Float(v.springMin));
    ds.Set(kCar, 19, c, DsCell::Float(v.springMax));
    ds.Set(kCar, 20, c, DsCell::Float(v.grip));
    ds.Set(kCar, 21, c, DsCell::Float(v.rearGrip));
    ds.Set(kCar, 22, c, DsCell::Int(v.inertia));
    ds.Set(kCar, 23, c, DsCell::Float(v.slipFront));
    ds.Set(kCar, 24, c, DsCell::Float(v.slipRear));
    ds.Set(kCar, 25, c, DsCell::Float(v.restoring));
    ds.Set(kCar, 26, c, DsCell::Float(v.antiRoll));
    ds.Set(kCar, 27, c, DsCell::Int(v.frontWeight));
    ds.Set(kCar, 28, c, DsCell::Float(v.cogHeight));
    ds.Set(kCar, 29, c, DsCell::Int(v.torqueFactor));
    ds.Set(kCar, 32, c, DsCell::Int(v.mass));
    ds.Set(kCar, 36, c, DsCell::Int(v.driven));
    ds.Set(kCar, 37, c, DsCell::Float(v.finalDrive));
    ds.Set(kCar, 38, c, DsCell::Float(v.airDrag));
    ds.Set(kCar, 39, c, DsCell::Int(v.slipRedFront));
    ds.Set(kCar, 40, c, DsCell::Int(v.slipRedRear));
    ds.Set(kCar, 41, c, DsCell::Int(v.diffLock));
    ds.Set(kCar, 43, c, DsCell::Float(v.wheelY));
    ds.Set(kCar, 44, c, DsCell::Float(v.inertiaScale));
    ds.Set(kCar, 57, c, DsCell::Float(v.burnoutGrip));
    const int32_t m = v.modelId;
    ds.Set(kModel, 2, m, DsCell::Text(v.modelName));
    ds.Set(kModel, 5, m, DsCell::Float(v.trackFront));
    ds.Set(kModel, 6, m, DsCell::Float(v.trackRear));
    ds.Set(kModel, 7, m, DsCell::Float(v.axleFront));
    ds.Set(kModel, 8, m, DsCell::Float(v.axleRear));
    for (int32_t i = 0; i < 3; ++i)
        ds.Set(kModel, 9 + i, m, DsCell::Int(v.brakeLights[static_cast<size_t>(i)]));
    ds.Set(kModel, 77, m, DsCell::Int(v.vinylCount));
    ds.Set(kModel, 16, m, DsCell::Float(v.chaseDistance));
    ds.Set(kModel, 15, m, DsCell::Float(v.chaseHeight));
    ds.Set(kModel, 26, m, DsCell::Float(v.bumperHeight));
    ds.Set(kModel, 19, m, DsCell::Float(v.hoodForward));
    ds.Set(kModel, 20, m, DsCell::Float(v.hoodHeight));
    ds.Set(kModel, 17, m, DsCell::Float(v.targetHeight));
    ds.Set(kModel, 18, m, DsCell::Float(v.targetExtra));
    for (int32_t i = 0; i < 3; ++i)
        ds.Set(kModel, 43 + i, m, DsCell::Float(v.eye[static_cast<size_t>(i)]));
    for (int32_t i = 0; i < 4; ++i)
        ds.Set(kModel, 46 + i, m, DsCell::Float(v.arms[static_cast<size_t>(i)]));
    const int32_t g = v.gearboxId;
    ds.Set(kGearbox, 2, g, DsCell::Int(static_cast<int32_t>(v.gears.size())));
    for (size_t i = 0; i < v.gears.size() && i < 7; ++i)
        ds.Set(kGearbox, 3 + static_cast<int32_t>(i), g, DsCell::Float(v.gears[i]));
    ds.Set(kGearbox, 10, g, DsCell::Float(v.reverse));
    const int32_t e = v.engineId;
    ds.Set(kEngine, 2, e, DsCell::Float(v.maxRpm));
    ds.Set(kEngine, 24, e, DsCell::Float(v.rpmStep));
    ds.Set(kEngine, 27, e, DsCell::Float(v.soundBase));
    ds.Set(kEngine, 36, e, DsCell::Int(v.soundVolume));
    for (int32_t row = 37; row <= 40; ++row)
        ds.Set(kEngine, row, e, DsCell::Int(v.soundNumber));
    for (size_t i = 0; i < v.torque.size() && i < 31; ++i)
        ds.Set(kEngine, CarTorqueRow(static_cast<int32_t>(i)), e, DsCell::Float(v.torque[i]));
    for (const int32_t t : {v.tyreFront, v.tyreRear}) {
        ds.Set(kTyre, 2, t, DsCell::Float(v.tyreRadius));
        ds.Set(kTyre, 3, t, DsCell::Float(v.tyreWidth));
        ds.Set(kTyre, 4, t, DsCell::Float(v.rimRadius));
    }
}

}  // namespace bm::test
