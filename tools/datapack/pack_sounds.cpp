/*
 * Synthesises sounds, music and video from formulas, so that no recorded media is needed. The
 * sound functions fill a buffer of 16-bit samples and hand it to a WAV or WMA writer; the video
 * functions describe a clip and give the writer a fill callback that paints one frame from its
 * number. The noise starts from fixed seeds and no state is shared, so the calls may come in any
 * order.
 */
#include "tools/datapack/pack_sounds.h"

#include <algorithm>
#include <cmath>

#include "tests/support/media_writers.h"
#include "tests/support/wav_writer.h"

namespace bm::datapack {

std::vector<uint8_t> BurnerSound() {
    std::vector<int16_t> pcm(5512);
    uint32_t state = 7;
    for (int16_t& s : pcm) {
        // Unsigned overflow wraps modulo 2^32, which makes this a linear congruential generator.
        // Its lowest bits repeat after short periods, so bits 8 to 20 are taken: 0 to 8191, less
        // 4096, gives -4096 to 4095.
        state = state * 52137u + 1u;
        s = static_cast<int16_t>(static_cast<int32_t>((state >> 8) & 0x1FFF) - 0x1000);
    }
    return test::MonoWav16(pcm, 22050);
}

std::vector<uint8_t> WindSound() {
    // Noise through a slow low-pass whose strength swells and fades; the
    // swell has whole periods in the loop, so the loop joins without a click.
    constexpr int32_t kRate = 22050;
    constexpr int32_t kFrames = 2 * kRate;
    std::vector<int16_t> pcm(kFrames);
    uint32_t state = 11;
    double low = 0.0;
    for (int32_t i = 0; i < kFrames; ++i) {
        state = state * 52137u + 1u;
        const double white = static_cast<double>((state >> 8) & 0xFFFF) / 32768.0 - 1.0;
        // A one-pole low-pass: each sample moves low by 4 percent of its distance to the noise, so
        // fast changes shrink, slow ones stay, and low keeps within -1 and 1.
        low += 0.04 * (white - low);
        const double swell = 0.6 + 0.4 * std::sin(6.283185307179586 * i / kFrames);
        pcm[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::clamp(low * swell * 60000.0, -32000.0, 32000.0));
    }
    return test::MonoWav16(pcm, kRate);
}

std::vector<uint8_t> OpeningVideo() {
    test::VideoClip clip;
    clip.width = 640;
    clip.height = 360;
    clip.framesPerSecond = 25;
    clip.seconds = 2.5;
    clip.bitRate = 800000;
    clip.fill = [](int32_t frame, uint32_t* argb, int32_t width, int32_t height) {
        // The clip has about 62 frames: on the middle row the band's centre goes from -80 at frame
        // 0 to 720 at frame 62, which is 80 pixels, the half-width of the light, beyond either
        // edge.
        const int32_t band = frame * (width + 160) / 62 - 80;
        const uint32_t base = static_cast<uint32_t>(std::min(frame, 40)) * 2;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t d = std::abs(x - band + (y - height / 2) / 3);
                const uint32_t light = d < 80 ? static_cast<uint32_t>((80 - d) * 2) : 0;
                const uint32_t v = std::min<uint32_t>(base + light, 255);
                argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    0xFF000000u | (v << 16) | (std::min<uint32_t>(v + 12, 255) << 8) |
                    std::min<uint32_t>(v + 30, 255);
            }
        }
    };
    return test::WriteWmvFile(clip);
}

std::vector<uint8_t> SecondOpeningVideo() {
    test::VideoClip clip;
    clip.width = 640;
    clip.height = 360;
    clip.framesPerSecond = 25;
    clip.seconds = 2.0;
    clip.bitRate = 800000;
    clip.fill = [](int32_t frame, uint32_t* argb, int32_t width, int32_t height) {
        // Rings of amber light run out from the middle and fade; the plate
        // behind them darkens towards its edges.
        const double t = frame / 25.0;
        const double cx = width / 2.0;
        const double cy = height / 2.0;
        // Rises over the first half second and falls over the last: 0.5 at 0.25 s, 1 from 0.5 s to
        // 1.5 s.
        const double fade = std::min(1.0, std::min(t * 2.0, (2.0 - t) * 2.0));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const double r = std::hypot(x - cx, y - cy);
                const double ring = 0.5 + 0.5 * std::cos((r - t * 160.0) * 0.08);
                const double light = fade * (ring * ring * std::exp(-r / 260.0));
                const double plate = 24.0 * (1.0 - r / 420.0);
                const auto channel = [&](double weight) {
                    return static_cast<uint32_t>(std::clamp(plate + light * 230.0 * weight, 0.0, 255.0));
                };
                argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    0xFF000000u | (channel(1.0) << 16) | (channel(0.62) << 8) | channel(0.18);
            }
        }
    };
    return test::WriteWmvFile(clip);
}

std::vector<uint8_t> MainTheme() {
    constexpr int32_t kRate = 44100;
    constexpr double kBeat = 0.25;  // seconds per note
    constexpr double kTwoPi = 6.283185307179586;
    // Four bars of four chords (semitones above A 220 Hz), eight notes each.
    const int chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {-7, -3, 0}, {-5, -1, 2}};
    const size_t frames = static_cast<size_t>(16.0 * kRate);
    std::vector<double> left(frames, 0.0);
    std::vector<double> right(frames, 0.0);
    auto pluck = [&](double start, double hz, double level, double pan, double decay) {
        const auto first = static_cast<size_t>(start * kRate);
        // Stops at the end of the buffer: the last note starts at 15.75 s and gets 0.25 s instead
        // of 1.5. A start past frames would make the unsigned difference wrap.
        const size_t length = std::min(frames - first, static_cast<size_t>(1.5 * kRate));
        for (size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double v = level * std::exp(-t * decay) *
                             (std::sin(kTwoPi * hz * t) + 0.3 * std::sin(2.0 * kTwoPi * hz * t));
            left[first + i] += v * (1.0 - pan);
            right[first + i] += v * (1.0 + pan);
        }
    };
    for (int note = 0; note < 64; ++note) {
        const int* chord = chords[(note / 16) % 4];
        // Counts 0 1 2 3 4 3 2 1 in every eight notes. Steps 3 and 4 are the chord's first two
        // notes an octave up, so the first chord plays semitones 0 3 7 12 15 12 7 3.
        const int step = note % 8 < 4 ? note % 4 : 4 - note % 4;
        const int semitone = chord[step % 3] + 12 * (step / 3);
        pluck(note * kBeat, 220.0 * std::pow(2.0, semitone / 12.0), 3000.0, note % 2 ? 0.4 : -0.4, 4.0);
        if (note % 8 == 0) pluck(note * kBeat, 55.0 * std::pow(2.0, chord[0] / 12.0), 5000.0, 0.0, 1.2);
    }
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double fade = std::min(1.0, static_cast<double>(frames - i) / kRate);  // the last second fades
        // Overlapping notes add up, so the sum is clamped before the conversion, which would be
        // undefined outside the 16-bit range.
        pcm[i * 2] = static_cast<int16_t>(std::clamp(left[i] * fade, -32000.0, 32000.0));
        pcm[i * 2 + 1] = static_cast<int16_t>(std::clamp(right[i] * fade, -32000.0, 32000.0));
    }
    return test::WriteWmaFile(pcm, kRate, 2, 96000);
}

}  // namespace bm::datapack
