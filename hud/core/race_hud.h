#pragma once
// The HUD the game hands race control (RaceHud of race/race_interfaces.h):
// the HUD pass of every race view and of the map view, the elements of every
// screen at race load, the event messages the race, the objectives and the
// mission script show, the countdown beeps and the race-end message, and
// the rotation of the HUD's buffers before each present. It owns the data
// the elements share (layout tables, sounds).
//
// Main thread, but for CreateRaceElements (the race loading thread while the
// main thread waits).

#include <cstdint>

#include "hud/core/hud.h"
#include "hud/elements/game_hud_elements.h"
#include "hud/elements/hud_element_data.h"
#include "hud/infobox/objective_panels.h"
#include "hud/racehud/race_hud_state.h"
#include "race/race_interfaces.h"
#include "render/render_frame.h"

namespace bm {

class TextDatabase;
struct LocationZoneSet;

class GameRaceHud final : public RaceHud, public PresentListener {
public:
    GameRaceHud();

    // Engine.EnableHUD: false fades the race screens out, true in again.
    void SetHudOff(bool off) { hudOff_ = off; }
    bool HudOff() const override { return hudOff_; }
    // The elements' makers (the game's own unless replaced; null: none).
    void SetElementMaker(HudElementMaker* maker) { maker_ = maker; }
    // The UI texts the elements show (null: empty texts).
    void SetTexts(const TextDatabase* texts) { data_.texts = texts; }
    // The career's location zones the map view marks (null: none).
    void SetLocations(const LocationZoneSet* locations) { data_.locations = locations; }
    // At program start: the layout tables of the cluster, the event messages
    // and the info box, then the info panels' timer tick and the event
    // sounds; at program end the sounds go.
    void LoadDescriptions();
    void CreateTimerSound();
    void DestroyTimerSound();
    void CreateSounds();
    void DestroySounds();
    HudElementData& data() { return data_; }
    RaceHudState& state() { return state_; }

    void ShowCarEventText(int32_t car, const char* text) override;
    void AppendCarMessage(int32_t car, const char* text) override;
    void ShowWheelBackEvent(int32_t car) override;
    void PushPositionDisplay() override;
    void ShowObjectiveMessage(const char* text) override;
    void ShowGunCrosshair(bool armed, float x, float y) override;
    void ResetHudState() override;
    void UpdateCountdownBeeps(bool flyBy) override;
    void TextOut(const char* text, float delay) override;
    void SwitchActionIndicator(bool on) override;
    void ShowActionIndicator(const char* text, int32_t textColumn, int32_t icon, float showTime) override;
    void EnableHud(bool enabled) override { hudOff_ = !enabled; }
    ObjectivePanels* InfoPanels() override { return &panels_; }
    void PreRenderView(int32_t view, const RaceHudFrame& frame) override;
    void UpdateAndDrawView(int32_t view, const RaceHudFrame& frame) override;
    bool ActionIndicatorPlace(int32_t view, float& left, float& alpha) const override;
    void CreateRaceElements() override;
    void ToggleMapLegend() override;
    void ToggleMapInfo() override;
    void ResetMapScreen(bool careerComplete) override;
    void BeforePresent() override;

    // The frame as the screens' walks read it.
    HudFrameInputs InputsOf(const RaceHudFrame& frame) const;

    // The full-view effects over a race view: the blackout and set-back
    // fades of the car, the hit tint of the car the view shows and, with
    // one view, the mission's fade at the end of the closing phase.
    void DrawViewFades(int32_t view, const RaceHudFrame& frame);
    // The race HUD pass over a race view: the gun's crosshair in the
    // player's view, the turn sign, the centre message and the time display
    // of the view's car.
    void DrawRaceHud(int32_t view, const RaceHudFrame& frame);

private:
    // The car's turn sign after dt seconds (and its lights along the curve).
    void StepTurnSign(int32_t car, float frameTime);
    // The race-end message of the player's car the view follows.
    void UpdateRaceEndMessage(int32_t view, float frameTime);

    bool hudOff_ = false;
    HudElementData data_;
    GameHudElements elements_;
    HudElementMaker* maker_ = &elements_;
    RaceHudState state_;
    // The gun's crosshair as the player's gun reported it last.
    struct GunAim {
        bool armed = false;
        float x = 0.0f;
        float y = 0.0f;
    } aim_;
    GameObjectivePanels panels_{&RaceViews[0].hud};
};

// Cuts a text for a 256-byte buffer: at most 255 bytes and the terminating
// zero.
void CopyHudText(char (&buffer)[256], const char* text);

}  // namespace bm
