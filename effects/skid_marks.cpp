/*
 * Stores finished skid quads in a fixed ring and packs a mark into the 36-byte replay record.
 * AddSkidMark leaves the builder idle on each path, whether it stores or rejects the quad.
 * BuildSkidRecord touches no shared state; it works only from the mark and the two times it is
 * given.
 */
#include "effects/skid_marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/effect_recorder.h"

namespace bm {

SkidMarkRing SkidMarks;

namespace {

// floor(16 v + 0.5), saturated to 32 bits (a NaN gives 0).
int32_t SixteenthsOf(float v) {
    const double r = std::floor(static_cast<double>(v) * 16.0 + 0.5);
    // The clamp would let a NaN through, and casting that to an integer is undefined.
    if (std::isnan(r)) return 0;
    return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

void Put(uint8_t* out, const void* value, size_t size) {
    std::memcpy(out, value, size);
}

}  // namespace

void AddSkidMark(SkidBuilder& builder, const EffectMoment& at) {
    if (builder.state != kSkidLaying) {
        builder.state = kSkidIdle;
        return;
    }
    const SkidMark& quad = builder.mark;
    if (quad.corners[0].colour == 0 && quad.corners[2].colour == 0) {
        builder.state = kSkidIdle;
        return;
    }
    SkidMarkRing& ring = SkidMarks;
    ++ring.total;
    int32_t slot;
    // The cursor stays 0 while the ring fills, so mark 4097 overwrites slot 0, the oldest, and
    // moves the cursor to 1.
    if (ring.fillCount < kSkidMarkCapacity) {
        slot = ring.fillCount++;
    } else {
        slot = ring.writeCursor;
        ring.writeCursor = (ring.writeCursor + 1) % kSkidMarkCapacity;
    }
    SkidMark& stored = ring.marks[slot];
    stored = quad;
    const float now = at.raceClock;
    // The recorder gets both times as arguments, because the stored mark keeps only their
    // midpoint: 10.0 and 10.5 become 10.25.
    if (at.recorder != nullptr) at.recorder->RecordSkid(stored, now, builder.startTime);
    stored.time = (now + builder.startTime) * 0.5f;
    builder.state = kSkidIdle;
}

void ResetSkidMarks() {
    SkidMarks.fillCount = 0;
    SkidMarks.writeCursor = 0;
    SkidMarks.total = 0;
}

void ResetSkidMarkTimes() {
    for (int32_t i = 0; i < SkidMarks.fillCount; ++i)
        SkidMarks.marks[i].time = 0.0f;
}

SkidRecord BuildSkidRecord(const SkidMark& mark, float storedTime, float startTime) {
    SkidRecord record;
    uint8_t* out = record.bytes;
    Put(out + 0, &storedTime, 4);
    Put(out + 4, &startTime, 4);
    int32_t c[4][3];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i)
            c[k][i] = SixteenthsOf(mark.corners[k].position[i]);
    }
    for (int i = 0; i < 3; ++i) {
        Put(out + 8 + 4 * i, &c[0][i], 4);
        // Differences wrap to their width (unsigned arithmetic, then the low bits).
        const auto d3 =
            static_cast<uint16_t>(static_cast<uint32_t>(c[3][i]) - static_cast<uint32_t>(c[0][i]));
        Put(out + 20 + 2 * i, &d3, 2);
        // A signed byte of sixteenths spans -8 to 7.94 units. The low bytes are enough: corner 0
        // at 250 and corner 1 at 260 give 4 - 250, which wraps to 10.
        out[26 + i] = static_cast<uint8_t>((static_cast<uint32_t>(c[1][i]) & 0xFFu) -
                                           (static_cast<uint32_t>(c[0][i]) & 0xFFu));
        // Relative to corner 3, so a reader has to rebuild that one from corner 0 first.
        out[29 + i] = static_cast<uint8_t>((static_cast<uint32_t>(c[2][i]) & 0xFFu) -
                                           (static_cast<uint32_t>(c[3][i]) & 0xFFu));
    }
    uint32_t colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Bytes 0xC8 and 0x5A pack into 0xC5; the low four bits of both are lost.
        const uint32_t a = (mark.corners[0].colour >> shift) & 0xF0u;
        const uint32_t b = (mark.corners[3].colour >> (shift + 4)) & 0x0Fu;
        colour |= (a | b) << shift;
    }
    Put(out + 32, &colour, 4);
    return record;
}

}  // namespace bm
