#pragma once
// Synthesised race sounds: the tyres' skid and rolling noise per surface,
// the driving wind, a flat tyre's wobble, the sound between two gears, the
// nitro's start, the siren, the checkpoint beep, a bird's call and the gun's
// cocking, shot and hit. Mono
// 16-bit WAV files at 22050 Hz; the looping ones join without a click (whole
// periods, or noise faded across its ends). Header-only, for the tests, the
// benchmarks and the data-pack tool.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/wav_writer.h"

namespace bm::test {

inline constexpr uint32_t kRaceSoundRate = 22050;

namespace race_sound_detail {

inline constexpr double kTwoPi = 6.283185307179586;

// Noise in -1 ... 1 of a seed.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double Next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<double>((state_ >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }

private:
    uint32_t state_;
};

// A loop of noise through a one-pole low-pass of strength a (0 ... 1), its
// last tenth cross-faded into its start.
inline std::vector<double> NoiseLoop(uint32_t seed, size_t frames, double a) {
    Noise noise(seed);
    const size_t fade = frames / 10;
    std::vector<double> raw(frames + fade);
    double low = 0.0;
    for (double& v : raw) {
        low += a * (noise.Next() - low);
        v = low;
    }
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        out[i] = raw[i];
        if (i < fade) {
            const double t = static_cast<double>(i) / static_cast<double>(fade);
            out[i] = raw[i] * t + raw[frames + i] * (1.0 - t);
        }
    }
    return out;
}

inline std::vector<uint8_t> Wav(const std::vector<double>& signal, double level) {
    double peak = 1e-9;
    for (const double v : signal)
        peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> pcm(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(signal[i] / peak * level * 32000.0));
    return MonoWav16(pcm, kRaceSoundRate);
}

// Seconds as whole periods of hz.
inline size_t PeriodFrames(double hz, double seconds) {
    const double periods = std::max(1.0, std::round(hz * seconds));
    return static_cast<size_t>(std::round(periods * kRaceSoundRate / hz));
}

}  // namespace race_sound_detail

// "Sounds\rb_*.wav": a tyre skidding on surface class 0 (a squeal), 1
// (grass: a soft hiss) or 2 (gravel: a crackle), looped.
inline std::vector<uint8_t> SkidSound(int32_t surface) {
    using namespace race_sound_detail;
    if (surface == 0) {
        // A squeal of 1100 Hz warbling 12 times a second, with a little hiss.
        const size_t frames = PeriodFrames(12.0, 1.0);
        const std::vector<double> hiss = NoiseLoop(21, frames, 0.5);
        std::vector<double> out(frames);
        double phase = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRaceSoundRate;
            phase += kTwoPi * (1100.0 + 60.0 * std::sin(kTwoPi * 12.0 * t)) / kRaceSoundRate;
            out[i] = std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.2 * hiss[i];
        }
        // One second holds whole periods of the warble and of the tone: the
        // loop joins.
        return Wav(out, 0.6);
    }
    std::vector<double> out = NoiseLoop(surface == 1 ? 31u : 41u, kRaceSoundRate, surface == 1 ? 0.15 : 0.9);
    if (surface == 2) {
        Noise pops(43);
        for (double& v : out)
            v *= 0.4 + (pops.Next() > 0.9 ? 1.5 : 0.0);
    }
    return Wav(out, 0.5);
}

// "Sounds\ru_*.wav": tyres rolling on surface class 0, 1 or 2: low noise,
// rougher on grass and gravel, looped.
inline std::vector<uint8_t> RollSound(int32_t surface) {
    using namespace race_sound_detail;
    const double strength = surface == 0 ? 0.02 : surface == 1 ? 0.05 : 0.12;
    return Wav(NoiseLoop(51u + static_cast<uint32_t>(surface), kRaceSoundRate, strength), 0.5);
}

// "Sounds\fa_wind.wav": the rush of the air, looped.
inline std::vector<uint8_t> DrivingWindSound() {
    using namespace race_sound_detail;
    return Wav(NoiseLoop(61, 2 * kRaceSoundRate, 0.08), 0.5);
}

// "Sounds\rd_eier.wav": a flat tyre's thump, eight a second, looped.
inline std::vector<uint8_t> WobbleSound() {
    using namespace race_sound_detail;
    const size_t frames = PeriodFrames(8.0, 1.0);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = std::fmod(static_cast<double>(i) / kRaceSoundRate, 0.125);
        out[i] = std::exp(-t * 60.0) * std::sin(kTwoPi * 70.0 * t);
    }
    return Wav(out, 0.6);
}

// "Sounds\ge_ausf.wav": the gearbox's whine between two gears.
inline std::vector<uint8_t> GearWhineSound() {
    using namespace race_sound_detail;
    const size_t frames = PeriodFrames(600.0, 0.25);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        out[i] = std::sin(kTwoPi * 600.0 * t) + 0.4 * std::sin(kTwoPi * 1200.0 * t);
    }
    return Wav(out, 0.4);
}

// "Sounds\nb_einse.wav": the nitro's hissing start, rising then fading.
inline std::vector<uint8_t> NitroSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate;
    Noise noise(71);
    std::vector<double> out(frames);
    double low = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        low += (0.1 + 0.5 * t) * (noise.Next() - low);
        out[i] = low * std::min(1.0, t * 20.0) * std::exp(-t * 2.5);
    }
    return Wav(out, 0.7);
}

// "Sounds\Sirene.wav": a siren's rise and fall, one second.
inline std::vector<uint8_t> SirenSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate;
    std::vector<double> out(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        phase += kTwoPi * (750.0 + 250.0 * std::sin(kTwoPi * t - kTwoPi / 4.0)) / kRaceSoundRate;
        out[i] = std::sin(phase) + 0.25 * std::sin(3.0 * phase);
    }
    return Wav(out, 0.5);
}

// "Sounds\waypoint.wav": a short two-note beep.
inline std::vector<uint8_t> WaypointSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate * 3 / 10;
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        const double hz = t < 0.12 ? 880.0 : 1320.0;
        out[i] = std::sin(kTwoPi * hz * t) * std::min(1.0, (0.3 - t) * 40.0);
    }
    return Wav(out, 0.6);
}

// "Sounds\Vogel.wav": a bird's call of three chirps.
inline std::vector<uint8_t> BirdSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate * 6 / 10;
    std::vector<double> out(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        const double c = std::fmod(t, 0.2);
        phase += kTwoPi * (3200.0 + 9000.0 * c) / kRaceSoundRate;
        out[i] = c < 0.12 ? std::sin(phase) * std::sin(kTwoPi * c / 0.24) : 0.0;
    }
    return Wav(out, 0.5);
}

// "Sounds\gun_load.wav": the gun cocked: two short metallic clicks.
inline std::vector<uint8_t> GunLoadSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate * 3 / 10;
    Noise noise(81);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        const double click = t < 0.15 ? t : t - 0.15;
        out[i] = std::exp(-click * 120.0) * (std::sin(kTwoPi * 2400.0 * click) + 0.5 * noise.Next());
    }
    return Wav(out, 0.6);
}

// "Sounds\gun_shoot.wav": a shot: a noise burst over a falling thud.
inline std::vector<uint8_t> GunShootSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate / 4;
    Noise noise(91);
    std::vector<double> out(frames);
    double low = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        low += 0.3 * (noise.Next() - low);
        out[i] = std::exp(-t * 30.0) * (low + 0.8 * std::sin(kTwoPi * (120.0 - 200.0 * t) * t));
    }
    return Wav(out, 0.9);
}

// "Sounds\gun_hit.wav": a hit: a bright, short crack.
inline std::vector<uint8_t> GunHitSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate / 8;
    Noise noise(101);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        out[i] = std::exp(-t * 60.0) * (noise.Next() + 0.6 * std::sin(kTwoPi * 900.0 * t));
    }
    return Wav(out, 0.7);
}

}  // namespace bm::test
