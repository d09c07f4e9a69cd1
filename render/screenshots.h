#pragma once
// Screenshots: the last presented picture saved as a bitmap file, by the
// screenshot key of the race (named after the local time, in the folder
// "ScreenShots" of the data folder) and by the frame capture of the race and
// replay frames (names of their own).
//
// The file is an uncompressed 32-bit Windows bitmap: a 14-byte file header
// and a 40-byte information header (54 bytes in all), 1000 pixels per metre
// both ways, then the rows bottom-up, each pixel blue, green, red and a
// fourth byte of 0. It is written to a temporary file and renamed.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

// The local time a screenshot is named after.
struct ScreenshotTime {
    int32_t year = 0;   // e.g. 2010
    int32_t month = 0;  // 1 to 12
    int32_t day = 0;    // 1 to 31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// The clock of the screenshot names (tests give their own).
class ScreenshotClock {
public:
    virtual ScreenshotTime Now() const = 0;

protected:
    ~ScreenshotClock() = default;
};
// The local time of the machine.
const ScreenshotClock& LocalClock();

// "\ScrShot_%02d%02d%02d_%02d%02d%02d.TGA" with day, month, year modulo 100,
// hour, minute, second.
std::string ScreenshotName(const ScreenshotTime& time);

// Saves the current picture as data folder + "\ScreenShots" + the name of
// the clock's time, with the extension "BMP" (the folder is made when
// missing). False when nothing was written.
[[nodiscard]] bool TakeScreenshot(const ScreenshotClock& clock = LocalClock());

// The data folder's "ScreenShots" folder as a game path, made when missing.
std::string MakeScreenShotsFolder();

// Saves the current picture to a game path (at most 260 characters are
// kept) whose extension becomes "BMP". False when nothing was written (no
// device, no picture, or the file cannot be made).
[[nodiscard]] bool SaveScreenImage(std::string_view path);

// The bytes of the bitmap file of a picture given as B, G, R, A bytes with
// rows from the top.
std::vector<uint8_t> EncodeScreenBitmap(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

// Writes them to a native path (a temporary file renamed into place).
[[nodiscard]] bool WriteScreenBitmap(const std::string& nativePath, uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& pixels);

}  // namespace bm
