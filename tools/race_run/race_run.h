#pragma once
// The headless race run: a race of the game folder's content loaded and run
// without a window, a display or a sound card. The setup is filled as the
// front end fills it for a free race, the race is loaded synchronously on an
// injected millisecond clock, and the race frame entry runs once per frame
// with that clock advanced by 40 ms (so the first two frames last 0.03 s,
// then each 0.04 s) or by the step the options give. Rendering goes to the
// recording backend (or to the graphics the options hand in, such as OpenGL
// on the software renderer) and sound to a fake output with sound on; SimpleRandom and the
// multiply-with-carry generator start from the seed given, never from the clock.
//
// The player's controller holds what an input file or the track pilot says
// (tools/race_run/race_input.h), written into the input records as the input
// poll writes them. Every frame goes into the trace
// (tools/race_run/race_trace.h).
//
// The whole run happens on the calling thread; one run at a time.

#include <cstdint>
#include <string>

namespace bm {
struct RaceSession;
}  // namespace bm

namespace bm::race_run {

// Hears of each frame of a run (tests and benchmarks); every operation does
// nothing by default.
class RaceRunObserver {
public:
    virtual ~RaceRunObserver() = default;
    virtual void BeforeFrame(int32_t /*frame*/) {}
    // The frame's simulation step has ended (the views are drawn after it).
    virtual void AfterStep(int32_t /*frame*/) {}
    virtual void AfterFrame(int32_t /*frame*/) {}
    // The run's race session while the run's race is loaded (a benchmark
    // steps or draws the race with it); null otherwise.
    const RaceSession* session = nullptr;
};

// The render device of a run in place of the recording backend: the game's
// graphics start-up on another backend (tests and benchmarks hand in OpenGL).
class RaceRunGraphics {
public:
    virtual ~RaceRunGraphics() = default;
    // Starts the graphics (the render device with the standard textures and
    // programs) in the game folder, which is the current folder; false (with
    // nothing left started) when it cannot.
    [[nodiscard]] virtual bool Start() = 0;
    // After each frame of the run, as the game's main loop presents it.
    virtual void FrameDone() {}
    // Shuts them down again (after the run's unload).
    virtual void Stop() = 0;
};

struct RaceRunOptions {
    std::string gameFolder;  // the folder that holds the game's data
    bool writePack = false;  // write the generated data pack into it first
    std::string scenario = "Demo";
    int32_t track = 0;
    int32_t car = 1;  // the car id of the player's car (and the opponents')
    // The player's car by its folder under "Autos" (as the game's command
    // line names it); when given it stands for car.
    std::string carFolder;
    int32_t opponents = 0;
    int32_t mode = 1;  // the race mode number
    int32_t laps = 1;
    int32_t dayTime = 12;
    // The race's traffic share in percent: the share of the scenario's
    // traffic cars that take part (0: none, as the pack's races have).
    int32_t traffic = 0;
    std::string inputFile;      // the scripted input; empty: none
    bool pilot = false;         // the track pilot drives the player's car
    bool computer = false;      // the computer driver drives the player's car too (the attract mode's way)
    int32_t difficulty = 0;     // the free race's difficulty 0 ... 2 (the opponents' strength)
    float pilotSpeed = 14.0f;   // m/s
    bool pilotTraffic = false;  // the pilot minds the traffic (control/track_pilot.h)
    int32_t rewindFrame = -1;   // the player presses the rewind control in this frame; -1 never
    // The player's camera mode at the start (0 bumper, 1 near chase, 2 far
    // chase, 3 cockpit, 4 hood, 5 rear), as the options give it to a race.
    int32_t camera = 1;
    int32_t frames = 250;
    int32_t frameMs = 40;  // how far the clock moves per frame
    uint32_t seed = 1;
    std::string traceFile;    // where to write the trace; empty: not written
    std::string compareFile;  // a golden trace to compare with; empty: none
    double tolerance = 0.0;   // relative tolerance of the comparison, 0 exact
    bool noTrace = false;     // run without keeping a trace (speed)
    int32_t traceEvery = 1;   // keep every n-th frame in the trace (long runs)
    int32_t runs = 1;         // load, run and unload this many times; the traces must agree
    RaceRunObserver* observer = nullptr;
    // The graphics of the run; null: the recording backend. The device
    // objects left behind are counted on the recording backend only.
    RaceRunGraphics* graphics = nullptr;
    // A mission file (a game path such as "Missions\m01.lua"): it runs with
    // "Missions\GlobalFunctions.lua" before the race load; the script's calls
    // and texts go into the frame's events. Empty: no mission script.
    std::string script;
    // A mission of the career (a column of the mission table, above 0): the
    // mission loader starts it as the front end does (its script state, its
    // "StartParams" filling the race setup), then the race loads with it.
    // 0: none.
    int32_t mission = 0;
    // Above -1: the race first runs this many frames untraced, then restarts
    // with ReloadRace; the random generators get back the states the load
    // left and the frame entry counts the frames after it as the first after
    // a load, so that the traced frames can be held against a fresh load's
    // (which alone has the load's "LoadReadyRace").
    int32_t reloadAfter = -1;
    // The run ends with the frame in which the race is left (its "QuitRace"
    // event) instead of running on to its frames; a career mission left so
    // gets its results built as the results page builds them.
    bool untilLeft = false;
};

// Reads the command line; false with a message on an unknown or bad argument.
[[nodiscard]] bool ParseRaceRunArgs(int argc, const char* const* argv, RaceRunOptions& options,
                                    std::string& error);
// The command line's help text.
const char* RaceRunUsage();

// What a run left behind after its unload, counted against the moment
// before its load: objects of the render device, models in the model table,
// samples in the sample bank, and whether the race's physics world is still
// there. A run that gives back everything leaves none.
struct RaceRunLeftovers {
    int32_t deviceObjects = 0;
    int32_t models = 0;
    int32_t samples = 0;
    bool physicsWorld = false;
    bool None() const { return deviceObjects == 0 && models == 0 && samples == 0 && !physicsWorld; }
    std::string Describe() const;
};

struct RaceRunResult {
    bool loaded = false;
    std::string trace;
    std::string error;
    int32_t framesRun = 0;
    RaceRunLeftovers leftovers;
    // The setup's mission result after the run (a script that ends the race
    // may give it).
    uint8_t missionPassed = 0;
    uint8_t missionPassedFixed = 0;
    // The frame in which the race was left ("QuitRace"); -1 when it was not.
    int32_t leftAtFrame = -1;
};

// Loads the race, runs the frames and unloads it again; counts what the
// unload left behind.
RaceRunResult RunHeadlessRace(const RaceRunOptions& options);

// The whole program: the runs, the trace file and the comparison; the exit
// code (0 equal or nothing to compare, 1 a difference, a failed run or a run
// that left anything behind, 2 a bad command line). Messages go to the given streams' text.
int RaceRunMain(const RaceRunOptions& options, std::string& out, std::string& err);

}  // namespace bm::race_run
