/*
 * Turns a list of timed stunt camera keys into a continuous path that can be read at any moment.
 * PrepareStuntCameraPath first drops unusable keys, then gives the remaining ones every field they
 * lack, with tangents for positions and control points for orientations. EvaluateStuntCameraPath
 * relies on that work: it finds the two keys around the given time and blends them without looking
 * at their flags. Positions run along Hermite segments, orientations through squad, and plain
 * numbers are blended linearly or switched at the middle. Two path objects that live as long as
 * the program hold the keys.
 */
#include "racecamera/stunt_path.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/log.h"
#include "platform/math3d.h"
#include "roads/hermite.h"

namespace bm {

namespace {

// A dot product this close to zero counts as no hemisphere change, so rounding noise between
// nearly opposite orientations does not flip the sign.
constexpr float kHemisphereEpsilon = 1.1920929e-07f;
constexpr int32_t kKeyBlock = 32;

using Vec3Field = float (StuntCameraKey::*)[3];
using QuatField = float (StuntCameraKey::*)[4];
using FloatField = float StuntCameraKey::*;
using IntField = int32_t StuntCameraKey::*;

// Describes one position field by member pointers, so the same code prepares and evaluates the
// absolute and the relative position. The fallback is used only when no key gives the field.
struct PositionChannel {
    uint32_t flag;
    Vec3Field value;
    Vec3Field tangent;
    float fallback[3];
};

// The value together with the squad control points used when the path arrives at the key (in) and
// when it leaves it (out).
struct OrientationChannel {
    uint32_t flag;
    QuatField value;
    QuatField in;
    QuatField out;
};

const PositionChannel kPositionChannels[2] = {
    {kStuntKeyPosition, &StuntCameraKey::position, &StuntCameraKey::positionTangent, {0.0f, 0.0f, 0.0f}},
    {kStuntKeyRelPosition,
     &StuntCameraKey::relPosition,
     &StuntCameraKey::relPositionTangent,
     {0.0f, 15.0f, -50.0f}},
};

const OrientationChannel kOrientationChannels[2] = {
    {kStuntKeyOrientation, &StuntCameraKey::orientation, &StuntCameraKey::orientationIn,
     &StuntCameraKey::orientationOut},
    {kStuntKeyRelOrientation, &StuntCameraKey::relOrientation, &StuntCameraKey::relOrientationIn,
     &StuntCameraKey::relOrientationOut},
};

void Copy3(const float in[3], float out[3]) {
    std::copy_n(in, 3, out);
}
void Copy4(const float in[4], float out[4]) {
    std::copy_n(in, 4, out);
}
void SetIdentity(float q[4]) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

// A stop key gets a zero position tangent, and its orientation control points stay equal to its
// own orientation, so neighbouring keys do not shape the path there.
bool Stop(const StuntCameraKey& k) {
    return (k.flags & kStuntKeyStop) != 0;
}

// Calls fill(key, a, b) for every key that does not carry the channel
// flag, with its neighbouring keys that carry it: a the last one before it
// (-1 when none), b the first one after it (n when none).
template <typename Fill>
void ForKeysWithout(StuntCameraKey* keys, int32_t n, uint32_t flag, Fill fill) {
    int32_t a = -1;
    for (int32_t k = 0; k < n; ++k) {
        if ((keys[k].flags & flag) != 0) {
            a = k;
            continue;
        }
        int32_t b = k + 1;
        // The flags decide alone, and the fills leave them unchanged. A value filled in earlier is
        // therefore never taken as a neighbour, and a run of keys without the field is
        // interpolated from the same two given keys.
        while (b < n && (keys[b].flags & flag) == 0)
            ++b;
        fill(keys[k], a, b);
    }
}

// The Hermite segment from key a to key b of a position channel, its
// tangents scaled to the key interval.
HermiteSegment SegmentOf(const StuntCameraKey& a, const StuntCameraKey& b, const PositionChannel& c,
                         float d) {
    HermiteSegment s{};
    for (int i = 0; i < 3; ++i) {
        s.p0[i] = (a.*c.value)[i];
        s.p1[i] = (b.*c.value)[i];
        // Stored tangents are per unit of time while the segment runs from 0 to 1, hence the
        // factor d.
        s.t0[i] = (a.*c.tangent)[i] * d;
        s.t1[i] = (b.*c.tangent)[i] * d;
    }
    return s;
}

// (P(k) - P(j)) / (t(k) - t(j)).
void Chord(const StuntCameraKey& j, const StuntCameraKey& k, Vec3Field value, float out[3]) {
    // Above zero for keys in path order, because preparation keeps only strictly rising times.
    const float dt = k.time - j.time;
    for (int i = 0; i < 3; ++i)
        out[i] = ((k.*value)[i] - (j.*value)[i]) / dt;
}

// Works in one pass: a key's tangent starts as the chord from the given key before it and is
// replaced once the next given key is known. With x = 0, 4, 10 at times 0, 2, 3 the first key gets
// 2, the middle one first 2 and then 10 / 3, and the last keeps 6.
void PreparePositions(StuntCameraKey* keys, int32_t n, const PositionChannel& c) {
    int32_t p = -1, pp = -1;
    for (int32_t k = 0; k < n; ++k) {
        StuntCameraKey& key = keys[k];
        if ((key.flags & c.flag) == 0) continue;
        float* tangent = key.*c.tangent;
        if (p < 0) {
            std::fill_n(tangent, 3, 0.0f);
        } else {
            Chord(keys[p], key, c.value, tangent);
            // The zero tangent of a stop key was set when the loop passed it and must not be
            // overwritten here.
            if (!Stop(keys[p])) {
                if (pp < 0) {
                    // The first given key has no chord of its own, so it shares the one to the
                    // second.
                    Copy3(tangent, keys[p].*c.tangent);
                } else {
                    Chord(keys[pp], key, c.value, keys[p].*c.tangent);
                }
            }
        }
        if (Stop(key)) std::fill_n(tangent, 3, 0.0f);
        pp = p;
        p = k;
    }
    // The keys without the field.
    ForKeysWithout(keys, n, c.flag, [&](StuntCameraKey& key, int32_t a, int32_t b) {
        float* value = key.*c.value;
        float* tangent = key.*c.tangent;
        // Stays zero where there is no given key on one side: the value is then held, not
        // extrapolated.
        std::fill_n(tangent, 3, 0.0f);
        if (a < 0 && b >= n) {
            Copy3(c.fallback, value);
        } else if (a < 0) {
            Copy3(keys[b].*c.value, value);
        } else if (b >= n) {
            Copy3(keys[a].*c.value, value);
        } else {
            const float d = keys[b].time - keys[a].time;
            const float s = (key.time - keys[a].time) / d;
            const HermiteSegment segment = SegmentOf(keys[a], keys[b], c, d);
            HermitePoint(segment, s, value);
            HermiteTangent(segment, s, tangent);
            // Back from the segment's 0 to 1 range to units of time, the form SegmentOf expects
            // when this key later bounds a segment itself.
            for (int i = 0; i < 3; ++i)
                tangent[i] /= d;
        }
    });
}

float Dot4(const float a[4], const float b[4]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// b normalised, and negated when it lies in the other hemisphere than a
// (which is normalised already).
void NearTo(const float a[4], float b[4]) {
    QuatNormalize(b, b);
    // q and -q are the same rotation, but interpolating between opposite signs would take the long
    // way round. Comparing each key with the one before keeps the whole chain on one side.
    if (Dot4(a, b) <= -kHemisphereEpsilon) {
        for (int i = 0; i < 4; ++i)
            b[i] = -b[i];
    }
}

// The squad control point of q between its neighbours before and after.
void SquadControl(const float q[4], const float before[4], const float after[4], float out[4]) {
    // The conjugate is the inverse of a unit quaternion, so the products below are the neighbours'
    // rotations as seen from q.
    const float conj[4] = {-q[0], -q[1], -q[2], q[3]};
    float a[4], b[4], la[3], lb[3];
    QuatNormalize(QuatMultiply(conj, before, a), a);
    QuatNormalize(QuatMultiply(conj, after, b), b);
    QuatLog(a, la);
    QuatLog(b, lb);
    // Evenly spaced neighbours cancel out and the control point is q itself. With neighbours at
    // -10 and +30 degrees about one axis the sum is 20, and the control point lies 5 degrees to
    // the negative side of q.
    const float u[3] = {-0.25f * (la[0] + lb[0]), -0.25f * (la[1] + lb[1]), -0.25f * (la[2] + lb[2])};
    float e[4];
    QuatExp(u, e);
    QuatNormalize(QuatMultiply(q, e, out), out);
}

// The squad value between a and b at s: the control interpolated, the
// orientation through it.
void Squad(const float qa[4], const float qb[4], const float outA[4], const float inB[4], float s,
           float control[4], float value[4]) {
    QuatSlerp(outA, inB, s, control);
    float direct[4];
    QuatSlerp(qa, qb, s, direct);
    // The weight is 0 at both ends, so the curve meets both keys exactly, and peaks at 0.5
    // halfway.
    QuatSlerp(direct, control, 2.0f * s * (1.0f - s), value);
}

// The sign and length of each given key are settled before it serves as a neighbour, which is why
// the control point of a key is computed only when the following given key has been reached.
void PrepareOrientations(StuntCameraKey* keys, int32_t n, const OrientationChannel& c) {
    int32_t p = -1, pp = -1;
    for (int32_t k = 0; k < n; ++k) {
        StuntCameraKey& key = keys[k];
        if ((key.flags & c.flag) == 0) continue;
        float* q = key.*c.value;
        if (p < 0) {
            QuatNormalize(q, q);
        } else {
            NearTo(keys[p].*c.value, q);
        }
        // The key's own orientation is the control point that remains for the first and last given
        // key and for stop keys.
        Copy4(q, key.*c.in);
        Copy4(q, key.*c.out);
        if (p >= 0 && pp >= 0 && !Stop(keys[p])) {
            float control[4];
            SquadControl(keys[p].*c.value, keys[pp].*c.value, q, control);
            Copy4(control, keys[p].*c.in);
            Copy4(control, keys[p].*c.out);
        }
        pp = p;
        p = k;
    }
    ForKeysWithout(keys, n, c.flag, [&](StuntCameraKey& key, int32_t a, int32_t b) {
        float* value = key.*c.value;
        if (a < 0 && b >= n) {
            SetIdentity(value);
            SetIdentity(key.*c.in);
            SetIdentity(key.*c.out);
        } else if (a < 0 || b >= n) {
            // With a neighbour on one side only, its orientation is held.
            const float* q = keys[a < 0 ? b : a].*c.value;
            Copy4(q, value);
            Copy4(q, key.*c.in);
            Copy4(q, key.*c.out);
        } else {
            const float s = (key.time - keys[a].time) / (keys[b].time - keys[a].time);
            float control[4];
            Squad(keys[a].*c.value, keys[b].*c.value, keys[a].*c.out, keys[b].*c.in, s, control, value);
            Copy4(control, key.*c.in);
            Copy4(control, key.*c.out);
        }
    });
}

// Fills a plain field: the fallback if no key gives it, the nearest given value outside the given
// range, and a blend or a switch between two given keys. A zoom of 1 at time 0 and 2 at time 4
// gives 1.25 at time 1.
template <typename Field, typename Value>
void FillScalars(StuntCameraKey* keys, int32_t n, uint32_t flag, Field field, Value fallback, bool snap) {
    ForKeysWithout(keys, n, flag, [&](StuntCameraKey& key, int32_t a, int32_t b) {
        if (a < 0 && b >= n) {
            key.*field = fallback;
        } else if (a < 0 || b >= n) {
            key.*field = keys[a < 0 ? b : a].*field;
        } else {
            const float s = (key.time - keys[a].time) / (keys[b].time - keys[a].time);
            if (snap) {
                // Indices are switched, not blended: halfway between 2 and 5 a blend would give 3,
                // which neither key names. The later key wins a tie.
                key.*field = s >= 0.5f ? keys[b].*field : keys[a].*field;
            } else {
                key.*field = static_cast<Value>((1.0f - s) * static_cast<float>(keys[a].*field) +
                                                s * static_cast<float>(keys[b].*field));
            }
        }
    });
}

// Every field that the only key does not give at its default.
void FillSingleKey(StuntCameraKey& key) {
    static const StuntCameraKey kDefaults;
    const uint32_t f = key.flags;
    if ((f & kStuntKeyPosition) == 0) Copy3(kDefaults.position, key.position);
    if ((f & kStuntKeyOrientation) == 0) SetIdentity(key.orientation);
    if ((f & kStuntKeyRelPosition) == 0) Copy3(kDefaults.relPosition, key.relPosition);
    if ((f & kStuntKeyRelOrientation) == 0) SetIdentity(key.relOrientation);
    // A lone key has no neighbour to move to or from, so tangents and control points are reset
    // whatever its flags say.
    std::fill_n(key.positionTangent, 3, 0.0f);
    std::fill_n(key.relPositionTangent, 3, 0.0f);
    SetIdentity(key.orientationIn);
    SetIdentity(key.orientationOut);
    SetIdentity(key.relOrientationIn);
    SetIdentity(key.relOrientationOut);
    if ((f & kStuntKeyBlendRel) == 0) key.blendRel = kDefaults.blendRel;
    if ((f & kStuntKeyRelIndex) == 0) key.relIndex = kDefaults.relIndex;
    if ((f & kStuntKeyBlendOrient) == 0) key.blendOrient = kDefaults.blendOrient;
    if ((f & kStuntKeyOrientCar) == 0) key.orientCar = kDefaults.orientCar;
    if ((f & kStuntKeyZoom) == 0) key.zoom = kDefaults.zoom;
    if ((f & kStuntKeyTimeFactor) == 0) key.timeFactor = kDefaults.timeFactor;
}

void EvaluatePosition(const StuntCameraKey& a, const StuntCameraKey& b, const PositionChannel& c, float d,
                      float s, StuntCameraKey& out) {
    const HermiteSegment segment = SegmentOf(a, b, c, d);
    HermitePoint(segment, s, out.*c.value);
    HermiteTangent(segment, s, out.*c.tangent);
}

void EvaluateOrientation(const StuntCameraKey& a, const StuntCameraKey& b, const OrientationChannel& c,
                         float s, StuntCameraKey& out) {
    float control[4];
    Squad(a.*c.value, b.*c.value, a.*c.out, b.*c.in, s, control, out.*c.value);
    Copy4(control, out.*c.in);
    Copy4(control, out.*c.out);
}

float Lerp(float a, float b, float s) {
    return (1.0f - s) * a + s * b;
}

}  // namespace

// Makes room for n keys. When the block has to grow the old keys are discarded, not copied, so the
// keys must be written after this call. A failed allocation leaves an empty path and returns
// false.
bool StuntCameraPath::Reserve(int32_t n) {
    if (n <= capacity) return true;
    keys.reset();
    // Rounds up to whole blocks: 32 stays 32, 33 becomes 64.
    const int32_t rounded = (n + kKeyBlock - 1) / kKeyBlock * kKeyBlock;
    keys.reset(new (std::nothrow) StuntCameraKey[static_cast<size_t>(rounded)]);
    if (keys == nullptr) {
        count = 0;
        capacity = 0;
        return false;
    }
    capacity = rounded;
    return true;
}

StuntCameraPath& ActiveStuntCameraPath() {
    static StuntCameraPath path;
    return path;
}

StuntCameraPath& StuntCameraWorkPath() {
    static StuntCameraPath path;
    return path;
}

// Must run after the keys are written and before the path is evaluated. It works in place and
// expects the keys in time order, since it drops late ones instead of sorting.
void PrepareStuntCameraPath(StuntCameraPath& path) {
    StuntCameraKey* keys = path.keys.get();
    // 1. Keys that give nothing go; so do keys whose time would divide by
    //    zero or run backwards.
    int32_t kept = 0;
    int32_t badTimes = 0;
    for (int32_t i = 0; i < path.count; ++i) {
        if (keys[i].flags == 0) continue;
        // Compares with the last kept key, not the one just before in the array, so a dropped key
        // cannot affect the next. Times 0, 5, 3, 4, 6 keep 0, 5 and 6. Equal times are dropped
        // too.
        if (!std::isfinite(keys[i].time) || (kept > 0 && !(keys[i].time > keys[kept - 1].time))) {
            ++badTimes;
            continue;
        }
        if (kept != i) keys[kept] = keys[i];
        ++kept;
    }
    if (badTimes > 0)
        LogLine("Stunt camera: %i key(s) dropped whose time is not finite or not above the key before\n",
                badTimes);
    path.count = kept;
    // 2.
    if (kept == 0) {
        path.firstTime = path.lastTime = 0.0f;
        return;
    }
    // 3.
    path.firstTime = keys[0].time;
    path.lastTime = keys[kept - 1].time;
    // 4.
    if (kept == 1) {
        FillSingleKey(keys[0]);
        return;
    }
    // 5.
    PreparePositions(keys, kept, kPositionChannels[0]);
    PrepareOrientations(keys, kept, kOrientationChannels[0]);
    PreparePositions(keys, kept, kPositionChannels[1]);
    PrepareOrientations(keys, kept, kOrientationChannels[1]);
    FillScalars(keys, kept, kStuntKeyBlendRel, &StuntCameraKey::blendRel, 1.0f, false);
    FillScalars(keys, kept, kStuntKeyRelIndex, &StuntCameraKey::relIndex, 0, true);
    FillScalars(keys, kept, kStuntKeyBlendOrient, &StuntCameraKey::blendOrient, 0.0f, false);
    FillScalars(keys, kept, kStuntKeyOrientCar, &StuntCameraKey::orientCar, 0, true);
    FillScalars(keys, kept, kStuntKeyZoom, &StuntCameraKey::zoom, 1.0f, false);
    FillScalars(keys, kept, kStuntKeyTimeFactor, &StuntCameraKey::timeFactor, 1.0f, false);
}

void EvaluateStuntCameraPath(const StuntCameraPath& path, float time, StuntCameraKey& out) {
    // 1.
    if (path.count <= 0 || path.keys == nullptr) {
        out = StuntCameraKey{};
        Copy3(kEmptyPathRelPosition, out.relPosition);
        out.time = 0.0f;
        out.flags = 0;
        return;
    }
    const StuntCameraKey* keys = path.keys.get();
    // 2.
    if (!(time > path.firstTime)) {
        out = keys[0];
        return;
    }
    if (time >= path.lastTime) {
        out = keys[path.count - 1];
        return;
    }
    // 3. The first key whose time is above the given time.
    const StuntCameraKey* end = keys + path.count;
    // The two checks above guarantee a key before and a key at b: the time lies above the first
    // key's and below the last key's, so neither b - 1 nor b leaves the array.
    const StuntCameraKey* b =
        std::upper_bound(keys, end, time, [](float t, const StuntCameraKey& k) { return t < k.time; });
    const StuntCameraKey& kb = *b;
    const StuntCameraKey& ka = *(b - 1);
    const float d = kb.time - ka.time;
    const float s = (time - ka.time) / d;
    // 4. to 6.
    EvaluatePosition(ka, kb, kPositionChannels[0], d, s, out);
    EvaluateOrientation(ka, kb, kOrientationChannels[0], s, out);
    EvaluatePosition(ka, kb, kPositionChannels[1], d, s, out);
    EvaluateOrientation(ka, kb, kOrientationChannels[1], s, out);
    // 7.
    out.blendRel = Lerp(ka.blendRel, kb.blendRel, s);
    out.blendOrient = Lerp(ka.blendOrient, kb.blendOrient, s);
    out.zoom = Lerp(ka.zoom, kb.zoom, s);
    out.timeFactor = Lerp(ka.timeFactor, kb.timeFactor, s);
    // 8. At s = 0.5 the earlier key wins.
    const bool later = 1.0f - s < s;
    out.relIndex = later ? kb.relIndex : ka.relIndex;
    out.orientCar = later ? kb.orientCar : ka.orientCar;
    // 9.
    out.time = time;
    out.flags = 0;
}

}  // namespace bm
