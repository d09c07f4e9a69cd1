/*
 * Wraps a sound decoder obtained from the media module; a null impl_ is the closed state, which
 * the other methods test for.
 */
#include "audio/audio_decoder.h"

namespace bm {

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::Open(const std::string& nativePath, int32_t outputRate) {
    // Closing first means that a failed Open leaves no earlier file open.
    Close();
    if (outputRate <= 0) return false;
    media::Decoders* decoders = media::MediaDecoders();
    if (decoders == nullptr) return false;
    impl_ = decoders->OpenSound(nativePath, outputRate);
    return impl_ != nullptr;
}

void AudioDecoder::Close() {
    impl_.reset();
}

bool AudioDecoder::IsOpen() const {
    return impl_ != nullptr;
}

WaveFormat AudioDecoder::Format() const {
    WaveFormat f;
    f.formatTag = 1;
    f.channels = 2;
    f.bitsPerSample = 16;
    // Two channels of 2 bytes make a 4-byte frame, so 48000 Hz gives 192000 bytes a second; both
    // rates are 0 while closed.
    f.blockAlign = 4;
    f.samplesPerSecond = impl_ ? static_cast<uint32_t>(impl_->OutputRate()) : 0;
    f.averageBytesPerSecond = f.samplesPerSecond * 4;
    return f;
}

DecodeResult AudioDecoder::Read(uint8_t* out, uint32_t capacity, uint32_t* bytes) {
    *bytes = 0;
    if (!impl_) return DecodeResult::Error;
    return impl_->Read(out, capacity, bytes);
}

}  // namespace bm
