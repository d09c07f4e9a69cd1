/*
 * Turns the viewer's keys into changes of the play state, moves the play position on by a frame
 * and derives the view's velocity and the fade of the 2D drawing from it. What the functions share
 * is ReplayPlayState: the keys set position, speed, pause and camera mode, and AdvancePlayPosition
 * reads these later in the same frame. ControlsUsed links them: a panel button sets it, after
 * which the typed keys work and the playback holds at its end instead of running into the closing
 * part.
 */
#include "replay/replay_frame.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "camera/render_view.h"
#include "platform/window/virtual_keys.h"
#include "racecamera/stunt_path.h"
#include "racecamera/stunt_sequence.h"

namespace bm {
namespace {

// One frame at the 25 frames a second by which PlayFrameNumber counts.
constexpr float kStep = 0.04f;  // one recorded frame
constexpr float kClosingSeconds = 0.75f;
// DrawControlPanel lowers a flash by 2 a second down to 1, so the part above 1 lasts half a
// second.
constexpr float kFlash = 2.0f;
constexpr int32_t kLastCameraMode = 7;
constexpr int32_t kKeyF2 = vk::F1 + 1;
constexpr int32_t kKeyF3 = vk::F1 + 2;
constexpr int32_t kKeyF9 = vk::F1 + 8;

// Marks a jump of the picture, so that UpdateReplayViewMotion takes no velocity from it. The
// global flag is set even without a view.
void Cut(RenderView* view) {
    if (view != nullptr) view->cut = true;
    CameraCutFlag = true;
}

void Flash(ReplayPlayState& play, int32_t button, bool highlight) {
    play.Panel.Flash[button] = kFlash;
    if (highlight) play.Panel.Highlight = button;
}

// The typed keys, once a panel button has been used.
void TypedKeys(Replay& replay, ReplayPlayState& play, const ReplayKeys& keys, int32_t carCount,
               RenderView* view) {
    bool typed = true;
    switch (keys.Typed) {
        case ' ':
            play.Paused = !play.Paused;
            Flash(play, 2, true);
            break;
        case vk::Back:
            // Starts over at the beginning of the play range with the first car and a camera mode
            // picked anew, as if none had been chosen. A pause stays as it is.
            play.PlayPosition = play.PlayStart;
            play.PlaySpeed = 1.0f;
            play.FollowedCar = 0;
            play.ModeChosen = false;
            play.CameraMode = PickAutoCameraMode(replay.Director);
            Cut(view);
            Flash(play, 0, true);
            break;
        case '1':
            play.PlaySpeed = -5.0f;
            play.Paused = false;
            break;
        case '2':
            play.PlaySpeed = -1.0f;
            play.Paused = false;
            break;
        case '5':
            play.PlaySpeed = 1.0f;
            play.Paused = false;
            Flash(play, 2, true);
            break;
        case '6':
            play.PlaySpeed = 5.0f;
            play.Paused = false;
            break;
        case '3':
            play.PlaySpeed = -0.2f;
            // While paused AdvancePlayPosition does nothing, so the single frame step is made
            // here. The slow speed set above takes effect once the pause ends.
            if (play.Paused) play.PlayPosition = std::max(play.PlayStart, play.PlayPosition - kStep);
            Flash(play, 1, true);
            break;
        case '4':
            play.PlaySpeed = 0.2f;
            if (play.Paused) play.PlayPosition = std::min(play.PlayEnd, play.PlayPosition + kStep);
            Flash(play, 3, true);
            break;
        default:
            typed = false;
            break;
    }
    if (typed) play.Panel.Shown = true;
    if (keys.Key == vk::F1 || keys.Key == kKeyF3) {
        // The stunt path lies outside the cycle of modes 0 to 7, so an automatic mode is picked
        // first and the step starts from there. Past either end the cycle wraps: F1 in mode 7
        // gives 0, F3 in mode 0 gives 7.
        if (play.CameraMode == kReplayCameraStuntPath) play.CameraMode = PickAutoCameraMode(replay.Director);
        if (keys.Key == vk::F1) {
            play.CameraMode = play.CameraMode + 1 > kLastCameraMode ? 0 : play.CameraMode + 1;
        } else {
            play.CameraMode = play.CameraMode - 1 < 0 ? kLastCameraMode : play.CameraMode - 1;
        }
        play.ModeChosen = true;
    } else if (keys.Key == kKeyF2 && play.CameraMode != kReplayCameraStuntPath && carCount > 0) {
        play.FollowedCar = play.FollowedCar + 1 >= carCount ? 0 : play.FollowedCar + 1;
    }
}

// The button under the highlight, used.
void Activate(ReplayPlayState& play, const ReplayRange& range, RenderView* view) {
    switch (play.Panel.Highlight) {
        case 0:
            // The range comes from PlayRange, so on a stunt path this is the start of the sequence
            // and not PlayStart.
            play.PlayPosition = range.Low;
            play.Paused = true;
            play.PlaySpeed = 1.0f;
            Cut(view);
            break;
        case 1:
            if (play.Paused) {
                play.PlayPosition = std::max(range.Low, play.PlayPosition - kStep);
            } else {
                // The narrow band stands in for a float comparison with -0.2: pressing the button
                // again in slow reverse returns to normal speed.
                play.PlaySpeed = play.PlaySpeed > -0.201f && play.PlaySpeed < -0.199f ? 1.0f : -0.2f;
            }
            break;
        case 2:
            play.Paused = !play.Paused;
            play.PlaySpeed = 1.0f;
            break;
        case 3:
            if (play.Paused) {
                play.PlayPosition = std::min(range.High, play.PlayPosition + kStep);
            } else {
                play.PlaySpeed = play.PlaySpeed > 0.199f && play.PlaySpeed < 0.201f ? 1.0f : 0.2f;
            }
            break;
        case 4:
            play.PlayPosition = range.High;
            play.Paused = true;
            play.PlaySpeed = 1.0f;
            Cut(view);
            break;
        default:
            break;
    }
    if (play.Panel.Highlight >= 0 && play.Panel.Highlight < kReplayButtons)
        play.Panel.Flash[play.Panel.Highlight] = kFlash;
    // Set even when no button was highlighted. From here on TypedKeys is reached and the end of
    // the range holds.
    play.ControlsUsed = true;
}

}  // namespace

ReplayRange PlayRange(const Replay& replay, const ReplayPlayState& play, const StuntCameraSequence* stunt) {
    if (play.CameraMode == kReplayCameraStuntPath && !replay.Director.Orbit && stunt != nullptr) {
        // The path's times count from 0, so they are shifted by the sequence's start: a start at
        // 12 s and a last time of 8 s give 12 to 20 s.
        const float start = stunt->StartClock;
        return {start, start + ActiveStuntCameraPath().lastTime};
    }
    return {play.PlayStart, play.PlayEnd};
}

void HandleReplayKeys(Replay& replay, ReplayPlayState& play, const ReplayKeys& keys, bool buttonsLoaded,
                      int32_t carCount, const float followedCar[3], RenderView* view,
                      const StuntCameraSequence* stunt) {
    if (!keys.Event) return;
    // Runs before the panel keys, so a typed key that shows the panel counts for a Return in the
    // same event.
    if (!play.Ending && play.ControlsUsed) TypedKeys(replay, play, keys, carCount, view);
    // The panel keys.
    bool panelKey = false;
    if (play.HudVisible && buttonsLoaded && !play.Ending) {
        ReplayPanel& panel = play.Panel;
        if (keys.Key == vk::Left) {
            panel.Highlight = std::max(0, panel.Highlight - 1);
            panel.Shown = true;
            panelKey = true;
        } else if (keys.Key == vk::Right) {
            panel.Highlight = std::min(kReplayButtons - 1, panel.Highlight + 1);
            panel.Shown = true;
            panelKey = true;
        } else if (keys.Key == vk::Return) {
            // The first Return just brings the panel up; the button is used by the next one.
            if (!panel.Shown) {
                panel.Shown = true;
            } else {
                Activate(play, PlayRange(replay, play, stunt), view);
            }
            panelKey = true;
        }
    }
    if (panelKey) return;
    // The orbit keys.
    ReplayDirector& director = replay.Director;
    if (keys.Key == kKeyF9) {
        director.FollowMode = director.FollowMode == 2 ? 0 : 2;
        if (director.FollowMode == 2 && followedCar != nullptr) {
            // The view moves by what the car has moved since the anchor was set, which keeps its
            // offset: anchor x 100, car 130 and view 90 put the view at 120.
            if (view != nullptr) {
                for (int k = 0; k < 3; ++k)
                    view->position[k] += followedCar[k] - director.OrbitAnchor[k];
            }
            std::copy(followedCar, followedCar + 3, director.OrbitAnchor);
        }
    }
}

bool AdvancePlayPosition(Replay& replay, ReplayPlayState& play, float frameTime, bool& stopExport,
                         const StuntCameraSequence* stunt) {
    stopExport = false;
    if (play.Paused) {
        play.PositionMoved = false;
        return false;
    }
    const ReplayRange range = PlayRange(replay, play, stunt);
    // The speed is signed, so reverse runs through the same line: -5 at a frame time of 0.02 s
    // moves back by 0.1 s.
    play.PlayPosition += play.PlaySpeed * frameTime;
    play.PositionMoved = play.PlaySpeed != 0.0f;
    if (play.PlayPosition < range.Low) {
        play.PlayPosition = range.Low;
        play.PositionMoved = false;
    }
    if (play.PlayPosition < range.High) return false;
    play.PlayPosition = range.High;
    play.PositionMoved = false;
    stopExport = true;
    if (play.ControlsUsed) return false;  // holds at the end
    // The end is reached twice. The first time starts the closing part below; the second, with
    // Ending set, tells the caller to resume the race.
    if (play.Ending) return true;
    // The closing part plays on the recorded race camera.
    replay.Director.Orbit = false;
    play.CameraMode = kReplayCameraRecorded;
    // A recording shorter than the closing part plays from its start.
    play.PlayPosition = std::max(play.PlayStart, play.PlayEnd - kClosingSeconds);
    play.Ending = true;
    return false;
}

void UpdateReplayViewMotion(RenderView& view, const ReplayPlayState& play, float frameTime) {
    // Zeroed first, so a cut, a pause or a standing playback leaves no velocity behind.
    std::fill(std::begin(view.velocity), std::end(view.velocity), 0.0f);
    const float step = std::fabs(play.PlaySpeed) * frameTime;
    if (view.cut) {
        std::fill(std::begin(view.velocitySamples), std::end(view.velocitySamples), 0.0f);
        view.cut = false;
    } else if (step > 1e-6f && !play.Paused) {
        // Drops the oldest of three samples. The ranges overlap, which std::copy allows here
        // because the target begins before the source.
        std::copy(view.velocitySamples + 3, view.velocitySamples + 9, view.velocitySamples);
        // Divided by the signed speed, so reverse playback yields the velocity of the recorded
        // motion: a step of -1 at speed -1 and 0.02 s gives +50.
        for (int k = 0; k < 3; ++k)
            view.velocitySamples[6 + k] =
                (view.position[k] - view.previousPosition[k]) / (play.PlaySpeed * frameTime);
        for (int k = 0; k < 3; ++k)
            view.velocity[k] =
                (view.velocitySamples[k] + view.velocitySamples[3 + k] + view.velocitySamples[6 + k]) / 3.0f;
    }
    // Stored on a cut and in a pause too, so the next sample covers one frame and not the jump.
    std::copy(std::begin(view.position), std::end(view.position), view.previousPosition);
}

void UpdateReplayHudFade(ReplayPlayState& play) {
    play.HudFade = play.Ending ? std::clamp((play.PlayEnd - play.PlayPosition) * 1.3333f, 0.0f, 1.0f) : 1.0f;
    // Black with the fade as its alpha byte: a fade of 0.5 gives 127.5, rounded to 128, so
    // 0x80000000.
    const auto alpha = static_cast<uint32_t>(std::lround(play.HudFade * 255.0f));
    play.HudFadeColour = alpha << 24;
}

}  // namespace bm
