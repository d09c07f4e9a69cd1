// The data pack's car: every model of its folder loads, and its table rows
// in the pack's text database make a car that loads and is set up.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "passes/cockpit_pass.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "render/frame_constants.h"
#include "tests/support/car_shapes.h"
#include "tests/support/car_writers.h"
#include "tests/world/model_fixture.h"
#include "tools/datapack/car_pack.h"
#include "vehicles/car.h"
#include "vehicles/car_render.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

class PackCarTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        std::vector<datapack::PackFile> files;
        datapack::AddCar(files);
        for (const datapack::PackFile& file : files) {
            dir.Write(file.path, file.bytes);
            paths.push_back(file.path);
        }
    }
    std::vector<std::string> paths;
};

TEST_F(PackCarTest, EveryModelLoads) {
    int models = 0;
    for (const std::string& path : paths) {
        if (path.size() < 4 ||
            (path.substr(path.size() - 4) != ".mox" && path.substr(path.size() - 4) != ".MOX"))
            continue;
        const std::string folder = path.substr(0, path.find('/', 6)) + "/Textures";
        const int32_t slot =
            LoadModel(GamePath(path).c_str(), GamePath(folder).c_str(), false, nullptr, nullptr);
        EXPECT_GE(slot, 0) << path;
        ASSERT_NE(ModelAt(slot), nullptr);
        EXPECT_GT(ModelAt(slot)->partCount, 0) << path;
        ++models;
    }
    EXPECT_EQ(models, 5 * 17 + 4)
        << "body, four wheels, drivers 0 and 1 with driver 1's two morph shapes, the "
           "head of driver 1, cockpit and the arms of driver models 0 and 1 with their two "
           "morph shapes each of the five cars; the trailer's three levels and wheel";
}

TEST_F(PackCarTest, BothCarsLoadFromTheTables) {
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    RaceInfoBlock race;
    struct Case {
        int32_t carId;
        const char* model;
        int32_t wheels;
    };
    for (const Case& c : {Case{1, "Kestrel", 4}, Case{2, "Kestrel6", 6}}) {
        SCOPED_TRACE(c.model);
        auto car = std::make_unique<Car>();
        CarSetup setup;
        setup.CarId = c.carId;
        CarLoadContext context;
        context.Database = &database;
        context.Race = &race;
        ASSERT_TRUE(car->Load(0, setup, context));
        EXPECT_STREQ(car->CarData.ModelName, c.model);
        EXPECT_EQ(car->WheelCount, c.wheels);
        EXPECT_GE(car->ModelIndex, 0);
        for (int32_t w = 0; w < 4; ++w) {
            EXPECT_GE(car->RimModel[w], 0);
            EXPECT_TRUE(car->SuspensionRig[w].Set());
        }
        EXPECT_NE(car->ShadowTexture, nullptr);
        EXPECT_NE(car->CollisionShape, nullptr);
        EXPECT_EQ(car->GearCount, 5);
        EXPECT_EQ(car->ReplacedDivisors, 0u) << "every value the car divides by is in the tables";
        EXPECT_GT(car->TopSpeed, 50.0f);
        EXPECT_GT(car->MaxRpm, 6000.0f);
        // The six-wheel car tows the pack's trailer on its hitch.
        const Trailer* trailer = TrailerAt(car->TrailerIndex);
        EXPECT_EQ(trailer != nullptr, c.carId == 2);
        if (trailer != nullptr) {
            EXPECT_STREQ(trailer->Type->Name, "Box");
            EXPECT_EQ(trailer->Body.wheelCount, 2);
            EXPECT_EQ(trailer->Type->HasLooseCargo, 1);
        }
        car->FreeAssets();
        EXPECT_EQ(car->TrailerIndex, -1);
    }
}

class LoadedModels final : public ModelSlotTable {
public:
    bool HasModel(int32_t index) const override { return ModelAt(index) != nullptr; }
};

// The pack car's body and rims are drawn the way the car faces: the draw
// list's orientation rows are where the model's axes point, so the body's
// forward row is the car's heading. Its rims follow its suspension rigs:
// each sits at its own wheel (left rims on the left), and a rolled car turns
// all four about its axle alike, whether the suspension is at rest or
// compressed on one side, and whichever way the car faces.
TEST_F(PackCarTest, TheBodyAndRimsFaceTheCarsWayAndTheRimsRollAboutTheAxle) {
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    RaceInfoBlock race;
    auto car = std::make_unique<Car>();
    CarSetup setup;
    setup.CarId = 1;
    CarLoadContext context;
    context.Database = &database;
    context.Race = &race;
    ASSERT_TRUE(car->Load(0, setup, context));
    ASSERT_TRUE(car->SuspensionRig[0].Set());
    ASSERT_GE(car->DriverModel, 0);

    // A camera at the origin looking along +z; the car 100 units ahead.
    LoadedModels models;
    ResetModelDrawList();
    DrawList.Models = &models;
    RenderView view;
    const float r = std::sqrt(0.5f);
    const float planes[15] = {0, 0, 1, r, 0, r, -r, 0, r, 0, -r, r, 0, r, r};
    std::copy(planes, planes + 15, view.frustum);
    CarRenderContext render;
    render.View = &view;
    car->Pos[0] = car->Pos[1] = 0.0f;
    car->Pos[2] = 100.0f;

    // Rot row by row; its columns are the car's right, up and forward axes.
    struct Heading {
        const char* name;
        float rot[9];
    };
    const Heading headings[] = {{"along +z", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                                {"along +x", {0, 0, 1, 0, 1, 0, -1, 0, 0}},
                                {"along -x, tilted", {0, 0.6f, -0.8f, 0, 0.8f, 0.6f, 1, 0, 0}}};
    struct Case {
        float angle;      // the wheels' rolling angle
        float travel[4];  // suspension travel per wheel
    };
    const Case cases[] = {Case{0.0f, {0, 0, 0, 0}}, Case{0.7f, {0, 0, 0, 0}},
                          Case{-2.0f, {1.0f, -1.0f, 0.5f, 0}}};
    for (const Heading& h : headings) {
        std::copy(h.rot, h.rot + 9, car->Rot);
        auto column = [&](int c) {
            return std::array<float, 3>{car->Rot[c], car->Rot[3 + c], car->Rot[6 + c]};
        };
        const auto right = column(0), up = column(1), forward = column(2);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << h.name << ", angle " << c.angle);
            for (int32_t w = 0; w < 4; ++w) {
                car->WheelAngle[w] = c.angle;
                car->SuspensionTravel[w] = c.travel[w];
            }
            car->AnimateSuspension();
            ResetModelDrawList();
            const CarDrawEntries e = car->PrepareRender(render);
            ASSERT_GE(e.Body, 0);
            ASSERT_EQ(e.RimCount, 4);
            for (const int32_t entry : {e.Body, e.Driver}) {
                const float* b = DrawList.Entries[entry].orientation;
                for (int32_t i = 0; i < 3; ++i) {
                    EXPECT_NEAR(b[i], right[static_cast<size_t>(i)], 1e-5f) << "right row, entry " << entry;
                    EXPECT_NEAR(b[3 + i], up[static_cast<size_t>(i)], 1e-5f) << "up row, entry " << entry;
                    EXPECT_NEAR(b[6 + i], forward[static_cast<size_t>(i)], 1e-5f)
                        << "forward row, entry " << entry;
                }
            }
            const float* first = DrawList.Entries[e.FirstRim].orientation;
            for (int32_t k = 0; k < 4; ++k) {
                const DrawListEntry& rim = DrawList.Entries[e.FirstRim + k];
                int32_t w = 0;
                while (w < 3 && car->RimModel[w] != rim.model)
                    ++w;
                const float side = w % 2 == 0 ? -1.0f : 1.0f;
                const float* mount = w < 2 ? car->MountFront : car->MountRear;
                // Where the rim sits, in car space.
                float p[3];
                for (int32_t i = 0; i < 3; ++i)
                    p[i] = rim.position[i] - car->Pos[i];
                const auto dot = [&](const std::array<float, 3>& axis) {
                    return p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2];
                };
                EXPECT_NEAR(dot(right), side * mount[0], 0.5f) << "wheel " << w;
                EXPECT_NEAR(dot(forward), mount[2], 0.5f) << "wheel " << w;
                // The rim's axle row stays across the car, and its up row is
                // the car's up turned towards its front by the angle.
                const float* o = rim.orientation;
                const float cs = std::cos(c.angle), sn = std::sin(c.angle);
                for (int32_t i = 0; i < 3; ++i) {
                    const auto u = static_cast<size_t>(i);
                    EXPECT_NEAR(std::fabs(o[i]), std::fabs(right[u]), 1e-4f)
                        << "wheel " << w << " axle " << i;
                    EXPECT_NEAR(o[3 + i], cs * up[u] + sn * forward[u], 1e-4f)
                        << "wheel " << w << " up " << i;
                }
                for (int32_t i = 0; i < 9; ++i)
                    EXPECT_NEAR(o[i], first[i], 1e-4f) << "wheel " << w << " element " << i;
            }
        }
    }
    ResetModelDrawList();
    DrawList.Models = nullptr;
    car->FreeAssets();
}

// The pack's car models, each from its own shape: the body's triangle
// count (a few thousand at the one level of detail the car loader reads),
// its nodes (the shell, the four suspension rigs and the parts that come
// off), a part of every body material (paint, glass, lamps, trim and the
// inside that shows through the glass), wheels with tyre, rim, hub and
// brake disc, and the car table's row of the model: on offer, with a class
// and (but for the six-wheel car, which tows its trailer) for opponents.
TEST_F(PackCarTest, EveryCarModelHasItsShapeNodesAndParts) {
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    struct Case {
        int32_t carId;
        const char* folder;
        int32_t minTriangles, maxTriangles;
        int32_t forOpponents;
    };
    // (A few thousand triangles a body, no more: 16 of them stand in the
    // race's frame.)
    const Case cases[] = {
        {1, "Kestrel", 4000, 5500, 1}, {2, "Kestrel6", 4000, 5500, 0}, {3, "Heron", 4000, 5500, 1},
        {4, "Wren", 4000, 5500, 1},    {5, "Dray", 4000, 5500, 1},
    };
    const std::vector<std::string> nodes = {"Karosserie", "AVL_", "B_arm", "C_strut", "D_damper", "L_hub"};
    int32_t shapes = 0;
    std::vector<int32_t> counts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string base = std::string("Autos\\") + c.folder + "\\";
        const int32_t body = LoadModel((base + c.folder + ".mox").c_str(), (base + "Textures").c_str(), false,
                                       nullptr, nullptr);
        ASSERT_GE(body, 0);
        const Model& m = *ModelAt(body);
        EXPECT_GE(m.triangleCount, c.minTriangles);
        EXPECT_LE(m.triangleCount, c.maxTriangles);
        counts.push_back(m.triangleCount);
        ASSERT_EQ(m.nodes.size(), 1u + 4u * 5u + 4u);
        for (size_t k = 0; k < nodes.size(); ++k)
            EXPECT_STREQ(m.nodes[k].name, nodes[k].c_str());
        const char* loose[] = {"Stossf_v", "Stossf_h", "Spiegel_l", "Spiegel_r"};
        for (size_t k = 0; k < 4; ++k) {
            const ModelNode& node = m.nodes[21 + k];
            EXPECT_STREQ(node.name, loose[k]);
            EXPECT_EQ(node.words[0], 2) << "a part that comes off once dented";
            EXPECT_GT(node.partCount, 0);
            EXPECT_GT(node.radius, 0.3f) << "its shape about its own pivot";
            EXPECT_LT(node.radius, 12.0f);
        }
        int32_t perMaterial[kCarBodyMaterials] = {};
        for (const ModelPart& part : m.parts) {
            ASSERT_GE(part.materialIndex, 0);
            ASSERT_LT(part.materialIndex, static_cast<int32_t>(kCarBodyMaterials));
            perMaterial[part.materialIndex] += part.triangleCount;
        }
        for (uint32_t k = 0; k < kCarBodyMaterials; ++k)
            EXPECT_GT(perMaterial[k], 0) << "material " << k;
        const int32_t wheel = LoadModel((base + c.folder + "_r_vl.mox").c_str(), (base + "Textures").c_str(),
                                        false, nullptr, nullptr);
        ASSERT_GE(wheel, 0);
        EXPECT_EQ(ModelAt(wheel)->parts.size(), 4u) << "tyre, rim, hub, brake disc";
        EXPECT_GT(ModelAt(wheel)->triangleCount, 800);
        EXPECT_LT(ModelAt(wheel)->triangleCount, 1100);
        EXPECT_EQ(database.GetCell(23, 1, c.carId).GetInt(), 1);
        EXPECT_GT(database.GetCell(23, 4, c.carId).GetInt(), 0);
        EXPECT_EQ(database.GetCell(23, 7, c.carId).GetInt(), c.forOpponents);
        EXPECT_STREQ(database.GetCell(30, 2, c.carId).GetText(), c.folder);
        ++shapes;
    }
    EXPECT_EQ(shapes, 5);
    // The four shapes differ (the six-wheel car is the coupe's).
    EXPECT_EQ(counts[0], counts[1]);
    for (const size_t a : {0u, 2u, 3u, 4u})
        for (const size_t b : {0u, 2u, 3u, 4u})
            if (a < b) {
                EXPECT_NE(counts[a], counts[b]) << a << " " << b;
            }
}

// Each model's body is closed: straight down from above and across from
// either side, through its middle and its glass, every line meets the
// body (the glass shows the inside, never through the car), and nothing of
// it, its bumpers and mirrors set at their pivots, lies more than two units
// outside its collision box.
TEST_F(PackCarTest, EveryModelsBodyIsClosedAndFillsItsBox) {
    for (const CarShape& shape : {CoupeShape(), SaloonShape(), HatchbackShape(), VanShape()}) {
        SCOPED_TRACE(shape.kind);
        CarBodyLook look;
        look.shape = shape;
        const MoxData body = CarBodyModel(look);
        using Point = std::array<float, 3>;
        // Every vertex in model space.
        std::vector<Point> at(body.vertices.size());
        for (size_t v = 0; v < body.vertices.size(); ++v)
            at[v] = {body.vertices[v].position[0], body.vertices[v].position[1],
                     body.vertices[v].position[2]};
        for (const MoxNodeData& node : body.nodes) {
            if (node.words[0] != 2) continue;
            for (int32_t p = node.firstPart; p < node.firstPart + node.partCount; ++p) {
                const MoxPartData& part = body.parts[static_cast<size_t>(p)];
                for (uint32_t v = part.firstVertex; v <= part.lastVertex; ++v)
                    for (size_t a = 0; a < 3; ++a)
                        at[v][a] = body.vertices[v].position[a] + node.local[12 + a];
            }
        }
        for (const Point& p : at)
            for (size_t a = 0; a < 3; ++a)
                ASSERT_LE(std::fabs(p[a] - shape.boxCentre[a]), shape.boxSize[a] * 0.5f + 2.0f)
                    << "axis " << a << " at " << p[0] << " " << p[1] << " " << p[2];
        auto hits = [&](Point from, Point ray) {
            for (size_t t = 0; t + 2 < body.indices.size(); t += 3) {
                const Point& a = at[body.indices[t]];
                const Point& b = at[body.indices[t + 1]];
                const Point& c = at[body.indices[t + 2]];
                const Point e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                    e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const Point q{ray[1] * e2[2] - ray[2] * e2[1], ray[2] * e2[0] - ray[0] * e2[2],
                              ray[0] * e2[1] - ray[1] * e2[0]};
                const float det = e1[0] * q[0] + e1[1] * q[1] + e1[2] * q[2];
                if (std::fabs(det) < 1e-9f) continue;
                const Point s{from[0] - a[0], from[1] - a[1], from[2] - a[2]};
                const float u = (s[0] * q[0] + s[1] * q[1] + s[2] * q[2]) / det;
                const Point r{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                              s[0] * e1[1] - s[1] * e1[0]};
                const float v = (ray[0] * r[0] + ray[1] * r[1] + ray[2] * r[2]) / det;
                const float d = (e2[0] * r[0] + e2[1] * r[1] + e2[2] * r[2]) / det;
                if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && d > 0.0f) return true;
            }
            return false;
        };
        const float length = shape.front - shape.rear;
        for (int i = 1; i < 12; ++i) {
            const float z = shape.rear + length * static_cast<float>(i) / 12.0f;
            for (const float x : {-4.5f, -2.0f, 0.3f, 3.1f, 5.2f})
                EXPECT_TRUE(hits({x, 40.0f, z}, {0.0f, -1.0f, 0.0f})) << "from above at " << x << ", " << z;
            for (const float side : {-1.0f, 1.0f})
                for (const float y : {4.0f, 6.0f})
                    EXPECT_TRUE(hits({side * 30.0f, y, z}, {-side, 0.0f, 0.0f}))
                        << "from the side at " << y << ", " << z;
        }
    }
}

// The paint follows the car's colour set: the same model set up in two
// colours shows two paints, the first of them the model's own.
TEST_F(PackCarTest, EachCarTakesItsSetupsPaint) {
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    RaceInfoBlock race;
    uint32_t paints[3] = {};
    for (const int32_t colour : {0, 2, 3}) {
        auto car = std::make_unique<Car>();
        CarSetup setup;
        setup.CarId = 4;
        setup.Colour = colour;
        CarLoadContext context;
        context.Database = &database;
        context.Race = &race;
        ASSERT_TRUE(car->Load(0, setup, context));
        const Model* body = ModelAt(car->ModelIndex);
        ASSERT_NE(body, nullptr);
        paints[colour == 0 ? 0 : colour - 1] = body->materials[kCarPaint].Diffuse & 0xFFFFFFu;
        car->FreeAssets();
    }
    EXPECT_EQ(paints[0], 0xE0B020u) << "the model's own yellow";
    EXPECT_EQ(paints[1], 0xB42828u) << "colour set 2";
    EXPECT_EQ(paints[2], 0xE0B020u) << "colour set 3";
}

// The cockpit's arms hold the steering wheel and come with their two morph
// shapes. The cockpit draws them with an animation value from the car's
// steering, and the model pass blends by the value's size the second shape
// in for a value of 0 and more, the first below it: the top of the wheel's
// rim turns clockwise (as the driver sees it) for a car steering right,
// the other way for one steering left, further the more it steers, and the
// rim keeps its size.
TEST_F(PackCarTest, TheCockpitsSteeringWheelTurnsWithTheSteering) {
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    RaceInfoBlock race;
    auto car = std::make_unique<Car>();
    CarSetup setup;
    setup.CarId = 1;
    CarLoadContext context;
    context.Database = &database;
    context.Race = &race;
    ASSERT_TRUE(car->Load(0, setup, context));
    car->LoadCockpit();
    const Model* arms = ModelAt(car->ArmsModel);
    ASSERT_NE(arms, nullptr);
    ASSERT_TRUE(arms->morphLoaded) << "the arms come with both shapes";
    // The wheel's vertices (material 3) and the top of its rim at rest.
    std::vector<size_t> wheel;
    for (const ModelPart& part : arms->parts)
        if (part.materialIndex == 3)
            for (int32_t v = part.firstVertex; v <= part.lastVertex; ++v)
                wheel.push_back(static_cast<size_t>(v));
    ASSERT_GT(wheel.size(), 100u);
    size_t top = wheel[0], bottom = wheel[0];
    for (const size_t v : wheel) {
        if (arms->vertices[v].position[1] > arms->vertices[top].position[1]) top = v;
        if (arms->vertices[v].position[1] < arms->vertices[bottom].position[1]) bottom = v;
    }
    // The rim's middle between its top and bottom, its up within the wheel's
    // plane; a point's angle from up, clockwise as the driver sees it
    // (towards +x), and its reach from the middle within the plane.
    const float* t = arms->vertices[top].position;
    const float* b = arms->vertices[bottom].position;
    const float middle[3] = {(t[0] + b[0]) * 0.5f, (t[1] + b[1]) * 0.5f, (t[2] + b[2]) * 0.5f};
    const float span = std::hypot(t[1] - b[1], t[2] - b[2]);
    const float up[2] = {(t[1] - b[1]) / span, (t[2] - b[2]) / span};
    auto angleAndReach = [&](const float p[3]) {
        const float dx = p[0] - middle[0], du = (p[1] - middle[1]) * up[0] + (p[2] - middle[2]) * up[1];
        return std::array<float, 2>{std::atan2(dx, du), std::hypot(dx, du)};
    };
    const std::array<float, 2> rest = angleAndReach(t);
    EXPECT_NEAR(rest[0], 0.0f, 0.02f);
    struct Case {
        float steer;  // the car's smoothed steering, positive right
        float turn;   // radians, clockwise as the driver sees it
    };
    const Case cases[] = {{0.0f, 0.0f},     {0.25f, 0.15f},  {0.5f, 0.30f},  {0.8f, 0.47f},
                          {-0.25f, -0.15f}, {-0.5f, -0.30f}, {-0.8f, -0.47f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        car->SteerActual = c.steer;
        const CockpitDraws draws = BuildCockpitDraws(*car);
        ASSERT_EQ(draws.count, 2);
        ASSERT_EQ(draws.draws[1].model, car->ArmsModel);
        const float value = draws.draws[1].animation;
        const std::vector<RestVertex>& shape = arms->morphVertices[value >= 0.0f ? 1 : 0];
        float p[3];
        for (int a = 0; a < 3; ++a) {
            const float from = arms->vertices[top].position[a];
            p[a] = from + (shape[top].position[a] - from) * std::fabs(value);
        }
        const std::array<float, 2> turned = angleAndReach(p);
        EXPECT_NEAR(turned[0] - rest[0], c.turn, 0.02f);
        EXPECT_NEAR(turned[1] / rest[1], 1.0f, 0.06f) << "the rim keeps its size";
    }
    car->FreeAssets();
}

// Driver 1's figure comes with the two shapes the race blends it into as
// the car steers: the same mesh (or the loader would drop them), the hands
// moved round the wheel one way and the other, nothing else of the figure.
TEST(PackDriverTest, TheDriversFigureTurnsTheWheelBothWays) {
    const CarShape shape = CoupeShape();
    const MoxData rest = CarDriverTorsoModel(shape, 0.0f);
    const MoxData left = CarDriverTorsoModel(shape, -kCarDriverTurn);
    const MoxData right = CarDriverTorsoModel(shape, kCarDriverTurn);
    for (const MoxData* turned : {&left, &right}) {
        ASSERT_EQ(turned->vertices.size(), rest.vertices.size());
        ASSERT_EQ(turned->indices, rest.indices);
        ASSERT_EQ(turned->parts.size(), rest.parts.size());
    }
    int32_t moved = 0, back = 0, backMoved = 0;
    float leftHigher = 0.0f;
    for (size_t v = 0; v < rest.vertices.size(); ++v) {
        float d = 0.0f;
        for (int a = 0; a < 3; ++a)
            d = std::max(d, std::fabs(left.vertices[v].position[a] - rest.vertices[v].position[a]));
        moved += d > 1e-4f ? 1 : 0;
        // The torso's back, behind the shoulders.
        if (rest.vertices[v].position[2] < shape.eye[2] - 1.5f) {
            ++back;
            backMoved += d > 1e-4f ? 1 : 0;
        }
        if (rest.vertices[v].position[0] > shape.eye[0] + 0.5f)
            leftHigher += left.vertices[v].position[1] - right.vertices[v].position[1];
    }
    EXPECT_GT(moved, 100) << "the arms and gloves";
    EXPECT_GT(back, 10);
    EXPECT_EQ(backMoved, 0) << "not the torso";
    EXPECT_NE(leftHigher, 0.0f) << "the right hand rises on one side and sinks on the other";
}

}  // namespace
}  // namespace bm::test
