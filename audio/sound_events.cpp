// The replay's sound events: while a race is recorded, every positioned
// one-shot start goes into a ring together with the parameters set right
// after it; forward replay playback starts the events of the replayed span
// again.

#include "audio/sound_internal.h"
#include "race/replay_state.h"

namespace bm {

namespace {

SoundEventRecord& EventAt(SoundState& s, int32_t k) {
    return s.events[(s.eventStart + k) % kSoundEventCapacity];
}

}  // namespace

namespace sound_detail {

void RecordStart(SoundState& s, int32_t voice, int32_t sample, uint32_t flags, int32_t kind) {
    const ReplayState& replay = CurrentReplayState();
    s.lastEventIndex = -1;
    s.lastEventVoice = -1;
    if (replay.ReplayPlaying != 0 || replay.ReplayRecording == 0 || flags != 0 || kind != kVoice3D) return;
    // The ring stays ordered by time: when the clock went back (a rewind),
    // the events after the new time belong to the abandoned race and go.
    const float now = replay.RaceClock;
    while (s.eventCount > 0 && EventAt(s, s.eventCount - 1).time > now)
        --s.eventCount;
    if (s.eventCount >= kSoundEventCapacity) return;
    const int32_t index = (s.eventStart + s.eventCount) % kSoundEventCapacity;
    ++s.eventCount;
    SoundEventRecord& e = s.events[index];
    e = SoundEventRecord{};
    e.time = now;
    e.changeMask = 0;
    e.sample = sample;
    e.playFlags = 0;
    e.kind = kVoice3D;
    s.lastEventIndex = index;
    s.lastEventVoice = voice;
}

SoundEventRecord* LastRecordOf(SoundState& s, int32_t voice) {
    if (s.lastEventIndex < 0 || s.lastEventVoice != voice) return nullptr;
    return &s.events[s.lastEventIndex];
}

}  // namespace sound_detail

namespace SoundSystem {

void ReplaySoundEvents(float fromTime) {
    SoundState& s = State();
    if (!s.enabled) return;
    const float until = CurrentReplayState().ReplayTime;
    // The first event not before fromTime.
    int32_t lo = 0;
    int32_t hi = s.eventCount - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (fromTime > EventAt(s, mid).time) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    while (lo < s.eventCount && EventAt(s, lo).time < fromTime)
        ++lo;
    for (int32_t k = lo; k < s.eventCount; ++k) {
        const SoundEventRecord e = EventAt(s, k);
        if (!(e.time < until)) break;
        if (sound_detail::CountFreeVoices(s, 2) < 2) continue;
        const int32_t voice = PlaySample(e.sample, static_cast<uint32_t>(e.playFlags), e.kind);
        if (voice < 0) continue;
        if ((e.changeMask & kEventDistance) != 0) SetVoiceDistance(voice, e.distance);
        if ((e.changeMask & kEventVolume) != 0) SetVoiceVolume(voice, e.volume);
        if ((e.changeMask & kEventPitch) != 0) SetVoicePitch(voice, e.pitch);
        if ((e.changeMask & kEventPosition) != 0)
            SetVoicePosition(voice, e.position[0], e.position[1], e.position[2]);
    }
}

void DropSoundEventsBefore(float oldestKept) {
    SoundState& s = State();
    while (s.eventCount > 0 && s.events[s.eventStart].time < oldestKept) {
        if (s.lastEventIndex == s.eventStart) {
            s.lastEventIndex = -1;
            s.lastEventVoice = -1;
        }
        s.eventStart = (s.eventStart + 1) % kSoundEventCapacity;
        --s.eventCount;
    }
}

void ResetSoundEvents() {
    SoundState& s = State();
    s.eventStart = 0;
    s.eventCount = 0;
    s.lastEventIndex = -1;
    s.lastEventVoice = -1;
}

}  // namespace SoundSystem

}  // namespace bm
