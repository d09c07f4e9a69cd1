/*
 * Prepares what a race sounds like, and some other per-race state, at the end of loading. A fixed
 * file table fills the shared sample table index by index, and the waypoint and loose-prop sounds
 * then take copies of its handles. The car steps run in stages around that: samples for all cars,
 * then the race and path-object sounds, then voices and handling. Releasing resets the shared
 * table and the props' copies together.
 */
#include "race/control/race_sounds.h"

#include <algorithm>

#include "audio/sound_system.h"
#include "physics/entity_grid.h"
#include "physics/loose_props.h"
#include "platform/config.h"
#include "race/control/race_load.h"
#include "render/passes/headlights_env_cube.h"
#include "traffic/traffic_loads.h"
#include "vehicles/car.h"
#include "world/path_objects.h"

namespace bm {
namespace {

// An entry's position decides which RaceSample it fills, so inserting or reordering files makes
// every shifted index play another sound. A file may appear more than once, as waypoint.wav does.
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
// Entries of the entity grid besides the traffic: cars, trailers, props,
// obstacles and the like.
constexpr int32_t kEntityGridReserve = 848;

}  // namespace

void LoadRaceSamples(const RaceInfoBlock& race) {
    RaceSamples& table = CurrentRaceSamples();
    for (int32_t k = 0; k < kRaceSampleCount; ++k) {
        // Skipping leaves the entry as it was, so it reads as unloaded only if ReleaseRaceSamples
        // has run since the last load.
        if (k == kRaceRollAsphalt && race.EnvironmentMode == kDenseFogMode) continue;
        table.samples[k] = SoundSystem::LoadSample(kRaceSampleFiles[k].name, kRaceSampleFiles[k].loop);
    }
    // The waypoint sounds all share this one handle; if its file failed to load, they all carry
    // the failure value.
    table.waypoint = table.samples[kRaceWaypoint];
    std::fill(std::begin(table.waypointSounds), std::end(table.waypointSounds), table.waypoint);
    // The props keep their own copies of three handles, so they must be filled after the loop and
    // reset whenever the table is.
    LoosePropSounds& props = RaceLooseProps.sounds;
    props.crashHigh = table.samples[kRacePieceHitHigh];
    props.crashLow = table.samples[kRacePieceHitLow];
    props.carCarLow = table.samples[kRaceCarCarLow1];
}

// Frees nothing itself: it only puts both holders of the handles back to their defaults, so that
// no stale handle is used after the unload.
void ReleaseRaceSamples() {
    CurrentRaceSamples() = RaceSamples{};
    RaceLooseProps.sounds = LoosePropSounds{};
}

// With cars null the three car stages are skipped, while the race samples, the path-object sounds
// and the entity grid are still set up. Split screen turns the dynamic environment cube off
// whatever EnvMode says. The grid is sized from the traffic count, which must be known by now: 40
// traffic cars give 40 + 848 = 888 entries.
void LoadRaceSounds(const RaceInfoBlock& race, RaceCarSteps* cars) {
    // 1.
    CurrentRaceLoad().DynamicEnvironmentCube = race.SplitScreen == 0 && Config.EnvMode > 0;
    CubeFaceSchedule = -1;
    // The clamp keeps the car index within the car table; a negative count runs no car stage at
    // all.
    const int32_t count = std::clamp(Cars().NumCars, 0, kMaxCars);
    // 3.
    if (cars != nullptr)
        for (int32_t i = 0; i < count; ++i)
            cars->LoadCarSounds(i);
    // 4.
    LoadRaceSamples(race);
    // 5.
    LoadPathObjectSounds();
    // 6.
    if (cars != nullptr)
        for (int32_t i = 0; i < count; ++i)
            cars->StartCarVoices(i);
    // 8. (the handling only; the options are applied on the main thread)
    if (cars != nullptr)
        for (int32_t i = 0; i < count; ++i)
            cars->ApplyHandling(i);
    // 9.
    InitEntityGrid(RaceEntityGrid, CurrentTrafficLoads().TrafficCarCount + kEntityGridReserve);
}

}  // namespace bm
