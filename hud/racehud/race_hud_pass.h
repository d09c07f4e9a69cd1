#pragma once
// The race HUD pass of one race view, drawn in the view's pixels after its
// elements: the gun's crosshair, the turn sign, the race notice and the
// player car's centre message, the time display (the text on the top line,
// the clock and its ring with the seconds left) and the top notice.
//
// Main thread.

#include <cstdint>
#include <string>

namespace bm {

struct HudScreen;
class TextureBase;

// A car's big message in the middle of its view: it grows in over half a
// second, holds, then fades and shrinks away as its timer runs out from 3
// seconds; while held it neither shows nor runs.
struct CentreMessage {
    char text[69] = {};
    float timer = 0.0f;  // seconds left
    bool hold = false;
    uint32_t colour = 0xFFFFFFFFu;  // its low 24 bits
};
// Sets the message's text (cut to 68 bytes), timer, hold flag and colour.
void SetCentreMessage(CentreMessage& message, const char* text, float timer, uint32_t colour);

// The message's size factor and alpha at its timer t: t > 2.5 growing in
// (alpha (3 - t) x 510, size (3 - t) x 4), full at size 2 down to 2, then
// shrinking (alpha t x 127.5, size t); the text is 24 pixels x the factor.
struct CentreMessageLook {
    float size = 0.0f;
    uint32_t alpha = 0;
};
CentreMessageLook CentreMessageLookAt(float timer);

// What the pass draws in a view this frame.
struct RaceHudPassFrame {
    bool paused = false;     // a menu stands over the race
    bool raceOver = false;   // the race is in its closing phase
    bool flyBy = false;      // the start's fly-by runs: only the notice and the centre message
    bool noRaceHud = false;  // the view's car takes part without a race HUD: nothing
    bool splitScreen = false;
    float frameTime = 0.0f;
    // The gun's crosshair: shown, and its centre in view pixels.
    bool aimShown = false;
    float aimX = 0.0f;
    float aimY = 0.0f;
    // The turn sign: its cell (0 none, negative mirrored), alpha and colour
    // (RGB), and whether it shows this frame.
    int32_t turnSign = 0;
    float turnSignAlpha = 0.0f;
    uint32_t turnSignColour = 0xFFFF00u;
    bool turnSignShown = false;
    // The race notice (its text shown in the middle while set).
    bool raceNotice = false;
    std::string noticeText;
    // The player car's centre message (null: none); its timer runs here.
    CentreMessage* centreMessage = nullptr;
    // The time display: seconds left of the reference time, and the text
    // of the top line.
    float timeLeft = 0.0f;
    float referenceTime = 0.0f;
    std::string timeText;
    // The top notice (the text on the top line while set).
    bool topNotice = false;
    std::string topNoticeText;
    // Pixels the mirror pushes the top line down (one view).
    float mirrorOffset = 0.0f;
    uint32_t fadeColour = 0xFF000000u;  // the HUD fade after a replay
    TextureBase* elements = nullptr;    // "Elemente.tga": crosshair and clock
    TextureBase* arrows = nullptr;      // "Pfeile.tga": the turn signs
};

// The texels of a turn sign's cell in "Pfeile.tga": three cells of 170 x
// 256 a row, cell |sign| - 1.
void TurnSignTexels(int32_t sign, float texels[4]);

// The time display's text column when no objective names one: in a
// waypoint race 582 while time is left, else 583; 584 in any other.
int32_t TimeDisplayColumn(int32_t raceMode, float referenceTime, float timeLeft);

// The time display while a car's restart timer t runs (above 0) and the
// car has no time of its own (timeLeft 0 or less): 2 - t seconds of 2
// under the text of column 585. True when it replaced the values.
inline constexpr int32_t kRestartTimeColumn = 585;
bool ApplyRestartTimer(float restartTimer, float& timeLeft, float& referenceTime, int32_t& column);

// The top line's text size: 30, smaller when the text at 30 would be wider
// than the view.
float TopLineSize(float widthAt30, float viewWidth);

// The texels of "Elemente.tga": the crosshair and the clock.
inline constexpr float kCrosshairTexels[4] = {406.0f, 275.0f, 509.0f, 378.0f};
inline constexpr float kClockTexels[4] = {428.0f, 401.0f, 511.0f, 510.0f};

// Draws the pass for the view of the screen (its centre message's timer
// runs); the batch is closed after.
void DrawRaceHudPass(const HudScreen& screen, const RaceHudPassFrame& f);

}  // namespace bm
