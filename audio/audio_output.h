#pragma once
// The sound output layer: one output device, one looping stream buffer that
// the software mixer writes ahead of the play cursor, and stand-alone static
// buffers (HUD sounds, script clips, front-end sounds) that the device plays
// and mixes itself, each with its own volume.
//
// The SDL backend (audio/sdl) implements it on an SDL audio device; the fake
// output of the tests (tests/support/fake_audio_output.h) implements it with a
// play cursor that the test moves by hand.
//
// Besides the mixer's stream the device plays music rings: looping rings of
// 16-bit stereo frames at the stream's rate, into which a decoder writes
// ahead of the play cursor (the music thread, the video player's soundtrack).
// Each plays with its own volume beside the stream, on the front pair of a
// four-channel output.
//
// Threads: the stream is used by the main thread only. Stand-alone buffers
// may be created on any thread (script clips are made on their loader
// threads) and are played, stopped and released by their owners. A music
// ring may be created on any thread and is then used by that thread only
// (the music thread makes and feeds its own).

#include <cstdint>
#include <memory>
#include <span>

namespace bm {

// The code logged for a failed output call (the layer has no finer codes).
inline constexpr uint32_t kAudioFailureCode = 0x80004005u;

// Music rings that may exist at once on one output (the music and a video's
// soundtrack).
inline constexpr int kMusicRingSlots = 2;

// Levels in millibels: 0 is full level, -10000 silence.
inline constexpr int32_t kSilenceMillibels = -10000;

// A PCM format as WAV files describe it.
struct WaveFormat {
    uint16_t formatTag = 1;  // 1 = PCM
    uint16_t channels = 1;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 16;
};

// What the device offers, answered when it opens.
struct OutputCaps {
    int32_t maxRate = 0;    // highest stream rate in Hz
    bool emulated = false;  // no real device behind it, only an emulation
};

// The two byte ranges of a lock; the second is empty unless the range wraps
// past the end of the buffer.
struct LockedRegions {
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;
    uint32_t secondBytes = 0;
};

// The regions of the byte range [offset, offset + bytes) of a ring of `size`
// bytes at `ring`, the offset taken modulo the size: up to the ring's end,
// then on from its start. False (the regions untouched) for an empty ring or
// a range longer than the ring. What every stream's Lock hands out.
[[nodiscard]] bool RingRegions(uint8_t* ring, uint32_t size, uint32_t offset, uint32_t bytes,
                               LockedRegions* regions);

// The looping stream buffer: signed 16-bit interleaved frames.
class AudioStream {
public:
    virtual ~AudioStream() = default;

    virtual uint32_t SizeBytes() const = 0;
    // The play cursor (the next byte the device plays) and the write cursor
    // (the first byte that may safely be written), in bytes.
    [[nodiscard]] virtual bool GetCurrentPosition(uint32_t* playByte, uint32_t* writeByte) = 0;
    // Hands out the byte range [offset, offset + bytes) of the ring, wrapped
    // at its end; bytes at most SizeBytes(). Writes become audible at Unlock.
    [[nodiscard]] virtual bool Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) = 0;
    virtual void Unlock(const LockedRegions& regions) = 0;
    [[nodiscard]] virtual bool Play(bool looping) = 0;
    [[nodiscard]] virtual bool Stop() = 0;
    [[nodiscard]] virtual bool SetFrequency(int32_t hz) = 0;
    [[nodiscard]] virtual bool SetVolume(int32_t millibels) = 0;
};

// A stand-alone static buffer; it keeps its data from creation.
class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;

    // Plays from the current position; a buffer that is not looping stops at
    // its end and goes back to the start.
    [[nodiscard]] virtual bool Play(bool looping) = 0;
    // Stops and keeps the position.
    [[nodiscard]] virtual bool Stop() = 0;
    [[nodiscard]] virtual bool SetVolume(int32_t millibels) = 0;
    [[nodiscard]] virtual bool SetCurrentPosition(uint32_t byte) = 0;
    virtual bool IsPlaying() const = 0;
};

// The output device.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens the device for a stream of the given rate and channel count (2 or
    // 4); false when there is no device.
    [[nodiscard]] virtual bool Open(int32_t rate, int32_t channels, OutputCaps* caps) = 0;
    // The looping stream of frames 16-bit frames; null when it cannot be made.
    virtual std::unique_ptr<AudioStream> CreateStream(int32_t rate, int32_t channels, uint32_t frames) = 0;
    // A static buffer holding data in the given format; null when the format
    // cannot be played or the data is empty.
    virtual std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format,
                                                      std::span<const uint8_t> data) = 0;
    // A music ring of frames 16-bit stereo frames at the rate of the stream
    // (the rate the device was opened with), silent and stopped; null when
    // the rate differs, frames is 0 or kMusicRingSlots rings exist already.
    virtual std::unique_ptr<AudioStream> CreateMusicRing(int32_t rate, uint32_t frames) = 0;
    // The millisecond clock the mixer measures elapsed time with.
    virtual uint32_t Milliseconds();
};

// Linear gain of a level in millibels, in 1/65536 units (65536 at 0 mB and
// above, 0 at -10000 mB and below).
int32_t MillibelsToGain16(int32_t millibels);

}  // namespace bm
