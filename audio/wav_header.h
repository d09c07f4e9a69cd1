#pragma once
// The canonical 44-byte WAV header as the sound loaders read it: the format
// fields of a 16-byte "fmt " chunk at byte 20 and the identifier and size of
// the chunk after it at byte 36. The "RIFF", "WAVE" and "fmt " identifiers
// are not examined by the file readers.

#include <cstdint>
#include <cstring>

namespace bm {

class ByteSource;

inline constexpr uint32_t kWavHeaderBytes = 44;

struct WavHeader {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint16_t bitsPerSample = 0;
    char chunkId[4] = {};
    uint32_t chunkSize = 0;
};

inline WavHeader ParseWavHeader(const uint8_t* bytes) {
    WavHeader h;
    std::memcpy(&h.formatTag, bytes + 20, 2);
    std::memcpy(&h.channels, bytes + 22, 2);
    std::memcpy(&h.samplesPerSecond, bytes + 24, 4);
    std::memcpy(&h.bitsPerSample, bytes + 34, 2);
    std::memcpy(h.chunkId, bytes + 36, 4);
    std::memcpy(&h.chunkSize, bytes + 40, 4);
    return h;
}

// Reads the 44 header bytes; false unless all of them were there.
[[nodiscard]] bool ReadWavHeader(ByteSource& source, WavHeader* header);
// Skips chunks (their declared size, no pad byte) until the "data" chunk;
// false when a chunk header is cut short.
[[nodiscard]] bool SkipToWavData(ByteSource& source, WavHeader* header);

}  // namespace bm
