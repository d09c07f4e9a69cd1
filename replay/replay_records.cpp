/*
 * Packs a replay snapshot into a compact byte record and unpacks it again, with all multi-byte
 * fields stored low byte first. The encoder and decoder walk the same sequence: camera header,
 * cars, traffic, trailers in use, trains, helicopters. The record holds no counts, part numbers or
 * suspension ranges, so both sides take these from a ReplayLayout, and a record can be read back
 * properly just with the layout it was written with. Most values are quantised to a few bits and
 * come back approximately; positions and the train and helicopter track values stay full floats.
 * Loose objects have a separate fixed-size entry.
 */
#include "replay/replay_records.h"

#include <cmath>
#include <cstring>

#include "platform/math3d.h"

namespace bm {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// v truncated toward zero and held inside lo ... hi; NaN gives 0 (or lo when
// 0 lies outside the range).
int32_t TruncateInto(float v, int32_t lo, int32_t hi) {
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it, so it has to be caught first. Infinities are caught by the range tests.
    if (!(v == v)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
    if (v <= static_cast<float>(lo)) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(v);
}

// Writes fields at offsets of one record; a field that would pass the end of
// the record's bytes is not written and marks the writer failed.
class RecordWriter {
public:
    RecordWriter(std::span<uint8_t> out, size_t start) : out_(out), at_(start) {}
    // Compares against the space left instead of adding at_ and size, because the sum of two large
    // size_t values could wrap round and seem to fit.
    bool Fits(size_t size) const { return at_ <= out_.size() && size <= out_.size() - at_; }
    void U8(size_t offset, uint8_t v) {
        if (Check(offset, 1)) out_[at_ + offset] = v;
    }
    void U16(size_t offset, uint16_t v) {
        if (!Check(offset, 2)) return;
        out_[at_ + offset] = static_cast<uint8_t>(v & 0xFFu);
        out_[at_ + offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    void I16(size_t offset, int16_t v) { U16(offset, static_cast<uint16_t>(v)); }
    void U32(size_t offset, uint32_t v) {
        if (!Check(offset, 4)) return;
        for (size_t i = 0; i < 4; ++i)
            out_[at_ + offset + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFFu);
    }
    void F32(size_t offset, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(offset, bits);
    }
    void Zero(size_t offset, size_t size) {
        if (Check(offset, size)) std::memset(out_.data() + at_ + offset, 0, size);
    }
    // The bytes of a block of fields, checked once; null (and the writer
    // failed) when they would pass the end of the record's bytes.
    uint8_t* Block(size_t offset, size_t size) {
        return Check(offset, size) ? out_.data() + at_ + offset : nullptr;
    }
    // Moves the base that field offsets count from, without a check. The base may pass the end of
    // the bytes; Check then refuses the next field.
    void Advance(size_t size) { at_ += size; }
    size_t Position() const { return at_; }
    bool Failed() const { return failed_; }

private:
    bool Check(size_t offset, size_t size) {
        // The tests run in this order so that neither subtraction can go below zero: each one
        // relies on the comparison before it.
        if (at_ <= out_.size() && offset <= out_.size() - at_ && size <= out_.size() - at_ - offset)
            return true;
        // The mark is never cleared, so callers can write a whole record and ask Failed once
        // afterwards.
        failed_ = true;
        return false;
    }
    std::span<uint8_t> out_;
    size_t at_;
    bool failed_ = false;
};

// Reads fields of one record; the caller has checked that the record's
// fixed part lies inside the bytes.
class RecordReader {
public:
    explicit RecordReader(const uint8_t* at) : at_(at) {}
    uint8_t U8(size_t o) const { return at_[o]; }
    uint16_t U16(size_t o) const {
        return static_cast<uint16_t>(at_[o] | static_cast<uint16_t>(at_[o + 1]) << 8);
    }
    int16_t I16(size_t o) const { return static_cast<int16_t>(U16(o)); }
    uint32_t U32(size_t o) const {
        return static_cast<uint32_t>(at_[o]) | static_cast<uint32_t>(at_[o + 1]) << 8 |
               static_cast<uint32_t>(at_[o + 2]) << 16 | static_cast<uint32_t>(at_[o + 3]) << 24;
    }
    float F32(size_t o) const {
        const uint32_t bits = U32(o);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }

private:
    const uint8_t* at_;
};

void WritePosition(RecordWriter& w, size_t offset, const float p[3]) {
    for (size_t i = 0; i < 3; ++i)
        w.F32(offset + 4 * i, p[i]);
}

void ReadPosition(const RecordReader& r, size_t offset, float p[3]) {
    for (size_t i = 0; i < 3; ++i)
        p[i] = r.F32(offset + 4 * i);
}

// The stored rotation: the first two columns (m0, m1, m3, m4, m6, m7).
constexpr int32_t kStoredRotationElements[6] = {0, 1, 3, 4, 6, 7};

void WriteRotation(RecordWriter& w, size_t offset, const float m[9]) {
    for (size_t i = 0; i < 6; ++i)
        w.I16(offset + 2 * i, QuantiseUnit(m[kStoredRotationElements[i]]));
}

void ReadRotation(const RecordReader& r, size_t offset, float m[9]) {
    for (size_t i = 0; i < 6; ++i)
        m[kStoredRotationElements[i]] = UnquantiseUnit(r.I16(offset + 2 * i));
    // The third column is not stored. It is zeroed so that OrthonormalizeMatrix3 starts from
    // defined values instead of whatever the caller's matrix held; it also evens out the rounding
    // of the stored elements.
    m[2] = m[5] = m[8] = 0.0f;
    OrthonormalizeMatrix3(m);
}

void WriteQuat(RecordWriter& w, size_t offset, const float q[4]) {
    for (size_t i = 0; i < 4; ++i)
        w.U8(offset + i, QuantiseQuatComponent(q[i]));
}

void ReadQuat(const RecordReader& r, size_t offset, float q[4]) {
    const uint8_t bytes[4] = {r.U8(offset), r.U8(offset + 1), r.U8(offset + 2), r.U8(offset + 3)};
    UnquantiseQuat(bytes, q);
}

// Applied wherever a part count from the layout is used, so that writing, reading and stepping to
// the next record agree on the length, and the part arrays are not overrun.
int32_t ClampPartCount(int32_t count) {
    return count < 0 ? 0 : (count > kReplayMaxParts ? kReplayMaxParts : count);
}

void PutU16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v & 0xFFu);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// The part entries of a record, the whole block checked against the
// record's bytes at once.
void WriteParts(RecordWriter& w, size_t offset, const ReplayPartSample* parts, int32_t count) {
    if (count <= 0) return;
    // Taking the block in one piece means a part list that does not fit is left out whole instead
    // of being cut off in the middle.
    uint8_t* out = w.Block(offset, static_cast<size_t>(kPartEntrySize) * static_cast<size_t>(count));
    if (out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* at = out + static_cast<size_t>(kPartEntrySize * i);
        // PackSmallVector fills 15 bits, which leaves the top bit free for the sign of State. Just
        // that sign survives: a State of 0 or 5 reads back as 1, and -3 reads back as -1.
        uint16_t word = static_cast<uint16_t>(PackSmallVector(parts[i].Deflection) & 0x7FFFu);
        if (parts[i].State >= 0) word = static_cast<uint16_t>(word | 0x8000u);
        PutU16(at, word);
        PutU16(at + 2, parts[i].Word);
    }
}

void ReadParts(const RecordReader& r, size_t offset, ReplayPartSample* parts, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = offset + static_cast<size_t>(kPartEntrySize * i);
        const uint16_t word = r.U16(at);
        UnpackSmallVector(static_cast<uint16_t>(word & 0x7FFFu), parts[i].Deflection);
        parts[i].State = (word & 0x8000u) != 0 ? 1 : -1;
        parts[i].Word = r.U16(at + 2);
    }
}

int16_t TruncateI16(float v) {
    return static_cast<int16_t>(TruncateInto(v, INT16_MIN, INT16_MAX));
}

void WriteCar(RecordWriter& w, const ReplayVehicleSample& car, const ReplayVehicleShape& shape) {
    WritePosition(w, 0, car.Position);
    WriteRotation(w, 12, car.Rotation);
    w.U16(24, car.DisplayFlags);
    const uint32_t noise = PackTriple10(car.TyreNoise);
    // Low half first, which gives the same four bytes as one 32-bit field at offset 26; ReadCar
    // joins the halves the same way.
    w.U16(26, static_cast<uint16_t>(noise & 0xFFFFu));
    w.U16(28, static_cast<uint16_t>(noise >> 16));
    w.U16(30, car.Segment);
    w.I16(32, QuantiseUnit(car.Steering));
    w.I16(34, TruncateI16(car.EngineSpeed));
    w.U16(36, car.LightWord);
    w.U32(38, car.DirectionState);
    for (int32_t k = 0; k < kReplayCarWheels; ++k) {
        const ReplayWheelSample& wheel = car.Wheels[k];
        const size_t at = 42 + 8 * static_cast<size_t>(k);
        // Wheels the car does not have are written as zeros, whatever the
        // sample held.
        if (k >= shape.WheelCount) {
            w.Zero(at, 8);
            continue;
        }
        w.U8(at, QuantiseSuspension(wheel.Suspension, shape.Suspension.Min, shape.Suspension.Max));
        // The two-byte spin word sits at an odd distance from the start of the wheel entry. That
        // works because fields are written and read byte by byte, with no need for alignment.
        w.U16(at + 1, PackWheelSpin(wheel.Angle, wheel.Turns));
        WriteQuat(w, at + 3, wheel.Quat);
        w.U8(at + 7, wheel.Contact != 0 ? 1 : 0);
    }
    w.U8(90, QuantiseByteFraction(car.Throttle));
    w.U8(91, QuantiseByteFraction(car.Brake));
    w.U16(92, PackSmallVector(car.Lean));
    w.U8(94, QuantiseByteFraction(car.Model));
    w.U8(95, 0);
    // Parts follow directly after the fixed part of the record. A change to the fixed layout above
    // has to keep kCarRecordSize and ReadCar in step, or the parts would overlap the fields.
    WriteParts(w, kCarRecordSize, car.Parts, ClampPartCount(shape.PartCount));
}

void ReadCar(const RecordReader& r, ReplayVehicleSample& car, const ReplayVehicleShape& shape) {
    ReadPosition(r, 0, car.Position);
    ReadRotation(r, 12, car.Rotation);
    car.DisplayFlags = r.U16(24);
    UnpackTriple10(static_cast<uint32_t>(r.U16(26)) | static_cast<uint32_t>(r.U16(28)) << 16, car.TyreNoise);
    car.Segment = r.U16(30);
    car.Steering = UnquantiseUnit(r.I16(32));
    car.EngineSpeed = static_cast<float>(r.I16(34));
    car.LightWord = r.U16(36);
    car.DirectionState = r.U32(38);
    for (int32_t k = 0; k < kReplayCarWheels; ++k) {
        ReplayWheelSample& wheel = car.Wheels[k];
        const size_t at = 42 + 8 * static_cast<size_t>(k);
        if (k >= shape.WheelCount) {
            // A wheel the car lacks is reset to defaults, so a snapshot reused from another frame
            // or layout does not keep an old wheel here.
            wheel = ReplayWheelSample{};
            continue;
        }
        wheel.Suspension = UnquantiseSuspension(r.U8(at), shape.Suspension.Min, shape.Suspension.Max);
        UnpackWheelSpin(r.U16(at + 1), &wheel.Angle, &wheel.Turns);
        ReadQuat(r, at + 3, wheel.Quat);
        wheel.Contact = static_cast<uint8_t>(r.U8(at + 7) & 1u);
    }
    car.Throttle = UnquantiseByteFraction(r.U8(90));
    car.Brake = UnquantiseByteFraction(r.U8(91));
    UnpackSmallVector(r.U16(92), car.Lean);
    car.Model = UnquantiseByteFraction(r.U8(94));
    // The count comes from the layout, as the record itself does not say how many part entries
    // follow.
    car.PartCount = ClampPartCount(shape.PartCount);
    ReadParts(r, kCarRecordSize, car.Parts, car.PartCount);
}

void WriteSmallWheel(RecordWriter& w, size_t at, const ReplayWheelSample& wheel,
                     const ReplayWheelRange& range) {
    w.U8(at, QuantiseSuspension(wheel.Suspension, range.Min, range.Max));
    w.U8(at + 1, QuantiseWheelAngle(wheel.Angle));
    WriteQuat(w, at + 2, wheel.Quat);
    w.U8(at + 6, wheel.Contact != 0 ? 1 : 0);
}

void ReadSmallWheel(const RecordReader& r, size_t at, ReplayWheelSample& wheel,
                    const ReplayWheelRange& range) {
    wheel.Suspension = UnquantiseSuspension(r.U8(at), range.Min, range.Max);
    wheel.Angle = UnquantiseWheelAngle(r.U8(at + 1));
    // The seven-byte wheel entry has no room for spin or turns, so both are reset to keep values
    // from an earlier use of the sample out.
    wheel.Spin = 0.0f;
    wheel.Turns = 0;
    ReadQuat(r, at + 2, wheel.Quat);
    wheel.Contact = static_cast<uint8_t>(r.U8(at + 6) & 1u);
}

void WriteTraffic(RecordWriter& w, const ReplayVehicleSample& car, const ReplayVehicleShape& shape) {
    // Only the low byte is kept, so a type of -1 is stored as 255; ReadTraffic turns that back
    // into -1 as long as there are no more than 255 types.
    w.U8(0, static_cast<uint8_t>(car.TrafficType & 0xFF));
    w.Zero(1, 3);
    WritePosition(w, 4, car.Position);
    WriteRotation(w, 16, car.Rotation);
    w.U16(28, car.DisplayFlags);
    w.I16(30, QuantiseUnit(car.Steering));
    w.I16(32, TruncateI16(car.EngineSpeed));
    w.U16(34, car.LightWord);
    for (int32_t k = 0; k < kReplayCarWheels; ++k) {
        const size_t at = 36 + 7 * static_cast<size_t>(k);
        if (k < shape.WheelCount)
            WriteSmallWheel(w, at, car.Wheels[k], shape.Suspension);
        else
            w.Zero(at, 7);
    }
    w.U8(78, QuantiseByteFraction(car.Throttle));
    w.U8(79, QuantiseByteFraction(car.Brake));
    w.U8(80, QuantiseByteFraction(car.Model));
    w.U8(81, QuantiseByteFraction(car.Phase));
    w.Zero(82, 2);
    WriteParts(w, kTrafficRecordSize, car.Parts, ClampPartCount(shape.PartCount));
}

void ReadTraffic(const RecordReader& r, ReplayVehicleSample& car, const ReplayVehicleShape& shape,
                 int32_t types) {
    const int32_t type = r.U8(0);
    // A type number the layout does not know becomes -1, which keeps it from being used as an
    // index. With 40 types, 39 is kept and 40 gives -1.
    car.TrafficType = type < types ? type : -1;
    ReadPosition(r, 4, car.Position);
    ReadRotation(r, 16, car.Rotation);
    car.DisplayFlags = r.U16(28);
    car.Steering = UnquantiseUnit(r.I16(30));
    car.EngineSpeed = static_cast<float>(r.I16(32));
    car.LightWord = r.U16(34);
    for (int32_t k = 0; k < kReplayCarWheels; ++k) {
        if (k < shape.WheelCount)
            ReadSmallWheel(r, 36 + 7 * static_cast<size_t>(k), car.Wheels[k], shape.Suspension);
        else
            car.Wheels[k] = ReplayWheelSample{};
    }
    car.Throttle = UnquantiseByteFraction(r.U8(78));
    car.Brake = UnquantiseByteFraction(r.U8(79));
    car.Model = UnquantiseByteFraction(r.U8(80));
    car.Phase = UnquantiseByteFraction(r.U8(81));
    car.PartCount = ClampPartCount(shape.PartCount);
    ReadParts(r, kTrafficRecordSize, car.Parts, car.PartCount);
}

int32_t TrailerWheelCount(const ReplayTrailerShape& shape) {
    return shape.WheelCount < 0
               ? 0
               : (shape.WheelCount > kReplayTrailerWheels ? kReplayTrailerWheels : shape.WheelCount);
}

void WriteTrailer(RecordWriter& w, const ReplayTrailerSample& trailer, const ReplayTrailerShape& shape) {
    WritePosition(w, 0, trailer.Position);
    WriteRotation(w, 12, trailer.Rotation);
    const int32_t wheels = TrailerWheelCount(shape);
    for (int32_t k = 0; k < kReplayTrailerWheels; ++k) {
        const size_t at = 24 + 7 * static_cast<size_t>(k);
        // Each trailer wheel has a suspension range of its own, unlike cars and traffic, where one
        // range serves every wheel. Reader and writer must use the same entry k, or the byte is
        // scaled to the wrong travel.
        if (k < wheels)
            WriteSmallWheel(w, at, trailer.Wheels[k], shape.Suspension[k]);
        else
            w.Zero(at, 7);
    }
    for (size_t i = 0; i < 4; ++i)
        w.U8(80 + i, QuantiseByteFraction(trailer.Extension[i]));
    w.U8(84, QuantiseByteFraction(trailer.Model));
    w.Zero(85, 3);
    WriteParts(w, kTrailerRecordSize, trailer.Parts, ClampPartCount(shape.PartCount));
}

void ReadTrailer(const RecordReader& r, ReplayTrailerSample& trailer, const ReplayTrailerShape& shape) {
    ReadPosition(r, 0, trailer.Position);
    ReadRotation(r, 12, trailer.Rotation);
    const int32_t wheels = TrailerWheelCount(shape);
    for (int32_t k = 0; k < kReplayTrailerWheels; ++k) {
        if (k < wheels) {
            ReadSmallWheel(r, 24 + 7 * static_cast<size_t>(k), trailer.Wheels[k], shape.Suspension[k]);
        } else {
            trailer.Wheels[k] = ReplayWheelSample{};
        }
    }
    for (size_t i = 0; i < 4; ++i)
        trailer.Extension[i] = UnquantiseByteFraction(r.U8(80 + i));
    trailer.Model = UnquantiseByteFraction(r.U8(84));
    trailer.PartCount = ClampPartCount(shape.PartCount);
    ReadParts(r, kTrailerRecordSize, trailer.Parts, trailer.PartCount);
}

// The exact length of the part entries, used to step from one record to the next on both sides.
// ReplayFrameSize rounds up instead, so the two are not interchangeable.
int32_t PartBytes(int32_t parts) {
    return kPartEntrySize * ClampPartCount(parts);
}

int32_t ClampCount(int32_t count, int32_t most) {
    return count < 0 ? 0 : (count > most ? most : count);
}

}  // namespace

// Fixed point with 14 fraction bits: 1.0 becomes 16384 and 0.5 becomes 8192. The range runs from
// -2 to just under 2, and 2.0 is held at 32767. Truncation toward zero means the stored size is
// never larger than the value given.
int16_t QuantiseUnit(float v) {
    return static_cast<int16_t>(TruncateInto(v * 16384.0f, INT16_MIN, INT16_MAX));
}

float UnquantiseUnit(int16_t q) {
    return static_cast<float>(q) / 16384.0f;
}

// Maps 0 ... 1 to 0 ... 255 and truncates, so 0.5 becomes 127 and reads back as about 0.498, while
// 0 and 1 come back exactly. Values outside the range are held at its ends.
uint8_t QuantiseByteFraction(float v) {
    return static_cast<uint8_t>(TruncateInto(v * 255.0f, 0, 255));
}

float UnquantiseByteFraction(uint8_t b) {
    return static_cast<float>(b) / 255.0f;
}

// Scaling by 127 with a limit of 254 lets -1, 0 and 1 land on 0, 127 and 254, which read back
// exactly. A scale of 255 would leave no byte for zero.
uint8_t QuantiseQuatComponent(float q) {
    return static_cast<uint8_t>(TruncateInto((q + 1.0f) * 127.0f, 0, 254));
}

void UnquantiseQuat(const uint8_t bytes[4], float out[4]) {
    float length = 0.0f;
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<float>(bytes[i]) / 127.0f - 1.0f;
        length += out[i] * out[i];
    }
    // Four separately truncated components no longer have unit length, so the result is scaled
    // back to it.
    length = std::sqrt(length);
    // Four bytes of 127 decode to a zero vector; dividing by 1 leaves it zero where dividing by
    // its length would give NaN.
    if (length < 1e-32f) length = 1.0f;
    for (int i = 0; i < 4; ++i)
        out[i] /= length;
}

// Three five-bit two's complement fields, the first component highest, in steps of 1/15. For (1,
// -1, 0) the fields are 15, 17 and 0, giving 0x3E20. Bit 15 stays clear, and WriteParts relies on
// that to store its state there.
uint16_t PackSmallVector(const float v[3]) {
    uint32_t word = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t field = static_cast<uint32_t>(TruncateInto(v[i] * 15.0f, -16, 15)) & 31u;
        word |= field << (10 - 5 * i);
    }
    return static_cast<uint16_t>(word);
}

void UnpackSmallVector(uint16_t word, float out[3]) {
    for (int i = 0; i < 3; ++i) {
        int32_t field = (word >> (10 - 5 * i)) & 31;
        // Restores the sign of a five-bit field: 17 becomes -15, and so -1.0.
        if (field >= 16) field -= 32;
        out[i] = static_cast<float>(field) * (1.0f / 15.0f);
    }
}

// Three ten-bit fields for values in 0 ... 1, the first one highest; (1, 0, 0.5) gives 1023, 0 and
// 511. There is no sign, so negative input is stored as 0.
uint32_t PackTriple10(const float v[3]) {
    uint32_t word = 0;
    for (int i = 0; i < 3; ++i)
        word |= static_cast<uint32_t>(TruncateInto(v[i] * 1023.0f, 0, 1023)) << (20 - 10 * i);
    return word;
}

void UnpackTriple10(uint32_t word, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>((word >> (20 - 10 * i)) & 1023u) / 1023.0f;
}

// Adding a half before the floor rounds to the nearest 1/4096, where the other conversions
// truncate. The result is held to 14 bits, just under 4.0, because the camera word uses bit 14 for
// its flag.
uint16_t QuantiseProjection(float distance) {
    return static_cast<uint16_t>(TruncateInto(std::floor(distance * 4096.0f + 0.5f), 0, 16383));
}

uint16_t PackWheelSpin(float angle, int32_t turns) {
    // A full turn scales to 1024, which the mask wraps to 0, the same direction. The angle is
    // expected in 0 ... 2 pi; a negative one is held at 0 instead of being wrapped.
    const uint32_t bits = static_cast<uint32_t>(TruncateInto(angle * 1024.0f / kTwoPi, 0, 1024)) & 1023u;
    const int32_t t = turns < -32 ? -32 : (turns > 31 ? 31 : turns);
    // The turns, held to -32 ... 31, are shifted to 0 ... 63 to fit the upper six bits without a
    // sign. Half a turn with turns at 1 gives 512 + 33 * 1024 = 34304.
    return static_cast<uint16_t>(bits | static_cast<uint32_t>(t + 32) << 10);
}

void UnpackWheelSpin(uint16_t word, float* angle, int32_t* turns) {
    *angle = static_cast<float>(word & 1023u) * kTwoPi / 1024.0f;
    *turns = static_cast<int32_t>(word >> 10) - 32;
}

// Coarser than PackWheelSpin and without turns. Here a full turn is stored as 255 and reads back
// as 2 pi instead of wrapping to 0.
uint8_t QuantiseWheelAngle(float angle) {
    return static_cast<uint8_t>(TruncateInto(angle * 255.0f / kTwoPi, 0, 255));
}

float UnquantiseWheelAngle(uint8_t b) {
    return static_cast<float>(b) * kTwoPi / 255.0f;
}

uint8_t QuantiseSuspension(float s, float min, float max) {
    // An empty or reversed range, or a NaN bound, would make the division below meaningless. With
    // equal bounds the stored 0 reads back as min.
    if (!(max > min)) return 0;
    // The byte is the position within the wheel's own range. For a range of 0 ... 0.5, a value of
    // 0.25 gives 127 and reads back as about 0.249.
    return static_cast<uint8_t>(TruncateInto((s - min) * 255.0f / (max - min), 0, 255));
}

float UnquantiseSuspension(uint8_t b, float min, float max) {
    return min + (max - min) * static_cast<float>(b) / 255.0f;
}

int32_t ReplayFrameSize(const ReplayLayout& layout) {
    // Part counts are rounded up to an even number, at eight bytes a pair, so three parts take the
    // same 16 bytes as four. The encoder does not pad, which is why its return value, not this
    // size, tells where a record ends.
    const auto pairs = [](int32_t parts) { return 8 * ((ClampPartCount(parts) + 1) / 2); };
    const int32_t cars = ClampCount(layout.CarCount, kReplayCars);
    const int32_t traffic = ClampCount(layout.TrafficCount, kReplayTrafficCars);
    int32_t size = kCameraHeaderSize + kCarRecordSize * cars + kTrafficRecordSize * traffic +
                   kHelicopterRecordSize * ClampCount(layout.HelicopterCount, kReplayHelicopters) +
                   kTrainRecordSize * ClampCount(layout.TrainCount, kReplayTrains);
    for (int32_t i = 0; i < cars; ++i)
        size += pairs(layout.Cars[i].PartCount);
    for (int32_t i = 0; i < traffic; ++i)
        size += pairs(layout.Traffic[i].PartCount);
    for (const ReplayTrailerShape& trailer : layout.Trailers) {
        if (trailer.InUse) size += kTrailerRecordSize + pairs(trailer.PartCount);
    }
    return size;
}

// Returns the number of bytes written, or 0 when the record did not fit. In that case out may
// already hold the beginning of the record, which must not be used.
int32_t EncodeMainFrameRecord(const ReplaySnapshot& snapshot, const ReplayLayout& layout, int32_t n,
                              std::span<uint8_t> out) {
    RecordWriter w(out, 0);
    const ReplayCameraSample& camera = snapshot.Camera;
    // Just the low 16 bits of the frame number are stored, so frame 65537 is written as 1.
    w.U16(0, static_cast<uint16_t>(n & 0xFFFF));
    // The projection fills bits 0 to 13 and the flag bit 14. Bit 15 stays clear, which the
    // decoder's signed shift depends on.
    w.U16(2,
          static_cast<uint16_t>(QuantiseProjection(camera.Projection) | (camera.Flag != 0 ? 0x4000u : 0u)));
    WritePosition(w, 4, camera.Position);
    WriteRotation(w, 16, camera.Rotation);
    w.Advance(kCameraHeaderSize);
    const int32_t cars = ClampCount(layout.CarCount, kReplayCars);
    for (int32_t i = 0; i < cars && !w.Failed(); ++i) {
        WriteCar(w, snapshot.Cars[i], layout.Cars[i]);
        // The step uses the same clamped part count as the writer, so the next record starts right
        // after the last part entry. The loops stop at the first failure, as nothing after it
        // could be used.
        w.Advance(static_cast<size_t>(kCarRecordSize + PartBytes(layout.Cars[i].PartCount)));
    }
    const int32_t traffic = ClampCount(layout.TrafficCount, kReplayTrafficCars);
    for (int32_t i = 0; i < traffic && !w.Failed(); ++i) {
        WriteTraffic(w, snapshot.Traffic[i], layout.Traffic[i]);
        w.Advance(static_cast<size_t>(kTrafficRecordSize + PartBytes(layout.Traffic[i].PartCount)));
    }
    for (int32_t i = 0; i < kReplayTrailers && !w.Failed(); ++i) {
        if (!layout.Trailers[i].InUse) continue;
        WriteTrailer(w, snapshot.Trailers[i], layout.Trailers[i]);
        w.Advance(static_cast<size_t>(kTrailerRecordSize + PartBytes(layout.Trailers[i].PartCount)));
    }
    const int32_t trains = ClampCount(layout.TrainCount, kReplayTrains);
    for (int32_t i = 0; i < trains && !w.Failed(); ++i) {
        w.F32(0, snapshot.Trains[i].Track[0]);
        w.F32(4, snapshot.Trains[i].Track[1]);
        w.Advance(kTrainRecordSize);
    }
    const int32_t helicopters = ClampCount(layout.HelicopterCount, kReplayHelicopters);
    for (int32_t i = 0; i < helicopters && !w.Failed(); ++i) {
        const ReplayHelicopterSample& h = snapshot.Helicopters[i];
        w.F32(0, h.Track);
        // Eight fraction bits: 1.5 is stored as 384, and values are held to the range from -128 to
        // just under 128.
        for (size_t k = 0; k < 3; ++k)
            w.I16(4 + 2 * k, TruncateI16(h.Pose[k] * 256.0f));
        w.U16(10, 0);
        w.Advance(kHelicopterRecordSize);
    }
    if (w.Failed()) return 0;
    return static_cast<int32_t>(w.Position());
}

uint16_t MainFrameNumber(std::span<const uint8_t> record) {
    // A record too short for the number gives 0, which is also a valid frame number, so the result
    // alone does not show that the record was usable.
    if (record.size() < 2) return 0;
    return RecordReader(record.data()).U16(0);
}

// Fills out as it goes: on false, the items before the one that did not fit are already
// overwritten and the rest keep their old values. Trailers not in use and entries beyond the
// layout's counts are left untouched as well.
bool DecodeMainFrameRecord(std::span<const uint8_t> record, const ReplayLayout& layout, ReplaySnapshot& out) {
    size_t at = 0;
    // The reader of the next record of size bytes, or none when the bytes
    // end first.
    const auto next = [&](int32_t size, RecordReader* reader) {
        const auto need = static_cast<size_t>(size);
        // RecordReader does no checks of its own, so this test has to cover the fixed part and the
        // part entries together before any field is read. Comparing with the bytes left avoids an
        // overflowing sum.
        if (at > record.size() || need > record.size() - at) return false;
        *reader = RecordReader(record.data() + at);
        at += need;
        return true;
    };
    // A reader needs a start address to exist; nothing is read through it until next has checked
    // the size and replaced it.
    RecordReader r(record.data());
    if (!next(kCameraHeaderSize, &r)) return false;
    const uint16_t word = r.U16(2);
    out.Camera.Projection = static_cast<float>(word & 0x3FFFu) / 4096.0f;
    // With bit 15 clear the shift gives 0 or 1. Any nonzero camera flag therefore comes back as 1.
    out.Camera.Flag = static_cast<int16_t>(word) >> 14;
    ReadPosition(r, 4, out.Camera.Position);
    ReadRotation(r, 16, out.Camera.Rotation);
    const int32_t cars = ClampCount(layout.CarCount, kReplayCars);
    for (int32_t i = 0; i < cars; ++i) {
        if (!next(kCarRecordSize + PartBytes(layout.Cars[i].PartCount), &r)) return false;
        ReadCar(r, out.Cars[i], layout.Cars[i]);
    }
    const int32_t traffic = ClampCount(layout.TrafficCount, kReplayTrafficCars);
    for (int32_t i = 0; i < traffic; ++i) {
        if (!next(kTrafficRecordSize + PartBytes(layout.Traffic[i].PartCount), &r)) return false;
        ReadTraffic(r, out.Traffic[i], layout.Traffic[i], layout.TrafficTypeCount);
    }
    for (int32_t i = 0; i < kReplayTrailers; ++i) {
        if (!layout.Trailers[i].InUse) continue;
        if (!next(kTrailerRecordSize + PartBytes(layout.Trailers[i].PartCount), &r)) return false;
        ReadTrailer(r, out.Trailers[i], layout.Trailers[i]);
    }
    const int32_t trains = ClampCount(layout.TrainCount, kReplayTrains);
    // Trains come before helicopters, as in the encoder. The records carry no tags, so swapping
    // the loops on one side would misread both.
    for (int32_t i = 0; i < trains; ++i) {
        if (!next(kTrainRecordSize, &r)) return false;
        out.Trains[i].Track[0] = r.F32(0);
        out.Trains[i].Track[1] = r.F32(4);
    }
    const int32_t helicopters = ClampCount(layout.HelicopterCount, kReplayHelicopters);
    for (int32_t i = 0; i < helicopters; ++i) {
        if (!next(kHelicopterRecordSize, &r)) return false;
        out.Helicopters[i].Track = r.F32(0);
        for (size_t k = 0; k < 3; ++k)
            out.Helicopters[i].Pose[k] = static_cast<float>(r.I16(4 + 2 * k)) / 256.0f;
    }
    // Bytes left over after the last helicopter are ignored, so a padded buffer decodes as well as
    // one of the exact length.
    return true;
}

void EncodePyloEntry(int32_t slot, const LoosePropSample& sample, uint8_t out[kPyloEntrySize]) {
    RecordWriter w(std::span<uint8_t>(out, kPyloEntrySize), 0);
    w.U8(0, static_cast<uint8_t>(slot & 0xFF));
    // Shifted by one so that piece -1, a whole object, fits an unsigned byte as 0. Pieces from -1
    // to 254 come back unchanged.
    w.U8(1, static_cast<uint8_t>((sample.Piece + 1) & 0xFF));
    w.U8(2, static_cast<uint8_t>(sample.Kind & 0xFF));
    w.U8(3, static_cast<uint8_t>(sample.State & 0xFF));
    w.U16(4, static_cast<uint16_t>(sample.Object & 0xFFFF));
    w.I16(6, QuantiseUnit(sample.Variant));
    WriteRotation(w, 8, sample.Rotation);
    WritePosition(w, 20, sample.Position);
}

// Returns the slot number, with the sample itself in out. The slot is one byte and is not compared
// with the number of slots here, so that is left to the caller.
int32_t DecodePyloEntry(const uint8_t entry[kPyloEntrySize], LoosePropSample& out) {
    const RecordReader r(entry);
    out.Piece = static_cast<int32_t>(r.U8(1)) - 1;
    out.Kind = r.U8(2);
    // The state byte is read as signed, and a negative one counts as 0, the empty state. A byte of
    // 200, for example, is -56 and gives 0.
    const int32_t state = static_cast<int8_t>(r.U8(3));
    out.State = state < 0 ? 0 : state;
    out.Object = r.U16(4);
    out.Variant = UnquantiseUnit(r.I16(6));
    ReadRotation(r, 8, out.Rotation);
    ReadPosition(r, 20, out.Position);
    return r.U8(0);
}

}  // namespace bm
