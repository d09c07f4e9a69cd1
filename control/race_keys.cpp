/*
 * Turns the presses and releases of one race frame into race commands. The keyboard's debug keys
 * run first, then the participants' input records are checked in order, and a press that ends the
 * intro wait ends the handling for that frame. Menus go through the session's host when there is
 * one, otherwise straight to the handlers that the host's own defaults call. RaceKeyState gates
 * the commands: 0 lets the menus open, 1 lets a skip reach the stunt camera.
 */
#include "control/race_keys.h"

#include <algorithm>

#include "control/car_flags.h"
#include "control/leave_race.h"
#include "control/race_cameras.h"
#include "control/race_frame.h"
#include "control/race_session.h"
#include "platform/config.h"
#include "platform/input/control_bindings.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "render/screenshots.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

using race_cars::CarCount;

// Gives the player's car its handling again after the input slot changed; an index outside the
// loaded cars is ignored. The trailer data is a local passed by pointer, and only when the car's
// trailer exists, so the pointer is good for this call alone.
void ApplyPlayerHandling() {
    CarArray& cars = Cars();
    if (cars.PlayerCar < 0 || cars.PlayerCar >= CarCount(cars)) return;
    Car& car = cars[cars.PlayerCar];
    const TowedTrailer towed = TowedTrailerOf(car);
    car.ApplyHandling(true, RaceInfo.Arcade, TrailerAt(car.TrailerIndex) != nullptr ? &towed : nullptr);
}

// F5: the next input slot that has a device, else slot 0.
void NextInputSlot(RaceFrameHost* host) {
    const int32_t current = std::clamp(ActiveSlot, 0, kControllerSlots - 1);
    // The old slot's strengths go to 0 before the switch, so the device left behind is not told to
    // keep pulling.
    PlayerControlSlots[current].steeringForce = 0.0f;
    PlayerControlSlots[current].rumble = 0.0f;
    int32_t slot = (current + 1) % kControllerSlots;
    if (Ports[slot] == nullptr) slot = 0;
    SelectControllerSlot(slot);
    if (host != nullptr) host->RememberInputSlot(slot);
    FillBindingTexts();
    ApplyPlayerHandling();
}

void OpenEngineMenuFor(const RaceSession& session, int32_t controller) {
    const RaceLeaveLinks leave = LeaveLinksOf(session);
    if (RaceFrameHost* host = session.Host) {
        host->PlayClickSound();
        host->OpenEngineMenu(leave, controller);
    } else {
        OpenEngineMenu(leave, controller);
    }
}

}  // namespace

void RaceFrameHost::OpenEngineMenu(const RaceLeaveLinks& leave, int32_t controller) {
    // The bm:: is needed: inside the class the bare name finds this virtual method, which would
    // then call itself without end.
    bm::OpenEngineMenu(leave, controller);
}

void RaceFrameHost::OpenInRaceMenu(const RaceLeaveLinks& leave) {
    bm::OpenInRaceMenu(leave);
}

void RaceFrameHost::TakeScreenshot() {
    if (!bm::TakeScreenshot()) LogLine("Screenshot: nothing written\n");
}

void StopControllerForces() {
    for (PlayerControls& slot : PlayerControlSlots) {
        slot.steeringForce = 0.0f;
        slot.rumble = 0.0f;
    }
}

bool HandleDebugKeys(RaceFrameHost* host) {
    const int32_t key = host != nullptr ? host->KeyPressed() : 0;
    if (key != 0) {
        // 1.
        if (key == kKeyF5 && RaceInfo.SplitScreen == 0) NextInputSlot(host);
        // 2.
        if (key == kKeyF11 && host != nullptr) host->TakeScreenshot();
    }
    // 3.
    CurrentRaceState().HudVisible = 1;
    return true;
}

void HandleRaceKeys(const RaceSession& session) {
    RaceFrameHost* host = session.Host;
    MissionScript* script = session.Script;
    RaceState& state = CurrentRaceState();
    RaceMenuState& menu = CurrentRaceMenuState();
    CarArray& cars = Cars();
    // 1.
    state.DemoIdleTime = 0.0f;
    // 2.
    static_cast<void>(HandleDebugKeys(host));  // always true
    // 3.
    bool anyPressed = false;
    const int32_t count = std::min(CarCount(cars), kRaceCarCount);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = RaceInfo.Controller[i];
        if (c < 0 || c > kControllerSlots) continue;
        const PlayerInput& input = PlayerInputs[c];
        const uint32_t pressed = input.NewlyPressed();
        const uint32_t released = input.Released();
        // 3.1.
        if (pressed != 0) anyPressed = true;
        // The press that ends the wait does nothing else: the return keeps it from also opening a
        // menu or switching the mirror in this frame.
        if (anyPressed && state.IntroWait != 0) {
            state.IntroWait = 0;
            for (int32_t k = 0; k < kMaxCars; ++k)
                cars[k].BlackoutTimer = 1.0f;
            return;
        }
        // 3.2.
        // The key switches the player's mirror option itself (a mission
        // script's own request for the mirror stays apart from it), so the
        // view stored back into the game options is the one on screen.
        if ((pressed & kRaceKeyMirror) != 0) Switches.MirrorEnabled = !Switches.MirrorEnabled;
        // 3.3.
        if (RaceInfo.Mission == 0) {
            if ((pressed & (kRaceKeyCancel | kRaceKeySkip)) != 0) {
                if (state.RaceKeyState == 1) {
                    static_cast<void>(SkipRaceStuntCamera(session));  // nothing to skip is no fault
                } else if (state.RaceKeyState == 0 && (pressed & kRaceKeyCancel) != 0) {
                    OpenEngineMenuFor(session, c);
                }
            }
        } else if ((pressed & kRaceKeyCancel) != 0) {
            // The script's callback is asked before RaceKeyState is looked at, so it can take the
            // cancel in states where the engine menu stays shut.
            const bool fired = script != nullptr && script->FireOnCancel();
            if (!fired && state.RaceKeyState == 0) OpenEngineMenuFor(session, c);
        }
        // 3.4.
        if ((released & kRaceKeyMenu) != 0 && state.RaceKeyState == 0 && menu.LetterboxShown == 0) {
            // The strengths are cleared first, since the simulation step does not run under a menu
            // to bring them down.
            StopControllerForces();
            if (host != nullptr) {
                host->OpenInRaceMenu(LeaveLinksOf(session));
            } else {
                OpenInRaceMenu(LeaveLinksOf(session));
            }
        }
    }
}

}  // namespace bm
