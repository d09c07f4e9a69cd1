#pragma once
// The HUD the game hands race control (RaceHud of race/race_interfaces.h):
// the HUD pass of every race view and of the map view, the elements of every
// screen at race load, and the rotation of the HUD's buffers before each
// present. The event messages, the info box and the other elements join as
// they are built; until then their calls do nothing.
//
// Main thread, but for CreateRaceElements (the race loading thread while the
// main thread waits).

#include <cstdint>

#include "hud/core/hud.h"
#include "race/race_interfaces.h"
#include "render/render_frame.h"

namespace bm {

class GameRaceHud final : public RaceHud, public PresentListener {
public:
    // Engine.EnableHUD: false fades the race screens out, true in again.
    void SetHudOff(bool off) { hudOff_ = off; }
    bool HudOff() const { return hudOff_; }
    // The elements' makers (null: none); the layout of a race comes from
    // the race block and the configuration.
    void SetElementMaker(HudElementMaker* maker) { maker_ = maker; }

    void ShowCarEventText(int32_t car, const char* text) override;
    void AppendCarMessage(int32_t car, const char* text) override;
    void PreRenderView(int32_t view, const RaceHudFrame& frame) override;
    void UpdateAndDrawView(int32_t view, const RaceHudFrame& frame) override;
    void CreateRaceElements() override;
    void BeforePresent() override;

    // The frame as the screens' walks read it.
    HudFrameInputs InputsOf(const RaceHudFrame& frame) const;

private:
    bool hudOff_ = false;
    HudElementMaker* maker_ = nullptr;
};

// Cuts a text for a 256-byte buffer: at most 255 bytes and the terminating
// zero.
void CopyHudText(char (&buffer)[256], const char* text);

}  // namespace bm
