#pragma once
// The state through which the race loading thread and the main thread talk.
// The two sides share only these byte flags, which both poll without locks.

#include <atomic>
#include <cstdint>

namespace bm {

// A loader thread runs (the race loader or the car-preview loader of the
// front end: at most one of either kind at a time).
extern std::atomic<uint8_t> LoaderBusy;
// A race is loaded and may run: set at the end of a successful full load,
// cleared as the first step of the race unload. While it is set the frame
// opening leaves the colour buffer alone (the race draws all of it).
extern std::atomic<uint8_t> RaceReady;
// The running or last load failed.
extern std::atomic<uint8_t> LoadFailed;
// Nothing of a race is loaded: 1 at start, cleared when a load starts, set at
// the end of the race unload.
extern std::atomic<uint8_t> RaceUnloaded;

}  // namespace bm
