// The play calls, the voice setters and the listeners.

#include "audio/sound_internal.h"
#include "platform/log.h"
#include "platform/random.h"

namespace bm {

using sound_detail::LastRecordOf;
using sound_detail::ValidVoice;

namespace {

// Size of the fixed pan and front/rear offsets; SetVoiceCorner and SetVoiceSide choose only the
// sign.
constexpr float kPreset = 0.66f;

// The voice behind a caller's number while sound is on, else null.
SoundVoice* VoiceOf(int32_t voice) {
    SoundState& s = SoundSystem::State();
    if (!s.enabled || !ValidVoice(voice)) return nullptr;
    return &s.voices[voice];
}

// The range test relies on the kinds from kVoiceUnity to kVoice3D being consecutive numbers.
bool SupportedKind(int32_t kind) {
    if (kind >= kVoiceUnity && kind <= kVoice3D) return true;
    LogLine("SoundSys: voice kind %i is not supported\n", kind);
    return false;
}

}  // namespace

namespace sound_detail {

// Stops counting at `upTo`, so the result means "at least this many" and not the total: with 2,
// five free voices still give 2.
int32_t CountFreeVoices(const SoundState& s, int32_t upTo) {
    int32_t free = 0;
    for (const SoundVoice& voice : s.voices) {
        if (voice.active == 0 && ++free == upTo) break;
    }
    return free;
}

}  // namespace sound_detail

namespace SoundSystem {

// Returns the index of the voice slot, which the setters take, or -1 when nothing was started. A
// playing voice is never displaced to make room.
int32_t PlaySample(int32_t sample, uint32_t flags, int32_t kind) {
    SoundState& s = State();
    // The unsigned cast turns a negative sample number into a huge one, so one comparison refuses
    // both ends of the range.
    if (!s.enabled || static_cast<uint32_t>(sample) >= kSampleSlots) return -1;
    const SoundSample& entry = s.samples[sample];
    if (entry.Data() == nullptr || !SupportedKind(kind)) return -1;
    int32_t index = 0;
    while (index < kVoiceCount && s.voices[index].active != 0)
        ++index;
    if (index == kVoiceCount) return -1;

    SoundVoice& v = s.voices[index];
    // Slots are reused, so the reset keeps pan, position and pitch of the previous sound out of
    // the new one.
    v = SoundVoice{};
    v.kind = kind;
    v.data = entry.Data();
    v.frames = entry.frames;
    v.sampleRate = entry.rate;
    v.eightBit = static_cast<uint32_t>(entry.eightBit);
    v.sampleId = sample;
    v.loop = flags & kPlayLoop;
    v.trackListener = (flags & kPlayTrackListener) != 0 ? 1 : 0;
    // Source frames to advance per output frame: a 22050 Hz sample on a 44100 Hz output gives 0.5.
    v.step = static_cast<float>(entry.rate) / static_cast<float>(s.outputRate);
    // Stays 0 until SetVoiceVolume is called with the returned index.
    v.volume = 0.0f;
    v.referenceDistance = 2.0f;
    v.listener = 0;
    v.dirty = 1;
    v.active = 1;
    sound_detail::RecordStart(s, index, sample, flags, kind);
    return index;
}

// Asks for two free voices and takes one, so at least one is left for a plain PlaySample.
int32_t PlaySampleIfSpare(int32_t sample, uint32_t flags, int32_t kind) {
    if (sound_detail::CountFreeVoices(State(), 2) < 2) return -1;
    return PlaySample(sample, flags, kind);
}

uint32_t VariationRandom() {
    SoundState& s = State();
    // Purely multiplicative, so a state of 0 would stay 0 for good.
    s.variationState *= kSimpleRandomMultiplier;
    return s.variationState >> 8;
}

int32_t PlaySampleAtVolume(int32_t sample, uint32_t flags, int32_t kind, float volume) {
    if (sound_detail::CountFreeVoices(State(), 2) < 2) return -1;
    // May be -1, which goes on to SetVoiceVolume unchecked; ValidVoice has to refuse it there.
    const int32_t voice = PlaySample(sample, flags, kind);
    SetVoiceVolume(voice, volume);
    return voice;
}

void StopVoice(int32_t voice) {
    if (SoundVoice* v = VoiceOf(voice)) v->active = 0;
}

void SetVoiceVolume(int32_t voice, float volume) {
    SoundVoice* v = VoiceOf(voice);
    if (v == nullptr) return;
    v->volume = volume;
    v->dirty = 1;
    // The change is also noted in the voice's last event record, if there is one; the mask bit
    // marks which value was set.
    if (SoundEventRecord* e = LastRecordOf(State(), voice)) {
        e->changeMask |= kEventVolume;
        e->volume = volume;
    }
}

void SetVoicePitch(int32_t voice, float factor) {
    SoundVoice* v = VoiceOf(voice);
    if (v == nullptr) return;
    // Computed from the sample's own rate and not from the current step, so repeated calls don't
    // add up and a factor of 1 restores the starting pitch.
    v->step = static_cast<float>(v->sampleRate) * factor / static_cast<float>(State().outputRate);
    v->dirty = 1;
    if (SoundEventRecord* e = LastRecordOf(State(), voice)) {
        e->changeMask |= kEventPitch;
        e->pitch = factor;
    }
}

void SetVoiceDistance(int32_t voice, float distance) {
    SoundVoice* v = VoiceOf(voice);
    if (v == nullptr) return;
    v->referenceDistance = distance * 2.5f;
    v->dirty = 1;
    if (SoundEventRecord* e = LastRecordOf(State(), voice)) {
        e->changeMask |= kEventDistance;
        // The record keeps the caller's value, not the scaled one: a distance of 4 stores 10 in
        // the voice and 4 here.
        e->distance = distance;
    }
}

void SetVoicePosition(int32_t voice, float x, float y, float z) {
    // Works with sound off too.
    if (!ValidVoice(voice)) return;
    SoundVoice& v = State().voices[voice];
    v.sourcePosition[0] = x;
    v.sourcePosition[1] = y;
    v.sourcePosition[2] = z;
    v.dirty = 1;
    if (SoundEventRecord* e = LastRecordOf(State(), voice)) {
        e->changeMask |= kEventPosition;
        e->position[0] = x;
        e->position[1] = y;
        e->position[2] = z;
    }
}

void SetVoiceListener(int32_t voice, int32_t listener) {
    SoundVoice* v = VoiceOf(voice);
    if (v == nullptr || listener < 0 || listener >= kListenerCount) return;
    v->listener = listener;
    v->dirty = 1;
}

void SetVoiceCorner(int32_t voice, int32_t corner) {
    SoundVoice* v = VoiceOf(voice);
    if (v == nullptr || corner < 0 || corner > 3) return;
    // Bit 0 of the corner picks the pan sign, and corners 0 and 1 get the positive front/rear
    // value. Corner 3 gives pan 0.66 and front/rear -0.66.
    v->pan = (corner & 1) != 0 ? kPreset : -kPreset;
    v->frontRear = corner < 2 ? kPreset : -kPreset;
    v->dirty = 1;
}

void SetVoiceSide(int32_t voice, int32_t side) {
    SoundVoice* v = VoiceOf(voice);
    if (v == nullptr || side < 0 || side > 1) return;
    v->pan = side == 1 ? kPreset : -kPreset;
    // Clears what an earlier SetVoiceCorner may have left.
    v->frontRear = 0.0f;
    v->dirty = 1;
}

void SetVoiceKind(int32_t voice, int32_t kind) {
    SoundVoice* v = VoiceOf(voice);
    // Unlike the other setters this one needs an active voice, and an unchanged kind returns
    // before the voice is marked dirty.
    if (v == nullptr || v->active == 0 || v->kind == kind || !SupportedKind(kind)) return;
    v->kind = kind;
    v->dirty = 1;
}

void SetListener(float x, float y, float z, const float orientation[9]) {
    if (!State().enabled) return;
    SoundListener& l = State().listeners[0];
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    for (int i = 0; i < 9; ++i)
        l.orientation[i] = orientation[i];
}

void SetExtraListener(int32_t k, float x, float y, float z, const float orientation[9]) {
    // Index 0 is refused because it belongs to SetListener; new voices start out on that one.
    if (!State().enabled || k < 1 || k >= kListenerCount) return;
    SoundListener& l = State().listeners[k];
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    for (int i = 0; i < 9; ++i)
        l.orientation[i] = orientation[i];
}

}  // namespace SoundSystem

// The voice starts with volume 0 and no position of its own, so the caller needs the returned
// index to set both.
int32_t PlayWaypointSound() {
    return SoundSystem::PlaySample(CurrentRaceSamples().waypoint, 0, kVoice3D);
}

}  // namespace bm
