/*
 * Gathers what the map overlay shows into one record per call, reading the map camera, level,
 * roads, objectives, locations and cars afresh. Read empties its two lists, lets the collectors
 * append to them, adds the cars and map targets itself and takes the spans last. The order of
 * appending is the order of drawing, so moving a block changes which icons lie on top. The
 * collectors take their input as parameters and only append, which lets them run on hand-made
 * data.
 */
#include "hud/mapview/map_info_source.h"

#include <algorithm>
#include <cstring>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "control/in_race_menu.h"
#include "control/objectives.h"
#include "control/race_load.h"
#include "hud/core/hud_cars.h"
#include "hud/elements/hud_element_data.h"
#include "physics/level_tables.h"
#include "platform/text/text_database.h"
#include "race/location_records.h"
#include "race/race_info.h"
#include "racecamera/map_camera.h"
#include "roads/road_state.h"

namespace bm {
namespace {

constexpr int32_t kPlayerText = 25;
constexpr int32_t kLocationTable = 113;
constexpr int32_t kLocationNameRow = 4;
constexpr int32_t kPoliceRow = 81;
constexpr size_t kMaxLocationLabels = 256;

void AddMark(std::vector<MapInfoMark>& marks, MapInfoIcon icon, const float* at) {
    MapInfoMark m;
    m.icon = icon;
    std::copy_n(at, 3, m.position);
    marks.push_back(m);
}

// The map view's view and projection, row vectors; the frame's current
// matrices are left as they were.
void MapViewProjection(float out[16]) {
    // BuildViewMatrix leaves its result in the shared ViewMatrix, which the product below reads,
    // so the kept copies may go back only after the loops.
    float keptView[16], keptProjection[16];
    std::memcpy(keptView, ViewMatrix, sizeof keptView);
    std::memcpy(keptProjection, ProjectionMatrix, sizeof keptProjection);
    RenderView map;
    CopyCamera(MapView, map);
    BuildViewMatrix(map);
    float projection[16] = {};
    UpdateProjection(map, projection, false);
    // View times projection, in that order because points are row vectors. For example, out[6]
    // (row 1, column 2) sums ViewMatrix[4] to [7] times projection[2], [6], [10] and [14].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += ViewMatrix[r * 4 + k] * projection[k * 4 + c];
            out[r * 4 + c] = s;
        }
    std::memcpy(ViewMatrix, keptView, sizeof keptView);
    std::memcpy(ProjectionMatrix, keptProjection, sizeof keptProjection);
}

}  // namespace

// The result points into routes.points and holds only while that list is unchanged; callers copy
// the three floats at once. A negative route, one past the end and a route without points all give
// null.
const float* RouteFirstPoint(const WaypointRoutes& routes, int32_t route) {
    if (route < 0 || static_cast<size_t>(route) >= routes.routes.size()) return nullptr;
    const WaypointRoute& r = routes.routes[static_cast<size_t>(route)];
    if (r.pointCount <= 0 || r.firstPoint < 0 || static_cast<size_t>(r.firstPoint) >= routes.points.size())
        return nullptr;
    return routes.points[static_cast<size_t>(r.firstPoint)].position;
}

// An objective needs three things for an icon: a non-null entry, a target position it can report,
// and the map icon flag on that target.
void CollectObjectiveMarks(const ObjectiveBook& book, std::vector<MapInfoMark>& marks) {
    for (const auto& [name, objective] : book.Active) {
        ObjectiveTargetPosition target;
        if (objective == nullptr || !objective->GetTargetPosition(target)) continue;
        if ((target.Flags & kTargetMapIcon) != 0) AddMark(marks, MapInfoIcon::WaypointDrive, target.Position);
    }
}

void CollectLocationMarks(const LocationZoneSet& zones, const WaypointRoutes& routes, bool freeDriving,
                          std::vector<MapInfoMark>& marks) {
    const auto count = static_cast<int32_t>(zones.zones.size());
    // The selected location gets its icon outside free driving too, and without a look at its
    // marked flag. It comes first, so the other locations are drawn over it.
    if (zones.selected >= 0 && zones.selected < count) {
        if (const float* at = RouteFirstPoint(routes, zones.zones[static_cast<size_t>(zones.selected)].route))
            AddMark(marks, MapInfoIcon::MissionLocation, at);
    }
    if (!freeDriving) return;
    for (int32_t i = 0; i < count; ++i) {
        const LocationZone& zone = zones.zones[static_cast<size_t>(i)];
        // The selected location already has its icon from above; without this test free driving
        // would add a second one.
        if (i == zones.selected || zone.marked == 0) continue;
        const float* at = RouteFirstPoint(routes, zone.route);
        if (at == nullptr) continue;
        switch (zone.kind) {
            case kZoneLocation:
                AddMark(marks, zone.wanted != 0 ? MapInfoIcon::MissionLocation : MapInfoIcon::Repairpoint,
                        at);
                break;
            case kZoneChangePoint:
                AddMark(marks, MapInfoIcon::Changepoint, at);
                break;
            case kZoneCollectable:
                AddMark(marks, MapInfoIcon::LocationKind2, at);
                // AddMark always appends, so back() is the mark just made. The career's state is
                // not known here, so the mark carries the condition along for the overlay to
                // apply.
                marks.back().careerDoneOnly = true;
                break;
            default:
                break;
        }
    }
}

void CollectLocationLabels(const LocationZoneSet& zones, const WaypointRoutes& routes,
                           const TextDatabase* texts, bool freeDriving, std::vector<MapInfoLabel>& labels) {
    if (!freeDriving || texts == nullptr) return;
    size_t collected = 0;
    for (const LocationZone& zone : zones.zones) {
        if (collected == kMaxLocationLabels) break;
        if (zone.marked == 0 || zone.kind == kZoneCollectable) continue;
        const float* at = RouteFirstPoint(routes, zone.route);
        if (at == nullptr) continue;
        // Counted before the name is looked up, so a nameless location uses up one of the 256
        // places as well.
        ++collected;
        MapInfoLabel label;
        label.location = true;
        std::copy_n(at, 3, label.position);
        // A location without a cell of its own has no name (the resolver
        // would show its marker for the empty cell).
        if (texts->GetCell(kLocationTable, kLocationNameRow, zone.id).IsEmptyCell()) continue;
        label.text = texts->ResolveText(kLocationTable, kLocationNameRow, zone.id);
        if (label.text.size() > 63) label.text.resize(63);
        if (!label.text.empty()) labels.push_back(std::move(label));
    }
}

// Model ids start at 1 here: 0 and below mean no model and never reach the table.
bool IsPoliceModel(const TextDatabase* texts, int32_t modelId) {
    if (texts == nullptr || modelId <= 0) return false;
    return texts->GetCell(kModelTable, kPoliceRow, modelId).GetFloat() > 0.0f;
}

const MapInfoFrame& GameMapInfoSource::Read() {
    MapInfoFrame& f = frame_;
    // Starting from a fresh record keeps nothing of the last frame: without a loaded level both
    // heights stay 0, and without a route navi stays null.
    f = MapInfoFrame{};
    marks_.clear();
    labels_.clear();
    MapViewProjection(f.viewProjection);
    f.cameraHeight = MapView.position[1];
    f.nearPlane = MapView.projectionDistance;
    if (RaceLevel.loaded()) {
        f.levelTop = RaceLevel.maxHeight();
        f.levelBottom = RaceLevel.minHeight();
    }
    RoadState& roads = Roads();
    f.track = roads.track.loaded() ? &roads.track : nullptr;
    f.roads = roads.net.segmentCount() > 0 ? &roads.net : nullptr;
    if (roads.navi.count > 0) f.navi = &roads.navi;
    // The waypoints still to reach, from the last to the first: a stop
    // icon where the race wants the car to stop.
    const int32_t stopModel = CurrentRaceLoad().Models[kModelWaypointStop];
    const std::vector<WaypointEntry>& entries = roads.waypoints.entries;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->reached != 0) continue;
        // The test for a negative stopModel matters: if no stop model were loaded and an entry's
        // markerModel were -1 too, the two would match and give a false stop icon.
        const bool stop = stopModel >= 0 && e->markerModel == stopModel;
        AddMark(marks_, stop ? MapInfoIcon::WaypointStop : MapInfoIcon::WaypointDrive, e->position);
    }
    CollectObjectiveMarks(Objectives(), marks_);
    const TextDatabase* texts = data_ != nullptr ? data_->texts : nullptr;
    const LocationZoneSet* zones = data_ != nullptr ? data_->locations : nullptr;
    const bool freeDriving = RaceInfo.LocationsMode != 0;
    if (zones != nullptr) {
        CollectLocationMarks(*zones, roads.waypoints, freeDriving, marks_);
        CollectLocationLabels(*zones, roads.waypoints, texts, freeDriving, labels_);
    }
    // The cars from the last to the first, with the players' names.
    const HudCars& cars = *cars_;
    // The cap at kMaxCars bounds both car loops below.
    const int32_t count = std::min(cars.NumCars(), kMaxCars);
    // Counting down puts car 0 last among the cars, so its icon lies over those of the others.
    for (int32_t i = count - 1; i >= 0; --i) {
        // The type of each reference picks which part of car i the same index expression yields.
        const CarCore& c = cars[i];
        const CarAssets& assets = cars[i];
        const CarMotion& motion = cars[i];
        if (c.Active == 0 || assets.ModelIndex < 0) continue;
        const bool computer = (c.Flags & kCarComputerDriven) != 0;
        // A police icon needs a computer driver, a mission and a police model together; a player
        // in a police car keeps the player icon.
        const bool police = computer && RaceInfo.Mission != 0 && IsPoliceModel(texts, c.CarData.ModelId);
        MapInfoMark m;
        m.icon = !computer ? MapInfoIcon::Player : police ? MapInfoIcon::PoliceCar : MapInfoIcon::Opponent;
        std::copy_n(motion.Pos, 3, m.position);
        m.turned = true;
        // The x and z parts of the car's forward axis, passed on without normalising: on a slope
        // the pair is shorter than 1, so it serves as a direction, not as a unit vector.
        m.forwardX = motion.Rot[2];
        m.forwardZ = motion.Rot[8];
        marks_.push_back(m);
    }
    // Only cars not driven by the computer get a label. Its location flag stays false, which tells
    // it from the place names collected before.
    for (int32_t i = 0; i < count; ++i) {
        const CarCore& c = cars[i];
        const CarAssets& assets = cars[i];
        const CarMotion& motion = cars[i];
        if (c.Active == 0 || assets.ModelIndex < 0 || (c.Flags & kCarComputerDriven) != 0) continue;
        MapInfoLabel label;
        std::copy_n(motion.Pos, 3, label.position);
        // In a mission each player's label shows the same interface text; otherwise it is the
        // driver's name from the race info.
        if (RaceInfo.Mission != 0) {
            label.text = data_ != nullptr ? data_->UiText(kPlayerText) : std::string();
        } else if (i < kRaceCarCount) {
            // strnlen stops at the array's size, so a name that fills it without a terminating
            // zero is not read past its end.
            const char* name = RaceInfo.Cars[i].DriverName;
            label.text.assign(name, strnlen(name, sizeof RaceInfo.Cars[i].DriverName));
        }
        labels_.push_back(label);
    }
    // The navigation target and the location picked on the map.
    const MapCameraState& map = CurrentMapCamera();
    if (map.NaviMarkerAlpha > 0.0f) {
        MapInfoMark m;
        m.icon = MapInfoIcon::NavigationTarget;
        std::copy_n(map.NaviMarker, 3, m.position);
        marks_.push_back(m);
    }
    // A negative segment means nothing is picked on the map.
    if (map.Selected.Segment >= 0) {
        MapInfoMark m;
        m.icon = MapInfoIcon::MapTarget;
        m.position[0] = map.Selected.Point[0];
        // The icon is put at the level's lowest height, not at the picked point's own; that is 0
        // while no level is loaded.
        m.position[1] = f.levelBottom;
        m.position[2] = map.Selected.Point[2];
        marks_.push_back(m);
    }
    // Taken only now because push_back may move a vector's storage and leave an earlier span
    // dangling. The spans refer to this object's lists, so the record is good until the next Read.
    f.marks = marks_;
    f.labels = labels_;
    return f;
}

}  // namespace bm
