#pragma once
// The game's frame of the map view's info overlay: the map view's camera and
// the level's heights, the race track, the navigation route, the waypoints
// still to reach, the cars with their names, the navigation target and the
// location picked on the map. Main thread.

#include <vector>

#include "hud/mapview/map_info.h"

namespace bm {

struct HudElementData;

class GameMapInfoSource final : public MapInfoSource {  // Stand-in: GameMapInfoSource.
public:
    explicit GameMapInfoSource(const HudElementData* data) : data_(data) {}
    const MapInfoFrame& Read() override;

private:
    const HudElementData* data_;
    MapInfoFrame frame_;
    std::vector<MapInfoMark> marks_;
    std::vector<MapInfoLabel> labels_;
};

}  // namespace bm
