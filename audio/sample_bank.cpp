// The sample bank: WAV samples shared by name and loop flag with use counts,
// and the reading of WAV files for it and for the stand-alone buffers.

#include <algorithm>
#include <cstring>

#include "audio/sound_system.h"
#include "audio/wav_header.h"
#include "platform/byte_source.h"
#include "platform/log.h"
#include "platform/strings.h"

namespace bm {

namespace {

// Copies of a looping sample: enough for 16384 frames past the start.
int32_t LoopCopies(int32_t frames) {
    return 16384 / frames + 1;
}

bool FailWav(std::string_view name, const char* why) {
    LogLine("ReadWavSample: %.*s: %s\n", static_cast<int>(name.size()), name.data(), why);
    return false;
}

// Fills copies 2..c with the first copy and appends the guard value.
template <typename T>
void MakeCopies(std::vector<T>& data, int32_t frames, int32_t copies, bool loop) {
    const size_t n = static_cast<size_t>(frames);
    data.resize(n * static_cast<size_t>(copies) + 1);
    for (int32_t c = 1; c < copies; ++c)
        std::copy_n(data.begin(), n, data.begin() + static_cast<std::ptrdiff_t>(n * static_cast<size_t>(c)));
    data.back() = loop ? data[0] : data[n - 1];
}

}  // namespace

bool ReadWavHeader(ByteSource& source, WavHeader* header) {
    uint8_t bytes[kWavHeaderBytes];
    if (!source.ReadExact(bytes, kWavHeaderBytes)) return false;
    *header = ParseWavHeader(bytes);
    return true;
}

bool SkipToWavData(ByteSource& source, WavHeader* header) {
    while (std::memcmp(header->chunkId, "data", 4) != 0) {
        // A chunk that runs past the end leaves nothing for the next header.
        source.Skip(header->chunkSize);
        uint8_t chunk[8];
        if (!source.ReadExact(chunk, 8)) return false;
        std::memcpy(header->chunkId, chunk, 4);
        std::memcpy(&header->chunkSize, chunk + 4, 4);
    }
    return true;
}

bool ReadWavSample(std::string_view name, SoundSample& entry, bool loop) {
    FileSource source(name);
    return source.IsOpen() && ReadWavSample(source, name, entry, loop);
}

bool ReadWavSample(ByteSource& source, std::string_view name, SoundSample& entry, bool loop) {
    WavHeader header;
    if (!ReadWavHeader(source, &header)) return FailWav(name, "no complete header");
    bool eightBit = false;
    if (header.bitsPerSample == 8) {
        eightBit = true;
    } else if (header.bitsPerSample != 16) {
        return FailWav(name, "not 8 or 16 bits per sample");
    }
    if (header.formatTag != 1) return FailWav(name, "not PCM");
    if (header.channels != 1) return FailWav(name, "not mono");
    if (!SkipToWavData(source, &header)) return FailWav(name, "no data chunk");

    // Longer files are cut; a declared size beyond the file gives the bytes
    // that are there.
    const uint32_t bytesPerFrame = eightBit ? 1 : 2;
    const uint32_t limit = static_cast<uint32_t>(kMaxSampleFrames) * bytesPerFrame;
    const auto wanted =
        static_cast<uint32_t>(std::min<uint64_t>({header.chunkSize, limit, source.Remaining()}));
    std::vector<uint8_t> bytes(wanted);
    const uint32_t got = wanted == 0 ? 0 : source.Read(bytes.data(), wanted);
    const int32_t frames = static_cast<int32_t>(got / bytesPerFrame);
    if (frames == 0) return FailWav(name, "no sample frames");

    const int32_t copies = loop ? LoopCopies(frames) : 1;
    entry.Free();
    if (eightBit) {
        entry.pcm8.resize(static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i)
            entry.pcm8[static_cast<size_t>(i)] = static_cast<int8_t>(bytes[static_cast<size_t>(i)] ^ 0x80u);
        MakeCopies(entry.pcm8, frames, copies, loop);
    } else {
        entry.pcm16.resize(static_cast<size_t>(frames));
        std::memcpy(entry.pcm16.data(), bytes.data(), static_cast<size_t>(frames) * 2);
        MakeCopies(entry.pcm16, frames, copies, loop);
    }
    entry.frames = frames;
    entry.rate = static_cast<int32_t>(std::min<uint32_t>(header.samplesPerSecond, 0x7FFFFFFFu));
    entry.eightBit = eightBit ? 1 : 0;
    entry.loop = loop ? 1 : 0;
    entry.name.assign(name);
    return true;
}

namespace SoundSystem {

int32_t LoadSample(std::string_view name, bool loop) {
    SoundState& s = State();
    if (!s.enabled) return -1;
    const int32_t loopFlag = loop ? 1 : 0;
    for (int32_t i = 0; i < s.sampleCount; ++i) {
        SoundSample& e = s.samples[i];
        if (e.inUse && e.loop == loopFlag && EqualsNoCase(e.name, name)) {
            ++e.useCount;
            return i;
        }
    }
    int32_t slot = 0;
    while (slot < s.sampleCount && s.samples[slot].inUse)
        ++slot;
    if (slot == kSampleSlots) return -1;
    SoundSample& entry = s.samples[slot];
    entry.name.clear();
    if (!ReadWavSample(name, entry, loop)) {
        entry.Free();
        LogLine("SoundSys: cannot load sample %.*s\n", static_cast<int>(name.size()), name.data());
        return -1;
    }
    if (slot == s.sampleCount) ++s.sampleCount;
    entry.inUse = true;
    entry.useCount = 1;
    return slot;
}

void ReleaseSample(int32_t sample) {
    SoundState& s = State();
    if (sample < 0 || sample >= s.sampleCount) return;
    SoundSample& e = s.samples[sample];
    if (!e.inUse) return;
    if (--e.useCount > 0) return;
    e.Free();
    for (SoundVoice& voice : s.voices) {
        if (voice.active != 0 && voice.sampleId == sample) {
            voice.data = nullptr;
            voice.active = 0;
        }
    }
}

bool FreeAllSamples() {
    SoundState& s = State();
    ResetSoundEvents();
    if (!s.enabled) return true;
    // The stream is cleared and started again by the next race's restart; a
    // stop it refuses only lets it play on until then.
    static_cast<void>(s.stream->Stop());
    for (int32_t i = s.sampleCount - 1; i >= 0; --i)
        s.samples[i].Free();
    s.sampleCount = 0;
    for (SoundVoice& voice : s.voices) {
        voice.active = 0;
        voice.data = nullptr;
    }
    s.streamRestarted = false;
    LogLine("SoundSys: Min: %i Max: %i\n", 0, 0);
    return true;
}

}  // namespace SoundSystem

}  // namespace bm
