/*
 * Plays sound through one SDL device whose callback mixes the mixer's stream, the music rings and
 * the stand-alone buffers into 16-bit output. The output object creates handles for them; each
 * handle owns a shared block of atomics and PCM data, and the Core keeps a plain pointer to that
 * block in a slot for the callback. The game's threads change volume, position and play flags
 * through the atomics, so the callback takes no lock. A handle's destructor clears the slot and
 * waits for a running callback before the block is freed. The device has to be open before a
 * stream, ring or buffer can be created.
 */
#include "audio/sdl/sdl_audio_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/log.h"

namespace bm {

namespace {

// The ALSA library that SDL's ALSA driver loads prints every error of a
// failed opening (a page of them on a machine without a sound card) to
// standard error. Its printer is replaced, before SDL loads the library, by
// one that writes them to the log; the player hears of a missing device once,
// from the game. A system without the library has nothing to print.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);

// The attribute stands on a declaration of its own because GCC does not take it after the
// parameters of a definition. It has the compiler check the arguments from the 6th on against the
// format, the 5th.
void AlsaErrorToLog(const char* file, int line, const char* function, int error, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

void AlsaErrorToLog(const char* file, int line, const char* function, int error, const char* format, ...) {
    // A message longer than 255 characters is cut by vsnprintf.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogLine("Sound: ALSA %s:%d (%s): %s (%d)\n", file != nullptr ? file : "?", line,
            function != nullptr ? function : "?", text, error);
}

void RouteAlsaErrorsToLog() {
    // The static runs the lambda on the first call only, so the handler is set once however often
    // this is called.
    static const bool routed = [] {
        // Kept loaded for the process, as SDL keeps it once it has loaded it.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return false;
        using SetHandler = int (*)(AlsaErrorHandler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set != nullptr && set(&AlsaErrorToLog) == 0;
    }();
    // Nothing depends on the result: without the library or the symbol, sound starts all the same.
    static_cast<void>(routed);
}

constexpr int kBufferSlots = 1024;   // stand-alone buffers that may exist at once
constexpr int kPeriodFrames = 1024;  // frames per callback asked of the device

// The stream ring as the callback reads it: 16-bit frames packed into 32-bit
// words (one word per stereo frame, two per four-channel frame).
struct StreamShared {
    uint32_t frames = 0;
    int32_t channels = 2;
    // Atomic words let the owner write while the callback reads, and a left and right pair packed
    // into one word is never heard half changed.
    std::unique_ptr<std::atomic<uint32_t>[]> words;
    // Written by the callback alone; the owner reads it to find out how far playback has come.
    std::atomic<uint32_t> playFrame{0};
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{true};
    // 16 fraction bits: 65536 leaves a sample as it is, 32768 halves it.
    std::atomic<int32_t> gain{65536};
};

// A stand-alone buffer: its PCM data (fixed from creation) and its play
// state.
struct BufferShared {
    std::vector<uint8_t> data;
    uint32_t frames = 0;
    int32_t channels = 1;
    bool eightBit = false;
    uint64_t step = 0;  // source frames per output frame, 32 fraction bits
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{false};
    std::atomic<uint64_t> position{0};  // frames, 32 fraction bits
    std::atomic<int32_t> gain{65536};

    // Gives any sample in the 16-bit range. 8-bit data is unsigned with silence at 128, so 0
    // becomes -32768, 128 becomes 0 and 255 becomes 32512. The frame must lie below the frame
    // count; nothing is checked here.
    int32_t Value(uint32_t frame, int32_t channel) const {
        const size_t at =
            static_cast<size_t>(frame) * static_cast<size_t>(channels) + static_cast<size_t>(channel);
        if (eightBit) return (static_cast<int32_t>(data[at]) - 128) * 256;
        int16_t v;
        std::memcpy(&v, data.data() + at * 2, 2);
        return v;
    }
};

// The device and everything its callback reads. Shared by the output and
// the stream and buffer handles, so a handle may outlive the output.
class Core {
public:
    ~Core() { Close(); }

    // Closes the old device first, so no callback runs while the rate, period and scratch buffer
    // change. SDL opens a device paused, and the callback starts only with the unpausing at the
    // end, when all of them are set.
    bool Open(int32_t rate, int32_t channels, bool exactRate, SDL_AudioSpec* obtained) {
        Close();
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = kPeriodFrames;
        want.callback = &Core::Callback;
        want.userdata = this;
        // Format and channel count may not change, so SDL converts them where the device differs.
        // The period may, which is why it is read back from the obtained values.
        const int allow = SDL_AUDIO_ALLOW_SAMPLES_CHANGE | (exactRate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, obtained, allow);
        if (device_ == 0) return false;
        rate_ = obtained->freq;
        channels_ = channels;
        period_ = obtained->samples;
        scratch_.assign(static_cast<size_t>(period_) * static_cast<size_t>(channels), 0);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Close() {
        // Once SDL has closed the device the callback no longer runs.
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

    int32_t Rate() const { return rate_; }
    int32_t Channels() const { return channels_; }
    uint32_t Period() const { return period_; }

    bool AttachStream(StreamShared* stream) {
        std::lock_guard<std::mutex> lock(registry_);
        StreamShared* none = nullptr;
        // Succeeds only while the place is empty, so a second stream is refused as long as the
        // first one lives.
        return stream_.compare_exchange_strong(none, stream);
    }
    void DetachStream() {
        std::lock_guard<std::mutex> lock(registry_);
        // The pointer is cleared before the wait: a callback that starts later finds null, and one
        // already running is waited for. The other way round, a callback could pick up the pointer
        // after the wait.
        stream_.store(nullptr);
        WaitForCallback();
    }
    int AttachRing(StreamShared* ring) {
        std::lock_guard<std::mutex> lock(registry_);
        for (int i = 0; i < kMusicRingSlots; ++i) {
            if (rings_[i].load() == nullptr) {
                // The callback may read the block from here on, so it must be filled in
                // completely. The lock keeps two threads from taking the same free slot.
                rings_[i].store(ring);
                return i;
            }
        }
        return -1;
    }
    void DetachRing(int slot) {
        std::lock_guard<std::mutex> lock(registry_);
        rings_[slot].store(nullptr);
        WaitForCallback();
    }
    int AttachBuffer(BufferShared* buffer) {
        std::lock_guard<std::mutex> lock(registry_);
        for (int i = 0; i < kBufferSlots; ++i) {
            if (buffers_[i].load() == nullptr) {
                buffers_[i].store(buffer);
                return i;
            }
        }
        return -1;
    }
    void DetachBuffer(int slot) {
        std::lock_guard<std::mutex> lock(registry_);
        buffers_[slot].store(nullptr);
        WaitForCallback();
    }

private:
    // A callback that may still hold a detached pointer ends before the
    // caller frees it. Only the game's threads wait; the callback never does.
    void WaitForCallback() {
        // An even count means that no callback is running. With an odd one, say 7, the wait ends
        // as soon as the count differs; even if it is already 9, the newer callback began after
        // the slot was cleared and cannot hold the old pointer.
        const uint64_t running = callbacks_.load();
        if ((running & 1) == 0) return;
        while (callbacks_.load() == running)
            std::this_thread::yield();
    }

    // SDL takes a plain function pointer, so the object comes back through the user data.
    static void SDLCALL Callback(void* user, Uint8* out, int len) {
        static_cast<Core*>(user)->Fill(out, static_cast<uint32_t>(len));
    }

    void Fill(Uint8* out, uint32_t bytes) {
        callbacks_.fetch_add(1);  // odd while running
        const uint32_t frameBytes = static_cast<uint32_t>(channels_) * 2;
        uint32_t frames = bytes / frameBytes;
        while (frames > 0) {
            // The scratch buffer holds one period, so a longer request is mixed in several pieces.
            const uint32_t chunk = std::min(frames, period_);
            // Starting from zero gives silence when nothing is playing; SDL expects the callback
            // to fill the whole block.
            std::fill_n(scratch_.begin(), static_cast<size_t>(chunk) * static_cast<size_t>(channels_), 0);
            MixRing(stream_.load(), chunk);
            for (auto& ring : rings_)
                MixRing(ring.load(), chunk);
            for (auto& slot : buffers_) {
                if (BufferShared* b = slot.load()) MixBuffer(*b, chunk);
            }
            for (size_t i = 0; i < static_cast<size_t>(chunk) * static_cast<size_t>(channels_); ++i) {
                // The sources are summed in 32 bits and limited once at the end: 30000 + 10000
                // gives 32767 instead of wrapping to a negative value.
                const int32_t v = std::clamp(scratch_[i], -32768, 32767);
                const int16_t pcm = static_cast<int16_t>(v);
                std::memcpy(out + i * 2, &pcm, 2);
            }
            out += static_cast<size_t>(chunk) * frameBytes;
            frames -= chunk;
        }
        // Comes after the last use of the slot pointers, since the even count lets a waiting
        // thread free them.
        callbacks_.fetch_add(1);
    }

    // The mixer's stream, or a stereo music ring (on the front pair of a
    // four-channel output).
    void MixRing(StreamShared* s, uint32_t frames) {
        // A stopped ring keeps its play frame, so a later Play goes on from there.
        if (s == nullptr || !s->playing.load()) return;
        const int64_t gain = s->gain.load(std::memory_order_relaxed);
        const uint32_t wordsPerFrame = static_cast<uint32_t>(s->channels) / 2;
        // Relaxed is enough, as this thread is the only one that writes it.
        const uint32_t pos = s->playFrame.load(std::memory_order_relaxed);
        uint32_t frame = pos;
        for (uint32_t f = 0; f < frames; ++f, ++frame) {
            if (frame == s->frames) frame = 0;
            for (uint32_t w = 0; w < wordsPerFrame; ++w) {
                const uint32_t word = s->words[frame * wordsPerFrame + w].load(std::memory_order_relaxed);
                // The cast to 16 bits brings the sign back: 0xFFFF becomes -1.
                const int64_t lo = static_cast<int16_t>(word & 0xFFFFu);
                const int64_t hi = static_cast<int16_t>(word >> 16);
                // Word 0 goes to output channels 0 and 1, word 1 to 2 and 3. A music ring has one
                // word per frame and so never reaches the rear pair.
                int32_t* dst = &scratch_[static_cast<size_t>(f) * static_cast<size_t>(channels_) + w * 2];
                dst[0] += static_cast<int32_t>((lo * gain) >> 16);
                dst[1] += static_cast<int32_t>((hi * gain) >> 16);
            }
        }
        // In a ring of 131072 frames, 1024 frames from position 130560 give 131584, which wraps to
        // 512.
        uint32_t next = pos + frames;
        if (next >= s->frames) {
            next %= s->frames;
            if (!s->looping.load()) {
                s->playing.store(false);
                next = 0;
            }
        }
        // Pairs with the acquire load in GetCurrentPosition.
        s->playFrame.store(next, std::memory_order_release);
    }

    // Adds a buffer at its own rate by stepping a fixed-point position and taking the frame it
    // falls in, without interpolation.
    void MixBuffer(BufferShared& b, uint32_t frames) {
        if (!b.playing.load()) return;
        const int64_t gain = b.gain.load(std::memory_order_relaxed);
        const bool looping = b.looping.load();
        const uint64_t start = b.position.load();
        const uint64_t end = uint64_t{b.frames} << 32;
        uint64_t pos = start;
        bool finished = false;
        for (uint32_t f = 0; f < frames; ++f) {
            // Tested before each read, so no frame past the data is touched. A buffer that ends
            // exactly with a piece is therefore found finished in the next one and counts as
            // playing until then.
            if (pos >= end) {
                if (!looping) {
                    finished = true;
                    break;
                }
                // The remainder keeps the fraction, so a loop does not drift at its seam.
                pos %= end;
            }
            const uint32_t frame = static_cast<uint32_t>(pos >> 32);
            int32_t* dst = &scratch_[static_cast<size_t>(f) * static_cast<size_t>(channels_)];
            // Mono goes to every output channel at the same level.
            if (b.channels == 1) {
                const int32_t v = static_cast<int32_t>((b.Value(frame, 0) * gain) >> 16);
                for (int32_t k = 0; k < channels_; ++k)
                    dst[k] += v;
            } else {
                // Stereo on the front pair.
                dst[0] += static_cast<int32_t>((b.Value(frame, 0) * gain) >> 16);
                dst[1] += static_cast<int32_t>((b.Value(frame, 1) * gain) >> 16);
            }
            pos += b.step;
        }
        // A position the owner set meanwhile wins over the one played here.
        uint64_t expected = start;
        if (finished) {
            // On success the buffer is rewound and the next Play starts at its beginning. If the
            // owner has moved the position meanwhile, the exchange fails and the buffer keeps
            // playing from the new place.
            if (b.position.compare_exchange_strong(expected, 0)) b.playing.store(false);
        } else {
            b.position.compare_exchange_strong(expected, pos);
        }
    }

    SDL_AudioDeviceID device_ = 0;
    int32_t rate_ = 0;
    int32_t channels_ = 2;
    uint32_t period_ = kPeriodFrames;
    std::vector<int32_t> scratch_;  // callback only
    std::mutex registry_;           // game threads attaching and detaching
    std::atomic<uint64_t> callbacks_{0};
    std::atomic<StreamShared*> stream_{nullptr};
    std::atomic<StreamShared*> rings_[kMusicRingSlots] = {};
    std::atomic<BufferShared*> buffers_[kBufferSlots] = {};
};

// The mixer's stream (ring slot -1) or a music ring.
class SdlStream final : public AudioStream {
public:
    // The block is already attached when it arrives here. The size of staging_ is read through s_,
    // so s_ has to stay declared before it.
    SdlStream(std::shared_ptr<Core> core, std::unique_ptr<StreamShared> shared, int ringSlot = -1)
        : core_(std::move(core)), s_(std::move(shared)), ringSlot_(ringSlot), staging_(SizeBytes(), 0) {}
    // Detaches in the body, before the members go: s_ is freed only when the callback can no
    // longer hold it.
    ~SdlStream() override {
        if (ringSlot_ < 0) {
            core_->DetachStream();
        } else {
            core_->DetachRing(ringSlot_);
        }
    }

    StreamShared* Shared() { return s_.get(); }

    uint32_t SizeBytes() const override { return s_->frames * BytesPerFrame(); }
    // The write position lies one period past the play position, as the next callback may take
    // that much. With 131072 stereo frames, a period of 1024 and play frame 131000, it is frame
    // 952, byte 3808.
    bool GetCurrentPosition(uint32_t* playByte, uint32_t* writeByte) override {
        const uint32_t play = s_->playFrame.load(std::memory_order_acquire);
        *playByte = play * BytesPerFrame();
        *writeByte = (play + core_->Period()) % s_->frames * BytesPerFrame();
        return true;
    }
    // Hands out staging memory, not the words being played, so nothing written is heard before
    // Unlock.
    bool Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) override {
        return RingRegions(staging_.data(), SizeBytes(), offset, bytes, regions);
    }
    // Publishes the written words to the ring the callback plays.
    void Unlock(const LockedRegions& regions) override {
        Publish(regions.first, regions.firstBytes);
        Publish(regions.second, regions.secondBytes);
    }
    bool Play(bool looping) override {
        // Set before the play flag, so that the callback does not start with the old loop setting.
        s_->looping.store(looping);
        s_->playing.store(true);
        return true;
    }
    bool Stop() override {
        s_->playing.store(false);
        return true;
    }
    // Rings are not resampled; the device's own rate is the one value accepted.
    bool SetFrequency(int32_t hz) override { return hz == core_->Rate(); }
    bool SetVolume(int32_t millibels) override {
        s_->gain.store(MillibelsToGain16(millibels), std::memory_order_relaxed);
        return true;
    }

private:
    uint32_t BytesPerFrame() const { return static_cast<uint32_t>(s_->channels) * 2; }
    void Publish(const uint8_t* from, uint32_t bytes) {
        if (from == nullptr) return;
        // Offsets count in words of 4 bytes, one stereo frame each, so a region has to start and
        // end on such a step; left-over bytes are not published.
        const size_t first = static_cast<size_t>(from - staging_.data()) / 4;
        for (size_t i = 0; i < bytes / 4; ++i) {
            uint32_t word;
            std::memcpy(&word, from + i * 4, 4);
            s_->words[first + i].store(word, std::memory_order_relaxed);
        }
    }

    std::shared_ptr<Core> core_;
    std::unique_ptr<StreamShared> s_;
    int ringSlot_;
    std::vector<uint8_t> staging_;  // what the owner wrote, the owner's thread only
};

class SdlBuffer final : public SoundBuffer {
public:
    SdlBuffer(std::shared_ptr<Core> core, std::unique_ptr<BufferShared> shared, int slot)
        : core_(std::move(core)), b_(std::move(shared)), slot_(slot) {}
    // Runs before b_ is released, so the callback has let go of the data by then.
    ~SdlBuffer() override { core_->DetachBuffer(slot_); }

    // Does not rewind: after a Stop the buffer goes on where it was, unless SetCurrentPosition
    // moved it.
    bool Play(bool looping) override {
        b_->looping.store(looping);
        b_->playing.store(true);
        return true;
    }
    bool Stop() override {
        b_->playing.store(false);
        return true;
    }
    bool SetVolume(int32_t millibels) override {
        b_->gain.store(MillibelsToGain16(millibels), std::memory_order_relaxed);
        return true;
    }
    bool SetCurrentPosition(uint32_t byte) override {
        const uint32_t frameBytes = static_cast<uint32_t>(b_->channels) * (b_->eightBit ? 1 : 2);
        // Rounds down to a whole frame: byte 4002 of 16-bit stereo is frame 1000. An offset past
        // the data is held at the end, where a looping buffer wraps to its start and another one
        // finishes.
        const uint32_t frame = std::min(byte / frameBytes, b_->frames);
        b_->position.store(uint64_t{frame} << 32);
        return true;
    }
    bool IsPlaying() const override { return b_->playing.load(); }

private:
    std::shared_ptr<Core> core_;
    std::unique_ptr<BufferShared> b_;
    int slot_;
};

class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override {
        // Handles may still hold the Core, so the device is closed here explicitly, before SDL's
        // audio part shuts down.
        core_->Close();
        if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(int32_t rate, int32_t channels, OutputCaps* caps) override {
        if (!audioStarted_) {
            RouteAlsaErrorsToLog();
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                LogLine("Sound: SDL audio start failed: %s\n", SDL_GetError());
                return false;
            }
            audioStarted_ = true;
        }
        SDL_AudioSpec got{};
        // The first opening lets SDL choose another rate. Asked for 44100 on a device that gives
        // 48000, it reports 48000 as the maximum and opens again at 44100; a lower rate is kept,
        // and streams must then be created with that one.
        if (!core_->Open(rate, channels, false, &got)) {
            LogLine("Sound: no audio device: %s\n", SDL_GetError());
            return false;
        }
        // The rate obtained stands for the device's maximum; a device that
        // offered more is opened again at the rate asked for.
        caps->maxRate = got.freq;
        const char* driver = SDL_GetCurrentAudioDriver();
        // SDL's "dummy" driver plays to no device.
        caps->emulated = driver != nullptr && std::strcmp(driver, "dummy") == 0;
        if (got.freq > rate && !core_->Open(rate, channels, true, &got)) return false;
        return true;
    }

    std::unique_ptr<AudioStream> CreateStream(int32_t rate, int32_t channels, uint32_t frames) override {
        // Streams are mixed frame by frame without conversion, so rate and channels must equal the
        // device's. Whole channel pairs are needed because a word holds two samples.
        if (rate != core_->Rate() || channels != core_->Channels() || (channels != 2 && channels != 4) ||
            frames == 0)
            return nullptr;
        auto shared = std::make_unique<StreamShared>();
        shared->frames = frames;
        shared->channels = channels;
        const size_t words = static_cast<size_t>(frames) * static_cast<size_t>(channels) / 2;
        shared->words = std::make_unique<std::atomic<uint32_t>[]>(words);
        for (size_t i = 0; i < words; ++i)
            shared->words[i].store(0, std::memory_order_relaxed);
        // One stream per device.
        if (!core_->AttachStream(shared.get())) return nullptr;
        return std::make_unique<SdlStream>(core_, std::move(shared));
    }

    std::unique_ptr<AudioStream> CreateMusicRing(int32_t rate, uint32_t frames) override {
        // The ring is stereo whatever the device has, so the rate alone must match.
        if (rate != core_->Rate() || frames == 0) return nullptr;
        auto shared = std::make_unique<StreamShared>();
        shared->frames = frames;
        shared->channels = 2;
        shared->words = std::make_unique<std::atomic<uint32_t>[]>(frames);
        for (size_t i = 0; i < frames; ++i)
            shared->words[i].store(0, std::memory_order_relaxed);
        const int slot = core_->AttachRing(shared.get());
        // All ring slots are taken; the block was never attached and is freed on return.
        if (slot < 0) return nullptr;
        return std::make_unique<SdlStream>(core_, std::move(shared), slot);
    }

    std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format,
                                              std::span<const uint8_t> data) override {
        const bool bitsOk = format.bitsPerSample == 8 || format.bitsPerSample == 16;
        if (format.formatTag != 1 || !bitsOk || (format.channels != 1 && format.channels != 2) ||
            format.samplesPerSecond == 0 || format.samplesPerSecond > 384000 ||
            format.blockAlign != format.channels * format.bitsPerSample / 8)
            return nullptr;
        // An incomplete last frame is dropped: 1003 bytes of 16-bit stereo give 250 frames, 1000
        // bytes.
        const uint32_t frames = static_cast<uint32_t>(data.size() / format.blockAlign);
        // The rate is 0 until a device has been opened, and the step below divides by it.
        if (frames == 0 || core_->Rate() <= 0) return nullptr;
        auto shared = std::make_unique<BufferShared>();
        shared->data.assign(data.begin(),
                            data.begin() + static_cast<std::ptrdiff_t>(size_t{frames} * format.blockAlign));
        shared->frames = frames;
        shared->channels = format.channels;
        shared->eightBit = format.bitsPerSample == 8;
        // A 22050 Hz sound on a 44100 Hz device gets 2147483648, half a frame, so each source
        // frame is played twice.
        shared->step = (uint64_t{format.samplesPerSecond} << 32) / static_cast<uint64_t>(core_->Rate());
        const int slot = core_->AttachBuffer(shared.get());
        if (slot < 0) return nullptr;
        return std::make_unique<SdlBuffer>(core_, std::move(shared), slot);
    }

private:
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
    bool audioStarted_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> CreateSdlAudioOutput() {
    return std::make_unique<SdlAudioOutput>();
}

}  // namespace bm
