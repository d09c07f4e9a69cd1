#pragma once
// The rules that turn the front end's option record into the runtime
// settings the race, the HUD and the sound read (platform/config.h:
// Switches, SoundLevels), and the volume fade and mute of the menus.
//
// The front end owns the option record and the race setup and calls the
// subsystems that take an option directly.

#include "frontend/game_options.h"
#include "race/race_menu_state.h"
#include "race/race_setup.h"

namespace bm {

// Copies the option record into the runtime settings in a fixed order of 14
// steps (see apply_options.cpp), among them the ideal-line option into the
// race setup and the live race block, the race limits of the block in the
// speed unit, and the setup's opponent strength, arcade level and traffic
// into the block; unless skipSound, then ApplyVolumeOptions(options, -1) and
// ReadSampleVolumes.
void ApplyOptions(const GameOptions& options, RaceSetup& setup, bool skipSound);

// The race's view as the player left it, back into the option record so
// that the next race starts with it: the given camera mode of the first
// player, and the rear-view mirror and the minimap as their runtime options
// stand (the race's mirror key switches the mirror's). A mission script's
// own request for the mirror is the script's and stays out of the options.
void StoreRaceViewSettings(int32_t cameraView, GameOptions& options);

// The view the race stored when it last handed control back (it paused,
// opened a menu, lost a controller or was left) goes into the option record
// once, and the race's mark is cleared. False when the race stored none.
bool TakeStoredRaceView(RaceMenuState& menu, GameOptions& options);

// Recomputes the sound levels from the four volume options. A negative fade
// means full level and lifts a mute; otherwise the music, effect, world-sound
// and HUD levels are scaled by fade * fade, and muted levels stay muted.
void ApplyVolumeOptions(const GameOptions& options, float fade);

// Silences the game sound for pauses and menus; with keepMusic the music
// level stays.
void MuteAllSound(bool keepMusic);

}  // namespace bm
