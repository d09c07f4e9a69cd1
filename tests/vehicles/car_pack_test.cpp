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
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "render/frame_constants.h"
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
    EXPECT_EQ(models, 2 * 11 + 4)
        << "body, four rims, drivers 0 and 1, the head of driver 1, cockpit and the "
           "arms of driver models 0 and 1 of both cars; the trailer's three levels "
           "and wheel";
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

// The pack car's cabin reads as a closed coupe: every edge of every glass
// pane lies under a strip of paint or black rubber that stands a little
// proud of the glass (seen straight on, a point just inside the edge is
// covered), and the frame stays within the shell: nothing rises above the
// roof line or reaches past the body's sides, so the body's bounds, which
// the handling takes, are those of the lower body and the cabin.
TEST_F(PackCarTest, TheCabinsGlassIsFramedByPaintAndRubberWithinTheShell) {
    const MoxData body = CarBodyModel();
    using Point = std::array<float, 3>;
    auto corner = [&](uint32_t index) {
        const float* p = body.vertices[index].position;
        return Point{p[0], p[1], p[2]};
    };
    auto sub = [](Point a, Point b) { return Point{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto cross = [](Point a, Point b) {
        return Point{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](Point a, Point b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // How far out along the ray from `from` a covering triangle of paint or
    // trim is hit (negative: none).
    auto covered = [&](Point from, Point ray) {
        float nearest = -1.0f;
        for (const MoxPartData& part : body.parts) {
            if (part.material != kCarPaint && part.material != kCarTrim) continue;
            for (uint32_t t = part.firstTriangle; t < part.firstTriangle + part.triangleCount; ++t) {
                const Point a = corner(body.indices[3 * t]), b = corner(body.indices[3 * t + 1]),
                            c = corner(body.indices[3 * t + 2]);
                const Point e1 = sub(b, a), e2 = sub(c, a), p = cross(ray, e2);
                const float det = dot(e1, p);
                if (std::fabs(det) < 1e-9f) continue;
                const Point s = sub(from, a);
                const float u = dot(s, p) / det;
                const Point q = cross(s, e1);
                const float v = dot(ray, q) / det;
                const float d = dot(e2, q) / det;
                if (u < 0.0f || v < 0.0f || u + v > 1.0f || d < 0.0f) continue;
                if (nearest < 0.0f || d < nearest) nearest = d;
            }
        }
        return nearest;
    };
    // The body's first part is the lower body's right side.
    ASSERT_FALSE(body.parts.empty());
    const float bodySide = corner(body.parts[0].firstVertex)[0];
    float glassTop = -1e9f;
    int panes = 0;
    for (const MoxPartData& part : body.parts) {
        if (part.material != kCarGlass) continue;
        for (uint32_t v = part.firstVertex; v <= part.lastVertex; ++v)
            glassTop = std::fmax(glassTop, corner(v)[1]);
        ++panes;
        ASSERT_EQ(part.lastVertex - part.firstVertex, 3u) << "a glass quad";
        const Point c[4] = {corner(part.firstVertex), corner(part.firstVertex + 1),
                            corner(part.firstVertex + 2), corner(part.firstVertex + 3)};
        Point normal = cross(sub(c[1], c[0]), sub(c[3], c[0]));
        const float length = std::sqrt(dot(normal, normal));
        for (float& x : normal)
            x /= length;
        for (int e = 0; e < 4; ++e) {
            const Point along = sub(c[(e + 1) % 4], c[e]);
            Point in = cross(normal, along);
            const float inLength = std::sqrt(dot(in, in));
            for (float& x : in)
                x /= inLength;
            for (const float f : {0.02f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 0.98f}) {
                // A point of the pane 0.1 in from the edge.
                Point p{};
                for (size_t i = 0; i < 3; ++i)
                    p[i] = c[e][i] + along[i] * f + in[i] * 0.1f;
                const float d = covered(p, normal);
                EXPECT_GT(d, 0.01f) << "pane " << panes << " edge " << e << " at " << f
                                    << ": uncovered or flush";
                EXPECT_LT(d, 0.2f) << "pane " << panes << " edge " << e << " at " << f;
            }
        }
    }
    EXPECT_EQ(panes, 4) << "windscreen, two side windows and the rear window";
    for (const MoxVertexData& v : body.vertices) {
        EXPECT_LE(v.position[1], glassTop) << "above the roof line";
        EXPECT_LE(std::fabs(v.position[0]), bodySide) << "past the body's side";
    }
}

}  // namespace
}  // namespace bm::test
