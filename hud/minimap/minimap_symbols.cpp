/*
 * Turns a minimap frame into textured, oriented quads on the ground plane and draws them.
 * CollectMapSymbols fills a fixed-size list with the start and finish and then the vehicles, and
 * DrawMapSymbols expands each entry into corners before it adds the markers of nearby targets. A
 * symbol's direction vector carries its scale as its length, so the corner code needs no separate
 * factor. Markers and MinimapArrowDirection test against the same circle, so that a target gets a
 * marker inside it or an arrow outside.
 */
#include "hud/minimap/minimap_symbols.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "hud/core/hud_batch.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

// The limits are exclusive: a mass of exactly 2500 still gives the plain car symbol.
constexpr float kBigCarMass = 2500.0f;
constexpr float kTruckMass = 7500.0f;
constexpr float kHeavyTrailerMass = 3000.0f;

// Blends linearly between the two zoom ends. With scales of 2 at minimum and 1 at maximum zoom, a
// fraction of 0.25 gives 1.75.
float ScaleOf(const MapItem& item, float zoomFraction) {
    return item.scaleMinZoom * (1.0f - zoomFraction) + item.scaleMaxZoom * zoomFraction;
}

// The symbol's forward axis times its scale: the object's own or the map's
// up.
void Direction(const MapItem& item, float fx, float fz, float scale, float angle, float& dx, float& dz) {
    if (item.rotates) {
        // The forward axis has lost its height part, so on a slope it is shorter than 1.
        // Normalising keeps the symbol's size the same; a zero length would divide by zero and
        // falls through to the map's up.
        const float len = std::sqrt(fx * fx + fz * fz);
        if (len > 0.0f) {
            dx = fx / len * scale;
            dz = fz / len * scale;
            return;
        }
    }
    // An angle of 0 gives (0, scale), pointing along +z.
    dx = std::sin(angle) * scale;
    dz = std::cos(angle) * scale;
}

MapExtent ItemExtent(const MapItem& item, bool hasModel, const MapExtent& model) {
    // An item size of 0 asks for the model's own box. Without a model, the item's box centred on
    // the object is used after all.
    if (item.size == 0.0f && hasModel) return model;
    return MapExtent{-item.extentX * 0.5f, item.extentX * 0.5f, -item.extentY * 0.5f, item.extentY * 0.5f};
}

// Appends into storage owned by the caller and never grows. A symbol that does not fit is dropped
// and Add returns false, so the count stays within the capacity.
class SymbolList {
public:
    explicit SymbolList(std::span<MapSymbol> out) : out_(out) {}
    bool Add(const MapSymbol& s) {
        if (count_ >= out_.size()) return false;
        out_[count_++] = s;
        return true;
    }
    size_t count() const { return count_; }
    size_t capacity() const { return out_.size(); }

private:
    std::span<MapSymbol> out_;
    size_t count_ = 0;
};

void AddVehicle(const MapDescription& d, const MinimapVehicle& v, float zoomFraction, float angle,
                SymbolList& list) {
    const MapItem& item = d.item(VehicleItemOf(v));
    const float s = ScaleOf(item, zoomFraction);
    MapSymbol sym;
    sym.item = &item;
    sym.colour = item.color;
    sym.extent = ItemExtent(item, v.hasModelExtent, v.modelExtent);
    Direction(item, v.forwardX, v.forwardZ, s, angle, sym.dirX, sym.dirZ);
    if (!v.hasTrailer) {
        sym.x = v.x;
        sym.z = v.z;
        list.Add(sym);
        return;
    }
    // Vehicle and trailer spread about their midpoint by their scales, so
    // that symbols larger than the vehicles still touch.
    const float mx = (v.x + v.trailerX) * 0.5f, mz = (v.z + v.trailerZ) * 0.5f;
    // With the vehicle at 0, the trailer at 80 and both scales 2, the midpoint is 40 and the
    // places become -40 and 120: the gap doubles along with the symbols.
    sym.x = mx + (v.x - mx) * s;
    sym.z = mz + (v.z - mz) * s;
    list.Add(sym);
    const MapItem& trailer = d.item(TrailerItemOf(v));
    const float st = ScaleOf(trailer, zoomFraction);
    MapSymbol t;
    t.item = &trailer;
    t.colour = trailer.color;
    t.extent = ItemExtent(trailer, v.trailerHasModelExtent, v.trailerExtent);
    Direction(trailer, v.trailerForwardX, v.trailerForwardZ, st, angle, t.dirX, t.dirZ);
    t.x = mx + (v.trailerX - mx) * st;
    t.z = mz + (v.trailerZ - mz) * st;
    list.Add(t);
}

void AddStartFinish(const MapDescription& d, const MinimapFrame& f, float zoomFraction, float angle,
                    SymbolList& list) {
    if (f.track == nullptr || !f.track->loaded()) return;
    const TrackRoads& track = *f.track;
    // Takes the smaller of the stated count and the real list size, so an index below n is valid
    // for both.
    const int32_t n = std::min(track.count, static_cast<int32_t>(track.segments.size()));
    const MapItem& item = d.item(MapItemKind::StartFinish);
    const float s = ScaleOf(item, zoomFraction);
    auto add = [&](int32_t index) {
        // Segments outside the track are passed over without a symbol, which also covers an empty
        // track, where n - 1 is -1.
        if (index < 0 || index >= n) return;
        const TrackSegment& seg = track.segments[static_cast<size_t>(index)];
        MapSymbol sym;
        sym.item = &item;
        sym.colour = item.color;
        sym.x = seg.position[0];
        sym.z = seg.position[2];
        sym.extent = ItemExtent(item, false, MapExtent{});
        Direction(item, seg.ForwardAxis(0), seg.ForwardAxis(2), s, angle, sym.dirX, sym.dirZ);
        list.Add(sym);
    };
    // On a closed track start and finish coincide, so one symbol at segment 0 serves for both and
    // the frame's segments are not consulted.
    if (track.closed) {
        add(0);
    } else {
        add(f.startSegment);
        add(f.finishSegment >= 0 ? f.finishSegment : n - 1);
    }
}

void DrawSymbol(const MapSymbol& s, TextureBase* texture) {
    // A colour of 0 means the item is not to be drawn.
    if (s.colour == 0 || s.item == nullptr) return;
    float c[4][2], uv[4][2];
    MapSymbolCorners(s, c, uv);
    DrawHudQuadCorners(c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1], c[3][0], c[3][1], uv[0][0],
                       uv[0][1], uv[1][0], uv[1][1], uv[2][0], uv[2][1], uv[3][0], uv[3][1], s.colour,
                       texture, true);
}

}  // namespace

float SegmentDistanceOf(const TrackRoads& track, int32_t segment) {
    if (segment < 0 || segment >= static_cast<int32_t>(track.segments.size())) return 0.0f;
    return track.segments[static_cast<size_t>(segment)].distance;
}

uint32_t ScaleColourAlpha(uint32_t colour, float share) {
    const float a = static_cast<float>(colour >> 24);
    // Adding 0.5 before the floor rounds to nearest: alpha 255 at a share of 0.5 gives 128. The
    // clamp comes before the conversion, so a share above 1 cannot spill out of the alpha byte.
    const auto scaled = static_cast<uint32_t>(std::clamp(std::floor(a * share + 0.5f), 0.0f, 255.0f));
    return (scaled << 24) | (colour & 0x00FFFFFFu);
}

MapItemKind VehicleItemOf(const MinimapVehicle& v) {
    // The heavy trailer is tested before the vehicle's own mass, so a traffic vehicle of 2000
    // pulling 3500 is still TrafficTruck2.
    const bool heavyTrailer = v.hasTrailer && v.trailerMass > kHeavyTrailerMass;
    switch (v.kind) {
        case MinimapVehicle::Kind::Traffic:
            if (heavyTrailer) return MapItemKind::TrafficTruck2;
            if (v.mass > kTruckMass) return MapItemKind::TrafficTruck1;
            return v.mass > kBigCarMass ? MapItemKind::TrafficBigCar : MapItemKind::TrafficCar;
        case MinimapVehicle::Kind::RaceCar:
            // For race cars the drone test goes ahead of trailer and mass. They have no item for a
            // truck without a trailer, so one of 9000 gets the big car symbol.
            if (v.player) {
                if (v.drone) return MapItemKind::PlayerDrone;
                if (heavyTrailer) return MapItemKind::PlayerTruck2;
                return v.mass > kBigCarMass ? MapItemKind::PlayerBigCar : MapItemKind::PlayerCar;
            }
            if (v.drone) return MapItemKind::OpponentDrone;
            if (heavyTrailer) return MapItemKind::OpponentTruck2;
            return v.mass > kBigCarMass ? MapItemKind::OpponentBigCar : MapItemKind::OpponentCar;
        case MinimapVehicle::Kind::Train:
            return v.trainPlace == 0   ? MapItemKind::TrainStart
                   : v.trainPlace == 1 ? MapItemKind::TrainMiddle
                                       : MapItemKind::TrainEnd;
        case MinimapVehicle::Kind::Helicopter:
            return MapItemKind::Helicopter;
    }
    return MapItemKind::TrafficCar;
}

MapItemKind TrailerItemOf(const MinimapVehicle& v) {
    if (v.kind == MinimapVehicle::Kind::RaceCar)
        return v.player ? MapItemKind::PlayerTrailer : MapItemKind::OpponentTrailer;
    return MapItemKind::TrafficTrailer;
}

int32_t CollectMapSymbols(const MapDescription& d, const MinimapFrame& f, float zoomFraction, float angle,
                          std::span<MapSymbol> out) {
    SymbolList list(out);
    AddStartFinish(d, f, zoomFraction, angle, list);
    // The room the other vehicles need is kept: traffic stops short of it.
    size_t others = 0;
    for (const MinimapVehicle& v : f.vehicles) {
        // A vehicle with a trailer takes two places in the list.
        if (v.kind != MinimapVehicle::Kind::Traffic) others += v.hasTrailer ? 2 : 1;
    }
    // The comparison prevents the unsigned subtraction from wrapping round when the others alone
    // exceed the capacity. With 1024 places and 60 reserved, traffic may fill the list up to 964,
    // start and finish included.
    const size_t trafficRoom = list.capacity() > others ? list.capacity() - others : 0;
    for (const MinimapVehicle& v : f.vehicles) {
        // Skips this vehicle but goes on: when one place is left, a vehicle with a trailer is
        // passed over and a later single one can still take it.
        if (v.kind == MinimapVehicle::Kind::Traffic && list.count() + (v.hasTrailer ? 2u : 1u) > trafficRoom)
            continue;
        AddVehicle(d, v, zoomFraction, angle, list);
    }
    return static_cast<int32_t>(list.count());
}

void MapSymbolCorners(const MapSymbol& s, float c[4][2], float uv[4][2]) {
    const float own[4][2] = {{s.extent.minA, s.extent.minB},
                             {s.extent.minA, s.extent.maxB},
                             {s.extent.maxA, s.extent.maxB},
                             {s.extent.maxA, s.extent.minB}};
    for (int i = 0; i < 4; ++i) {
        const float a = own[i][0], b = own[i][1];
        // The box's a runs along the right axis (dirZ, -dirX) and b along the forward axis. For a
        // symbol at (10, 20) with direction (0, 2), the corner a = -2, b = 3 lands at (6, 26).
        c[i][0] = s.x + s.dirZ * a + s.dirX * b;
        c[i][1] = s.z - s.dirX * a + s.dirZ * b;
    }
    const float* r = s.item != nullptr ? s.item->texRect : nullptr;
    const float l = r != nullptr ? r[0] : 0.0f, t = r != nullptr ? r[1] : 0.0f;
    const float rt = r != nullptr ? r[2] : 0.0f, bt = r != nullptr ? r[3] : 0.0f;
    uv[1][0] = l;
    uv[1][1] = t;
    uv[3][0] = rt;
    uv[3][1] = bt;
    // Corners B and D always take the rectangle's first and second point. If exactly one axis of
    // the rectangle runs backwards, A and C trade coordinates, which gives a quarter turn of the
    // picture instead of a mirror image. This lets a rectangle describe a symbol stored lying on
    // its side.
    if ((rt - l) * (bt - t) >= 0.0f) {
        uv[0][0] = l;
        uv[0][1] = bt;
        uv[2][0] = rt;
        uv[2][1] = t;
    } else {
        uv[0][0] = rt;
        uv[0][1] = t;
        uv[2][0] = l;
        uv[2][1] = bt;
    }
}

bool MinimapArrowDirection(const MinimapCamera& cam, float arrowRadius, float x, float z, float dir[2]) {
    float clip[3];
    ProjectMinimapPoint(cam, x, z, clip);
    // A depth term of 0 has no projection, and the division below would fail.
    if (clip[2] == 0.0f) return false;
    float nx = clip[0] / clip[2], ny = -clip[1] / clip[2];
    // Dividing by a negative depth term mirrors a point behind the camera through the centre.
    // Flipping both signs brings the arrow back to the side where the target lies.
    if (clip[2] < 0.0f) {
        nx = -nx;
        ny = -ny;
    }
    const float r2 = nx * nx + ny * ny;
    // Projected coordinates span 2 across the map, so the radius is doubled: an arrowRadius of
    // 0.45 means a distance of 0.9, compared squared as 0.81.
    if (r2 < 4.0f * arrowRadius * arrowRadius) return false;
    const float len = std::sqrt(r2);
    // With a radius of 0 a target in the exact centre gets this far and has no direction.
    if (!(len > 0.0f)) return false;
    dir[0] = nx / len;
    dir[1] = ny / len;
    return true;
}

void DrawMapSymbols(const MapDescription& d, const MinimapFrame& f, const MinimapCamera& cam,
                    TextureBase* texture, float zoomFraction, float angle) {
    std::array<MapSymbol, kMapSymbolCapacity> symbols;
    const int32_t n = CollectMapSymbols(d, f, zoomFraction, angle, symbols);
    for (int32_t i = 0; i < n; ++i)
        DrawSymbol(symbols[static_cast<size_t>(i)], texture);
    // Markers of the targets inside the circle: fixed to world +z.
    for (const MinimapTarget& target : f.targets) {
        if (!(target.visibility > 0.0f)) continue;
        float clip[3];
        ProjectMinimapPoint(cam, target.x, target.z, clip);
        if (clip[2] == 0.0f) continue;
        const float px = clip[0] / clip[2], py = clip[1] / clip[2];
        // The exact opposite of the test in MinimapArrowDirection: a target right on the circle
        // gets the arrow and no marker.
        if (!(px * px + py * py < 4.0f * d.arrowRadius * d.arrowRadius)) continue;
        const MapItem& item = d.item(target.marker);
        if (item.color == 0) continue;
        const float s = ScaleOf(item, zoomFraction);
        MapSymbol m;
        m.item = &item;
        m.x = target.x;
        m.z = target.z;
        m.dirX = 0.0f;
        m.dirZ = s;
        m.extent =
            MapExtent{-item.extentX * 0.5f, item.extentX * 0.5f, -item.extentY * 0.5f, item.extentY * 0.5f};
        // Partial visibility fades the alpha and leaves the colour as it is; at 1 or more the
        // item's colour is used unchanged.
        m.colour = target.visibility < 1.0f ? ScaleColourAlpha(item.color, target.visibility) : item.color;
        DrawSymbol(m, texture);
    }
}

}  // namespace bm
