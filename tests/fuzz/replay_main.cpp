// fuzz_replay_<name>, the replay of a test build without libFuzzer (see
// tests/fuzz/fuzz_modes.h):
//
//   fuzz_replay_<name>                    every input
//   fuzz_replay_<name> <shard> <shards>   every shards-th input from shard
//
// With libFuzzer the target's own executable replays (fuzz_<name> --replay).

#include "tests/fuzz/fuzz_modes.h"

#if defined(BM_LSAN_DEFAULT_SUPPRESSIONS)
extern "C" const char* __lsan_default_suppressions() {
    return BM_LSAN_DEFAULT_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
    return bm::fuzz::RunReplay(argv[0], argc - 1, argv + 1);
}
