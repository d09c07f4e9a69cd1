#include "tools/datapack/data_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/strings.h"
#include "platform/window/working_folder.h"
#include "tests/support/cpo_writer.h"
#include "tests/support/media_writers.h"
#include "tests/support/model_writers.h"
#include "tests/support/object_writers.h"
#include "tests/support/planting_writer.h"
#include "tests/support/road_writers.h"
#include "tests/support/scenario_writers.h"
#include "tests/support/terrain_writers.h"
#include "tests/support/texture_writers.h"
#include "tests/support/wav_writer.h"
#include "tools/datapack/car_pack.h"

namespace bm::datapack {
namespace {

namespace fs = std::filesystem;

constexpr char kStampHead[] = "BrindleMarch data pack ";

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A colour between two 0xRRGGBB colours, t from 0 to 255, opaque.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t t) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        out |= ((ca * (255 - t) + cb * t) / 255) << shift;
    }
    return out;
}

// The sky as a vertical-cross cube of edge 64 (the smaller of the two sizes
// the game reads): the zenith colour on top, a gradient to the horizon on the
// four sides, the ground below.
std::vector<uint8_t> SkyCube(uint32_t zenith, uint32_t horizon, uint32_t ground) {
    constexpr uint32_t kEdge = 64;
    const std::vector<uint32_t> image = test::MakeCrossImage(kEdge, [&](int face, uint32_t, uint32_t y) {
        if (face == 2) return Blend(zenith, zenith, 0);
        if (face == 3) return Blend(ground, ground, 0);
        return y < kEdge / 2 ? Blend(zenith, horizon, y * 255 / (kEdge / 2)) : Blend(horizon, ground, 96);
    });
    return test::WriteTga32(static_cast<int16_t>(kEdge * 3), static_cast<int16_t>(kEdge * 4), image);
}

// A 16 x 16 A8R8G8B8 PTX texture of one level (colour masks and ground).
std::vector<uint8_t> MaskTexture(uint32_t (*pixel)(uint32_t x, uint32_t y)) {
    constexpr uint32_t kSize = 16;
    test::PtxLevelData level;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint32_t argb = pixel(x, y);
            for (int b = 0; b < 4; ++b)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
        }
    return test::WritePtx(test::PtxFormatWord(32, false), kSize, kSize, 1, {level});
}

// The colour masks: the final composite pulls each pixel towards the mask's
// colour times the pixel's luminance by the mask's alpha, so a mask of alpha
// 0 leaves the picture's colours as they are. The demo's scenario is not
// tinted in any view: both masks are white with alpha 0.
uint32_t NeutralMaskPixel(uint32_t, uint32_t) {
    return 0x00FFFFFFu;
}

// The demo loop: a rounded square of four straights of 30 m and four
// corners of 90 degrees whose curvature rises to a 25 m radius and falls
// again, one point every 2 m, driven counter-clockwise seen from above.
// Its first point is repeated at the end. The road-data radius of each
// point is that of the step after it (metres, negative turning left).
struct DemoLoop {
    std::vector<test::Vec3> points;
    std::vector<float> radii;
};

DemoLoop MakeDemoLoop() {
    constexpr float kSpacing = 20.0f;  // game units
    constexpr int kStraight = 15;
    constexpr int kHalfCorner = 20;
    constexpr float kQuarterTurn = 1.5707964f;
    std::vector<float> turns;  // heading change per step
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i < kStraight; ++i)
            turns.push_back(0.0f);
        for (int i = 0; i < 2 * kHalfCorner; ++i) {
            const float weight = static_cast<float>(kHalfCorner - std::abs(i - kHalfCorner + 1)) /
                                 static_cast<float>(kHalfCorner * kHalfCorner);
            turns.push_back(-kQuarterTurn * weight);
        }
    }
    DemoLoop loop;
    float x = -150.0f, z = -650.0f, heading = 1.5707964f;  // heading 0 is +z, growing towards +x
    for (const float turn : turns) {
        loop.points.push_back({x, 0.0f, z});
        loop.radii.push_back(turn != 0.0f ? kSpacing * 0.1f / turn : 0.0f);
        heading += 0.5f * turn;
        x += kSpacing * std::sin(heading);
        z += kSpacing * std::cos(heading);
        heading += 0.5f * turn;
    }
    loop.points.push_back(loop.points.front());
    loop.radii.push_back(loop.radii.front());
    return loop;
}

// The road network along the loop: a node every 20 m, two-way roads whose
// curves run through the neighbouring nodes.
std::vector<uint8_t> DemoRoadNet(const std::vector<test::Vec3>& loop) {
    constexpr size_t kEvery = 10;
    test::RoadNetWriter w;
    std::vector<test::Vec3> at;
    for (size_t i = 0; i + 1 < loop.size(); i += kEvery)
        at.push_back(loop[i]);
    for (const test::Vec3& p : at)
        w.AddNode(p[0], p[1], p[2]);
    const size_t n = at.size();
    auto tangent = [&](size_t i) {
        const test::Vec3& before = at[(i + n - 1) % n];
        const test::Vec3& after = at[(i + 1) % n];
        return test::Vec3{0.5f * (after[0] - before[0]), 0.5f * (after[1] - before[1]),
                          0.5f * (after[2] - before[2])};
    };
    for (size_t i = 0; i < n; ++i) {
        const size_t next = (i + 1) % n;
        const test::RoadNetCurve curve{at[i], at[next], tangent(i), tangent(next)};
        w.AddRoad(static_cast<int>(i), static_cast<int>(next));
        w.segments.back().curve = curve;
        w.segments.back().level = 1;
    }
    w.GroupLinks();
    return w.Build();
}

std::vector<uint8_t> DemoTrack(const DemoLoop& loop) {
    test::TrkWriter trk;
    trk.closed = 1;
    trk.SetPoints(loop.points);
    for (size_t i = 0; i < trk.segments.size(); ++i)
        trk.segments[i].radius = loop.radii[i];
    return trk.Build();
}

std::vector<uint8_t> DemoWaypoints(const std::vector<test::Vec3>& loop) {
    test::WypWriter wyp;
    wyp.version = 0x10000;  // the road positions come from the network at load
    wyp.routes.push_back({"Loop", 0, 0});
    for (size_t i = 0; i + 1 < loop.size(); i += 20) {
        test::WypPoint point;
        point.position = loop[i];
        wyp.points.push_back(point);
    }
    wyp.routes[0].pointCount = static_cast<uint16_t>(wyp.points.size());
    return wyp.Build();
}

test::QadObjectDef ObjectDefinition(const char* name, int16_t kind, int16_t classPlusOne) {
    test::QadObjectDef def;
    def.name = name;
    def.kind = kind;
    def.classPlusOne = classPlusOne;
    return def;
}

// The scenery of the objects folder: after the small terrain's lamp and
// post (which have no model files), the bus shelter, the kiosk (a loose
// object of class 2), a crate that never comes loose, the balloon of the
// path object (model slots 0 ... 3 in this order) and the oak with its
// impostor; placements of all but the balloon.
void AddObjectDefinitions(test::QadFileData& qad) {
    qad.objectDefs.push_back(ObjectDefinition("Bushalt", 0, 0));
    qad.objectDefs.push_back(ObjectDefinition("Kiosk", 11, 3));
    qad.objectDefs.push_back(ObjectDefinition("zus_Kiste", 0, 2));
    qad.objectDefs.push_back(ObjectDefinition("Ballon", 0, 0));
    qad.objectDefs.push_back(ObjectDefinition("b_Eiche", 16, 0));
    struct Placement {
        int16_t def;
        float x, z, angle;
    };
    for (const Placement& p : {Placement{2, 80.0f, -330.0f, 0.3f}, Placement{3, -120.0f, -200.0f, 1.2f},
                               Placement{4, 120.0f, -260.0f, 0.0f}, Placement{6, -300.0f, -450.0f, 0.0f},
                               Placement{6, 250.0f, -520.0f, 2.0f}, Placement{6, 400.0f, 150.0f, 4.0f}}) {
        test::QadSceneObject o;
        o.objectDef = p.def;
        o.position[0] = p.x;
        o.position[2] = p.z;
        o.position[1] = test::SmallTerrainHeight(p.x, p.z);
        o.orientation[1] = std::sin(p.angle * 0.5f);
        o.orientation[3] = std::cos(p.angle * 0.5f);
        qad.sceneObjects.push_back(o);
    }
}

// The world pass finds a cell's scene objects through the cell's range in
// the placement list (the quad's first two values: first placement, count),
// so the placements are grouped by the grid cell they stand in, keeping
// their order within a cell; the named objects follow their placements.
void GroupSceneObjectsByCell(test::QadFileData& qad) {
    const auto cellOf = [&](const test::QadSceneObject& o) {
        const auto index = [](float v, int32_t cells) {
            const auto c = static_cast<int32_t>(std::floor(v / 1024.0f)) + cells / 2;
            return std::clamp(c, 0, cells - 1);
        };
        return static_cast<size_t>(index(o.position[2], qad.gridZ) * qad.gridX +
                                   index(o.position[0], qad.gridX));
    };
    std::vector<test::QadSceneObject> grouped;
    std::vector<uint16_t> newIndex(qad.sceneObjects.size());
    for (size_t cell = 0; cell < qad.quads.size(); ++cell) {
        qad.quads[cell].renderValue0 = static_cast<uint16_t>(grouped.size());
        for (size_t i = 0; i < qad.sceneObjects.size(); ++i) {
            if (cellOf(qad.sceneObjects[i]) != cell) continue;
            newIndex[i] = static_cast<uint16_t>(grouped.size());
            grouped.push_back(qad.sceneObjects[i]);
        }
        qad.quads[cell].renderValue1 = static_cast<uint16_t>(grouped.size() - qad.quads[cell].renderValue0);
    }
    for (test::QadNamedObject& named : qad.namedObjects)
        named.sceneObject = newIndex[named.sceneObject];
    qad.sceneObjects = std::move(grouped);
}

// The ground textures of the terrain.
uint32_t AsphaltPixel(uint32_t x, uint32_t y) {
    const uint32_t v = 84 + ((x * 7 + y * 13) % 5) * 6;
    return 0xFF000000u | (v << 16) | (v << 8) | (v + 4);
}

uint32_t MeadowPixel(uint32_t x, uint32_t y) {
    const uint32_t g = 120 + ((x * 5 + y * 3) % 7) * 8;
    return 0xFF000000u | (60u << 16) | (g << 8) | 40u;
}

uint32_t GuardRailPixel(uint32_t, uint32_t y) {
    const uint32_t v = y % 8 < 4 ? 200 : 150;
    return 0xFF000000u | (v << 16) | (v << 8) | v;
}

// The terrain of a variant: 2 x 2 cells with its tables, textures and the
// static shadow.
void AddTerrain(std::vector<PackFile>& files, const std::string& base) {
    test::SmallTerrain terrain = test::MakeSmallTerrain();
    AddObjectDefinitions(terrain.qad);
    GroupSceneObjectsByCell(terrain.qad);
    files.push_back({base + "Demo.geo", test::WriteGeo(terrain.geo)});
    files.push_back({base + "Demo.qad", test::WriteQad(terrain.qad)});
    files.push_back({base + "Textures/Asphalt.PTX", MaskTexture(AsphaltPixel)});
    files.push_back({base + "Textures/Wiese.PTX", MaskTexture(MeadowPixel)});
    files.push_back({base + "Textures/Leitplanke_2.PTX", MaskTexture(GuardRailPixel)});
    files.push_back({base + "Extra/ShdwMap.smp", test::WriteSmp(test::MakeSmallShadowMap())});
    files.push_back({base + "Extra/ShdwMap.shg", test::WriteShg(test::MakeSmallShadowGeometry())});
}

// The colours of a material whose texture carries its colour. A material
// file's colours start at black: without a diffuse colour a part takes no
// sunlight, without an ambient colour its shaded sides stay black.
constexpr std::string_view kWhiteDiffuse = "Diffuse 0xFFFFFF";
constexpr std::string_view kWhiteAmbient = "Ambient 0xFFFFFF";

// A 16 x 16 texture of two colours in 4 x 4 squares (0xAARRGGBB).
std::vector<uint8_t> CheckerTexture(uint32_t a, uint32_t b) {
    constexpr uint32_t kSize = 16;
    test::PtxLevelData level;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint32_t argb = ((x / 4 + y / 4) % 2) == 0 ? a : b;
            for (int k = 0; k < 4; ++k)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * k)));
        }
    return test::WritePtx(test::PtxFormatWord(32, false), kSize, kSize, 1, {level});
}

// A bus shelter (game units): a roof and a back wall of wood and a glass
// side pane that breaks.
test::MoxData BusShelter() {
    test::MoxData mox;
    const float roofLow[3] = {-20, 24, -8}, roofHigh[3] = {20, 26, 8};
    mox.AddBox(roofLow, roofHigh, 0);
    const float wallLow[3] = {-20, 0, 6}, wallHigh[3] = {20, 24, 8};
    mox.AddBox(wallLow, wallHigh, 0);
    const float pane[4][3] = {{20, 2, -6}, {20, 2, 6}, {20, 22, 6}, {20, 22, -6}};
    const float outward[3] = {1, 0, 0};
    mox.AddQuad(pane, 1, outward);
    mox.materialIds = {1, 2};
    return mox;
}

// A kiosk: a body and a door node that the vehicle and effects code could
// move; its "_kp" alternative is the same kiosk knocked askew.
test::MoxData Kiosk(bool knocked) {
    test::MoxData mox;
    const float bodyLow[3] = {-10, 0, -10}, bodyHigh[3] = {10, knocked ? 16.0f : 22.0f, 10};
    mox.AddBox(bodyLow, bodyHigh, 0);
    const float doorLow[3] = {-4, 0, -0.5f}, doorHigh[3] = {4, 16, 0.5f};
    mox.AddBox(doorLow, doorHigh, 1);
    mox.materialIds = {1, 2};
    test::MoxNodeData body;
    body.name = "Kiosk";
    body.firstChild = 1;
    body.partCount = 1;
    test::MoxNodeData door;
    door.name = "Tuer";
    door.parent = 0;
    door.firstPart = 1;
    door.partCount = 1;
    door.words[3] = 1;  // turns on its hinge
    door.Translate(0, 0, knocked ? -9.0f : -10.5f);
    if (knocked) door.local[1] = 0.2f;
    mox.nodes = {body, door};
    return mox;
}

// A crate of 10 units.
test::MoxData Crate() {
    test::MoxData mox;
    const float low[3] = {-5, 0, -5}, high[3] = {5, 10, 5};
    mox.AddBox(low, high, 0);
    mox.materialIds = {1};
    return mox;
}

// A hot-air balloon: an envelope above a basket.
test::MoxData Balloon() {
    test::MoxData mox;
    const float envelopeLow[3] = {-40, 30, -40}, envelopeHigh[3] = {40, 110, 40};
    mox.AddBox(envelopeLow, envelopeHigh, 0);
    const float basketLow[3] = {-8, 0, -8}, basketHigh[3] = {8, 10, 8};
    mox.AddBox(basketLow, basketHigh, 1);
    mox.materialIds = {1, 2};
    return mox;
}

// The oak: a crown of leaves around two centres and a trunk, and its
// impostor of two crossed quads with leaves. Built in metres and then
// scaled to game units: a 6 m trunk, crowns at 8 m and 11 m, so the tree's
// radius (which sizes the impostor) is 17 m.
test::TreeData Oak() {
    test::TreeData tree = test::MakeSmallTree("Laub.tga", "Rinde.tga");
    // A second crown, higher and wider.
    const float offsets[4][2] = {{-6, 0}, {6, 0}, {0, -6}, {0, 6}};
    std::vector<test::TreeVertexData> leaves;
    for (const auto& o : offsets) {
        test::TreeVertexData v;
        v.values[0] = o[0];
        v.values[2] = o[1];
        leaves.push_back(v);
        tree.centres.push_back({0.0f, 11.0f, 0.0f, 2.0f});
    }
    tree.vertices.insert(tree.vertices.begin() + 4, leaves.begin(), leaves.end());
    for (test::TreeVertexData& v : tree.vertices)
        for (int k = 0; k < 3; ++k)
            v.values[k] *= 10.0f;
    for (test::TreeCentreData& c : tree.centres) {
        c.x *= 10.0f;
        c.y *= 10.0f;
        c.z *= 10.0f;
    }
    tree.ranges[8] = 8;
    for (uint16_t& i : tree.indices)
        if (i >= 4) i = static_cast<uint16_t>(i + 4);
    return tree;
}

test::TrxData OakImpostor() {
    test::TrxData trx = test::MakeSmallTrx();
    for (test::TrxVertexData& v : trx.vertices)
        for (int k = 0; k < 3; ++k)
            v.values[k] *= 8.0f;
    for (test::TrxLeafData& l : trx.leaves)
        for (int k = 8; k < 11; ++k)
            l.values[k] *= 8.0f;
    trx.radius = 40.0f;
    return trx;
}

void AddObjects(std::vector<PackFile>& files, const std::string& base) {
    const std::string objects = base + "Objects/";
    files.push_back({objects + "zus_Kiste.mox", test::WriteMox(Crate())});
    files.push_back(
        {objects + "zus_Kiste.MTL", Bytes(test::MtlText({"; crate", "#1", "MatClass 0 1 0 0", kWhiteDiffuse,
                                                         kWhiteAmbient, "Tex1Name holz.tga"}))});
    files.push_back({objects + "Ballon.mox", test::WriteMox(Balloon())});
    files.push_back({objects + "Ballon.MTL",
                     Bytes(test::MtlText({"; balloon", "#1", "MatClass 0 1 0 0", kWhiteDiffuse, kWhiteAmbient,
                                          "Tex1Name kiosk.tga", "TexScale 4 4", "#2", "MatClass 0 1 0 0",
                                          kWhiteDiffuse, kWhiteAmbient, "Tex1Name holz.tga"}))});
    files.push_back({objects + "Eiche.tree", test::WriteTree(Oak())});
    files.push_back({objects + "Eiche.trx", test::WriteTrx(OakImpostor())});
    files.push_back(
        {objects + "Eiche.MTL", Bytes(test::MtlText({"; oak impostor", "#1", "Tex1Name Eiche_Quer.tga",
                                                     "Diffuse 0xC0D0B0", "#2", "Tex1Name Laub.tga"}))});
    // Collision shapes of the kiosk (which then never comes loose) and the
    // bus shelter: boxes around their bodies.
    files.push_back({base + "Colli/ColliList", Bytes(test::ColliListText({"Kiosk", "Bushalt"}))});
    files.push_back({base + "Colli/Kiosk.cpo", test::CpoWriter().Box({20, 22, 20}, {0, 11, 0}).Build()});
    files.push_back({base + "Colli/Bushalt.cpo",
                     test::CpoWriter().Box({40, 2, 16}, {0, 25, 0}).Box({40, 24, 2}, {0, 12, 7}).Build()});
    files.push_back({objects + "Textures/Laub.PTX", CheckerTexture(0xFF3C7832, 0xFF2E5A26)});
    files.push_back({objects + "Textures/Rinde.PTX", CheckerTexture(0xFF5A4632, 0xFF46382A)});
    files.push_back({objects + "Textures/Eiche_Quer.PTX", CheckerTexture(0xFF3C7832, 0x00000000)});
    files.push_back({objects + "Bushalt.mox", test::WriteMox(BusShelter())});
    files.push_back({objects + "Bushalt.MTL",
                     Bytes(test::MtlText({"; bus shelter", "#1", "MatClass 0 1 0 0", "Diffuse 0xB0A080",
                                          "Ambient 0xB0A080", "Tex1Name holz.tga", "#2", "MatClass 0 0 1 0",
                                          "Diffuse 0x8090A0", "Ambient 0x8090A0", "Transparency 0.6",
                                          "Tex1Name Shattglass.tga"}))});
    const std::string kioskMtl = test::MtlText(
        {"; kiosk", "#1", "MatClass 0 1 0 0", kWhiteDiffuse, kWhiteAmbient, "Tex1Name kiosk.tga", "#2",
         "MatClass 0 1 0 0", kWhiteDiffuse, kWhiteAmbient, "Tex1Name holz.tga", "TexScale 0.5 2"});
    files.push_back({objects + "Kiosk.mox", test::WriteMox(Kiosk(false))});
    files.push_back({objects + "Kiosk.MTL", Bytes(kioskMtl)});
    files.push_back({objects + "Kiosk_kp.mox", test::WriteMox(Kiosk(true))});
    files.push_back({objects + "Kiosk_kp.MTL", Bytes(kioskMtl)});
    files.push_back({objects + "Textures/holz.PTX", CheckerTexture(0xFF8A6A44, 0xFF745436)});
    files.push_back({objects + "Textures/kiosk.PTX", CheckerTexture(0xFFC83C32, 0xFFE6E0D2)});
}

// The plant texture of 64 x 64: grass blades on the left half, flowers on
// the right half (white petals round a yellow heart, on green stems);
// transparent between them.
std::vector<uint8_t> PlantTexture() {
    constexpr uint32_t kSize = 64;
    std::vector<uint32_t> pixels(kSize * kSize, 0x00000000u);
    auto put = [&](int x, int y, uint32_t argb) {
        if (x >= 0 && y >= 0 && x < static_cast<int>(kSize) && y < static_cast<int>(kSize))
            pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] = argb;
    };
    // Blades: from the bottom row up, leaning a little, thinning to a tip.
    for (int blade = 0; blade < 7; ++blade) {
        const int foot = 2 + blade * 4;
        const int height = 40 + (blade * 11) % 22;
        const int lean = (blade % 3) - 1;
        for (int y = 0; y < height; ++y) {
            const float t = static_cast<float>(y) / static_cast<float>(height);
            const int width = t < 0.7f ? 2 : 1;
            const int x = foot + static_cast<int>(static_cast<float>(lean * y) * 0.15f);
            const uint32_t green = 0xFF000000u | (0x30u + static_cast<uint32_t>(y)) << 16 |
                                   (0x80u + static_cast<uint32_t>(y) * 2u) << 8 | 0x20u;
            for (int w = 0; w < width; ++w)
                put(x + w, static_cast<int>(kSize) - 1 - y, green);
        }
    }
    // Two flowers: a stem and a round head.
    for (const int cx : {40, 54}) {
        const int top = cx == 40 ? 20 : 28;
        for (int y = top; y < static_cast<int>(kSize); ++y)
            put(cx, y, 0xFF2E7D20u);
        for (int dy = -5; dy <= 5; ++dy) {
            for (int dx = -5; dx <= 5; ++dx) {
                const int r2 = dx * dx + dy * dy;
                if (r2 > 25) continue;
                put(cx + dx, top + dy, r2 <= 4 ? 0xFFF0C020u : 0xFFF4F4F0u);
            }
        }
    }
    test::PtxLevelData level;
    for (const uint32_t argb : pixels) {
        for (int b = 0; b < 4; ++b)
            level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
    }
    return test::WritePtx(test::PtxFormatWord(32, false), kSize, kSize, 1, {level});
}

// The planting of the scenario: a meadow of grass and some flowers on the
// terrain, one planting cell (512 units) for each square of the terrain
// mesh, whose two triangles it repeats with the same heights; the colour
// maps vary the tint across the cells.
std::vector<uint8_t> DemoPlanting() {
    test::PlgFile f;
    f.names = {"Plants.tga"};
    test::PlgKind shortGrass;
    shortGrass.texLeft = 0.0f;
    shortGrass.texRight = 0.5f;
    shortGrass.texTop = 0.0f;
    shortGrass.texBottom = 1.0f;
    shortGrass.quadWidth = 14.0f;
    shortGrass.quadHeight = 9.0f;
    shortGrass.minSize = 0.7f;
    shortGrass.maxSize = 1.3f;
    shortGrass.weight = 3.0f;
    shortGrass.flags = 1;
    test::PlgKind tallGrass = shortGrass;
    tallGrass.quadHeight = 14.0f;
    tallGrass.weight = 1.0f;
    test::PlgKind flowers = shortGrass;
    flowers.texLeft = 0.5f;
    flowers.texRight = 1.0f;
    flowers.quadWidth = 10.0f;
    flowers.quadHeight = 8.0f;
    flowers.flags = 0;
    f.kinds = {shortGrass, tallGrass, flowers};
    f.groups = {{0, 2}, {2, 1}};
    std::vector<uint32_t> meadow(256);
    std::vector<uint32_t> dry(256);
    std::vector<uint32_t> patches(256);
    for (uint32_t t = 0; t < 256; ++t) {
        const uint32_t x = t % 16;
        const uint32_t y = t / 16;
        meadow[t] = 0xFF000000u | (0x70u + x * 3u) << 16 | (0xB0u + y * 2u) << 8 | 0x50u;
        dry[t] = 0xFF000000u | (0xC0u + y * 2u) << 16 | (0xB0u + x) << 8 | 0x60u;
        const uint32_t dx = x > 8 ? x - 8 : 8 - x;
        const uint32_t dy = y > 6 ? y - 6 : 6 - y;
        patches[t] = (dx * dx + dy * dy < 20 ? 0xC0000000u : 0x20000000u) | 0xFFFFFFu;
    }
    f.maps = {{meadow, 1.0f}, {dry, 0.6f}, {patches, 0.9f}};
    // The terrain's 2 x 2 cells of 1024 are 4 x 4 squares of 512.
    constexpr uint32_t kCells = 4;
    f.gridWidth = kCells;
    f.gridHeight = kCells;
    f.cells.resize(kCells * kCells);
    test::PlgLayer grass;
    grass.mode = 0;
    grass.group = 0;
    grass.maps[0] = 0;
    grass.maps[1] = 1;
    grass.maps[2] = 2;
    grass.texScale = 90;
    grass.density = 80;
    grass.triangleCount = 2;
    test::PlgLayer blossoms;
    blossoms.mode = 2;
    blossoms.group = 1;
    blossoms.maps[0] = 0;
    blossoms.density = 12;
    blossoms.triangleCount = 2;
    for (uint32_t j = 0; j < kCells; ++j) {
        for (uint32_t i = 0; i < kCells; ++i) {
            const float x0 = (static_cast<float>(i) - 2.0f) * 512.0f;
            const float z0 = (static_cast<float>(j) - 2.0f) * 512.0f;
            test::PlgCell& cell = f.cells[j * kCells + i];
            cell.seed = 5000 + j * kCells + i;
            cell.firstVertex = static_cast<uint32_t>(f.vertices.size());
            cell.firstTriangle = static_cast<uint32_t>(f.triangles.size());
            cell.firstLayer = static_cast<uint32_t>(f.layers.size());
            cell.vertexCount = 4;
            cell.layerCount = 2;
            // Corners 0 (x0, z0), 1 (x1, z0), 2 (x0, z1), 3 (x1, z1).
            float heights[4];
            for (int c = 0; c < 4; ++c)
                heights[c] = test::SmallTerrainHeight(x0 + 512.0f * static_cast<float>(c % 2),
                                                      z0 + 512.0f * static_cast<float>(c / 2));
            cell.minY = *std::min_element(heights, heights + 4);
            cell.maxY = *std::max_element(heights, heights + 4);
            for (int c = 0; c < 4; ++c) {
                const float x = x0 + 512.0f * static_cast<float>(c % 2);
                const float z = z0 + 512.0f * static_cast<float>(c / 2);
                test::PlgVertex v;
                v.x = test::QuantiseCellCoordinate(512.0f * static_cast<float>(c % 2));
                v.z = test::QuantiseCellCoordinate(512.0f * static_cast<float>(c / 2));
                const float range = cell.maxY - cell.minY;
                v.y = range > 0.0f
                          ? static_cast<uint16_t>(std::lround((heights[c] - cell.minY) / range * 65535.0f))
                          : 0;
                // The terrain's normal: (-dh/dx, 1, -dh/dz), normalised.
                const float nx = -0.06f * std::cos(x * 0.003f) * std::cos(z * 0.002f);
                const float nz = 0.04f * std::sin(x * 0.003f) * std::sin(z * 0.002f);
                const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
                v.normal[0] = static_cast<int8_t>(std::lround(127.0f * nx / length));
                v.normal[1] = static_cast<int8_t>(std::lround(127.0f / length));
                v.normal[2] = static_cast<int8_t>(std::lround(127.0f * nz / length));
                v.mapU = test::EncodeShortFloat(static_cast<float>(i + c % 2) * 0.25f);
                v.mapV = test::EncodeShortFloat(static_cast<float>(j + c / 2) * 0.25f);
                v.blendU = test::EncodeShortFloat(static_cast<float>(c % 2));
                v.blendV = test::EncodeShortFloat(static_cast<float>(c / 2));
                const size_t n = f.vertices.size();
                v.blend1 = static_cast<uint8_t>(112 + (n * 7) % 32);  // 0 ... 1 across the cells
                v.blend2 = static_cast<uint8_t>(112 + (n * 5) % 32);
                v.colour = static_cast<uint16_t>(0x3A00u + (n % 7) * 0x20u);
                f.vertices.push_back(v);
            }
            // The terrain's two triangles of the square, for each layer.
            for (int layer = 0; layer < 2; ++layer) {
                f.triangles.push_back({0, 2, 1});
                f.triangles.push_back({1, 2, 3});
            }
            f.layers.push_back(grass);
            f.layers.push_back(blossoms);
        }
    }
    return f.Build();
}

// The balloon's path: a slow loop of eight points around the terrain's
// centre, rising and falling; the construction site of the scripts' ".dyn"
// file: crates and a bus shelter.
void AddMovingObjects(std::vector<PackFile>& files, const std::string& base) {
    test::SniData sni;
    test::SniObjectData balloon;
    balloon.pointCount = 8;
    balloon.model = 3;
    balloon.orientationMode = 4;
    balloon.soundName = "Brenner";
    balloon.volume = 80;
    balloon.pitch = 100;
    balloon.referenceDistance = 30;
    sni.objects.push_back(balloon);
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.7853982f;
        sni.points.push_back({600.0f * std::cos(a), 300.0f + 40.0f * std::sin(2.0f * a), 600.0f * std::sin(a),
                              i % 2 == 0 ? 20.0f : 30.0f, 0.0f});
    }
    files.push_back({base + "Demo.sni", test::WriteSni(sni)});

    test::DynData dyn;
    dyn.typeNames = {"zus_Kiste", "Bushalt"};
    for (int i = 0; i < 6; ++i)
        dyn.records.push_back(
            {0, {-200.0f + 15.0f * static_cast<float>(i), 0.0f, 300.0f}, {0, 0, 0, 1}, 1.0f});
    dyn.records.push_back({1, {-240.0f, 0.0f, 340.0f}, {0, 0, 0, 1}, 1.0f});
    for (test::DynRecordData& r : dyn.records)
        r.position[1] = test::SmallTerrainHeight(r.position[0], r.position[2]);
    files.push_back({base + "Dyn/Baustelle.dyn", test::WriteDyn(dyn)});
}

// The burner of the balloon: a quarter second of hiss, looped.
std::vector<uint8_t> BurnerSound() {
    std::vector<int16_t> pcm(5512);
    uint32_t state = 7;
    for (int16_t& s : pcm) {
        state = state * 52137u + 1u;
        s = static_cast<int16_t>(static_cast<int32_t>((state >> 8) & 0x1FFF) - 0x1000);
    }
    return test::MonoWav16(pcm, 22050);
}

// The debris set of explosions: six splinters of wood, each its own node.
std::vector<uint8_t> Debris() {
    test::MoxData mox;
    for (int n = 0; n < 6; ++n) {
        const float low[3] = {-1.5f, -0.3f, -0.5f}, high[3] = {1.5f, 0.3f, 0.5f};
        mox.AddBox(low, high, 0);
        test::MoxNodeData node;
        node.name = "Splitter";
        node.firstPart = static_cast<int16_t>(n);
        node.partCount = 1;
        node.nextSibling = static_cast<int16_t>(n + 1 < 6 ? n + 1 : -1);
        const float a = static_cast<float>(n) * 1.0471976f;
        node.Translate(0.8f * std::cos(a), 1.0f + 0.2f * static_cast<float>(n % 3), 0.8f * std::sin(a));
        // A turn about an axis of its own, from which the piece takes its spin.
        const float c = std::cos(0.4f), s = std::sin(0.4f);
        node.local[0] = c;
        node.local[1] = s;
        node.local[4] = -s;
        node.local[5] = c;
        mox.nodes.push_back(node);
    }
    mox.materialIds = {1};
    return test::WriteMox(mox);
}

struct VariantLook {
    const char* sky;
    test::LevelFileData level;
    std::vector<test::PrcRecord> lighting;
    uint32_t zenith, horizon, ground;
};

void AddVariant(std::vector<PackFile>& files, int variant, const VariantLook& look) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "Scenarios/Demo/V%d/", variant);
    const std::string base = folder;
    files.push_back({base + "Demo.sky", Bytes(look.sky)});
    files.push_back({base + "Demo.lvl", test::WriteLevelFile(look.level)});
    files.push_back({base + "Demo_00.prc", test::WritePrc(look.lighting)});
    files.push_back({base + "Extra/Env_Cube.TGA", SkyCube(look.zenith, look.horizon, look.ground)});
    files.push_back({base + "Extra/ColorMask.PTX", MaskTexture(NeutralMaskPixel)});
    files.push_back({base + "Extra/ColorMask_Map.PTX", MaskTexture(NeutralMaskPixel)});
    files.push_back({base + "Extra/Planting.plg", DemoPlanting()});
    files.push_back({base + "Extra/Plants.PTX", PlantTexture()});
    // The road network, the waypoint routes and track 0 (a loop without
    // track objects).
    const DemoLoop loop = MakeDemoLoop();
    files.push_back({base + "Demo.wyp", DemoWaypoints(loop.points)});
    files.push_back({base + "Tracks/Roads.net", DemoRoadNet(loop.points)});
    files.push_back({base + "Tracks/Demo_00.tob", test::TobWriter{}.Build()});
    files.push_back({base + "Tracks/Demo_00.trk", DemoTrack(loop)});
    AddTerrain(files, base);
    AddObjects(files, base);
    AddMovingObjects(files, base);
}

// The existing entry of a folder whose name matches without regard to case,
// or the name itself below the folder.
fs::path MatchEntry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualsNoCase(it->path().filename().string(), name)) return it->path();
    }
    return folder / name;
}

// The native path of a relative pack path below the folder, every component
// matched without regard to case (as the game finds them).
fs::path NativePath(const std::string& folder, const std::string& relative) {
    fs::path path = folder;
    std::stringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');)
        path = MatchEntry(path, part);
    return path;
}

bool WriteOne(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return false;
    return WriteFileAtomically(path.string(),
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// The first opening video, "Videos\NVX.wmv": 2.5 s of 640 x 360 in which a
// band of light sweeps across a dark plate and the plate brightens.
std::vector<uint8_t> OpeningVideo() {
    test::VideoClip clip;
    clip.width = 640;
    clip.height = 360;
    clip.framesPerSecond = 25;
    clip.seconds = 2.5;
    clip.bitRate = 800000;
    clip.fill = [](int32_t frame, uint32_t* argb, int32_t width, int32_t height) {
        const int32_t band = frame * (width + 160) / 62 - 80;
        const uint32_t base = static_cast<uint32_t>(std::min(frame, 40)) * 2;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t d = std::abs(x - band + (y - height / 2) / 3);
                const uint32_t light = d < 80 ? static_cast<uint32_t>((80 - d) * 2) : 0;
                const uint32_t v = std::min<uint32_t>(base + light, 255);
                argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    0xFF000000u | (v << 16) | (std::min<uint32_t>(v + 12, 255) << 8) |
                    std::min<uint32_t>(v + 30, 255);
            }
        }
    };
    return test::WriteWmvFile(clip);
}

// The main theme, "Music\brindle_march.wma": 16 s of plucked arpeggios over
// a bass line in A minor, 44.1 kHz stereo.
std::vector<uint8_t> MainTheme() {
    constexpr int32_t kRate = 44100;
    constexpr double kBeat = 0.25;  // seconds per note
    constexpr double kTwoPi = 6.283185307179586;
    // Four bars of four chords (semitones above A 220 Hz), eight notes each.
    const int chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {-7, -3, 0}, {-5, -1, 2}};
    const size_t frames = static_cast<size_t>(16.0 * kRate);
    std::vector<double> left(frames, 0.0);
    std::vector<double> right(frames, 0.0);
    auto pluck = [&](double start, double hz, double level, double pan, double decay) {
        const auto first = static_cast<size_t>(start * kRate);
        const size_t length = std::min(frames - first, static_cast<size_t>(1.5 * kRate));
        for (size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double v = level * std::exp(-t * decay) *
                             (std::sin(kTwoPi * hz * t) + 0.3 * std::sin(2.0 * kTwoPi * hz * t));
            left[first + i] += v * (1.0 - pan);
            right[first + i] += v * (1.0 + pan);
        }
    };
    for (int note = 0; note < 64; ++note) {
        const int* chord = chords[(note / 16) % 4];
        const int step = note % 8 < 4 ? note % 4 : 4 - note % 4;
        const int semitone = chord[step % 3] + 12 * (step / 3);
        pluck(note * kBeat, 220.0 * std::pow(2.0, semitone / 12.0), 3000.0, note % 2 ? 0.4 : -0.4, 4.0);
        if (note % 8 == 0) pluck(note * kBeat, 55.0 * std::pow(2.0, chord[0] / 12.0), 5000.0, 0.0, 1.2);
    }
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double fade = std::min(1.0, static_cast<double>(frames - i) / kRate);  // the last second fades
        pcm[i * 2] = static_cast<int16_t>(std::clamp(left[i] * fade, -32000.0, 32000.0));
        pcm[i * 2 + 1] = static_cast<int16_t>(std::clamp(right[i] * fade, -32000.0, 32000.0));
    }
    return test::WriteWmaFile(pcm, kRate, 2, 96000);
}

std::vector<PackFile> BuildDataPack() {
    std::vector<PackFile> files;
    files.push_back({"stdstuff/ObjViewDists.lc",
                     Bytes("-- View distances of the scene objects: far and near distance in metres.\r\n"
                           "-- An object without an entry is drawn at any distance.\r\n"
                           "Laterne = { 350, 120 }\r\n"
                           "Leitpfosten = { 180, 60 }\r\n"
                           "Baum_Birke = { 900, 300 }\r\n"
                           "Haus_Klein = { 1500, 0 }\r\n"
                           "Zaun = { 250 }\r\n")});
    files.push_back({"stdstuff/ObjValues.lc", Bytes("-- Object values of the models, by model name.\r\n"
                                                    "Kiosk = 500\r\n"
                                                    "Bushalt = 300\r\n")});
    files.push_back({"stdstuff/truemmer.mox", Debris()});
    files.push_back(
        {"stdstuff/truemmer.MTL", Bytes(test::MtlText({"; debris", "#1", "MatClass 0 1 0 0", kWhiteDiffuse,
                                                       kWhiteAmbient, "Tex1Name Splitter.tga"}))});
    files.push_back({"stdstuff/Textures/Splitter.PTX", CheckerTexture(0xFF8A6A44, 0xFF5A4028)});
    files.push_back({"Sounds/Brenner.wav", BurnerSound()});

    VariantLook day;
    day.sky =
        "; Demo by day: the fog colour of every section\r\n"
        "SkyTex  demo_sky\r\n"
        "FogCol  0x8CA0B4\r\n"
        "# clear\r\n"
        "FogCol  0x8CA0B4\r\n"
        "# haze\r\n"
        "FogCol  0xA4ACB4\r\n"
        "# late afternoon\r\n"
        "FogCol  0xB4A490\r\n";
    day.level.cameraPosition[0] = 0.0f;
    day.level.cameraPosition[1] = 25.0f;
    day.level.cameraPosition[2] = -400.0f;
    day.level.sunDirection[0] = 0.4f;
    day.level.sunDirection[1] = 0.8f;
    day.level.sunDirection[2] = 0.3f;
    day.level.sunColour = 0xFFF2D8;
    day.level.skyColour1 = 0x86B4F0;
    day.level.skyColour2 = 0x2A5AA8;
    day.level.fogColour = 0x8CA0B4;
    day.lighting = {test::PrcRecord::Float("Exposure", 0.5f), test::PrcRecord::Float("SunLevel", 1.5f),
                    test::PrcRecord::Float("   Bloom", 0.8f), test::PrcRecord::Integer("Compress", 1)};
    day.zenith = 0x3C6EC8;
    day.horizon = 0xB4C8DC;
    day.ground = 0x5A6446;
    AddVariant(files, 1, day);

    VariantLook night;
    night.sky =
        "; Demo by night\r\n"
        "SkyTex  demo_night\r\n"
        "FogCol  0x141C28\r\n"
        "# clear\r\n"
        "FogCol  0x141C28\r\n"
        "# moonlit\r\n"
        "FogCol  0x202A3A\r\n";
    night.level.cameraPosition[0] = 0.0f;
    night.level.cameraPosition[1] = 25.0f;
    night.level.cameraPosition[2] = -400.0f;
    night.level.sunDirection[0] = -0.3f;
    night.level.sunDirection[1] = 0.6f;
    night.level.sunDirection[2] = 0.5f;
    night.level.sunColour = 0x404C68;
    night.level.skyColour1 = 0x101828;
    night.level.skyColour2 = 0x050810;
    night.level.fogColour = 0x141C28;
    night.lighting = {test::PrcRecord::Float("Exposure", 0.9f), test::PrcRecord::Float("SunLevel", 0.3f),
                      test::PrcRecord::Float("AmbLevel", 1.2f), test::PrcRecord::Float("     Sun", 10.0f)};
    night.zenith = 0x060A18;
    night.horizon = 0x182238;
    night.ground = 0x0C0E0A;
    AddVariant(files, 2, night);

    // The first opening video and the main theme of the music.
    files.push_back({"Videos/NVX.wmv", OpeningVideo()});
    files.push_back({"Music/brindle_march.wma", MainTheme()});
    AddCar(files);
    return files;
}

std::string StampText(int32_t version) {
    return kStampHead + std::to_string(version) + "\r\n";
}

std::optional<int32_t> ReadStamp(const std::string& folder) {
    std::ifstream in(NativePath(folder, kStampPath), std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (line.rfind(kStampHead, 0) != 0) return std::nullopt;
    int32_t version = 0;
    if (std::sscanf(line.c_str() + std::strlen(kStampHead), "%d", &version) != 1) return std::nullopt;
    return version;
}

bool WriteDataPack(const std::string& folder) {
    if (!WriteOne(NativePath(folder, kStampPath), Bytes(StampText(0)))) return false;
    for (const PackFile& file : BuildDataPack()) {
        if (!WriteOne(NativePath(folder, file.path), file.bytes)) return false;
    }
    return WriteOne(NativePath(folder, kStampPath), Bytes(StampText(kDataPackVersion)));
}

UpdateResult UpdateDataPack(const std::string& folder) {
    const std::optional<int32_t> stamp = ReadStamp(folder);
    if (stamp.has_value() && *stamp >= kDataPackVersion) return UpdateResult::UpToDate;
    if (!stamp.has_value()) {
        // Without a stamp everything in the folder is someone else's: write
        // only into a folder that holds none of the pack's files.
        if (HoldsGameData(folder)) return UpdateResult::NotOurs;
        for (const PackFile& file : BuildDataPack()) {
            std::error_code ec;
            if (fs::exists(NativePath(folder, file.path), ec)) return UpdateResult::NotOurs;
        }
    }
    return WriteDataPack(folder) ? UpdateResult::Written : UpdateResult::Failed;
}

}  // namespace bm::datapack
