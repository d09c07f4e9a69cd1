#pragma once
// Helpers shared by the sound system's own files.

#include <cmath>
#include <cstdint>

#include "audio/sound_system.h"

namespace bm::sound_detail {

inline bool ValidVoice(int32_t voice) {
    return voice >= 0 && voice < kVoiceCount;
}

// trunc(v) as a 32-bit integer, saturating at the ends of the range; NaN
// gives 0.
inline int32_t TruncToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Counts free voices from the start of the table, stopping at upTo.
int32_t CountFreeVoices(const SoundState& s, int32_t upTo);

// Records the start of a voice in the event ring when the replay records and
// the start is a positioned one-shot; otherwise forgets the last record.
void RecordStart(SoundState& s, int32_t voice, int32_t sample, uint32_t flags, int32_t kind);

// The record of the voice's start when it was the last recorded one, else null.
SoundEventRecord* LastRecordOf(SoundState& s, int32_t voice);

}  // namespace bm::sound_detail
