#pragma once
// The game's minimap frame: the car the current view follows, the race's
// track, road network and navigation route, the traffic cars and race cars
// with their trailers, the waypoints of the active route and the
// navigation target.
//
// Main thread (and the race loading thread at the elements' reset).

#include <vector>

#include "hud/minimap/minimap.h"

namespace bm {

class GameMinimapSource final : public MinimapSource {
public:
    const MinimapFrame& Read() override;

private:
    MinimapFrame frame_;
    std::vector<MinimapVehicle> vehicles_;
    std::vector<MinimapTarget> targets_;
};

}  // namespace bm
