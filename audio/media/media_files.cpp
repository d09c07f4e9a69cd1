// Opening ASF files and their decoders, and the sound conversion shared by
// the music stream and the video player.

#include <algorithm>
#include <cstring>

#include "audio/media/media_internal.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace bm::media {
namespace {

bool Allowed(AVCodecID id, std::span<const AVCodecID> allowed) {
    return std::find(allowed.begin(), allowed.end(), id) != allowed.end();
}

// The library's own messages would go to standard error; the game's log
// lines say what failed.
void QuietLibrary() {
    // The initialiser of a local static runs once even when several threads open files together;
    // later calls only test it.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

}  // namespace

FormatPtr OpenAsfFile(const std::string& nativePath) {
    QuietLibrary();
    const AVInputFormat* asf = av_find_input_format("asf");
    if (asf == nullptr) return nullptr;
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix keeps a colon in the name from choosing a protocol.
    const std::string url = "file:" + nativePath;
    const int opened = avformat_open_input(&raw, url.c_str(), asf, &options);
    // The library leaves the options it did not use in the dictionary, so it is freed here on
    // success and failure alike.
    av_dict_free(&options);
    if (opened < 0) return nullptr;  // the library freed the context
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

CodecPtr OpenDecoder(const AVStream* stream, std::span<const AVCodecID> allowed) {
    if (stream == nullptr || !Allowed(stream->codecpar->codec_id, allowed)) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) return nullptr;
    // Copies the stream's sizes, rates and codec setup data out of the file header; the decoder
    // needs them before avcodec_open2.
    if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    context->pkt_timebase = stream->time_base;
    context->thread_count = 1;  // decoded on the caller's thread only
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// Makes resampler_ fit the frame. The remembered rate, format and layout are compared first, so a
// steady stream builds the resampler once and keeps its filter state from frame to frame.
bool SoundConverter::Configure(const AVFrame* frame) {
    if (resampler_ && frame->sample_rate == inRate_ && frame->format == inFormat_ &&
        av_channel_layout_compare(&frame->ch_layout, &inLayout_) == 0)
        return true;
    // A change of format in the middle: what the old resampler holds is
    // dropped with it.
    resampler_.reset();
    av_channel_layout_uninit(&inLayout_);
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    if (av_channel_layout_copy(&inLayout_, &frame->ch_layout) < 0) return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, outputRate_, &inLayout_,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0)
        return false;
    ResamplerPtr resampler(raw);
    if (swr_init(resampler.get()) < 0) return false;
    // Stored only once initialised. After a failure above, resampler_ stays null, so the next
    // frame is configured afresh whatever the remembered values say.
    resampler_ = std::move(resampler);
    inRate_ = frame->sample_rate;
    inFormat_ = frame->format;
    return true;
}

bool SoundConverter::Convert(const AVFrame* frame) {
    if (frame->nb_samples <= 0) return true;
    if (!Configure(frame)) return false;
    // An upper bound that counts samples still held inside the resampler as well as the new ones,
    // so one call can take everything.
    const int capacity = swr_get_out_samples(resampler_.get(), frame->nb_samples);
    if (capacity < 0) return false;
    // Everything was taken, so the queue restarts at its front and reuses its memory instead of
    // growing behind a spent part.
    if (head_ > 0 && head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
    }
    const size_t old = queue_.size();
    queue_.resize(old + static_cast<size_t>(capacity) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(queue_.data() + old)};
    const int got = swr_convert(resampler_.get(), out, capacity,
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0) {
        queue_.resize(old);
        return false;
    }
    // The queue was enlarged for the bound and is now cut to what came out. With a capacity of
    // 1000 frames and 940 delivered, it grew by 2000 values and keeps 1880 of them.
    queue_.resize(old + static_cast<size_t>(got) * 2);
    return true;
}

// Null input makes the resampler give up its delayed tail. Without a resampler there is no tail,
// which counts as success; a capacity of 0 does too, while a negative one is an error.
bool SoundConverter::Flush() {
    if (!resampler_) return true;
    const int capacity = swr_get_out_samples(resampler_.get(), 0);
    if (capacity <= 0) return capacity == 0;
    const size_t old = queue_.size();
    queue_.resize(old + static_cast<size_t>(capacity) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(queue_.data() + old)};
    const int got = swr_convert(resampler_.get(), out, capacity, nullptr, 0);
    queue_.resize(old + static_cast<size_t>(std::max(got, 0)) * 2);
    return got >= 0;
}

// A frame is two queue values and four bytes, and out must have room for the frames asked for.
// With 10 values queued and head_ at 4, a request for 5 frames copies 3 (12 bytes) and moves head_
// to 10.
size_t SoundConverter::Take(uint8_t* out, size_t maxFrames) {
    const size_t frames = std::min(maxFrames, QueuedFrames());
    std::memcpy(out, queue_.data() + head_, frames * 4);
    head_ += frames * 2;
    // Compact once the taken part dominates, so the queue does not grow.
    if (head_ > 65536 && head_ * 2 > queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    return frames;
}

// Only head_ moves; the memory is reclaimed by a later Take or Convert.
size_t SoundConverter::Drop(size_t frames) {
    const size_t dropped = std::min(frames, QueuedFrames());
    head_ += dropped * 2;
    return dropped;
}

SoundConverter::~SoundConverter() {
    av_channel_layout_uninit(&inLayout_);
}

}  // namespace bm::media
