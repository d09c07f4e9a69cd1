#include "hud/core/race_hud.h"

#include <algorithm>
#include <cstring>

#include "camera/render_view.h"
#include "hud/core/hud_batch.h"
#include "platform/config.h"
#include "race/race_info.h"

namespace bm {

void CopyHudText(char (&buffer)[256], const char* text) {
    const size_t n = text != nullptr ? strnlen(text, sizeof(buffer) - 1) : 0;
    if (n > 0) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// The event messages show these once they exist.
void GameRaceHud::ShowCarEventText(int32_t /*car*/, const char* /*text*/) {}
void GameRaceHud::AppendCarMessage(int32_t /*car*/, const char* /*text*/) {}

HudFrameInputs GameRaceHud::InputsOf(const RaceHudFrame& frame) const {
    HudFrameInputs in;
    in.FrameTime = frame.FrameTime;
    in.LeavingRace = frame.LeavingRace;
    in.FlyBy = frame.FlyBy;
    in.StuntCamera = frame.StuntCamera;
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
    Hud::PreRenderAll(v.hud, InputsOf(frame));
}

void GameRaceHud::UpdateAndDrawView(int32_t view, const RaceHudFrame& frame) {
    if (view < 0 || view >= kHudScreenCount) return;
    RenderView& v = HudScreenView(view);
    if (frame.ReplayPlaying && view < kRaceViewCount) {
        v.hud.shown = false;
        v.hud.alpha = 0.0f;
    }
    RenderView* current = CurrentView;
    CurrentView = &v;
    const HudFrameInputs in = InputsOf(frame);
    Hud::UpdateAll(v.hud, v, in);
    Hud::DrawAll(v.hud, v, in);
    CurrentView = current;
}

void GameRaceHud::CreateRaceElements() {
    HudRaceLayout layout;
    layout.SplitScreen = RaceInfo.SplitScreen != 0;
    layout.ViewCount = std::clamp(ViewCount, 1, 4);
    layout.WideWindow = Config.WideWindow;
    layout.Maker = maker_;
    Hud::CreateRaceElements(layout);
}

void GameRaceHud::BeforePresent() {
    RotateHudBuffers();
}

}  // namespace bm
