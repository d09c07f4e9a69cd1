// The headless race run drawn with OpenGL on the software renderer: the
// race's own work (the visual updates, the flare walk, the cars' view tests)
// is the same as on the recording backend, so the first frames of the golden
// lap give the same trace, frame for frame.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/gl_race_graphics.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"
#include "tools/race_run/race_trace.h"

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
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.pilot = true;
    options.pilotSpeed = 20.0f;
    options.seed = 11;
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

}  // namespace
}  // namespace bm::race_run
