#pragma once
// The map view's elements behind the in-race menu: the info overlay (tag
// 'info' on the map screen: the race track and the navigation route as
// bands, icons of waypoints, objectives, locations, cars and targets, and
// name labels), switched by the map's "Toggle Infos" key between
// everything, nothing and icons without names.
//
// What the overlay shows comes in one record per frame from a source (the
// game's reads the map view, the level, the roads and the cars; tests fill
// the record themselves). Main thread.

#include <cstdint>
#include <span>
#include <string>

#include "hud/core/hud.h"

namespace bm {

class RoadNet;
class TextureBase;
struct TrackRoads;
struct NaviDisplayPath;

// The icons of "mapinfos.tga".
enum class MapInfoIcon : int32_t {
    Player,
    Opponent,
    PoliceCar,
    MissionLocation,
    Repairpoint,
    Changepoint,
    LocationKind2,
    WaypointDrive,
    WaypointStop,
    NavigationTarget,
    MapTarget,
};
inline constexpr int32_t kMapInfoIconCount = 11;

struct MapInfoIconStyle {
    float texRect[4];  // left, top, right, bottom
    float far;         // side in layout units with the camera at its top
    float near;        // and fully zoomed in
};
const MapInfoIconStyle& MapInfoIconStyleOf(MapInfoIcon icon);

// One icon on the map: where, and for a car its heading.
struct MapInfoMark {
    MapInfoIcon icon = MapInfoIcon::WaypointDrive;
    float position[3] = {};
    bool turned = false;  // cars: turned to their forward axis on the ground
    float forwardX = 0.0f;
    float forwardZ = 1.0f;
    bool careerDoneOnly = false;  // shown only once the career is complete
};

// One name label: a location's (shown when zoomed in) or a car's.
struct MapInfoLabel {
    float position[3] = {};
    bool location = false;
    std::string text;  // at most 63 bytes are shown
};

struct MapInfoFrame {
    float viewProjection[16] = {};  // the map view's, row vectors
    float cameraHeight = 0.0f;
    float nearPlane = 0.0f;
    float levelTop = 0.0f;  // the highest and lowest point of the level
    float levelBottom = 0.0f;
    const TrackRoads* track = nullptr;
    const RoadNet* roads = nullptr;
    const NaviDisplayPath* navi = nullptr;
    std::span<const MapInfoMark> marks;    // in drawing order
    std::span<const MapInfoLabel> labels;  // locations first, then cars
};

class MapInfoSource {
public:
    virtual ~MapInfoSource() = default;
    virtual const MapInfoFrame& Read() = 0;
};

// The zoom of the map camera: 1 at its lowest height, 0 at its highest.
float MapInfoZoom(const MapInfoFrame& f);
// A name label's text height at a zoom: 12 units zoomed out, 18 zoomed in.
float MapInfoLabelHeight(float zoom);
// The record indices of the track band's vertex pairs and whether each is
// faded (0 transparent, 1 half, 2 opaque); returns the count (at most
// out.size()). An open track of fewer than 9 records has no fades and never
// reads outside its list.
struct MapBandPair {
    int32_t index = 0;
    int32_t fade = 2;
};
int32_t MapTrackBandPairs(int32_t n, bool closed, std::span<MapBandPair> out);
// The band texture's scale along the track: whole repeats round a closed
// track.
float MapTrackBandScale(float length, bool closed);

class HudMapInfo final : public HudElement {
public:
    explicit HudMapInfo(MapInfoSource* source);

    void Reset() override;
    void Update(float dt) override;
    void Draw() override;
    // The "Toggle Infos" key: everything, nothing, icons only, everything.
    void Toggle();
    // The map view opens again: fades snap to their targets.
    void Refresh(bool careerDone);

    bool toggledThisFrame = false;
    bool showOverlay = true;
    bool careerComplete = false;
    bool showNames = true;
    bool snapFades = true;
    float overlayFade = 1.0f;
    float namesFade = 1.0f;
    float locationNamesFade = 1.0f;

private:
    MapInfoSource* source_;
};

}  // namespace bm
