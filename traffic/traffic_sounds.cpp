/*
 * Decides each frame which active cars may be heard and keeps their engine, horn and siren voices
 * running. A first pass collects the cars loud enough with their distances, a sort brings the
 * nearest to the front, and a last pass starts, moves or stops voices. Audible carries the choice
 * between the passes; the voice handles in the car last from frame to frame and favour cars that
 * already sound. Without a sized SoundOrder the update does nothing but count itself.
 */
#include "traffic/traffic_sounds.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "platform/sorts.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_record.h"

namespace bm {

namespace {

// The distance in metres at which the gain has fallen to a quarter.
constexpr float kGainDistance = 37.5f;
// A sounding car's distance counts this much less in the choice, so that a
// silent car must come clearly nearer before it takes the voices.
constexpr float kSoundingKeyFactor = 1.1f;

bool Sounding(const TrafficCar& car) {
    return car.EngineVoice >= 0 || car.HornVoice >= 0 || car.SirenVoice >= 0;
}

// The handle is dropped even when the sound system is off, so no stale voice number stays behind.
void StopVoice(int32_t& voice) {
    if (voice >= 0 && SoundSystem::State().enabled) SoundSystem::StopVoice(voice);
    voice = -1;
}

// Starts a sample looping as a positioned voice when it is silent and two
// voices are free; whether the voice sounds.
bool EnsureVoice(int32_t& voice, int32_t sample) {
    // A running voice is kept as it is; if none was spare the handle stays negative and the next
    // frame's call tries again.
    if (voice < 0 && sample >= 0) {
        voice = SoundSystem::PlaySampleIfSpare(sample, kPlayLoop, kVoice3D);
        if (voice >= 0) SoundSystem::SetVoiceDistance(voice, kTrafficVoiceDistance);
    }
    return voice >= 0;
}

void StopVoices(TrafficCar& car) {
    StopVoice(car.EngineVoice);
    StopVoice(car.HornVoice);
    StopVoice(car.SirenVoice);
}

void PlaceVoice(int32_t voice, const TrafficCar& car) {
    // Game units to metres.
    SoundSystem::SetVoicePosition(voice, car.Position[0] * 0.1f, car.Position[1] * 0.1f,
                                  car.Position[2] * 0.1f);
}

void SoundCar(TrafficCar& car, const TrafficVehicleType& type, const TrafficSoundFrame& frame) {
    const float hornVolume = frame.effectLevel * frame.hornLevel;
    if (EnsureVoice(car.EngineVoice, type.EngineSample)) {
        PlaceVoice(car.EngineVoice, car);
        SoundSystem::SetVoiceVolume(car.EngineVoice, frame.effectLevel * frame.engineLevel);
        SoundSystem::SetVoicePitch(car.EngineVoice, TrafficEnginePitch(car.EngineRpm, type.SoundRpm));
    }
    // The horn follows its signal: released, its voice is given back at once rather than muted.
    if (car.Signals[kSignalHorn] == 0) {
        StopVoice(car.HornVoice);
    } else if (EnsureVoice(car.HornVoice, type.HornSample)) {
        PlaceVoice(car.HornVoice, car);
        SoundSystem::SetVoiceVolume(car.HornVoice, hornVolume);
    }
    if (!(car.SirenTime > 0.0f)) {
        StopVoice(car.SirenVoice);
    } else if (EnsureVoice(car.SirenVoice, type.SirenSample)) {
        PlaceVoice(car.SirenVoice, car);
        SoundSystem::SetVoiceVolume(car.SirenVoice, hornVolume);
    }
}

}  // namespace

// Gain 1 at 0 m, 0.25 at 37.5 m and 0.0625 at 112.5 m, where 37.5 / 150 is squared.
float TrafficSoundGain(float metres) {
    const float g = kGainDistance / (metres + kGainDistance);
    return std::min(g * g, 1.0f);
}

// A sample recorded at 3000 rpm plays at 1.5 for an engine at 4500. Slow engines are raised to the
// lowest sound rpm; a type without a recorded rpm plays unchanged.
float TrafficEnginePitch(float engineRpm, float soundRpm) {
    if (!(soundRpm > 0.0f)) return 1.0f;
    return std::max(engineRpm, kTrafficLowestSoundRpm) / soundRpm;
}

// The siren time goes too, or the next update would start the siren again.
void TrafficCar::StopSounds() {
    StopVoices(*this);
    SirenTime = 0.0f;
}

void UpdateTrafficSounds(TrafficRecord& record, const TrafficSoundFrame& frame) {
    ++record.SoundCalls.TrafficUpdates;
    if (record.SoundOrder.empty() || record.Cars == nullptr) return;
    // The smallest of the three keeps both the car index and the writes into SoundOrder within
    // their arrays.
    const int32_t count = std::min(
        {record.ActiveTrafficCount, record.TrafficCapacity, static_cast<int32_t>(record.SoundOrder.size())});
    // 1. The candidates.
    FloatKeyPair* order = record.SoundOrder.data();
    int32_t candidates = 0;
    for (int32_t i = 0; i < count; ++i) {
        TrafficCar& car = record.Cars[i];
        // Cleared before the skips below, so that a car passed over here loses its voices in the
        // last pass.
        car.Audible = 0;
        const TrafficVehicleType* type = car.Type();
        if (car.Active == 0 || type == nullptr) continue;
        if (type->EngineSample < 0 && type->HornSample < 0 && type->SirenSample < 0) continue;
        const float dx = car.Position[0] - frame.listener[0];
        const float dy = car.Position[1] - frame.listener[1];
        const float dz = car.Position[2] - frame.listener[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.1f;
        const float g = TrafficSoundGain(d);
        const float a = frame.effectLevel * g * kTrafficEngineAudibility;
        const float b = frame.effectLevel * g * kTrafficHornAudibility;
        const bool sounding = Sounding(car);
        // Engine or horn loudness alone is enough; a sounding car is held to the keep limit, a
        // silent one to the start limit.
        const bool heard = sounding ? (a >= kTrafficSoundKeep || b >= kTrafficSoundKeep)
                                    : (a > kTrafficSoundStart || b > kTrafficSoundStart);
        if (!heard) continue;
        // A sounding car at 55 m is keyed as 50, so a silent one must be nearer than 50 m to go
        // before it.
        order[candidates++] = {sounding ? d / kSoundingKeyFactor : d, i};
    }
    // 2. The nearest eight.
    ShellSortByFloat(order, candidates);
    for (int32_t k = 0; k < std::min(candidates, kTrafficSoundingCars); ++k)
        record.Cars[order[k].value].Audible = 1;
    // 3. Their voices.
    for (int32_t i = 0; i < count; ++i) {
        // Runs over the cars by index, not over the sorted list, to reach those that have just
        // dropped out.
        TrafficCar& car = record.Cars[i];
        const TrafficVehicleType* type = car.Type();
        if (car.Audible == 0 || type == nullptr) {
            StopVoices(car);
            continue;
        }
        SoundCar(car, *type, frame);
    }
}

void StopTrafficSounds(TrafficRecord& record) {
    ++record.Loads.SoundStops;
    if (record.Cars == nullptr) return;
    // Goes by the loaded cars, not just the active ones.
    const int32_t count = std::min(record.LoadedTrafficCount, record.TrafficCapacity);
    for (int32_t i = 0; i < count; ++i)
        record.Cars[i].StopSounds();
}

void SetPlayerHorn(TrafficRecord& record, bool on) {
    ++record.SoundCalls.HornChanges;
    record.SoundCalls.PlayerHorn = on ? 1 : 0;
    // The counts above are kept even when there is no traffic manager to tell.
    if (record.Manager != nullptr) record.Manager->SetPlayerHorn(on);
}

}  // namespace bm
