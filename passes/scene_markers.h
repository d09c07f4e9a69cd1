#pragma once
// The race's markers among the scene items: the points of the active
// waypoint route (item kind 4), the career's start locations (kind 8), the
// navigation marker (kind 6, index 1), the arrow over the next checkpoint of
// a track-checkpoint race (mode 5) and the box of the "Speed" race's jump
// zone (mode 17). The last two go through the model draw list.
//
// Matrices: the frames of track segments and route points hold their side,
// up and forward axes in their columns; the model pass takes a model's axes
// as rows, so they are turned over here.
//
// What draws nothing: a location of a state other than 0, 1 and 2, or whose
// route is not one of the loaded routes; a checkpoint gate whose segment is
// not one of the track's (or a point beyond the checkpoint records); the
// jump-zone box on a segment outside the track, for a followed car outside
// the car table, or with a box model without extent in x, y or z.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct LocationZone;
struct SceneMarkerInputs;
struct TrackSegment;
struct WaypointEntry;
struct WorldPassContext;

// The markers of the context's view (not map or shadow views): locations
// in locations mode, then every route point, the mode-5 arrow, the
// navigation marker and the mode-17 box.
void CollectSceneMarkers(WorldPassContext& context);

// Draw one listed marker.
void DrawRoutePoint(const WorldPassContext& context, uint32_t point);
void DrawCareerLocation(const WorldPassContext& context, uint32_t zone);
void DrawNavigationMarker(const WorldPassContext& context);

// The gate of a checkpoint race's point across the road at its segment: the
// point's axes, the side axis stretched to the road's width over 41 and the
// others by 4 (model-pass rows), standing in the road's middle one unit up.
void RoutePointGate(const WaypointEntry& point, const TrackSegment& segment, float orientation[9],
                    float position[3]);

// The arrow of the points whose second model is the plain waypoint: its
// model-pass rows; returns its height above the point (75 when it aims at
// the next point, 80 pointing down).
float WaypointArrowOrientation(const WaypointEntry& point, float orientation[9]);

// The arrow hovering over a mission location at a camera distance: false
// outside 500 to 5000 units.
struct HoverArrow {
    float scale = 0.0f;
    float height = 0.0f;  // of the arrow's origin
    float alpha = 0.0f;
};
bool LocationHoverArrow(float distance, float clock, float locationAlpha, float pointY, float modelTop,
                        HoverArrow* out);

// The model of a location by its state: 0 the mission location (marked or
// the current one) else the repair shop, 1 the change point, 2 the
// collectable; -1 for any other state.
int32_t LocationModel(const LocationZone& zone, int32_t currentLocation, const SceneMarkerInputs& models);

// The jump-zone box over a segment, fitted to a car's box (min x, y, z, max
// x, y, z) times the marker scale: model-pass rows and position. False when
// the model's largest x, y or z is 0 or less.
bool JumpZoneBox(const TrackSegment& segment, const float carBounds[6], const float modelBounds[6],
                 float markerScale, float orientation[9], float position[3]);

}  // namespace bm
