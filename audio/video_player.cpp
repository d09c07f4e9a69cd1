#include "audio/video_player.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "audio/media_internal.h"
#include "audio/music_stream.h"
#include "audio/sound_system.h"
#include "camera/view_math.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/window/window_state.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "render/screen_quad.h"
#include "render/shared_states.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace bm {

namespace {

VideoStatistics g_statistics;  // main thread

constexpr int32_t kMaxVideoEdge = 4096;            // larger pictures are refused
constexpr size_t kMaxQueuedPictures = 8;           // decoded ahead of the clock
constexpr uint32_t kSoundRingFrames = 131072;      // the soundtrack's music ring
constexpr uint32_t kSoundSafetyFrames = 1024;      // kept free before its play cursor
constexpr double kSoundAheadSeconds = 0.5;         // decoded sound kept queued
constexpr uint32_t kLongestWaitMilliseconds = 10;  // a pass that shows nothing sleeps at most this

struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The demuxer and decoders of one video file. A picture queue holds decoded
// pictures in presentation order; the sound converter holds decoded sound.
class VideoFile {
public:
    bool Open(const std::string& nativePath, bool wantSound, int32_t soundRate) {
        format_ = media::OpenAsfFile(nativePath);
        if (!format_) return false;
        pictureStream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (pictureStream_ < 0) return false;
        picture_ = media::OpenDecoder(format_->streams[pictureStream_], media::kPictureCodecs);
        if (!picture_ || picture_->width <= 0 || picture_->height <= 0 || picture_->width > kMaxVideoEdge ||
            picture_->height > kMaxVideoEdge)
            return false;
        if (wantSound) {
            soundStream_ =
                av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, pictureStream_, nullptr, 0);
            if (soundStream_ >= 0)
                sound_ = media::OpenDecoder(format_->streams[soundStream_], media::kSoundCodecs);
            if (sound_) {
                converter_ = std::make_unique<media::SoundConverter>(soundRate);
            } else {
                soundStream_ = -1;
            }
        }
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        return packet_ && frame_;
    }

    // Sound is decoded no more (it cannot be played).
    void DropSound() {
        sound_.reset();
        converter_.reset();
        soundStream_ = -1;
    }

    int32_t Width() const { return picture_->width; }
    int32_t Height() const { return picture_->height; }
    bool HasSound() const { return sound_ != nullptr; }
    media::SoundConverter* Sound() const { return converter_.get(); }
    bool Failed() const { return failed_; }
    // Nothing more will be decoded.
    bool Finished() const { return inputEnded_ && pictureDrained_ && (!sound_ || soundDrained_); }
    std::deque<media::FramePtr>& Pictures() { return pictures_; }

    // The presentation time of a picture in seconds from the file's start,
    // and how long it shows.
    double TimeOf(const AVFrame* f) const {
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (pts == AV_NOPTS_VALUE) return lastTime_;
        return pts * av_q2d(format_->streams[pictureStream_]->time_base) - origin_;
    }
    double DurationOf(const AVFrame* f) const {
        const AVStream* s = format_->streams[pictureStream_];
        if (f->pkt_duration > 0) return static_cast<double>(f->pkt_duration) * av_q2d(s->time_base);
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    }
    // Time 0 becomes the earlier of the first picture and the first sound
    // (the container's own start may lie before both).
    void StartClockAtFirstData() {
        std::optional<double> first;
        if (!pictures_.empty()) first = TimeOf(pictures_.front().get());
        if (soundStartKnown_) first = std::min(first.value_or(soundStart_ - origin_), soundStart_ - origin_);
        origin_ += first.value_or(0.0);
    }
    // Where the first decoded sound sample lies on the clock: silence is put
    // before it (or samples dropped) so that the sound keeps its place.
    double SoundStart() const { return soundStart_ - origin_; }
    bool SoundStartKnown() const { return soundStartKnown_; }

    // Reads and decodes until a picture is queued and, with sound, half a
    // second of sound is (or nothing more comes); at most `pictures`
    // pictures are queued. False when decoding failed.
    bool Decode(size_t pictures) {
        int32_t idle = 0;
        while (!inputEnded_ && !failed_) {
            const bool needPicture = pictures_.size() < std::min(pictures, kMaxQueuedPictures);
            const bool needSound =
                converter_ && converter_->QueuedFrames() < kSoundAheadSeconds * converter_->OutputRate() &&
                pictures_.size() < kMaxQueuedPictures;
            if (!needPicture && !needSound) break;
            const size_t before = pictures_.size();
            if (!ReadPacket()) break;
            idle = pictures_.size() > before ? 0 : idle + 1;
            if (idle > media::kMaxIdlePackets) {
                LogLine("Video: no picture in %d packets\n", idle);
                inputEnded_ = pictureDrained_ = soundDrained_ = true;
            }
        }
        if (inputEnded_ && !failed_) Drain();
        return !failed_;
    }

private:
    // One packet; false at the end of the input or on a failure.
    bool ReadPacket() {
        if (av_read_frame(format_.get(), packet_.get()) < 0) {
            // Any read failure is the end of what the file delivers.
            inputEnded_ = true;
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
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            failed_ = true;
            return false;
        }
        return Receive(codec);
    }

    // Takes what a decoder has ready.
    bool Receive(AVCodecContext* codec) {
        for (;;) {
            const int got = avcodec_receive_frame(codec, frame_.get());
            if (got == AVERROR(EAGAIN)) return true;
            if (got == AVERROR_EOF) {
                (codec == picture_.get() ? pictureDrained_ : soundDrained_) = true;
                if (codec == sound_.get() && !converter_->Flush()) failed_ = true;
                return !failed_;
            }
            if (got < 0) {
                failed_ = true;
                return false;
            }
            if (codec == picture_.get()) {
                lastTime_ = TimeOf(frame_.get());
                media::FramePtr picture(av_frame_alloc());
                if (!picture) {
                    failed_ = true;
                    return false;
                }
                av_frame_move_ref(picture.get(), frame_.get());
                pictures_.push_back(std::move(picture));
            } else {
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
        if (!pictureDrained_) Receive(picture_.get());
        if (sound_ && !soundDrained_ && !failed_) Receive(sound_.get());
    }

    media::FormatPtr format_;
    media::CodecPtr picture_;
    media::CodecPtr sound_;
    std::unique_ptr<media::SoundConverter> converter_;
    media::PacketPtr packet_;
    media::FramePtr frame_;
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
    std::deque<media::FramePtr> pictures_;
};

// The soundtrack on a music ring of the output. Its play cursor is the
// video's clock. What has played is cleared behind the cursor, so a writer
// that falls behind leaves silence, never old sound; sound that comes too
// late for its place is dropped to keep the picture and the sound together.
class Soundtrack {
public:
    bool Open(AudioOutput* output, int32_t rate) {
        rate_ = rate;
        ring_ = output->CreateMusicRing(rate, kSoundRingFrames);
        if (!ring_) return false;
        Clear(0, kSoundRingFrames);
        // Full level, as the system's own player would play it; a ring that
        // refuses keeps the level it was made with and still plays.
        static_cast<void>(ring_->SetVolume(0));
        return true;
    }
    void Close() {
        // The ring goes right after: a stop it refuses changes nothing.
        if (ring_) static_cast<void>(ring_->Stop());
        ring_.reset();
    }
    bool Active() const { return ring_ != nullptr; }

    // False when the ring does not play: it is closed then, so that the
    // pictures go by the player's clock instead of a sound clock that stands still.
    [[nodiscard]] bool Play() {
        if (!ring_ || ring_->Play(true)) return true;
        Close();
        return false;
    }

    // Seconds played since Play.
    double Clock() {
        Follow();
        return static_cast<double>(played_) / rate_;
    }

    // Puts silence (or drops samples) so that the first sample lands at
    // `start` seconds.
    void Align(media::SoundConverter& sound, double start) {
        const auto frames = static_cast<int64_t>(start * rate_ + 0.5);
        if (frames > 0) {
            skipSilence_ = static_cast<uint64_t>(frames);
        } else if (frames < 0) {
            sound.Drop(static_cast<size_t>(-frames));
        }
    }

    // Writes what is queued into the free part of the ring.
    void Feed(media::SoundConverter* sound) {
        if (!ring_) return;
        Follow();
        if (written_ < played_) {
            // Too late: what should have played is dropped.
            uint64_t deficit = played_ - written_;
            const uint64_t silence = std::min(deficit, skipSilence_);
            skipSilence_ -= silence;
            deficit -= silence;
            if (sound != nullptr) deficit -= sound->Drop(static_cast<size_t>(deficit));
            written_ = played_;
        }
        uint64_t free = kSoundRingFrames - kSoundSafetyFrames - (written_ - played_);
        // Leading silence is already in the ring (cleared): it only moves on.
        const uint64_t silence = std::min(free, skipSilence_);
        written_ += silence;
        skipSilence_ -= silence;
        free -= silence;
        if (sound == nullptr || free == 0) return;
        uint8_t block[8192];
        while (free > 0 && sound->QueuedFrames() > 0) {
            const size_t frames = sound->Take(block, std::min<uint64_t>(free, sizeof block / 4));
            LockedRegions regions;
            const uint32_t at = static_cast<uint32_t>(written_ % kSoundRingFrames) * 4;
            if (!ring_->Lock(at, static_cast<uint32_t>(frames * 4), &regions)) return;
            std::memcpy(regions.first, block, regions.firstBytes);
            if (regions.second != nullptr)
                std::memcpy(regions.second, block + regions.firstBytes, regions.secondBytes);
            ring_->Unlock(regions);
            written_ += frames;
            free -= frames;
        }
    }

private:
    // Takes the cursor and clears what was played since the last look.
    void Follow() {
        uint32_t playByte = 0;
        uint32_t writeByte = 0;
        if (!ring_->GetCurrentPosition(&playByte, &writeByte)) return;
        const uint32_t play = playByte / 4 % kSoundRingFrames;
        const uint32_t step = (play + kSoundRingFrames - lastPlay_) % kSoundRingFrames;
        if (step == 0) return;
        Clear(lastPlay_, step);
        lastPlay_ = play;
        played_ += step;
    }

    void Clear(uint32_t from, uint32_t frames) {
        LockedRegions regions;
        if (!ring_->Lock(from * 4, frames * 4, &regions)) return;
        if (regions.first != nullptr) std::memset(regions.first, 0, regions.firstBytes);
        if (regions.second != nullptr) std::memset(regions.second, 0, regions.secondBytes);
        ring_->Unlock(regions);
    }

    std::unique_ptr<AudioStream> ring_;
    int32_t rate_ = 48000;
    uint32_t lastPlay_ = 0;
    uint64_t played_ = 0;       // frames since Play
    uint64_t written_ = 0;      // frames placed (sound and leading silence)
    uint64_t skipSilence_ = 0;  // leading silence still to place
};

// The two textures the pictures alternate between.
struct PictureTextures {
    Texture* texture[2] = {nullptr, nullptr};
    int shown = -1;  // the one drawn last; -1 none
    ~PictureTextures() {
        ReleaseAndClear(texture[0]);
        ReleaseAndClear(texture[1]);
    }
};

// Pumps the window messages and polls the input (or, without an input
// system, pumps the messages with the keyboard state cleared first).
void PollVideoInput(WindowSystem& windows) {
    if (InputRunning()) {
        PollInput(false);
    } else {
        ClearKeyboardState();
        windows.PumpPendingMessages();
    }
}

// A new key press in this frame, or a newly pressed button of a connected
// controller slot.
bool SkipPressed() {
    if (KeyPressed != 0) return true;
    for (int slot = 1; slot <= kControllerSlots; ++slot) {
        const PlayerInput& in = PlayerInputs[slot];
        if (in.connected != 0 && (in.NewlyPressed() & kActionAnyButton) != 0) return true;
    }
    return false;
}

// Converts a picture into the texture.
bool Upload(const AVFrame* picture, Texture* texture, std::unique_ptr<SwsContext, ScalerFreer>& scaler) {
    SwsContext* cached = sws_getCachedContext(
        scaler.release(), picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
        texture->width(), texture->height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    scaler.reset(cached);
    if (!scaler) return false;
    const LockedRect rect = texture->Lock();
    if (rect.bits == nullptr) return false;
    uint8_t* planes[4] = {static_cast<uint8_t*>(rect.bits), nullptr, nullptr, nullptr};
    const int pitches[4] = {rect.pitch, 0, 0, 0};
    sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, planes, pitches);
    texture->Unlock();
    return true;
}

// One frame: black, the picture placed on it, presented.
void DrawPicture(RenderDevice& device, Texture* texture, const VideoPlacement& p) {
    BeginFrame();
    device.ClearViewport(0, 0, 1.0f);
    const ScreenQuadSet& q = ScreenQuadResources;
    if (q.Layout != nullptr && q.VertexProgram != nullptr && q.PixelProgram != nullptr) {
        const float x0 = 2.0f * p.left - 1.0f;
        const float x1 = 2.0f * p.right - 1.0f;
        const float y0 = 1.0f - 2.0f * p.top;
        const float y1 = 1.0f - 2.0f * p.bottom;
        // Top left, top right, bottom right, bottom left: a fan of two.
        const TexturedQuadVertex quad[4] = {{x0, y0, 0.0f, 0.0f, 0.0f},
                                            {x1, y0, 0.0f, 1.0f, 0.0f},
                                            {x1, y1, 0.0f, 1.0f, 1.0f},
                                            {x0, y1, 0.0f, 0.0f, 1.0f}};
        device.SetVertexDeclaration(q.Layout);
        device.SetVertexShader(q.VertexProgram);
        device.SetPixelShader(q.PixelProgram);
        device.SetBlendState(q.Blend != nullptr ? q.Blend : device.default_blend_state());
        device.SetDepthStencilState(SharedStates.DepthOff != nullptr ? SharedStates.DepthOff
                                                                     : device.default_depth_stencil_state());
        device.SetRasterizerState(SharedStates.CullNone != nullptr ? SharedStates.CullNone
                                                                   : device.default_rasterizer_state());
        device.SetTexture(0, texture);
        device.SetSamplerState(0, q.Sampler != nullptr ? q.Sampler : device.default_sampler_state());
        device.DrawScreenQuad(2, quad, sizeof(TexturedQuadVertex));
        device.SetTexture(0, nullptr);
        device.SetDepthStencilState(device.default_depth_stencil_state());
        device.SetRasterizerState(device.default_rasterizer_state());
    }
    PresentFrame();
}

}  // namespace

bool IsWideVideo(int32_t width, int32_t height) {
    if (width <= 0) return false;
    return (16 * height + width / 2) / width == 9;
}

VideoPlacement PlaceVideo(float screenAspect, int32_t width, int32_t height) {
    const float v = IsWideVideo(width, height) ? 16.0f / 9.0f : 4.0f / 3.0f;
    const float s = screenAspect;
    VideoPlacement p;
    if (s > v) {
        p.left = (1.0f - v / s) * 0.5f;
        p.right = 1.0f - p.left;
    } else if (v > s) {
        p.top = (1.0f - s / v) * 0.5f;
        p.bottom = 1.0f - p.top;
    }
    return p;
}

const VideoStatistics& LastVideoStatistics() {
    return g_statistics;
}

bool PlayVideo(std::string_view path, Clock& clock) {
    g_statistics = VideoStatistics{};
    // 1.
    LogLine("Video: %.*s\n", static_cast<int>(path.size()), path.data());
    if (!Config.PlayVideos) return false;
    RenderDevice* device = CurrentRenderDevice;
    WindowSystem* windows = Graphics.windows;
    if (device == nullptr || windows == nullptr) return false;

    // The whole screen is the video's.
    const Viewport oldViewport = device->GetViewport();
    Viewport full;
    full.width = device->present_parameters().backBufferWidth;
    full.height = device->present_parameters().backBufferHeight;
    if (full.width > 0 && full.height > 0) device->SetViewport(full);

    // 2. One black frame.
    BeginFrame();
    device->ClearViewport(0, 0, 1.0f);
    PresentFrame();
    windows->PumpPendingMessages();

    bool skip = true;  // a failure below is not a video that played
    {
        // 3. The file.
        std::string name(path);
        ReplaceExtension(name, "WMV");
        const std::optional<std::string> native = ResolveExistingPath(name);
        AudioOutput* output = SoundSystem::State().enabled ? SoundSystem::Device() : nullptr;
        const int32_t rate = SoundSystem::State().outputRate;
        // 4-8. Decoders, soundtrack and the two textures.
        VideoFile file;
        Soundtrack sound;
        PictureTextures textures;
        std::unique_ptr<SwsContext, ScalerFreer> scaler;
        bool ready = native && file.Open(*native, output != nullptr && rate > 0, rate);
        if (!ready) LogLine("Video: cannot open %s\n", name.c_str());
        if (ready) {
            for (Texture*& t : textures.texture) {
                t = device->CreateTexture(static_cast<uint32_t>(file.Width()),
                                          static_cast<uint32_t>(file.Height()), 1, kFormatA8R8G8B8,
                                          ResourceUsage::Dynamic, nullptr, 0);
                ready = ready && t != nullptr;
            }
            if (!ready) LogLine("Video: no textures of %d x %d\n", file.Width(), file.Height());
        }
        if (ready) {
            skip = false;
            g_statistics.width = file.Width();
            g_statistics.height = file.Height();
            if (file.HasSound() && !sound.Open(output, rate)) file.DropSound();
            g_statistics.withSound = sound.Active();
            media::SoundConverter* track = sound.Active() ? file.Sound() : nullptr;
            const VideoPlacement placement = PlaceVideo(GetScreenAspect(), file.Width(), file.Height());

            // 9. Messages and input; then what is needed to begin.
            windows->PumpPendingMessages();
            PollVideoInput(*windows);
            bool decoding = file.Decode(1);
            file.StartClockAtFirstData();
            if (track != nullptr && file.SoundStartKnown()) sound.Align(*track, file.SoundStart());
            sound.Feed(track);
            if (!sound.Play()) {
                LogLine("Video: the sound does not play, the pictures go without it\n");
                track = nullptr;
                file.DropSound();
                g_statistics.withSound = false;
            }
            const double clockStart = clock.Seconds();
            auto videoTime = [&] { return sound.Active() ? sound.Clock() : clock.Seconds() - clockStart; };
            double endTime = 0.0;

            // 10. One pass per picture or wait.
            while (!skip && !QuitRequested.load()) {
                // 1.
                PollVideoInput(*windows);
                TheMusicStream().DeliverTrackEnd();
                // 2. A lost device: nothing is drawn.
                const DeviceRecovery recovery = RecoverLostDevice(*windows);
                if (recovery != DeviceRecovery::Ready) {
                    if (recovery == DeviceRecovery::Unavailable) clock.Sleep(kLongestWaitMilliseconds);
                    sound.Feed(track);
                    continue;
                }
                // 3. The skip test; the current picture is still shown.
                if (SkipPressed()) {
                    skip = true;
                    g_statistics.skipped = true;
                }
                // 4. The next picture; a decode failure ends the video as if
                // it had ended.
                if (decoding) decoding = file.Decode(2);
                sound.Feed(track);
                auto& pictures = file.Pictures();
                double now = videoTime();
                // Pictures whose successor is due already are dropped.
                while (pictures.size() >= 2 && file.TimeOf(pictures[1].get()) <= now) {
                    pictures.pop_front();
                    ++g_statistics.picturesDropped;
                    if (decoding) decoding = file.Decode(2);
                }
                if (pictures.empty()) {
                    // The end of the pictures ends the video (the soundtrack
                    // is not waited for) once the last one has had its time.
                    if (!decoding || file.Finished()) {
                        if (skip || now >= endTime) break;
                    }
                    clock.Sleep(kLongestWaitMilliseconds);
                    continue;
                }
                const AVFrame* picture = pictures.front().get();
                const double due = file.TimeOf(picture);
                if (due > now && !skip) {
                    const double wait =
                        std::min((due - now) * 1000.0, static_cast<double>(kLongestWaitMilliseconds));
                    clock.Sleep(static_cast<uint32_t>(std::max(wait, 1.0)));
                    continue;
                }
                // 5. The other texture gets the picture; 6-7. drawn.
                const int next = textures.shown == 0 ? 1 : 0;
                if (Upload(picture, textures.texture[next], scaler)) textures.shown = next;
                endTime = std::max(endTime, due + file.DurationOf(picture));
                pictures.pop_front();
                if (textures.shown >= 0) DrawPicture(*device, textures.texture[textures.shown], placement);
                ++g_statistics.picturesShown;
            }
            if (file.Failed()) LogLine("Video: decoding failed in %s\n", name.c_str());
            g_statistics.seconds = clock.Seconds() - clockStart;
        }
        // 11. Everything made is released (the textures and the ring with
        // their owners).
        sound.Close();
    }
    device->SetViewport(oldViewport);
    PollVideoInput(*windows);
    // 12.
    return !skip;
}

}  // namespace bm
