/*
 * Loads the sound samples of a race, starts the looping voices of its cars and gathers the
 * per-frame view the race sound works from. LoadRaceSounds drives the loading half: samples come
 * first, both the cars' own and the shared table, because StartCarVoices takes its samples from
 * both. Samples and voices are kept as 16-bit indices in the car and in the shared table, with
 * kNoSound for a missing one, so a failed load silences one sound and the race goes on.
 * ReleaseCarSounds undoes the car side, while CurrentRaceSoundFrame reads the global race records
 * afresh at each call.
 */
#include "control/race_sounds.h"

#include <algorithm>
#include <cstdio>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/race_load.h"
#include "control/race_traffic.h"
#include "passes/headlights_env_cube.h"
#include "physics/entity_grid.h"
#include "physics/loose_props.h"
#include "platform/config.h"
#include "race/frame_time.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "racesound/ambient_sounds.h"
#include "render/std_textures.h"
#include "roads/road_state.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "world/path_objects.h"

namespace bm {
namespace {

// One row of the sample table: the file and the loop flag handed to the loader. A row's position
// is its sample number, so rows cannot be moved or dropped without changing the RaceSample order
// too.
struct RaceSampleFile {
    const char* name;
    bool loop;
};

// In the order of RaceSample.
constexpr RaceSampleFile kRaceSampleFiles[kRaceSampleCount] = {
    {"Sounds\\rb_asph.wav", true},         {"Sounds\\rb_gras.wav", true},
    {"Sounds\\rb_schot.wav", true},        {"Sounds\\ru_asph.wav", true},
    {"Sounds\\ru_gras.wav", true},         {"Sounds\\ru_scho.wav", true},
    {"Sounds\\fa_wind.wav", true},         {"Sounds\\rd_platz.wav", true},
    {"Sounds\\rd_eier.wav", true},         {"Sounds\\fg_motor.wav", true},
    {"Sounds\\ge_ausf.wav", true},         {"Sounds\\waypoint.wav", false},
    {"Sounds\\ko_stein_l.wav", false},     {"Sounds\\ko_stein_h.wav", false},
    {"Sounds\\ko_glas.wav", false},        {"Sounds\\ko_glas_krak.wav", false},
    {"Sounds\\ko_metal_l.wav", false},     {"Sounds\\ko_metal_h.wav", false},
    {"Sounds\\ko_dirt_l.wav", false},      {"Sounds\\ko_dirt_h.wav", false},
    {"Sounds\\ko_carcar_1_h.wav", false},  {"Sounds\\ko_carcar_2_h.wav", false},
    {"Sounds\\ko_carcar_3_h.wav", false},  {"Sounds\\ko_carcar_1_l.wav", false},
    {"Sounds\\ko_carcar_2_l.wav", false},  {"Sounds\\ko_carcar_3_l.wav", false},
    {"Sounds\\gun_load.wav", false},       {"Sounds\\gun_shoot.wav", false},
    {"Sounds\\gun_hit.wav", false},        {"Sounds\\expl_1.wav", false},
    {"Sounds\\expl_2.wav", false},         {"Sounds\\expl_3.wav", false},
    {"Sounds\\expl_w.wav", false},         {"Sounds\\ko_carterr_1_l.wav", false},
    {"Sounds\\ko_carterr_1_h.wav", false}, {"Sounds\\ko_holz.wav", false},
    {"Sounds\\ko_pylon.wav", false},       {"Sounds\\ko_barke1.wav", false},
    {"Sounds\\ko_barke2.wav", false},      {"Sounds\\nb_einse.wav", false},
    {"Sounds\\Sirene.wav", false},         {"Sounds\\waypoint.wav", false},
    {"Sounds\\waypoint.wav", false},       {"Sounds\\ticktick.wav", false},
    {"Sounds\\pieppiep.wav", false},
};

constexpr int32_t kDenseFogMode = 3;
// The distance setting given to the two further looping voices of a car, wind and load; the engine
// voices do not get it.
constexpr float kLoopVoiceDistance = 75.0f;
// Entries of the entity grid besides the traffic: cars, trailers, props,
// obstacles and the like.
constexpr int32_t kEntityGridReserve = 848;

// Folds any negative result into the one value kNoSound, so later code can test for a value below
// zero. The cast assumes that the sound system's indices fit in 16 bits.
int16_t SampleIndex(int32_t sample) {
    return static_cast<int16_t>(sample >= 0 ? sample : kNoSound);
}

int16_t LoadCarSample(const char* name, bool loop) {
    return SampleIndex(SoundSystem::LoadSample(name, loop));
}

// Places a voice of a split-screen race by the car's controller entry c
// (controller number + 1): a side with fewer than three participants, else
// a speaker corner.
void PlaceSplitVoice(int32_t voice, const Car& car, const RaceInfoBlock& race) {
    // Outside split screen a voice gets no fixed place, and a voice that did not start (negative)
    // must not reach the sound system.
    if (race.SplitScreen == 0 || voice < 0) return;
    // A slot outside the controller table reads as entry 0, which the clamps below turn into the
    // first side or corner.
    const int32_t c = car.Slot >= 0 && car.Slot < kRaceCarCount ? race.Controller[car.Slot] : 0;
    // With two cars, entries 1 and 2 give sides 0 and 1. With four cars, entries 1 to 4 give
    // corners 0 to 3; an entry of 0 shares corner 0 with entry 1.
    if (race.CarCount < 3)
        SoundSystem::SetVoiceSide(voice, std::clamp(c - 1, 0, 1));
    else
        SoundSystem::SetVoiceCorner(voice, std::clamp(c - 1, 0, 3));
}

// Takes a possibly missing sample, so callers need no check of their own. The result may also be
// kNoSound for a loaded sample when too few voices are spare.
int16_t StartLoop(int32_t sample, int32_t kind) {
    if (sample < 0) return kNoSound;
    return SampleIndex(SoundSystem::PlaySampleIfSpare(sample, kPlayLoop, kind));
}

}  // namespace

void LoadCarSounds(Car& car, const RaceInfoBlock& race) {
    const CarData& data = car.CarData;
    // The full set costs eleven samples per car, so in larger races the other cars make do with
    // one engine sample.
    const bool fullSet = race.CarCount < 3 || car.Slot == race.PlayerCar;
    char name[160];
    if (fullSet) {
        for (int32_t set = 0; set < 2; ++set) {
            for (int32_t k = 0; k < 3; ++k) {
                std::snprintf(name, sizeof name, "Motoren2\\%s%i.wav", data.EngineSampleName[set],
                              data.EngineSampleRpm[set][k]);
                // The two sets lie one after the other in the array: set 1 with k = 2 fills entry
                // 5. StartCarVoices relies on six entries filled this way.
                car.EngineSample[set * 3 + k] = LoadCarSample(name, true);
            }
        }
        std::snprintf(name, sizeof name, "Motoren2\\m_saug_%i.wav", data.SaugSound);
        car.IntakeSample = LoadCarSample(name, true);
        std::snprintf(name, sizeof name, "Motoren2\\m_last_%i.wav", data.LastSound);
        car.LoadSample = LoadCarSample(name, true);
        car.GearSample[0] = LoadCarSample("Motoren2\\ge_scht.wav", false);
        car.GearSample[1] = LoadCarSample("Motoren2\\ge_schd.wav", false);
        car.GearSample[2] = LoadCarSample("Motoren2\\ge_schr.wav", false);
    }
    // Covers two cases with one test: a car that was not given the full set, and one whose first
    // engine sample failed to load. For the first case the entry must already be negative on
    // entry, which ReleaseCarSounds leaves it.
    if (car.EngineSample[0] < 0) {
        std::snprintf(name, sizeof name, "Motoren2\\m_ms_%i_6000.wav", data.MotoSound);
        car.SimpleEngineSample = LoadCarSample(name, true);
        car.SimpleEngineFlag = 0;
    }
    std::snprintf(name, sizeof name, "Autos\\%s\\Hupe.wav", data.ModelName);
    car.HornSample = LoadCarSample(name, true);
    std::snprintf(name, sizeof name, "Autos\\%s\\Sirene.wav", data.ModelName);
    car.SirenSample = LoadCarSample(name, true);
}

// Expects LoadCarSounds and LoadRaceSamples to have run. It overwrites the voice indices without
// stopping anything, so a second call needs ReleaseCarSounds in between or the running loops lose
// their owner.
void StartCarVoices(Car& car, const RaceInfoBlock& race) {
    const bool split = race.SplitScreen != 0;
    // Split screen has several listeners on one output, so engine voices get a preset side or
    // corner there in place of a position in the world.
    const int32_t kind = split ? kVoicePreset : kVoice3D;
    const bool allSix = std::all_of(std::begin(car.EngineSample), std::end(car.EngineSample),
                                    [](int16_t sample) { return sample >= 0; });
    // The six engine loops form one set and are started together; if one sample is missing, none
    // of them starts and the simple engine sample is tried.
    if (allSix) {
        for (int32_t k = 0; k < 6; ++k) {
            car.EngineVoice[k] = StartLoop(car.EngineSample[k], kind);
            PlaceSplitVoice(car.EngineVoice[k], car, race);
        }
    } else if (car.SimpleEngineSample >= 0) {
        car.SimpleEngineVoice = StartLoop(car.SimpleEngineSample, kind);
        PlaceSplitVoice(car.SimpleEngineVoice, car, race);
    }
    // In split screen with two cars both hear wind; with three or more nobody does. In a normal
    // race it belongs to the player's car alone, so it takes a single voice.
    const bool wind = split ? race.CarCount < 3 : car.Slot == race.PlayerCar;
    if (wind) {
        int16_t& voice = car.FurtherVoice[kCarWindVoice];
        voice = StartLoop(CurrentRaceSamples().samples[kRaceWind], kVoice3D);
        if (voice >= 0) SoundSystem::SetVoiceDistance(voice, kLoopVoiceDistance);
    }
    if (car.LoadSample >= 0) {
        int16_t& voice = car.FurtherVoice[kCarLoadVoice];
        voice = StartLoop(car.LoadSample, kVoice3D);
        if (voice >= 0) SoundSystem::SetVoiceDistance(voice, kLoopVoiceDistance);
    }
}

// Voices are stopped before their samples are released, since a playing voice still reads its
// sample. Running it twice does no harm: after the first run every index is kNoSound and is
// skipped.
void ReleaseCarSounds(Car& car) {
    if (SoundSystem::State().enabled) {
        for (int16_t& voice : car.EngineVoice)
            if (voice >= 0) SoundSystem::StopVoice(voice);
        for (int16_t& voice : car.FurtherVoice)
            if (voice >= 0) SoundSystem::StopVoice(voice);
        for (int16_t& voice : car.SkidVoice)
            if (voice >= 0) SoundSystem::StopVoice(voice);
        for (int16_t& voice : car.RollVoice)
            if (voice >= 0) SoundSystem::StopVoice(voice);
        if (car.SimpleEngineVoice >= 0) SoundSystem::StopVoice(car.SimpleEngineVoice);
    }
    // Done outside the test above: even with the sound system disabled, stale indices must not
    // survive into the next race, where they could name another sound's voice.
    for (int16_t& voice : car.EngineVoice)
        voice = kNoSound;
    for (int16_t& voice : car.FurtherVoice)
        voice = kNoSound;
    for (int16_t& voice : car.SkidVoice)
        voice = kNoSound;
    for (int16_t& voice : car.RollVoice)
        voice = kNoSound;
    car.SimpleEngineVoice = kNoSound;
    // Releases and forgets in one step, so an index cannot be released a second time.
    auto release = [](int16_t& sample) {
        if (sample >= 0) SoundSystem::ReleaseSample(sample);
        sample = kNoSound;
    };
    for (int16_t& sample : car.EngineSample)
        release(sample);
    for (int16_t& sample : car.GearSample)
        release(sample);
    release(car.IntakeSample);
    release(car.LoadSample);
    release(car.SimpleEngineSample);
    release(car.HornSample);
    release(car.SirenSample);
}

void LoadRaceSamples(const RaceInfoBlock& race) {
    RaceSamples& table = CurrentRaceSamples();
    for (int32_t k = 0; k < kRaceSampleCount; ++k) {
        // The skipped entry is left untouched, so it counts as missing only if the table was reset
        // before, as ReleaseRaceSamples does.
        if (k == kRaceRollAsphalt && race.EnvironmentMode == kDenseFogMode) continue;
        table.samples[k] = SoundSystem::LoadSample(kRaceSampleFiles[k].name, kRaceSampleFiles[k].loop);
    }
    table.waypoint = table.samples[kRaceWaypoint];
    // Each waypoint sound starts out as the standard one, so an entry that is not replaced later
    // still plays something.
    std::fill(std::begin(table.waypointSounds), std::end(table.waypointSounds), table.waypoint);
    // The loose props keep their own copies of three indices. They must be refreshed whenever the
    // table is reloaded, and ReleaseRaceSamples clears them along with it.
    LoosePropSounds& props = RaceLooseProps.sounds;
    props.crashHigh = table.samples[kRacePieceHitHigh];
    props.crashLow = table.samples[kRacePieceHitLow];
    props.carCarLow = table.samples[kRaceCarCarLow1];
}

// Frees nothing itself; it forgets the indices in both places that hold them.
void ReleaseRaceSamples() {
    CurrentRaceSamples() = RaceSamples{};
    RaceLooseProps.sounds = LoosePropSounds{};
}

void LoadRaceSounds(const RaceInfoBlock& race) {
    // 1.
    if (race.SplitScreen != 0) LoadSplitScreenTexture();
    // The moving environment cube is dropped in split screen, whatever the setting says; otherwise
    // any EnvMode above 0 turns it on.
    CurrentRaceLoad().DynamicEnvironmentCube = race.SplitScreen == 0 && Config.EnvMode > 0;
    CubeFaceSchedule = -1;
    // 2. The water's bump map (the full load sizes the rewind ring itself).
    LoadWaterBumpTexture();
    const int32_t count = std::clamp(Cars().NumCars, 0, kMaxCars);
    CarArray& cars = Cars();
    // 3.
    for (int32_t i = 0; i < count; ++i)
        LoadCarSounds(cars[i], race);
    // 4.
    LoadRaceSamples(race);
    // 5.
    LoadPathObjectSounds();
    LoadObjectTypeSounds();
    LoadAmbientEmitterSounds();
    // 6.
    for (int32_t i = 0; i < count; ++i)
        StartCarVoices(cars[i], race);
    // 8. (the handling only; the options are applied on the main thread)
    for (int32_t i = 0; i < count; ++i)
        cars[i].ApplyHandling(false, race.Arcade);
    // 9.
    InitEntityGrid(RaceEntityGrid, RaceTraffic().LoadedTrafficCount + kEntityGridReserve);
}

// The frame points at the live records for samples, traffic, roads and camera, while the flags and
// numbers are copied. Build it anew for each frame, after those records are up to date.
RaceSoundFrame CurrentRaceSoundFrame() {
    RaceSoundFrame frame;
    CarArray& cars = Cars();
    frame.Cars.emplace(cars);
    const ReplayState& replay = CurrentReplayState();
    const RaceState& race = CurrentRaceState();
    frame.Samples = &CurrentRaceSamples();
    frame.Traffic = &RaceTraffic();
    frame.Trains = &RaceTraffic().Trains;
    frame.Helis = &RaceTraffic().Helis;
    frame.Net = &Roads().net;
    frame.Camera = &RaceViews[0];
    frame.FrameTime = CurrentFrameTime().FrameTime;
    frame.CarCount = std::clamp(cars.NumCars, 0, kMaxCars);
    frame.PlayerCar = RaceInfo.PlayerCar;
    frame.FollowedCar = RaceViews[0].followedCar;
    frame.SplitScreen = RaceInfo.SplitScreen != 0;
    frame.ReplayPlaying = replay.ReplayPlaying != 0;
    frame.ReplayMoving = replay.ReplayMoving != 0;
    frame.FreeCamera = race.FreeCameraMode != 0;
    frame.RaceIdle = race.DemoMode != 0;
    // In split screen a car's slot is its controller entry. Otherwise the player's car alone is on
    // the screen: with PlayerCar 2, slot 2 gets 0 and the others get -1.
    for (int32_t i = 0; i < kRaceCarCount; ++i) {
        if (frame.SplitScreen)
            frame.ScreenSlot[i] = RaceInfo.Controller[i];
        else
            frame.ScreenSlot[i] = i == frame.PlayerCar ? 0 : -1;
    }
    for (int32_t s = 0; s < 5; ++s)
        frame.CameraMode[s] = CameraSetting[s];
    return frame;
}

}  // namespace bm
