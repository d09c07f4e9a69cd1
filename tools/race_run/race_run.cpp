/*
 * Plays a race without a window or real time and turns every kept frame into text, so that runs
 * can be compared with one another and with a golden file. RaceRunMain repeats RunHeadlessRace and
 * stops at the first run that does not load, leaves something behind or differs from the first. A
 * run enters the game folder, resets the global race records, seeds the random generators, fills
 * the setup, loads, steps the frames, unloads and counts what is left. Calls made by the race and
 * its script gather in one event log, which the frame trace empties. The race state is global, so
 * runs must follow one another.
 */
#include "tools/race_run/race_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/menu_over_race.h"
#include "control/objectives.h"
#include "control/race_cameras.h"
#include "control/race_frame.h"
#include "control/race_load.h"
#include "control/race_results.h"
#include "control/race_session.h"
#include "control/race_traffic.h"
#include "control/race_views.h"
#include "control/simulation_step.h"
#include "control/step_inputs.h"
#include "frontend/career_script.h"
#include "frontend/game_options.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "frontend/race_launch.h"
#include "frontend/race_start.h"
#include "gfx/cube_maps.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/clock.h"
#include "platform/input/input.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "racecamera/stunt_sequence.h"
#include "render/render_targets.h"
#include "roads/road_state.h"
#include "script/mission_script.h"
#include "script/trigger_system.h"
#include "tests/support/fake_audio_output.h"
#include "tools/datapack/data_pack.h"
#include "tools/race_run/race_input.h"
#include "tools/race_run/race_trace.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace bm::race_run {
namespace {

// Binary mode matters for the golden file, whose text is compared with a trace built in memory.
// When the file does not open, text is left as it was.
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
    // Whole milliseconds are counted and turned into seconds only here, so no rounding error
    // builds up over the frames: 1016 ms reads as 1.016.
    double Seconds() override { return static_cast<double>(nowMs) * 0.001; }
    // A wait moves the counter instead of stopping the thread. A load that sleeps 10 ms finishes
    // at once and still sees the same time pass in every run.
    void Sleep(uint32_t ms) override { nowMs += ms; }
    uint64_t nowMs = 1000;
};

// What race control tells the world above it, written into the frame's
// events.
class EventLog final : public RaceEventSink, public MissionScript, public RaceHud {
public:
    // The check for "QuitRace" stands before the test of keep, because --until-left has to notice
    // the end of the race in a run without a trace too.
    void PostEvent(const char* name, int32_t argument) override {
        if (std::strcmp(name, "QuitRace") == 0) left = true;
        if (!keep) return;
        events.push_back(std::string("post ") + name + "(" + std::to_string(argument) + ")");
    }
    using MissionScript::Call;
    // Writes the call as one line, for example: call Name(car0,3,"text"). The result is false with
    // or without a trace, as no script function runs here; ScriptedMission drops this result and
    // returns that of the Lua script.
    bool Call(const char* name, std::span<const ScriptArg> args) override {
        if (!keep) return false;
        std::string text = std::string("call ") + name + "(";
        for (size_t i = 0; i < args.size(); ++i) {
            const ScriptArg& a = args[i];
            if (i > 0) text += ",";
            switch (a.kind) {
                case ScriptArg::Kind::Car:
                    // The prefix keeps a car apart from a plain number: car 2 is written car2, the
                    // integer 2 just 2.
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
    // The log holds no script state, so there is nothing to clear between races.
    void ClearAndPrepare() override {}
    void ShowCarEventText(int32_t car, const char* text) override {
        if (!keep) return;
        events.push_back("text car" + std::to_string(car) + " \"" + text + "\"");
    }
    void AppendCarMessage(int32_t car, const char* text) override {
        if (!keep) return;
        events.push_back("message car" + std::to_string(car) + " \"" + text + "\"");
    }
    // The script's HUD calls.
    void TextOut(const char* text, float delay) override {
        if (!keep) return;
        events.push_back(std::string("script TextOut \"") + text + "\" " + TraceFloat(delay));
    }
    void SwitchActionIndicator(bool on) override {
        if (!keep) return;
        events.push_back(std::string("script ActionIndicator ") + (on ? "on" : "off"));
    }
    void ShowActionIndicator(const char* text, int32_t column, int32_t icon, float time) override {
        if (!keep) return;
        // A null text is written as an empty pair of quotes, since building a std::string from a
        // null pointer is undefined.
        events.push_back(std::string("script ActionIndicator \"") + (text != nullptr ? text : "") + "\" " +
                         std::to_string(column) + " " + std::to_string(icon) + " " + TraceFloat(time));
    }
    void EnableHud(bool on) override {
        if (!keep) return;
        events.push_back(std::string("script EnableHUD ") + (on ? "1" : "0"));
    }
    // Off for a run without a trace: nothing reads the events then, and the
    // run's step then allocates only what the game does.
    bool keep = true;
    // Lines in the order of the calls. ScriptedMission appends to the same list, and TraceFrame
    // writes it out and empties it, so lines added during the load appear in the first traced
    // frame.
    std::vector<std::string> events;
    bool left = false;  // the race posted "QuitRace"
};

// The mission script of a run with a script file: the mission script state
// behind the race's calls. Each call goes into the frame's events as the
// event log writes it, and so do the script's texts and other calls of the
// parts the headless run has not (HUD, front end).
class ScriptedMission final : public MissionScript, public ScriptHost, public CarTriggers {
public:
    // The Lua parts are built on system_, so system_ has to stay declared before them. The log is
    // held by reference and must outlive this object, which its earlier declaration in
    // RunHeadlessRace ensures.
    explicit ScriptedMission(EventLog& log)
        : log_(log), lua_(system_), triggers_(system_), obstacles_(system_) {
        system_.SetHost(this);
        system_.SetHud(&log_);
        system_.SetTraffic(&RaceTrafficStopLines());
    }
    // The script state is cleared while this object, its host, and the log, its HUD, still exist;
    // the members are destroyed only after this body.
    ~ScriptedMission() override { system_.Clear(false, false); }

    TriggerSystem& system() { return system_; }
    EntityGridObstacles& obstacles() { return obstacles_; }

    using MissionScript::Call;
    // The line is logged first, so it stands ahead of whatever the script function itself writes.
    // The answer the race gets is the script's.
    bool Call(const char* name, std::span<const ScriptArg> args) override {
        log_.Call(name, args);
        return lua_.Call(name, args);
    }
    // This and the plain forwards below go to the Lua script without a line of their own in the
    // events.
    void ClearAndPrepare() override { lua_.ClearAndPrepare(); }
    void PublishRaceObjects(const ScriptVehicleLists& vehicles) override {
        lua_.PublishRaceObjects(vehicles);
    }
    void WithdrawRaceVehicles() override { lua_.WithdrawRaceVehicles(); }
    void LoadTriggerFile(const char* path) override { lua_.LoadTriggerFile(path); }
    void SyncStopLines() override { lua_.SyncStopLines(); }
    void UpdateScripts(float frameTime) override { lua_.UpdateScripts(frameTime); }
    bool FireOnCancel() override { return lua_.FireOnCancel(); }
    bool OnCancelPending() const override { return lua_.OnCancelPending(); }
    // An objective's callback goes into the events ahead of what it did.
    void CallObjectiveCallback(int32_t reference, int32_t state, int32_t resultCode,
                               const char* name) override {
        // The reference is tested before the call, so the line depends on what the script state
        // held at that moment and not on what the callback changed.
        if (log_.keep && system_.HoldsObjectiveReference(reference))
            log_.events.push_back(std::string("objective \"") + name + "\" state " + std::to_string(state) +
                                  " result " + std::to_string(resultCode));
        lua_.CallObjectiveCallback(reference, state, resultCode, name);
    }
    void ReleaseObjectiveCallback(int32_t reference) override { lua_.ReleaseObjectiveCallback(reference); }

    // The cars' trigger tests; the calls of a trigger's OnEnter and OnLeave
    // go into the events ahead of what the function did (OnHold, every
    // step inside a box, does not).
    int32_t TestTriggers(const float from[3], const float to[3], uint32_t category, CarTriggerEntry* entries,
                         int32_t count, int32_t capacity) override {
        return triggers_.TestTriggers(from, to, category, entries, count, capacity);
    }
    void CallTriggerCallback(int32_t trigger, int32_t event, const char* table, int32_t index,
                             const float direction[3]) override {
        // The line is put in after the call, at the place remembered here. With 4 events before
        // and 2 added by the function, the line goes to index 4 and those two move to 5 and 6.
        const size_t before = log_.events.size();
        triggers_.CallTriggerCallback(trigger, event, table, index, direction);
        const TriggerSet& set = system_.triggers();
        // The trigger number is checked against the set before At uses it, and the set is looked
        // at after the callback, which may have changed it.
        if (!log_.keep || event == kCarTriggerHold || trigger < 0 ||
            static_cast<size_t>(trigger) >= set.Count())
            return;
        const Trigger& t = set.At(static_cast<size_t>(trigger));
        if (t.Callbacks[event] < 0) return;  // no such function
        // Hold has already returned above, so whatever is not an enter event is written as
        // OnLeave.
        const std::string line = std::string("trigger ") + t.Name + " " +
                                 (event == kCarTriggerEnter ? "OnEnter " : "OnLeave ") + table + "[" +
                                 std::to_string(index) + "]";
        log_.events.insert(log_.events.begin() + static_cast<std::ptrdiff_t>(before), line);
    }

    void ShowLetterbox(bool on) override {
        if (log_.keep) log_.events.push_back(std::string("script FilmBars ") + (on ? "1" : "0"));
    }
    void CloseDialogs() override {
        if (log_.keep) log_.events.push_back("script CancelDialogs");
    }
    void RequestRaceRestart() override {
        if (log_.keep) log_.events.push_back("script RestartRace");
        // The qualified name is needed: without bm:: the call would find this method and recurse
        // without end.
        bm::RequestRaceRestart();
    }
    void SetObjective(const ScriptObjective& o) override {
        if (!log_.keep) return;
        // The optional parts come last, so an objective that is not listed and has a null text
        // simply ends after its two numbers.
        log_.events.push_back(std::string("script SetObjective \"") + o.name + "\" " + o.kind + " car" +
                              std::to_string(o.car) + " " + TraceFloat(o.low) + " " + TraceFloat(o.high) +
                              (o.listed ? " listed" : "") +
                              (o.text != nullptr ? std::string(" \"") + o.text + "\"" : ""));
    }
    void SetRedHerringFlag(bool on) override { redHerring_ = on; }
    bool RedHerringFlag() override { return redHerring_; }
    // The front end's part goes to the run's setup and options, as the
    // game's front end takes it.
    void FinishRace(ScriptRaceResult result) override {
        if (log_.keep)
            log_.events.push_back(std::string("script FinishRace ") +
                                  (result == ScriptRaceResult::Success   ? "success"
                                   : result == ScriptRaceResult::Failure ? "failure"
                                                                         : "none"));
        // The links are set only after the mission files have run. A finish that a file asks for
        // while it is being loaded is therefore logged but changes no setup.
        if (setup_ != nullptr && options_ != nullptr) ApplyScriptedFinish(*setup_, *options_, result);
    }
    // Neither pointer is owned. Setup and options are declared after the mission in
    // RunHeadlessRace and so die before it, which is why the run passes nulls here at its end.
    void LinkFrontEnd(RaceSetup* setup, GameOptions* options) {
        setup_ = setup;
        options_ = options;
    }

private:
    EventLog& log_;
    RaceSetup* setup_ = nullptr;
    GameOptions* options_ = nullptr;
    TriggerSystem system_;
    LuaMissionScript lua_;
    LuaCarTriggers triggers_;
    LuaTriggerObstacles obstacles_;
    bool redHerring_ = false;
};

// The frame's inputs: the player's controller from the script or the pilot,
// written into the input records as the poll writes them.
class RunFrameHost final : public RaceFrameHost {
public:
    // Options and script are kept as references and must outlive the host. The pilot's speed and
    // traffic setting are copied once, so a later change of the options does not reach it.
    RunFrameHost(const RaceRunOptions& options, const std::vector<InputRange>& script)
        : options_(options), script_(script) {
        pilot_.targetSpeed = options.pilotSpeed;
        pilot_.mindTraffic = options.pilotTraffic;
    }
    // The state goes the way of a real controller: HoldInput sets what is held, then
    // ReadPlayerInputs reads it into the records. The pointer returned leads into this host, and
    // the next call overwrites what it shows.
    const SimulationStepInputs* StepInputs() override {
        // The pilot gets the frame time in seconds, 16 ms as 0.016. Without a pilot or an input
        // file the script is an empty list.
        InputState state = options_.pilot
                               ? PlayerPilotInput(pilot_, static_cast<float>(options_.frameMs) * 0.001f)
                               : ScriptedInput(script_, frame);
        // The replay action is added to what the script or pilot holds, for this one frame number.
        // The frames before a reload count from 0 as well, so the press can fall there too.
        if (frame == options_.rewindFrame) state.actions |= kActionReplay;
        HoldInput(state);
        ReadPlayerInputs(records_);
        // Set after the read, so that the step gets the value of --computer whatever the read left
        // in the record.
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
    TrackPilot pilot_;
    StepInputRecords records_;
};

// Writes the race line, the camera, the cars with their trailers, the traffic and last the events.
// Runs are compared as exact text, and golden files hold the same layout, so adding, renaming or
// moving a value calls for new golden files.
void TraceFrame(TraceWriter& trace, int32_t frame, EventLog& log) {
    trace.BeginFrame(frame);
    const RaceState& state = CurrentRaceState();
    trace.BeginLine("race");
    trace.Int("RacePhase", state.RacePhase);
    trace.Float("PhaseTimer", state.PhaseTimer);
    trace.Float("RaceClock", CurrentReplayState().RaceClock);
    trace.Float("RaceTime", CurrentRaceTime().RaceTime);
    trace.Float("FrameTime", CurrentFrameTime().FrameTime);
    // The states of both generators are traced because an extra random draw shows here in the very
    // frame it happens, even when no car has moved differently yet.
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
        // Inactive slots are left out but keep their number: with cars 0 and 2 active, the lines
        // are car0 and car2.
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
        // Builds one entry per wheel, so the place in the list tells the wheel. Four wheels with
        // the third off the ground may read 3,3,-,5.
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
        // The waypoint races: the waypoint passed last.
        if (!Roads().waypoints.entries.empty()) trace.Int("NextWaypoint", car.NextWaypoint);
        trace.EndLine();
        // The trailer the car tows, after its car.
        if (const Trailer* trailer = TrailerAt(car.TrailerIndex)) {
            std::snprintf(subject, sizeof subject, "trailer%d", i);
            trace.BeginLine(subject);
            const Vec3& p = trailer->Body.position;
            // The position is taken from the physics body and multiplied by ten, so 12.5 is traced
            // as 125. The velocity below is written without a factor.
            const float pos[3] = {p.x * 10.0f, p.y * 10.0f, p.z * 10.0f};
            trace.Floats("Pos", pos, 3);
            trace.Floats("Rot", trailer->Body.rotation.m, 9);
            const float vel[3] = {trailer->Body.velocity.x, trailer->Body.velocity.y,
                                  trailer->Body.velocity.z};
            trace.Floats("Vel", vel, 3);
            // A coupling that exists but is disabled counts as not coupled, the same as having
            // none.
            trace.Int("Coupled", trailer->Coupling != nullptr && trailer->Coupling->enabled != 0 ? 1 : 0);
            trace.Int("CargoShed", trailer->CargoShed);
            trace.Float("BrakeFactor", trailer->BrakeFactor);
            trace.EndLine();
        }
    }
    // The traffic cars on the road, after the race's cars.
    TrafficRecord& traffic = RaceTraffic();
    for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i) {
        const TrafficCar& t = traffic.Cars[i];
        if (t.Active == 0) continue;
        // The longest text, "traffic" with an 11-character number and the closing zero, takes 19
        // bytes and fits.
        char subject[24];
        std::snprintf(subject, sizeof subject, "traffic%d", i);
        trace.BeginLine(subject);
        trace.Floats("Pos", t.Position, 3);
        trace.Floats("Rot", t.Orientation.m, 9);
        trace.Floats("Vel", t.Velocity, 3);
        trace.Int("Gear", t.Gear);
        trace.Float("EngineRpm", t.EngineRpm);
        trace.Float("Clutch", t.Clutch);
        trace.Float("Steer", t.SteerCurrent);
        trace.Floats("WheelSpin", t.WheelSpinRate, t.Body.wheelCount);
        trace.Floats("Suspension", t.WheelSuspension, t.Body.wheelCount);
        trace.EndLine();
    }
    for (const std::string& e : log.events)
        trace.Event(e);
    // Emptying the list here puts each event into one frame only. Without it, every later frame
    // would repeat the earlier events.
    log.events.clear();
    trace.EndFrame();
}

// The world around a run: the game folder as the current folder, a render
// device on the recording backend, sound on a fake output, the front end's
// text database, and the links of race control; all given back at the end.
class RunSession {
public:
    // The options are kept by reference and read again in Close, so they must outlive the session.
    explicit RunSession(const RaceRunOptions& options) : options_(options) {}
    // RunHeadlessRace returns early in several places; the destructor gives back the folder, sound
    // and device on those paths too.
    ~RunSession() { Close(); }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // Each step notes what it has started, so after a failure halfway Close undoes just that part.
    // The folder comes first because the text database is opened by a path relative to it.
    bool Open(std::string& error) {
        std::error_code ec;
        // The folder to return to is saved before the change. Close goes back to it, so a relative
        // game folder still resolves in the next run and relative trace and golden files count
        // from the caller's folder.
        previousDir_ = std::filesystem::current_path(ec).string();
        std::filesystem::current_path(options_.gameFolder, ec);
        if (ec) {
            error = "cannot enter the game folder " + options_.gameFolder;
            return false;
        }
        dirChanged_ = true;
        if (options_.graphics != nullptr) {
            // Here the graphics are expected to set CurrentRenderDevice themselves. device_ stays
            // null, so Close stops the graphics but does not release a device it did not create.
            graphicsStarted_ = options_.graphics->Start();
            if (!graphicsStarted_ || CurrentRenderDevice == nullptr) {
                error = "the graphics did not start";
                return false;
            }
        } else {
            auto backend = std::make_unique<RecordingBackend>();
            // Nothing reads the calls of a run: only the per-kind counters
            // and the live objects are kept, instead of a record of every
            // draw that grows with each frame.
            backend->set_recording(false);
            // The plain pointer is taken before ownership moves into the device. It is valid as
            // long as the device lives, and Close clears both together.
            backend_ = backend.get();
            DisplaySettings settings;
            settings.width = 640;
            settings.height = 480;
            device_ = RenderDevice::Create(settings, std::move(backend));
            if (device_ == nullptr) {
                error = "no render device";
                return false;
            }
            CurrentRenderDevice = device_;
        }
        SetSoundEnableSetting(true);
        audio_ = std::make_shared<FakeAudioDevice>();
        // A sound system that does not start is no error: the run goes on, and Close leaves out
        // the shutdown.
        soundStarted_ = SoundSystem::Init(std::make_unique<FakeAudioOutput>(audio_));
        database_.Clear();
        if (!database_.Load("FrontEnd2\\FrontEnd.ds")) {
            error = "no text database (FrontEnd2\\FrontEnd.ds) in " + options_.gameFolder;
            return false;
        }
        database_.SelectLanguage(2);
        return true;
    }
    // Sound ends first, then the device or the graphics, and the folder is restored last. Each
    // flag or pointer is reset, so a second call does nothing.
    void Close() {
        if (soundStarted_) SoundSystem::Shutdown();
        soundStarted_ = false;
        if (device_ != nullptr) {
            // The global pointer is cleared before the release, so it does not point to a
            // destroyed device.
            CurrentRenderDevice = nullptr;
            RefCounted::Release(device_);
            device_ = nullptr;
            backend_ = nullptr;
        }
        if (graphicsStarted_) options_.graphics->Stop();
        graphicsStarted_ = false;
        if (dirChanged_) {
            std::error_code ec;
            std::filesystem::current_path(previousDir_, ec);
            dirChanged_ = false;
        }
    }
    FrontEndTextDatabase& Database() { return database_; }
    // Objects of the render device alive now.
    int32_t DeviceObjects() const { return backend_ != nullptr ? backend_->live_objects() : 0; }

private:
    const RaceRunOptions& options_;
    std::string previousDir_;
    bool dirChanged_ = false;
    RenderDevice* device_ = nullptr;
    const RecordingBackend* backend_ = nullptr;  // the device's own
    bool graphicsStarted_ = false;               // the options' graphics run
    std::shared_ptr<FakeAudioDevice> audio_;
    bool soundStarted_ = false;
    FrontEndTextDatabase database_;
};

// Puts the global records back to the state without a race. It runs before the setup, so nothing
// of an earlier race reaches this one, and again after the unload, so the next user starts clean.
void ResetRaceRecords() {
    LoaderBusy = 0;
    RaceReady = 0;
    LoadFailed = 0;
    // The one flag that is set rather than cleared: with no race loaded, the race counts as
    // unloaded.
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
    // The traffic's draws go on from race to race within a program; every
    // run starts them afresh, as it does the random generators.
    RaceTraffic().RestartDraws();
}

// Counts slots, not models: a slot filled in both tables adds 1.
int32_t LoadedModels() {
    int32_t n = 0;
    for (int32_t slot = 0; slot < kModelSlotCount; ++slot)
        if (Models.ModelTable[slot] != nullptr || Models.AltModelTable[slot] != nullptr) ++n;
    return n;
}

// A sample whose slot is no longer in use but still holds data counts as loaded, so that such data
// shows up among the leftovers.
int32_t LoadedSamples() {
    const SoundState& sound = SoundSystem::State();
    int32_t n = 0;
    for (const SoundSample& sample : sound.samples)
        if (sample.inUse || sample.Data() != nullptr) ++n;
    return n;
}

// The whole text must be a decimal number: "12" is taken, while "12x" and an empty text are
// refused. On a refusal out keeps its value.
bool ParseInt(const char* text, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// The counts are differences between the end and the start of a run, so they are tested against 0
// and not for being positive. Two objects and one sample read: left behind: 2 device object(s) 1
// sample(s).
std::string RaceRunLeftovers::Describe() const {
    if (None()) return "nothing left";
    std::string text = "left behind:";
    if (deviceObjects != 0) text += " " + std::to_string(deviceObjects) + " device object(s)";
    if (models != 0) text += " " + std::to_string(models) + " model(s)";
    if (samples != 0) text += " " + std::to_string(samples) + " sample(s)";
    if (physicsWorld) text += " the physics world";
    return text;
}

// main prints this text below the parse error. It is kept by hand, so an option added to
// ParseRaceRunArgs has to be added here too.
const char* RaceRunUsage() {
    return "usage: bm_race_run --game <folder> [--write-pack] [--scenario <name>] [--track <n>]\n"
           "         [--car <folder>] [--opponents <n>] [--mode <n>] [--laps <n>] [--hour <n>]\n"
           "         [--traffic <percent>]\n"
           "         [--input <file> | --pilot [--pilot-speed <m/s>] [--pilot-traffic] | --computer] "
           "[--difficulty <0..2>]\n"
           "         [--rewind <frame>] [--camera <0..5>]\n"
           "         [--frames <n>] [--frame-ms <n>] [--seed <n>]\n"
           "         [--trace <file>] [--compare <golden file> [--tolerance <relative>]]\n"
           "         [--runs <n>] [--no-trace | --trace-every <n>] [--script <mission file> | --mission "
           "<n>]\n"
           "         [--reload-after <frames>] [--until-left]\n";
}

// Values are written into o as they are read, so after a false result o may be partly filled. The
// checks of ranges and of options that exclude each other follow the loop and therefore do not
// depend on the order of the arguments.
bool ParseRaceRunArgs(int argc, const char* const* argv, RaceRunOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* v = hasValue ? argv[i + 1] : "";
        // On success the lambda also steps i over the value, so the loop goes on with the next
        // option. At the last argument hasValue is false and the error names the option.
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
        // Takes the number for options whose field is not an int32_t; it is converted in the
        // branch.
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
            if (!text(o.carFolder)) return false;
        } else if (a == "--opponents") {
            if (!number(o.opponents)) return false;
        } else if (a == "--mode") {
            if (!number(o.mode)) return false;
        } else if (a == "--laps") {
            if (!number(o.laps)) return false;
        } else if (a == "--hour") {
            if (!number(o.dayTime)) return false;
        } else if (a == "--traffic") {
            if (!number(o.traffic)) return false;
        } else if (a == "--input") {
            if (!text(o.inputFile)) return false;
        } else if (a == "--pilot") {
            o.pilot = true;
        } else if (a == "--pilot-traffic") {
            o.pilotTraffic = true;
        } else if (a == "--computer") {
            o.computer = true;
        } else if (a == "--difficulty") {
            if (!number(o.difficulty)) return false;
        } else if (a == "--rewind") {
            if (!number(o.rewindFrame)) return false;
        } else if (a == "--camera") {
            if (!number(o.camera)) return false;
        } else if (a == "--pilot-speed") {
            if (!number(n)) return false;
            o.pilotSpeed = static_cast<float>(n);
        } else if (a == "--frames") {
            if (!number(o.frames)) return false;
        } else if (a == "--frame-ms") {
            if (!number(o.frameMs)) return false;
        } else if (a == "--seed") {
            if (!number(n)) return false;
            // A negative seed wraps round: -1 becomes 4294967295.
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
        } else if (a.rfind("--script=", 0) == 0) {
            // The prefix "--script=" has 9 characters, so the rest is the path.
            o.script = a.substr(9);
        } else if (a == "--script") {
            if (!text(o.script)) return false;
        } else if (a.rfind("--mission=", 0) == 0) {
            // The number starts after the 10 characters of "--mission=": for --mission=12 it is
            // 12.
            o.mission = std::atoi(a.c_str() + 10);
        } else if (a == "--mission") {
            if (!number(o.mission)) return false;
        } else if (a == "--reload-after") {
            if (!number(o.reloadAfter)) return false;
        } else if (a == "--until-left") {
            o.untilLeft = true;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (o.gameFolder.empty()) {
        error = "--game is missing";
        return false;
    }
    // Zero frames are allowed and test just load and unload, while at least one run is needed to
    // have a trace. The opponents stop at kRaceCarCount - 1 because one place belongs to the
    // player's car.
    if (o.frames < 0 || o.runs < 1 || o.opponents < 0 || o.opponents > kRaceCarCount - 1 || o.frameMs < 1 ||
        o.frameMs > 1000) {
        error = "frames, frame time, runs or opponents out of range";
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
    if (o.camera < 0 || o.camera > 5) {
        error = "camera out of range";
        return false;
    }
    return true;
}

// Every failure before the load returns with loaded false and a text in error. From the load on
// there is a single way out, through the unload and the leftover count at the end.
RaceRunResult RunHeadlessRace(const RaceRunOptions& options) {
    RaceRunResult result;
    std::vector<InputRange> script;
    // The input file is read before the session changes the folder, so its path counts from the
    // caller's folder. A mission script is opened later and counts from the game folder.
    if (!options.inputFile.empty()) {
        std::string text;
        if (!ReadFile(options.inputFile, text)) {
            result.error = "cannot read " + options.inputFile;
            return result;
        }
        if (!ParseInputScript(text, script, result.error)) return result;
    }
    // The pack is written before the session opens, while a relative game folder still resolves
    // and before the text database is read.
    if (options.writePack && !datapack::WriteDataPack(options.gameFolder)) {
        result.error = "cannot write the data pack into " + options.gameFolder;
        return result;
    }
    // Declared ahead of the log, mission, setup and career, so it is destroyed after them and the
    // text database they were given outlives them.
    RunSession session(options);
    if (!session.Open(result.error)) return result;

    ResetRaceRecords();
    // The drawing's clocks (the scene's animations, the texture scrolls)
    // start from 0 in every run, so that its pictures repeat too.
    RaceViewState& views = CurrentRaceViews();
    views.AnimationClock = 0.0f;
    std::fill(std::begin(views.ScrollPhases), std::end(views.ScrollPhases), 0.0f);
    // The starting counts are taken after the session has opened and before the load. What the
    // device and sound hold by themselves is then on both sides of the difference and cancels out.
    const int32_t deviceObjectsBefore = session.DeviceObjects();
    // A run that starts without a post chain leaves none: the race load builds it.
    const int32_t postChainBefore = RenderTargets.PostChainLevel;
    const int32_t modelsBefore = LoadedModels();
    const int32_t samplesBefore = LoadedSamples();
    // Both generators are seeded before the setup and the mission files, so that random draws made
    // there repeat as well.
    SimpleRandomState() = options.seed;
    SetRandomState(MwcState{options.seed, 362436});

    // The setup as the front end fills it for a free race.
    EventLog log;
    log.keep = !options.noTrace;
    ScriptedMission mission(log);
    const bool scripted = !options.script.empty() || options.mission > 0;
    // Without a script the race talks to the log alone, which answers false to every call. The
    // mission object still exists then but is not handed to the race.
    MissionScript& missionScript = scripted ? static_cast<MissionScript&>(mission) : log;
    int32_t car = options.car;
    if (!options.carFolder.empty()) {
        car = FindCarByFolder(session.Database(), options.carFolder);
        // 0 stands for a folder that was not found, and the run ends before the setup is touched.
        // A folder that is given takes precedence over options.car.
        if (car == 0) {
            result.error = "no car of the car table lies in the folder \"" + options.carFolder + "\"";
            return result;
        }
    }
    RaceSetup setup(session.Database());
    setup.ChosenCar = car;
    FreeRaceOptions free;
    free.Opponents = options.opponents;
    free.Laps = options.laps;
    free.Difficulty = options.difficulty;
    setup.SetupFreeRace(free, missionScript);
    // The mission files run before the race load (until missions are
    // loaded from the menus).
    if (!options.script.empty()) {
        // The database has to be set before the files run, so that they can reach it while
        // loading. GlobalFunctions.lua goes first, and if it fails the mission file is not run at
        // all.
        mission.system().SetDatabase(&session.Database());
        if (!mission.system().RunScriptFile("Missions\\GlobalFunctions.lua") ||
            !mission.system().RunScriptFile(options.script.c_str())) {
            result.error = "the mission script " + options.script + " did not run";
            return result;
        }
    }
    auto gameOptions = std::make_unique<GameOptions>();
    // The player's camera as the options give it (the race start applies
    // them), whatever a camera key of an earlier run chose.
    gameOptions->GameValues[kGameOptViewMode] = options.camera;
    // The career lives as long as the race: the script reads it as "MissionData".
    std::unique_ptr<MissionsCasesData> career;
    // A run with both --script and --mission has run the script file above, but the scenario,
    // track and mode then come from the mission.
    if (options.mission > 0) {
        // The career's mission: its StartParams give the race.
        mission.system().SetDatabase(&session.Database());
        career = std::make_unique<MissionsCasesData>(session.Database(), gameOptions.get());
        if (!career->SelectMission(options.mission)) {
            result.error = "no case of the career holds mission " + std::to_string(options.mission);
            return result;
        }
        LoadMission(MissionContext{*career, setup, *gameOptions, mission.system(), 3, nullptr}, false);
        // These replace what the mission load put into the setup: the hour comes from the options
        // and the traffic is 0, so --traffic has no effect on a mission's setup.
        setup.DayTime = options.dayTime;
        setup.Traffic = 0;
    } else {
        setup.Scenario = options.scenario;
        setup.Track = options.track;
        setup.RaceMode = options.mode;
        setup.Laps = options.laps;
        setup.DayTime = options.dayTime;
        setup.Traffic = options.traffic;
    }
    // The race info is filled from the setup as it stands here, so changes to the setup have to
    // come before this line to count.
    FillRaceInfo(setup, *gameOptions);
    mission.LinkFrontEnd(&setup, gameOptions.get());

    RunClock clock;
    RunFrameHost host(options, script);
    // The race's services: the event log stands in for the front end's
    // events and the HUD.
    RaceSession race;
    // The load and the frames share one clock, so time slept during the load is already in the
    // frame clock when the first frame runs.
    race.LoadClock = &clock;
    race.FrameClock = &clock;
    race.Events = &log;
    race.Database = &session.Database();
    race.Host = &host;
    race.Script = &missionScript;
    // The stunt camera, triggers and obstacles belong to the script state and are null in a race
    // without a script.
    race.StuntCamera = scripted ? &mission.system().stuntCamera() : nullptr;
    race.Triggers = scripted ? static_cast<CarTriggers*>(&mission) : nullptr;
    race.Obstacles = scripted ? &mission.obstacles() : nullptr;
    race.Hud = &log;

    // The observer gets a pointer to a local object. It is set before the load so that the
    // observer can use it from the first frame, and is taken back after the unload.
    if (options.observer != nullptr) options.observer->session = &race;
    LoadRaceNow(race, false);
    // Both flags are needed: a load can end without a failure being flagged and still not have
    // made the race ready.
    result.loaded = LoadFailed.load() == 0 && RaceReady.load() != 0;
    // A failed load does not return here. The frame loops test result.loaded and are skipped,
    // while the unload below still clears what the load had built up.
    if (!result.loaded) {
        // The scenario's file to blame, when the scenario load failed.
        const ScenarioLoadFailure failure = LastScenarioLoadFailure();
        result.error = "the race did not load";
        if (!failure.reason.empty())
            result.error +=
                ": " + (failure.file.empty() ? failure.reason : failure.file + " " + failure.reason);
    }
    if (result.loaded && options.reloadAfter >= 0) {
        // The generators are saved right after the load and put back after the reload. The
        // reloaded race then draws the same numbers as one that was just loaded, although the
        // frames played in between used some up. The clock is not turned back.
        const uint32_t simple = SimpleRandomState().load();
        const MwcState mwc = GetRandomState();
        for (int32_t frame = 0; frame < options.reloadAfter; ++frame) {
            host.frame = frame;
            clock.nowMs += static_cast<uint32_t>(options.frameMs);
            RunRaceModeFrame(race);
            if (options.graphics != nullptr) options.graphics->FrameDone();
        }
        // Cleared before the reload, not after it: events of the frames played so far are dropped,
        // while those of the reload itself go into the first traced frame, as a load's do.
        log.events.clear();
        ReloadRace(race);
        SimpleRandomState() = simple;
        SetRandomState(mwc);
        CurrentRaceFrame().StartFrameCount = 0;
    }
    TraceWriter trace;
    // The header repeats the options, so for a career mission the scenario, track and mode named
    // here are not those the mission chose.
    trace.Header("bm_race_run trace: " + options.scenario + " track " + std::to_string(options.track) +
                 " car " + std::to_string(car) + " mode " + std::to_string(options.mode) + " laps " +
                 std::to_string(options.laps) + " seed " + std::to_string(options.seed) +
                 (options.pilot ? " pilot" : (options.inputFile.empty() ? " no input" : " input file")) +
                 (options.computer ? " computer" : ""));
    for (int32_t frame = 0; result.loaded && frame < options.frames; ++frame) {
        host.frame = frame;
        // The clock moves before the frame, so the first frame already sees a full step. At 16 ms
        // a frame and without sleeps in the load, it runs at 1016 ms.
        clock.nowMs += static_cast<uint32_t>(options.frameMs);
        if (options.observer != nullptr) options.observer->BeforeFrame(frame);
        RunRaceModeFrame(race);
        if (options.graphics != nullptr) options.graphics->FrameDone();
        if (options.observer != nullptr) options.observer->AfterFrame(frame);
        // A thinned trace keeps every n-th frame; the events of the frames
        // left out go with the next frame kept.
        const bool kept = options.traceEvery <= 1 || frame % options.traceEvery == 0;
        if (!options.noTrace && kept) TraceFrame(trace, frame, log);
        if (kept) log.events.clear();
        ++result.framesRun;
        // Only the first frame in which the race was left is noted. Without --until-left the
        // frames go on after it, up to the number asked for.
        if (log.left && result.leftAtFrame < 0) {
            result.leftAtFrame = frame;
            if (options.untilLeft) {
                // The events of a thinned trace's last frames are not lost.
                if (!options.noTrace && !kept) TraceFrame(trace, frame, log);
                break;
            }
        }
    }
    // A career mission that was left has its results, as the results page
    // builds them when it opens.
    if (result.leftAtFrame >= 0 && setup.Mission != 0) BuildRaceResults(setup, ObjectiveLinksOf(race), false);
    // The cars give back everything their load took (the race unload frees
    // only what it knows of), then the race is unloaded.
    CarArray& cars = Cars();
    // All kMaxCars slots are visited, not just the cars of this race. The world is null when the
    // load did not get that far, and a body leaves the world before its car gives up its assets.
    for (int32_t i = 0; i < kMaxCars; ++i) {
        if (RacePhysics.RacePhysicsWorld != nullptr) RacePhysics.RacePhysicsWorld->RemoveBody(&cars[i].Body);
        cars[i].FreeAssets();
    }
    UnloadRace(race, false);
    if (options.observer != nullptr) options.observer->session = nullptr;
    // The scenario's environment cube and colour masks stay over an unload
    // until the next load replaces them, and a cockpit's mirror target until
    // the graphics end; the run's render device ends with the run, so they go
    // with it.
    ReleaseCrossCubeMap();
    ReleaseColorMasks();
    ReleaseMirrorTarget();
    // A post chain that was there before the run is left alone; its objects are in the starting
    // count as well.
    if (postChainBefore == 0) ReleaseBloomTargets();
    // Counted after the releases above and before the session closes, since the count is read from
    // the live backend. With 5 objects before and 7 now, 2 are left over.
    result.leftovers.deviceObjects = session.DeviceObjects() - deviceObjectsBefore;
    result.leftovers.models = LoadedModels() - modelsBefore;
    result.leftovers.samples = LoadedSamples() - samplesBefore;
    result.leftovers.physicsWorld = RacePhysics.RacePhysicsWorld != nullptr;
    // The results below come from the trace and the setup, not from these records, so nothing is
    // lost by clearing them first.
    ResetRaceRecords();
    result.trace = trace.Text();
    result.missionPassed = setup.MissionPassed;
    result.missionPassedFixed = setup.MissionPassedFixed;
    mission.LinkFrontEnd(nullptr, nullptr);
    return result;
}

// Gives 0 for success and 1 for every failure found here; main uses 2 for wrong arguments.
// Messages are gathered in out and err, and the caller prints them.
int RaceRunMain(const RaceRunOptions& options, std::string& out, std::string& err) {
    std::string first;
    for (int32_t run = 0; run < options.runs; ++run) {
        const RaceRunResult r = RunHeadlessRace(options);
        if (!r.loaded) {
            err += "bm_race_run: " + r.error + "\n";
            return 1;
        }
        // Leftovers fail the run even when its trace is right, and the function ends before a
        // trace file is written.
        if (!r.leftovers.None()) {
            err += "bm_race_run: run " + std::to_string(run + 1) + " " + r.leftovers.Describe() + "\n";
            return 1;
        }
        if (run == 0) {
            // The first trace is the measure for the later runs and the one that is written and
            // compared below. With --no-trace the runs have just the header in common, and the
            // leftovers are the real test.
            first = r.trace;
            if (r.leftAtFrame >= 0)
                out += "bm_race_run: the race was left in frame " + std::to_string(r.leftAtFrame) +
                       (options.mission > 0
                            ? std::string(", the mission ") + (r.missionPassed != 0 ? "won" : "lost")
                            : std::string()) +
                       "\n";
        } else if (r.trace != first) {
            // Repeated runs must agree to the last character. The comparison with tolerance 0
            // serves to describe the difference; --tolerance plays no part here.
            err += "bm_race_run: run " + std::to_string(run + 1) +
                   " differs from the first: " + DescribeDifference(CompareTraces(first, r.trace, 0.0)) +
                   "\n";
            return 1;
        }
    }
    out += "bm_race_run: " + std::to_string(options.frames) + " frames, " + std::to_string(options.runs) +
           " run(s)\n";
    // Written before the golden comparison, so that the trace is there to look at when the
    // comparison fails.
    if (!options.traceFile.empty()) {
        std::ofstream file(options.traceFile, std::ios::binary);
        file << first;
        // One test covers a file that did not open and a write that failed, since both leave the
        // stream in a failed state.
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
        // Only this comparison uses --tolerance. The description is printed for a match as well,
        // and the result decides the exit status.
        const TraceDifference d = CompareTraces(golden, first, options.tolerance);
        out += DescribeDifference(d) + "\n";
        return d.same ? 0 : 1;
    }
    return 0;
}

}  // namespace bm::race_run
