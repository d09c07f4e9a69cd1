#pragma once
// FakeAudioOutput: the output of tests and benchmarks. Nothing plays; the
// stream's play cursor stands still until the test moves it, the write
// cursor runs a fixed lead ahead of it, every lock is logged, and the
// millisecond clock is the test's. The state lives in a FakeAudioDevice that
// the test keeps while the sound system owns the output.
//
// Single-threaded (tests only).

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_output.h"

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

    uint32_t BytesPerFrame() const { return static_cast<uint32_t>(streamChannels) * 2; }
    // Moves the play cursor on by frames, wrapping at the end of the ring.
    void Advance(uint32_t frames) { playFrame = (playFrame + frames) % streamFrames; }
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
    uint32_t Milliseconds() override { return device_->clock; }

private:
    std::shared_ptr<FakeAudioDevice> device_;
};

}  // namespace bm
