#pragma once
// The game's frame of the map view's info overlay: the map view's camera and
// the level's heights, the race track, the navigation route, the waypoints
// still to reach, the objectives' targets, the career's locations with their
// names, the cars with their names, the navigation target and the location
// picked on the map. Main thread.

#include <cstdint>
#include <vector>

#include "hud/mapview/map_info.h"

namespace bm {

class TextDatabase;
struct HudCars;
struct HudElementData;
struct LocationZoneSet;
struct ObjectiveBook;
struct WaypointRoutes;

// The first point of a waypoint route; null when the route or the point is
// not there.
const float* RouteFirstPoint(const WaypointRoutes& routes, int32_t route);

// The objectives whose target the map marks: a "Waypoint (Drive)" icon at
// each, in the book's order.
void CollectObjectiveMarks(const ObjectiveBook& book, std::vector<MapInfoMark>& marks);

// The career's locations at the first point of their routes: the selected
// start location as a mission location; in free driving every other marked
// location by its kind (a mission location while released, else a repair
// point; a change point; a collectable's location only once the career is
// complete). Locations whose route does not exist are left out.
void CollectLocationMarks(const LocationZoneSet& zones, const WaypointRoutes& routes, bool freeDriving,
                          std::vector<MapInfoMark>& marks);

// In free driving the names of the marked locations but the collectables'
// (the selected one too; at most 256 names), from the locations table;
// a location without a name gets no label.
void CollectLocationLabels(const LocationZoneSet& zones, const WaypointRoutes& routes,
                           const TextDatabase* texts, bool freeDriving, std::vector<MapInfoLabel>& labels);

// Whether a car of the body model is a police car: the model's police value
// in the models table is above 0 (a number stored as an integer, a float or
// a text). False without a database or a model.
bool IsPoliceModel(const TextDatabase* texts, int32_t modelId);

class GameMapInfoSource final : public MapInfoSource {
public:
    GameMapInfoSource(const HudElementData* data, const HudCars& cars) : data_(data), cars_(&cars) {}
    const MapInfoFrame& Read() override;

private:
    const HudElementData* data_;
    const HudCars* cars_;
    MapInfoFrame frame_;
    std::vector<MapInfoMark> marks_;
    std::vector<MapInfoLabel> labels_;
};

}  // namespace bm
