#pragma once
// The map camera of the in-race menu: the world seen straight from above
// through the map view, north at the top. Every player's controller pans and
// zooms it, glides it back to their car, picks a road location as the
// navigation target and toggles the legend and the info panel; the back key
// leaves the menu. ResetMapCamera places the camera over the player's car
// when the menu opens, UpdateMapCamera handles the input, ClampMapCamera
// keeps height and position inside the scenario and sets the projection.
//
// Thread rule: main thread only.

#include <cstdint>
#include <span>

namespace bm {

class RoadNet;
struct RenderView;

// Navigation-key bits of a controller as the map reads them.
enum MapKey : uint32_t {
    kMapKeyUp = 0x1,
    kMapKeyDown = 0x2,
    kMapKeyLeft = 0x4,
    kMapKeyRight = 0x8,
    kMapKeyZoomIn = 0x10,
    kMapKeyZoomOut = 0x20,
    kMapKeyCentre = 0x40,
    kMapKeyPick = 0x80,
    kMapKeyLegend = 0x100,
    kMapKeyInfo = 0x200,
    kMapKeyBack = 0x1000,
};

// One car slot with an input port: its controller's navigation keys this
// frame, whether it pressed the skip action, its port and where its car is.
struct MapSlotInput {
    int32_t Slot = 0;
    int32_t Port = 0;
    uint32_t Held = 0;
    uint32_t Pressed = 0;
    bool SkipPressed = false;
};

// The scenario's limits: lowest and highest terrain height, the level
// grid's cells in x and z (512 units each).
struct MapLimits {
    float Hmin = 0.0f;
    float Hmax = 0.0f;
    int32_t CellsX = 2;
    int32_t CellsZ = 2;
};

struct SelectedMapLocation {
    int32_t Segment = -1;  // road segment, -1 none
    float T = 0.0f;        // curve parameter on it
    float Point[3] = {};
    float Flash = 0.0f;  // 1.0 when picked
};

struct MapCameraState {
    float Centre[2] = {};    // world x and z the view is centred on
    float GlideTime = 0.0f;  // seconds left of a glide to a car
    int32_t GlideSlot = 0;   // that car's slot
    float KeyRamp[2] = {};   // horizontal and vertical, -1 ... 1
    SelectedMapLocation Selected;
    bool NavigationMode = false;  // the navigation display is on (set by the navigation)
    // The navigation marker the world shows at the target: its position and
    // alpha (0 hidden), set with the navigation target.
    float NaviMarker[3] = {};
    float NaviMarkerAlpha = 0.0f;
};

// What the map asks of the HUD, the front end, race control and the
// navigation.
class MapCameraHost {
public:
    virtual ~MapCameraHost() = default;
    // The front end's confirm sound.
    virtual void PlayConfirmSound() = 0;
    // The front end's flag that the back key leaves the race instead of
    // opening the engine menu.
    virtual bool BackLeavesRace() const = 0;
    virtual void OpenEngineMenu(int32_t port) = 0;
    // Closes the menu and leaves the race (leave mode 1).
    virtual void LeaveRaceFromMenu() = 0;
    // The map screen's legend and info elements ("lgnd" with "icon",
    // "info"): toggled when not changing already.
    virtual void ToggleLegend() = 0;
    virtual void ToggleInfo() = 0;
    // When the menu opens: the map screen's fade 0, and the info element's
    // career-complete and refresh flags.
    virtual void ResetMapScreen() = 0;
    // A location was picked or cleared: the navigation target of the car.
    virtual void UpdateNaviTarget(int32_t car) = 0;
};

// Over the car (world x and z), at the greatest height, looking down.
void ResetMapCamera(MapCameraState& s, RenderView& map, const float carPosition[3], const MapLimits& limits,
                    MapCameraHost& host);

// The players' input of one menu frame. followedHeight is the height of the
// view's car; followedCar its index (for the navigation). False when the
// back key left the frame.
bool UpdateMapCamera(MapCameraState& s, RenderView& map, std::span<const MapSlotInput> slots,
                     float followedHeight, int32_t followedCar, float frameTime, const RoadNet* roads,
                     const MapLimits& limits, MapCameraHost& host);

// Height, projection ("StartProj"), the glide toward the car of GlideSlot
// (its x and z; null: the glide ends) and the position held inside the grid.
void ClampMapCamera(MapCameraState& s, RenderView& map, const MapLimits& limits, const float* glideCarXZ,
                    float frameTime, float startProj);

// Picking along the ray from the camera toward the map centre at the lowest
// height: the nearest road segment of kind 0 and a level of 0 or more
// within (height - Hmin) x 0.02 + 100 units. True when one was found.
[[nodiscard]] bool PickMapLocation(const RoadNet& roads, const float origin[3], const float centre[2],
                                   float hmin, SelectedMapLocation& picked);

}  // namespace bm
