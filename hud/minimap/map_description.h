#pragma once
// The minimap's layout and style: the table "stdstuff\map.lua" (read from
// its "lc" file once at program start). Positions of the 2D layout are in
// the units of the reference rectangle; world distances are read in metres
// and kept in game units, speeds read in km/h and kept in m/s. The keys
// ending in "Coords" are texture rectangles of "map2.tga"; the rectangles of
// roads, symbols and arrows lie in "map.tga" (both of "stdstuff").
//
// Main thread, at program start; read by the minimap elements afterwards.

#include <cstdint>
#include <string_view>

namespace bm {

// The kinds of map symbols and arrows, in the order the table names them.
enum class MapItemKind : int32_t {
    PlayerCar,
    PlayerDrone,
    PlayerBigCar,
    PlayerTruck2,
    PlayerTrailer,
    OpponentCar,
    OpponentDrone,
    OpponentBigCar,
    OpponentTruck2,
    OpponentTrailer,
    TrafficCar,
    TrafficBigCar,
    TrafficTruck1,
    TrafficTruck2,
    TrafficTrailer,
    TrainStart,
    TrainMiddle,
    TrainEnd,
    Helicopter,
    NaviTarget,
    NaviArrow,
    WaypointMarker,
    WaypointArrow,
    ObjectiveMarker,
    ObjectiveArrow,
    StartFinish,
};
inline constexpr int32_t kMapItemCount = 26;

// The look of one kind of symbol or arrow.
struct MapItem {
    float scaleMinZoom = 0.0f;  // symbol scale fully zoomed in
    float scaleMaxZoom = 0.0f;  // and fully zoomed out
    uint32_t color = 0;         // ARGB; 0: the kind is not drawn
    bool rotates = true;        // turns with its object (else stays upright on the map)
    // The longer side: game units for symbols (0: a vehicle's own ground
    // extent), a share of the mask's height for arrows.
    float size = 0.0f;
    float texRect[4] = {};  // left, top, right, bottom in "map.tga"
    float extentX = 0.0f;   // from size and texRect at the minimap's reset
    float extentY = 0.0f;
};

// A strip along a curve: the texture columns of its edges and its width.
struct SplineDef {
    float uLeft = 0.0f;
    float uRight = 0.0f;
    float width = 0.0f;  // game units
};

inline constexpr int32_t kMapRoadLayers = 5;  // "Street", "Tram", "Rail", "River", "Misc"
inline constexpr int32_t kMapSubKinds = 8;
inline constexpr int32_t kMapSplineDefs = 2 + kMapRoadLayers * kMapSubKinds;
inline constexpr int32_t kMapTrackMarkerStyle = 0;
inline constexpr int32_t kMapPathHintStyle = 1;
// The most pieces a road curve may be cut into (the strips' index table).
inline constexpr int32_t kMapMaxSegments = 16;

struct MapDescription {
    float referenceRect[4] = {};
    float elementWidth = 0.0f;  // layout units of a single race view
    float elementHeight = 0.0f;
    float bgCoords[4] = {};
    float bgPosition[4] = {};
    uint32_t bgColor = 0;  // the rendered map's clear colour

    // "RenderMap"
    float viewAngle = 0.0f;     // radians: tilt away from straight down
    float minZoom = 0.0f;       // game units of ground across the map at low speed
    float maxZoom = 0.0f;       // and at high speed
    float minZoomSpeed = 0.0f;  // m/s
    float maxZoomSpeed = 0.0f;
    float zoomErrMul = 0.0f;   // share of the zoom error left after one second
    float angleErrMul = 0.0f;  // and of the heading error
    float carPosInMap[2] = {};
    float arrowRadius = 0.0f;    // in map sizes: markers inside, arrows outside
    float arrowAtRadius = 0.0f;  // where the arrows sit
    float drawMargin = 0.0f;     // game units around the visible ground
    int32_t segments = 0;        // pieces of a road curve, 0 ... kMapMaxSegments
    float roadFadeIn = 0.0f;     // game units: the track drawn around the car
    float roadDrawBehind = 0.0f;
    float roadDrawDist = 0.0f;
    float roadFadeOut = 0.0f;
    SplineDef splineDefs[kMapSplineDefs] = {};
    // The style (index into splineDefs) of each road layer and sub-kind; -1
    // not drawn.
    int32_t roadStyles[kMapRoadLayers][kMapSubKinds];
    MapItem items[kMapItemCount] = {};

    // "DrawMap"
    float maskCoords[4] = {};
    float maskPosition[4] = {};  // where the map shows; also the render target's size
    float overlayCoords[4] = {};
    float overlayPosition[4] = {};
    bool hasOverlay = false;

    // "InfoMap"
    bool hasInfo = false;
    float infoBgCoords[4] = {};
    float infoBgPosition[4] = {};
    float textPosition[2] = {};
    int32_t textAlign = 0;
    float textSize = 0.0f;
    uint32_t textColor = 0;
    float percentPosition[2] = {};
    int32_t percentAlign = 0;
    float percentSize = 0.0f;
    uint32_t percentColor = 0;
    float lapCountPosition[2] = {};
    int32_t lapCountAlign = 0;
    float lapCountSize = 0.0f;
    uint32_t lapCountColor = 0;
    float lapBlendTime = 0.0f;  // seconds
    float lapOffset[2] = {};
    float lapSize1 = 0.0f;
    float lapSize2 = 0.0f;
    uint32_t lapColor1 = 0;
    uint32_t lapColor2 = 0;

    MapDescription();
    const MapItem& item(MapItemKind kind) const { return items[static_cast<int32_t>(kind)]; }
    MapItem& item(MapItemKind kind) { return items[static_cast<int32_t>(kind)]; }
    // The style of a road segment's layer and sub-kind; null when such roads
    // are not drawn (also for a layer or sub-kind outside the table).
    const SplineDef* RoadStyle(int32_t layer, int32_t subKind) const;
};

// Reads the table (a game path such as "stdstuff\map.lua") over the record's
// values; a missing or failing file leaves the record as it was (a fresh
// record then draws nothing and has no size). "Segments" is held to 0 ...
// kMapMaxSegments.
void LoadMapDescription(std::string_view fileName, MapDescription& out);

inline constexpr const char* kMapDescriptionFile = "stdstuff\\map.lua";

}  // namespace bm
