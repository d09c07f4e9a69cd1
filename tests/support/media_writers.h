#pragma once
// Writers of compressed music and video files: ASF files with WMA v2 sound
// and WMV2 pictures, encoded in memory with FFmpeg's libraries. Tests,
// benchmarks and the data-pack tool make their clips here; every run makes
// the same bytes (bit-exact encoding).
//
//   std::vector<int16_t> pcm = TonePcm(0.5, 44100, 2, 440.0, 8000);
//   std::vector<uint8_t> wma = WriteWmaFile(pcm, 44100, 2);
//
//   VideoClip clip;  // 2 s of 320 x 240 at 25 frames per second
//   clip.fill = SolidFrames(0xFFC83228u);
//   std::vector<uint8_t> wmv = WriteWmvFile(clip);
//
// No GoogleTest here; an empty result means the encoder could not be made.

#include <cstdint>
#include <functional>
#include <vector>

namespace bm::test {

// Interleaved 16-bit frames of a sine tone (the same value on every channel).
std::vector<int16_t> TonePcm(double seconds, int32_t rate, int32_t channels, double hz, int16_t amplitude);

// An ASF file with one WMA v2 stream of the interleaved 16-bit frames (1 or 2
// channels, 8000 ... 48000 Hz). packetBytes sets the ASF data packet size
// (0: the muxer's 3200 bytes; small packets make small fixtures).
std::vector<uint8_t> WriteWmaFile(const std::vector<int16_t>& pcm, int32_t rate, int32_t channels,
                                  int32_t bitRate = 128000, int32_t packetBytes = 0);

// Fills frame number `frame` (0 first) of width x height pixels: argb holds
// width x height 0xAARRGGBB words, rows from the top.
using FrameFill = std::function<void(int32_t frame, uint32_t* argb, int32_t width, int32_t height)>;

// Every frame one colour; the left half `left`, the right half `right`.
FrameFill SolidFrames(uint32_t colour);
FrameFill SplitFrames(uint32_t left, uint32_t right);

struct VideoClip {
    int32_t width = 320;  // even
    int32_t height = 240;
    int32_t framesPerSecond = 25;
    double seconds = 2.0;
    FrameFill fill = SolidFrames(0xFF808080u);
    int32_t bitRate = 1000000;
    // A WMA v2 soundtrack of the clip's length (a quiet tone) when rate > 0.
    int32_t soundRate = 0;
    int32_t soundChannels = 2;
    // A stream with no video (sound only) when false.
    bool withPictures = true;
};

// An ASF file with a WMV2 stream (and the soundtrack, if asked for).
std::vector<uint8_t> WriteWmvFile(const VideoClip& clip);

}  // namespace bm::test
