#pragma once
// A car's sample and voice slots and the race sound's per-car levels.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

// Sample and voice slots of the car; kNoSound (all bits set) is none.
inline constexpr int16_t kNoSound = -1;
// The entries of CarSoundState::FurtherVoice.
enum CarVoiceSlot : int32_t {
    kCarWindVoice = 0,
    kCarLoadVoice = 1,
    kCarIntakeVoice = 2,
    kCarHornVoice = 3,
    kCarSirenVoice = 4,
    kCarFlatTyreVoice = 5,
};
struct CarSoundState {
    int16_t EngineSample[6] = {kNoSound, kNoSound, kNoSound,
                               kNoSound, kNoSound, kNoSound};  // two sets of three
    int16_t SimpleEngineSample = kNoSound;
    uint8_t SimpleEngineFlag = 0;
    int16_t IntakeSample = kNoSound;
    int16_t LoadSample = kNoSound;
    int16_t GearSample[3] = {kNoSound, kNoSound, kNoSound};
    int16_t HornSample = kNoSound;
    int16_t SirenSample = kNoSound;
    int16_t EngineVoice[6] = {kNoSound, kNoSound, kNoSound, kNoSound, kNoSound, kNoSound};
    int16_t SimpleEngineVoice = kNoSound;
    // Wind, load, intake, horn, siren and flat-tyre voices of the race
    // sound, indexed by CarVoiceSlot.
    int16_t FurtherVoice[6] = {kNoSound, kNoSound, kNoSound, kNoSound, kNoSound, kNoSound};
    // Skid and rolling voices per surface class (0 asphalt, 1 grass, 2 gravel).
    int16_t SkidVoice[3] = {kNoSound, kNoSound, kNoSound};
    int16_t RollVoice[3] = {kNoSound, kNoSound, kNoSound};
    // The smoothed skid levels per surface class, kept from frame to frame
    // (only the race sound writes them).
    float SkidLevel[3] = {};
    // The six engine voices' crossfade weights (volume / base volume), for
    // the debug overlay.
    float EngineWeight[6] = {};
    uint16_t ShiftSoundTimer = 0;  // gear-change sound countdown
    int16_t SoundGear = 1;         // gear of the last gear-change sound
    int16_t ShiftSoundChoice = 0;  // 0 up, 1 down, 2 reverse
    uint8_t HornState = 0;         // the horn sounded in the last frame
    // Set once the race sound has logged that the car's engine sound
    // reference rpm was unusable.
    uint8_t ReferenceRpmLogged = 0;
    // Set when the engine load sound plays at half its level.
    uint8_t LoadSoundHalved = 0;
    // Where the cockpit view hears the simple engine: lateral and
    // longitudinal offset from the car's origin, game units.
    float EngineSoundOffset[2] = {};

    // Every sample and voice slot none.
    void ClearSoundSlots();
};

}  // namespace bm
