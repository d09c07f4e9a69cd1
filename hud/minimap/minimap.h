#pragma once
// The minimap (tag 'map'): in the bottom-left corner of every race view, the
// road network around the followed car seen from above and turned so that
// the car's heading points up, with the race track, the navigation route,
// the vehicles, markers for targets on the map and arrows at its rim for
// targets beyond it, and a small display of laps or race progress. The map
// is rendered into a render target of its own at twice the screen's
// resolution (minimap_pass.cpp), then shown through the mask of the map
// description with its background and overlay (minimap_compose.cpp).
//
// What the map shows of the race comes in one record per frame from a
// source (the game's reads the cars, the roads and the traffic; tests fill
// the record themselves).
//
// Main thread; made and reset on the race loading thread while the main
// thread waits.

#include <cstdint>
#include <span>
#include <vector>

#include "hud/core/hud.h"
#include "hud/minimap/map_description.h"

namespace bm {

class RoadNet;
class Texture;
class RenderTarget;
class TextureBase;
struct TrackRoads;
struct NaviDisplayPath;
struct HudElementData;

// One road segment the map draws and its box on the ground.
struct MapRoadEntry {
    int32_t segment = 0;
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
};

// A box on the ground in a vehicle's own axes: a across (to the right), b
// along its forward axis.
struct MapExtent {
    float minA = 0.0f;
    float maxA = 0.0f;
    float minB = 0.0f;
    float maxB = 0.0f;
};

// A vehicle the map shows, as the source found it.
struct MinimapVehicle {
    enum class Kind : uint8_t { Traffic, RaceCar, Train, Helicopter };
    Kind kind = Kind::Traffic;
    float x = 0.0f;  // ground position, game units
    float z = 0.0f;
    float forwardX = 0.0f;  // forward axis on the ground (any length)
    float forwardZ = 1.0f;
    float mass = 0.0f;    // kg
    bool player = false;  // race cars: the followed car (or its drone's car)
    bool drone = false;
    bool hasModelExtent = false;  // the model's ground box, for items of size 0
    MapExtent modelExtent;
    int32_t trainPlace = 0;  // trains: 0 the first unit, 1 one in the middle, 2 the last
    // The towed trailer.
    bool hasTrailer = false;
    float trailerX = 0.0f;
    float trailerZ = 0.0f;
    float trailerForwardX = 0.0f;
    float trailerForwardZ = 1.0f;
    float trailerMass = 0.0f;
    bool trailerHasModelExtent = false;
    MapExtent trailerExtent;
};

// A target the map marks (inside its circle) or points at (outside).
struct MinimapTarget {
    MapItemKind marker = MapItemKind::WaypointMarker;
    MapItemKind arrow = MapItemKind::WaypointArrow;
    float x = 0.0f;
    float z = 0.0f;
    float visibility = 1.0f;    // above 0 shown; below 1 fades its colour
    bool fadesWithMap = false;  // the navigation arrow follows the map's own fade
};

// What the minimap reads of the race in one frame, for the car the view
// follows.
struct MinimapFrame {
    bool shown = true;  // the minimap option is on and no cockpit camera is in use
    // The followed car.
    float carPosition[3] = {};
    float carForward[3] = {0.0f, 0.0f, 1.0f};
    float carSpeed = 0.0f;  // m/s
    int32_t carLap = 0;
    float lapDistance = 0.0f;    // along the track in the current lap
    float trackDistance = 0.0f;  // along the track
    int32_t trackSegment = 0;
    // The race.
    int32_t laps = 0;
    bool raceFinished = false;
    bool splitScreen = false;
    const RoadNet* roads = nullptr;
    const TrackRoads* track = nullptr;  // null or not loaded: no track
    int32_t startSegment = 0;           // of an open track
    int32_t finishSegment = -1;         // of an open track; -1 the last
    const NaviDisplayPath* navi = nullptr;
    // In drawing order: traffic, trains, race cars (last first), helicopters.
    std::span<const MinimapVehicle> vehicles;
    // In drawing order: waypoints (last first), objectives, locations, the
    // navigation target.
    std::span<const MinimapTarget> targets;
};

class MinimapSource {
public:
    virtual ~MinimapSource() = default;
    // The frame for the car the view follows (null: the player's car); the
    // spans stay valid until the next call.
    virtual const MinimapFrame& Read(const RenderView* view) = 0;
};

// The render target's edge for a mask of `pixels`: twice the size plus a
// margin of at least 4, rounded to a multiple of 16.
int32_t MinimapTargetEdge(float pixels);
// The heading of a forward axis on the ground, 0 ... 2 pi from +z towards +x.
float MinimapHeading(float forwardX, float forwardZ);
// The map's angle after dt seconds of turning towards the heading, the short
// way round.
float StepMinimapAngle(float angle, float heading, float angleErrMul, float dt);
// The zoom the speed asks for: minZoom up to maxZoom between the two speeds
// (equal speeds: a step at that speed).
float MinimapZoomTarget(const MapDescription& d, float minZoom, float maxZoom, float speed);
// The progress shown on a track, 0 ... 100.
int32_t MinimapTrackPercent(const MinimapFrame& frame, int32_t mode);
// The extents of every item of size above 0 from its size and texture.
void ComputeMapItemExtents(MapDescription& d);
// The road segments the map draws, lower ones first.
std::vector<MapRoadEntry> CollectMapRoads(const RoadNet& roads);

class HudMinimap final : public HudElement {
public:
    // desc: the read description (its item extents are computed at every
    // reset); zoomScale scales its zoom range.
    HudMinimap(MapDescription* desc, const HudElementData* data, MinimapSource* source, float zoomScale);
    ~HudMinimap() override;

    void CreateResources() override;
    void ReleaseResources() override;
    void Reset() override;
    void Update(float dt) override;
    void Draw() override;

    // The state (tests).
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    float minZoom = 0.0f;
    float maxZoom = 0.0f;
    float zoom = 0.0f;
    float angle = 0.0f;
    int32_t infoMode = 0;  // 0 none, 1 laps, 2 progress of one lap, 3 progress of an open track
    int32_t shownLap = 0;
    int32_t lapCount = 0;
    int32_t percent = 0;
    float infoAlpha = 0.0f;
    float lapBlendTimer = 0.0f;
    const std::vector<MapRoadEntry>& roads() const { return roads_; }
    Texture* mapTexture() const { return mapTexture_; }

private:
    // The info mode the frame asks for, with its lap and percentage.
    int32_t InfoModeOf(const MinimapFrame& frame, bool lapChanges);

    MapDescription* desc_;
    const HudElementData* data_;
    MinimapSource* source_;
    Texture* mapTexture_ = nullptr;
    RenderTarget* mapSurface_ = nullptr;
    std::vector<MapRoadEntry> roads_;
};

}  // namespace bm
