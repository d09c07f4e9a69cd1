/*
 * Holds the sound layer's default clock, its level-to-gain conversion and the splitting of ring
 * ranges.
 */
#include "audio/audio_output.h"

#include <cmath>

#include "platform/clock.h"

namespace bm {

uint32_t AudioOutput::Milliseconds() {
    return MillisecondClock();
}

int32_t MillibelsToGain16(int32_t millibels) {
    if (millibels >= 0) return 65536;
    if (millibels <= kSilenceMillibels) return 0;
    // A drop of 2000 millibels (20 dB) divides the amplitude by ten: -2000 gives 6553.6, rounded
    // to 6554.
    const double gain = std::pow(10.0, static_cast<double>(millibels) / 2000.0);
    return static_cast<int32_t>(gain * 65536.0 + 0.5);
}

bool RingRegions(uint8_t* ring, uint32_t size, uint32_t offset, uint32_t bytes, LockedRegions* regions) {
    if (size == 0 || bytes > size) return false;
    offset %= size;
    *regions = LockedRegions{};
    regions->first = ring + offset;
    // With size 100, offset 90 and 30 bytes, 10 go first and 20 wrap to the start.
    regions->firstBytes = bytes < size - offset ? bytes : size - offset;
    if (regions->firstBytes < bytes) {
        regions->second = ring;
        regions->secondBytes = bytes - regions->firstBytes;
    }
    return true;
}

}  // namespace bm
