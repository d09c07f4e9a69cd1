#include "frontend/front_end.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "audio/music_stream.h"
#include "audio/sound_system.h"
#include "control/race_frame.h"
#include "control/race_session.h"
#include "frontend/apply_options.h"
#include "frontend/career_requesters.h"
#include "frontend/intro_video_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/pages/video_pages.h"
#include "frontend/save_files.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/widget.h"
#include "gfx/render_device.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/window/window_state.h"
#include "race/race_loader.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "script/script_sounds.h"

namespace bm {

FrontEnd* CurrentFrontEnd = nullptr;

namespace {
// How long the front end links waiting programs after each frame.
constexpr double kLinkSecondsPerFrame = 0.008;

// The game's tables and texts, loaded before the members that read them are
// made (the race setup counts the drivers it hands out to opponents); a
// missing or damaged file leaves the tables empty (every cell reads as 0 or
// ""). Language 2 until the options choose.
const TextDatabase& LoadFrontEndDatabase(FrontEndTextDatabase& database) {
    database.Clear();
    if (!database.Load("FrontEnd2\\FrontEnd.ds")) {
        LogLine("Front end: no text database, its tables stay empty\n");
    }
    database.SelectLanguage(2);
    return database;
}
}  // namespace

const RaceSession& SessionOf(const FrontEnd& frontEnd) {
    static const RaceSession kNoServices;
    return frontEnd.Session != nullptr ? *frontEnd.Session : kNoServices;
}

uint32_t FrameStepMilliseconds(uint32_t elapsed) {
    return elapsed > 500 ? 100 : elapsed;
}

FrontEnd::FrontEnd(WindowSystem& windows, Clock& clock)
    : Ui(new (std::nothrow) UiRoot),
      Resources(new (std::nothrow) ResourceManager(CurrentRenderDevice, SoundSystem::Device())),
      Painter(new (std::nothrow) FrontEndPainter(CurrentRenderDevice)),
      Input(new (std::nothrow) UiInput),
      Options(new (std::nothrow) GameOptions),
      Setup(LoadFrontEndDatabase(Database)),
      ScriptUi(new (std::nothrow) FrontEndCareerUi(*this)),
      windows_(windows),
      pacer_(clock) {
    if (Ui != nullptr) {
        Ui->LinkResources(Resources.get());
        Ui->LinkPainter(Painter.get());
        Ui->LinkInput(Input.get());
        Ui->textDb = &Database;
        Ui->raceMenu = &RaceMenu;
        Ui->screenAspect = FrontEndAspect();
        if (Options != nullptr)
            Ui->soundVolume = static_cast<float>(Options->GameValues[kGameOptEffectsVolume]) * 0.01f;
        // The root page with the virtual screen of the display's aspect, and
        // the resources every page uses, loaded once for the whole run.
        Root = new (std::nothrow) RootPage(Ui.get(), ComputeVirtualScreen(FrontEndAspect()));
        if (Root != nullptr) CreateSharedResources(Root);
    }
    if (Resources != nullptr) (void)Resources->SetBasePath("FrontEnd2");
    // The user's language until the program's start reads the stored one
    // (ChooseStartLanguage); the database shows its row.
    Language = ChooseLanguage(0, std::getenv("LANG"));
    Database.SelectLanguage(Language);
}

void FrontEnd::ChooseStartLanguage() {
    int32_t stored = 0;
    const bool loaded = LoadGlobalOptions(Saves, stored);
    // A stored value that names no language counts as none.
    Language = ChooseLanguage(loaded ? stored : 0, std::getenv("LANG"));
    Database.SelectLanguage(Language);
    // With a file present nothing is written back.
    if (!loaded && !SaveGlobalOptions(Saves, Language))
        LogLine("Front end: %s could not be written\n", Saves.GlobalOptionsPath().c_str());
}

// The widgets go first (they hold resources), then the resources, the
// painter and the input state.
FrontEnd::~FrontEnd() {
    Ui.reset();
    Resources.reset();
    Painter.reset();
    Input.reset();
}

void FrontEnd::StepWidgets(float dt) {
    if (Ui == nullptr) return;
    Ui->playing.Sweep();
    // A letterbox request of the race loader's thread.
    TakeLetterboxRequest(Ui.get());
    // The look inputs of the controller slots (they turn the car preview).
    if (Input != nullptr) {
        for (int32_t s = 0; s < kControllerSlots; ++s)
            Input->look[s + 1] = PlayerInputs[s + 1].lookX;
    }
    AnimateWidgetTree(Ui->topWidget, dt);
    UpdateWidgetTree(Ui->topWidget, dt);
    if (Input != nullptr) Input->Update(dt);
}

void FrontEnd::Run() {
    Settle();
    if (RaceLaunch.Enabled) {
        // The command line's race: the opening videos and the music, then
        // the race (the main menu when it cannot start).
        UpdateIntroVideoPage(*this);
        if (!StartCommandLineRace(*this, RaceLaunch)) CreateMainMenuPage(Root, *this);
    } else {
        // The intro page plays the videos in its first update and opens the
        // main menu.
        CreateIntroVideoPage(Root, *this);
    }
    FrontEndState = 3;
    lastFrameTime_ = StepNow();
    while (RunFrame()) {
    }
}

void FrontEnd::Settle() {
    windows_.PumpPendingMessages();
    StepWidgets(0.01f);
    lastFrameTime_ = StepNow();
}

bool FrontEnd::RunFrame() {
    // Time step.
    const uint32_t now = StepNow();
    const float dt = static_cast<float>(FrameStepMilliseconds(now - lastFrameTime_)) * 0.001f;
    lastFrameTime_ = StepNow();

    DrainEvents();
    // The scripts' one-shot speakers start once loaded and go once played;
    // while script clips live the music fades down.
    UpdateSpeakers();
    SpeakerCount = LiveScriptClips();
    // A music track that played out: the playlist starts the next one here.
    TheMusicStream().DeliverTrackEnd();
    StepMusicFade(dt);

    // A lost device: wait, or reset it; nothing is updated or drawn in this
    // iteration, and the wait does not count as frame time.
    switch (RecoverLostDevice(windows_)) {
        case DeviceRecovery::Ready:
            break;
        case DeviceRecovery::Lost:
        case DeviceRecovery::Reset:
            lastFrameTime_ = StepNow();
            return !QuitRequested;
        case DeviceRecovery::Unavailable:
            return !QuitRequested;
    }

    // Frame: poll the input, which handles the pending window messages (the
    // front end pumps them itself while the input system does not run).
    if (InputRunning()) {
        PollInput(false);
    } else {
        windows_.PumpPendingMessages();
    }

    StepWidgets(dt);

    // The messages may have cost the device.
    if (GetDeviceState() != kDeviceReady) return !QuitRequested;

    // The front end opens the frame unless a race draws the screen.
    if (RaceReady.load(std::memory_order_relaxed) == 0 || RaceMenu.BackgroundCount > 0) BeginFrame();
    // The race frame entry (it returns at once without a ready race); the
    // widget tree draws here after it once it exists.
    RunRaceModeFrame(SessionOf(*this));
    // The widget tree over whatever the race drew.
    if (Ui != nullptr) DrawWidgetTree(Ui.get());
    Present();
    return !QuitRequested;
}

void FrontEnd::StepMusicFade(float dt) {
    if (Options == nullptr) return;
    if (SpeakerCount > 0 && MusicFade > 0.0f) {
        MusicFade = std::max(MusicFade - 2.0f * dt, 0.0f);
        ApplyVolumeOptions(*Options, std::max(MusicFade, 0.5f));
    } else if (SpeakerCount <= 0 && MusicFade < 1.0f) {
        MusicFade = std::min(MusicFade + 0.5f * dt, 1.0f);
        ApplyVolumeOptions(*Options, std::max(MusicFade, 0.5f));
    }
}

void FrontEnd::DrainEvents() {
    // The view the race stored when it handed control back goes into the
    // options before any page answers the race's event (a race started from
    // here already takes it).
    if (Options != nullptr) TakeStoredRaceView(RaceMenu, *Options);
    while (!Events.empty()) {
        // A deque keeps references to its elements valid across push_back, so
        // the dispatcher may post further events while it handles this one.
        const FrontEndEvent& event = Events.front();
        DispatchFrontEndEvent(*this, event.name, event.argument);
        Events.pop_front();
    }
}

uint32_t FrontEnd::StepNow() const {
    if (StepClock == nullptr) return MillisecondClock();
    return static_cast<uint32_t>(static_cast<uint64_t>(StepClock->Seconds() * 1000.0 + 0.5));
}

void FrontEnd::Present() {
    PresentFrame();
    ++framesPresented_;
    if (Listener != nullptr) Listener->OnFramePresented(framesPresented_);
    // The shader set's pairs that the start-up left (the first frame does
    // not wait for them) are linked a few at a time, in the time the frame
    // cap would otherwise wait; a pass that needs one before links it itself.
    LinkPendingPrograms(kLinkSecondsPerFrame);
    if (Listener != nullptr && !Listener->HoldsToFrameCap(framesPresented_)) return;
    RenderDevice* device = CurrentRenderDevice;
    pacer_.FramePresented(device != nullptr ? device->backend()->DisplayRefreshRate() : 0);
}

}  // namespace bm
