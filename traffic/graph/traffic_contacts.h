#pragma once
// A contact of the traffic manager: a world entity near the traffic (a car,
// a traffic vehicle, a trailer, a loose object ...) between the entity
// grid's enter and leave reports. The driving looks at the contacts that are
// obstacles to it.

#include <cstdint>

namespace bm {

class MovingObject;

struct TrafficContact {
    uint32_t slot = 0;
    // Every entity except traffic vehicles (and the trailers they pull) is an
    // obstacle; a traffic vehicle becomes one while it holds a junction or
    // has given up.
    bool isObstacle = true;
    MovingObject* entity = nullptr;  // its kind, position and tagged id (gridId)
    uint8_t flag = 0;
    int32_t value = -1;
};

}  // namespace bm
