#pragma once
// The media module's own shared parts: owning handles of FFmpeg's objects,
// the opening of an ASF file and of a decoder restricted to the codecs the
// game's files use, and the conversion of decoded sound to 16-bit stereo at
// the output rate.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/media_module.h"

namespace bm::media {

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

// The codecs of music and soundtracks, and of pictures.
inline constexpr AVCodecID kSoundCodecs[] = {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO};
inline constexpr AVCodecID kPictureCodecs[] = {AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMV3,
                                               AV_CODEC_ID_VC1};

// Decoders of a sound file and of a video file (sound_file.cpp,
// video_file.cpp).
std::unique_ptr<SoundDecoder> OpenSoundFile(const std::string& nativePath, int32_t outputRate);
std::unique_ptr<VideoDecoder> OpenVideoFile(const std::string& nativePath, int32_t maxEdge, bool wantSound,
                                            int32_t soundRate);

// Opens a native path as an ASF file (no other container, no protocol but
// the local file) and reads its stream information; null on failure.
FormatPtr OpenAsfFile(const std::string& nativePath);

// A decoder for a stream of the file when its codec is one of `allowed`;
// null otherwise or on failure. Decoding runs on the calling thread only.
CodecPtr OpenDecoder(const AVStream* stream, std::span<const AVCodecID> allowed);

// Decoded sound frames to signed 16-bit interleaved stereo at one rate,
// queued until taken.
class SoundConverter final : public SoundQueue {
public:
    explicit SoundConverter(int32_t outputRate) : outputRate_(outputRate) {}
    ~SoundConverter() override;
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // Converts one decoded frame and queues the result; false on failure.
    [[nodiscard]] bool Convert(const AVFrame* frame);
    // Queues what the resampler still holds (at the end of the stream).
    [[nodiscard]] bool Flush();

    size_t QueuedFrames() const override { return (queue_.size() - head_) / 2; }
    size_t Take(uint8_t* out, size_t maxFrames) override;
    size_t Drop(size_t frames) override;
    int32_t OutputRate() const override { return outputRate_; }

private:
    [[nodiscard]] bool Configure(const AVFrame* frame);

    int32_t outputRate_;
    ResamplerPtr resampler_;
    int32_t inRate_ = 0;
    int32_t inFormat_ = -1;
    AVChannelLayout inLayout_{};
    std::vector<int16_t> queue_;
    size_t head_ = 0;  // values already taken from the front of queue_
};

}  // namespace bm::media
