/*
 * Stores each frame of a running race in memory and rebuilds single frames on request. EncodeFrame
 * writes the camera and vehicle record straight into the next fixed-size slot, then builds the
 * loose-object block in the staging area and copies it into a byte ring whose blocks vary in
 * length. The decoders turn a frame number into a slot or ring position, compare the number stored
 * there and only then unpack. SetupReplayRings has to succeed first, since encoding does nothing
 * while Capacity is 0. Reading a block and building one share the staging area, so each overwrites
 * the other's bytes.
 */
#include "replay/replay_rings.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/log.h"

namespace bm {
namespace {

// The staging area holds the largest frame record or the largest block.
size_t StagingSize(int32_t frameSize) {
    // BuildPyloBlock writes up to 4 + 32 * 128 = 4100 bytes there without a check, and
    // ReadPyloBlock refuses a smaller area, so this is the least it may be, however small the
    // frame record is.
    return static_cast<size_t>(std::max(frameSize, kPyloMaxBlockSize));
}

void ResetPylo(PyloRing& pylo) {
    pylo.Head = 0;
    pylo.Tail = 0;
    pylo.Held = 0;
    pylo.Total = 0;
    pylo.LastKey = 0;
    pylo.OldestFrame = 0;
}

void WriteBlockHeader(uint8_t* at, int32_t n, int32_t count) {
    at[0] = static_cast<uint8_t>(n & 0xFF);
    at[1] = static_cast<uint8_t>((n >> 8) & 0xFF);
    at[2] = static_cast<uint8_t>(count & 0xFF);
    at[3] = static_cast<uint8_t>((count >> 8) & 0xFF);
}

// Needs at least two bytes; a non-empty block from ReadPyloBlock has at least its 4-byte header.
uint16_t BlockFrame(std::span<const uint8_t> block) {
    return static_cast<uint16_t>(block[0] | block[1] << 8);
}

// Builds frame n's loose-object block in the staging area; its size.
int32_t BuildPyloBlock(ReplayRings& rings, const LoosePropFrame& props, int32_t n) {
    PyloRing& pylo = rings.Pylo;
    // A key block holds every slot: at the stream's start and then at least
    // every key interval, so that any frame is rebuilt from one interval.
    const bool key =
        pylo.LastKey == 0 || pylo.Total - pylo.LastKey >= static_cast<uint64_t>(kPyloKeyInterval);
    // LastKey 0 also means that no key was written yet, so frames 0 and 1 both get key blocks:
    // frame 0 leaves LastKey at 0, frame 1 sets it to 4100. The next key then comes once Total
    // reaches 4100 + 16384 = 20484.
    if (key) pylo.LastKey = pylo.Total;
    uint8_t* block = rings.Staging.data();
    int32_t count = 0;
    for (int32_t slot = 0; slot < kReplayLooseProps; ++slot) {
        const LoosePropSample& sample = props.Props[slot];
        // Any state but 1, the -1 of a decoded unknown slot included, is recorded as free.
        const int8_t state = sample.State == 1 ? 1 : 0;
        // A slot that was just freed gets one last entry with state 0. If an object is in use in
        // frame 10 and gone in frame 11, a reader walking back from frame 12 meets that entry
        // first; without it, frame 10's entry would bring the object back.
        if (key || state == 1 || state != rings.PyloStates[slot]) {
            LoosePropSample stored = sample;
            stored.State = state;
            EncodePyloEntry(slot, stored, block + kPyloHeaderSize + kPyloEntrySize * count);
            ++count;
        }
        rings.PyloStates[slot] = state;
    }
    WriteBlockHeader(block, n, count);
    return kPyloHeaderSize + kPyloEntrySize * count;
}

}  // namespace

// The old recording is dropped before anything can fail, so a failed call does not leave the
// previous race readable.
bool SetupReplayRings(ReplayRings& rings, const ReplayLayout& layout, int32_t capacity, size_t maxBytes) {
    rings.Layout = layout;
    rings.Main = RewindRing{};
    rings.Pylo = PyloRing{};
    rings.PyloFrameIndex.clear();
    rings.Clouds = CloudRing{};
    rings.Recorded = 0;
    rings.SkidCount = 0;
    std::fill(std::begin(rings.PyloStates), std::end(rings.PyloStates), int8_t{0});
    rings.OversizeLogged = false;
    const int32_t frameSize = ReplayFrameSize(layout);
    if (capacity < 1) return false;
    const size_t mainBytes = static_cast<size_t>(capacity) * static_cast<size_t>(frameSize);
    // The sum covers the slots, one Stored byte per slot, the 1 MiB loose-object ring, 45000 index
    // entries of 8 bytes (360000 bytes), the clouds and the staging area. A new buffer has to be
    // added here too, or maxBytes no longer bounds the total.
    const size_t bytes = mainBytes + static_cast<size_t>(capacity) + kPyloRingSize +
                         sizeof(uint64_t) * kReplayMaxFrames + sizeof(CloudRecord) * kCloudRingSize +
                         StagingSize(frameSize);
    if (bytes > maxBytes) return false;
    try {
        rings.Main.Bytes.assign(mainBytes, 0);
        rings.Main.Stored.assign(static_cast<size_t>(capacity), 0);
        rings.Pylo.Bytes.assign(kPyloRingSize, 0);
        rings.PyloFrameIndex.assign(kReplayMaxFrames, 0);
        rings.Clouds.Records.assign(kCloudRingSize, CloudRecord{});
        rings.Staging.assign(StagingSize(frameSize), 0);
    } catch (const std::bad_alloc&) {
        rings.Main = RewindRing{};
        rings.Pylo = PyloRing{};
        rings.PyloFrameIndex = {};
        rings.Clouds = CloudRing{};
        rings.Staging = {};
        return false;
    }
    // Capacity is what RingsReady tests, so it is set only after every allocation has succeeded.
    rings.Main.Capacity = capacity;
    rings.Main.FrameSize = frameSize;
    ResetPylo(rings.Pylo);
    return true;
}

int32_t RewindSlotOf(const ReplayRings& rings, int64_t n) {
    const int64_t capacity = rings.Main.Capacity;
    if (capacity <= 0) return -1;
    // With 100 slots and 250 frames recorded, WriteSlot is 50: frame 249 gives 49, and frame 150,
    // the oldest held, gives -50. The remainder keeps the sign of a negative value, hence the
    // correction to slot 50. Whether n is still held is for the caller to check.
    int64_t slot = (rings.Main.WriteSlot - static_cast<int64_t>(rings.Recorded) + n) % capacity;
    if (slot < 0) slot += capacity;
    return static_cast<int32_t>(slot);
}

void EncodeFrame(ReplayRings& rings, const ReplaySnapshot& snapshot, const LoosePropFrame& props) {
    if (!RingsReady(rings) || rings.Recorded >= kReplayMaxFrames) return;
    RewindRing& main = rings.Main;
    const int32_t n = rings.Recorded;
    const auto slot = static_cast<size_t>(main.WriteSlot);
    const std::span<uint8_t> bytes(main.Bytes.data() + slot * static_cast<size_t>(main.FrameSize),
                                   static_cast<size_t>(main.FrameSize));
    // The record is measured against the slot: vehicles that joined the race
    // after the ring was sized (a trailer coupled later) would not fit.
    const int32_t size = EncodeMainFrameRecord(snapshot, rings.Layout, n, bytes);
    main.Stored[slot] = size > 0 ? 1 : 0;
    if (size == 0) {
        // What the slot held is gone as well.
        std::fill(bytes.begin(), bytes.end(), uint8_t{0});
        if (!rings.OversizeLogged) {
            LogLine("Replay: frame %d does not fit the rewind slot of %d bytes; not stored\n", n,
                    main.FrameSize);
            rings.OversizeLogged = true;
        }
    }
    // The slot advances even when the record was not stored, because RewindSlotOf counts exactly
    // one slot per recorded frame.
    main.WriteSlot = main.WriteSlot + 1 == main.Capacity ? 0 : main.WriteSlot + 1;

    // The offset is taken before the append moves Total, so it marks where this block starts and
    // where the previous one ends.
    rings.PyloFrameIndex[static_cast<size_t>(n)] = rings.Pylo.Total;
    const int32_t blockSize = BuildPyloBlock(rings, props, n);
    // Frame n is counted before the append so that the eviction loop may also drop frame n - 1,
    // whose end is the index entry just written.
    rings.Recorded = n + 1;
    AppendPyloBlock(rings, std::span<const uint8_t>(rings.Staging.data(), static_cast<size_t>(blockSize)));
}

// Relies on EncodeFrame having written the new block's index entry and counted its frame; the
// eviction lengths are derived from both.
void AppendPyloBlock(ReplayRings& rings, std::span<const uint8_t> block) {
    PyloRing& pylo = rings.Pylo;
    if (pylo.Bytes.size() != static_cast<size_t>(kPyloRingSize) ||
        block.size() > static_cast<size_t>(kPyloRingSize))
        return;
    const auto n = static_cast<int32_t>(block.size());
    // Oldest blocks leave until the new one fits; their lengths come from
    // the frame index (the block after each starts where it ends).
    while (pylo.Held + n > kPyloRingSize && pylo.OldestFrame + 1 < rings.Recorded) {
        const uint64_t start = rings.PyloFrameIndex[static_cast<size_t>(pylo.OldestFrame)];
        const uint64_t end = rings.PyloFrameIndex[static_cast<size_t>(pylo.OldestFrame) + 1];
        const auto length = static_cast<int32_t>(end - start);
        pylo.Held -= length;
        pylo.Tail = (pylo.Tail + length) % kPyloRingSize;
        ++pylo.OldestFrame;
    }
    // A block may run past the end of the ring; the part that does not fit continues at offset 0.
    const int32_t first = std::min(n, kPyloRingSize - pylo.Head);
    std::memcpy(pylo.Bytes.data() + pylo.Head, block.data(), static_cast<size_t>(first));
    if (first < n) std::memcpy(pylo.Bytes.data(), block.data() + first, static_cast<size_t>(n - first));
    pylo.Head = (pylo.Head + n) % kPyloRingSize;
    pylo.Held += n;
    pylo.Total += static_cast<uint64_t>(n);
}

// The returned span points into the staging area and holds only until the next read or the next
// encoded frame. The position is not checked against the bytes held; callers get it from
// PyloBlockPosition and compare the frame number.
std::span<const uint8_t> ReadPyloBlock(ReplayRings& rings, int32_t position) {
    const PyloRing& pylo = rings.Pylo;
    if (pylo.Bytes.size() != static_cast<size_t>(kPyloRingSize) || position < 0 || position >= kPyloRingSize)
        return {};
    // Wraps each byte on its own, since even the 4-byte header can straddle the end of the ring.
    const auto at = [&](int32_t offset) {
        return pylo.Bytes[static_cast<size_t>((position + offset) % kPyloRingSize)];
    };
    const auto count = static_cast<uint16_t>(at(2) | at(3) << 8);
    if (count > kReplayLooseProps || rings.Staging.size() < static_cast<size_t>(kPyloMaxBlockSize)) return {};
    const int32_t size = kPyloHeaderSize + kPyloEntrySize * count;
    const int32_t first = std::min(size, kPyloRingSize - position);
    std::memcpy(rings.Staging.data(), pylo.Bytes.data() + position, static_cast<size_t>(first));
    if (first < size)
        std::memcpy(rings.Staging.data() + first, pylo.Bytes.data(), static_cast<size_t>(size - first));
    return {rings.Staging.data(), static_cast<size_t>(size)};
}

int32_t PyloBlockPosition(const ReplayRings& rings, int64_t n) {
    const PyloRing& pylo = rings.Pylo;
    if (!RingsReady(rings) || n < pylo.OldestFrame || n >= rings.Recorded) return -1;
    // Distance from the block's start back to Head. A block further back than the bytes held has
    // been pushed out.
    const uint64_t back = pylo.Total - rings.PyloFrameIndex[static_cast<size_t>(n)];
    if (back > static_cast<uint64_t>(pylo.Held)) return -1;
    // The ring size is added before subtracting so the unsigned value cannot drop below zero. With
    // Head at 100 and back at 300 the block starts at 1048576 - 200 = 1048376.
    return static_cast<int32_t>((static_cast<uint64_t>(pylo.Head) + kPyloRingSize - back) % kPyloRingSize);
}

bool DecodeMainFrame(ReplayRings& rings, ReplaySnapshot& out, int32_t n) {
    // The tag alone decides this, without a look at the rings, so a snapshot carried over to newly
    // set-up rings needs its tag reset by the caller.
    if (out.FrameTag == n && n >= 0) return true;
    // Cleared first because a record that ends early may have changed part of out; the tag returns
    // only after a full decode.
    out.FrameTag = -1;
    const RewindRing& main = rings.Main;
    if (!RingsReady(rings) || n < 0 || n >= rings.Recorded || rings.Recorded - n > main.Capacity)
        return false;
    const auto slot = static_cast<size_t>(RewindSlotOf(rings, n));
    if (main.Stored[slot] == 0) return false;
    const std::span<const uint8_t> record(main.Bytes.data() + slot * static_cast<size_t>(main.FrameSize),
                                          static_cast<size_t>(main.FrameSize));
    // Records carry just the low 16 bits of the frame number, which is unambiguous as a race
    // records at most 45000 frames.
    if (MainFrameNumber(record) != static_cast<uint16_t>(n & 0xFFFF)) return false;
    if (!DecodeMainFrameRecord(record, rings.Layout, out)) return false;
    out.FrameTag = n;
    return true;
}

bool DecodePyloFrame(ReplayRings& rings, LoosePropFrame& out, int32_t n) {
    if (out.FrameTag == n && n >= 0) return true;
    out.FrameTag = -1;
    const int32_t position = PyloBlockPosition(rings, n);
    if (position < 0) return false;
    std::span<const uint8_t> block = ReadPyloBlock(rings, position);
    if (block.empty() || BlockFrame(block) != static_cast<uint16_t>(n & 0xFFFF)) return false;
    bool known[kReplayLooseProps] = {};
    LoosePropSample found[kReplayLooseProps];
    int32_t knownCount = 0;
    // Goes from the newest block to older ones and keeps the first entry met for each slot, which
    // is its latest state up to frame n. Entries are copied into found because the next
    // ReadPyloBlock overwrites the block.
    for (int32_t frame = n;;) {
        const int32_t count = (static_cast<int32_t>(block.size()) - kPyloHeaderSize) / kPyloEntrySize;
        for (int32_t i = 0; i < count; ++i) {
            LoosePropSample sample;
            const int32_t slot = DecodePyloEntry(block.data() + kPyloHeaderSize + kPyloEntrySize * i, sample);
            // An entry's slot is a byte and can name up to 255, beyond the 128 slots kept here.
            if (slot >= kReplayLooseProps || known[slot]) continue;
            known[slot] = true;
            found[slot] = sample;
            ++knownCount;
        }
        // A key block names every slot, so the count is complete there at the latest. If the walk
        // leaves the ring before that, the slots still missing are reported as -1 and the call
        // succeeds.
        if (knownCount == kReplayLooseProps || frame == 0) break;
        --frame;
        const int32_t before = PyloBlockPosition(rings, frame);
        if (before < 0) break;
        block = ReadPyloBlock(rings, before);
        if (block.empty() || BlockFrame(block) != static_cast<uint16_t>(frame & 0xFFFF)) break;
    }
    for (int32_t slot = 0; slot < kReplayLooseProps; ++slot) {
        if (known[slot]) {
            out.Props[slot] = found[slot];
        } else {
            out.Props[slot] = LoosePropSample{};
            out.Props[slot].State = -1;
        }
    }
    out.FrameTag = n;
    return true;
}

void RecordCloud(ReplayRings& rings, const CloudRecord& record) {
    CloudRing& clouds = rings.Clouds;
    if (clouds.Records.size() != static_cast<size_t>(kCloudRingSize)) return;
    clouds.Records[static_cast<size_t>(clouds.Next)] = record;
    clouds.Next = clouds.Next + 1 == kCloudRingSize ? 0 : clouds.Next + 1;
    // Count runs on past the ring size; HeldClouds uses it to tell a partly filled ring from a
    // full one.
    ++clouds.Count;
}

std::vector<CloudRecord> HeldClouds(const ReplayRings& rings) {
    const CloudRing& clouds = rings.Clouds;
    std::vector<CloudRecord> held;
    if (clouds.Records.size() != static_cast<size_t>(kCloudRingSize)) return held;
    if (clouds.Count < kCloudRingSize) {
        held.assign(clouds.Records.begin(), clouds.Records.begin() + clouds.Count);
    } else {
        // In a full ring Next is the oldest record. After 8193 spawns it is 1, so records 1 to
        // 8191 come first and record 0, the newest, last.
        held.assign(clouds.Records.begin() + clouds.Next, clouds.Records.end());
        held.insert(held.end(), clouds.Records.begin(), clouds.Records.begin() + clouds.Next);
    }
    return held;
}

}  // namespace bm
