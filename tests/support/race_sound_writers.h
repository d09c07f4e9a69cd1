#pragma once
// Synthesised race sounds: the tyres' skid and rolling noise per surface,
// the driving wind, a flat tyre's wobble and flapping, a damaged engine, the
// sound between two gears, the nitro's start, the sirens, the checkpoint
// beep, the timer's tick and beep, the event messages' five sounds, the
// collisions, a bird's call and the gun's cocking, shot and hit. Mono
// 16-bit WAV files at 22050 Hz; the looping ones join without a click (whole
// periods, or noise faded across its ends). Header-only, for the tests, the
// benchmarks and the data-pack tool.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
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

// A hit: a burst of noise through a low-pass of strength lowPass (0 ... 1)
// that dies away at noiseDecay per second, over up to three ringing partials
// (Hz, 0 for none) that die away at ringDecay per second, their level
// ringLevel against the noise; seconds long.
struct HitShape {
    uint32_t seed = 1;
    double seconds = 0.5;
    double lowPass = 0.3;
    double noiseDecay = 20.0;
    double partials[3] = {0.0, 0.0, 0.0};
    double ringLevel = 0.0;
    double ringDecay = 10.0;
    // A second, smaller burst this many seconds after the first (the parts
    // that follow a crash: debris, a rebound); 0 for none.
    double echoAt = 0.0;
    double level = 0.8;
};

inline std::vector<uint8_t> HitSound(const HitShape& shape) {
    using namespace race_sound_detail;
    const auto frames = static_cast<size_t>(shape.seconds * kRaceSoundRate);
    Noise noise(shape.seed);
    std::vector<double> out(frames);
    double low = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        low += shape.lowPass * (noise.Next() - low);
        // A few milliseconds of attack, so that the burst does not click.
        const double attack = std::min(1.0, t * 400.0);
        double burst = std::exp(-t * shape.noiseDecay);
        if (shape.echoAt > 0.0 && t >= shape.echoAt)
            burst += 0.45 * std::exp(-(t - shape.echoAt) * shape.noiseDecay);
        double ring = 0.0;
        for (int k = 0; k < 3; ++k) {
            if (shape.partials[k] > 0.0) ring += std::sin(kTwoPi * shape.partials[k] * t) / (1.0 + k);
        }
        // The last 20 ms fade out, so that the end does not click either.
        const double tail = std::min(1.0, (shape.seconds - t) * 50.0);
        out[i] = attack * tail * (low * burst + shape.ringLevel * ring * std::exp(-t * shape.ringDecay));
    }
    return Wav(out, shape.level);
}

// The collision sounds "Sounds\ko_*.wav" by name (without folder and
// extension): stone, glass and its crack, metal, dirt, car against car in
// three strengths, car against the ground, wood, a pylon and the barriers;
// low ("_l") are duller and longer than high ("_h"). Empty for any other
// name.
inline std::vector<uint8_t> CollisionSound(const std::string& name) {
    struct Named {
        const char* name;
        HitShape shape;
    };
    // seed, seconds, low-pass, noise decay, partials, ring level, ring decay, echo, level
    static const Named kSounds[] = {
        {"ko_stein_l", {201, 0.6, 0.06, 14.0, {85.0, 140.0, 0.0}, 0.5, 16.0, 0.0, 0.85}},
        {"ko_stein_h", {202, 0.35, 0.35, 28.0, {420.0, 690.0, 0.0}, 0.3, 30.0, 0.0, 0.8}},
        {"ko_glas", {203, 0.9, 0.9, 7.0, {2350.0, 3710.0, 5120.0}, 0.6, 5.0, 0.18, 0.7}},
        {"ko_glas_krak", {204, 0.2, 0.95, 45.0, {3100.0, 4700.0, 0.0}, 0.4, 40.0, 0.0, 0.7}},
        {"ko_metal_l", {205, 0.9, 0.12, 12.0, {180.0, 287.0, 431.0}, 0.7, 5.0, 0.0, 0.85}},
        {"ko_metal_h", {206, 0.6, 0.45, 22.0, {520.0, 830.0, 1240.0}, 0.6, 7.0, 0.0, 0.8}},
        {"ko_dirt_l", {207, 0.5, 0.04, 12.0, {60.0, 0.0, 0.0}, 0.3, 18.0, 0.0, 0.85}},
        {"ko_dirt_h", {208, 0.3, 0.15, 20.0, {0.0, 0.0, 0.0}, 0.0, 10.0, 0.0, 0.75}},
        {"ko_carcar_1_h", {209, 0.5, 0.4, 16.0, {610.0, 955.0, 0.0}, 0.35, 9.0, 0.0, 0.8}},
        {"ko_carcar_2_h", {210, 0.7, 0.45, 12.0, {540.0, 870.0, 1310.0}, 0.4, 8.0, 0.22, 0.85}},
        {"ko_carcar_3_h", {211, 1.0, 0.5, 9.0, {470.0, 760.0, 1190.0}, 0.45, 6.0, 0.3, 0.9}},
        {"ko_carcar_1_l", {212, 0.6, 0.1, 14.0, {120.0, 210.0, 0.0}, 0.4, 10.0, 0.0, 0.85}},
        {"ko_carcar_2_l", {213, 0.8, 0.12, 11.0, {105.0, 190.0, 310.0}, 0.45, 8.0, 0.25, 0.9}},
        {"ko_carcar_3_l", {214, 1.1, 0.14, 8.0, {95.0, 170.0, 280.0}, 0.5, 6.0, 0.35, 0.95}},
        {"ko_carterr_1_l", {215, 0.6, 0.05, 13.0, {70.0, 115.0, 0.0}, 0.45, 14.0, 0.0, 0.85}},
        {"ko_carterr_1_h", {216, 0.45, 0.3, 18.0, {330.0, 0.0, 0.0}, 0.25, 18.0, 0.0, 0.8}},
        {"ko_holz", {217, 0.4, 0.25, 30.0, {240.0, 510.0, 0.0}, 0.8, 28.0, 0.0, 0.8}},
        {"ko_pylon", {218, 0.35, 0.2, 35.0, {610.0, 0.0, 0.0}, 0.9, 22.0, 0.0, 0.7}},
        {"ko_barke1", {219, 0.9, 0.35, 14.0, {310.0, 505.0, 760.0}, 0.7, 4.5, 0.0, 0.85}},
        {"ko_barke2", {220, 0.8, 0.4, 16.0, {350.0, 560.0, 880.0}, 0.7, 5.0, 0.2, 0.85}},
    };
    for (const Named& n : kSounds) {
        if (name == n.name) return HitSound(n.shape);
    }
    return {};
}

// "Sounds\rd_platz.wav": a burst tyre flapping on the road, ten slaps a
// second, looped.
inline std::vector<uint8_t> FlatTyreSound() {
    using namespace race_sound_detail;
    const size_t frames = PeriodFrames(10.0, 1.0);
    const std::vector<double> hiss = NoiseLoop(231, frames, 0.6);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = std::fmod(static_cast<double>(i) / kRaceSoundRate, 0.1);
        out[i] = std::exp(-t * 45.0) * (hiss[i] + 0.6 * std::sin(kTwoPi * 95.0 * t));
    }
    return Wav(out, 0.6);
}

// "Sounds\fg_motor.wav": a damaged engine's knock and rattle, fifteen
// knocks a second, looped.
inline std::vector<uint8_t> EngineDamageSound() {
    using namespace race_sound_detail;
    const size_t frames = PeriodFrames(15.0, 1.0);
    const std::vector<double> rattle = NoiseLoop(241, frames, 0.7);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        const double knock = std::fmod(t, 1.0 / 15.0);
        out[i] = std::exp(-knock * 70.0) * (0.8 * std::sin(kTwoPi * 240.0 * knock) + 0.5 * rattle[i]) +
                 0.15 * rattle[i];
    }
    return Wav(out, 0.6);
}

// "Sounds\ticktick.wav": a clock's tick, a short bright click.
inline std::vector<uint8_t> TimerTickSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate / 20;
    Noise noise(251);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        out[i] = std::exp(-t * 140.0) * (std::sin(kTwoPi * 2100.0 * t) + 0.3 * noise.Next());
    }
    return Wav(out, 0.6);
}

// "Sounds\pieppiep.wav": two short beeps.
inline std::vector<uint8_t> TimerBeepSound() {
    using namespace race_sound_detail;
    const size_t frames = kRaceSoundRate * 35 / 100;
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        const double beep = t < 0.1 ? t : t - 0.2;
        const bool on = beep >= 0.0 && beep < 0.1;
        // Each beep rises and falls over 5 ms at its ends.
        const double edge = std::min({1.0, beep * 200.0, (0.1 - beep) * 200.0});
        out[i] = on ? std::sin(kTwoPi * 1000.0 * t) * edge : 0.0;
    }
    return Wav(out, 0.6);
}

// The event messages' sounds ("Sounds\msg_*.wav", named by the "Sounds"
// table of "stdstuff\event.lua"): a tone of hz gliding to hz * glide over
// seconds with an attack of 5 ms and an exponential decay; several tones
// may follow each other (start in seconds).
struct MessageTone {
    double start = 0.0;
    double seconds = 0.1;
    double hz = 880.0;
    double glide = 1.0;
    double decay = 20.0;
};
inline std::vector<uint8_t> MessageSound(const std::vector<MessageTone>& tones, double level) {
    using namespace race_sound_detail;
    double length = 0.0;
    for (const MessageTone& tone : tones)
        length = std::max(length, tone.start + tone.seconds);
    std::vector<double> out(static_cast<size_t>(length * kRaceSoundRate) + 1);
    for (const MessageTone& tone : tones) {
        double phase = 0.0;
        const auto first = static_cast<size_t>(tone.start * kRaceSoundRate);
        const auto frames = static_cast<size_t>(tone.seconds * kRaceSoundRate);
        for (size_t i = 0; i < frames && first + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRaceSoundRate;
            const double hz = tone.hz * std::pow(tone.glide, t / tone.seconds);
            phase += kTwoPi * hz / kRaceSoundRate;
            // 5 ms in, 5 ms out, so that no tone clicks.
            const double edge = std::min({1.0, t * 200.0, (tone.seconds - t) * 200.0});
            out[first + i] +=
                edge * std::exp(-t * tone.decay) * (std::sin(phase) + 0.25 * std::sin(2.0 * phase));
        }
    }
    return Wav(out, level);
}
// A message slides in: a short rising sweep.
inline std::vector<uint8_t> MessageBlendInSound() {
    return MessageSound({{0.0, 0.18, 520.0, 2.0, 8.0}}, 0.45);
}
// A message slides out: a short falling sweep.
inline std::vector<uint8_t> MessageBlendOutSound() {
    return MessageSound({{0.0, 0.16, 900.0, 0.55, 10.0}}, 0.35);
}
// A value counts up: a dry tick.
inline std::vector<uint8_t> MessageCountUpSound() {
    return MessageSound({{0.0, 0.03, 2400.0, 1.0, 120.0}}, 0.4);
}
// Success: a rising major third and fifth.
inline std::vector<uint8_t> MessageSuccessSound() {
    return MessageSound(
        {{0.0, 0.14, 660.0, 1.0, 6.0}, {0.1, 0.14, 831.0, 1.0, 6.0}, {0.2, 0.35, 988.0, 1.0, 5.0}}, 0.5);
}
// Failure: two falling low tones.
inline std::vector<uint8_t> MessageFailureSound() {
    return MessageSound({{0.0, 0.22, 330.0, 0.9, 4.0}, {0.2, 0.4, 247.0, 0.85, 4.0}}, 0.5);
}

// "Autos\<car>\Sirene.wav": a car's siren, two alternating tones of half a
// second each, looped.
inline std::vector<uint8_t> TwoToneSirenSound() {
    using namespace race_sound_detail;
    // Both tones hold whole periods in their half second, so each change
    // and the loop's join fall on a zero crossing.
    const double tones[2] = {440.0, 586.0};
    const size_t half = kRaceSoundRate / 2;
    std::vector<double> out(2 * half);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i % half) / kRaceSoundRate;
        const double hz = tones[i / half];
        out[i] = std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * 3.0 * hz * t);
    }
    return Wav(out, 0.5);
}

// "Motoren2\\m_*.wav", "Traffic\\TRmotoren\\*.wav": a looping engine-like tone: the firing frequency of four
// cylinders at the rpm with its harmonics, a slow throb and a little noise; a whole number of periods so that
// the loop joins.
inline std::vector<uint8_t> EngineToneSound(double rpm, double rough) {
    const double firing = rpm / 60.0 * 2.0;
    const auto periods = static_cast<size_t>(std::max(8.0, std::round(firing * 0.5)));
    const auto frames =
        static_cast<size_t>(std::round(static_cast<double>(periods) * kRaceSoundRate / firing));
    const double f = static_cast<double>(periods) * kRaceSoundRate / static_cast<double>(frames);
    std::vector<int16_t> pcm(frames);
    uint32_t noise = 12345;
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        noise = noise * 1103515245u + 12345u;
        const double n = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * rough;
        const double v = 0.5 * std::sin(twoPi * f * t) + 0.25 * std::sin(twoPi * 2.0 * f * t + 0.7) +
                         0.15 * std::sin(twoPi * 0.5 * f * t) + 0.1 * std::sin(twoPi * 3.0 * f * t + 1.9) + n;
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 12000.0));
    }
    return test::MonoWav16(pcm, kRaceSoundRate);
}

// A car's horn: a two-tone chord, looped by the race sound while the button is held.
inline std::vector<uint8_t> TwoToneHornSound() {
    const size_t frames = kRaceSoundRate / 2;
    std::vector<int16_t> pcm(frames);
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRaceSoundRate;
        const double v = std::sin(twoPi * 400.0 * t) + std::sin(twoPi * 500.0 * t);
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v * 0.4, -1.0, 1.0) * 12000.0));
    }
    return test::MonoWav16(pcm, kRaceSoundRate);
}

}  // namespace bm::test
