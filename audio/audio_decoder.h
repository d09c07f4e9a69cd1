#pragma once
// A compressed sound file (WMA v1, v2 or Pro in an ASF file) decoded into
// signed 16-bit interleaved stereo at a chosen rate, handed out in blocks,
// by the media module's decoder (audio/media_module.h). The music stream
// reads its tracks with it.
//
// One thread at a time (the music thread owns its decoder).

#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_output.h"
#include "audio/media_module.h"

namespace bm {

class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens the first sound stream of the file at a native path for output at
    // outputRate; false when the file cannot be read, holds no sound stream
    // or its codec is not one of the WMA codecs, and when the media module
    // is missing.
    [[nodiscard]] bool Open(const std::string& nativePath, int32_t outputRate);
    void Close();
    bool IsOpen() const;

    // The output format: PCM, 2 channels, 16 bits, the output rate.
    WaveFormat Format() const;

    // Decodes up to `capacity` bytes (whole frames) into out. Data: *bytes
    // is above 0. End: the stream is over (nothing written). Error: the file
    // is damaged where it was read, or no file is open.
    [[nodiscard]] DecodeResult Read(uint8_t* out, uint32_t capacity, uint32_t* bytes);

private:
    std::unique_ptr<media::SoundDecoder> impl_;
};

}  // namespace bm
