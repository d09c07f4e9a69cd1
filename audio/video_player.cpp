#include "audio/video_player.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "audio/media_module.h"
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

namespace bm {

namespace {

VideoStatistics g_statistics;  // main thread

constexpr int32_t kMaxVideoEdge = 4096;            // larger pictures are refused
constexpr uint32_t kSoundRingFrames = 131072;      // the soundtrack's music ring
constexpr uint32_t kSoundSafetyFrames = 1024;      // kept free before its play cursor
constexpr uint32_t kLongestWaitMilliseconds = 10;  // a pass that shows nothing sleeps at most this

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
    void Align(media::SoundQueue& sound, double start) {
        const auto frames = static_cast<int64_t>(start * rate_ + 0.5);
        if (frames > 0) {
            skipSilence_ = static_cast<uint64_t>(frames);
        } else if (frames < 0) {
            sound.Drop(static_cast<size_t>(-frames));
        }
    }

    // Writes what is queued into the free part of the ring.
    void Feed(media::SoundQueue* sound) {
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

// Converts the first queued picture into the texture.
bool Upload(media::VideoDecoder& file, Texture* texture) {
    const LockedRect rect = texture->Lock();
    if (rect.bits == nullptr) return false;
    const bool converted = file.ConvertFirstPicture(static_cast<uint8_t*>(rect.bits), rect.pitch,
                                                    static_cast<int32_t>(texture->width()),
                                                    static_cast<int32_t>(texture->height()));
    texture->Unlock();
    return converted;
}

// One frame: black, the picture placed on it, presented.
void DrawPicture(RenderDevice& device, Texture* texture, const VideoPlacement& p) {
    BeginFrame();
    device.ClearViewport(0, 0, 1.0f);
    if (ScreenQuadReady()) {
        const float x0 = 2.0f * p.left - 1.0f;
        const float x1 = 2.0f * p.right - 1.0f;
        const float y0 = 1.0f - 2.0f * p.top;
        const float y1 = 1.0f - 2.0f * p.bottom;
        // Top left, top right, bottom right, bottom left: a fan of two.
        const TexturedQuadVertex quad[4] = {{x0, y0, 0.0f, 0.0f, 0.0f},
                                            {x1, y0, 0.0f, 1.0f, 0.0f},
                                            {x1, y1, 0.0f, 1.0f, 1.0f},
                                            {x0, y1, 0.0f, 0.0f, 1.0f}};
        DrawTexturedQuad(device, quad, texture);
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
        media::Decoders* decoders = native ? media::MediaDecoders() : nullptr;
        std::unique_ptr<media::VideoDecoder> file =
            decoders != nullptr
                ? decoders->OpenVideo(*native, kMaxVideoEdge, output != nullptr && rate > 0, rate)
                : nullptr;
        Soundtrack sound;
        PictureTextures textures;
        bool ready = file != nullptr;
        if (!ready) LogLine("Video: cannot open %s\n", name.c_str());
        if (ready) {
            for (Texture*& t : textures.texture) {
                t = device->CreateTexture(static_cast<uint32_t>(file->Width()),
                                          static_cast<uint32_t>(file->Height()), 1, kFormatA8R8G8B8,
                                          ResourceUsage::Dynamic, nullptr, 0);
                ready = ready && t != nullptr;
            }
            if (!ready) LogLine("Video: no textures of %d x %d\n", file->Width(), file->Height());
        }
        if (ready) {
            skip = false;
            g_statistics.width = file->Width();
            g_statistics.height = file->Height();
            if (file->Sound() != nullptr && !sound.Open(output, rate)) file->DropSound();
            g_statistics.withSound = sound.Active();
            media::SoundQueue* track = sound.Active() ? file->Sound() : nullptr;
            const VideoPlacement placement = PlaceVideo(GetScreenAspect(), file->Width(), file->Height());
            // Decodes; a file that stopped giving pictures is logged once.
            bool stallLogged = false;
            auto decode = [&](size_t pictures) {
                const bool decoded = file->Decode(pictures);
                if (file->Stalled() && !stallLogged) {
                    stallLogged = true;
                    LogLine("Video: no picture in %d packets\n", media::kMaxIdlePackets + 1);
                }
                return decoded;
            };

            // 9. Messages and input; then what is needed to begin.
            windows->PumpPendingMessages();
            PollVideoInput(*windows);
            bool decoding = decode(1);
            file->StartClockAtFirstData();
            if (track != nullptr && file->SoundStartKnown()) sound.Align(*track, file->SoundStart());
            sound.Feed(track);
            if (!sound.Play()) {
                LogLine("Video: the sound does not play, the pictures go without it\n");
                track = nullptr;
                file->DropSound();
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
                if (decoding) decoding = decode(2);
                sound.Feed(track);
                double now = videoTime();
                // Pictures whose successor is due already are dropped.
                while (file->PictureCount() >= 2 && file->PictureTime(1) <= now) {
                    file->PopPicture();
                    ++g_statistics.picturesDropped;
                    if (decoding) decoding = decode(2);
                }
                if (file->PictureCount() == 0) {
                    // The end of the pictures ends the video (the soundtrack
                    // is not waited for) once the last one has had its time.
                    if (!decoding || file->Finished()) {
                        if (skip || now >= endTime) break;
                    }
                    clock.Sleep(kLongestWaitMilliseconds);
                    continue;
                }
                const double due = file->PictureTime(0);
                if (due > now && !skip) {
                    const double wait =
                        std::min((due - now) * 1000.0, static_cast<double>(kLongestWaitMilliseconds));
                    clock.Sleep(static_cast<uint32_t>(std::max(wait, 1.0)));
                    continue;
                }
                // 5. The other texture gets the picture; 6-7. drawn.
                const int next = textures.shown == 0 ? 1 : 0;
                if (Upload(*file, textures.texture[next])) textures.shown = next;
                endTime = std::max(endTime, due + file->FirstPictureDuration());
                file->PopPicture();
                if (textures.shown >= 0) DrawPicture(*device, textures.texture[textures.shown], placement);
                ++g_statistics.picturesShown;
            }
            if (file->Failed()) LogLine("Video: decoding failed in %s\n", name.c_str());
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
