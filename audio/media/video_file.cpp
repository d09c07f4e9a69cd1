// A video file decoded for the video player: the picture stream of an ASF
// file and, when wanted, its soundtrack; pictures queued in presentation
// order and scaled to 32-bit BGRA when shown.

#include <algorithm>
#include <deque>
#include <optional>

#include "audio/media/media_internal.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace bm::media {
namespace {

// Decode reads no further packet once this many pictures wait, even when sound is short, which
// bounds the memory held in full-size frames.
constexpr size_t kMaxQueuedPictures = 8;    // decoded ahead of the clock
constexpr double kSoundAheadSeconds = 0.5;  // decoded sound kept queued

struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The demuxer and decoders of one video file. A picture queue holds decoded
// pictures in presentation order; the sound converter holds decoded sound.
class VideoFile final : public VideoDecoder {
public:
    // Only the picture stream is essential. The size limit is checked before any picture is
    // decoded, and the accessors rely on a successful Open, as they use picture_ and format_
    // unchecked.
    bool Open(const std::string& nativePath, int32_t maxEdge, bool wantSound, int32_t soundRate) {
        format_ = OpenAsfFile(nativePath);
        if (!format_) return false;
        pictureStream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (pictureStream_ < 0) return false;
        picture_ = OpenDecoder(format_->streams[pictureStream_], kPictureCodecs);
        if (!picture_ || picture_->width <= 0 || picture_->height <= 0 || picture_->width > maxEdge ||
            picture_->height > maxEdge)
            return false;
        if (wantSound) {
            soundStream_ =
                av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, pictureStream_, nullptr, 0);
            if (soundStream_ >= 0) sound_ = OpenDecoder(format_->streams[soundStream_], kSoundCodecs);
            if (sound_) {
                converter_ = std::make_unique<SoundConverter>(soundRate);
            } else {
                // A soundtrack that is absent or cannot be decoded does not fail the file. No
                // packet has stream index -1, so ReadPacket skips the packets of that sound.
                soundStream_ = -1;
            }
        }
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        return packet_ && frame_;
    }

    // From here on ReadPacket discards sound packets and Finished no longer waits for the sound
    // decoder. Pointers got from Sound() before this call dangle.
    void DropSound() override {
        sound_.reset();
        converter_.reset();
        soundStream_ = -1;
    }

    int32_t Width() const override { return picture_->width; }
    int32_t Height() const override { return picture_->height; }
    SoundQueue* Sound() override { return converter_.get(); }
    bool Failed() const override { return failed_; }
    // Tells only that decoding is over; pictures and sound may still be queued.
    bool Finished() const override { return inputEnded_ && pictureDrained_ && (!sound_ || soundDrained_); }
    bool Stalled() const override { return stalled_; }

    // TimeOf already subtracts origin_, so the sound start is made relative too and the smaller
    // value is added to origin_. With the first picture at 3.0 s and sound at 2.9 s, origin_
    // becomes 2.9, the picture lies at 0.1 and the sound at 0. With nothing decoded the clock
    // stays put.
    void StartClockAtFirstData() override {
        std::optional<double> first;
        if (!pictures_.empty()) first = TimeOf(pictures_.front().get());
        if (soundStartKnown_) first = std::min(first.value_or(soundStart_ - origin_), soundStart_ - origin_);
        origin_ += first.value_or(0.0);
    }
    double SoundStart() const override { return soundStart_ - origin_; }
    bool SoundStartKnown() const override { return soundStartKnown_; }

    size_t PictureCount() const override { return pictures_.size(); }
    double PictureTime(size_t index) const override { return TimeOf(pictures_[index].get()); }
    // This, PopPicture and ConvertFirstPicture need a queued picture; callers check PictureCount
    // first.
    double FirstPictureDuration() const override { return DurationOf(pictures_.front().get()); }
    void PopPicture() override { pictures_.pop_front(); }

    bool ConvertFirstPicture(uint8_t* bgra, int32_t pitch, int32_t width, int32_t height) override {
        const AVFrame* picture = pictures_.front().get();
        // The library either returns the old scaler, when sizes and formats are unchanged, or
        // frees it and makes another. Ownership is therefore released first, or the old one would
        // be freed twice.
        SwsContext* cached = sws_getCachedContext(scaler_.release(), picture->width, picture->height,
                                                  static_cast<AVPixelFormat>(picture->format), width, height,
                                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        scaler_.reset(cached);
        if (!scaler_) return false;
        // BGRA is a packed format, so only the first plane and pitch are used.
        uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
        const int pitches[4] = {pitch, 0, 0, 0};
        sws_scale(scaler_.get(), picture->data, picture->linesize, 0, picture->height, planes, pitches);
        return true;
    }

    // Reads packets until both queues are full enough. After the end of input the loop is skipped
    // and only Drain can still add something, so repeated calls are harmless.
    bool Decode(size_t pictures) override {
        int32_t idle = 0;
        while (!inputEnded_ && !failed_) {
            const bool needPicture = pictures_.size() < std::min(pictures, kMaxQueuedPictures);
            // At 44100 Hz sound is wanted while fewer than 22050 frames are queued. The picture
            // limit applies here too, since packets read for sound also bring pictures.
            const bool needSound =
                converter_ && converter_->QueuedFrames() < kSoundAheadSeconds * converter_->OutputRate() &&
                pictures_.size() < kMaxQueuedPictures;
            if (!needPicture && !needSound) break;
            const size_t before = pictures_.size();
            if (!ReadPacket()) break;
            // Counts packets in a row that queued no picture, sound packets included.
            idle = pictures_.size() > before ? 0 : idle + 1;
            if (idle > kMaxIdlePackets) {
                stalled_ = true;
                // Setting every end flag makes Drain do nothing and Finished true, so the player
                // can show what is queued and stop.
                inputEnded_ = pictureDrained_ = soundDrained_ = true;
            }
        }
        // The decoders got their end-of-input packet in ReadPacket; this collects the pictures and
        // sound they still held back.
        if (inputEnded_ && !failed_) Drain();
        return !failed_;
    }

private:
    // The presentation time of a picture in seconds from the file's start,
    // and how long it shows.
    double TimeOf(const AVFrame* f) const {
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (pts == AV_NOPTS_VALUE) return lastTime_;
        // Timestamps count in units of the stream's time base: 5000 at 1/1000 is 5.0 s, which with
        // origin_ at 2.0 gives 3.0 on the clock.
        return pts * av_q2d(format_->streams[pictureStream_]->time_base) - origin_;
    }
    double DurationOf(const AVFrame* f) const {
        const AVStream* s = format_->streams[pictureStream_];
        // The picture's own duration comes first, then the average frame rate, then the stream's
        // base rate. A rate of 25/1 is inverted to 1/25, or 0.04 s, which is also the fallback
        // when no rate is known.
        if (f->pkt_duration > 0) return static_cast<double>(f->pkt_duration) * av_q2d(s->time_base);
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    }
    // One packet; false at the end of the input or on a failure.
    bool ReadPacket() {
        if (av_read_frame(format_.get(), packet_.get()) < 0) {
            // Any read failure is the end of what the file delivers.
            inputEnded_ = true;
            // A null packet puts a decoder into draining: it hands out its delayed frames and then
            // reports AVERROR_EOF.
            if (avcodec_send_packet(picture_.get(), nullptr) < 0) failed_ = true;
            if (sound_ && avcodec_send_packet(sound_.get(), nullptr) < 0) failed_ = true;
            return false;
        }
        AVCodecContext* codec = nullptr;
        if (packet_->stream_index == pictureStream_) codec = picture_.get();
        if (packet_->stream_index == soundStream_) codec = sound_.get();
        if (codec == nullptr) {
            av_packet_unref(packet_.get());
            return true;
        }
        const int sent = avcodec_send_packet(codec, packet_.get());
        // The decoder keeps its own reference to the data, so the packet is released on every path
        // before the result is examined.
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            failed_ = true;
            return false;
        }
        return Receive(codec);
    }

    // Takes what a decoder has ready.
    bool Receive(AVCodecContext* codec) {
        // One packet may yield no frame or several, so frames are taken until the decoder asks for
        // more input (EAGAIN) or reports its end.
        for (;;) {
            const int got = avcodec_receive_frame(codec, frame_.get());
            if (got == AVERROR(EAGAIN)) return true;
            if (got == AVERROR_EOF) {
                (codec == picture_.get() ? pictureDrained_ : soundDrained_) = true;
                // The resampler's tail can be queued only now, after the last sound frame has
                // passed through it.
                if (codec == sound_.get() && !converter_->Flush()) failed_ = true;
                return !failed_;
            }
            if (got < 0) {
                failed_ = true;
                return false;
            }
            if (codec == picture_.get()) {
                // Read before the move below, which leaves frame_ blank. A picture without a
                // timestamp leaves lastTime_ as it was.
                lastTime_ = TimeOf(frame_.get());
                FramePtr picture(av_frame_alloc());
                if (!picture) {
                    failed_ = true;
                    return false;
                }
                // Hands the picture's buffers to the queued frame without copying pixels, and
                // frees frame_ for the next receive.
                av_frame_move_ref(picture.get(), frame_.get());
                pictures_.push_back(std::move(picture));
            } else {
                // Only the first sound frame sets the start. Without a timestamp it still counts
                // as known, at 0 s of the file.
                if (!soundStartKnown_) {
                    soundStartKnown_ = true;
                    const int64_t pts = frame_->best_effort_timestamp;
                    if (pts != AV_NOPTS_VALUE)
                        soundStart_ = pts * av_q2d(format_->streams[soundStream_]->time_base);
                }
                const bool ok = converter_->Convert(frame_.get());
                av_frame_unref(frame_.get());
                if (!ok) {
                    failed_ = true;
                    return false;
                }
            }
        }
    }

    void Drain() {
        // Receive reports trouble through failed_, which Decode checks afterwards, so its result
        // is not needed here.
        if (!pictureDrained_) Receive(picture_.get());
        if (sound_ && !soundDrained_ && !failed_) Receive(sound_.get());
    }

    FormatPtr format_;
    CodecPtr picture_;
    CodecPtr sound_;
    std::unique_ptr<SoundConverter> converter_;
    PacketPtr packet_;
    FramePtr frame_;
    int pictureStream_ = -1;
    int soundStream_ = -1;
    double origin_ = 0.0;  // seconds of the file at clock 0
    double lastTime_ = 0.0;
    double soundStart_ = 0.0;  // seconds of the file
    bool soundStartKnown_ = false;
    bool inputEnded_ = false;
    bool pictureDrained_ = false;
    bool soundDrained_ = false;
    bool failed_ = false;
    bool stalled_ = false;
    std::deque<FramePtr> pictures_;
    std::unique_ptr<SwsContext, ScalerFreer> scaler_;
};

}  // namespace

std::unique_ptr<VideoDecoder> OpenVideoFile(const std::string& nativePath, int32_t maxEdge, bool wantSound,
                                            int32_t soundRate) {
    auto file = std::make_unique<VideoFile>();
    // On failure the unique_ptr destroys whatever Open had already acquired.
    if (!file->Open(nativePath, maxEdge, wantSound, soundRate)) return nullptr;
    return file;
}

}  // namespace bm::media
