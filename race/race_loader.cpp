/*
 * Defines the shared load flags, starting in the nothing-loaded state.
 */
#include "race/race_loader.h"

namespace bm {

std::atomic<uint8_t> LoaderBusy{0};
std::atomic<uint8_t> RaceReady{0};
std::atomic<uint8_t> LoadFailed{0};
std::atomic<uint8_t> RaceUnloaded{1};

}  // namespace bm
