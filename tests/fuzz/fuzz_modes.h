#pragma once
// The two things a fuzz target does besides fuzzing, shared by its mains:
// the replay (every seed, every truncation of it and every single-byte
// overwrite with 0x00, 0x7F, 0x80 and 0xFF through FuzzOne; the build's
// sanitizers report what goes wrong) and the seed writer (tools/fuzz.sh
// starts each corpus with the seeds).

namespace bm::fuzz {

// args: nothing (every input) or "<shard> <shards>" (every input whose
// number, from 0 in the order above, leaves the remainder shard divided by
// shards). Returns the process's exit status; prints a usage line for
// other arguments.
int RunReplay(const char* program, int argc, char** args);

// Writes the target's seeds into the folder as seed_<n> files; the exit
// status.
int WriteSeeds(const char* folder);

}  // namespace bm::fuzz
