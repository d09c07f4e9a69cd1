// The replay's rings with damaged contents: a small recorded world (two
// rewind slots; two key blocks of loose objects, then three small blocks)
// whose rewind slots and newest loose-object blocks are overwritten by the
// input (the rewind ring's bytes first, the rest over the loose-object ring
// from the first small block on), then the frames around the held ones are
// decoded by both decoders, which must stay inside their slot and ring.

#include <algorithm>
#include <memory>
#include <vector>

#include "replay/replay_rings.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/replay_world.h"

namespace bm::fuzz {
namespace {

struct RecordedRings {
    RecordedRings() {
        const ReplayLayout layout = test::SmallReplayLayout();
        if (!SetupReplayRings(rings, layout, 2, size_t{1} << 28)) std::abort();
        for (int32_t n = 0; n < 5; ++n) {
            test::FillReplaySnapshot(layout, static_cast<float>(n), *snapshot);
            test::FillLoosePropFrame(n, 3, static_cast<float>(n), *props);
            EncodeFrame(rings, *snapshot, *props);
        }
        std::fill(rings.Main.Stored.begin(), rings.Main.Stored.end(), uint8_t{1});
        main = rings.Main.Bytes;
        pylo = rings.Pylo.Bytes;
    }
    ReplayRings rings;
    // The recorded bytes, put back after each input.
    std::vector<uint8_t> main;
    std::vector<uint8_t> pylo;
    std::unique_ptr<ReplaySnapshot> snapshot = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<LoosePropFrame> props = std::make_unique<LoosePropFrame>();
};

RecordedRings& Recorded() {
    static RecordedRings recorded;
    return recorded;
}

// The first frame whose block the input overwrites.
constexpr int32_t kFirstDamagedBlock = 2;

size_t PyloAt(const ReplayRings& rings, size_t i) {
    const uint64_t start = rings.PyloFrameIndex[kFirstDamagedBlock];
    return static_cast<size_t>((start + i) % rings.Pylo.Bytes.size());
}

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    RecordedRings& r = Recorded();
    ReplayRings& rings = r.rings;
    const size_t main = std::min(data.size(), rings.Main.Bytes.size());
    std::copy_n(data.begin(), main, rings.Main.Bytes.begin());
    const size_t pylo = std::min<size_t>(data.size() - main, kPyloMaxBlockSize * 4);
    for (size_t i = 0; i < pylo; ++i)
        rings.Pylo.Bytes[PyloAt(rings, i)] = data[main + i];
    for (int32_t n : {-1, rings.Recorded - 3, rings.Recorded - 2, rings.Recorded - 1, rings.Recorded}) {
        r.snapshot->FrameTag = -1;
        r.props->FrameTag = -1;
        // Decoded or refused, the decoders must stay inside the rings.
        static_cast<void>(DecodeMainFrame(rings, *r.snapshot, n));
        static_cast<void>(DecodePyloFrame(rings, *r.props, n));
    }
    std::copy_n(r.main.begin(), main, rings.Main.Bytes.begin());
    for (size_t i = 0; i < pylo; ++i)
        rings.Pylo.Bytes[PyloAt(rings, i)] = r.pylo[PyloAt(rings, i)];
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const ReplayRings& rings = Recorded().rings;
    std::vector<uint8_t> seed = rings.Main.Bytes;
    for (uint64_t i = rings.PyloFrameIndex[kFirstDamagedBlock]; i < rings.Pylo.Total; ++i)
        seed.push_back(rings.Pylo.Bytes[static_cast<size_t>(i % rings.Pylo.Bytes.size())]);
    return {seed};
}

}  // namespace bm::fuzz
