/*
 * Parses TGA and RIFF WAVE bytes from a ByteSource into an ImageData or a WaveData. Each reader
 * first resets its output, then checks the header fields and compares the bytes they call for with
 * what the source still holds, and only then sizes the buffer and fills it. Refusals go through
 * two small helpers that empty the buffer, log the reason and return false, so a reader can return
 * their result directly.
 */
#include "frontend/ui/resource_data.h"

#include <cstring>

#include "platform/byte_source.h"
#include "platform/log.h"

namespace bm {

namespace {

constexpr uint32_t kTgaHeaderBytes = 18;

// Only the pixels and the format are reset: after a late refusal width, height and rowPitch may
// still hold the header's values, so test the result or the format. The name is printed with an
// explicit length because a string_view need not end in a zero.
bool RefuseImage(ImageData* image, std::string_view name, const char* why) {
    image->pixels.clear();
    image->pixels.shrink_to_fit();
    image->format = ImageFormat::None;
    LogLine("Front end: image \"%.*s\" refused: %s\n", static_cast<int>(name.size()), name.data(), why);
    return false;
}

// Emptying the samples is what makes Valid() false; channels, bits and rate may keep what a "fmt "
// chunk set.
bool RefuseWave(WaveData* wave, std::string_view name, const char* why) {
    wave->samples.clear();
    wave->samples.shrink_to_fit();
    wave->frames = 0;
    LogLine("Front end: sound \"%.*s\" refused: %s\n", static_cast<int>(name.size()), name.data(), why);
    return false;
}

}  // namespace

bool ReadTgaImage(ImageData* image, ByteSource& source, bool gamma, std::string_view name) {
    *image = ImageData{};
    image->gamma = gamma ? 1 : 0;
    uint8_t header[kTgaHeaderBytes];
    if (!source.ReadExact(header, kTgaHeaderBytes)) return RefuseImage(image, name, "short header");
    const uint8_t idLength = header[0];
    const uint8_t mapType = header[1];
    const uint8_t imageType = header[2];
    const uint16_t mapLength = LoadU16(header + 5);
    const uint8_t mapEntryBits = header[7];
    const uint16_t width = LoadU16(header + 12);
    const uint16_t height = LoadU16(header + 14);
    const uint8_t depth = header[16];
    const uint8_t descriptor = header[17];
    if (imageType != 2 && imageType != 3) return RefuseImage(image, name, "not an uncompressed image");
    // The mask covers bits 7, 6 and 4, which in a TGA mean interleaved rows and right-to-left
    // pixels; the row loop below handles neither. Bit 5 picks the row order, and the low four bits
    // are not checked.
    if ((descriptor & 0xD0) != 0) return RefuseImage(image, name, "unsupported descriptor bits");
    if (mapType > 1) return RefuseImage(image, name, "unknown colour-map type");
    const bool topFirst = (descriptor & 0x20) != 0;
    int32_t fileBytes = 0;  // bytes per pixel in the file
    switch (depth) {
        case 8:
            image->format = ImageFormat::A8;
            image->bytesPerPixel = 1;
            fileBytes = 1;
            break;
        case 16:
            image->format = ImageFormat::A1R5G5B5;
            image->bytesPerPixel = 2;
            fileBytes = 2;
            break;
        case 24:
            image->format = ImageFormat::X8R8G8B8;
            image->bytesPerPixel = 4;
            fileBytes = 3;
            break;
        case 32:
            image->format = ImageFormat::A8R8G8B8;
            image->bytesPerPixel = 4;
            fileBytes = 4;
            break;
        default:
            return RefuseImage(image, name, "unsupported pixel depth");
    }
    if (width == 0 || height == 0) return RefuseImage(image, name, "empty image");
    // The fields before the pixels, then the pixels: all of it must be there
    // before anything is allocated.
    const uint64_t mapBytes = mapType == 1 ? static_cast<uint64_t>((mapEntryBits + 7) / 8) * mapLength : 0;
    // Widened before multiplying: 65535 x 65535 x 4 is about 17 billion, which would wrap in 32
    // bits and let a huge image pass the size check.
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * static_cast<uint64_t>(fileBytes);
    if (static_cast<uint64_t>(idLength) + mapBytes + pixelBytes > source.Remaining())
        return RefuseImage(image, name, "pixels cut short");
    image->width = width;
    image->height = height;
    image->rowPitch = image->bytesPerPixel * width;
    image->pixels.assign(static_cast<size_t>(image->rowPitch) * height, 0);
    // The ID field and the colour map lie between the header and the pixels and are not used. A
    // map of 256 entries of 15 bits takes (15 + 7) / 8 = 2 bytes per entry, so 512 bytes are
    // skipped.
    if (!source.SkipExact(idLength) || !source.SkipExact(mapBytes))
        return RefuseImage(image, name, "fields cut short");
    const uint32_t rowFileBytes = static_cast<uint32_t>(fileBytes) * width;
    for (uint32_t r = 0; r < height; ++r) {
        // Bottom-first files are flipped here: with height 4, the first row in the file goes to
        // row 3 and the last to row 0.
        const uint32_t destRow = topFirst ? r : height - 1 - r;
        uint8_t* row =
            image->pixels.data() + static_cast<size_t>(destRow) * static_cast<size_t>(image->rowPitch);
        if (depth == 24) {
            // Read behind the row's first third and spread in place, left to
            // right: pixel i goes to 4i from width + 3i, never ahead of it.
            uint8_t* packed = row + width;
            // Starting at byte width, the 3 x width packed bytes end exactly at the row's end, 4 x
            // width.
            if (!source.ReadExact(packed, rowFileBytes)) return RefuseImage(image, name, "pixels cut short");
            for (uint32_t i = 0; i < width; ++i) {
                // Pixel i is written up to byte 4i + 3, below the next unread byte at width + 3i +
                // 3 while i < width. With width 4, pixel 0 moves from bytes 4-6 to 0-3 and pixel 3
                // from 13-15 to 12-15.
                const uint8_t b = packed[3 * i];
                const uint8_t g = packed[3 * i + 1];
                const uint8_t rr = packed[3 * i + 2];
                row[4 * i] = b;
                row[4 * i + 1] = g;
                row[4 * i + 2] = rr;
                row[4 * i + 3] = 0xFF;
            }
        } else {
            if (!source.ReadExact(row, rowFileBytes)) return RefuseImage(image, name, "pixels cut short");
            if (depth == 16) {
                // The file's 16-bit values are little-endian, so the top bit sits in the second
                // byte of each pixel; the colour bits stay as read.
                for (uint32_t i = 0; i < width; ++i)
                    row[2 * i + 1] |= 0x80;  // opaque: the alpha bit
            }
        }
    }
    return true;
}

// Walks the chunks until the declared RIFF size is used up or a chunk cannot be used. Leaving the
// loop is not a failure in itself: Valid() decides at the end, so samples already read survive a
// broken chunk after them.
bool ReadWaveFile(WaveData* wave, ByteSource& source, std::string_view name) {
    *wave = WaveData{};
    uint8_t riff[12];
    if (!source.ReadExact(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return RefuseWave(wave, name, "not a RIFF WAVE file");
    // What the RIFF header says follows "WAVE" (a size below 4 holds nothing).
    int64_t remaining = static_cast<int64_t>(LoadU32(riff + 4)) - 4;
    bool haveFormat = false;
    bool haveData = false;
    uint32_t blockAlign = 0;
    // A chunk header needs 8 bytes. A RIFF size of 40 leaves 36 after "WAVE": a 16-byte "fmt "
    // chunk takes 24 and a 4-byte "data" chunk 12, which ends the loop at 0. A chunk larger than
    // the rest makes the signed count negative and ends it too.
    while (remaining > 7) {
        uint8_t chunk[8];
        if (!source.ReadExact(chunk, 8)) break;
        remaining -= 8;
        const uint32_t size = LoadU32(chunk + 4);
        uint64_t consumed = 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat || size < 16) break;
            uint8_t f[16];
            if (!source.ReadExact(f, 16)) break;
            consumed = 16;
            const uint16_t tag = LoadU16(f);
            const uint16_t channels = LoadU16(f + 2);
            const uint32_t rate = LoadU32(f + 4);
            const uint32_t bytesPerSecond = LoadU32(f + 8);
            const uint16_t align = LoadU16(f + 12);
            const uint16_t bits = LoadU16(f + 14);
            if (tag != 1 || rate == 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) break;
            // 16-bit stereo at 44100 must give align 4 and 176400 bytes per second. Passing this
            // also means that blockAlign is 1, 2 or 4, so the division in the data branch has a
            // nonzero divisor.
            if (align != bits / 8 * channels ||
                static_cast<uint64_t>(bytesPerSecond) != uint64_t{align} * rate)
                break;
            wave->channels = channels;
            wave->bits = bits;
            wave->rate = rate;
            blockAlign = align;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Data ahead of its format cannot be split into frames, so it ends the walk, as a
            // second data chunk does.
            if (!haveFormat || haveData) break;
            haveData = true;
            // Only whole frames are kept: 10 bytes at blockAlign 4 give 2 frames and 8 bytes, and
            // the skip below passes over the other 2.
            const uint32_t frames = size / blockAlign;
            const uint64_t bytes = uint64_t{frames} * blockAlign;
            // A chunk that claims more than the file holds is refused before
            // its buffer is made.
            if (bytes > source.Remaining()) return RefuseWave(wave, name, "data chunk larger than the file");
            wave->samples.resize(static_cast<size_t>(bytes));
            if (bytes != 0 && !source.ReadExact(wave->samples.data(), bytes))
                return RefuseWave(wave, name, "data cut short");
            wave->frames = frames;
            consumed = bytes;
        }
        // RIFF pads chunks to an even length: size 7 occupies 8 bytes. Subtracting consumed leaves
        // only the unread part, such as the last 2 bytes of an 18-byte "fmt " chunk. The 64-bit
        // sum keeps size 0xFFFFFFFF from wrapping to 0.
        const uint64_t rounded = uint64_t{size} + (size & 1u);
        if (rounded > consumed && source.Skip(rounded - consumed) != rounded - consumed) break;
        remaining -= static_cast<int64_t>(rounded);
    }
    if (!wave->Valid())
        return RefuseWave(wave, name, haveData ? "no samples" : "no usable fmt and data chunks");
    return true;
}

}  // namespace bm
