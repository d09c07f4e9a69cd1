#pragma once
// The drawn part of a live race frame: the per-frame visual updates after
// the simulation step (path objects, the cars' shade, brake lights and light
// flags, texture animations, the animation clock), the cars' light flares,
// the grass around the players' views, every race view's shadows and world
// with the cars into the scene target, the post chain of each view into the
// back buffer with the cancel hint, the split-screen picture in the empty
// quarter of a three-view race, the frame capture to files and the watch for a lost
// controller. The race frame runs them around its keys and its simulation
// step. The CPU work (the visual updates, the flare walk with the siren's
// wear, the cars' view tests) is the same with any render device and
// without one; only the drawing needs the device.
//
// Main thread only.

#include <cstdint>
#include <span>
#include <string>

#include "passes/driving_line.h"
#include "passes/vehicle_views.h"
#include "passes/world_pass_state.h"
#include "race/race_interfaces.h"
#include "render/screen_quad.h"

namespace bm {

class Clock;
class LightFlareSink;
class MissionScript;
class RenderDevice;
class Texture;
struct CarArray;
struct CarMarkerFrame;
struct LocationZoneSet;
struct RaceFrameContext;
struct RaceLoadState;
struct RenderView;

// The race frame's own values.
struct RaceViewState {
    float AnimationClock = 0.0f;  // advanced whenever the visual updates run
    float ScrollPhases[4] = {};   // texture scroll phases, 0 ... 1
    int32_t CaptureFrame = 1;     // number of the next captured frame file; 1 at program start
    float RaceRunTime = 0.0f;     // time the race frame has run since the load
    bool CaptureFailed = false;   // a captured frame was not written (logged once)
    // Per race view: the race camera sits in the cockpit of the car it
    // follows this frame (set by the race cameras).
    bool Cockpit[5] = {};
    // Per race view: its rear-view mirror was rendered this frame (the HUD
    // shows the mirror target then).
    bool MirrorRendered[5] = {};
    // Per race view: DrawCockpit showed the cockpit of the player's car
    // this frame (the HUD reads it).
    bool CockpitShown[5] = {};
    // The player's car of the frame's drawing: the race's own at the start
    // of the frame, the mirror's car once a mirror is rendered. The
    // simulation never reads it.
    int32_t FramePlayerCar = 0;
    // Milliseconds spent drawing the cockpits and the mirrors, added up
    // frame after frame for the debug overlay (which reads and resets them).
    uint32_t CockpitMilliseconds = 0;
    uint32_t MirrorMilliseconds = 0;
    // The last car whose road lights were coloured this frame.
    RoadLightColouring RoadLights;
};
RaceViewState& CurrentRaceViews();

// The per-frame visual updates of a frame whose simulation ran.
void UpdateRaceVisuals(float frameTime);
// Those of a replay frame, once the recorded state is in place: the shade
// of the cars, trailers and traffic, the brake lights' glow and the
// scenery on its paths as in the race frame; the cars' lamps, indicators
// and exhaust flames stay as recorded, the traffic's lamps as they are,
// and the animation clock moves by clockStep.
void UpdateReplayVisuals(float frameTime, float clockStep);

// The race views of a frame: 1 (camera 0) or, in split screen, 2 to 4
// (views 1 ... n).
struct RaceViewFrame {
    float FrameTime = 0.0f;
    bool SimulationRan = true;         // the visual updates ran (no menu over the race, no free camera)
    bool EnvironmentCube = false;      // one view and the dynamic environment cube on
    WorldPassInputs World;             // the world passes' inputs of this frame
    LightFlareSink* Flares = nullptr;  // where the cars' lamps go; null: the effects' flare list
    float RaceClock = 0.0f;            // the race clock (the replay clock while one plays)
    Clock* Timer = nullptr;            // times the cockpit and mirror draws; null: the system clock
    RaceHud* Hud = nullptr;            // the HUD pass of every view; null: none
    RaceHudFrame HudFrame;             // what the HUD pass reads of the frame
    // The session's mission script: a pending cancel function shows the
    // cancel hint; null: none.
    const MissionScript* Script = nullptr;
    // The mission's trigger boxes, whose markers stand over the triggers;
    // null: none.
    CarTriggers* Triggers = nullptr;
    // False: the views are only prepared, as without a device, and nothing
    // is drawn (a scripted run's race frames far from its pictures).
    bool Drawn = true;
};

// The milliseconds of the frame's timer, modulo 2^32.
uint32_t ViewTimerMs(const RaceViewFrame& frame);

// Hands the world passes the race's own records (the race state, the
// replay's clocks, the race time, the trains and helicopters, the cars) that
// they read while they draw.
void AddRaceRecords(WorldPassInputs& world);

// The race view (0 ... 4) that is the given view, -1 for any other view.
int32_t RaceViewSlot(const RenderView& view);

// The race's side of a view for the vehicle decisions: the players of the
// car slots and their camera settings, the race's flags (menu idle, free
// camera, ending phase, fly-by, stunt camera, replay) and the player's car
// of the view: the car it follows when a player drives that car (each
// player's own view in split screen), else the frame's player car
// (FramePlayerCar). The view's camera counts as in that car's cockpit when
// it is a race view whose race camera sits in the cockpit of that car.
VehicleViewRace RaceVehicleView(const RenderView& view);

// The cockpit of the view's player car, after the world pass of the view:
// nothing unless the view shows that cockpit (CockpitViewShown) and the car
// has a cockpit model; then the cockpit counts as shown (the result) and the
// car's cockpit is drawn (DrawCarCockpit) unless its driver looks back. The
// milliseconds go to CockpitMilliseconds.
bool DrawCockpit(const RenderView& view, const RaceViewFrame& frame, const VehicleViewRace& race);

// The direction arrow to a car coming up from behind is drawn in a view
// when the arrows' option is on, the race runs live under the player's eyes
// (no free camera, no fly-by or stunt-camera sequence, no menu over the
// race, the HUD shown, the intro wait over), the view is no mirror and the
// car it follows does not look back.
bool DirectionArrowWanted(const RenderView& view, const CarArray& cars);

// The race modes that put marker icons over the cars: 8, 13, 14, 15, 16
// and 18.
bool CarMarkerIconMode(int32_t raceMode);
// What the car markers of a view read: the race's mode and car switch, the
// view's car (also the car drawn in it), the clock, the race's marker
// models and the objectives' marker targets.
CarMarkerFrame CarMarkerFrameOf(const RenderView& view, float clock, const RaceLoadState& load);

// The views a frame draws of the race views (kRaceViewCount of them): view
// 0 alone, or views 1 ... n in split screen. Returns their number (1 ... 4;
// 0 when fewer race views are given).
int32_t RaceViewList(std::span<RenderView> raceViews, int32_t viewCount, RenderView* views[4]);
// The same of the process-wide RaceViews.
int32_t RaceViewList(int32_t viewCount, RenderView* views[4]);

// The distance to which grass is planted around the views: 4608 / (n + 2).
float PlantingRange(int32_t viewCount);

// Shadows are drawn only with fewer than two views.
bool RaceShadowsAllowed(int32_t viewCount);

// The view's device viewport on the device.
void BindViewViewport(RenderDevice& device, const RenderView& view);

// Flare walk, grass, scene pass of every view, the post pass of every view
// and, with three views, the empty quarter. Without a render device only the
// CPU work runs. The race views and the cars are the frame context's (views
// and cars of the race's own frame); nothing is drawn without its cars or
// with fewer than kRaceViewCount views.
void DrawRaceViews(const RaceFrameContext& context, const RaceViewFrame& frame);

// Models drawn into a race view's scene in front of its camera (the HUD's
// waypoint arrow) while the view's target is bound: the view's camera with
// its projection distance set to `nearPlane`, lit by the frame's world,
// without shadows. Afterwards the view's own projection and frame constants
// are current again.
void DrawHudSceneModels(const RenderView& shown, const WorldPassInputs& world, float nearPlane,
                        std::span<const HudSceneModel> models);

// The race's drawing once, off screen, before its first frame: one view
// behind the player's car, in a sixth of the width x height screen, drawn
// with every pass of a race frame (no HUD, no time passing), so that the
// driver builds the programs and states the race draws with before the
// race starts; then the exposures start afresh and the screen is cleared.
// The view is placed behind the player's car of the context's cars, from
// the context's race view 0.
void WarmUpRaceViews(const RaceFrameContext& context, RaceViewFrame frame, int32_t width, int32_t height);

// The part of the split-screen picture shown in the empty quarter of a
// three-view race: texture coordinates cropped symmetrically so that the
// picture (width x height texels) fills the quarter of a screen of the given
// aspect (width / height) without being stretched.
struct PictureCrop {
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};
PictureCrop SplitPictureCrop(int32_t width, int32_t height, float screenAspect);

// The empty quarter (the viewport of the fourth view record) on the bound
// target: the picture over the whole quarter, or without one a dark grey
// (0x303030) clear.
void DrawEmptyQuarter(RenderDevice& device, const RenderView& quarter, Texture* picture);

// The cancel hint: the left half of "Escape.tga" in white at half alpha,
// shown in every view that is no mirror while the start fly-by may be
// skipped or a mission script waits for the player to cancel.
bool CancelHintWanted(const MissionScript* script);
// The action indicator of a view's HUD screen, towards which the hint moves
// as the indicator fades in: its left edge in layout units and its fade.
struct HintIndicator {
    float x = 0.0f;
    float fade = 0.0f;
};
// The hint's quad over the view's viewport in clip space (top left, top
// right, bottom right, bottom left): 32 x 32 layout units from (x, y - 32) to
// (x + 32, y), (x, y) the view's hint anchor, with x moved to
// (1 - f) x + f (indicator x + 8) by an indicator of fade f; texture
// coordinates from (0, 0) to (0.5, 1).
void CancelHintQuad(const RenderView& view, const HintIndicator* indicator, TexturedQuadVertex out[4]);
// Draws it over the bound viewport (nothing without the texture).
void DrawCancelHint(RenderDevice& device, const RenderView& view, const HintIndicator* indicator);

// The in-race menu's picture: the world seen through the map view into the
// scene target, then the post chain of view 0 into the back buffer;
// nothing without a render device.
void DrawMapView(RenderView& map, const WorldPassInputs& world);

// The race's markers for the scene items: the loaded marker models, the
// career's location zones and the navigation marker.
SceneMarkerInputs RaceSceneMarkers(const LocationZoneSet* locations);

// The name of a captured frame in the "ScreenShots" folder: "\Cut00_" and
// the frame number with four digits (series 0).
std::string CaptureFrameName(int32_t frameNumber);

// Saves the picture as the next captured frame (the folder made when
// missing); the frame number goes on whether or not the file was written.
void CaptureRaceFrame();

// The lost-controller watch at the end of a frame: while the delay is 0 or
// more it only runs down; below 0 a controller of a car slot that is no
// longer connected is reported (the last one found). Returns that
// controller, or -1.
class ControllerPresence {
public:
    virtual bool Connected(int32_t controller) const = 0;

protected:
    ~ControllerPresence() = default;
};
int32_t FindLostController(const int32_t* controllers, int32_t slotCount, const ControllerPresence& presence,
                           float& portCheckDelay, float frameTime);

}  // namespace bm
