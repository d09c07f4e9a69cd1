#pragma once
// The front-end object: it owns the user interface and runs the frame loop of
// the whole program, for menus and races alike.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "frontend/career_script.h"
#include "frontend/frame_pacer.h"
#include "frontend/front_end_events.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/preview/car_preview_loader.h"
#include "frontend/race_launch.h"
#include "frontend/root_page.h"
#include "frontend/save_files.h"
#include "frontend/ui/painter.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"
#include "platform/window/window_system.h"
#include "race/location_records.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_setup.h"

namespace bm {

struct RaceSession;
class TriggerSystem;

// Told after every presented frame with its number (1 for the first); the
// program's start-up measurement and its scripted close listen.
class FrameListener {
public:
    virtual ~FrameListener() = default;
    virtual void OnFramePresented(uint64_t frameNumber) = 0;
    // Asked after OnFramePresented: false lets the frame go on without
    // waiting for the frame cap (a scripted run's frames that show nothing).
    virtual bool HoldsToFrameCap(uint64_t frameNumber) {
        static_cast<void>(frameNumber);
        return true;
    }
};

class FrontEnd {
public:
    // The front end pumps the window messages of `windows`, which outlives it;
    // its frames are paced by `clock` (see FramePacer).
    explicit FrontEnd(WindowSystem& windows, Clock& clock = SystemClock());
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // The main loop: a settling step, then one frame per iteration until
    // QuitRequested is set at the end of an iteration.
    void Run();

    // The settling step before the first frame.
    void Settle();

    // One iteration of the loop; false when the loop ends (QuitRequested).
    bool RunFrame();

    // The program start's language, once `Saves` names the data folder: the
    // one the global options file ("Global.opt") stores when the file loads;
    // otherwise the user's, which is written to the file at once. The text
    // database shows its row. Until then the front end shows the user's
    // language without touching any file (the tests' front ends stay so).
    void ChooseStartLanguage();

    // Takes the race's stored view into the options (once the race handed
    // control back), then hands every queued event to the dispatcher,
    // oldest first; events posted meanwhile are handled in the same drain.
    void DrainEvents();

    uint64_t FramesPresented() const { return framesPresented_; }
    // The clock of the frame step; null: the machine's millisecond clock.
    // A scripted run of the menus steps on its own clock, frames of a fixed
    // length, so that its pictures do not depend on the machine's speed.
    Clock* StepClock = nullptr;
    // The window system the front end pumps (the options page asks it for
    // the display's modes and places the window).
    WindowSystem& Windows() const { return windows_; }

    // The widget tree's passes of one frame: the playing sounds swept, the
    // animators, the updates and the input state, each with the step.
    void StepWidgets(float dt);

    // Dims the music while script speakers talk and brings it back after:
    // the level falls by 2 per second and rises by 0.5 per second, and the
    // fade factor handed to the volumes never drops below 0.5.
    void StepMusicFade(float dt);

    // The widget system: its root, the resources below "FrontEnd2\", the
    // painter and the input state (keys, focus slots, typed characters);
    // the root page is the tree's top widget, owned by the tree.
    std::unique_ptr<UiRoot> Ui;
    std::unique_ptr<ResourceManager> Resources;
    std::unique_ptr<FrontEndPainter> Painter;
    std::unique_ptr<UiInput> Input;
    RootPage* Root = nullptr;
    std::deque<FrontEndEvent> Events;  // queued front-end events, oldest first
    bool FromMapView = false;
    bool RaceHalted = false;
    int32_t FrontEndMode = 0;
    // The page state: the title screens are below 3, and the typed cheat
    // words act only from 3 on (set once the opening videos are over).
    int32_t FrontEndState = 0;
    int32_t SpeakerCount = 0;
    float MusicFade = 1.0f;  // the music fade factor, 0 ... 1
    // The flags the front end shares with the race (the in-race menu, the
    // menu over the race, the page backgrounds over it ...); the front end
    // owns them and race control reads and writes them.
    RaceMenuState& RaceMenu = CurrentRaceMenuState();
    // What the race does when the page over it closes: 1 continue, 2
    // restart, 3 the map view (the race's own record of it).
    int32_t& ResumeAction = RaceMenu.MenuOverRaceAction;
    // What the first pause menu over a race found, restored on continue:
    // the letterbox shown, the HUD switched off by the mission script.
    struct PausedRaceState {
        bool letterbox = false;
        bool hudOff = false;
    } Paused;
    std::unique_ptr<GameOptions> Options;  // the career's options, with their defaults
    SaveName SaveGame;                     // the savegame the career is saved to
    SaveFolder Saves;                      // where the savegames and "Global.opt" live
    // The front end's database ("FrontEnd2\FrontEnd.ds"), loaded before the
    // race setup is made (the setup counts its drivers when it is made).
    FrontEndTextDatabase Database;
    RaceSetup Setup;  // what the menus chose for the next race (reads Database)
    // The car previews' loaders waiting for the loading thread, and the cars
    // they load (the car tables of Database).
    PreviewLoadQueue PreviewQueue;
    DatabaseCarSource PreviewCars{Database};
    // The paint each player slot chose last on the class-and-car page, kept
    // for the rest of the run.
    std::array<int32_t, 4> PlayerPaints{2, 2, 2, 2};
    // The career; made with the first mission (after the database loaded).
    std::unique_ptr<MissionsCasesData> Career;
    // What the career's mission scripts show: dialog texts and requesters.
    std::unique_ptr<CareerUi> ScriptUi;
    // The zones of the race's locations mode, filled from the career's
    // locations when its race starts (frontend/location_zones.h); the
    // program hands them to the simulation step.
    LocationZoneSet LocationZones;
    // What race control reaches above itself, handed down by the program.
    RaceLinks Race;
    // The race session the program owns: the race's loads, frames and
    // unloads take it; null: a race without services.
    const RaceSession* Session = nullptr;
    // The mission scripts' trigger system the program owns (a career
    // mission's script state); null: no mission can be loaded.
    TriggerSystem* Triggers = nullptr;
    FrameListener* Listener = nullptr;  // told about every presented frame
    // The race the command line starts directly instead of the main menu.
    RaceLaunchOptions RaceLaunch;
    // Races load on the calling thread (the scripted runs), not on the
    // loader thread.
    bool LoadRacesNow = false;
    int32_t Language = 2;

private:
    void Present();
    uint32_t StepNow() const;  // milliseconds of the step's clock
    WindowSystem& windows_;
    FramePacer pacer_;

    uint32_t lastFrameTime_ = 0;  // millisecond clock at the previous frame
    uint64_t framesPresented_ = 0;
};

// The one front-end object; null before the game main builds it and after it
// is destroyed.
extern FrontEnd* CurrentFrontEnd;

// The front end's race session; without one, a session without services.
const RaceSession& SessionOf(const FrontEnd& frontEnd);

// The step a frame advances the interface by, in milliseconds, for the time
// since the previous frame: a gap above 500 ms (a load, a dragged window)
// counts as 100 ms.
uint32_t FrameStepMilliseconds(uint32_t elapsed);

}  // namespace bm
