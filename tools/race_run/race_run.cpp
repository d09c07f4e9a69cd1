#include "tools/race_run/race_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "camera/race/stunt_sequence.h"
#include "camera/render_view.h"
#include "frontend/game_options.h"
#include "frontend/race_start.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/clock.h"
#include "platform/input/input.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "race/control/race_frame.h"
#include "race/control/race_load.h"
#include "race/control/simulation_step.h"
#include "race/control/step_inputs.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "roads/road_state.h"
#include "tests/support/fake_audio_output.h"
#include "tools/datapack/data_pack.h"
#include "tools/race_run/race_input.h"
#include "tools/race_run/race_trace.h"
#include "vehicles/car.h"

namespace bm::race_run {
namespace {

constexpr uint32_t kFrameMs = 40;

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Time that passes only when the run moves it or a load sleeps.
class RunClock final : public Clock {
public:
    double Seconds() override { return static_cast<double>(nowMs) * 0.001; }
    void Sleep(uint32_t ms) override { nowMs += ms; }
    uint64_t nowMs = 1000;
};

// What race control tells the world above it, written into the frame's
// events.
class EventLog final : public RaceEventSink, public MissionScript, public RaceHud {
public:
    void PostEvent(const char* name, int32_t argument) override {
        events.push_back(std::string("post ") + name + "(" + std::to_string(argument) + ")");
    }
    using MissionScript::Call;
    bool Call(const char* name, std::span<const ScriptArg> args) override {
        std::string text = std::string("call ") + name + "(";
        for (size_t i = 0; i < args.size(); ++i) {
            const ScriptArg& a = args[i];
            if (i > 0) text += ",";
            switch (a.kind) {
                case ScriptArg::Kind::Car:
                    text += "car" + std::to_string(a.integer);
                    break;
                case ScriptArg::Kind::Integer:
                    text += std::to_string(a.integer);
                    break;
                case ScriptArg::Kind::Number:
                    text += TraceFloat(a.number);
                    break;
                case ScriptArg::Kind::Text:
                    text += std::string("\"") + a.text + "\"";
                    break;
            }
        }
        events.push_back(text + ")");
        return false;
    }
    void ClearAndPrepare() override {}
    void ShowCarEventText(int32_t car, const char* text) override {
        events.push_back("text car" + std::to_string(car) + " \"" + text + "\"");
    }
    void AppendCarMessage(int32_t car, const char* text) override {
        events.push_back("message car" + std::to_string(car) + " \"" + text + "\"");
    }
    std::vector<std::string> events;
};

// The frame's inputs: the player's controller from the script or the pilot,
// written into the input records as the poll writes them.
class RunFrameHost final : public RaceFrameHost {
public:
    RunFrameHost(const RaceRunOptions& options, const std::vector<InputRange>& script)
        : options_(options), script_(script) {}
    const SimulationStepInputs* StepInputs() override {
        InputState state;
        const CarArray& cars = Cars();
        if (options_.pilot && cars.PlayerCar >= 0 && cars.PlayerCar < cars.NumCars) {
            const int32_t p = cars.PlayerCar;
            state =
                PilotInput(cars[p], Roads().cars[static_cast<size_t>(p)].trackPosition, options_.pilotSpeed);
        } else {
            state = ScriptedInput(script_, frame);
        }
        HoldInput(state);
        ReadPlayerInputs(records_);
        records_.Inputs.DemoMode = options_.computer;
        return &records_.Inputs;
    }
    void StepDone() override {
        if (options_.observer != nullptr) options_.observer->AfterStep(frame);
    }
    int32_t frame = 0;

private:
    const RaceRunOptions& options_;
    const std::vector<InputRange>& script_;
    StepInputRecords records_;
};

void TraceFrame(TraceWriter& trace, int32_t frame, EventLog& log) {
    trace.BeginFrame(frame);
    const RaceState& state = CurrentRaceState();
    trace.BeginLine("race");
    trace.Int("RacePhase", state.RacePhase);
    trace.Float("PhaseTimer", state.PhaseTimer);
    trace.Float("RaceClock", CurrentReplayState().RaceClock);
    trace.Float("RaceTime", CurrentRaceTime().RaceTime);
    trace.Float("FrameTime", CurrentFrameTime().FrameTime);
    trace.Hex("SimpleRandom", SimpleRandomState().load());
    const MwcState mwc = GetRandomState();
    trace.Hex("MwcX", mwc.x);
    trace.Hex("MwcCarry", mwc.carry);
    trace.EndLine();
    // The camera of race view 0 as the race camera left it.
    const RenderView& view = RaceViews[0];
    trace.BeginLine("camera");
    trace.Floats("Pos", view.position, 3);
    trace.Floats("Rot", view.orientation, 9);
    trace.Float("Projection", view.projectionDistance);
    trace.Float("FieldWidth", view.fieldWidth);
    trace.Int("Kind", static_cast<int32_t>(view.kind));
    trace.Int("Stunt", CurrentStuntCamera().Running ? 1 : 0);
    trace.EndLine();
    const CarArray& cars = Cars();
    for (int32_t i = 0; i < cars.NumCars && i < kMaxCars; ++i) {
        const Car& car = cars[i];
        if (car.Active == 0) continue;
        char subject[16];
        std::snprintf(subject, sizeof subject, "car%d", i);
        trace.BeginLine(subject);
        trace.Floats("Pos", car.Pos, 3);
        trace.Floats("Rot", car.Rot, 9);
        trace.Floats("Vel", car.Vel, 3);
        trace.Floats("AngVel", car.AngVel, 3);
        trace.Int("Gear", car.Gear);
        trace.Float("EngineRpm", car.EngineRpm);
        trace.Floats("WheelSpin", car.WheelSpin, car.WheelCount);
        trace.Floats("SuspensionTravel", car.SuspensionTravel, car.WheelCount);
        // The surface under each wheel, "-" off the level's ground.
        std::string ground;
        for (int32_t w = 0; w < car.WheelCount && w < kCarWheelSlots; ++w) {
            if (w > 0) ground += ',';
            const GroundContact& contact = car.GroundContact[w];
            ground += contact.Valid != 0 ? std::to_string(contact.SurfaceId) : "-";
        }
        trace.Text("Ground", ground);
        trace.Hex("Flags", car.Flags);
        trace.Int("Lap", car.Lap);
        trace.Int("LapCounter", car.LapCounter);
        trace.Int("Position", car.Position);
        trace.Float("TotalDistance", car.TotalDistance);
        trace.Float("TimeAllowance", car.TimeAllowance);
        trace.Float("Damage", car.Damage);
        trace.Float("TyreWear", car.WorstTyreWear);
        trace.EndLine();
    }
    for (const std::string& e : log.events)
        trace.Event(e);
    log.events.clear();
    trace.EndFrame();
}

// The world around a run: the game folder as the current folder, a render
// device on the recording backend, sound on a fake output, the front end's
// text database, and the links of race control; all given back at the end.
class RunSession {
public:
    explicit RunSession(const RaceRunOptions& options) : options_(options) {}
    ~RunSession() { Close(); }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    bool Open(std::string& error) {
        std::error_code ec;
        previousDir_ = std::filesystem::current_path(ec).string();
        std::filesystem::current_path(options_.gameFolder, ec);
        if (ec) {
            error = "cannot enter the game folder " + options_.gameFolder;
            return false;
        }
        dirChanged_ = true;
        auto backend = std::make_unique<RecordingBackend>();
        DisplaySettings settings;
        settings.width = 640;
        settings.height = 480;
        device_ = RenderDevice::Create(settings, std::move(backend));
        if (device_ == nullptr) {
            error = "no render device";
            return false;
        }
        CurrentRenderDevice = device_;
        SetSoundEnableSetting(true);
        audio_ = std::make_shared<FakeAudioDevice>();
        soundStarted_ = SoundSystem::Init(std::make_unique<FakeAudioOutput>(audio_));
        database_.Clear();
        if (!database_.Load("FrontEnd2\\FrontEnd.ds")) {
            error = "no text database (FrontEnd2\\FrontEnd.ds) in " + options_.gameFolder;
            return false;
        }
        database_.SelectLanguage(2);
        return true;
    }
    void Close() {
        SetRaceLoadLinks({});
        SetRaceFrameLinks({});
        SetSimulationStepLinks({});
        if (soundStarted_) SoundSystem::Shutdown();
        soundStarted_ = false;
        if (device_ != nullptr) {
            CurrentRenderDevice = nullptr;
            RefCounted::Release(device_);
            device_ = nullptr;
        }
        if (dirChanged_) {
            std::error_code ec;
            std::filesystem::current_path(previousDir_, ec);
            dirChanged_ = false;
        }
    }
    FrontEndTextDatabase& Database() { return database_; }

private:
    const RaceRunOptions& options_;
    std::string previousDir_;
    bool dirChanged_ = false;
    RenderDevice* device_ = nullptr;
    std::shared_ptr<FakeAudioDevice> audio_;
    bool soundStarted_ = false;
    FrontEndTextDatabase database_;
};

void ResetRaceRecords() {
    LoaderBusy = 0;
    RaceReady = 0;
    LoadFailed = 0;
    RaceUnloaded = 1;
    ClearRaceInfo(RaceInfo);
    ClearRaceInfo(RaceInfoAtStart);
    ClearRaceInfo(PrevRaceInfo);
    CurrentRaceState() = RaceState{};
    CurrentRaceMenuState() = RaceMenuState{};
    CurrentRaceFrame() = RaceFrameState{};
    CurrentFrameTime() = FrameTimeState{};
    CurrentRaceTime() = RaceTimeState{};
    CurrentReplayState() = ReplayState{};
    Cars().ResetAll();
    for (PlayerInput& input : PlayerInputs)
        input = PlayerInput{};
}

bool ParseInt(const char* text, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

const char* RaceRunUsage() {
    return "usage: bm_race_run --game <folder> [--write-pack] [--scenario <name>] [--track <n>]\n"
           "         [--car <id>] [--opponents <n>] [--mode <n>] [--laps <n>] [--hour <n>]\n"
           "         [--input <file> | --pilot [--pilot-speed <m/s>] | --computer] [--difficulty <0..2>]\n"
           "         [--frames <n>] [--seed <n>]\n"
           "         [--trace <file>] [--compare <golden file> [--tolerance <relative>]]\n"
           "         [--runs <n>] [--no-trace | --trace-every <n>]\n";
}

bool ParseRaceRunArgs(int argc, const char* const* argv, RaceRunOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* v = hasValue ? argv[i + 1] : "";
        auto number = [&](int32_t& out) {
            if (!hasValue || !ParseInt(v, out)) {
                error = a + " needs a number";
                return false;
            }
            ++i;
            return true;
        };
        auto text = [&](std::string& out) {
            if (!hasValue) {
                error = a + " needs a value";
                return false;
            }
            out = v;
            ++i;
            return true;
        };
        int32_t n = 0;
        if (a == "--game") {
            if (!text(o.gameFolder)) return false;
        } else if (a == "--write-pack") {
            o.writePack = true;
        } else if (a == "--scenario") {
            if (!text(o.scenario)) return false;
        } else if (a == "--track") {
            if (!number(o.track)) return false;
        } else if (a == "--car") {
            if (!number(o.car)) return false;
        } else if (a == "--opponents") {
            if (!number(o.opponents)) return false;
        } else if (a == "--mode") {
            if (!number(o.mode)) return false;
        } else if (a == "--laps") {
            if (!number(o.laps)) return false;
        } else if (a == "--hour") {
            if (!number(o.dayTime)) return false;
        } else if (a == "--input") {
            if (!text(o.inputFile)) return false;
        } else if (a == "--pilot") {
            o.pilot = true;
        } else if (a == "--computer") {
            o.computer = true;
        } else if (a == "--difficulty") {
            if (!number(o.difficulty)) return false;
        } else if (a == "--pilot-speed") {
            if (!number(n)) return false;
            o.pilotSpeed = static_cast<float>(n);
        } else if (a == "--frames") {
            if (!number(o.frames)) return false;
        } else if (a == "--seed") {
            if (!number(n)) return false;
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--trace") {
            if (!text(o.traceFile)) return false;
        } else if (a == "--compare") {
            if (!text(o.compareFile)) return false;
        } else if (a == "--tolerance") {
            std::string t;
            if (!text(t)) return false;
            o.tolerance = std::strtod(t.c_str(), nullptr);
        } else if (a == "--runs") {
            if (!number(o.runs)) return false;
        } else if (a == "--trace-every") {
            if (!number(o.traceEvery)) return false;
        } else if (a == "--no-trace") {
            o.noTrace = true;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (o.gameFolder.empty()) {
        error = "--game is missing";
        return false;
    }
    if (o.frames < 0 || o.runs < 1 || o.opponents < 0 || o.opponents > kRaceCarCount - 1) {
        error = "frames, runs or opponents out of range";
        return false;
    }
    if (o.pilot && !o.inputFile.empty()) {
        error = "--input and --pilot exclude each other";
        return false;
    }
    if (o.computer && (o.pilot || !o.inputFile.empty())) {
        error = "--computer excludes --input and --pilot";
        return false;
    }
    if (o.traceEvery < 1) {
        error = "trace-every below 1";
        return false;
    }
    if (o.difficulty < 0 || o.difficulty > 2) {
        error = "difficulty out of range";
        return false;
    }
    return true;
}

RaceRunResult RunHeadlessRace(const RaceRunOptions& options) {
    RaceRunResult result;
    std::vector<InputRange> script;
    if (!options.inputFile.empty()) {
        std::string text;
        if (!ReadFile(options.inputFile, text)) {
            result.error = "cannot read " + options.inputFile;
            return result;
        }
        if (!ParseInputScript(text, script, result.error)) return result;
    }
    if (options.writePack && !datapack::WriteDataPack(options.gameFolder)) {
        result.error = "cannot write the data pack into " + options.gameFolder;
        return result;
    }
    RunSession session(options);
    if (!session.Open(result.error)) return result;

    ResetRaceRecords();
    SimpleRandomState() = options.seed;
    SetRandomState(MwcState{options.seed, 362436});

    // The setup as the front end fills it for a free race.
    EventLog log;
    RaceSetup setup(session.Database());
    setup.ChosenCar = options.car;
    FreeRaceOptions free;
    free.Opponents = options.opponents;
    free.Laps = options.laps;
    free.Difficulty = options.difficulty;
    setup.SetupFreeRace(free, log);
    setup.Scenario = options.scenario;
    setup.Track = options.track;
    setup.RaceMode = options.mode;
    setup.Laps = options.laps;
    setup.DayTime = options.dayTime;
    setup.Traffic = 0;
    auto gameOptions = std::make_unique<GameOptions>();
    FillRaceInfo(setup, *gameOptions);

    RunClock clock;
    RunFrameHost host(options, script);
    RaceLoadLinks load;
    load.LoadClock = &clock;
    load.Script = &log;
    load.Database = &session.Database();
    SetRaceLoadLinks(load);
    SetRaceFrameLinks({&clock, &log, &session.Database(), &host});
    SetSimulationStepLinks({&log, &session.Database(), &log, &log, nullptr});

    LoadRaceNow(false);
    result.loaded = LoadFailed.load() == 0 && RaceReady.load() != 0;
    if (!result.loaded) result.error = "the race did not load";
    TraceWriter trace;
    trace.Header("bm_race_run trace: " + options.scenario + " track " + std::to_string(options.track) +
                 " car " + std::to_string(options.car) + " mode " + std::to_string(options.mode) + " laps " +
                 std::to_string(options.laps) + " seed " + std::to_string(options.seed) +
                 (options.pilot ? " pilot" : (options.inputFile.empty() ? " no input" : " input file")) +
                 (options.computer ? " computer" : ""));
    for (int32_t frame = 0; result.loaded && frame < options.frames; ++frame) {
        host.frame = frame;
        clock.nowMs += kFrameMs;
        if (options.observer != nullptr) options.observer->BeforeFrame(frame);
        RunRaceModeFrame();
        if (options.observer != nullptr) options.observer->AfterFrame(frame);
        // A thinned trace keeps every n-th frame; the events of the frames
        // left out go with the next frame kept.
        const bool kept = options.traceEvery <= 1 || frame % options.traceEvery == 0;
        if (!options.noTrace && kept) TraceFrame(trace, frame, log);
        if (kept) log.events.clear();
        ++result.framesRun;
    }
    // The cars give back everything their load took (the race unload frees
    // only what it knows of), then the race is unloaded.
    CarArray& cars = Cars();
    for (int32_t i = 0; i < kMaxCars; ++i) {
        if (RacePhysics.RacePhysicsWorld != nullptr) RacePhysics.RacePhysicsWorld->RemoveBody(&cars[i].Body);
        cars[i].FreeAssets();
    }
    UnloadRace(false);
    ResetRaceRecords();
    result.trace = trace.Text();
    return result;
}

int RaceRunMain(const RaceRunOptions& options, std::string& out, std::string& err) {
    std::string first;
    for (int32_t run = 0; run < options.runs; ++run) {
        const RaceRunResult r = RunHeadlessRace(options);
        if (!r.loaded) {
            err += "bm_race_run: " + r.error + "\n";
            return 1;
        }
        if (run == 0) {
            first = r.trace;
        } else if (r.trace != first) {
            err += "bm_race_run: run " + std::to_string(run + 1) +
                   " differs from the first: " + DescribeDifference(CompareTraces(first, r.trace, 0.0)) +
                   "\n";
            return 1;
        }
    }
    out += "bm_race_run: " + std::to_string(options.frames) + " frames, " + std::to_string(options.runs) +
           " run(s)\n";
    if (!options.traceFile.empty()) {
        std::ofstream file(options.traceFile, std::ios::binary);
        file << first;
        if (!file) {
            err += "bm_race_run: cannot write " + options.traceFile + "\n";
            return 1;
        }
    }
    if (!options.compareFile.empty()) {
        std::string golden;
        if (!ReadFile(options.compareFile, golden)) {
            err += "bm_race_run: cannot read " + options.compareFile + "\n";
            return 1;
        }
        const TraceDifference d = CompareTraces(golden, first, options.tolerance);
        out += DescribeDifference(d) + "\n";
        return d.same ? 0 : 1;
    }
    return 0;
}

}  // namespace bm::race_run
