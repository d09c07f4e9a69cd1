#pragma once
// Decoded front-end images and sounds in memory, and the readers that make
// them from TGA and WAV files. The resource manager turns an ImageData into
// an image resource (a texture) and a WaveData into a sound resource (a
// sound buffer); the bitmap-font reader makes its page images through the
// same path.
//
// Both readers refuse, with a log line naming the file, anything they cannot
// read in full: a header whose sizes need more bytes than the file holds is
// refused before anything is allocated.

#include <cstdint>
#include <string_view>
#include <vector>

namespace bm {

class ByteSource;

// Pixel formats of ImageData.
enum class ImageFormat : uint32_t {
    None = 0,      // invalid
    A8R8G8B8 = 1,  // 4 bytes: B, G, R, A
    X8R8G8B8 = 2,  // 4 bytes: B, G, R, unused (0xFF)
    A1R5G5B5 = 3,  // 2 bytes
    A8 = 4,        // 1 byte: coverage
    Dxt1 = 0x31545844,
    Dxt5 = 0x35545844,
};

// A decoded image, rows from the top.
struct ImageData {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    int32_t rowPitch = 0;  // bytesPerPixel x width
    std::vector<uint8_t> pixels;
    ImageFormat format = ImageFormat::None;
    uint8_t gamma = 0;  // asks for the sRGB variant of the 32-bit formats

    // The kind of resource it can become.
    static const char* GetKind() { return "RscImage"; }
};

// Decoded PCM samples.
struct WaveData {
    uint32_t frames = 0;
    uint32_t channels = 0;         // 1 or 2
    uint32_t bits = 0;             // 8 or 16
    uint32_t rate = 0;             // samples per second
    std::vector<uint8_t> samples;  // frames x channels x bits / 8 bytes; empty when nothing was read

    uint32_t BlockAlign() const { return channels * bits / 8; }
    bool Valid() const { return !samples.empty(); }
    static const char* GetKind() { return "RscSound"; }
};

// An uncompressed TGA: image type 2 (true colour, 16, 24 or 32 bits) or 3
// (grey, 8 bits, read as coverage); bottom-first or top-first rows; 24-bit
// pixels become X8R8G8B8 with the fourth byte 0xFF, 16-bit pixels are made
// opaque. True when the image was read; on failure the image's format is
// None and its pixels are empty. `name` is the file named in the log.
[[nodiscard]] bool ReadTgaImage(ImageData* image, ByteSource& source, bool gamma, std::string_view name);

// A RIFF WAVE file of 8- or 16-bit PCM, mono or stereo: the first "fmt "
// chunk and the first "data" chunk after it, other chunks skipped. True
// when samples were read; on failure the samples are empty.
[[nodiscard]] bool ReadWaveFile(WaveData* wave, ByteSource& source, std::string_view name);

}  // namespace bm
