#pragma once
// How a traffic vehicle reacts to what moves near it apart from the
// traffic it follows: the players' and computer drivers' cars, trains,
// loose scenery, the triggers' obstacles and traffic vehicles that have
// given up or hold a junction (the contacts flagged as obstacles). Once a
// frame the prediction looks at each such contact within 1700 units, works
// out whether and when the two footprints will meet, and posts speed
// requests (an evasive shift, a speed and a distance) keyed by the time of
// the predicted contact; it also starts the headlight flash and the horn.
// Positions are game units; the prediction works in metres (a tenth) and
// gives its shift and distance back in game units.

#include <array>
#include <optional>

#include "platform/vec3.h"

namespace bm {

class MovingObject;
struct TrafficDriver;

// The distance from the entity's origin to the edge of its ground
// footprint (its box, 100 larger on every side for a train) along a
// direction on the ground; none when the direction is zero or meets no
// edge.
std::optional<float> ExtentToward(const MovingObject& entity, const Vec3& direction);
// Along the entity's backward direction.
std::optional<float> RearExtent(const MovingObject& entity);
// The four ground corners of the entity's box (100 larger for a train), in
// world x and z (y 0).
std::array<Vec3, 4> Corners(const MovingObject& entity);

// The prediction over the flagged contacts near the driver's vehicle:
// posts the driver's speed requests, starts flash and horn pulses, and with
// a contact chosen writes its distance into obstacleDistance and returns
// the evasive shift (0 and obstacleDistance left alone without one).
float PredictObstacles(TrafficDriver& driver, float& obstacleDistance);

}  // namespace bm
