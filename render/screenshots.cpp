/*
 * Saves the picture on screen as a bitmap file. TakeScreenshot turns the clock's time into a name
 * inside the screenshot folder and hands the path to SaveScreenImage, which fixes the extension,
 * reads the front buffer and resolves the path. WriteScreenBitmap then has the whole file encoded
 * in memory before it touches the disk. Whenever a folder or file may have been added, the path
 * cache is invalidated so that later lookups do not rely on the earlier state.
 */
#include "render/screenshots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "gfx/render_device.h"
#include "platform/data_folder.h"
#include "platform/file_utils.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace bm {
namespace {

constexpr size_t kMaxPathLength = 260;
constexpr uint32_t kHeaderSize = 54;
constexpr uint32_t kPixelsPerMetre = 1000;

class MachineClock final : public ScreenshotClock {
public:
    ScreenshotTime Now() const override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The C library counts years from 1900 and months from 0, so 110 and 0 become 2010 and 1.
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour,        local.tm_min,     local.tm_sec};
    }
};

// Stores the low byte first, as the bitmap format requires. The caller makes sure that both bytes
// lie inside the buffer.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

const ScreenshotClock& LocalClock() {
    // Made on the first call and kept until the program ends, so the returned reference stays
    // valid as a default argument.
    static const MachineClock clock;
    return clock;
}

// The leading backslash lets the name be appended straight to the folder. 5 March 2010, 14:07:09
// gives "\ScrShot_050310_140709.TGA"; SaveScreenImage later swaps the extension.
std::string ScreenshotName(const ScreenshotTime& t) {
    return StrFormat("\\ScrShot_%02d%02d%02d_%02d%02d%02d.TGA", t.day, t.month, t.year % 100, t.hour,
                     t.minute, t.second);
}

std::vector<uint8_t> EncodeScreenBitmap(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 4;
    const uint64_t imageBytes = rowBytes * height;
    // An empty result means refusal: too few pixel bytes, or a file size that does not fit the
    // header's 32-bit field. A 1920 x 1080 picture needs 8294400 bytes and makes a file of
    // 8294454.
    if (pixels.size() < imageBytes || kHeaderSize + imageBytes > 0xFFFFFFFFull) return {};
    // Zero-filled, so the header fields not set below stay 0, among them the compression field,
    // where 0 means uncompressed.
    std::vector<uint8_t> out(kHeaderSize + imageBytes, 0);
    // File header.
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(kHeaderSize + imageBytes));
    Put32(out, 10, kHeaderSize);
    // Information header.
    Put32(out, 14, 40);
    Put32(out, 18, width);
    Put32(out, 22, height);  // positive: rows bottom-up
    Put16(out, 26, 1);
    Put16(out, 28, 32);
    Put32(out, 38, kPixelsPerMetre);
    Put32(out, 42, kPixelsPerMetre);
    // Rows bottom-up, blue, green, red, 0.
    for (uint32_t y = 0; y < height; ++y) {
        // Turns the rows over: with a height of 1080, file row 0 comes from source row 1079. Four
        // bytes per pixel already meet the format's row alignment, so no padding is added.
        const uint8_t* source = pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes;
        uint8_t* dest = out.data() + kHeaderSize + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            dest[4 * x] = source[4 * x];
            dest[4 * x + 1] = source[4 * x + 1];
            dest[4 * x + 2] = source[4 * x + 2];
            dest[4 * x + 3] = 0;
        }
    }
    return out;
}

bool WriteScreenBitmap(const std::string& nativePath, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& pixels) {
    const std::vector<uint8_t> bytes = EncodeScreenBitmap(width, height, pixels);
    if (bytes.empty()) return false;
    // The temporary file lies beside the target, so the rename stays within one folder, and the
    // process number keeps two running programs from sharing it.
    const std::string temp = nativePath + ".tmp" + std::to_string(::getpid());
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the condition so that it runs even after a short write; it can also
    // report buffered data that failed to reach the file. The rename happens only when both
    // succeeded, and any failure removes the temporary file.
    if (std::fclose(file) != 0 || !written || std::rename(temp.c_str(), nativePath.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    InvalidatePathCache();
    return true;
}

bool SaveScreenImage(std::string_view path) {
    // 1. The path, cut to its length limit, with the extension "BMP".
    std::string gamePath(path.substr(0, kMaxPathLength));
    ReplaceExtension(gamePath, "BMP");
    // 2. The picture.
    RenderDevice* device = CurrentRenderDevice;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    // The device test has to come first, as the read goes through the pointer.
    if (device == nullptr || !device->ReadFrontBuffer(&width, &height, &pixels)) return false;
    // 3. The file; failures are silent.
    const std::optional<std::string> native = ResolveCreatePath(gamePath);
    if (!native) {
        LogLine("Screenshot: cannot write %s\n", gamePath.c_str());
        return false;
    }
    return WriteScreenBitmap(*native, width, height, pixels);
}

bool TakeScreenshot(const ScreenshotClock& clock) {
    const ScreenshotTime now = clock.Now();
    return SaveScreenImage(MakeScreenShotsFolder() + ScreenshotName(now));
}

std::string MakeScreenShotsFolder() {
    const std::string folder = GetDataFolder() + "\\ScreenShots";
    // An existing folder is no error; the file creation decides.
    if (const std::optional<std::string> native = ResolveCreatePath(folder)) {
        ::mkdir(native->c_str(), 0755);
        // SaveScreenImage resolves a path inside this folder next, so lookups cached before the
        // folder was made must go.
        InvalidatePathCache();
    }
    return folder;
}

}  // namespace bm
