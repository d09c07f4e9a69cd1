#pragma once
// The game's command line:
//
// Without a race option the main menu opens after the opening videos; any
// of these starts a race directly instead:
//
//   --race <scenario>     the scenario of the race ("Demo" by default)
//   --car <folder>        the player's car, by its folder under "Autos\"
//   --opponents <n>       computer cars beside the player's (0 ... 15)
//   --hour <n>            the hour of day (outside 8 ... 18 the race runs at night)
//   --mission <n>         mission n of the career
//   --no-race             no race: the main menu (the default)
//
// and the scripted run, which drives the race from an input file instead of
// the controllers, on frames of exactly 40 ms, and ends the program after
// the last frame:
//
//   --input-script <file> what the player's controller holds in each frame
//   --seed <n>            the start of the random generators (1 by default)
//   --frames <n>          race frames to run
//   --screenshot <file>   the picture after the last frame (a bitmap)
//   --menu-run            the scripted run starts at the main menu: its
//                         frames are every frame shown, menus and race, and
//                         the input file's menu keys and typing drive the
//                         menus (control/input_script.h)
//   --pilot               the track pilot drives the player's car in the
//                         run's races (control/track_pilot.h) in place of the
//                         input file's steering, throttle and brake (its
//                         actions and menu keys still count)
//   --pilot-speed <m/s>   the pilot's target speed (20 by default)
//   --pilot-traffic       the pilot minds the traffic on the track: keeps to
//                         the right-hand half of the road, slows for the
//                         curves ahead, brakes for what is in its way and
//                         backs off and goes round when it makes no headway
//   --draw-for-pictures   a menu run draws its races only in the frames up
//                         to each of the input file's pictures (the last
//                         second before it); the other race frames run the
//                         race without drawing it and without waiting for
//                         the frame cap, so that a long race costs about its
//                         simulation

#include <cstdint>
#include <string>
#include <vector>

#include "control/input_script.h"
#include "frontend/race_launch.h"

namespace bm {

struct GameArgs {
    RaceLaunchOptions Race;
    // The scripted run: on when Frames is above 0.
    std::string InputScript;
    uint32_t Seed = 1;
    int32_t Frames = 0;
    std::string Screenshot;
    std::vector<InputRange> Input;  // the input file's ranges, once read
    bool MenuRun = false;           // the scripted run walks the menus
    bool Pilot = false;             // the track pilot drives the races
    float PilotSpeed = 20.0f;       // m/s
    bool PilotTraffic = false;      // the pilot minds the traffic
    bool DrawForPictures = false;   // a menu run's races drawn only before its pictures

    bool Scripted() const { return Frames > 0; }
};

// Reads the arguments after the program name; false with a message on an
// unknown argument or a bad value.
[[nodiscard]] bool ParseGameArgs(int argc, const char* const* argv, GameArgs& args, std::string& error);

// Reads and parses the input file of a scripted run into Input (nothing
// without one); false with a message when it cannot be read or is malformed.
[[nodiscard]] bool LoadInputScript(GameArgs& args, std::string& error);

// The usage text.
const char* GameArgsUsage();

}  // namespace bm
