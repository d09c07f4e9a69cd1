// The front end's WAV reader (chunk by chunk), on the bytes in memory.

#include "frontend/ui/resource_data.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/wav_writer.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    WaveData wave;
    (void)ReadWaveFile(&wave, source, "fuzz.wav");
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const std::vector<int16_t> tone = test::SineTone(12, 440.0, 22050, 8000.0);
    return {
        test::MonoWav16(tone, 22050),
        test::WavWriter()
            .Format(1, 2, 11025, 8)
            .PadOddChunks()
            .ExtraChunk("LIST", {1, 2, 3})
            .Samples16(tone)
            .Build(),
    };
}

}  // namespace bm::fuzz
