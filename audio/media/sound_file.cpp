// A sound file decoded for the music stream: the first sound stream of an
// ASF file through its WMA decoder into 16-bit stereo blocks.

#include "audio/media/media_internal.h"

namespace bm::media {
namespace {

class SoundFile final : public SoundDecoder {
public:
    explicit SoundFile(int32_t rate) : converter_(rate) {}

    bool Open(const std::string& nativePath) {
        if (!packet_ || !frame_) return false;
        format_ = OpenAsfFile(nativePath);
        if (!format_) return false;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream_ < 0) return false;
        codec_ = OpenDecoder(format_->streams[stream_], kSoundCodecs);
        return codec_ != nullptr;
    }

    DecodeResult Read(uint8_t* out, uint32_t capacity, uint32_t* bytes) override {
        *bytes = 0;
        const DecodeResult result = Fill();
        if (result != DecodeResult::Data) return result;
        const size_t frames = converter_.Take(out, capacity / 4);
        *bytes = static_cast<uint32_t>(frames * 4);
        return *bytes > 0 ? DecodeResult::Data : DecodeResult::Error;
    }

    int32_t OutputRate() const override { return converter_.OutputRate(); }

private:
    // Decodes until some frames are queued or the stream is over.
    DecodeResult Fill() {
        int32_t idle = 0;
        while (converter_.QueuedFrames() == 0) {
            if (drained_) return DecodeResult::End;
            const int got = avcodec_receive_frame(codec_.get(), frame_.get());
            if (got == 0) {
                const bool ok = converter_.Convert(frame_.get());
                av_frame_unref(frame_.get());
                if (!ok) return DecodeResult::Error;
                continue;
            }
            if (got == AVERROR_EOF) {
                drained_ = true;
                if (!converter_.Flush()) return DecodeResult::Error;
                continue;
            }
            if (got != AVERROR(EAGAIN)) return DecodeResult::Error;
            if (inputEnded_) return DecodeResult::Error;  // a drained decoder asks for more
            if (++idle > kMaxIdlePackets) return DecodeResult::Error;
            // Any read failure is the end of what the file delivers.
            if (av_read_frame(format_.get(), packet_.get()) < 0) {
                inputEnded_ = true;
                if (avcodec_send_packet(codec_.get(), nullptr) < 0) return DecodeResult::Error;
                continue;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) return DecodeResult::Error;
        }
        return DecodeResult::Data;
    }

    FormatPtr format_;
    CodecPtr codec_;
    PacketPtr packet_{av_packet_alloc()};
    FramePtr frame_{av_frame_alloc()};
    SoundConverter converter_;
    int32_t stream_ = -1;
    bool inputEnded_ = false;  // the flush packet was sent
    bool drained_ = false;     // the decoder gave its last frame
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenSoundFile(const std::string& nativePath, int32_t outputRate) {
    if (outputRate <= 0) return nullptr;
    auto file = std::make_unique<SoundFile>(outputRate);
    if (!file->Open(nativePath)) return nullptr;
    return file;
}

}  // namespace bm::media
