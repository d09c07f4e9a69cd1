/*
 * Collects and draws the race's markers: route points, career locations, the navigation marker,
 * the checkpoint arrow and the jump zone box. CollectSceneMarkers runs at the start of a view's
 * collection; it appends the first three as items and queues the last two as model instances at
 * once. DrawSceneItem later hands the items back by index, and the draw functions look their
 * records up again. The functions that work out gates, arrows and boxes draw nothing themselves.
 * Source frames hold their axes as columns while the model pass wants rows, which is why matrices
 * are transposed on the way.
 */
#include "passes/scene_markers.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "passes/model_pass.h"
#include "passes/scene_items.h"
#include "passes/world_cars.h"
#include "passes/world_pass_context.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "race/location_records.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "render/frame_constants.h"
#include "roads/road_state.h"
#include "roads/waypoints.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr int32_t kTrackCheckpointMode = 5;
constexpr int32_t kRallyCheckpointMode = 9;
constexpr int32_t kSpeedMode = 17;
constexpr int32_t kStyleOwnOrientation = 2;  // checkpoint races: the marker as placed, no gate
constexpr int32_t kStyleScaled = 1;          // the markers take the race's marker scale
constexpr float kMarkerModelScale = 10.0f;
constexpr float kCheckpointArrowScale = 0.4f;
constexpr uint16_t kNoMarker = 0xFFFF;

// A segment of the loaded track, or null.
const TrackSegment* MarkerSegment(int32_t segment) {
    // Both the count and the table's size are tested, so the returned pointer is to a real segment
    // even if the two disagree.
    const TrackRoads& track = Roads().track;
    if (segment < 0 || segment >= track.count || static_cast<size_t>(segment) >= track.segments.size())
        return nullptr;
    return &track.segments[static_cast<size_t>(segment)];
}

// The position of a route's first point, or null when the route or its
// point is not loaded.
const float* RouteStart(int32_t route) {
    // The result points into the loaded waypoint table and is not a copy. Null stands for a bad
    // route number, an empty route or a first point outside the table.
    const WaypointRoutes& waypoints = Roads().waypoints;
    if (route < 0 || static_cast<size_t>(route) >= waypoints.routes.size()) return nullptr;
    const WaypointRoute& r = waypoints.routes[static_cast<size_t>(route)];
    if (r.pointCount <= 0 || r.firstPoint < 0 || static_cast<size_t>(r.firstPoint) >= waypoints.points.size())
        return nullptr;
    return waypoints.points[static_cast<size_t>(r.firstPoint)].position;
}

// Turns the 16-bit "no marker" value into the -1 that callers test for; unconverted, it would read
// as model 65535.
int32_t MarkerModelOf(uint16_t model) {
    return model == kNoMarker ? -1 : static_cast<int32_t>(model);
}

// A frame whose columns are the axes, as model-pass rows.
void AxesAsRows(const float frame[9], float rows[9]) {
    TransposeMatrix3(frame, rows);
}

void DrawMarkerModel(const WorldPassContext& c, int32_t model, const float position[3], float scale,
                     const float rows[9], float alpha) {
    DrawWholeModel(position[0], position[1], position[2], scale, rows, model, 0.0f, nullptr, alpha,
                   c.flareArgument, false);
}

// The arrow over the next checkpoint of a track-checkpoint race.
void QueueCheckpointArrow(const WorldPassContext& c, const SceneMarkerInputs& m) {
    // Needs a followed car that exists, is still in the race and has the race clock running;
    // otherwise no arrow is queued.
    if (c.inputs.Cars == nullptr) return;
    const WorldPassCars& cars = *c.inputs.Cars;
    const int32_t car = c.view->followedCar;
    if (car < 0 || car >= std::min(cars.NumCars(), kMaxCars)) return;
    const CarRaceState& followed = cars[car];
    const CarCore& core = cars[car];
    const std::vector<WaypointEntry>& points = Roads().waypoints.entries;
    // The arrow stands over the entry after the car's NextWaypoint, so -1 leads to the first
    // entry. The sum is made in 64 bits so it cannot overflow, and past the last entry there is no
    // arrow.
    const int64_t next = int64_t{followed.NextWaypoint} + 1;
    if (next < 0 || next >= static_cast<int64_t>(points.size())) return;
    if ((core.Flags & kCarOutOfRace) != 0 || RaceOf(c.inputs).RaceClockRunning == 0) return;
    const WaypointEntry& point = points[static_cast<size_t>(next)];
    // The same test hides the marker itself in DrawRoutePoint, so the arrow does not hover over a
    // marker that is not drawn.
    if (point.reached == 0) return;
    float h = 0.0f;
    if (const Model* marker = ModelAt(MarkerModelOf(point.markerModel)); marker != nullptr)
        h = marker->bounds[4] * point.orientation[4];
    const float clock = c.clock;
    float turn[9];
    MatrixRotationY(2.0f * clock, turn);
    // The arrow bobs 25 units either way around the marker's top, taken as at least 50: a top of
    // 80 puts it 55 to 105 above the point, and a missing marker model 25 to 75. It turns at half
    // the rate at which it bobs.
    QueueModelInstance(*c.view, point.position[0],
                       point.position[1] + 25.0f * std::sin(4.0f * clock) + std::max(h, 50.0f),
                       point.position[2], kCheckpointArrowScale, m.HoverArrow, turn, 0.0f, -1, nullptr,
                       nullptr, DrawKind::WorldObject);
}

// The box of the "Speed" race's jump zone, fitted to the followed car.
void QueueJumpZoneBox(const WorldPassContext& c, const SceneMarkerInputs& m) {
    if (c.inputs.Cars == nullptr) return;
    const WorldPassCars& cars = *c.inputs.Cars;
    const int32_t car = c.view->followedCar;
    if (car < 0 || car >= std::min(cars.NumCars(), kMaxCars)) return;
    const CarRaceState& followed = cars[car];
    const CarHandling& handling = cars[car];
    // The box goes as soon as the followed car has landed or is wrecked.
    if (followed.Wrecked != 0 || followed.Landed != 0) return;
    const TrackSegment* segment = MarkerSegment(RaceInfo.JumpZonePos);
    const Model* model = ModelAt(m.Checkpoint);
    if (segment == nullptr || model == nullptr) return;
    float rows[9];
    float position[3];
    if (!JumpZoneBox(*segment, handling.Bounds, model->bounds, RaceInfo.ContactSize, rows, position)) return;
    QueueModelInstance(*c.view, position[0], position[1], position[2], 1.0f, m.Checkpoint, rows, 0.0f, -1,
                       nullptr, nullptr, DrawKind::WorldObject);
}

}  // namespace

// The gate is turned like the route point but stands at the segment, stretched to the road's
// width. Edges are in tenths of a unit.
void RoutePointGate(const WaypointEntry& point, const TrackSegment& segment, float orientation[9],
                    float position[3]) {
    const float l = static_cast<float>(segment.leftEdge);
    const float r = static_cast<float>(segment.rightEdge);
    const float* o = point.orientation;
    const float side[3] = {o[0], o[3], o[6]};
    // The width factor is 1/410: edges of -100 and 100 give a scale of about 0.49 across the road,
    // while the other two axes are always scaled by 4.
    const float scales[3] = {(r - l) * 0.0024390244f, 4.0f, 4.0f};
    // Row k is column k of the point's frame, so each axis takes its own scale.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            orientation[k * 3 + j] = o[j * 3 + k] * scales[k];
    // Half the sum of the edges, in units, moves the gate to the middle of the road: edges of -60
    // and 100 shift it by 2 along the point's side axis.
    for (int j = 0; j < 3; ++j)
        position[j] = segment.position[j] + (l + r) * 0.05f * side[j];
    position[1] += 1.0f;
}

// Returns the height above the point and fills the orientation. With no next point the default
// frame stays, whose third column points straight down, and the arrow hangs at 80; otherwise it is
// aimed at the next point from 75.
float WaypointArrowOrientation(const WaypointEntry& point, float orientation[9]) {
    float d[9] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    float height = 80.0f;
    if (point.hasNext != 0) {
        MatrixFromDirection(d, point.nextPosition[0] - point.position[0],
                            point.nextPosition[1] - point.position[1],
                            point.nextPosition[2] - point.position[2]);
        height = 75.0f;
    }
    const float c = point.orientation[0];
    const float s = point.orientation[2];
    // The turn is about the third axis and is applied before the aim, so the arrow rolls about its
    // own direction without changing where it points.
    const float r[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
    float product[9];
    MultiplyMatrix3(r, product, d);  // D x R
    AxesAsRows(product, orientation);
    return height;
}

// Gives an arrow only from 500 to 5000 units away; otherwise returns false and leaves out
// untouched.
bool LocationHoverArrow(float distance, float clock, float locationAlpha, float pointY, float modelTop,
                        HoverArrow* out) {
    if (!(distance >= 500.0f && distance <= 5000.0f)) return false;
    // The arrow grows with distance so that it stays visible: scale 5 at 500 units and 80 at 5000.
    const float k = (distance - 500.0f) * 0.016666668f + 5.0f;
    out->scale = k;
    // The sine plus 1.2 runs from 0.2 to 2.2, so the arrow floats k to 11k above the model's top
    // and never sinks into it. The top is multiplied by 10 because the location is drawn at
    // kMarkerModelScale; the two must change together.
    out->height = (std::sin(2.0f * clock) + 1.2f) * k * 5.0f + pointY + std::max(modelTop * 10.0f, 50.0f);
    // Two ramps are multiplied: in from 500 to 800 units, out from 4000 to 5000. At 650 and at
    // 4500 the arrow has half the location's own opacity.
    out->alpha = std::min(1.0f, (1.0f - (std::max(distance, 4000.0f) - 4000.0f) * 0.001f) *
                                    (std::min(distance, 800.0f) - 500.0f) * locationAlpha * 0.0033333334f);
    return true;
}

// A location that is neither wanted nor the current one is shown with the repair model, and
// DrawCareerLocation then gives it no hover arrow. An unknown kind gives -1 and is not drawn.
int32_t LocationModel(const LocationZone& zone, int32_t currentLocation, const SceneMarkerInputs& m) {
    switch (zone.kind) {
        case kZoneLocation:
            return zone.wanted != 0 || zone.id == currentLocation ? m.Location : m.Repair;
        case kZoneChangePoint:
            return m.ChangePoint;
        case kZoneCollectable:
            return m.Collectable;
        default:
            return -1;
    }
}

// The model's bounds are divisors, so all three must be above 0; otherwise it returns false with
// nothing written.
bool JumpZoneBox(const TrackSegment& segment, const float carBounds[6], const float modelBounds[6],
                 float markerScale, float orientation[9], float position[3]) {
    if (!(modelBounds[3] > 0.0f && modelBounds[4] > 0.0f && modelBounds[5] > 0.0f)) return false;
    // Along the car the full length is halved to match the model's half length: a car from -20 to
    // 24 and a model bound of 11 give 44 / 11 x 0.5 = 2 before the marker scale.
    const float scales[3] = {carBounds[3] / modelBounds[3] * markerScale,
                             carBounds[4] / modelBounds[4] * markerScale,
                             (carBounds[5] - carBounds[2]) / modelBounds[5] * 0.5f * markerScale};
    const float* f = segment.orientation;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            orientation[k * 3 + j] = f[j * 3 + k] * scales[k];
    // The box stands on the segment's ideal line, idealOffset along the side axis, and is then
    // lifted by 2.
    for (int j = 0; j < 3; ++j)
        position[j] = segment.position[j] + segment.idealOffset * segment.SideAxis(j);
    position[1] += 2.0f;
    return true;
}

// Appends through AppendSceneItem, so SceneItems must have been cleared first. Markers are not
// held to the object distance limits.
void CollectSceneMarkers(WorldPassContext& c) {
    const SceneMarkerInputs& m = c.inputs.Markers;
    // Career locations.
    if (RaceInfo.LocationsMode != 0 && m.Locations != nullptr) {
        const std::vector<LocationZone>& zones = m.Locations->zones;
        for (size_t i = 0; i < zones.size() && i <= kItemIndexMask; ++i) {
            // A location that has faded out, or whose route has no loaded start, takes no place in
            // the list.
            if (!(zones[i].fade > 0.0f)) continue;
            if (const float* at = RouteStart(zones[i].route); at != nullptr)
                AppendSceneItem(kItemLocation, static_cast<uint32_t>(i), DistanceSquared(at, c.camera));
        }
    }
    // Every point of the active route.
    const std::vector<WaypointEntry>& points = Roads().waypoints.entries;
    // Points are listed whether or not they will show; DrawRoutePoint decides that, so hidden ones
    // use up places too. The loop stops where an index would no longer fit in an item.
    for (size_t i = 0; i < points.size() && i <= kItemIndexMask; ++i)
        AppendSceneItem(kItemRoutePoint, static_cast<uint32_t>(i),
                        DistanceSquared(points[i].position, c.camera));
    const int32_t mode = RaceOf(c.inputs).RaceMode;
    if (mode == kTrackCheckpointMode) QueueCheckpointArrow(c, m);
    // Index 1 is what tells DrawSceneItem this is the navigation marker and not the finish banner.
    if (m.NaviAlpha > 0.0f) AppendSceneItem(kItemSpecial, 1, DistanceSquared(m.NaviPosition, c.camera));
    if (mode == kSpeedMode) QueueJumpZoneBox(c, m);
}

// Checkpoint modes draw one marker per point, as placed or as a gate. All other modes may draw up
// to three models: the marker, a turning second marker and an arrow above it.
void DrawRoutePoint(const WorldPassContext& c, uint32_t index) {
    const std::vector<WaypointEntry>& points = Roads().waypoints.entries;
    if (index >= points.size()) return;
    const WaypointEntry& point = points[index];
    const SceneMarkerInputs& m = c.inputs.Markers;
    const int32_t style = RaceInfo.WaypointObj;
    const float scale = style == kStyleScaled ? RaceInfo.ContactSize : 1.0f;
    const float alpha = point.value0;
    const int32_t marker = MarkerModelOf(point.markerModel);
    float rows[9];
    const int32_t mode = RaceOf(c.inputs).RaceMode;
    if (mode == kTrackCheckpointMode || mode == kRallyCheckpointMode) {
        if (marker < 0 || point.reached == 0) return;
        if (style == kStyleOwnOrientation) {
            AxesAsRows(point.orientation, rows);
            DrawMarkerModel(c, marker, point.position, scale, rows, alpha);
            return;
        }
        // A gate across the road at the point's checkpoint segment.
        const int32_t segment = index < static_cast<uint32_t>(kCheckpointRecordCount)
                                    ? RaceInfo.Checkpoints.records[index].segment
                                    : -1;
        // A point beyond the checkpoint records has segment -1, which gives null here and no gate.
        const TrackSegment* at = MarkerSegment(segment);
        if (at == nullptr) return;
        float position[3];
        RoutePointGate(point, *at, rows, position);
        DrawMarkerModel(c, marker, position, scale, rows, alpha);
        return;
    }
    if (!(alpha > 0.0f)) return;
    // Styles 4 and 5 leave out the first marker only; the second can still be drawn.
    if (style != 4 && style != 5 && marker >= 0) {
        AxesAsRows(point.orientation, rows);
        DrawMarkerModel(c, marker, point.position, scale, rows, alpha);
    }
    const int32_t second = MarkerModelOf(point.secondMarkerModel);
    if (second < 0) return;
    MatrixRotationY(c.clock, rows);
    DrawMarkerModel(c, second, point.position, kMarkerModelScale, rows, alpha);
    // The arrow belongs to one particular second marker and is left out over any other.
    if (second != m.WaypointSecond || ModelAt(m.WaypointArrow) == nullptr) return;
    const float height = WaypointArrowOrientation(point, rows);
    const float above[3] = {point.position[0], point.position[1] + height, point.position[2]};
    DrawMarkerModel(c, m.WaypointArrow, above, kMarkerModelScale, rows, alpha);
}

void DrawCareerLocation(const WorldPassContext& c, uint32_t index) {
    const SceneMarkerInputs& m = c.inputs.Markers;
    if (m.Locations == nullptr || index >= m.Locations->zones.size()) return;
    const LocationZone& zone = m.Locations->zones[index];
    const float* at = RouteStart(zone.route);
    const int32_t model = LocationModel(zone, m.Locations->currentLocation, m);
    if (at == nullptr || model < 0) return;
    const float clock = c.clock;
    float rows[9];
    MatrixRotationY(clock, rows);
    DrawMarkerModel(c, model, at, kMarkerModelScale, rows, zone.fade);
    // Only the location model has a hover arrow; repair, change point and collectable models end
    // here.
    if (model != m.Location) return;
    const Model* location = ModelAt(model);
    HoverArrow arrow;
    if (location == nullptr ||
        !LocationHoverArrow(Distance(at, c.camera), clock, zone.fade, at[1], location->bounds[4], &arrow))
        return;
    // The arrow turns twice as fast as the location below it. Its height is already absolute, so
    // it replaces the y coordinate and is not added to it.
    MatrixRotationY(2.0f * clock, rows);
    const float above[3] = {at[0], arrow.height, at[2]};
    DrawMarkerModel(c, m.HoverArrow, above, arrow.scale, rows, arrow.alpha);
}

// Makes no test of the opacity, since the marker is listed only while NaviAlpha is above 0.
void DrawNavigationMarker(const WorldPassContext& c) {
    const SceneMarkerInputs& m = c.inputs.Markers;
    float rows[9];
    MatrixRotationY(c.clock, rows);
    DrawMarkerModel(c, m.NaviPoint, m.NaviPosition, kMarkerModelScale, rows, m.NaviAlpha);
}

}  // namespace bm
