#pragma once
// FakeAudioOutput: the output of tests and benchmarks. Nothing plays; the
// stream's play cursor stands still until the test moves it, the write
// cursor runs a fixed lead ahead of it, every lock is logged, and the
// millisecond clock is the test's. The state lives in a FakeAudioDevice that
// the test keeps while the sound system owns the output.
//
// Single-threaded (tests only), except the music rings: the music thread
// makes and writes them while the test moves their play cursors, so each
// ring keeps its state under its own lock and the list of rings is guarded
// by musicMutex.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_output.h"
#include "platform/clock.h"

namespace bm {

struct FakeAudioDevice {
    // What Open answers.
    bool opens = true;
    int32_t maxRate = 48000;
    bool emulated = false;
    bool streamFails = false;
    int32_t openCalls = 0;

    // The stream.
    bool hasStream = false;
    int32_t streamRate = 0;
    int32_t streamChannels = 0;
    uint32_t streamFrames = 0;
    std::vector<uint8_t> ring;
    uint32_t playFrame = 0;    // the play cursor in frames
    uint32_t writeLead = 256;  // frames from the play to the write cursor
    bool playing = false;
    bool looping = false;
    int32_t frequency = 0;
    int32_t volume = 0;
    int32_t stopCalls = 0;
    bool lockFails = false;
    struct LockCall {
        uint32_t offset;
        uint32_t bytes;
    };
    std::vector<LockCall> locks;

    // The mixer's clock in milliseconds.
    uint32_t clock = 1;

    // Stand-alone buffers made on the device (kept after release).
    struct Buffer {
        WaveFormat format;
        std::vector<uint8_t> data;
        bool playing = false;
        bool looping = false;
        bool released = false;
        int32_t volume = 0;
        uint32_t position = 0;
    };
    std::vector<std::shared_ptr<Buffer>> buffers;

    // Music rings (16-bit stereo). A ring's play cursor stands still until
    // AdvanceMusic moves it, or, with realTime set when the ring was made,
    // runs with the device's music clock at the ring's rate while it plays.
    struct MusicRing {
        mutable std::mutex mutex;
        int32_t rate = 0;
        uint32_t frames = 0;
        std::vector<int16_t> pcm;  // frames x 2 values; freed when the ring is released
        uint32_t playFrame = 0;
        uint64_t framesPlayed = 0;  // in all, while playing
        bool playing = false;
        bool looping = false;
        bool released = false;
        bool realTime = false;
        Clock* clock = nullptr;   // of realTime rings
        double clockStart = 0.0;  // seconds, where the clock was last counted
        int32_t volume = 0;
        int32_t volumeCalls = 0;
        int32_t lockCalls = 0;

        // The cursor brought up to the clock (realTime rings); the
        // caller holds the lock.
        void Catch();
        void Advance(uint32_t by);  // the caller holds the lock
        // Copies of the state under the lock.
        uint32_t PlayFrame() const;
        uint64_t FramesPlayed() const;
        bool Playing() const;
        int32_t Volume() const;
        int16_t Value(uint32_t frame, int channel) const;
    };
    std::mutex musicMutex;                               // guards the fields below
    std::vector<std::shared_ptr<MusicRing>> musicRings;  // made on the device (kept after release)
    bool musicRingFails = false;
    bool musicRealTime = false;
    Clock* musicClock = &SystemClock();  // the clock of realTime rings
    // Moves the cursor of every playing ring on by frames.
    void AdvanceMusic(uint32_t frames);
    // The last ring made, or null.
    std::shared_ptr<MusicRing> LastMusicRing();
    int32_t MusicRingsMade();

    // Starvation: each stream frame is fresh from a lock of it until it is
    // played. While the stream plays, every frame played that was not fresh
    // is a starved frame (the device plays what the ring held from before),
    // and each run of them one starved stretch.
    std::vector<uint8_t> fresh;  // per stream frame
    uint64_t starvedFrames = 0;
    uint32_t starvedStretches = 0;
    bool starving = false;

    uint32_t BytesPerFrame() const { return static_cast<uint32_t>(streamChannels) * 2; }
    // Moves the play cursor on by frames, wrapping at the end of the ring.
    void Advance(uint32_t frames);
    // The 16-bit value of a channel of a stream frame (frame wraps).
    int16_t Sample(uint32_t frame, int channel) const;
};

class FakeAudioOutput final : public AudioOutput {
public:
    explicit FakeAudioOutput(std::shared_ptr<FakeAudioDevice> device) : device_(std::move(device)) {}

    bool Open(int32_t rate, int32_t channels, OutputCaps* caps) override;
    std::unique_ptr<AudioStream> CreateStream(int32_t rate, int32_t channels, uint32_t frames) override;
    std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format,
                                              std::span<const uint8_t> data) override;
    std::unique_ptr<AudioStream> CreateMusicRing(int32_t rate, uint32_t frames) override;
    uint32_t Milliseconds() override { return device_->clock; }

private:
    std::shared_ptr<FakeAudioDevice> device_;
};

}  // namespace bm
