// The software mixer: once per frame it computes the gains, delays and steps
// of the changed voices and mixes every audible voice into the stream buffer,
// as many frames as the device played since the previous mix, placed
// mix-ahead + largest cursor gap frames after the previous play cursor; after
// a slow frame (more than kMixFrames frames played) the queue grows at once
// to hold a frame as long, and shrinks back while frames are short.
//
// Fixed point: positions, steps and delays have 12 fraction bits, gains are
// 4096 at unity, a 16-bit sample at unity adds sample x 4096 to its
// accumulator. Accumulators are 64-bit, so any number of loud voices sums
// without overflow before the output is clipped to 16 bits.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound_internal.h"
#include "audio/sound_settings.h"
#include "platform/vec3.h"

namespace bm {

using sound_detail::TruncToInt32;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kMaxDelay = 9.03168e8f;       // 5 s of 44.1 kHz in delay units
constexpr float kDelayPerMetre = 11.906977f;  // 4096 / 344: sound travels 344 m/s
constexpr int32_t kAudibleFloor = 12;
constexpr int32_t kMaxMixAhead = 8192;
constexpr int32_t kEchoMax = 134213632;
constexpr int32_t kEchoMin = -134217728;
// The lowest play position a one-shot 3D voice runs down to (a negative
// pitch); every read there is clamped to the first frame anyway.
constexpr int64_t kPositionFloor = -(int64_t{1} << 40);

constexpr float kQuadAzimuth[4] = {1.75f, 0.25f, 1.25f, 0.75f};
constexpr float kStereoAzimuth[2] = {1.5f, 0.5f};

float ClampUnit(float v) {
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

int32_t TruncDelay(float v) {
    return TruncToInt32(std::clamp(v, -kMaxDelay, kMaxDelay));
}

bool AllBelowFloor(const SoundVoice& v, int pairs) {
    for (int k = 0; k < pairs; ++k) {
        if (v.gainTarget[k] >= kAudibleFloor || v.gainCurrent[k] >= kAudibleFloor) return false;
    }
    return true;
}

// ---- Reads -------------------------------------------------------------------

template <typename S>
struct Pcm;

template <>
struct Pcm<int16_t> {
    static int32_t Nearest(const int16_t* s, int64_t pos) { return s[pos >> 12]; }
    static int32_t Interpolated(const int16_t* s, int64_t pos) {
        const int64_t i = pos >> 12;
        const int32_t f = static_cast<int32_t>(pos & 4095);
        const int32_t a = s[i];
        return ((s[i + 1] - a) * f + a * 4096) >> 12;
    }
};

template <>
struct Pcm<int8_t> {
    static int32_t Nearest(const int8_t* s, int64_t pos) { return s[pos >> 12] * 256; }
    static int32_t Interpolated(const int8_t* s, int64_t pos) {
        const int64_t i = pos >> 12;
        const int32_t f = static_cast<int32_t>(pos & 4095);
        const int32_t a = s[i];
        return ((s[i + 1] - a) * f + a * 4096) >> 4;
    }
};

// A looping position brought into 0..len-1.
inline int64_t Wrap(int64_t pos, int64_t len) {
    if (pos >= len) {
        pos -= len;
        if (pos >= len) pos %= len;
    } else if (pos < 0) {
        pos += len;
        if (pos < 0) {
            pos %= len;
            if (pos < 0) pos += len;
        }
    }
    return pos;
}

// A one-shot position of kinds 0 and 1: held at either end, which ends the
// voice.
inline int64_t Hold(int64_t pos, int64_t len, bool& ended) {
    if (pos < 0) {
        ended = true;
        return 0;
    }
    if (pos >= len) {
        ended = true;
        return len - 1;
    }
    return pos;
}

// ---- Per-kind mixing of one voice over n frames; true when the voice ends ----

// Kind 0: nearest read at unity on every channel, the step unramped.
template <int C, typename S, bool Loop>
bool MixUnity(SoundVoice& v, int64_t* acc, int32_t n) {
    const S* s = static_cast<const S*>(v.data);
    const int64_t len = int64_t{v.frames} * 4096;
    const int64_t step = v.stepCurrent;
    int64_t pos = v.position;
    bool ended = false;
    for (int32_t j = 0; j < n; ++j) {
        pos += step;
        pos = Loop ? Wrap(pos, len) : Hold(pos, len, ended);
        const int64_t value = int64_t{Pcm<S>::Nearest(s, pos)} * 4096;
        for (int k = 0; k < C; ++k)
            acc[j * C + k] += value;
    }
    v.position = pos;
    return ended;
}

// Kind 1: interpolated read (nearest for a loop at exactly unity step),
// gains and step ramped across the block.
template <int C, typename S, bool Loop, bool Nearest>
bool MixPreset(SoundVoice& v, int64_t* acc, int32_t n) {
    const S* s = static_cast<const S*>(v.data);
    const int64_t len = int64_t{v.frames} * 4096;
    int64_t gain[C];
    int64_t gainStep[C];
    for (int k = 0; k < C; ++k) {
        gain[k] = v.gainCurrent[k];
        gainStep[k] = (int64_t{v.gainTarget[k]} - v.gainCurrent[k]) / n;
    }
    int64_t step = v.stepCurrent;
    const int64_t stepStep = (int64_t{v.stepTarget} - v.stepCurrent) / n;
    int64_t pos = v.position;
    bool ended = false;
    for (int32_t j = 0; j < n; ++j) {
        pos += step;
        pos = Loop ? Wrap(pos, len) : Hold(pos, len, ended);
        const int64_t value = Nearest ? Pcm<S>::Nearest(s, pos) : Pcm<S>::Interpolated(s, pos);
        for (int k = 0; k < C; ++k) {
            acc[j * C + k] += gain[k] * value;
            gain[k] += gainStep[k];
        }
        step += stepStep;
    }
    v.position = pos;
    return ended;
}

// Kind 2, one-shot: one delayed read per ear or speaker; a channel whose read
// reached the end is held at the last frame and counts as finished.
template <int C, typename S>
bool Mix3DOneShot(SoundVoice& v, int64_t* acc, int32_t n) {
    const S* s = static_cast<const S*>(v.data);
    const int64_t len = int64_t{v.frames} * 4096;
    int64_t gain[C];
    int64_t gainStep[C];
    int64_t delay[C];
    int64_t delayStep[C];
    bool finished[C];
    for (int k = 0; k < C; ++k) {
        gain[k] = v.gainCurrent[k];
        gainStep[k] = (int64_t{v.gainTarget[k]} - v.gainCurrent[k]) / n;
        delay[k] = v.delayCurrent[k];
        delayStep[k] = (int64_t{v.delayTarget[k]} - v.delayCurrent[k]) / n;
        finished[k] = false;
    }
    int64_t step = v.stepCurrent;
    const int64_t stepStep = (int64_t{v.stepTarget} - v.stepCurrent) / n;
    int64_t pos = v.position;
    for (int32_t j = 0; j < n; ++j) {
        pos += step;
        if (pos < kPositionFloor) pos = kPositionFloor;
        for (int k = 0; k < C; ++k) {
            int64_t read = pos - delay[k];
            if (read < 0) read = 0;
            if (read >= len) {
                read = len - 1;
                finished[k] = true;
            }
            acc[j * C + k] += gain[k] * Pcm<S>::Interpolated(s, read);
            gain[k] += gainStep[k];
            delay[k] += delayStep[k];
        }
        step += stepStep;
    }
    v.position = pos;
    for (int k = 0; k < C; ++k) {
        if (!finished[k]) return false;
    }
    return true;
}

// Kind 2, looping: delayed reads wrapped into the loop, ramps with extra
// precision (gains 16.16, delays 32.32, the step with 24 fraction bits).
template <int C, typename S>
bool Mix3DLoop(SoundVoice& v, int64_t* acc, int32_t n) {
    const S* s = static_cast<const S*>(v.data);
    const int64_t len = int64_t{v.frames} * 4096;
    constexpr int64_t kOne32 = int64_t{1} << 32;
    int64_t gain[C];
    int64_t gainStep[C];
    int64_t delay[C];
    int64_t delayStep[C];
    for (int k = 0; k < C; ++k) {
        gain[k] = int64_t{v.gainCurrent[k]} * 65536 + 32768;
        gainStep[k] = (int64_t{v.gainTarget[k]} - v.gainCurrent[k]) * 65536 / n;
        delay[k] = int64_t{v.delayCurrent[k]} * kOne32 + (kOne32 >> 1);
        delayStep[k] = (int64_t{v.delayTarget[k]} - v.delayCurrent[k]) * kOne32 / n;
    }
    int64_t step = int64_t{v.stepCurrent} * 4096 + 2048;
    const int64_t stepStep = (int64_t{v.stepTarget} - v.stepCurrent) * 4096 / n;
    int64_t pos = v.position;
    for (int32_t j = 0; j < n; ++j) {
        pos = Wrap(pos + (step >> 12), len);
        for (int k = 0; k < C; ++k) {
            const int64_t read = Wrap(pos - (delay[k] >> 32), len);
            acc[j * C + k] += (gain[k] >> 16) * Pcm<S>::Interpolated(s, read);
            gain[k] += gainStep[k];
            delay[k] += delayStep[k];
        }
        step += stepStep;
    }
    v.position = pos;
    return false;
}

template <int C, typename S>
bool MixVoiceAs(SoundVoice& v, int64_t* acc, int32_t n) {
    switch (v.kind) {
        case kVoiceUnity:
            return v.loop != 0 ? MixUnity<C, S, true>(v, acc, n) : MixUnity<C, S, false>(v, acc, n);
        case kVoicePreset:
            if (v.loop == 0) return MixPreset<C, S, false, false>(v, acc, n);
            return v.stepCurrent == 4096 ? MixPreset<C, S, true, true>(v, acc, n)
                                         : MixPreset<C, S, true, false>(v, acc, n);
        case kVoice3D:
            return v.loop != 0 ? Mix3DLoop<C, S>(v, acc, n) : Mix3DOneShot<C, S>(v, acc, n);
        default:
            return false;
    }
}

template <int C>
void MixVoice(SoundVoice& v, int64_t* acc, int32_t n) {
    if (v.frames <= 0) return;
    const bool ended = v.eightBit != 0 ? MixVoiceAs<C, int8_t>(v, acc, n) : MixVoiceAs<C, int16_t>(v, acc, n);
    if (ended) v.active = 0;
}

// ---- Output ------------------------------------------------------------------

int16_t Clip16(int64_t accumulator) {
    const int64_t v = accumulator >> 12;
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Writes frames from the accumulators into out, through the echo while it
// runs.
template <int C>
void WriteFrames(SoundState& s, const int64_t* acc, uint8_t* out, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) {
        int64_t ch[C];
        for (int k = 0; k < C; ++k)
            ch[k] = acc[f * C + k];
        if (s.echoLevel > 0) {
            const int32_t i = s.echoIndex;
            const int64_t a = s.echoRing[(i + kEchoFrames - 5000) & (kEchoFrames - 1)] >> 4;
            const int64_t b = s.echoRing[(i + kEchoFrames - 7000) & (kEchoFrames - 1)] >> 4;
            int64_t fed;
            if constexpr (C == 2) {
                ch[0] += -6 * a - 7 * b;
                ch[1] += -4 * a - 8 * b;
                fed = (ch[0] + ch[1]) >> 1;
            } else {
                ch[0] += -6 * a - 8 * b;
                ch[1] += -5 * a - 7 * b;
                ch[2] += -8 * a - 5 * b;
                ch[3] += -9 * a - 6 * b;
                fed = (ch[0] + ch[1] + ch[2] + ch[3]) >> 2;
            }
            s.echoRing[i] =
                s.hallEffect ? static_cast<int32_t>(std::clamp<int64_t>(fed, kEchoMin, kEchoMax)) : 0;
            s.echoIndex = (i + 1) & (kEchoFrames - 1);
        }
        int16_t pcm[C];
        for (int k = 0; k < C; ++k)
            pcm[k] = Clip16(ch[k]);
        std::memcpy(out + f * C * 2, pcm, sizeof pcm);
    }
}

// Every active voice's currents take their targets, so that each change is
// ramped across exactly one block.
void SettleCurrents(SoundState& s) {
    for (SoundVoice& v : s.voices) {
        if (v.active == 0) continue;
        v.stepCurrent = v.stepTarget;
        v.columnCurrent = v.columnTarget;
        for (int k = 0; k < 4; ++k) {
            v.gainCurrent[k] = v.gainTarget[k];
            v.delayCurrent[k] = v.delayTarget[k];
        }
    }
}

template <int C>
int32_t MixBlock() {
    SoundState& s = SoundSystem::State();
    if (!s.enabled || s.stream == nullptr || s.mixBuffer == nullptr) return 0;
    constexpr int32_t bpf = C * 2;
    constexpr int shift = C == 2 ? 2 : 3;
    const int64_t ringBytes = int64_t{kStreamFrames} * bpf;

    // 1. A restarted stream starts every voice at its delays.
    if (s.streamRestarted) {
        s.streamRestarted = false;
        for (SoundVoice& v : s.voices) {
            if (v.active == 0) continue;
            for (int k = 0; k < 4; ++k)
                v.delayCurrent[k] = v.delayTarget[k];
        }
    }
    // 2. The largest distance from the play to the write cursor.
    s.mixedVoices = 0;
    uint32_t play = 0;
    uint32_t write = 0;
    // Without the cursors nothing can be placed: no mix this time.
    if (!s.stream->GetCurrentPosition(&play, &write)) return 0;
    int32_t gap = static_cast<int32_t>(write - play) >> shift;
    if (gap < 0) gap += kStreamFrames;
    if (gap > s.largestGap) s.largestGap = std::min(gap + 32, kMixFrames);

    // 3-4. The frames played since the previous mix.
    const int32_t playFrames = static_cast<int32_t>(play / bpf);
    int32_t n = 0;
    if (s.lastPlayCursor < 0) {
        // The first mix only takes the cursor; the first block goes where
        // the mix-ahead puts it.
        s.queuedAhead = s.mixAhead + s.largestGap;
    } else {
        n = playFrames - s.lastPlayCursor;
        if (n < 0) n += kStreamFrames;
        if (n <= 0) {
            s.lastPlayCursor = playFrames;
            return 0;
        }

        // How far ahead this block ends. Frames up to kMixFrames long are
        // covered by the mix-ahead, which adapts slowly; a longer (slow)
        // frame is kept queued ahead at once, with a quarter to spare, so
        // that a frame rate of a few frames a second does not starve the
        // output. The slow frames' share fades while frames are short again,
        // by a quarter of the frames played, which brings the latency back.
        if (n > kMixFrames) {
            s.slowFrames = std::max(s.slowFrames, n);
        } else {
            s.slowFrames = std::max(0, s.slowFrames - n / 4);
        }
        int32_t wanted = s.mixAhead + s.largestGap;
        if (s.slowFrames > 0)
            wanted = std::max(wanted, s.slowFrames + s.slowFrames / 4 + s.largestGap + s.outputRate / 50);
        wanted = std::min(wanted, kStreamFrames - kMixFrames);
        // The block starts where the previous one ended, so that nothing
        // between them is left unwritten: it is longer than the frames
        // played by what the queue grows, shorter (by at most half) by what
        // it shrinks.
        int32_t frames = n;
        if (wanted >= s.queuedAhead) {
            frames = n + (wanted - s.queuedAhead);
        } else {
            frames = n - std::min(s.queuedAhead - wanted, n / 2);
        }
        frames = std::min(frames, kStreamFrames - 1);
        const int32_t queuedBefore = s.queuedAhead;
        s.queuedAhead = queuedBefore + frames - n;

        // 5. Mix them.
        int64_t* acc = s.mixBuffer.get();
        std::fill_n(acc, static_cast<size_t>(frames) * C, int64_t{0});
        for (SoundVoice& v : s.voices) {
            if (v.active != 1 || v.silent != 0 || v.data == nullptr) continue;
            MixVoice<C>(v, acc, frames);
            ++s.mixedVoices;
        }

        // 6. Where the block goes. Both the target and the safe position are
        // measured as distances ahead of the fresh play cursor, modulo the
        // ring, so a stall across the end of the ring is late exactly as one
        // in its middle.
        // Without fresh cursors the ones read before the mix stand.
        uint32_t freshPlay = 0;
        uint32_t freshWrite = 0;
        if (s.stream->GetCurrentPosition(&freshPlay, &freshWrite)) {
            play = freshPlay;
            write = freshWrite;
        }
        int64_t pos = (int64_t{s.lastPlayCursor} + queuedBefore) * bpf;
        const int64_t played =
            ((int64_t{play} - int64_t{s.lastPlayCursor} * bpf) % ringBytes + ringBytes) % ringBytes;
        const int64_t posAhead = int64_t{queuedBefore} * bpf - played;
        const int64_t writeAhead = ((int64_t{write} - int64_t{play}) % ringBytes + ringBytes) % ringBytes;
        const int64_t safeAhead = writeAhead + s.outputRate / 200;
        int64_t dropFrames = 0;
        n = frames;
        if (posAhead < safeAhead) {
            s.lateCounter += 2000;
            // Whole frames, so that the block stays frame-aligned.
            const int64_t behindFrames = (safeAhead - posAhead + bpf - 1) / bpf;
            n = static_cast<int32_t>(std::max<int64_t>(n - behindFrames, -1));
            if (n > 0) {
                pos += behindFrames * bpf;
                dropFrames = behindFrames;
            }
        }
        pos %= ringBytes;

        // 7-8. Write it.
        if (n > 0) {
            LockedRegions r;
            if (!s.stream->Lock(static_cast<uint32_t>(pos), static_cast<uint32_t>(n * bpf), &r)) {
                s.lastPlayCursor = playFrames;
                return 0;
            }
            const int64_t* from = acc + dropFrames * C;
            const uint32_t firstFrames = r.firstBytes / bpf;
            WriteFrames<C>(s, from, r.first, firstFrames);
            if (r.second != nullptr)
                WriteFrames<C>(s, from + size_t{firstFrames} * C, r.second, r.secondBytes / bpf);
            s.stream->Unlock(r);
        }
    }
    // 9.
    s.lastPlayCursor = playFrames;
    SettleCurrents(s);
    return std::max(n, 0);
}

}  // namespace

namespace SoundSystem {

void UpdateVoiceGains(int32_t index) {
    SoundState& s = State();
    if (!sound_detail::ValidVoice(index)) return;
    SoundVoice& v = s.voices[index];

    if (v.kind != kVoice3D) {
        const float g = std::min(v.volume * s.masterVolume, 1.0f) * 4096.0f;
        const float left = std::min(1.0f - v.pan, 1.0f);
        const float right = std::min(1.0f + v.pan, 1.0f);
        const float front = s.quad ? std::min(1.0f + v.frontRear, 1.0f) : 1.0f;
        const float rear = s.quad ? std::min(1.0f - v.frontRear, 1.0f) : 1.0f;
        v.gainTarget[0] = TruncToInt32(front * left * g);
        v.gainTarget[1] = TruncToInt32(front * right * g);
        v.gainTarget[2] = TruncToInt32(rear * left * g);
        v.gainTarget[3] = TruncToInt32(rear * right * g);
        if (AllBelowFloor(v, 4)) {
            v.silent = 1;
            if (v.loop == 0) v.active = 0;
            return;
        }
        if (v.silent != 0) v.dirty = 1;
        v.silent = 0;
    } else {
        // Callers may also write the listener field themselves.
        const SoundListener& l = s.listeners[v.listener >= 0 && v.listener < kListenerCount ? v.listener : 0];
        const Vec3 lp = LoadVec3(l.position);
        const Vec3 right = MatrixColumn(l.orientation, 0);
        const Vec3 up = MatrixColumn(l.orientation, 1);
        const Vec3 forward = MatrixColumn(l.orientation, 2);
        const Vec3 src = LoadVec3(v.sourcePosition);

        // 1-2. Direction in the listener's frame.
        Vec3 u = src - lp;
        const float dist = Length(u);
        if (dist > 0.001f) u = {u.x / dist, u.y / dist, u.z / dist};
        float x = Dot(u, right);
        const float y = Dot(u, up);
        float z = Dot(u, forward);
        // 3. Distance law.
        const float d = std::max(v.referenceDistance, 0.0f);
        const float ratio = d / (dist + d);
        const float g = std::min(v.volume * s.masterVolume * (ratio * ratio), 1.0f) * 4096.0f;
        // 4-5. Elevation and azimuth; rounding may push a normalised
        // component just past 1.
        const float h = std::sqrt(x * x + z * z);
        float e = 0.0f;
        if (h > 0.01f) {
            e = std::acos(ClampUnit(std::fabs(y))) * 2.0f / kPi;
            x /= h;
            z /= h;
        }
        float azimuth = std::acos(ClampUnit(z)) / kPi;
        if (x < 0.0f) azimuth = 2.0f - azimuth;
        // 6. Speaker gains.
        const int pairs = s.quad ? 4 : 2;
        const float* speakers = s.quad ? kQuadAzimuth : kStereoAzimuth;
        for (int k = 0; k < pairs; ++k) {
            float t = speakers[k] - azimuth;
            if (t > 1.0f) t -= 2.0f;
            if (t < -1.0f) t += 2.0f;
            const float w = std::clamp(1.0f - std::fabs(t), 0.0f, 1.0f);
            v.gainTarget[k] = TruncToInt32(std::sqrt(w * e + (1.0f - e) * 0.33f) * g);
        }
        // 7-8. Audible floor.
        if (AllBelowFloor(v, pairs)) {
            v.silent = 1;
            if (v.loop == 0) v.active = 0;
            return;
        }
        if (v.silent != 0) v.dirty = 2;
        v.silent = 0;

        // 9. Distance delays to each ear or speaker point.
        Vec3 points[4];
        const float side[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
        const float ahead[4] = {0.5f, 0.5f, -0.5f, -0.5f};
        for (int k = 0; k < pairs; ++k) {
            const float a = side[k];
            const float b = s.quad ? ahead[k] : 0.0f;
            points[k] = {lp.x + a * right.x + b * forward.x, lp.y + a * right.y + b * forward.y,
                         lp.z + a * right.z + b * forward.z};
        }
        const float scale = static_cast<float>(s.outputRate) * v.step * kDelayPerMetre;
        int64_t shift = 0;
        float distances[4];
        for (int k = 0; k < pairs; ++k) {
            distances[k] = Length({src.x - points[k].x, src.y - points[k].y, src.z - points[k].z});
            v.delayTarget[k] = TruncDelay(distances[k] * scale);
            // 10. Keep the playing position continuous when the scale changes.
            const int64_t p = TruncDelay(v.previousDistance[k] * scale);
            shift += (p - v.delayCurrent[k]) >> (pairs == 4 ? 2 : 1);
        }
        for (int k = 0; k < pairs; ++k) {
            v.delayCurrent[k] = static_cast<int32_t>(std::clamp<int64_t>(v.delayCurrent[k] + shift,
                                                                         -static_cast<int64_t>(kMaxDelay),
                                                                         static_cast<int64_t>(kMaxDelay)));
            v.previousDistance[k] = distances[k];
        }
        v.position += shift;
    }

    // Common end.
    v.stepTarget = TruncToInt32(v.step * 4096.0f);
    if (v.dirty == 2) {
        v.stepCurrent = v.stepTarget;
        v.columnCurrent = v.columnTarget;
        for (int k = 0; k < 4; ++k) {
            v.gainCurrent[k] = v.gainTarget[k];
            v.delayCurrent[k] = v.delayTarget[k];
        }
    }
    v.dirty = 0;
}

int32_t MixStereo() {
    return MixBlock<2>();
}

int32_t MixQuad() {
    return MixBlock<4>();
}

void Update() {
    SoundState& s = State();
    s.activeVoices = 0;
    if (!s.enabled || s.device == nullptr) return;
    // 2. Two late blocks within two seconds raise the mix-ahead.
    if (s.lateCounter > 2000) {
        s.mixAhead = std::min(s.mixAhead + 1024, kMaxMixAhead);
        s.lateCounter = 1000;
    }
    // 3. Elapsed time.
    const uint32_t now = s.device->Milliseconds();
    const int64_t elapsed =
        s.lastUpdateTime != 0 ? int64_t{static_cast<uint32_t>(now - s.lastUpdateTime)} : 0;
    s.lastUpdateTime = now;
    s.lateCounter = static_cast<int32_t>(std::max<int64_t>(s.lateCounter - elapsed, 0));
    // 4. The echo level follows the hall effect at 8 per millisecond.
    if (s.hallEffect && s.echoLevel < 4096) {
        s.echoLevel = static_cast<int32_t>(std::min<int64_t>(s.echoLevel + 8 * elapsed, 4096));
    } else if (!s.hallEffect && s.echoLevel > 0) {
        s.echoLevel = static_cast<int32_t>(std::max<int64_t>(s.echoLevel - 8 * elapsed, 0));
    }
    // The level of the mixed output (muted in pauses and menus).
    const int32_t millibels = StreamMillibelsSetting();
    if (millibels != s.streamMillibels && s.stream != nullptr) {
        // A level the stream refused is tried again next update.
        if (s.stream->SetVolume(millibels)) s.streamMillibels = millibels;
    }
    // 5. Gains of the changed voices.
    s.masterVolume = MasterVolumeSetting();
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        SoundVoice& v = s.voices[i];
        if (v.active == 0) continue;
        ++s.activeVoices;
        if (v.dirty != 0 || v.trackListener != 0) UpdateVoiceGains(i);
    }
    // 6.
    if (s.quad) {
        MixQuad();
    } else {
        MixStereo();
    }
}

}  // namespace SoundSystem

}  // namespace bm
