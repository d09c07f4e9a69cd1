#pragma once
// The decoders of music and video. They live in a module of their own
// ("libbm_media.so" next to the executable, built from audio/media), so that
// the decoding library and its codecs are loaded when the first track or
// video opens, not when the program starts. This header is all that the
// module and the sound library share; the module is loaded by
// MediaDecoders() and never unloaded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace bm {

enum class DecodeResult { Data, End, Error };

namespace media {

// Raised whenever a class below changes: a module of another version is not
// used.
inline constexpr int32_t kMediaInterfaceVersion = 1;
// The module's file name and the name of its one entry point.
inline constexpr char kMediaModuleName[] = "libbm_media.so";
inline constexpr char kMediaEntryName[] = "BmMediaDecoders";

// The most packets read in a row that give the decoder nothing before a
// reader gives up on a file (a damaged stream never makes a reader spin).
inline constexpr int32_t kMaxIdlePackets = 65536;

// Decoded sound as signed 16-bit interleaved stereo at one rate, queued
// until taken (4 bytes a frame).
class SoundQueue {
public:
    virtual size_t QueuedFrames() const = 0;
    // Takes up to maxFrames frames into out; the frames taken.
    virtual size_t Take(uint8_t* out, size_t maxFrames) = 0;
    // Drops up to `frames` queued frames; the frames dropped.
    virtual size_t Drop(size_t frames) = 0;
    virtual int32_t OutputRate() const = 0;

protected:
    virtual ~SoundQueue() = default;
};

// A sound file (WMA v1, v2 or Pro in an ASF file) decoded into 16-bit stereo
// at a chosen rate. One thread at a time.
class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    // Decodes up to `capacity` bytes (whole frames) into out. Data: *bytes
    // is above 0. End: the stream is over (nothing written). Error: the file
    // is damaged where it was read.
    [[nodiscard]] virtual DecodeResult Read(uint8_t* out, uint32_t capacity, uint32_t* bytes) = 0;
    virtual int32_t OutputRate() const = 0;
};

// A video file (WMV1, WMV2, WMV3 or VC-1 in an ASF file, with or without a
// WMA soundtrack): decoded pictures queued in presentation order, decoded
// sound queued for the soundtrack. Times are seconds on the video's clock
// (0 at the earlier of the first picture and the first sound once
// StartClockAtFirstData ran). One thread at a time.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // The decoded soundtrack; null without one (or after DropSound).
    virtual SoundQueue* Sound() = 0;
    // Sound is decoded no more (it cannot be played).
    virtual void DropSound() = 0;
    virtual bool Failed() const = 0;
    // Nothing more will be decoded.
    virtual bool Finished() const = 0;
    // The file gave no picture in too many packets in a row, and decoding
    // stopped there.
    virtual bool Stalled() const = 0;
    // Reads and decodes until a picture is queued and, with sound, half a
    // second of sound is (or nothing more comes); at most `pictures`
    // pictures are queued. False when decoding failed.
    [[nodiscard]] virtual bool Decode(size_t pictures) = 0;
    virtual void StartClockAtFirstData() = 0;
    // Where the first decoded sound sample lies on the clock.
    virtual bool SoundStartKnown() const = 0;
    virtual double SoundStart() const = 0;
    virtual size_t PictureCount() const = 0;
    // The presentation time of a queued picture, and how long the first
    // one shows.
    virtual double PictureTime(size_t index) const = 0;
    virtual double FirstPictureDuration() const = 0;
    virtual void PopPicture() = 0;
    // The first queued picture scaled to width x height 32-bit BGRA rows of
    // `pitch` bytes at `bgra`; false when it cannot be converted.
    [[nodiscard]] virtual bool ConvertFirstPicture(uint8_t* bgra, int32_t pitch, int32_t width,
                                                   int32_t height) = 0;
};

// What the module hands out.
class Decoders {
public:
    // Null when the file cannot be read, holds no sound stream or its codec
    // is not one of the WMA codecs.
    virtual std::unique_ptr<SoundDecoder> OpenSound(const std::string& nativePath, int32_t outputRate) = 0;
    // Null when the file cannot be read, holds no picture stream of the
    // video codecs or its pictures are larger than `maxEdge`. Without
    // `wantSound` (or without a soundtrack) no sound is decoded.
    virtual std::unique_ptr<VideoDecoder> OpenVideo(const std::string& nativePath, int32_t maxEdge,
                                                    bool wantSound, int32_t soundRate) = 0;

protected:
    virtual ~Decoders() = default;
};

// The module of `folder`: null when it is missing, cannot be loaded or is of
// another interface version than `version`; `why` then says what failed.
Decoders* LoadMediaModule(const std::string& folder, int32_t version, std::string& why);

// The decoders of the module next to the executable, loaded at the first
// call (from any thread); null without them, which the log says once
// ("no video or music").
Decoders* MediaDecoders();

}  // namespace media
}  // namespace bm

// The module's entry point: its decoders when `version` is its own, else
// null.
extern "C" bm::media::Decoders* BmMediaDecoders(int32_t version);
