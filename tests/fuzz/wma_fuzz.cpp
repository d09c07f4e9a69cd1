// WMA music files: the music stream's decoder (the ASF container and the
// WMA decoder behind it) reading a whole file into 16-bit stereo blocks.

#include "audio/audio_decoder.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/media_writers.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    const std::string path = WriteFuzzFile("m.wma", data);
    AudioDecoder decoder;
    if (!decoder.Open(path, 22050)) return;
    uint8_t block[8192];
    uint32_t bytes = 0;
    // A damaged file ends in an error or at its end; a bound all the same.
    for (int blocks = 0; blocks < 4096; ++blocks) {
        if (decoder.Read(block, sizeof block, &bytes) != DecodeResult::Data) break;
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // Small packets keep the seed (and so the replay) short.
    return {test::WriteWmaFile(test::TonePcm(0.1, 22050, 1, 440.0, 8000), 22050, 1, 32000, 256)};
}

}  // namespace bm::fuzz
