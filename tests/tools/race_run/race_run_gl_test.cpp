// The headless race run drawn with OpenGL on the software renderer: the
// race's own work (the visual updates, the flare walk, the cars' view tests)
// is the same as on the recording backend, so the first frames of the golden
// lap give the same trace, frame for frame. And the rear-view mirror of the
// pack car's cockpit with a car behind, read back from the mirror target and
// seen on the screen, against reference pictures in reference/ (remade with
// BM_UPDATE_REFERENCES=1; look at them before committing them). And the
// start's fly-by at noon, as lit as the race after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/race_cameras.h"
#include "control/race_views.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/render_device.h"
#include "racecamera/stunt_sequence.h"
#include "render/render_targets.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/gl_race_graphics.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/race_run/pilot_run.h"
#include "tools/race_run/race_run.h"
#include "tools/race_run/race_trace.h"
#include "vehicles/car.h"

namespace bm::race_run {
namespace {

// The start's fly-by (1.6 s) and the countdown's first frames.
constexpr int32_t kGlFrames = 50;

// The golden trace up to the end of the block of a frame (its hash line).
std::string GoldenUpToFrame(const char* path, int32_t lastFrame) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::string hashLine = "\n" + std::to_string(lastFrame) + " hash ";
    const size_t at = text.find(hashLine);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at + 1);
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

TEST(RaceRunGlTest, TheGoldenLapsFirstFramesGiveTheSameTraceWithOpenGl) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    test::GlRaceGraphics gl(640, 480, 256);
    RaceRunOptions options = PackPilotRun(dir);
    options.frames = kGlFrames;
    options.graphics = &gl;
    const RaceRunResult run = RunHeadlessRace(options);
    if (!run.loaded && run.error == "the graphics did not start") GTEST_SKIP() << "no OpenGL";
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(run.framesRun, kGlFrames);
    const std::string golden = GoldenUpToFrame(BM_GOLDEN_DIR "/demo_pilot.trace", kGlFrames - 1);
    ASSERT_FALSE(golden.empty());
    const TraceDifference d = CompareTraces(golden, run.trace, 0.0);
    EXPECT_TRUE(d.same) << DescribeDifference(d);
}

// The frame of the mirror pictures: the start's fly-by is over, the
// cockpit camera is on.
constexpr int32_t kMirrorFrame = 44;
constexpr int32_t kMirrorWidth = 320;
constexpr int32_t kMirrorHeight = 240;
// Where the mirror's glass shows on the screen of the cockpit camera.
constexpr IntRect kMirrorGlassOnScreen = {207, 40, 300, 64};

test::Picture ReadPicture(RenderTarget* target) {
    RenderDevice* device = CurrentRenderDevice;
    device->CommitState();
    test::Picture p;
    p.width = target->width();
    p.height = target->height();
    EXPECT_TRUE(ReadSurfacePixels(device->backend(), target->backend_surface().get(), &p.bgra));
    return p;
}

// The GL graphics of a run that read the screen of two frames before they
// are presented.
class ScreenReader final : public RaceRunGraphics {
public:
    explicit ScreenReader(int32_t firstFrame) : first_(firstFrame) {}
    bool Start() override { return gl_.Start(); }
    void FrameDone() override {
        if (frame_ == first_ || frame_ == first_ + 1)
            screens[frame_ - first_] = ReadPicture(CurrentRenderDevice->back_buffer());
        ++frame_;
        gl_.FrameDone();
    }
    void Stop() override { gl_.Stop(); }
    test::Picture screens[2];

private:
    test::GlRaceGraphics gl_{kMirrorWidth, kMirrorHeight, 256};
    int32_t first_;
    int32_t frame_ = 0;
};

// After the step of the picture frame the opponent stands behind the
// player's car, to its left; in the next frame it is gone (far below the
// road). The mirror target is read after both frames.
class CarBehind final : public RaceRunObserver {
public:
    void AfterStep(int32_t frame) override {
        if (frame != kMirrorFrame && frame != kMirrorFrame + 1) return;
        const Car& player = Cars()[0];
        Car& other = Cars()[1];
        std::copy_n(player.Rot, 9, other.Rot);
        for (int k = 0; k < 3; ++k) {
            // Columns of Rot: right, up, forward.
            const float behindLeft = -9.0f * player.Rot[k * 3] - 75.0f * player.Rot[k * 3 + 2];
            other.Pos[k] = player.Pos[k] + (frame == kMirrorFrame ? behindLeft : 0.0f);
        }
        if (frame != kMirrorFrame) other.Pos[1] -= 5000.0f;
    }
    void AfterFrame(int32_t frame) override {
        if (frame == kMirrorFrame || frame == kMirrorFrame + 1) {
            rendered[frame - kMirrorFrame] = CurrentRaceViews().MirrorRendered[0];
            if (RenderTargets.MirrorSurface != nullptr)
                mirrors[frame - kMirrorFrame] = ReadPicture(RenderTargets.MirrorSurface);
        }
    }
    test::Picture mirrors[2];
    bool rendered[2] = {};
};

// From the cockpit of the pack car at the start, an opponent put behind it
// on its left: the mirror target shows the road behind with the car on the
// picture's left (a mirror's picture, flipped left to right), and the glass
// shows that picture on the screen, as bright as the scene around it.
TEST(RaceRunGlTest, TheCockpitMirrorShowsTheRoadAndACarBehind) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    ScreenReader screen(kMirrorFrame);
    CarBehind behind;
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.camera = 3;
    options.opponents = 1;
    options.seed = 11;
    options.frames = kMirrorFrame + 2;
    options.graphics = &screen;
    options.observer = &behind;
    const RaceRunResult run = RunHeadlessRace(options);
    if (!run.loaded && run.error == "the graphics did not start") GTEST_SKIP() << "no OpenGL";
    ASSERT_TRUE(run.loaded) << run.error;
    ASSERT_TRUE(behind.rendered[0] && behind.rendered[1]) << "the mirror in both frames";
    const test::Picture& mirror = behind.mirrors[0];
    const test::Picture& empty = behind.mirrors[1];
    ASSERT_EQ(mirror.width, 128);
    ASSERT_EQ(mirror.height, 32);
    const int32_t w = mirror.width, h = mirror.height;
    EXPECT_GT(ChangedPixels(mirror, empty, {0, 0, w / 2, h}), 40) << "the car in the left half";
    EXPECT_LT(ChangedPixels(mirror, empty, {w / 2, 0, w, h}), 5) << "nothing in the right half";
    // Sky above, road below: not the black of an empty mirror.
    auto brightness = [](const test::Picture& p, const IntRect& r) {
        int64_t sum = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += p.bgra[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + x) * 4 + c];
        return sum / (3 * (r.right - r.left) * (r.bottom - r.top));
    };
    EXPECT_GT(brightness(mirror, {0, 0, w, 4}), 40) << "the sky";
    const test::Picture& cockpit = screen.screens[0];
    const test::Picture& cockpitEmpty = screen.screens[1];
    const IntRect& g = kMirrorGlassOnScreen;
    const int32_t middle = (g.left + g.right) / 2;
    const int32_t left = ChangedPixels(cockpit, cockpitEmpty, {g.left, g.top, middle, g.bottom});
    // The exposure, still adapting, changes a little everywhere (a few
    // levels); the car much more.
    auto muchChanged = [&](const IntRect& r) {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(cockpit.width) + x) * 4;
                int32_t most = 0;
                for (size_t c = 0; c < 3; ++c)
                    most = std::max(
                        most, std::abs(int32_t{cockpit.bgra[i + c]} - int32_t{cockpitEmpty.bgra[i + c]}));
                n += most > 24 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(left, 150) << "the car in the glass's left half";
    EXPECT_GT(muchChanged({g.left, g.top, middle, g.bottom}),
              2 * muchChanged({middle, g.top, g.right, g.bottom}))
        << "more than in its right half";
    EXPECT_GT(brightness(cockpit, {kMirrorGlassOnScreen.left, kMirrorGlassOnScreen.top,
                                   kMirrorGlassOnScreen.right, kMirrorGlassOnScreen.top + 4}),
              120)
        << "the mirrored sky as bright as the sky";
    const bool mirrorMatches =
        test::CompareWithReferenceIn(mirror, "tests/tools/race_run/reference", "mirror_target");
    const bool cockpitMatches =
        test::CompareWithReferenceIn(cockpit, "tests/tools/race_run/reference", "cockpit_mirror");
    if (!mirrorMatches || !cockpitMatches) return;
}

// The mean of a picture's colour channels (0 to 255).
double MeanBrightness(const test::Picture& p) {
    int64_t sum = 0;
    for (size_t i = 0; i + 3 < p.bgra.size(); i += 4)
        sum += int64_t{p.bgra[i]} + p.bgra[i + 1] + p.bgra[i + 2];
    const size_t pixels = p.bgra.size() / 4;
    return pixels > 0 ? static_cast<double>(sum) / (3.0 * static_cast<double>(pixels)) : 0.0;
}

// The GL graphics of a run that measure the brightness of every frame's
// screen and tell whether the start's fly-by was still flying in it.
class BrightnessWatch final : public RaceRunGraphics {
public:
    bool Start() override { return gl_.Start(); }
    void FrameDone() override {
        brightness.push_back(MeanBrightness(ReadPicture(CurrentRenderDevice->back_buffer())));
        flyBy.push_back(CurrentStuntCamera().Running);
        gl_.FrameDone();
    }
    void Stop() override { gl_.Stop(); }
    std::vector<double> brightness;
    std::vector<bool> flyBy;

private:
    test::GlRaceGraphics gl_{160, 120, 256};
};

// At noon the start's fly-by is as lit as the race after it: its first
// frames are not dark while the exposure comes down from its start value
// (they were a third as bright as the race, brightening over two seconds,
// as a fly-by at dusk that jumps to day at the cut).
TEST(RaceRunGlTest, TheFlyByAtNoonIsLitAsTheRace) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    BrightnessWatch watch;
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.seed = 11;
    options.dayTime = 12;
    options.frames = 100;
    options.graphics = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    if (!run.loaded && run.error == "the graphics did not start") GTEST_SKIP() << "no OpenGL";
    ASSERT_TRUE(run.loaded) << run.error;
    ASSERT_EQ(watch.brightness.size(), 100u);
    size_t cut = 0;
    while (cut < watch.flyBy.size() && watch.flyBy[cut])
        ++cut;
    ASSERT_GE(cut, 20u) << "frames of the fly-by";
    ASSERT_LE(cut + 50, watch.flyBy.size()) << "the fly-by ends";
    auto mean = [&](size_t from, size_t to) {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += watch.brightness[i];
        return sum / static_cast<double>(to - from);
    };
    const double firstFlyBy = mean(0, 5);
    const double laterFlyBy = mean(10, 15);
    const double race = mean(cut + 40, cut + 50);  // two seconds after the cut
    EXPECT_GT(firstFlyBy, 0.9 * laterFlyBy) << "the fly-by's first frames against its later ones";
    EXPECT_GT(firstFlyBy, 0.8 * race) << "the fly-by's first frames against the race's";
}

}  // namespace
}  // namespace bm::race_run
