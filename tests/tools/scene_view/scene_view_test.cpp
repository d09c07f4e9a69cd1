// The scene viewer: its command line, and the built viewer started headless
// on a fresh data pack for two frames with a screenshot.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "tools/scene_view/scene_view_options.h"

namespace bm::sceneview {
namespace {

TEST(SceneViewOptionsTest, ValuesAreReadAndCheckedOneByOne) {
    SceneViewOptions options;
    std::string error;
    ASSERT_TRUE(ParseSceneViewOptions({}, options, error));
    EXPECT_EQ(options.variant, 1);
    EXPECT_EQ(options.frames, 0);
    EXPECT_TRUE(options.screenshot.empty());
    EXPECT_EQ(options.width, 1024);
    EXPECT_EQ(options.height, 768);

    ASSERT_TRUE(ParseSceneViewOptions(
        {"--variant", "2", "--frames", "3", "--screenshot", "/tmp/a.bmp", "--size", "160x120"}, options,
        error))
        << error;
    EXPECT_EQ(options.variant, 2);
    EXPECT_EQ(options.frames, 3);
    EXPECT_EQ(options.screenshot, "/tmp/a.bmp");
    EXPECT_EQ(options.width, 160);
    EXPECT_EQ(options.height, 120);
    EXPECT_FALSE(options.help);
    ASSERT_TRUE(ParseSceneViewOptions({"--help"}, options, error));
    EXPECT_TRUE(options.help);

    struct Case {
        std::vector<std::string> args;
        const char* message;  // a part of the error
    };
    const Case bad[] = {
        {{"--fast"}, "unknown option"},      {{"--frames"}, "needs a value"},
        {{"--frames", "0"}, "positive"},     {{"--frames", "-2"}, "positive"},
        {{"--frames", "3x"}, "positive"},    {{"--frames", "99999999999999999999"}, "positive"},
        {{"--variant", "0"}, "1, 2 or 3"},   {{"--variant", "4"}, "1, 2 or 3"},
        {{"--screenshot", ""}, "file name"}, {{"--size", "160"}, "WxH"},
        {{"--size", "160x"}, "WxH"},         {{"--size", "x120"}, "WxH"},
        {{"--size", "32x120"}, "WxH"},       {{"--size", "160x9000"}, "WxH"},
        {{"--size", "+160x120"}, "WxH"},
    };
    for (const Case& c : bad) {
        SceneViewOptions o;
        std::string e;
        EXPECT_FALSE(ParseSceneViewOptions(c.args, o, e)) << c.args[0];
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
    }
}

// A 32-bit bitmap of the screenshot code: 54-byte header, rows bottom-up,
// blue, green, red and a fourth byte per pixel. Pixels as 0xRRGGBB, rows
// from the top.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> rgb;
};

bool ReadBitmap32(const std::string& path, Bitmap& out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 32) return false;
    auto get32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(file[at + k]) << (8 * k);
        return v;
    };
    const uint32_t offset = get32(10);
    const uint32_t width = get32(18);
    const uint32_t height = get32(22);
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
    if (file.size() < uint64_t{offset} + uint64_t{width} * height * 4) return false;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.rgb.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = file.data() + offset + (size_t{height - 1 - y} * width + x) * 4;
            out.rgb[size_t{y} * width + x] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
    }
    return true;
}

// The mean of the three channels over a band of rows.
double MeanLevel(const Bitmap& b, int32_t firstRow, int32_t endRow) {
    double sum = 0.0;
    for (int32_t y = firstRow; y < endRow; ++y) {
        for (int32_t x = 0; x < b.width; ++x) {
            const uint32_t c = b.rgb[static_cast<size_t>(y * b.width + x)];
            sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        }
    }
    return sum / (3.0 * (endRow - firstRow) * b.width);
}

// The viewer started in a folder holding the data pack (the tests' headless
// environment is inherited): two frames of 160 x 120, the last one saved.
TEST(SceneViewTest, TheViewerDrawsThePacksScenarioHeadless) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    const std::string shot = dir.path() + "/shot.bmp";
    const std::string command = "cd '" + dir.path() + "' && '" + BM_SCENE_VIEW_PATH +
                                "' --frames 2 --size 160x120 --screenshot '" + shot + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no OpenGL";
    ASSERT_EQ(WEXITSTATUS(status), 0) << command;

    Bitmap picture;
    ASSERT_TRUE(ReadBitmap32(shot, picture));
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 120);
    const std::set<uint32_t> colours(picture.rgb.begin(), picture.rgb.end());
    EXPECT_GT(colours.size(), 64u) << "a picture of a few flat colours";
    // The sky above the horizon is lighter than the ground below it.
    EXPECT_GT(MeanLevel(picture, 0, 20), MeanLevel(picture, 100, 120) + 20.0);
}

TEST(SceneViewTest, ABadCommandLineEndsWithUsage) {
    const std::string command = std::string("'") + BM_SCENE_VIEW_PATH + "' --variant 7 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace bm::sceneview
