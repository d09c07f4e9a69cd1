/*
 * Parses PTX textures from a byte source into level buffers with the row pitches the device needs.
 * ReadPtxImage reads the header, picks the format, skips the levels that are too wide, then checks
 * and reads the rest; the path versions open a file and pass it to the source versions. The sizes
 * it demands come from RequiredTextureLevelBytes, which builds on PtxLevelRowPitch, so the stored
 * pitch and the checked size stay in step. The source is read strictly forward, so header, skipped
 * levels and kept levels must be consumed in file order.
 */
#include "gfx/ptx_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gfx/formats.h"
#include "platform/byte_source.h"
#include "platform/file_utils.h"
#include "platform/log.h"

namespace bm {
namespace {

constexpr uint32_t kPtxHeaderSize = 16;

struct PtxHeader {
    uint32_t formatWord;
    uint32_t width;
    uint32_t height;
    uint32_t levelWord;
};

bool ReadHeader(ByteSource& source, PtxHeader* header) {
    uint32_t words[4];
    // The 16 bytes land in the words as they are, without any byte swapping.
    if (!source.ReadExact(words, kPtxHeaderSize)) return false;
    *header = {words[0], words[1], words[2], words[3]};
    return true;
}

struct LevelHeader {
    uint32_t size;
    uint32_t altSize;
};

bool ReadLevelHeader(ByteSource& source, LevelHeader* level) {
    uint32_t words[2];
    if (!source.ReadExact(words, 8)) return false;
    *level = {words[0], words[1]};
    return true;
}

}  // namespace

uint32_t PtxTextureFormat(uint32_t bitsPerPixel, bool compressed, bool srgb, uint32_t* unit) {
    uint32_t code = 0;
    uint32_t bytes = 0;
    if (compressed) {
        // A DXT1 block holds 4 pixels per row in 8 bytes, hence a unit of 2: 256 pixels are 64
        // blocks or 512 bytes, which is 256 * 2. DXT5 blocks take 16 bytes, hence 4.
        if (bitsPerPixel == 16 || bitsPerPixel == 24) {
            code = kFormatDxt1;
            bytes = 2;
        } else if (bitsPerPixel == 32) {
            code = kFormatDxt5;
            bytes = 4;
        }
    } else if (bitsPerPixel == 16) {
        code = kFormatA1R5G5B5;
        bytes = 2;
    } else if (bitsPerPixel == 24) {
        code = kFormatX8R8G8B8;
        bytes = 4;
    } else if (bitsPerPixel == 32) {
        code = kFormatA8R8G8B8;
        bytes = 4;
    }
    if (unit != nullptr) *unit = bytes;
    if (code != 0 && srgb && code != kFormatA1R5G5B5) code |= kFormatSrgbBit;
    return code;
}

uint64_t PtxLevelRowPitch(uint32_t formatCode, uint32_t unit, uint32_t width, uint32_t height,
                          uint32_t level) {
    // Even the largest 32-bit edge has only levels 0 to 31.
    if (level >= 32) return 0;
    const LevelLayout layout = ComputeLevelLayout(LookupD3DFormat(formatCode), width, height, level);
    // For DXT1 with width 8 and unit 2, level 1 gives 16 >> 1 = 8, but level 2 gives 4, less than
    // one 8-byte block, so the layout's pitch is taken.
    return std::max<uint64_t>((static_cast<uint64_t>(width) * unit) >> level, layout.pitch);
}

uint64_t RequiredTextureLevelBytes(uint32_t formatCode, uint32_t unit, uint32_t width, uint32_t height,
                                   uint32_t level) {
    if (level >= 32) return 0;
    // The whole level as the device lays it out (a block format takes at
    // least one block per row and column), and the rows the device copies:
    // each row of the level, read with the loader's pitch.
    const LevelLayout layout = ComputeLevelLayout(LookupD3DFormat(formatCode), width, height, level);
    const uint64_t pitch = PtxLevelRowPitch(formatCode, unit, width, height, level);
    // The last row needs just its own bytes, not a full pitch. A 5x4 A8R8G8B8 texture has a 2x2
    // level 1 with pitch 20 >> 1 = 10, so 10 + 8 = 18 bytes are read though the layout holds 16.
    // The test for no rows keeps rows - 1 from wrapping.
    const uint64_t copied = layout.rows == 0 ? 0 : (layout.rows - 1) * pitch + layout.pitch;
    return std::max(layout.size, copied);
}

bool ReadPtxImage(std::string_view path, bool srgb, uint32_t widthLimit, PtxImage* image) {
    *image = PtxImage{};
    FileSource source(path);
    return source.IsOpen() && ReadPtxImage(source, srgb, widthLimit, image);
}

bool ReadPtxImage(ByteSource& source, bool srgb, uint32_t widthLimit, PtxImage* image) {
    *image = PtxImage{};
    PtxHeader header;
    // The lambda gives all failures one way out, so the cleanup after it covers each of them.
    const bool ok = [&] {
        if (!ReadHeader(source, &header)) return false;
        uint32_t unit = 0;
        const uint32_t format =
            PtxTextureFormat(header.formatWord >> 8, (header.formatWord & 1) != 0, srgb, &unit);
        if (format == 0) return false;
        uint32_t width = header.width;
        uint32_t height = header.height;
        uint32_t levels = header.levelWord & 0xFF;
        // With edges up to 16384 and a unit of at most 4, a pitch is at most 65536 and fits the
        // int32_t rowPitch.
        if (width == 0 || height == 0 || width > kMaxTextureEdge || height > kMaxTextureEdge) return false;
        if (levels == 0 || levels > FullLevelCount(width, height)) return false;

        // Drop the largest levels while the texture is wider than its limit;
        // a single level is never dropped.
        uint32_t dropped = 0;
        // With a limit of 256, a 1024x256 file of 4 levels drops two and becomes 256x64 with 2
        // levels. From here on the reduced size counts as level 0. If one level remains, it may
        // still be wider than the limit.
        while (widthLimit > 0 && width > widthLimit && levels >= 2) {
            --levels;
            width = std::max<uint32_t>(1, width / 2);
            height = std::max<uint32_t>(1, height / 2);
            ++dropped;
        }
        for (uint32_t i = 0; i < dropped; ++i) {
            LevelHeader level;
            if (!ReadLevelHeader(source, &level)) return false;
            // A nonzero second size is the number of bytes that follow in the file, so it decides
            // how far to skip.
            const uint32_t skip = level.altSize != 0 ? level.altSize : level.size;
            if (skip > source.Remaining() || !source.SkipExact(skip)) return false;
        }

        image->levels.reserve(levels);
        for (uint32_t k = 0; k < levels; ++k) {
            LevelHeader level;
            if (!ReadLevelHeader(source, &level)) return false;
            if (level.altSize != 0) return false;
            // Checked before allocating, so a damaged size cannot ask for more memory than the
            // file has bytes.
            if (level.size > source.Remaining()) return false;
            if (level.size < RequiredTextureLevelBytes(format, unit, width, height, k)) return false;
            PtxLevel out;
            // Running out of memory here becomes an ordinary failure instead of an exception.
            out.pixels.reset(new (std::nothrow) uint8_t[level.size]);
            if (!out.pixels) return false;
            if (!source.ReadExact(out.pixels.get(), level.size)) return false;
            out.size = level.size;
            out.rowPitch = static_cast<int32_t>(PtxLevelRowPitch(format, unit, width, height, k));
            image->levels.push_back(std::move(out));
        }
        image->width = width;
        image->height = height;
        image->formatCode = format;
        image->unit = unit;
        image->headerValue = header.levelWord >> 8;
        image->droppedLevels = dropped;
        return true;
    }();
    // Levels read before the failure are freed, so the caller does not see a partial image.
    if (!ok) *image = PtxImage{};
    return ok;
}

// The size is returned as the header gives it; format, level count and edge limit are not checked
// here.
bool ReadPtxSize(std::string_view path, uint32_t* width, uint32_t* height) {
    *width = 0;
    *height = 0;
    FileSource source(path);
    return source.IsOpen() && ReadPtxSize(source, width, height);
}

bool ReadPtxSize(ByteSource& source, uint32_t* width, uint32_t* height) {
    *width = 0;
    *height = 0;
    PtxHeader header;
    if (!ReadHeader(source, &header)) return false;
    *width = header.width;
    *height = header.height;
    return true;
}

std::string PtxPathOf(const char* folder, std::string_view name) {
    std::string path;
    if (folder != nullptr) {
        // A folder that is empty but not null still puts a backslash before the name.
        path = folder;
        path += '\\';
    }
    path += name;
    ReplaceExtension(path, "PTX");
    return path;
}

bool GetMirrorTextureSize(const char* folder, uint32_t* width, uint32_t* height) {
    return ReadPtxSize(PtxPathOf(folder, "__mirror.tga"), width, height);
}

void LoadTpo(std::string_view path) {
    const FileSource source(path);
    // The precision is needed because a string_view need not end in a null character.
    LogLine("LoadTpo: %.*s\n", static_cast<int>(path.size()), path.data());
}

}  // namespace bm
