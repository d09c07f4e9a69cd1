#include "tools/datapack/pack_objects.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "tests/support/cpo_writer.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/object_writers.h"
#include "tools/datapack/demo_layout.h"
#include "tools/datapack/pack_noise.h"
#include "tools/datapack/pack_textures.h"

namespace bm::datapack {
namespace {

using test::MeshBuilder;
using test::MoxData;
using test::Vec3f;

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The quaternion of a turn about the vertical by `angle`: the model's +z
// then points along (sin angle, 0, cos angle).
void TurnAboutY(float angle, float q[4]) {
    q[0] = 0.0f;
    q[1] = std::sin(angle * 0.5f);
    q[2] = 0.0f;
    q[3] = std::cos(angle * 0.5f);
}

// The angle that turns the model's +z towards (dx, dz).
float Facing(float dx, float dz) {
    return std::atan2(dx, dz);
}

// The direction (x, z) from a road spot towards the centre line.
void TowardsRoad(const RoadSpot& spot, float out[2]) {
    float left[2];
    DemoLayout::Get().Left(spot.point, left);
    const float sign = spot.offset > 0.0f ? -1.0f : 1.0f;
    out[0] = left[0] * sign;
    out[1] = left[1] * sign;
}

// The height of the visible surface at a spot across the road: the road and
// its verges, the grass shoulder falling 20 cm to its outer edge, the
// ground beyond.
float SurfaceHeight(const RoadSpot& spot) {
    const DemoLayout& layout = DemoLayout::Get();
    float p[3];
    layout.RoadPoint(spot.point, spot.offset, 0.0f, p);
    if (std::fabs(spot.offset) <= kShoulder) return SectionHeight(p[1], spot.offset);
    return layout.GroundHeight(p[0], p[2]);
}

// The spots of the bus stop, the kiosk and the construction site.
RoadSpot ShelterSpot() {
    const DemoLayout& layout = DemoLayout::Get();
    const auto n = static_cast<int32_t>(layout.Track().size());
    const int32_t p = n - 21;
    return {p, layout.OutsideSide(p) * 106.0f};
}

RoadSpot KioskSpot() {
    const DemoLayout& layout = DemoLayout::Get();
    const auto n = static_cast<int32_t>(layout.Track().size());
    const int32_t p = n - 17;
    return {p, layout.OutsideSide(p) * 124.0f};
}

RoadSpot SiteSpot() {
    const DemoLayout& layout = DemoLayout::Get();
    const auto n = static_cast<int32_t>(layout.Track().size());
    const int32_t p = n * 11 / 20;
    return {p, -layout.OutsideSide(p) * 170.0f};
}

// ---- Models ---------------------------------------------------------------------

constexpr std::string_view kMetal = "Diffuse 0x9098A0";

// The street lamp: a tapering pole, an arm reaching 2.3 m forward (+z) and
// a flat head whose glass faces down; a steady light at the glass.
MoxData Lamp() {
    MeshBuilder mesh;
    mesh.SetMaterial(0);
    mesh.Post({0, -3, 0}, {0, 1, 0}, 3.0f + kLampHeadHeight + 2.0f, 1.3f, 0.8f, 10, 20.0f);
    const Vec3f arm = test::Normalised3({0.0f, 0.12f, 1.0f});
    mesh.Post({0, kLampHeadHeight + 0.5f, 0}, arm, kLampReach - 1.0f, 0.55f, 0.45f, 8, 20.0f);
    mesh.Box({-2.6f, kLampHeadHeight + 1.0f, kLampReach - 4.5f},
             {2.6f, kLampHeadHeight + 3.4f, kLampReach + 4.0f}, 0.0f);
    mesh.SetMaterial(1);
    mesh.Box({-2.1f, kLampHeadHeight + 0.4f, kLampReach - 3.8f},
             {2.1f, kLampHeadHeight + 1.0f, kLampReach + 3.3f}, 0.0f);
    MoxData mox = mesh.Finish({1, 2});
    test::MoxDummyData light;
    light.kind = 7;            // a steady light
    light.position[0] = 6.0f;  // size
    light.position[2] = 0.3f;  // the facing threshold
    light.colour = 0xFFFFE0B0u;
    float* t = light.parameters;  // the transform: second axis, up, axis, position
    t[0] = 1.0f;
    t[5] = 1.0f;
    t[9] = -1.0f;  // shining down
    t[12] = 0.0f;
    t[13] = kLampHeadHeight + 0.2f;
    t[14] = kLampReach;
    t[15] = 1.0f;
    mox.dummies.push_back(light);
    return mox;
}

// A delineator post: 1 m of white post with a black band and an orange
// reflector, sunk a little into the ground.
MoxData Post() {
    MeshBuilder mesh;
    mesh.SetMaterial(0);
    mesh.Box({-0.6f, -2.0f, -0.5f}, {0.6f, 10.0f, 0.5f}, 0.0f);
    return mesh.Finish({1});
}

// The bus shelter, open towards +z: four posts, a roof, a wooden back wall
// and bench, and a glass pane at its +x side that breaks.
MoxData Shelter() {
    MeshBuilder mesh;
    mesh.SetMaterial(2);
    for (const float x : {-19.0f, 19.0f})
        for (const float z : {-7.0f, 7.0f})
            mesh.Box({x - 0.6f, -2.0f, z - 0.6f}, {x + 0.6f, 24.0f, z + 0.6f}, 10.0f);
    mesh.SetMaterial(0);
    mesh.Box({-21.0f, 24.0f, -9.0f}, {21.0f, 25.5f, 10.0f}, 20.0f);
    mesh.Box({-19.0f, 1.0f, -7.6f}, {19.0f, 23.0f, -6.8f}, 20.0f);
    mesh.Box({-14.0f, 4.0f, -6.8f}, {14.0f, 4.8f, -3.0f}, 10.0f);
    mesh.Box({-14.0f, 0.0f, -6.0f}, {-13.0f, 4.0f, -4.0f}, 10.0f);
    mesh.Box({13.0f, 0.0f, -6.0f}, {14.0f, 4.0f, -4.0f}, 10.0f);
    mesh.SetMaterial(1);
    // The pane, seen from outside (+x) and from inside.
    mesh.Quad({19.2f, 2.0f, 6.0f}, {19.2f, 22.0f, 6.0f}, {19.2f, 22.0f, -6.0f}, {19.2f, 2.0f, -6.0f});
    mesh.Quad({19.0f, 2.0f, -6.0f}, {19.0f, 22.0f, -6.0f}, {19.0f, 22.0f, 6.0f}, {19.0f, 2.0f, 6.0f});
    return mesh.Finish({1, 2, 3});
}

// The kiosk: a green booth with its sign, a roof and a door node that turns
// on its hinge; its "_kp" alternative knocked askew.
MoxData Kiosk(bool knocked) {
    MeshBuilder mesh;
    mesh.SetMaterial(0);
    const float top = knocked ? 17.0f : 23.0f;
    mesh.Box({-10.0f, -2.0f, -10.0f}, {10.0f, top, 10.0f}, 0.0f);
    mesh.SetMaterial(1);
    mesh.Box({-12.5f, top, -12.5f}, {12.5f, top + 1.8f, 12.5f}, 25.0f);
    const auto bodyParts = static_cast<int16_t>(mesh.PartCount());
    mesh.BreakPart();
    mesh.Box({-4.0f, 0.0f, -0.5f}, {4.0f, 16.0f, 0.5f}, 16.0f);
    MoxData mox = mesh.Finish({1, 2});
    test::MoxNodeData body;
    body.name = "Kiosk";
    body.firstChild = 1;
    body.partCount = bodyParts;
    test::MoxNodeData door;
    door.name = "Tuer";
    door.parent = 0;
    door.firstPart = bodyParts;
    door.partCount = static_cast<int16_t>(mox.parts.size()) - bodyParts;
    door.words[3] = 1;  // turns on its hinge
    door.Translate(0, 0, knocked ? 9.0f : 10.6f);
    if (knocked) door.local[1] = 0.2f;
    mox.nodes = {body, door};
    return mox;
}

// A wooden crate of 1 m.
MoxData Crate() {
    MeshBuilder mesh;
    mesh.SetMaterial(0);
    mesh.Box({-5.0f, 0.0f, -5.0f}, {5.0f, 10.0f, 5.0f}, 0.0f);
    return mesh.Finish({1});
}

// The hot-air balloon: an envelope of coloured gores over its mouth, four
// ropes and a wicker basket with a burner.
MoxData Balloon() {
    MeshBuilder mesh;
    mesh.SetMaterial(0);
    mesh.Lathe({0, 0, 0}, {0, 1, 0},
               {{0.0f, 38.0f},
                {6.0f, 38.5f},
                {14.0f, 44.0f},
                {30.0f, 56.0f},
                {44.0f, 72.0f},
                {50.0f, 90.0f},
                {50.0f, 104.0f},
                {44.0f, 120.0f},
                {32.0f, 132.0f},
                {16.0f, 139.0f},
                {0.0f, 141.0f}},
               16, 120.0f);
    mesh.SetMaterial(1);
    mesh.Box({-7.0f, 0.0f, -7.0f}, {7.0f, 10.0f, 7.0f}, 0.0f);
    mesh.SetMaterial(2);
    for (const float x : {-6.0f, 6.0f}) {
        for (const float z : {-6.0f, 6.0f}) {
            const Vec3f from{x, 10.0f, z};
            const Vec3f to{x * 0.9f, 38.5f, z * 0.9f};
            const Vec3f axis = test::Normalised3(test::Sub3(to, from));
            const float length =
                std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                          (to[2] - from[2]) * (to[2] - from[2]));
            mesh.Post(from, axis, length, 0.25f, 0.25f, 4, 10.0f);
        }
    }
    mesh.Box({-2.0f, 12.0f, -2.0f}, {2.0f, 15.0f, 2.0f}, 0.0f);
    return mesh.Finish({1, 2, 3});
}

// The debris of explosions: six splinters of wood, each its own node.
MoxData Debris() {
    MeshBuilder mesh;
    mesh.SetMaterial(0);
    // One part a box: six parts, one per node.
    for (int n = 0; n < 6; ++n) {
        mesh.BreakPart();
        mesh.Box({-1.5f, -0.3f, -0.5f}, {1.5f, 0.3f, 0.5f}, 0.0f);
    }
    MoxData mox = mesh.Finish({1});
    for (int n = 0; n < 6; ++n) {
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
    return mox;
}

// ---- The oak ------------------------------------------------------------------------

// The oak, 14 m tall: a trunk branching into four limbs, and a crown of
// leaf cards round two lobes. The crown's centre and radius size the
// impostor: the ".tree" says the tree's radius (twice the impostor's, so
// that the impostor is drawn at the size it is made), the ".trx" draws it.
constexpr float kOakCrownY = 92.0f;
constexpr float kOakRadius = 90.0f;

test::TreeData OakTree() {
    test::TreeData tree;
    tree.textureNames[0] = "Laub.tga";
    tree.textureNames[1] = "Rinde.tga";
    // Four leaf vertices round one centre: |centre| + the vertex's reach is
    // the radius the loader finds.
    const float reach = 2.0f * kOakRadius - 150.0f;
    const float offsets[4][2] = {{-reach, 0}, {reach, 0}, {0, -reach}, {0, reach}};
    for (const auto& o : offsets) {
        tree.AddVertex(o[0], 0.0f, o[1]);
        tree.centres.push_back({0.0f, 150.0f, 0.0f, 1.0f});
    }
    const float base[4][2] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
    for (const auto& b : base)
        tree.AddVertex(b[0], 0.0f, b[1]);
    for (const auto& b : base)
        tree.AddVertex(b[0] * 0.6f, 70.0f, b[1] * 0.6f);
    tree.ranges[8] = 4;
    tree.ranges[9] = 8;
    tree.ranges[3] = 1;
    for (uint16_t i : {0, 1, 2, 0, 2, 3, 4, 5, 9, 4, 9, 8})
        tree.indices.push_back(i);
    return tree;
}

test::TrxData OakImpostor() {
    test::TrxData trx;
    trx.radius = kOakRadius;
    trx.values[1] = 80.0f;  // the bounding sphere's centre: it holds the crown
    trx.materialIds = {1, 2};
    // The trunk and limbs as model vertices (first list).
    MeshBuilder wood;
    wood.SetMaterial(0);
    wood.Lathe({0, -0.5f, 0}, {0, 1, 0},
               {{6.5f, 0.0f}, {4.8f, 8.0f}, {4.0f, 40.0f}, {3.2f, 66.0f}, {0.0f, 70.0f}}, 9, 40.0f);
    const float limbs[4][3] = {
        {0.55f, 0.8f, 0.1f}, {-0.5f, 0.75f, 0.35f}, {0.05f, 0.85f, -0.55f}, {-0.3f, 0.9f, -0.3f}};
    for (const auto& l : limbs) {
        const Vec3f axis = test::Normalised3({l[0], l[1], l[2]});
        wood.Post({0, 55, 0}, axis, 48.0f, 2.4f, 0.8f, 6, 30.0f);
    }
    const MoxData trunk = wood.Finish({1});
    for (const test::MoxVertexData& v : trunk.vertices) {
        test::TrxVertexData out;
        std::copy(v.position, v.position + 3, out.values);
        std::copy(v.normal, v.normal + 3, out.values + 3);
        out.values[6] = v.uv[0];
        out.values[7] = v.uv[1];
        out.values[8] = v.uv2[0];
        out.values[9] = v.uv2[1];
        trx.vertices.push_back(out);
    }
    for (const uint32_t i : trunk.indices)
        trx.indices[0].push_back(static_cast<uint16_t>(i));
    trx.parts[0] = {{0, 0, 0, static_cast<int32_t>(trx.vertices.size()), 0,
                     static_cast<int32_t>(trx.indices[0].size() / 3)}};
    trx.levels[0] = {{0, 1, 0, 3}};
    // The crown: cards facing the viewer, each a quarter of the leaf
    // picture, spread through two lobes and shaded darker inside; three
    // sets of them, one for each detail level: many small cards near, fewer
    // and larger ones further away (beyond 150 m and 400 m).
    struct Lobe {
        float centre[3];
        float radii[3];
        int cards;
    };
    const Lobe lobes[] = {{{0.0f, kOakCrownY, 0.0f}, {56.0f, 40.0f, 52.0f}, 48},
                          {{14.0f, kOakCrownY + 30.0f, -8.0f}, {38.0f, 26.0f, 36.0f}, 22}};
    struct Detail {
        float share;  // of the cards of the nearest level
        float size;   // their size, times the nearest level's
    };
    const Detail details[3] = {{1.0f, 1.0f}, {0.4f, 1.55f}, {0.16f, 2.4f}};
    uint32_t card = 0;
    for (int level = 0; level < 3; ++level) {
        const auto firstIndex = static_cast<int32_t>(trx.indices[1].size());
        const auto firstLeaf = static_cast<int32_t>(trx.leaves.size());
        for (const Lobe& lobe : lobes) {
            const int cards =
                static_cast<int>(std::lround(static_cast<float>(lobe.cards) * details[level].share));
            for (int k = 0; k < cards; ++k, ++card) {
                const uint32_t h = Hash(static_cast<int32_t>(card), 0, 0, 401);
                // A point in the ellipsoid, more of them towards its surface.
                float d[3];
                float length2 = 2.0f;
                for (uint32_t tries = 0; length2 > 1.0f; ++tries) {
                    for (int a = 0; a < 3; ++a)
                        d[a] = 2.0f * Unit(Hash(static_cast<int32_t>(card), a, static_cast<int32_t>(tries),
                                                402)) -
                               1.0f;
                    length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                }
                const float push = 0.55f + 0.45f * std::sqrt(length2);
                const float shade = 0.55f + 0.45f * std::sqrt(length2);
                const float size = (11.0f + 5.0f * Unit(h)) * details[level].size;
                const float tone = 0.85f + 0.3f * Unit(h * 3u);
                const uint32_t colour =
                    0xFF000000u | static_cast<uint32_t>(ToByte(255.0f * shade * tone)) << 16 |
                    static_cast<uint32_t>(ToByte(255.0f * shade)) << 8 | ToByte(235.0f * shade * tone);
                const float quarter[2] = {0.5f * static_cast<float>(h >> 30 & 1u),
                                          0.5f * static_cast<float>(h >> 31)};
                const auto first = static_cast<uint16_t>(trx.leaves.size());
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const auto& c : corners) {
                    test::TrxLeafData leaf;
                    leaf.values[0] = c[0] * size;  // the corner across the card (x right, y up)
                    leaf.values[1] = c[1] * size;
                    leaf.values[6] = quarter[0] + 0.5f * (c[0] * 0.5f + 0.5f);
                    leaf.values[7] = quarter[1] + 0.5f * (0.5f - c[1] * 0.5f);
                    for (int a = 0; a < 3; ++a)  // the card's place in the crown
                        leaf.values[8 + a] = lobe.centre[a] + d[a] * lobe.radii[a] * push;
                    std::memcpy(&leaf.values[11], &colour, 4);
                    trx.leaves.push_back(leaf);
                }
                // Front side towards the viewer: the card's corners go round
                // clockwise as the viewer sees them.
                for (const uint16_t i : {0, 2, 1, 0, 3, 2})
                    trx.indices[1].push_back(static_cast<uint16_t>(first + i));
            }
        }
        trx.parts[1].push_back({1, 0, firstLeaf, static_cast<int32_t>(trx.leaves.size()) - firstLeaf,
                                firstIndex, (static_cast<int32_t>(trx.indices[1].size()) - firstIndex) / 3});
        trx.levels[1].push_back(
            {static_cast<int16_t>(level), 1, static_cast<int16_t>(level), static_cast<int16_t>(level + 1)});
    }
    return trx;
}

}  // namespace

test::QadSceneObject Placement(int16_t definition, float x, float y, float z, float angle, float scale) {
    test::QadSceneObject o;
    o.objectDef = definition;
    o.position[0] = x;
    o.position[1] = y;
    o.position[2] = z;
    TurnAboutY(angle, o.orientation);
    o.scale = scale;
    return o;
}

std::vector<test::QadObjectDef> ObjectDefinitions() {
    return {{"Laterne", 0, 0, 0, "", ""}, {"Leitpfosten", 0, 1, 0, "", ""}, {"Bushalt", 0, 0, 0, "", ""},
            {"Kiosk", 11, 3, 0, "", ""},  {"zus_Kiste", 0, 2, 0, "", ""},   {"Ballon", 0, 0, 0, "", ""},
            {"b_Eiche", 16, 0, 0, "", ""}};
}

void LampHead(int32_t lamp, float out[3]) {
    const DemoLayout& layout = DemoLayout::Get();
    const RoadSpot& spot = layout.Lamps()[static_cast<size_t>(lamp)];
    float foot[3];
    layout.RoadPoint(spot.point, spot.offset, 0.0f, foot);
    float towards[2];
    TowardsRoad(spot, towards);
    out[0] = foot[0] + towards[0] * kLampReach;
    out[1] = SurfaceHeight(spot) + kLampHeadHeight;
    out[2] = foot[2] + towards[1] * kLampReach;
}

void AddDemoObjects(test::QadFileData& qad) {
    const DemoLayout& layout = DemoLayout::Get();
    qad.objectDefs = ObjectDefinitions();
    std::vector<test::QadSceneObject>& objects = qad.sceneObjects;
    objects.clear();
    // Lamps and posts beside the road, facing it, standing on the surface.
    for (size_t k = 0; k < layout.Lamps().size(); ++k) {
        const RoadSpot& spot = layout.Lamps()[k];
        float p[3], towards[2];
        layout.RoadPoint(spot.point, spot.offset, 0.0f, p);
        TowardsRoad(spot, towards);
        objects.push_back(
            Placement(kLampObject, p[0], SurfaceHeight(spot), p[2], Facing(towards[0], towards[1])));
        float head[3];
        LampHead(static_cast<int32_t>(k), head);
        test::QadDummy light;
        light.kind = 10;
        light.colour = 0xFFFFD8A0u;
        light.parameters[0] = 400.0f;
        light.transform[12] = head[0];
        light.transform[13] = head[1] - 1.0f;
        light.transform[14] = head[2];
        qad.dummies.push_back(light);
    }
    for (const RoadSpot& spot : layout.Posts()) {
        float p[3], towards[2];
        layout.RoadPoint(spot.point, spot.offset, 0.0f, p);
        TowardsRoad(spot, towards);
        objects.push_back(
            Placement(kPostObject, p[0], SurfaceHeight(spot), p[2], Facing(towards[0], towards[1])));
    }
    // The bus stop: the shelter open towards the road, the kiosk beside it
    // and a crate by the kiosk.
    for (const auto& [definition, spot] :
         {std::pair{kShelterObject, ShelterSpot()}, std::pair{kKioskObject, KioskSpot()}}) {
        float p[3], towards[2];
        layout.RoadPoint(spot.point, spot.offset, 0.0f, p);
        TowardsRoad(spot, towards);
        objects.push_back(
            Placement(definition, p[0], SurfaceHeight(spot), p[2], Facing(towards[0], towards[1])));
    }
    {
        const RoadSpot kiosk = KioskSpot();
        float p[3];
        layout.RoadPoint(kiosk.point, kiosk.offset, 18.0f, p);
        objects.push_back(Placement(kCrateObject, p[0], layout.GroundHeight(p[0], p[2]) - 0.5f, p[2], 0.4f));
        // The crate is a named object that scripts can move.
        qad.namePool = std::string("Kiste\0", 6);
        qad.namedObjects = {{static_cast<uint16_t>(objects.size() - 1), 0}};
    }
    // Oaks in the meadow, each turned and sized a little differently.
    for (size_t k = 0; k < layout.Trees().size(); ++k) {
        const auto& t = layout.Trees()[k];
        const uint32_t h = Hash(static_cast<int32_t>(k), 0, 0, 411);
        objects.push_back(Placement(kOakObject, t[0], layout.GroundHeight(t[0], t[1]) - 1.5f, t[1],
                                    6.2831853f * Unit(h), 0.8f + 0.4f * Unit(h * 3u)));
    }
}

void AddDemoObjectFiles(std::vector<PackFile>& files, const std::string& base) {
    const std::string objects = base + "Objects/";
    const std::string textures = objects + "Textures/";
    auto mtl = [](std::initializer_list<std::string_view> lines) { return Bytes(test::MtlText(lines)); };
    files.push_back({objects + "Laterne.mox", test::WriteMox(Lamp())});
    files.push_back(
        {objects + "Laterne.MTL", mtl({"; street lamp", "#1", "MatClass 0 2 0 0", kMetal, "Ambient 0x9098A0",
                                       "Specular 0x808080", "Tex1Name Metall.tga", "#2", "MatClass 0 1 0 0",
                                       "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF", "Tex1Name Lampe.tga"})});
    files.push_back({objects + "Leitpfosten.mox", test::WriteMox(Post())});
    files.push_back(
        {objects + "Leitpfosten.MTL", mtl({"; delineator post", "#1", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF",
                                           "Ambient 0xFFFFFF", "Tex1Name Pfosten.tga"})});
    files.push_back({objects + "Bushalt.mox", test::WriteMox(Shelter())});
    files.push_back({objects + "Bushalt.MTL",
                     mtl({"; bus shelter", "#1", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF",
                          "Tex1Name holz.tga", "#2", "MatClass 0 1 1 0", "Diffuse 0xC0D0D8",
                          "Ambient 0xC0D0D8", "Transparency 0.6", "Tex1Name Shattglass.tga", "#3",
                          "MatClass 0 2 0 0", kMetal, "Ambient 0x9098A0", "Tex1Name Metall.tga"})});
    const std::vector<uint8_t> kioskMtl = mtl(
        {"; kiosk", "#1", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF", "Tex1Name kiosk.tga",
         "#2", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF", "Tex1Name holz.tga"});
    files.push_back({objects + "Kiosk.mox", test::WriteMox(Kiosk(false))});
    files.push_back({objects + "Kiosk.MTL", kioskMtl});
    files.push_back({objects + "Kiosk_kp.mox", test::WriteMox(Kiosk(true))});
    files.push_back({objects + "Kiosk_kp.MTL", kioskMtl});
    files.push_back({objects + "zus_Kiste.mox", test::WriteMox(Crate())});
    files.push_back({objects + "zus_Kiste.MTL", mtl({"; crate", "#1", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF",
                                                     "Ambient 0xFFFFFF", "Tex1Name Kiste.tga"})});
    files.push_back({objects + "Ballon.mox", test::WriteMox(Balloon())});
    files.push_back({objects + "Ballon.MTL",
                     mtl({"; balloon", "#1", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF",
                          "Tex1Name Ballon.tga", "#2", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF",
                          "Ambient 0xFFFFFF", "Tex1Name Korb.tga", "#3", "MatClass 0 1 0 0",
                          "Diffuse 0x806040", "Ambient 0x806040", "Tex1Name Korb.tga"})});
    files.push_back({objects + "Eiche.tree", test::WriteTree(OakTree())});
    files.push_back({objects + "Eiche.trx", test::WriteTrx(OakImpostor())});
    // The impostor's materials: bark, and leaves tested against their alpha.
    files.push_back({objects + "Eiche.MTL",
                     mtl({"; oak", "#1", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF", "Tex1Name Rinde.tga", "#2",
                          "MatClass 0 1 4 0", "Diffuse 0xFFFFFF", "Tex1Name Laub.tga"})});
    files.push_back({textures + "Metall.PTX", MetalTexture()});
    files.push_back({textures + "Lampe.PTX", LampTexture()});
    files.push_back({textures + "Pfosten.PTX", PostTexture()});
    files.push_back({textures + "holz.PTX", WoodTexture()});
    files.push_back({textures + "Shattglass.PTX", GlassTexture()});
    files.push_back({textures + "kiosk.PTX", KioskTexture()});
    files.push_back({textures + "Kiste.PTX", CrateTexture()});
    files.push_back({textures + "Ballon.PTX", BalloonTexture()});
    files.push_back({textures + "Korb.PTX", BasketTexture()});
    files.push_back({textures + "Rinde.PTX", BarkTexture()});
    files.push_back({textures + "Laub.PTX", LeafTexture()});
    // Collision shapes: the kiosk (which then never comes loose), the bus
    // shelter's roof and back wall, and the oak's trunk.
    files.push_back({base + "Colli/ColliList", Bytes(test::ColliListText({"Kiosk", "Bushalt", "Eiche"}))});
    files.push_back({base + "Colli/Kiosk.cpo", test::CpoWriter().Box({20, 25, 20}, {0, 10.5f, 0}).Build()});
    files.push_back({base + "Colli/Bushalt.cpo", test::CpoWriter()
                                                     .Box({42, 1.5f, 19}, {0, 24.75f, 0.5f})
                                                     .Box({38, 22, 0.8f}, {0, 12, -7.2f})
                                                     .Build()});
    files.push_back({base + "Colli/Eiche.cpo", test::CpoWriter().Box({9, 70, 9}, {0, 35, 0}).Build()});
}

std::vector<uint8_t> DemoPathObjects() {
    // The balloon drifts round the middle of the loop, 45 to 55 m up.
    test::SniData sni;
    test::SniObjectData balloon;
    balloon.pointCount = 8;
    balloon.model = kBalloonModelSlot;
    balloon.orientationMode = 4;
    balloon.soundName = "Brenner";
    balloon.volume = 80;
    balloon.pitch = 100;
    balloon.referenceDistance = 30;
    sni.objects.push_back(balloon);
    const DemoLayout& layout = DemoLayout::Get();
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.7853982f;
        const float x = 900.0f * std::cos(a), z = 500.0f * std::sin(a) - 100.0f;
        sni.points.push_back({x, layout.GroundHeight(x, z) + 500.0f + 50.0f * std::sin(2.0f * a), z,
                              i % 2 == 0 ? 20.0f : 30.0f, 0.0f});
    }
    return test::WriteSni(sni);
}

std::vector<uint8_t> DemoConstructionSite() {
    const DemoLayout& layout = DemoLayout::Get();
    const RoadSpot site = SiteSpot();
    float towards[2];
    TowardsRoad(site, towards);
    test::DynData dyn;
    dyn.typeNames = {"zus_Kiste", "Bushalt"};
    for (int i = 0; i < 6; ++i) {
        float p[3];
        layout.RoadPoint(site.point, site.offset, -30.0f + 12.0f * static_cast<float>(i), p);
        test::DynRecordData r{0, {p[0], layout.GroundHeight(p[0], p[2]) - 0.5f, p[2]}, {0, 0, 0, 1}, 1.0f};
        TurnAboutY(0.3f * static_cast<float>(i), r.orientation);
        dyn.records.push_back(r);
    }
    float p[3];
    layout.RoadPoint(site.point, site.offset * 1.35f, 10.0f, p);
    test::DynRecordData shelter{1, {p[0], layout.GroundHeight(p[0], p[2]) - 0.5f, p[2]}, {0, 0, 0, 1}, 1.0f};
    TurnAboutY(Facing(towards[0], towards[1]), shelter.orientation);
    dyn.records.push_back(shelter);
    return test::WriteDyn(dyn);
}

std::vector<uint8_t> DebrisModel() {
    return test::WriteMox(Debris());
}

std::string DebrisMaterial() {
    return test::MtlText({"; debris", "#1", "MatClass 0 1 0 0", "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF",
                          "Tex1Name Splitter.tga"});
}

}  // namespace bm::datapack
