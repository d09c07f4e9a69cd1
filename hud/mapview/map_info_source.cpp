#include "hud/mapview/map_info_source.h"

#include <algorithm>
#include <cstring>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "control/in_race_menu.h"
#include "hud/elements/hud_element_data.h"
#include "physics/level_tables.h"
#include "race/race_info.h"
#include "racecamera/map_camera.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr int32_t kPlayerText = 25;

// The map view's view and projection, row vectors; the frame's current
// matrices are left as they were.
void MapViewProjection(float out[16]) {
    float keptView[16], keptProjection[16];
    std::memcpy(keptView, ViewMatrix, sizeof keptView);
    std::memcpy(keptProjection, ProjectionMatrix, sizeof keptProjection);
    RenderView map;
    CopyCamera(MapView, map);
    BuildViewMatrix(map);
    float projection[16] = {};
    UpdateProjection(map, projection, false);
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

const MapInfoFrame& GameMapInfoSource::Read() {
    MapInfoFrame& f = frame_;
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
    // The waypoints still to reach, from the last to the first.
    const std::vector<WaypointEntry>& entries = roads.waypoints.entries;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->reached != 0) continue;
        MapInfoMark m;
        m.icon = MapInfoIcon::WaypointDrive;
        std::copy_n(e->position, 3, m.position);
        marks_.push_back(m);
    }
    // The cars from the last to the first, with the players' names.
    CarArray& cars = Cars();
    const int32_t count = std::min(cars.NumCars, kMaxCars);
    for (int32_t i = count - 1; i >= 0; --i) {
        const Car& c = cars[i];
        if (c.Active == 0 || c.ModelIndex < 0) continue;
        const bool computer = (c.Flags & kCarComputerDriven) != 0;
        MapInfoMark m;
        m.icon = computer ? MapInfoIcon::Opponent : MapInfoIcon::Player;
        std::copy_n(c.Pos, 3, m.position);
        m.turned = true;
        m.forwardX = c.Rot[2];
        m.forwardZ = c.Rot[8];
        marks_.push_back(m);
    }
    for (int32_t i = 0; i < count; ++i) {
        const Car& c = cars[i];
        if (c.Active == 0 || c.ModelIndex < 0 || (c.Flags & kCarComputerDriven) != 0) continue;
        MapInfoLabel label;
        std::copy_n(c.Pos, 3, label.position);
        if (RaceInfo.Mission != 0) {
            label.text = data_ != nullptr ? data_->UiText(kPlayerText) : std::string();
        } else if (i < kRaceCarCount) {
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
    if (map.Selected.Segment >= 0) {
        MapInfoMark m;
        m.icon = MapInfoIcon::MapTarget;
        m.position[0] = map.Selected.Point[0];
        m.position[1] = f.levelBottom;
        m.position[2] = map.Selected.Point[2];
        marks_.push_back(m);
    }
    f.marks = marks_;
    f.labels = labels_;
    return f;
}

}  // namespace bm
