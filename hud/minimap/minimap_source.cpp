/*
 * Gathers the state of the running race into two plain frames, one for the minimap and one for the
 * waypoint arrow, so that the drawing code needs no access to cars, traffic or objectives. The
 * minimap's Read resets its frame, fills in the followed car and track values, then appends
 * vehicles and targets to reused lists and hands these over at the end. The arrow's Read tries its
 * sources in order of priority and returns at the first that yields a place. Both return a
 * reference to a member that the next Read overwrites, so a result must be used before then.
 */
#include "hud/minimap/minimap_source.h"

#include "hud/minimap/minimap_symbols.h"

#include <algorithm>

#include "camera/render_view.h"
#include "control/in_race_menu.h"
#include "control/objectives.h"
#include "control/race_load.h"
#include "control/race_traffic.h"
#include "control/race_views.h"
#include "hud/core/hud_cars.h"
#include "hud/elements/hud_element_data.h"
#include "hud/mapview/map_info_source.h"
#include "platform/config.h"
#include "race/location_records.h"
#include "race/objective_records.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "racecamera/map_camera.h"
#include "roads/road_net.h"
#include "roads/road_state.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_record.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

// The view's index among the race views; -1 for another view.
int32_t RaceViewIndex(const RenderView* view) {
    for (int32_t i = 0; i < kRaceViewCount; ++i) {
        // Compares addresses, not contents: a copy of a race view, or null, gives -1.
        if (view == &RaceViews[i]) return i;
    }
    return -1;
}

void AddTrailer(MinimapVehicle& v, int32_t trailerIndex) {
    // A negative index means no trailer. The vehicle then keeps its defaults, and the symbol code
    // reads the trailer fields only behind hasTrailer.
    const Trailer* trailer = trailerIndex >= 0 ? TrailerAt(trailerIndex) : nullptr;
    if (trailer == nullptr) return;
    const RigidBody& body = trailer->Body;
    v.hasTrailer = true;
    // Bodies are in metres and the map in game units, ten to the metre: a body at 12.5 m lands at
    // 125.
    v.trailerX = body.position.x * 10.0f;
    v.trailerZ = body.position.z * 10.0f;
    v.trailerForwardX = body.rotation.m[2];
    v.trailerForwardZ = body.rotation.m[8];
    v.trailerMass = body.mass;
}

// A vehicle on a spline track: the body's place (metres) in game units,
// its forward axis and its model's box on the ground.
MinimapVehicle RailVehicle(MinimapVehicle::Kind kind, const RigidBody& body, const RailModelParts* parts) {
    MinimapVehicle v;
    v.kind = kind;
    v.x = body.position.x * 10.0f;
    v.z = body.position.z * 10.0f;
    v.forwardX = body.rotation.m[2];
    v.forwardZ = body.rotation.m[8];
    v.mass = body.mass;
    // Without a model the extent flag stays unset, and the symbol falls back to the box given by
    // its map item.
    if (parts != nullptr && parts->model >= 0) {
        v.hasModelExtent = true;
        // MapExtent takes low and high across, then low and high along, hence the order 0, 3, 2,
        // 5. Entries 1 and 4, the height, have no use on a flat map.
        v.modelExtent = MapExtent{parts->bounds[0], parts->bounds[3], parts->bounds[2], parts->bounds[5]};
    }
    return v;
}

// Whether the road network shows the link (a segment of sub-kind 0 or
// more).
bool LinkShown(const RoadNet& net, const SplineTrack& track, float param) {
    // Written as a negated comparison so that NaN is refused too; converting it to an integer
    // below would be undefined.
    if (track.linkCount() <= 0 || !(param >= 0.0f)) return false;
    // The whole part of the parameter picks the link. On a track of 4 links 2.7 gives link 2, and
    // 4.0, the very end, is held at link 3 instead of running past the list.
    const int32_t i = std::min(static_cast<int32_t>(param), track.linkCount() - 1);
    const int32_t link = track.links[static_cast<size_t>(i)];
    // The track's link and the link's segment are both indices into the network's lists, so each
    // is checked before it is used. A broken reference counts as not shown.
    if (link < 0 || link >= net.linkCount()) return false;
    const int32_t segment = net.links()[static_cast<size_t>(link)].segment;
    if (segment < 0 || segment >= net.segmentCount()) return false;
    return net.segments()[static_cast<size_t>(segment)].subKind >= 0;
}

// A target of the objective marker and arrow.
MinimapTarget ObjectiveTarget(const float* at) {
    MinimapTarget t;
    t.marker = MapItemKind::ObjectiveMarker;
    t.arrow = MapItemKind::ObjectiveArrow;
    t.x = at[0];
    t.z = at[2];
    return t;
}

// The index of the car a view follows (the player's without a view), with
// its place and forward direction copied out.
int32_t FollowedCar(const HudCars& cars, const RenderView* view, float position[3], float forward[3]) {
    // The clamp keeps the index usable for cars[] whatever the view holds: a followed car of -1
    // becomes car 0.
    const int32_t followed =
        std::clamp(view != nullptr ? view->followedCar : cars.PlayerCar(), 0, kMaxCars - 1);
    const CarMotion& car = cars[followed];
    std::copy_n(car.Pos, 3, position);
    // Elements 2, 5 and 8 are the third column of the 3x3 rotation, the forward axis. The ground
    // symbols use just 2 and 8 of it.
    forward[0] = car.Rot[2];
    forward[1] = car.Rot[5];
    forward[2] = car.Rot[8];
    return followed;
}

}  // namespace

void CollectTrainVehicles(const TrainTable& trains, const RoadNet& net, std::vector<MinimapVehicle>& out) {
    for (int32_t i = 0; i < std::min(trains.count, kMaxTrains); ++i) {
        const Train& t = trains.cars[static_cast<size_t>(i)];
        if (t.body.enabled == 0 || t.track == nullptr) continue;
        // One end on a shown link is enough, so a car crossing the border between shown and hidden
        // links stays on the map until both ends have left.
        if (!LinkShown(net, *t.track, t.frontParam) && !LinkShown(net, *t.track, t.rearParam)) continue;
        MinimapVehicle v = RailVehicle(MinimapVehicle::Kind::Train, t.body,
                                       t.carModel != nullptr ? &t.carModel->parts : nullptr);
        // The test for prev comes first, so a car with no neighbours at all counts as the start of
        // a train. VehicleItemOf turns 0, 1 and 2 into the start, middle and end items.
        v.trainPlace = t.prev == nullptr ? 0 : t.next != nullptr ? 1 : 2;
        out.push_back(v);
    }
}

void CollectHeliVehicles(const HeliTable& helis, std::vector<MinimapVehicle>& out) {
    for (int32_t i = 0; i < std::min(helis.count, kMaxHelis); ++i) {
        const Heli& h = helis.helis[static_cast<size_t>(i)];
        if (h.active()) out.push_back(RailVehicle(MinimapVehicle::Kind::Helicopter, h.body, &h.parts));
    }
}

void CollectLocationTargets(const LocationZoneSet& zones, const WaypointRoutes& routes, bool freeDriving,
                            std::vector<MinimapTarget>& targets) {
    const auto count = static_cast<int32_t>(zones.zones.size());
    // The loop condition includes freeDriving, so in other modes no zone is visited here.
    for (int32_t i = 0; freeDriving && i < count; ++i) {
        const LocationZone& zone = zones.zones[static_cast<size_t>(i)];
        // The selected zone is left out because the block below adds it whatever its flags say;
        // without this test it could be listed twice.
        if (i == zones.selected || zone.wanted == 0 || zone.collected != 0 || zone.marked == 0) continue;
        if (const float* at = RouteFirstPoint(routes, zone.route)) targets.push_back(ObjectiveTarget(at));
    }
    // The selection may be negative for none, so it is checked against the list before use. A
    // route without a first point adds no target.
    if (zones.selected >= 0 && zones.selected < count) {
        if (const float* at = RouteFirstPoint(routes, zones.zones[static_cast<size_t>(zones.selected)].route))
            targets.push_back(ObjectiveTarget(at));
    }
}

const MinimapFrame& GameMinimapSource::Read(const RenderView* view) {
    MinimapFrame& f = frame_;
    // A full reset matters because several fields below, such as navi and the track distances, are
    // set only under a condition and would otherwise keep values from the previous read.
    f = MinimapFrame{};
    vehicles_.clear();
    targets_.clear();
    const HudCars& cars = *cars_;
    RoadState& roads = Roads();
    const RaceState& race = CurrentRaceState();
    const int32_t viewIndex = RaceViewIndex(view);
    // The index is tested first, since -1 for a view outside the race views must not reach the
    // Cockpit array.
    const bool cockpit = viewIndex >= 0 && CurrentRaceViews().Cockpit[viewIndex];
    f.shown = Switches.MinimapEnabled && !cockpit;
    const int32_t followed = FollowedCar(cars, view, f.carPosition, f.carForward);
    const auto car = cars[followed];
    const CarMotion& motion = car;
    const CarScriptFields& script = car;
    f.carSpeed = motion.Speed;
    f.carLap = script.Lap;
    f.laps = RaceInfo.TotalLaps;
    f.raceFinished = race.RaceDecided != 0;
    f.splitScreen = RaceInfo.SplitScreen != 0;
    f.roads = roads.net.segmentCount() > 0 ? &roads.net : nullptr;
    f.track = roads.track.loaded() ? &roads.track : nullptr;
    // A negative start becomes segment 0 because the lap distance needs a real segment. The finish
    // is left negative on purpose: AddStartFinish reads that as the last segment of an open track.
    f.startSegment = std::max(race.StartSegment, 0);
    f.finishSegment = race.FinishSegment;
    if (const CarRoads* r = RoadsOf(roads, car)) {
        f.trackDistance = r->trackPosition.distance;
        f.trackSegment = r->trackPosition.segment;
        const float start = f.track != nullptr ? SegmentDistanceOf(roads.track, f.startSegment) : 0.0f;
        f.lapDistance = f.trackDistance - start;
        // Behind the start line the difference is negative and one track length is added. With the
        // start at 300, a length of 5000 and the car at 100, -200 becomes 4800.
        if (f.lapDistance < 0.0f) f.lapDistance += roads.track.RoadLength;
    }
    // The navigation route belongs to the player's car, so a view following another car gets none.
    if (followed == cars.PlayerCar() && roads.navi.count > 0) f.navi = &roads.navi;

    // The traffic, then the race cars from the last to the first.
    TrafficRecord& traffic = RaceTraffic();
    const int32_t active = std::min(traffic.ActiveTrafficCount, traffic.TrafficCapacity);
    for (int32_t i = 0; i < active; ++i) {
        const TrafficCar* t = traffic.CarAt(i);
        if (t == nullptr || t->Active == 0) continue;
        MinimapVehicle v;
        v.kind = MinimapVehicle::Kind::Traffic;
        // Traffic positions are copied without the factor of ten that AddTrailer and RailVehicle
        // apply to bodies.
        v.x = t->Position[0];
        v.z = t->Position[2];
        v.forwardX = t->Orientation.m[2];
        v.forwardZ = t->Orientation.m[8];
        v.mass = t->Mass;
        AddTrailer(v, t->TrailerIndex);
        vehicles_.push_back(v);
    }
    // The train cars the road network shows.
    CollectTrainVehicles(traffic.Trains, roads.net, vehicles_);
    // CollectMapSymbols keeps this order, so car 0 is drawn after the other race cars.
    for (int32_t i = std::min(cars.NumCars(), kMaxCars) - 1; i >= 0; --i) {
        const auto c = cars[i];
        const CarAssets& assets = c;
        const CarMotion& pose = c;
        const CarBody& body = c;
        if (assets.ModelIndex < 0) continue;
        MinimapVehicle v;
        v.kind = MinimapVehicle::Kind::RaceCar;
        v.x = pose.Pos[0];
        v.z = pose.Pos[2];
        v.forwardX = pose.Rot[2];
        v.forwardZ = pose.Rot[8];
        v.mass = body.Body.mass;
        // Marks the car this view follows, which need not be PlayerCar(). VehicleItemOf picks the
        // player's symbols from this flag.
        v.player = i == followed;
        v.drone = assets.IsDrone != 0;
        AddTrailer(v, assets.TrailerIndex);
        vehicles_.push_back(v);
    }
    // The helicopters shown.
    CollectHeliVehicles(traffic.Helis, vehicles_);
    // The waypoints still to reach, from the last to the first; the
    // navigation target.
    const std::vector<WaypointEntry>& entries = roads.waypoints.entries;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        // Reached waypoints drop out. The others keep the default marker and arrow kinds of
        // MinimapTarget.
        if (e->reached != 0) continue;
        MinimapTarget t;
        t.x = e->position[0];
        t.z = e->position[2];
        targets_.push_back(t);
    }
    // The objectives' targets and the career's locations.
    objectives_.clear();
    CollectObjectiveMarks(Objectives(), objectives_);
    for (const MapInfoMark& mark : objectives_)
        targets_.push_back(ObjectiveTarget(mark.position));
    if (data_ != nullptr && data_->locations != nullptr)
        CollectLocationTargets(*data_->locations, roads.waypoints, RaceInfo.LocationsMode != 0, targets_);
    const MapCameraState& map = CurrentMapCamera();
    // The alpha doubles as the switch: at 0 no target is added, and at 0.5 the marker is drawn
    // with half its item's alpha.
    if (map.NaviMarkerAlpha > 0.0f) {
        MinimapTarget t;
        t.marker = MapItemKind::NaviTarget;
        t.arrow = MapItemKind::NaviArrow;
        t.x = map.NaviMarker[0];
        t.z = map.NaviMarker[2];
        t.visibility = map.NaviMarkerAlpha;
        t.fadesWithMap = true;
        targets_.push_back(t);
    }
    // Handed over last, when nothing more will be appended, so the frame gets the complete lists.
    f.vehicles = vehicles_;
    f.targets = targets_;
    return f;
}

const WaypointArrowFrame& GameWaypointArrowSource::Read(const RenderView* view) {
    WaypointArrowFrame& f = frame_;
    // Unlike the minimap's frame, this one is not reset, because it also holds the scene stored by
    // SetScene. Every other field that must not go stale has to be written on each call.
    const HudCars& cars = *cars_;
    const int32_t slot = view != nullptr ? RaceViewSlot(*view) : -1;
    f.raceView = std::max(slot, 0);
    f.enabled = Switches.ArrowEnabled;
    f.nearPlane = Config.StartProj;
    f.model = CurrentRaceLoad().Models[kModelArrow1];
    const int32_t followed = FollowedCar(cars, view, f.carPosition, f.carForward);
    const CarCore& car = cars[followed];
    const CarRaceState& carRace = cars[followed];
    // Cleared before the sources are tried. The candidate's position is not cleared, so it means
    // something only while this flag is set.
    f.hasCandidate = false;
    const RoadState& roads = Roads();
    // 1. The career's selected location: the first point of its route.
    const LocationZoneSet* zones = data_ != nullptr ? data_->locations : nullptr;
    if (zones != nullptr && zones->selected >= 0 &&
        zones->selected < static_cast<int32_t>(zones->zones.size())) {
        const int32_t route = zones->zones[static_cast<size_t>(zones->selected)].route;
        // A selected location whose route has no first point does not end the search; the
        // objectives are tried next.
        if (const float* at = RouteFirstPoint(roads.waypoints, route)) {
            std::copy_n(at, 3, f.candidate);
            f.hasCandidate = true;
            return f;
        }
    }
    // 2. The objectives' waypoints and targets: waypoint objectives first,
    // the nearest among equals.
    candidates_.clear();
    for (const auto& [name, objective] : Objectives().Active) {
        if (objective == nullptr) continue;
        ArrowCandidate c;
        ObjectiveTargetPosition target;
        // An objective gives at most one candidate. Its waypoint goes before its target, and a
        // target counts only when flagged for navigation.
        if (objective->GetWaypointPosition(c.position)) {
            c.waypointObjective = objective->TypeId() == kObjectiveWaypoint;
            candidates_.push_back(c);
        } else if (objective->GetTargetPosition(target) && (target.Flags & kTargetNavigation) != 0) {
            std::copy_n(target.Position, 3, c.position);
            c.waypointObjective = objective->TypeId() == kObjectiveWaypoint;
            candidates_.push_back(c);
        }
    }
    const int32_t chosen = ChooseArrowCandidate(candidates_, f.carPosition);
    // A negative result means that no candidate was chosen, which leads on to the waypoint race.
    if (chosen >= 0) {
        std::copy_n(candidates_[static_cast<size_t>(chosen)].position, 3, f.candidate);
        f.hasCandidate = true;
        return f;
    }
    // 3. In the waypoint races, the next waypoint of the route.
    const int32_t mode = CurrentRaceState().RaceMode;
    // The entry shown is one past the stored index: -1 leads to entry 0. After the last entry the
    // range test below fails and no arrow is wanted.
    const int32_t next = carRace.NextWaypoint + 1;
    const auto count = static_cast<int32_t>(roads.waypoints.entries.size());
    if ((mode == 3 || mode == 4) && (car.Flags & (kCarOutOfRace | kCarHeldAtStart)) == 0 && next >= 0 &&
        next < count) {
        std::copy_n(roads.waypoints.entries[static_cast<size_t>(next)].position, 3, f.candidate);
        f.hasCandidate = true;
    }
    return f;
}

}  // namespace bm
