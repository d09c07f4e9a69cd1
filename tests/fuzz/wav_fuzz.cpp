// WAV files: the sample bank's reader (looping and one-shot), and the two
// creators of stand-alone buffers, from a byte source and from a file image,
// on the fake sound output; every one on the bytes in memory.

#include <cstdlib>
#include <memory>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/wav_writer.h"

namespace bm::fuzz {

namespace {

FakeAudioDevice& Device() {
    static const std::shared_ptr<FakeAudioDevice> device = [] {
        auto d = std::make_shared<FakeAudioDevice>();
        SetSoundEnableSetting(true);
        // Without sound on, every reader below would refuse before reading.
        if (!SoundSystem::Init(std::make_unique<FakeAudioOutput>(d))) std::abort();
        return d;
    }();
    return *device;
}

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    FakeAudioDevice& device = Device();
    for (const bool loop : {false, true}) {
        MemorySource source(data);
        SoundSample entry;
        (void)ReadWavSample(source, "s.wav", entry, loop);
    }
    MemorySource source(data);
    (void)CreateSoundBufferFromWavFile(source);
    (void)CreateSoundBufferFromWavImage(data);
    device.buffers.clear();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const std::vector<int16_t> tone = test::SineTone(24, 440.0, 22050, 8000.0);
    return {
        test::MonoWav16(tone, 22050),
        test::MonoWav8(std::vector<uint8_t>{0x00, 0x80, 0xFF, 0x40}, 11025),
        test::WavWriter().Format(1, 1, 22050, 16).ExtraChunk("LIST", {1, 2, 3, 4}).Samples16(tone).Build(),
        test::WavWriter().Format(1, 2, 44100, 16).Samples16(tone).Build(),
    };
}

}  // namespace bm::fuzz
