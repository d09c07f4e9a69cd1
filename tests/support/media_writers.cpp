/*
 * Encodes WMA v2 sound and WMV2 pictures with FFmpeg and muxes them into an ASF file that exists
 * only as a byte vector. Two callbacks stand in for a disk file: the muxer writes and seeks
 * through them into memory. A writer object is driven in a fixed order: begin, add the streams,
 * open (which writes the header), put pictures and then sound, finish. Each input goes through one
 * shared encode step that drains the encoder into the muxer. A failing step makes the public
 * writers return an empty vector, and the writer's destructor releases what was made so far.
 */
#include "tests/support/media_writers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace bm::test {
namespace {

// The output file in memory: FFmpeg writes and seeks through these.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // Where the next write goes. It may lie before the end, when the muxer goes back to patch its
    // header.
    int64_t position = 0;
};

// Overwrites in place where bytes exist and grows the vector only past its end, so a patched
// header leaves the data behind it intact. With 100 bytes held, position 90 and size 20, the
// vector grows to 110.
int WriteBytes(void* opaque, uint8_t* data, int size) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const size_t end = static_cast<size_t>(file->position) + static_cast<size_t>(size);
    if (file->bytes.size() < end) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, data, static_cast<size_t>(size));
    file->position = static_cast<int64_t>(end);
    return size;
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const int64_t size = static_cast<int64_t>(file->bytes.size());
    // AVSEEK_FORCE is a flag that may be combined with the whence value, so it is masked out
    // before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
        // A query for the size, not a move: position stays as it is.
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            file->position = offset;
            break;
        case SEEK_CUR:
            file->position += offset;
            break;
        case SEEK_END:
            file->position = size + offset;
            break;
        default:
            return -1;
    }
    if (file->position < 0) file->position = 0;
    return file->position;
}

struct CodecDeleter {
    // The free functions take the pointer's address and null it; here that is only the by-value
    // parameter, which is why c can be passed this way.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// An ASF file being written in memory, with up to one video and one sound
// stream.
class AsfWriter {
public:
    AsfWriter() = default;
    // Not copyable: the I/O context holds the address of file_, and format_ and scaler_ are raw
    // pointers freed by the destructor.
    AsfWriter(const AsfWriter&) = delete;
    AsfWriter& operator=(const AsfWriter&) = delete;
    ~AsfWriter() {
        FreeScaler();
        if (format_ != nullptr) {
            if (format_->pb != nullptr) {
                // The I/O context does not free its buffer itself. It is freed through pb rather
                // than through the pointer allocated in Open, because FFmpeg may have replaced the
                // buffer since.
                av_freep(&format_->pb->buffer);
                avio_context_free(&format_->pb);
            }
            avformat_free_context(format_);
        }
    }

    bool Begin() {
        if (avformat_alloc_output_context2(&format_, nullptr, "asf", nullptr) < 0) return false;
        format_->flags |= AVFMT_FLAG_BITEXACT;
        return true;
    }

    // Call between Begin and Open, since the header written by Open describes the streams that
    // exist by then.
    bool AddVideo(int32_t width, int32_t height, int32_t fps, int32_t bitRate) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        if (codec == nullptr) return false;
        video_.reset(avcodec_alloc_context3(codec));
        if (!video_) return false;
        video_->width = width;
        video_->height = height;
        video_->time_base = AVRational{1, fps};
        video_->framerate = AVRational{fps, 1};
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->bit_rate = bitRate;
        video_->gop_size = fps;
        // Without B-frames, packets leave the encoder in display order.
        video_->max_b_frames = 0;
        // The global header flag puts the codec's setup data in the context instead of the
        // packets, from where it reaches the ASF header. It must be set before avcodec_open2.
        video_->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
        // Names fixed transforms instead of the automatic choice, which can differ between
        // processors and so change the encoded bytes.
        video_->dct_algo = FF_DCT_INT;
        video_->idct_algo = FF_IDCT_SIMPLE;
        if (avcodec_open2(video_.get(), codec, nullptr) < 0) return false;
        videoStream_ = avformat_new_stream(format_, nullptr);
        if (videoStream_ == nullptr) return false;
        // Copied after avcodec_open2, because opening the encoder fills in its setup data.
        if (avcodec_parameters_from_context(videoStream_->codecpar, video_.get()) < 0) return false;
        // Only a hint: writing the header may replace the stream's time base, so Encode converts
        // the timestamps.
        videoStream_->time_base = video_->time_base;
        return true;
    }

    bool AddSound(int32_t rate, int32_t channels, int32_t bitRate) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (codec == nullptr) return false;
        sound_.reset(avcodec_alloc_context3(codec));
        if (!sound_) return false;
        sound_->sample_rate = rate;
        av_channel_layout_default(&sound_->ch_layout, channels);
        // Planar floats, one plane for each channel; PutSound separates the interleaved input
        // accordingly.
        sound_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        sound_->bit_rate = bitRate;
        sound_->time_base = AVRational{1, rate};
        sound_->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(sound_.get(), codec, nullptr) < 0) return false;
        soundStream_ = avformat_new_stream(format_, nullptr);
        if (soundStream_ == nullptr) return false;
        if (avcodec_parameters_from_context(soundStream_->codecpar, sound_.get()) < 0) return false;
        soundStream_->time_base = sound_->time_base;
        return true;
    }

    bool Open(int32_t packetBytes = 0) {
        constexpr int kBufferSize = 65536;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
        if (buffer == nullptr) return false;
        format_->pb = avio_alloc_context(buffer, kBufferSize, 1, &file_, nullptr, &WriteBytes, &SeekBytes);
        if (format_->pb == nullptr) {
            // Without an I/O context nothing else owns the buffer yet, so the destructor would not
            // find it.
            av_free(buffer);
            return false;
        }
        format_->pb->seekable = AVIO_SEEKABLE_NORMAL;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "fflags", "+bitexact", 0);
        if (packetBytes > 0) av_dict_set_int(&options, "packet_size", packetBytes, 0);
        const int result = avformat_write_header(format_, &options);
        // The muxer leaves options it did not take in the dictionary, so it is freed on success
        // and failure alike.
        av_dict_free(&options);
        return result >= 0;
    }

    // One picture of 0xAARRGGBB words; null flushes the encoder.
    bool PutPicture(const uint32_t* argb, int64_t pts) {
        if (argb == nullptr) return Encode(video_.get(), videoStream_, nullptr);
        FramePtr frame(av_frame_alloc());
        if (!frame) return false;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = video_->width;
        frame->height = video_->height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
        if (scaler_ == nullptr) {
            // Made at the first picture and kept for the rest. The size stays the same and only
            // the colour format changes; 0xAARRGGBB words lie in little-endian memory as B, G, R,
            // A, hence BGRA.
            scaler_ =
                sws_getContext(video_->width, video_->height, AV_PIX_FMT_BGRA, video_->width, video_->height,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr,
                               nullptr, nullptr);
            if (scaler_ == nullptr) return false;
        }
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb)};
        const int pitch[1] = {video_->width * 4};
        sws_scale(scaler_, source, pitch, 0, video_->height, frame->data, frame->linesize);
        frame->pts = pts;
        return Encode(video_.get(), videoStream_, frame.get());
    }

    // Interleaved 16-bit frames, padded with silence to whole encoder frames;
    // then the encoder is flushed.
    bool PutSound(const std::vector<int16_t>& pcm) {
        const int channels = sound_->ch_layout.nb_channels;
        const int frameSize = sound_->frame_size > 0 ? sound_->frame_size : 2048;
        const size_t total = pcm.size() / static_cast<size_t>(channels);
        // Steps by whole encoder frames. 22050 input frames with a frameSize of 2048 give 11
        // steps; the last starts at 20480 and holds 1570 input frames and 478 of silence. Empty
        // input goes straight to the flush.
        for (size_t start = 0; start < total; start += static_cast<size_t>(frameSize)) {
            FramePtr frame(av_frame_alloc());
            if (!frame) return false;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->nb_samples = frameSize;
            frame->sample_rate = sound_->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &sound_->ch_layout) < 0) return false;
            if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
            for (int c = 0; c < channels; ++c) {
                auto* out = reinterpret_cast<float*>(frame->data[c]);
                for (int i = 0; i < frameSize; ++i) {
                    const size_t at = start + static_cast<size_t>(i);
                    out[i] = at < total
                                 ? pcm[at * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f
                                 : 0.0f;
                }
            }
            // The time base is 1/rate, so the index of the first sample is the timestamp.
            frame->pts = static_cast<int64_t>(start);
            if (!Encode(sound_.get(), soundStream_, frame.get())) return false;
        }
        return Encode(sound_.get(), soundStream_, nullptr);
    }

    void FreeScaler() {
        sws_freeContext(scaler_);
        // Nulled so that the destructor can call this again without freeing twice.
        scaler_ = nullptr;
    }

    // Call once, last: the trailer may go back to complete the header, and the flush moves
    // buffered bytes into file_ before its vector is moved out.
    std::vector<uint8_t> Finish() {
        if (av_write_trailer(format_) < 0) return {};
        avio_flush(format_->pb);
        return std::move(file_.bytes);
    }

private:
    // Sends one frame, or null to end the stream, then takes every packet that is ready. One frame
    // may yield none or several.
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        PacketPtr packet(av_packet_alloc());
        if (!packet) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet.get());
            // EAGAIN means the encoder wants more input, AVERROR_EOF that a flush is complete;
            // both are normal ends.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            // Frame 5 at 25 frames per second becomes 200 if the stream counts in 1/1000 s.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves it blank, so the loop can reuse
            // it.
            if (av_interleaved_write_frame(format_, packet.get()) < 0) return false;
        }
    }

    AVFormatContext* format_ = nullptr;
    MemoryFile file_;
    CodecPtr video_;
    CodecPtr sound_;
    // Both streams belong to format_ and are freed with it.
    AVStream* videoStream_ = nullptr;
    AVStream* soundStream_ = nullptr;
    SwsContext* scaler_ = nullptr;
};

}  // namespace

std::vector<int16_t> TonePcm(double seconds, int32_t rate, int32_t channels, double hz, int16_t amplitude) {
    const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    constexpr double kTwoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(
            std::lround(amplitude * std::sin(kTwoPi * hz * static_cast<double>(i) / rate)));
        for (int32_t c = 0; c < channels; ++c)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
    }
    return out;
}

std::vector<uint8_t> WriteWmaFile(const std::vector<int16_t>& pcm, int32_t rate, int32_t channels,
                                  int32_t bitRate, int32_t packetBytes) {
    AsfWriter writer;
    if (!writer.Begin() || !writer.AddSound(rate, channels, bitRate) || !writer.Open(packetBytes)) return {};
    if (!writer.PutSound(pcm)) return {};
    return writer.Finish();
}

FrameFill SolidFrames(uint32_t colour) {
    // Captures by value, since the returned function outlives this call.
    return [colour](int32_t, uint32_t* argb, int32_t width, int32_t height) {
        std::fill_n(argb, static_cast<size_t>(width) * static_cast<size_t>(height), colour);
    };
}

FrameFill SplitFrames(uint32_t left, uint32_t right) {
    return [left, right](int32_t, uint32_t* argb, int32_t width, int32_t height) {
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = argb + static_cast<size_t>(y) * static_cast<size_t>(width);
            std::fill_n(row, width / 2, left);
            // An odd width gives the spare pixel to the right: 5 pixels split into 2 and 3.
            std::fill_n(row + width / 2, width - width / 2, right);
        }
    };
}

std::vector<uint8_t> WriteWmvFile(const VideoClip& clip) {
    AsfWriter writer;
    if (!writer.Begin()) return {};
    if (clip.withPictures && !writer.AddVideo(clip.width, clip.height, clip.framesPerSecond, clip.bitRate))
        return {};
    if (clip.soundRate > 0 && !writer.AddSound(clip.soundRate, clip.soundChannels, 64000)) return {};
    if (!writer.Open()) return {};
    if (clip.withPictures) {
        const int32_t frames = static_cast<int32_t>(std::lround(clip.seconds * clip.framesPerSecond));
        // One buffer serves all frames, so pixels that clip.fill leaves untouched keep the
        // previous frame's colour.
        std::vector<uint32_t> argb(static_cast<size_t>(clip.width) * static_cast<size_t>(clip.height));
        for (int32_t f = 0; f < frames; ++f) {
            clip.fill(f, argb.data(), clip.width, clip.height);
            if (!writer.PutPicture(argb.data(), f)) return {};
        }
        if (!writer.PutPicture(nullptr, 0)) return {};
        writer.FreeScaler();
    }
    if (clip.soundRate > 0) {
        const std::vector<int16_t> pcm =
            TonePcm(clip.seconds, clip.soundRate, clip.soundChannels, 330.0, 3000);
        // The sound follows after all the pictures; the interleaving write in Encode orders the
        // packets of both streams by time.
        if (!writer.PutSound(pcm)) return {};
    }
    return writer.Finish();
}

}  // namespace bm::test
