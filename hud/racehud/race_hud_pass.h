#pragma once
// The race HUD pass of one race view, drawn in the view's pixels after its
// elements: the gun's crosshair and the time display (the text on the top
// line, the clock and its ring with the seconds left).
//
// Main thread.

#include <cstdint>
#include <string>

namespace bm {

struct HudScreen;
class TextureBase;

// What the pass draws in a view this frame.
struct RaceHudPassFrame {
    bool paused = false;    // a menu stands over the race
    bool raceOver = false;  // the race is in its closing phase
    bool flyBy = false;     // the start's fly-by runs: no crosshair, no time
    // The gun's crosshair: shown, and its centre in view pixels.
    bool aimShown = false;
    float aimX = 0.0f;
    float aimY = 0.0f;
    // The time display: seconds left of the reference time, and the text
    // of the top line.
    float timeLeft = 0.0f;
    float referenceTime = 0.0f;
    std::string timeText;
    // Pixels the mirror pushes the top line down (one view).
    float mirrorOffset = 0.0f;
    uint32_t fadeColour = 0xFF000000u;  // the HUD fade after a replay
    TextureBase* elements = nullptr;    // "Elemente.tga": crosshair and clock
};

// The time display's text column when no objective names one: in a
// waypoint race 582 while time is left, else 583; 584 in any other.
int32_t TimeDisplayColumn(int32_t raceMode, float referenceTime, float timeLeft);

// The top line's text size: 30, smaller when the text at 30 would be wider
// than the view.
float TopLineSize(float widthAt30, float viewWidth);

// The texels of "Elemente.tga": the crosshair and the clock.
inline constexpr float kCrosshairTexels[4] = {406.0f, 275.0f, 509.0f, 378.0f};
inline constexpr float kClockTexels[4] = {428.0f, 401.0f, 511.0f, 510.0f};

// Draws the pass for the view of the screen; the batch is closed after.
void DrawRaceHudPass(const HudScreen& screen, const RaceHudPassFrame& f);

}  // namespace bm
