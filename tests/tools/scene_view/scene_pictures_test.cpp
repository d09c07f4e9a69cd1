// The data pack's "Demo" as the scene viewer shows it, on OpenGL (the
// software renderer when headless), by day and by night from two fixed
// cameras: on the road looking along it towards a street lamp, and over the
// meadow looking at an oak. Each picture is compared with its reference in
// reference/ (99.5 % of the pixels within 3/255 on every channel;
// BM_UPDATE_REFERENCES=1 remakes them and skips the checks, see
// tests/passes/gl/picture_files.h), and checked for what a player sees:
//  - the road is a grey band with a white line in the lower half;
//  - the grass stands out from the ground behind it;
//  - the oak's crown has gaps the background shows through (cards tested
//    against the leaves' alpha, not an opaque card);
//  - above the highest thing in view, every pixel is sky or cloud;
//  - at night the street lamp lights the road under it.
//
// To remake the references after an intended change of the pack:
//
//   BM_UPDATE_REFERENCES=1 SDL_VIDEODRIVER=offscreen
//     build/test/tests/tools/scene_view/test_scene_pictures
//
// (one command line) and look at the pictures before committing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "race/frame_time.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "tools/datapack/demo_layout.h"
#include "tools/datapack/pack_objects.h"
#include "tools/scene_view/scene_frame.h"
#include "world/grass.h"
#include "world/scenario.h"

namespace bm {
namespace {

using datapack::DemoLayout;
using test::Picture;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;
constexpr char kReferences[] = "tests/tools/scene_view/reference";

struct Camera {
    std::array<float, 3> eye;
    std::array<float, 3> target;
};

// On the right lane, a driver's height above the road, looking along it
// towards the second street lamp (at track point 26, on the right).
Camera RoadCamera() {
    const DemoLayout& layout = DemoLayout::Get();
    Camera c{};
    layout.RoadPoint(14, -20.0f, 0.0f, c.eye.data());
    c.eye[1] += 14.0f;
    layout.RoadPoint(40, -20.0f, 0.0f, c.target.data());
    c.target[1] += 8.0f;
    return c;
}

// The oak nearest the middle of the loop, seen from 30 m with the sun behind
// the camera, two metres above the meadow.
std::array<float, 2> MeadowOak() {
    const auto& trees = DemoLayout::Get().Trees();
    return *std::min_element(trees.begin(), trees.end(), [](const auto& a, const auto& b) {
        return std::hypot(a[0] + 400.0f, a[1] + 300.0f) < std::hypot(b[0] + 400.0f, b[1] + 300.0f);
    });
}

Camera MeadowCamera() {
    const DemoLayout& layout = DemoLayout::Get();
    const std::array<float, 2> oak = MeadowOak();
    Camera c{};
    c.eye = {oak[0] + 240.0f, 0.0f, oak[1] + 180.0f};
    c.eye[1] = layout.GroundHeight(c.eye[0], c.eye[2]) + 20.0f;
    c.target = {oak[0], layout.GroundHeight(oak[0], oak[1]) + 60.0f, oak[1]};
    return c;
}

float Luminance(const Picture& p, int32_t x, int32_t y) {
    const uint8_t* px = p.bgra.data() + (static_cast<size_t>(y) * static_cast<size_t>(p.width) + x) * 4;
    return 0.0722f * px[0] + 0.7152f * px[1] + 0.2126f * px[2];
}

// The mean luminance of a square of pixels about a point.
float MeanLuminance(const Picture& p, int32_t x, int32_t y, int32_t half) {
    float sum = 0.0f;
    int count = 0;
    for (int32_t v = std::max(0, y - half); v <= std::min(p.height - 1, y + half); ++v)
        for (int32_t u = std::max(0, x - half); u <= std::min(p.width - 1, x + half); ++u, ++count)
            sum += Luminance(p, u, v);
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

class ScenePicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::CopyDataPack(dir_.path()));
        current_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        ResetConfigForTesting();
        Config.Xres = kWidth;
        Config.Yres = kHeight;
        Config.Windowed = true;
        window_ = GlWindow::Create(kWidth, kHeight);
        if (!window_) GTEST_SKIP() << "no SDL video";
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
        ASSERT_TRUE(LoadStdTextures(std::move(backend), windows_));
        CreateBloomTargets(false, 1, false);
    }
    void TearDown() override {
        scene_.reset();
        CurrentFrameTime().FrameTime = 0.0f;
        if (CurrentRenderDevice != nullptr) ShutdownGraphics();
        window_.reset();
        current_.reset();
    }

    void Load(int32_t variant) {
        scene_.reset();
        scene_ = std::make_unique<sceneview::SceneLoad>();
        ASSERT_TRUE(scene_->Load(variant));
    }

    // Three frames from the camera as the viewer draws them, the last one
    // read back. The first is a long one, so that the exposure adapts to the
    // picture; with `keepExposure` the frames are short ones, so that the
    // exposure stays as the last picture left it (a picture with something
    // hidden is then the same picture without it).
    Picture Draw(const Camera& camera, bool keepExposure = false) {
        float& frameTime = CurrentFrameTime().FrameTime;
        for (int frame = 0; frame < 3; ++frame) {
            frameTime = frame == 0 && !keepExposure ? 1.0f : keepExposure ? 0.001f : 0.04f;
            sceneview::PlaceSceneView(camera.eye.data(), camera.target.data(), kWidth, kHeight);
            sceneview::DrawSceneFrame();
        }
        Picture p;
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_TRUE(CurrentRenderDevice->ReadFrontBuffer(&width, &height, &p.bgra));
        p.width = static_cast<int32_t>(width);
        p.height = static_cast<int32_t>(height);
        return p;
    }

    // A world point on the picture (pixels, rows from the top); false behind
    // the camera.
    static bool Project(const float point[3], float* x, float* y) {
        const RenderView& view = RaceViews[0];
        const float d[3] = {point[0] - view.position[0], point[1] - view.position[1],
                            point[2] - view.position[2]};
        auto along = [&](int column) {
            const float* r = view.orientation;
            return d[0] * r[column] + d[1] * r[3 + column] + d[2] * r[6 + column];
        };
        const float forward = along(2);
        if (forward <= 1.0f) return false;
        const float n = view.projectionDistance;
        *x = (1.0f + along(0) / forward * n / (view.horizontalExtent * 0.5f)) * 0.5f * view.viewportWidth;
        *y = (1.0f - along(1) / forward * n / (view.verticalExtent * 0.5f)) * 0.5f * view.viewportHeight;
        return true;
    }

    // For each column of the picture, the highest row the world reaches
    // there: each level vertex over the columns of the level's triangles
    // about it (at most 12 m across), each placed object in front of the
    // camera over the columns of its bounding sphere, up to the sphere's
    // top; both with a margin of 40 % (the leaf cards reach out of a tree's
    // sphere, the picture blurs its edges).
    static std::vector<float> WorldTopByColumn() {
        constexpr float kMargin = 1.4f;
        constexpr float kTriangleReach = 120.0f;
        std::vector<float> top(kWidth, std::numeric_limits<float>::max());
        auto cover = [&](float x, float y, float half) {
            for (auto c = static_cast<int32_t>(std::floor(x - half));
                 c <= static_cast<int32_t>(std::ceil(x + half)); ++c)
                if (c >= 0 && c < kWidth)
                    top[static_cast<size_t>(c)] = std::min(top[static_cast<size_t>(c)], y);
        };
        // Pixels across per unit across at a distance.
        auto across = [](float units, float distance) {
            const RenderView& v = RaceViews[0];
            return units / std::max(1.0f, distance) * v.projectionDistance / (v.horizontalExtent * 0.5f) *
                   0.5f * v.viewportWidth;
        };
        const RenderView& eye = RaceViews[0];
        for (const TerrainChunk& chunk : Scenario.TerrainChunks) {
            for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
                const float* p = chunk.vertices[i].position;
                float x, y;
                if (!Project(p, &x, &y)) continue;
                const float d =
                    std::hypot(p[0] - eye.position[0], p[1] - eye.position[1], p[2] - eye.position[2]);
                cover(x, y, across(kMargin * kTriangleReach, d - kTriangleReach));
            }
        }
        const RenderView& view = RaceViews[0];
        for (const SceneObject& o : Scenario.SceneObjects) {
            if (o.objectDef < 0) continue;
            const float radius =
                Scenario.ObjectDefs[static_cast<size_t>(o.objectDef)].boundingRadius * o.scale;
            const float d[3] = {o.position[0] - view.position[0], o.position[1] - view.position[1],
                                o.position[2] - view.position[2]};
            const float ground = std::sqrt(d[0] * d[0] + d[2] * d[2]);
            // The sphere's top, and its top on the side towards the camera,
            // which is seen higher from below.
            const float toward = ground > radius ? radius / ground : 0.0f;
            const float head[3] = {o.position[0], o.position[1] + 2.0f * kMargin * radius, o.position[2]};
            const float near[3] = {o.position[0] - d[0] * toward, head[1], o.position[2] - d[2] * toward};
            float x, y, nx, ny;
            if (!Project(head, &x, &y)) continue;
            if (Project(near, &nx, &ny)) y = std::min(y, ny);
            const float distance =
                std::max(1.0f, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - radius);
            cover(x, y, across(kMargin * radius, distance));
        }
        return top;
    }

    // The rectangles of the picture that the path objects (the balloon, up
    // to 14.5 m tall and 5.5 m about its axis) may cover, with a margin.
    struct Box {
        float x0, y0, x1, y1;
    };
    static std::vector<Box> PathObjectBoxes() {
        std::vector<Box> boxes;
        for (const PathObject& o : Scenario.PathObjects) {
            Box box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
            bool seen = false;
            for (int corner = 0; corner < 8; ++corner) {
                const float p[3] = {o.position[0] + ((corner & 1) != 0 ? 55.0f : -55.0f),
                                    o.position[1] + ((corner & 2) != 0 ? 145.0f : 0.0f),
                                    o.position[2] + ((corner & 4) != 0 ? 55.0f : -55.0f)};
                float x, y;
                if (!Project(p, &x, &y)) continue;
                seen = true;
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
            }
            if (seen) boxes.push_back({box.x0 - 3.0f, box.y0 - 3.0f, box.x1 + 3.0f, box.y1 + 3.0f});
        }
        return boxes;
    }

    // Every pixel above the highest thing on the ground in its column is
    // sky or a cloud: blue, grey or white (by night: blue or grey), never the
    // reds, greens and blacks of objects; the flying path objects' boxes are
    // left out.
    static void ExpectOnlySkyAbove(const Picture& p, bool night) {
        const std::vector<float> top = WorldTopByColumn();
        const std::vector<Box> flying = PathObjectBoxes();
        int32_t checked = 0;
        for (int32_t x = 0; x < p.width; ++x) {
            // Room for the edge's blur.
            const float limit = std::min(top[static_cast<size_t>(x)], static_cast<float>(p.height));
            const int32_t end = static_cast<int32_t>(std::floor(limit)) - 3;
            for (int32_t y = 0; y < end; ++y) {
                const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
                if (std::any_of(flying.begin(), flying.end(), [&](const Box& b) {
                        return fx >= b.x0 && fx <= b.x1 && fy >= b.y0 && fy <= b.y1;
                    }))
                    continue;
                const uint8_t* px =
                    p.bgra.data() + (static_cast<size_t>(y) * static_cast<size_t>(p.width) + x) * 4;
                const int b = px[0], g = px[1], r = px[2];
                const bool sky = night ? b + 6 >= r : b + 8 >= r && b + 16 >= g && b >= 40;
                EXPECT_TRUE(sky) << "pixel " << x << ", " << y << " above row " << end << ": " << r << " "
                                 << g << " " << b;
                if (!sky) return;
                ++checked;
            }
        }
        EXPECT_GT(checked, p.width * 4) << "pixels of sky to check";
    }

    // The road's checks: a grey band with a white line in the lower half.
    static void ExpectARoadWithALine(const Picture& p) {
        int32_t rows = 0;
        for (int32_t y = p.height / 2; y < p.height; ++y) {
            int32_t grey = 0;
            int32_t white = 0;
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* px =
                    p.bgra.data() + (static_cast<size_t>(y) * static_cast<size_t>(p.width) + x) * 4;
                const int low = std::min({px[0], px[1], px[2]});
                const int high = std::max({px[0], px[1], px[2]});
                grey += high - low < 24 && high >= 25 && high <= 150 ? 1 : 0;
                white += low >= 170 ? 1 : 0;
            }
            rows += grey * 10 >= p.width * 3 && white > 0 ? 1 : 0;
        }
        EXPECT_GE(rows, 10) << "rows of the lower half with a grey band and a white line";
    }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> current_;
    std::unique_ptr<GlWindow> window_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<sceneview::SceneLoad> scene_;
};

TEST_F(ScenePicturesTest, TheRoadByDay) {
    Load(1);
    const Picture p = Draw(RoadCamera());
    if (!test::CompareWithReferenceIn(p, kReferences, "demo_day_road"))
        GTEST_SKIP() << "wrote the reference picture";
    ExpectARoadWithALine(p);
    ExpectOnlySkyAbove(p, false);
}

TEST_F(ScenePicturesTest, TheMeadowByDay) {
    Load(1);
    const Camera camera = MeadowCamera();
    const Picture p = Draw(camera);
    if (!test::CompareWithReferenceIn(p, kReferences, "demo_day_meadow"))
        GTEST_SKIP() << "wrote the reference picture";
    ExpectOnlySkyAbove(p, false);

    // The grass: the same picture without it differs in the lower half.
    Grass.SetUp = false;
    const Picture bare = Draw(camera, true);
    Grass.SetUp = true;
    int32_t differs = 0;
    for (int32_t y = p.height / 2; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            differs += std::fabs(Luminance(p, x, y) - Luminance(bare, x, y)) > 12.0f ? 1 : 0;
    EXPECT_GT(differs * 10, p.width * p.height / 2) << "pixels of the lower half where the grass shows";

    // The oak's crown: most of its box differs from the picture without
    // the oaks, but the background shows through its gaps (within 4 levels:
    // the first frame settles the exposure at the daylight's, about three
    // times the brightness the frames used to start at, and small changes of
    // the background grow with it).
    const std::array<float, 2> oak = MeadowOak();
    const SceneObject* placement = nullptr;
    for (SceneObject& o : Scenario.SceneObjects) {
        if (o.objectDef != datapack::kOakObject) continue;
        if (placement == nullptr ||
            std::hypot(o.position[0] - oak[0], o.position[2] - oak[1]) <
                std::hypot(placement->position[0] - oak[0], placement->position[2] - oak[1]))
            placement = &o;
        o.hidden = 1;
    }
    ASSERT_NE(placement, nullptr);
    const Picture withoutOaks = Draw(camera, true);
    for (SceneObject& o : Scenario.SceneObjects)
        o.hidden = 0;
    const float k = placement->scale;
    // The crown's box: from 5.5 m to 15 m above the foot, as wide as high.
    const float low[3] = {placement->position[0], placement->position[1] + 55.0f * k, placement->position[2]};
    const float high[3] = {placement->position[0], placement->position[1] + 150.0f * k,
                           placement->position[2]};
    float x0, y0, x1, y1;
    ASSERT_TRUE(Project(low, &x0, &y0));
    ASSERT_TRUE(Project(high, &x1, &y1));
    const auto half = static_cast<int32_t>((y0 - y1) * 0.5f);
    int32_t leaves = 0;
    int32_t gaps = 0;
    int32_t pixels = 0;
    for (auto y = static_cast<int32_t>(y1); y <= static_cast<int32_t>(y0); ++y) {
        for (auto x = static_cast<int32_t>(x0) - half; x <= static_cast<int32_t>(x0) + half; ++x) {
            if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
            ++pixels;
            const float change = std::fabs(Luminance(p, x, y) - Luminance(withoutOaks, x, y));
            leaves += change > 8.0f ? 1 : 0;
            gaps += change <= 4.0f ? 1 : 0;
        }
    }
    ASSERT_GT(pixels, 100) << "the crown's box on the picture";
    EXPECT_GT(leaves * 2, pixels) << "leaves in the crown's box";
    EXPECT_GT(gaps * 50, pixels) << "gaps in the crown: " << gaps << " of " << pixels;
}

TEST_F(ScenePicturesTest, TheRoadByNight) {
    Load(2);
    const Picture p = Draw(RoadCamera());
    if (!test::CompareWithReferenceIn(p, kReferences, "demo_night_road"))
        GTEST_SKIP() << "wrote the reference picture";
    ExpectOnlySkyAbove(p, true);
    // Under the lamp at track point 26 the road is lit; halfway to the next
    // lamp it is dark.
    const DemoLayout& layout = DemoLayout::Get();
    float lit[3], dark[3];
    layout.RoadPoint(26, -30.0f, 0.0f, lit);
    layout.RoadPoint(37, -30.0f, 0.0f, dark);
    float lx, ly, dx, dy;
    ASSERT_TRUE(Project(lit, &lx, &ly));
    ASSERT_TRUE(Project(dark, &dx, &dy));
    const float underTheLamp = MeanLuminance(p, static_cast<int32_t>(lx), static_cast<int32_t>(ly), 2);
    const float between = MeanLuminance(p, static_cast<int32_t>(dx), static_cast<int32_t>(dy), 2);
    EXPECT_GT(underTheLamp, 1.5f * between + 10.0f)
        << "under the lamp " << underTheLamp << ", between " << between;
}

TEST_F(ScenePicturesTest, TheMeadowByNight) {
    Load(2);
    const Picture p = Draw(MeadowCamera());
    if (!test::CompareWithReferenceIn(p, kReferences, "demo_night_meadow"))
        GTEST_SKIP() << "wrote the reference picture";
    ExpectOnlySkyAbove(p, true);
}

}  // namespace
}  // namespace bm
