/*
 * Connects race control to the HUD: calls from the race, the objectives and the mission script
 * turn into event messages, beeps or kept state, and the per-view calls draw from that state. For
 * a view, the elements are prepared in PreRenderView, then UpdateAndDrawView updates and draws
 * them and, outside replays and the race menu, adds the race-end check, the race HUD pass and the
 * full-view fades, in that order. Layout tables and sounds are shared through data_, per-car
 * signs, notices and messages through state_. Messages from the script and the objectives go to
 * race view 0.
 */
#include "hud/core/race_hud.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/race_cameras.h"
#include "control/race_load.h"
#include "control/race_phase.h"
#include "hud/core/hud_batch.h"
#include "hud/elements/action_indicator.h"
#include "hud/elements/event_message.h"
#include "hud/elements/mirror.h"
#include "hud/infobox/info_box.h"
#include "hud/infobox/info_panels.h"
#include "hud/mapview/map_info.h"
#include "hud/mapview/map_legends.h"
#include "hud/racehud/hud_sprites.h"
#include "hud/racehud/race_hud_pass.h"
#include "hud/racehud/view_fades.h"
#include "platform/config.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "racesound/race_sound.h"
#include "render/std_textures.h"
#include "replay/replay_playback.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Columns of the UI texts, looked up with data_.UiText when the race HUD pass is filled.
constexpr int32_t kFoxTimeColumn = 580;
constexpr int32_t kHunterTimeColumn = 581;
constexpr int32_t kTopNoticeColumn = 582;
constexpr int32_t kRaceNoticeColumn = 586;

// The fox's time less a second: the first participant that starts first.
float FoxTimeLeft(const CarArray& cars) {
    // Held to the size of both arrays read below; a negative count becomes 0 and the loop does not
    // run.
    const int32_t n = std::clamp(RaceInfo.CarCount, 0, std::min(kRaceCarCount, kMaxCars));
    for (int32_t i = 0; i < n; ++i) {
        if (RaceInfo.Cars[i].GridPos == 1) return cars[i].TimeAllowance - 1.0f;
    }
    // No car has grid position 1, so there is no fox to time.
    return 0.0f;
}

}  // namespace

void CopyHudText(char (&buffer)[256], const char* text) {
    // strnlen stops after 255 bytes, so a text of 300 bytes is cut to its first 255 and the zero
    // lands on the last byte of the buffer. Null gives an empty string.
    const size_t n = text != nullptr ? strnlen(text, sizeof(buffer) - 1) : 0;
    if (n > 0) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// elements_ is built from data_, which the class declares before it. Members are constructed in
// the order of declaration, so swapping the two would hand over an object that does not exist yet.
GameRaceHud::GameRaceHud() : elements_(data_, Cars()) {}

void GameRaceHud::LoadDescriptions() {
    LoadCombiDescription(kCombiDescriptionFile, data_.combi);
    LoadEventDescription(kEventDescriptionFile, data_.event);
    LoadInfoDescriptions(kInfoDescriptionFile, data_.info);
    LoadMapDescription(kMapDescriptionFile, data_.map);
}

void GameRaceHud::CreateSounds() {
    CreateEventSounds(data_);
}

void GameRaceHud::CreateTimerSound() {
    // The file name comes from the info descriptions, so LoadDescriptions has to run first. The
    // bm:: is needed because the method hides the free function of the same name.
    bm::CreateTimerSound(data_, data_.info.timerSoundFile);
}

void GameRaceHud::DestroyTimerSound() {
    bm::DestroyTimerSound(data_);
}

void GameRaceHud::DestroySounds() {
    DestroyEventSounds(data_);
}

void GameRaceHud::PushPositionDisplay() {
    HudInfoBox* box = FindInfoBox(RaceViews[0].hud);
    if (box == nullptr) return;
    // The cast relies on kInfoPosition being the tag of a PositionPanel; a box without that panel
    // is left alone.
    if (auto* panel = static_cast<PositionPanel*>(box->FindPanel(kInfoPosition))) panel->Push();
}

void GameRaceHud::ShowCarEventText(int32_t car, const char* text) {
    bm::ShowCarEventText(data_, car, text);
}

// No element of the HUD shows a car's message ring: the texts go nowhere.
void GameRaceHud::AppendCarMessage(int32_t /*car*/, const char* /*text*/) {}

void GameRaceHud::ShowWheelBackEvent(int32_t car) {
    if (HudScreen* screen = Hud::FindCarScreen(car)) Hud::ShowEvent(data_, *screen);
}

void GameRaceHud::ShowObjectiveMessage(const char* text) {
    ShowEventText(data_, RaceViews[0].hud, text, 1);
}

// Only keeps the report; DrawRaceHud reads it later, in the view of the player's car. It holds
// until the next report or ResetHudState.
void GameRaceHud::ShowGunCrosshair(bool armed, float x, float y) {
    aim_ = GunAim{armed, x, y};
}

void GameRaceHud::ResetHudState() {
    bm::ResetHudState(state_, Cars());
    // Without this an armed gun of the last race would keep its crosshair on screen until the
    // first new report.
    aim_ = GunAim{};
    // A HUD the last race's mission switched off shows again; the mission's
    // load functions, which run after the race start, may switch it off.
    hudOff_ = false;
}

void GameRaceHud::UpdateCountdownBeeps(bool flyBy) {
    CarArray& cars = Cars();
    const int32_t player = cars.PlayerCar;
    if (player < 0 || player >= kMaxCars) return;
    // The race has no countdown length of its own: the beeps start below 3 s.
    const int32_t step = CountdownBeepStep(cars[player].StartDelay, false, flyBy, state_.lastBeep[player]);
    // A negative step means that no beep is due in this call.
    if (step >= 0) PlayCountdownBeep(CurrentRaceSamples(), step, cars[player]);
}

void GameRaceHud::TextOut(const char* text, float delay) {
    if (text == nullptr) return;
    // Without a text database the text is shown as it was passed, references unresolved. The local
    // string keeps the characters alive during the call below.
    const std::string shown =
        data_.texts != nullptr ? data_.texts->ResolveReferences(text, DbRef{0, 1, 0}, 1) : std::string(text);
    ShowEventText(data_, RaceViews[0].hud, shown.c_str(), 0, delay);
}

// FindElement gives the base type, so the casts from it in this class rely on each tag belonging
// to one element type. A maker set through SetElementMaker has to keep to that.
void GameRaceHud::SwitchActionIndicator(bool on) {
    if (auto* a =
            static_cast<HudActionIndicator*>(Hud::FindElement(RaceViews[0].hud, kHudTagActionIndicator)))
        a->SetActive(on);
}

void GameRaceHud::ShowActionIndicator(const char* text, int32_t textColumn, int32_t icon, float showTime) {
    auto* a = static_cast<HudActionIndicator*>(Hud::FindElement(RaceViews[0].hud, kHudTagActionIndicator));
    if (a == nullptr) return;
    // The column counts only when the text is null; an empty text is shown as empty and does not
    // fall back to the column.
    a->Show(text != nullptr ? std::string(text) : data_.UiText(textColumn), icon, showTime);
}

HudFrameInputs GameRaceHud::InputsOf(const RaceHudFrame& frame) const {
    HudFrameInputs in;
    in.FrameTime = frame.FrameTime;
    in.LeavingRace = frame.LeavingRace;
    in.FlyBy = frame.FlyBy;
    in.StuntCamera = frame.StuntCamera;
    // The one input that comes from this object and not from the frame: the switch set by
    // EnableHud and SetHudOff.
    in.HudOff = hudOff_;
    in.InRaceMenu = frame.InRaceMenu;
    return in;
}

void GameRaceHud::PreRenderView(int32_t view, const RaceHudFrame& frame) {
    if (view < 0 || view >= kHudScreenCount) return;
    RenderView& v = HudScreenView(view);
    // While a replay plays back the race screens stay hidden for the frame.
    if (frame.ReplayPlaying && view < kRaceViewCount) {
        v.hud.shown = false;
        v.hud.alpha = 0.0f;
    }
    // The view's hidden state has to be set before this walk. The map view, at index
    // kRaceViewCount, is not hidden by a replay.
    Hud::PreRenderAll(v.hud, InputsOf(frame));
}

void GameRaceHud::UpdateAndDrawView(int32_t view, const RaceHudFrame& frame) {
    if (view < 0 || view >= kHudScreenCount) return;
    RenderView& v = HudScreenView(view);
    if (frame.ReplayPlaying && view < kRaceViewCount) {
        v.hud.shown = false;
        v.hud.alpha = 0.0f;
    }
    const HudFrameInputs in = InputsOf(frame);
    // The elements hold the frame's scene only while this view is updated and drawn; it is cleared
    // afterwards so that no pointer to it outlives the frame.
    elements_.SetScene(frame.Scene);
    Hud::UpdateAll(v.hud, v, in);
    Hud::DrawAll(v.hud, v, in);
    elements_.SetScene(nullptr);
    // The HUD's fade after a replay rises again once a frame (the whole
    // screen's view is drawn last; the menu frame draws only the map view).
    if (view == 0 || view == kRaceViewCount) {
        ReplayPlayState& play = CurrentPlayState();
        StepHudFadeIn(play.HudFade, play.HudFadeColour, frame.FrameTime);
    }
    // The order matters: UpdateRaceEndMessage may start the closing phase, and the two calls after
    // it then see that phase in the same frame. The fades come last so that they cover the race
    // HUD as well.
    if (view < kRaceViewCount && !frame.ReplayPlaying && !frame.InRaceMenu) {
        UpdateRaceEndMessage(view, frame.FrameTime);
        DrawRaceHud(view, frame);
        DrawViewFades(view, frame);
    }
}

void GameRaceHud::DrawViewFades(int32_t view, const RaceHudFrame& frame) {
    const int32_t views = std::clamp(ViewCount, 1, 4);
    // With one view the race view 0; in split screen each player's view,
    // not the whole screen's view 0 over them.
    if (views == 1 ? view != 0 : view < 1 || view > views) return;
    CarArray& cars = Cars();
    const RenderView& v = HudScreenView(view);
    // With one view the blackout and set-back fades belong to the player's car even while the
    // camera follows another; the hit tint below goes by the followed car.
    const int32_t car = views == 1 ? cars.PlayerCar : v.followedCar;
    if (car < 0 || car >= kMaxCars) return;
    Car& c = cars[car];
    const BlackoutStep blackout =
        StepBlackoutFade(c.BlackoutTimer, state_.flyByKept, frame.Paused, frame.FrameTime);
    if (blackout.freeFlyByPath) FreeRaceFlyByPath();
    FillViewWith(v.hud, blackout.colour);
    FillViewWith(v.hud, ResetFadeColour(c.SetBackTimer, frame.Paused));
    // With one view only PlayerCar was checked above, so the followed index needs its own bounds:
    // -1 takes car 0.
    const int32_t shown = std::clamp(v.followedCar, 0, kMaxCars - 1);
    FillViewWith(v.hud, HitFlashColour(cars[shown].HitFlash));
    if (views != 1) return;
    const RaceState& race = CurrentRaceState();
    TimeoutFadeInputs timeout;
    timeout.mission = RaceInfo.Mission != 0;
    timeout.closingPhase = race.RacePhase == kPhaseEnding;
    // Counts the goals that are set, whatever their value: entries 1, 0, 2 give 2.
    for (const uint8_t set : RaceInfo.GoalSet)
        timeout.missionGoals += set != 0 ? 1 : 0;
    // A negative ExitDelay means that none is given and the mode's usual length applies; 0 is a
    // given length.
    timeout.phaseLength =
        race.ExitDelay >= 0.0f ? race.ExitDelay : EndingLength(race.RaceMode, RaceInfo.SplitScreen != 0);
    timeout.phaseTime = race.PhaseTimer;
    FillViewWith(v.hud, TimeoutFadeColour(timeout));
}

// Gathers the road and speed data of one car and advances its turn sign. The index is used
// unchecked, so the caller has to check its range, as DrawRaceHud does.
void GameRaceHud::StepTurnSign(int32_t car, float frameTime) {
    CarArray& cars = Cars();
    const Car& c = cars[car];
    RoadState& roads = Roads();
    const int32_t mode = CurrentRaceState().RaceMode;
    TurnSignInputs in;
    // No signs in the waypoint and checkpoint races, free rides and the
    // margin races.
    const bool signRace = mode != kModeWaypoint && mode != kModeCheckpoint && mode != kModeFreeRide &&
                          mode != kModeMarginTime && mode != kModeMarginSpace;
    // Without road data the sign is not allowed and the road inputs keep their defaults, but the
    // step at the end still runs, so the sign's state goes on from there.
    const CarRoads* r = RoadsOf(roads, c);
    in.allowed = signRace && r != nullptr && (c.Flags & (kCarOutOfRace | kCarHeldAtStart)) == 0;
    in.car = car;
    in.speed = c.Speed;
    in.routeDisplay = Switches.DrivingLineMode;
    if (r != nullptr) {
        in.segment = r->trackPosition.segment;
        in.distance = r->trackPosition.distance;
        in.lookAheadSegments = r->advice.LookAheadSegments;
        const float advised = r->advice.AdvisedSpeed;
        // Speed as a share of the advised speed: 30 against 20 gives 1.5. Without a positive
        // advised speed it is 1, which also avoids a division by zero.
        in.speedJudgement = advised > 0.0f ? c.Speed / advised : 1.0f;
        // Against the track: facing back along it and moving back faster
        // than 1 m/s.
        const float* frameRows = r->trackPosition.roadFrame;
        // Elements 2, 5 and 8 form the third column of a 3x3 matrix stored by rows. The car's own
        // axis is taken from the same places of Rot, so the two can be compared by a dot product.
        const float along[3] = {frameRows[2], frameRows[5], frameRows[8]};
        const float facing = c.Rot[2] * along[0] + c.Rot[5] * along[1] + c.Rot[8] * along[2];
        const float moving = c.Vel[0] * along[0] + c.Vel[1] * along[1] + c.Vel[2] * along[2];
        // Both tests are needed: a car that has spun round but still slides forwards (facing -1,
        // moving 8) is not going the wrong way, nor is one that reverses while facing forwards
        // (facing 1, moving -3).
        in.wrongWay = facing < 0.0f && moving < -1.0f;
    }
    bm::StepTurnSign(state_.turnSign[car], in, roads.track, frameTime);
}

// Fills one RaceHudPassFrame for the view's car from the race state, the kept HUD state and the UI
// texts, then hands it to DrawRaceHudPass.
void GameRaceHud::DrawRaceHud(int32_t view, const RaceHudFrame& frame) {
    const int32_t views = std::clamp(ViewCount, 1, 4);
    // With one view the race view 0; in split screen each player's view.
    if (views == 1 ? view != 0 : view < 1 || view > views) return;
    CarArray& cars = Cars();
    const RenderView& v = HudScreenView(view);
    const int32_t car = views == 1 ? cars.PlayerCar : v.followedCar;
    if (car < 0 || car >= kMaxCars) return;
    const RaceState& race = CurrentRaceState();
    RaceHudPassFrame f;
    f.paused = frame.Paused;
    f.raceOver = race.RacePhase == kPhaseEnding;
    f.flyBy = frame.FlyBy;
    f.splitScreen = views != 1;
    f.frameTime = frame.FrameTime;
    f.aimShown = aim_.armed && car == cars.PlayerCar;
    f.aimX = aim_.x;
    f.aimY = aim_.y;
    // The turn sign: the wrong-way sign always, a curve's unless the driving
    // line shows the curves.
    if (!f.paused && !f.raceOver) StepTurnSign(car, frame.FrameTime);
    const TurnSignState& sign = state_.turnSign[car];
    f.turnSign = sign.sign;
    f.turnSignAlpha = sign.alpha;
    f.turnSignColour = sign.colour;
    // No option of the game switches the curves' signs off.
    f.turnSignShown = TurnSignShown(sign.sign, Switches.DrivingLineMode, true);
    f.noRaceHud = state_.noRaceHud[car];
    f.raceNotice =
        state_.raceNotice && state_.noticeBlock[car] == 0 && (cars[car].Flags & kCarOutOfRace) == 0;
    f.noticeText = data_.UiText(kRaceNoticeColumn);
    f.centreMessage = &state_.centreMessage[car];
    f.topNotice = state_.topNotice[car];
    f.topNoticeText = data_.UiText(kTopNoticeColumn);
    // The time display: in a fox hunt the fox's time less a second; a car
    // without time of its own counts a running restart down.
    const bool foxHunt = race.RaceMode == kModeFoxHunting;
    // The starting allowance is stored in tenths: 600 gives 60.0, the scale of TimeAllowance.
    f.referenceTime = static_cast<float>(RaceInfo.TimeAllowanceStart) * 0.1f;
    f.timeLeft = foxHunt ? FoxTimeLeft(cars) : cars[car].TimeAllowance;
    // In a fox hunt hunters and fox see the same time, the fox's; only the text beside it differs.
    int32_t column = foxHunt ? (RaceInfo.Cars[car].GridPos == 1 ? kFoxTimeColumn : kHunterTimeColumn)
                             : TimeDisplayColumn(race.RaceMode, f.referenceTime, f.timeLeft);
    // Has to come before the text lookup, since a running restart can bring its own time,
    // reference and text column.
    ApplyRestartTimer(state_.restartTimer[car], f.timeLeft, f.referenceTime, column);
    f.timeText = data_.UiText(column);
    f.elements = StdTextures.HudElementsTexture;
    f.arrows = StdTextures.ArrowsTexture;
    f.fadeColour = CurrentPlayState().HudFadeColour;
    // A screen without a mirror leaves the offset at its default.
    if (const auto* mirror = static_cast<const HudMirror*>(Hud::FindElement(v.hud, kHudTagMirror)))
        f.mirrorOffset = mirror->pushDown();
    DrawRaceHudPass(v.hud, f);
    // A waypoint race whose time has not started to run: its text as the
    // car's centre message.
    if (!f.paused && !f.raceOver && race.RaceMode == kModeWaypoint && f.timeLeft > 0.0f &&
        !(f.referenceTime - f.timeLeft > 0.0f) && (cars[car].Flags & kCarOutOfRace) == 0)
        SetCentreMessage(state_.centreMessage[car], f.timeText.c_str(), 2.75f, 0xFFFFFFFFu);
}

void GameRaceHud::UpdateRaceEndMessage(int32_t view, float frameTime) {
    CarArray& cars = Cars();
    const int32_t car = HudScreenView(view).followedCar;
    const int32_t views = std::clamp(ViewCount, 1, 4);
    // With one view only the player's own car has an end to show.
    if (views == 1 && car != cars.PlayerCar) return;
    RaceState& race = CurrentRaceState();
    const RaceEndStep step = StepRaceEnd(state_, cars, car, race, frameTime, views, 0);
    if (step.showMessage)
        ShowEventText(data_, HudScreenView(view).hud,
                      data_.UiText(RaceEndTextColumn(cars[car].EndReason)).c_str());
    // The timer restarts together with the phase, because DrawViewFades passes it on as the time
    // spent in the closing phase.
    if (step.closingPhase) {
        race.RacePhase = kPhaseEnding;
        race.PhaseTimer = 0.0f;
    }
}

// On false both outputs keep their old values, so the caller has to test the result. The map view
// is refused.
bool GameRaceHud::ActionIndicatorPlace(int32_t view, float& left, float& alpha) const {
    if (view < 0 || view >= kRaceViewCount) return false;
    const HudElement* a = Hud::FindElement(HudScreenView(view).hud, kHudTagActionIndicator);
    if (a == nullptr) return false;
    left = a->left;
    alpha = a->alpha;
    return true;
}

void GameRaceHud::CreateRaceElements() {
    HudRaceLayout layout;
    layout.SplitScreen = RaceInfo.SplitScreen != 0;
    // The same clamp as in the drawing methods, so the screens that get elements follow the same
    // view count as the ones drawn.
    layout.ViewCount = std::clamp(ViewCount, 1, 4);
    layout.WideWindow = Config.WideWindow;
    layout.Maker = maker_;
    Hud::CreateRaceElements(layout);
}

void GameRaceHud::ToggleMapLegend() {
    HudScreen& map = MapView.hud;
    // Both legends go into one call, so that their switching is decided together.
    ToggleMapLegends(static_cast<HudButtonLegend*>(Hud::FindElement(map, kHudTagLegend)),
                     static_cast<HudSymbolLegend*>(Hud::FindElement(map, kHudTagIconLegend)));
}

void GameRaceHud::ToggleMapInfo() {
    if (auto* info = static_cast<HudMapInfo*>(Hud::FindElement(MapView.hud, kHudTagInfo))) info->Toggle();
}

void GameRaceHud::ResetMapScreen(bool careerComplete) {
    // Starts the map screen fully transparent; its info element, if there is one, is then
    // refreshed for the career state given.
    MapView.hud.alpha = 0.0f;
    if (auto* info = static_cast<HudMapInfo*>(Hud::FindElement(MapView.hud, kHudTagInfo)))
        info->Refresh(careerComplete);
}

void GameRaceHud::BeforePresent() {
    RotateHudBuffers();
}

}  // namespace bm
