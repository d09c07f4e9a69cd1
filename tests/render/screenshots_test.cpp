/*
 * Checks the naming, encoding and saving of screenshots. A fixed clock makes the file name
 * predictable, and the fixture moves the data folder into a temporary one so real files are
 * written and read back. A frame is begun and presented before each capture, and the saved bytes
 * are then compared with the bitmap layout.
 */
#include "render/screenshots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "tests/render/graphics_fixture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::GraphicsTest;

// Puts the value together from the lowest byte up, the order used in bitmap headers. The cast to
// uint8_t keeps bytes above 127 from being sign-extended.
uint32_t Read32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}
uint32_t Read16(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8);
}

class FixedClock final : public ScreenshotClock {
public:
    ScreenshotTime Now() const override { return {2010, 1, 5, 9, 7, 3}; }
};

// The data folder inside a temporary folder for the test.
class ScreenshotTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        // Comes after the variable is changed, so that the next lookup of the data folder uses the
        // temporary path.
        ResetDataFolderForTesting();
    }
    void TearDown() override {
        // An empty optional means the variable was not set before, so it is removed and not left
        // as an empty string.
        if (oldDataHome_) {
            ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        ResetDataFolderForTesting();
        GraphicsTest::TearDown();
    }
    test::TempDir dir_;
    std::optional<std::string> oldDataHome_;
};

TEST(ScreenshotNames, DayMonthYearHourMinuteSecond) {
    EXPECT_EQ(ScreenshotName({2010, 1, 5, 9, 7, 3}), "\\ScrShot_050110_090703.TGA");
    EXPECT_EQ(ScreenshotName({2009, 7, 31, 14, 25, 3}), "\\ScrShot_310709_142503.TGA");
}

TEST_F(ScreenshotTest, TheScreenshotKeyWritesANamedBitmapOfTheScreen) {
    Start();  // 800 x 600
    BeginFrame();
    PresentFrame();
    ASSERT_TRUE(TakeScreenshot(FixedClock()));
    const std::string file = test::ReadFileText(GetDataFolder() + "/ScreenShots/ScrShot_050110_090703.BMP");
    // 54 header bytes and 800 * 600 pixels of 4 bytes: 54 + 1920000.
    ASSERT_EQ(file.size(), 1920054u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Read32(file, 2), 1920054u);  // file size
    EXPECT_EQ(Read32(file, 6), 0u);
    EXPECT_EQ(Read32(file, 10), 54u);  // pixel data offset
    EXPECT_EQ(Read32(file, 14), 40u);  // header size
    EXPECT_EQ(Read32(file, 18), 800u);
    EXPECT_EQ(Read32(file, 22), 600u);  // positive: bottom-up
    EXPECT_EQ(Read16(file, 26), 1u);
    EXPECT_EQ(Read16(file, 28), 32u);
    EXPECT_EQ(Read32(file, 30), 0u);
    EXPECT_EQ(Read32(file, 34), 0u);
    EXPECT_EQ(Read32(file, 38), 1000u);
    EXPECT_EQ(Read32(file, 42), 1000u);
    EXPECT_EQ(Read32(file, 46), 0u);
    EXPECT_EQ(Read32(file, 50), 0u);
}

TEST_F(ScreenshotTest, FrameCaptureNamesGetTheExtensionBmpAndLongPathsAreCut) {
    Start();
    BeginFrame();
    PresentFrame();
    ASSERT_TRUE(SaveScreenImage(GetDataFolder() + "\\Cut01_0007.tga"));
    EXPECT_EQ(test::ReadFileText(GetDataFolder() + "/Cut01_0007.BMP").size(), 1920054u);
    // A path beyond 260 characters is cut there (and then gets its extension).
    const std::string folder = GetDataFolder() + "\\";
    // Fills the path to exactly 260 characters, so "yyyy.tga" lies wholly beyond the cut. The
    // folder path itself must be shorter than 260.
    std::string longName(260 - folder.size(), 'x');
    ASSERT_TRUE(SaveScreenImage(folder + longName + "yyyy.tga"));
    EXPECT_EQ(test::ReadFileText(GetDataFolder() + "/" + longName + ".BMP").size(), 1920054u);
    // A folder that is not there: nothing is written.
    EXPECT_FALSE(SaveScreenImage(GetDataFolder() + "\\NoSuchFolder\\x.tga"));
}

TEST(ScreenBitmap, RowsBottomUpBlueGreenRedAndZero) {
    // 2 x 2, rows from the top: red, green / blue, white (B, G, R, A bytes).
    const std::vector<uint8_t> pixels = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128};
    const std::vector<uint8_t> file = EncodeScreenBitmap(2, 2, pixels);
    ASSERT_EQ(file.size(), 54u + 16u);
    const std::vector<uint8_t> data(file.begin() + 54, file.end());
    // The lower row comes first, blue then white, followed by red and green. The fourth byte
    // becomes 0 whether it was 255 or 128.
    const std::vector<uint8_t> expected = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    EXPECT_EQ(data, expected);
    // Too few pixels for the size: nothing.
    EXPECT_TRUE(EncodeScreenBitmap(3, 2, pixels).empty());
}

}  // namespace
}  // namespace bm
