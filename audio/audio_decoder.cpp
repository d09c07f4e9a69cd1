#include "audio/audio_decoder.h"

#include "audio/media_internal.h"

namespace bm {

struct AudioDecoder::Impl {
    explicit Impl(int32_t rate) : converter(rate) {}

    media::FormatPtr format;
    media::CodecPtr codec;
    media::PacketPtr packet{av_packet_alloc()};
    media::FramePtr frame{av_frame_alloc()};
    media::SoundConverter converter;
    int32_t stream = -1;
    bool inputEnded = false;  // the flush packet was sent
    bool drained = false;     // the decoder gave its last frame

    // Decodes until some frames are queued or the stream is over.
    DecodeResult Fill() {
        int32_t idle = 0;
        while (converter.QueuedFrames() == 0) {
            if (drained) return DecodeResult::End;
            const int got = avcodec_receive_frame(codec.get(), frame.get());
            if (got == 0) {
                const bool ok = converter.Convert(frame.get());
                av_frame_unref(frame.get());
                if (!ok) return DecodeResult::Error;
                continue;
            }
            if (got == AVERROR_EOF) {
                drained = true;
                if (!converter.Flush()) return DecodeResult::Error;
                continue;
            }
            if (got != AVERROR(EAGAIN)) return DecodeResult::Error;
            if (inputEnded) return DecodeResult::Error;  // a drained decoder asks for more
            if (++idle > media::kMaxIdlePackets) return DecodeResult::Error;
            // Any read failure is the end of what the file delivers.
            if (av_read_frame(format.get(), packet.get()) < 0) {
                inputEnded = true;
                if (avcodec_send_packet(codec.get(), nullptr) < 0) return DecodeResult::Error;
                continue;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) return DecodeResult::Error;
        }
        return DecodeResult::Data;
    }
};

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::Open(const std::string& nativePath, int32_t outputRate) {
    Close();
    if (outputRate <= 0) return false;
    auto impl = std::make_unique<Impl>(outputRate);
    if (!impl->packet || !impl->frame) return false;
    impl->format = media::OpenAsfFile(nativePath);
    if (!impl->format) return false;
    impl->stream = av_find_best_stream(impl->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (impl->stream < 0) return false;
    impl->codec = media::OpenDecoder(impl->format->streams[impl->stream], media::kSoundCodecs);
    if (!impl->codec) return false;
    impl_ = std::move(impl);
    return true;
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
    f.blockAlign = 4;
    f.samplesPerSecond = impl_ ? static_cast<uint32_t>(impl_->converter.OutputRate()) : 0;
    f.averageBytesPerSecond = f.samplesPerSecond * 4;
    return f;
}

DecodeResult AudioDecoder::Read(uint8_t* out, uint32_t capacity, uint32_t* bytes) {
    *bytes = 0;
    if (!impl_) return DecodeResult::Error;
    const DecodeResult result = impl_->Fill();
    if (result != DecodeResult::Data) return result;
    const size_t frames = impl_->converter.Take(out, capacity / 4);
    *bytes = static_cast<uint32_t>(frames * 4);
    return *bytes > 0 ? DecodeResult::Data : DecodeResult::Error;
}

}  // namespace bm
