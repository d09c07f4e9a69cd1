#pragma once
// The minimap's drawing pieces shared by its files: the element's layout of
// one frame, the symbols and markers of the render pass and the composition
// on the HUD.

#include <cstdint>
#include <span>

#include "hud/minimap/map_description.h"
#include "hud/minimap/minimap.h"
#include "hud/minimap/minimap_camera.h"

namespace bm {

struct HudScreen;

// The element's layout in one frame: the reference rectangle's map onto the
// (sliding) element, the mask's rectangle in layout units, the render pass's
// pixel origin and target size.
struct MinimapLayout {
    float sx = 0.0f;
    float sy = 0.0f;
    float ox = 0.0f;
    float oy = 0.0f;
    float mask[4] = {};
    float px0 = 0.0f;
    float py0 = 0.0f;
    float targetWidth = 1.0f;
    float targetHeight = 1.0f;
    uint32_t alphaByte = 255;
};

// One symbol on the ground: its place, its forward axis times its scale,
// its box in its own axes and its look.
struct MapSymbol {
    float x = 0.0f;
    float z = 0.0f;
    float dirX = 0.0f;
    float dirZ = 0.0f;
    MapExtent extent;
    uint32_t colour = 0;
    const MapItem* item = nullptr;
};

inline constexpr int32_t kMapSymbolCapacity = 1024;

// The item of a vehicle and of its trailer.
MapItemKind VehicleItemOf(const MinimapVehicle& v);
MapItemKind TrailerItemOf(const MinimapVehicle& v);
// The symbols of a frame in drawing order (start and finish, then the
// vehicles with their trailers); traffic gives way when the list would
// overflow. Returns the count written.
int32_t CollectMapSymbols(const MapDescription& d, const MinimapFrame& f, float zoomFraction, float angle,
                          std::span<MapSymbol> out);
// The four corners (x, z) and texture coordinates (u, v) of a symbol, in
// the order A, B, C, D.
void MapSymbolCorners(const MapSymbol& s, float corners[4][2], float uv[4][2]);
// The symbols and the markers of the targets inside the map's circle, into
// the open batch.
void DrawMapSymbols(const MapDescription& d, const MinimapFrame& f, const MinimapCamera& cam,
                    TextureBase* texture, float zoomFraction, float angle);
// A target's arrow direction on the screen (x right, y down) when it lies
// outside the map's circle; false when it is inside (it gets a marker).
bool MinimapArrowDirection(const MinimapCamera& cam, float arrowRadius, float x, float z, float dir[2]);
// Background, map, overlay, arrows and info display on the HUD.
void ComposeMinimap(const MapDescription& d, const MinimapFrame& f, const MinimapCamera& cam,
                    const MinimapLayout& lay, const HudScreen& screen, TextureBase* map,
                    const HudMinimap& element, const HudElementData* data);
// The distance along the track of a segment (0 outside the list).
float SegmentDistanceOf(const TrackRoads& track, int32_t segment);
// The part of a route link drawn: its parameters in order and within 0 ... 1,
// and the first and last sample k / segments.
struct MapRouteRange {
    float ta = 0.0f;
    float tb = 1.0f;
    int32_t k0 = 0;
    int32_t k1 = 0;
};
MapRouteRange RouteLinkRange(float ta, float tb, int32_t segments);
// One sample of the track marker: its segment, alpha and texture v.
struct TrackMarkerSample {
    int32_t segment = 0;
    float alpha = 1.0f;
    float v = 0.0f;
};
// The samples of one half of the track marker from the car's sample (the
// segment rounded down to even): backwards with step -2, forwards with 2.
// Returns the count written (at most out.size()).
int32_t TrackMarkerHalf(const MapDescription& d, const TrackRoads& track, int32_t start, int32_t step,
                        std::span<TrackMarkerSample> out);
// A colour's alpha times a share, rounded.
uint32_t ScaleColourAlpha(uint32_t colour, float share);

}  // namespace bm
