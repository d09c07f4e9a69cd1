#pragma once
// The rings that hold the recording of the running race in memory: the
// rewind ring of frame records (one slot of the race's frame size per
// frame), the loose-object ring of variable blocks with its per-frame
// index, and the ring of cloud spawns. Nothing is written to files.
//
// A frame can be read back while its slot still holds it, a loose-object
// block while it is still in its ring (the index knows which frames have
// been pushed out): everything else reads as unavailable and leaves the
// output as it was.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "effects/clouds.h"
#include "replay/replay_records.h"

namespace bm {

inline constexpr int32_t kPyloRingSize = 1 << 20;
inline constexpr int32_t kPyloKeyInterval = 16384;
inline constexpr int32_t kCloudRingSize = 8192;

struct RewindRing {
    std::vector<uint8_t> Bytes;   // Capacity slots of FrameSize bytes
    std::vector<uint8_t> Stored;  // per slot: 1 when it holds a whole record
    int32_t Capacity = 0;         // slots; 0: no ring (recording off)
    int32_t FrameSize = 0;
    int32_t WriteSlot = 0;
};

// The loose-object stream's ring. Blocks leave it whole, oldest first.
struct PyloRing {
    std::vector<uint8_t> Bytes;  // kPyloRingSize
    int32_t Head = 0;            // where the next block starts
    int32_t Tail = 0;            // where the oldest block held starts
    int32_t Held = 0;            // bytes held
    uint64_t Total = 0;          // bytes appended since recording started
    uint64_t LastKey = 0;        // stream offset of the last key block
    int32_t OldestFrame = 0;     // frames below it have left the ring
};

struct CloudRing {
    std::vector<CloudRecord> Records;  // kCloudRingSize
    int32_t Next = 0;                  // where the next record goes (the oldest once full)
    int64_t Count = 0;                 // records since recording started
};

struct ReplayRings {
    ReplayLayout Layout;
    RewindRing Main;
    PyloRing Pylo;
    // Per recorded frame: the stream offset of its loose-object block.
    std::vector<uint64_t> PyloFrameIndex;
    CloudRing Clouds;
    int32_t Recorded = 0;  // frames recorded
    int64_t SkidCount = 0;
    // The loose objects' states in the last recorded frame.
    int8_t PyloStates[kReplayLooseProps] = {};
    // Where a frame is put together before it is stored, and where a block
    // is copied out of the ring to be read.
    std::vector<uint8_t> Staging;
    bool OversizeLogged = false;
};

// Sizes and allocates the rings for a race of that layout and capacity (in
// frames, at least 1), at most maxBytes of memory in all, and resets them.
// False when the memory cannot be had: the rings are then left empty and
// hold nothing.
[[nodiscard]] bool SetupReplayRings(ReplayRings& rings, const ReplayLayout& layout, int32_t capacity,
                                    size_t maxBytes);

// Whether the rings were set up and take frames.
inline bool RingsReady(const ReplayRings& rings) {
    return rings.Main.Capacity > 0;
}

// The slot that frame n occupies after the rings' recorded frames (the
// write slot is the slot of the next frame); -1 without a ring.
int32_t RewindSlotOf(const ReplayRings& rings, int64_t n);

// Stores frame Recorded: its frame record from the snapshot into the next
// slot (a record larger than the slot is not stored and the frame reads as
// overwritten) and its loose-object block, then counts the frame. Does
// nothing once the race's most frames are recorded or without rings.
void EncodeFrame(ReplayRings& rings, const ReplaySnapshot& snapshot, const LoosePropFrame& props);

// Appends bytes (one block) to the loose-object ring, pushing the oldest
// blocks out while the ring is short of room.
void AppendPyloBlock(ReplayRings& rings, std::span<const uint8_t> block);

// Copies the block that starts at a ring position into the staging area;
// the block, or an empty span when its entry count is beyond 128.
std::span<const uint8_t> ReadPyloBlock(ReplayRings& rings, int32_t position);

// The ring position of frame n's block, or -1 when it is not held.
int32_t PyloBlockPosition(const ReplayRings& rings, int64_t n);

// Fills out from frame n. Nothing is done when out already holds n. False
// when the frame is not held (out keeps its samples, its tag no frame).
[[nodiscard]] bool DecodeMainFrame(ReplayRings& rings, ReplaySnapshot& out, int32_t n);

// Fills out with the loose objects at frame n, walking back from n's block
// to the blocks before it until every slot is known or a key block was read;
// slots never found are -1. False when n's block is not held (out keeps
// its samples, its tag no frame).
[[nodiscard]] bool DecodePyloFrame(ReplayRings& rings, LoosePropFrame& out, int32_t n);

// Keeps a cloud spawn (the newest kCloudRingSize are held).
void RecordCloud(ReplayRings& rings, const CloudRecord& record);

// The clouds held, oldest first.
std::vector<CloudRecord> HeldClouds(const ReplayRings& rings);

}  // namespace bm
