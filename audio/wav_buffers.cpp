// Stand-alone buffers made from WAV files and WAV file images: sounds the
// output plays by itself, outside the software mixer.

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/sound_system.h"
#include "audio/wav_header.h"
#include "platform/byte_source.h"

namespace bm {

namespace {

// The header's format with the derived fields recomputed.
WaveFormat FormatOf(const WavHeader& h) {
    WaveFormat f;
    f.formatTag = h.formatTag;
    f.channels = h.channels;
    f.samplesPerSecond = h.samplesPerSecond;
    f.bitsPerSample = h.bitsPerSample;
    f.blockAlign = static_cast<uint16_t>(static_cast<uint32_t>(h.bitsPerSample) * h.channels / 8);
    f.averageBytesPerSecond = f.blockAlign * h.samplesPerSecond;
    return f;
}

}  // namespace

std::unique_ptr<SoundBuffer> CreateSoundBufferFromWavFile(std::string_view name) {
    if (!SoundSystem::State().enabled || SoundSystem::Device() == nullptr) return nullptr;
    FileSource source(name);
    if (!source.IsOpen()) return nullptr;
    return CreateSoundBufferFromWavFile(source);
}

std::unique_ptr<SoundBuffer> CreateSoundBufferFromWavFile(ByteSource& source) {
    AudioOutput* device = SoundSystem::Device();
    if (!SoundSystem::State().enabled || device == nullptr) return nullptr;
    WavHeader header;
    if (!ReadWavHeader(source, &header) || !SkipToWavData(source, &header)) return nullptr;
    // The data that is there, never more than the file holds.
    std::vector<uint8_t> data(static_cast<size_t>(std::min<uint64_t>(header.chunkSize, source.Remaining())));
    const uint32_t got = data.empty() ? 0 : source.Read(data.data(), static_cast<uint32_t>(data.size()));
    if (got == 0) return nullptr;
    data.resize(got);
    return device->CreateBuffer(FormatOf(header), data);
}

std::unique_ptr<SoundBuffer> CreateSoundBufferFromWavImage(std::span<const uint8_t> image) {
    AudioOutput* device = SoundSystem::Device();
    if (!SoundSystem::State().enabled || device == nullptr) return nullptr;
    if (image.size() < kWavHeaderBytes || std::memcmp(image.data(), "RIFF", 4) != 0 ||
        std::memcmp(image.data() + 8, "WAVE", 4) != 0)
        return nullptr;
    const WavHeader header = ParseWavHeader(image.data());
    // Walk the chunks from byte 36, inside the image.
    uint64_t offset = 36;
    uint32_t size = 0;
    for (;;) {
        if (offset + 8 > image.size()) return nullptr;
        std::memcpy(&size, image.data() + offset + 4, 4);
        if (std::memcmp(image.data() + offset, "data", 4) == 0) break;
        offset += 8 + static_cast<uint64_t>(size);
    }
    const uint64_t start = offset + 8;
    const uint64_t bytes = std::min<uint64_t>(size, image.size() - start);
    if (bytes == 0) return nullptr;
    return device->CreateBuffer(FormatOf(header), image.subspan(start, bytes));
}

}  // namespace bm
