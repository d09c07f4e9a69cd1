#pragma once
// What the replay keeps of a race frame, at full precision in memory
// (ReplaySnapshot, LoosePropSample) and as bytes in the rings (the frame
// record of the camera and the vehicles, the loose-object block), with the
// quantisers between the two.
//
// Records are written and read byte by byte, little-endian. A frame record
// stores no counts: its reader takes them from the ReplayLayout of the race
// (the vehicles loaded, their wheel counts, suspension ranges and replayed
// parts), which the rewind buffer's set-up fixes. Every read and write is
// measured against the slot it works in: a record that does not fit is not
// written, and damaged bytes never take a reader outside its slot.
//
// Main thread only.

#include <cstdint>
#include <span>

namespace bm {

inline constexpr int32_t kReplayCars = 16;
inline constexpr int32_t kReplayTrafficCars = 250;
inline constexpr int32_t kReplayTrailers = 64;
inline constexpr int32_t kReplayTrains = 64;
inline constexpr int32_t kReplayHelicopters = 64;
inline constexpr int32_t kReplayLooseProps = 128;
inline constexpr int32_t kReplayMaxParts = 32;
inline constexpr int32_t kReplayCarWheels = 6;
inline constexpr int32_t kReplayTrailerWheels = 8;

// Frames per second of a recording, the time of one frame, and the most
// frames one race records (30 minutes).
inline constexpr float kReplayFrameTime = 0.04f;
inline constexpr int32_t kReplayMaxFrames = 45000;

// Record sizes in bytes (each vehicle's record is followed by 4 bytes per
// replayed part).
inline constexpr int32_t kCameraHeaderSize = 28;
inline constexpr int32_t kCarRecordSize = 96;
inline constexpr int32_t kTrafficRecordSize = 84;
inline constexpr int32_t kTrailerRecordSize = 88;
inline constexpr int32_t kTrainRecordSize = 8;
inline constexpr int32_t kHelicopterRecordSize = 12;
inline constexpr int32_t kPartEntrySize = 4;
inline constexpr int32_t kPyloHeaderSize = 4;
inline constexpr int32_t kPyloEntrySize = 32;
inline constexpr int32_t kPyloMaxBlockSize = kPyloHeaderSize + kPyloEntrySize * kReplayLooseProps;

// ---- Quantisers ------------------------------------------------------------
// Each conversion truncates toward zero and holds the value inside its field
// (a value beyond the field's range takes the nearest end).

// Unit 1/16384 in a signed 16-bit field: -2 to just under 2.
int16_t QuantiseUnit(float v);
float UnquantiseUnit(int16_t q);
// A value in 0 ... 1 as a byte: byte / 255.
uint8_t QuantiseByteFraction(float v);
float UnquantiseByteFraction(uint8_t b);
// A quaternion component in -1 ... 1 as a byte 0 ... 254: byte / 127 - 1.
uint8_t QuantiseQuatComponent(float q);
// Reads four component bytes and normalises (a length below 1e-32 counts
// as 1).
void UnquantiseQuat(const uint8_t bytes[4], float out[4]);
// Three values in -16/15 ... 1 in 5-bit fields (bits 10-14, 5-9, 0-4).
uint16_t PackSmallVector(const float v[3]);
void UnpackSmallVector(uint16_t word, float out[3]);
// Three values in 0 ... 1 in 10-bit fields (bits 20-29, 10-19, 0-9).
uint32_t PackTriple10(const float v[3]);
void UnpackTriple10(uint32_t word, float out[3]);
// The projection distance x 4096, rounded half up, at most 16383.
uint16_t QuantiseProjection(float distance);
// A car wheel's spin word: bits 0-9 the angle (0 ... 2 pi) x 1024 / 2 pi,
// bits 10-15 the whole turns + 32 (turns -32 ... 31).
uint16_t PackWheelSpin(float angle, int32_t turns);
void UnpackWheelSpin(uint16_t word, float* angle, int32_t* turns);
// A traffic car's or trailer's wheel angle (0 ... 2 pi) as a byte.
uint8_t QuantiseWheelAngle(float angle);
float UnquantiseWheelAngle(uint8_t b);
// A suspension position inside the range min ... max as a byte.
uint8_t QuantiseSuspension(float s, float min, float max);
float UnquantiseSuspension(uint8_t b, float min, float max);

// ---- Samples ---------------------------------------------------------------

struct ReplayWheelSample {
    float Suspension = 0.0f;
    float Angle = 0.0f;  // 0 ... 2 pi
    float Spin = 0.0f;   // angular velocity (as sampled)
    int32_t Turns = 0;   // whole turns since the frame before (recorded frames)
    float Quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t Contact = 0;
};

struct ReplayPartSample {
    float Deflection[3] = {};
    int8_t State = 0;
    uint16_t Word = 0;
};

// A car or a traffic car.
struct ReplayVehicleSample {
    float Throttle = 0.0f;
    float Brake = 0.0f;
    float Steering = 0.0f;
    float EngineSpeed = 0.0f;
    float Position[3] = {};
    float Rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ReplayWheelSample Wheels[kReplayCarWheels];
    uint16_t DisplayFlags = 0;
    uint16_t Segment = 0;         // cars
    float TyreNoise[3] = {};      // cars
    uint16_t LightWord = 0;       // cars: the lamp word; traffic cars: the state word
    uint32_t DirectionState = 0;  // cars
    float Lean[3] = {};           // cars
    float Model = 0.0f;
    float Phase = 0.0f;       // traffic cars
    int32_t TrafficType = 0;  // traffic cars; -1 unknown type after decoding
    uint8_t Continuous = 1;   // traffic cars: kept its place since the sample before
    int32_t PartCount = 0;
    ReplayPartSample Parts[kReplayMaxParts];
};

struct ReplayTrailerSample {
    float Position[3] = {};
    float Rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ReplayWheelSample Wheels[kReplayTrailerWheels];
    float Extension[4] = {};
    float Model = 0.0f;
    int32_t PartCount = 0;
    ReplayPartSample Parts[kReplayMaxParts];
};

struct ReplayTrainSample {
    float Track[2] = {};
};

struct ReplayHelicopterSample {
    float Track = 0.0f;
    float Pose[3] = {};
};

struct ReplayCameraSample {
    float Position[3] = {};
    float Rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float Projection = 1.0f;
    int32_t Flag = 0;
};

struct ReplaySnapshot {
    int32_t FrameTag = -1;  // the frame last decoded into it; -1 none
    ReplayCameraSample Camera;
    ReplayVehicleSample Cars[kReplayCars];
    ReplayVehicleSample Traffic[kReplayTrafficCars];
    ReplayTrailerSample Trailers[kReplayTrailers];
    ReplayTrainSample Trains[kReplayTrains];
    ReplayHelicopterSample Helicopters[kReplayHelicopters];
};

struct LoosePropSample {
    int32_t State = 0;  // 0 free, 1 in use, -1 not known (after decoding)
    int32_t Object = 0;
    int32_t Piece = -1;
    int32_t Kind = 0;
    float Position[3] = {};
    float Variant = 0.0f;
    float Rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct LoosePropFrame {
    int32_t FrameTag = -1;
    LoosePropSample Props[kReplayLooseProps];
};

// ---- The race's shape --------------------------------------------------

struct ReplayWheelRange {
    float Min = 0.0f;
    float Max = 1.0f;
};

struct ReplayVehicleShape {
    int32_t WheelCount = 0;
    ReplayWheelRange Suspension;  // cars: the car's range; traffic cars: the type's
    int32_t PartCount = 0;        // replayed parts, 0 ... 32
};

struct ReplayTrailerShape {
    bool InUse = false;
    int32_t WheelCount = 0;
    ReplayWheelRange Suspension[kReplayTrailerWheels];
    int32_t PartCount = 0;
};

// The vehicles whose records a frame holds, in record order.
struct ReplayLayout {
    int32_t CarCount = 0;
    ReplayVehicleShape Cars[kReplayCars];
    int32_t TrafficCount = 0;
    int32_t TrafficTypeCount = 0;
    ReplayVehicleShape Traffic[kReplayTrafficCars];
    ReplayTrailerShape Trailers[kReplayTrailers];
    int32_t TrainCount = 0;
    int32_t HelicopterCount = 0;
};

// The largest frame record of a layout: the camera header, each vehicle's
// record and its parts in pairs of 8 bytes.
int32_t ReplayFrameSize(const ReplayLayout& layout);

// Writes frame n's record into out. Returns the bytes written, or 0 when the
// record does not fit in out (nothing beyond out is touched).
int32_t EncodeMainFrameRecord(const ReplaySnapshot& snapshot, const ReplayLayout& layout, int32_t n,
                              std::span<uint8_t> out);

// The frame number at the start of a record (0 when it holds fewer than two
// bytes).
uint16_t MainFrameNumber(std::span<const uint8_t> record);

// Reads a record into out (the camera and the vehicles of the layout;
// their part counts and a trailer's wheels beyond its count as the layout
// says). False when the record ends before the layout's vehicles do: what
// was complete is read, the rest of out is left as it was.
[[nodiscard]] bool DecodeMainFrameRecord(std::span<const uint8_t> record, const ReplayLayout& layout,
                                         ReplaySnapshot& out);

// One loose object's entry of a block.
void EncodePyloEntry(int32_t slot, const LoosePropSample& sample, uint8_t out[kPyloEntrySize]);
// The slot an entry names (0 ... 255) and its sample.
int32_t DecodePyloEntry(const uint8_t entry[kPyloEntrySize], LoosePropSample& out);

}  // namespace bm
