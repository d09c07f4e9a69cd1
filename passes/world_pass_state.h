#pragma once
// What the world passes take from the race each frame, what they count, and
// the pass markers through which tests and diagnostics follow a pass.
//
// The race frame (and the in-race-menu and replay frames) build a
// WorldPassInputs for the frame and hand it to RenderWorld and to the passes
// that call it (the shadow cascades, the environment cube); the passes only
// read it, and read the race's records only through it. The counters are
// reset by the race frame's entry.
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace bm {

class CubeTexture;
struct LocationZoneSet;
struct RaceState;
struct RaceTimeState;
struct ReplayState;
struct TrainTable;
struct HeliTable;
struct TrafficRecord;
struct WorldPassCars;

// The script state that shows and hides the dynamic objects of a script
// group (the script library's "ShowGroup", "ShowMarker" and "SetRelais").
class ScriptGroupSource {
public:
    // Counters: a group's objects are drawn while ShowGroup's is above 0,
    // their lights emit flares while ShowMarker's is above 0.
    virtual int32_t ShowGroupCount(int32_t group) const = 0;
    virtual int32_t ShowMarkerCount(int32_t group) const = 0;
    // The light-group mask of the group's objects.
    virtual int32_t RelaisMask(int32_t group) const = 0;

protected:
    ~ScriptGroupSource() = default;
};

// The race's markers that the scene items draw: the marker models the race
// loaded (-1 not loaded), the career's location zones and the navigation
// marker.
struct SceneMarkerInputs {
    int32_t Checkpoint = -1;      // the current checkpoint model (the marker style's choice)
    int32_t WaypointSecond = -1;  // "stdstuff\waypoint1.mox" as a point's second model
    int32_t WaypointArrow = -1;   // "stdstuff\waypoint1_pf.mox"
    int32_t NaviPoint = -1;       // "stdstuff\navipoint.mox"
    int32_t Location = -1;        // "stdstuff\WP_Location.mox"
    int32_t Repair = -1;          // "stdstuff\WP_Repair.mox"
    int32_t ChangePoint = -1;     // "stdstuff\WP_Wexel.mox"
    int32_t Collectable = -1;     // "stdstuff\WP_Collectable.mox"
    int32_t HoverArrow = -1;      // "stdstuff\Pfeil2.mox"
    // The career's location zones (shown in locations mode); null: none.
    const LocationZoneSet* Locations = nullptr;
    // The navigation marker: shown while its alpha is above 0.
    float NaviPosition[3] = {};
    float NaviAlpha = 0.0f;
};

struct WorldPassInputs {
    float EffectClock = 0.0f;  // the race's accumulated frame time: scenery animations
    float FrameTime = 0.0f;    // seconds of the current frame (0 while paused)
    int32_t ViewCount = 1;     // race views drawn this frame (1 to 4)
    // The colour a normal view is cleared to (0x00RRGGBB), prepared by the
    // race frame from the fog colour.
    uint32_t ClearColour = 0x405070;
    // The four picture options of the game options (brightness, offset,
    // contrast, saturation; each -10 ... 10), for "FinalBright".
    int32_t PictureOptions[4] = {};
    // The driving-aid setting of the game options (2: direction arrows drawn).
    int32_t DrivingAid = 0;
    // Decided at race load: the race renders the dynamic environment cube
    // (a reflection setting above 0 and no split screen).
    bool DynamicEnvironmentCube = false;
    // The car preview's own environment cube (front end), or null.
    CubeTexture* PreviewCube = nullptr;
    // Who shows and hides the script groups; null: no group is shown.
    const ScriptGroupSource* ScriptGroups = nullptr;
    // The cars: how far they are drawn (vehicles/car_render.h's
    // CarDrawLimit of the view-distance setting), the race's NightLights
    // (every car drives with its lights on), and whether a placed car's
    // blinking is held (the in-race menu is open; a replay playing, which
    // the replay record below tells, holds it too).
    float CarDrawLimit = 4000.0f;
    bool CarNightLights = false;
    bool InRaceMenu = false;
    float Gravity = 12.0f;  // the race gravity, m/s² (the explosion debris falls by it)
    // The race's train cars and helicopters, drawn with the vehicles; null:
    // none.
    const TrainTable* Trains = nullptr;
    const HeliTable* Helis = nullptr;
    // The race's traffic cars, queued with the vehicles and laying their
    // ground decals in the world pass; null: none.
    TrafficRecord* Traffic = nullptr;
    // The race's cars (passes/world_cars.h): the followed car's grass
    // clearing, driving line, checkpoint arrow and jump zone box, the
    // environment cube's position and the skid marks being laid. Null: no
    // cars.
    const WorldPassCars* Cars = nullptr;
    SceneMarkerInputs Markers;
    // The race's own records as the frame finds them while it draws: the
    // race's mode, clock switch and start and finish lines, the replay's
    // mode and clocks (while a replay plays the skid marks older than its
    // clock show and placed cars do not blink) and the race time. Null: the
    // record's defaults (no race runs).
    const RaceState* Race = nullptr;
    const ReplayState* Replay = nullptr;
    const RaceTimeState* RaceTime = nullptr;
};

// The inputs' race records, or a record of defaults where one is null.
const RaceState& RaceOf(const WorldPassInputs& inputs);
const ReplayState& ReplayOf(const WorldPassInputs& inputs);
const RaceTimeState& RaceTimeOf(const WorldPassInputs& inputs);

// Counted by the passes; the race frame's entry resets them, the debug
// overlay shows them.
struct WorldPassCounters {
    int32_t TriangleCounter = 0;  // triangles drawn
    int32_t TrxCounter = 0;       // .trx instances handed to the instanced drawing
    int32_t TrxDropped = 0;       // .trx instances left out for want of transform records
};
extern WorldPassCounters WorldCounters;

// A light flare handed on to the flare list.
struct FlareCall {
    float position[3];
    float direction[3];
    float size;
    uint32_t colour;
};

// The pass markers: while Recording is set, every step of the world pass
// and every named call into a pass not built yet appends its name, and every
// light flare its record.
struct PassMarkerLog {
    bool Recording = false;
    std::vector<std::string> Markers;
    std::vector<FlareCall> Flares;
    void Clear() {
        Markers.clear();
        Flares.clear();
    }
};
extern PassMarkerLog PassMarkers;

inline void MarkPass(const char* name) {
    if (PassMarkers.Recording) PassMarkers.Markers.emplace_back(name);
}

// The clock of the scenery's swinging and blinking: the replay's time while
// a replay plays, else the race time on the recorder's clock.
float WorldClock(const WorldPassInputs& inputs);

}  // namespace bm
