#pragma once
// Lane changes and making way. A traffic vehicle changes lanes only when the
// lane it is on (or one a little ahead on its path) stops existing: it
// merges into a neighbouring lane of the same direction, never to overtake.
// A change is taken only with room ahead and behind on the target lane; the
// whole path moves onto the target lane, shifted sideways by the distance
// between the two lanes, so that the vehicle drifts across while the
// driving step consumes the shift. Apart from that, a vehicle asked to make
// way for the player (the manager's five-second request) pulls 15 units to
// one side for as long as the request lasts.

namespace bm {

struct TrafficDriver;
struct TrafficLane;

// A change towards the current lane's left (right) lane: refused without
// that lane or while a change to that side is under way; on success the
// driver stays entered on the lane it left until the change ends, and its
// indicator shows the side.
bool ChangeLeft(TrafficDriver& driver);
bool ChangeRight(TrafficDriver& driver);
// The checks (no connection pending at a junction, the same direction, not
// both lanes on the road's centre line, room ahead four times the margin
// and room behind once) and the switch onto the target lane.
bool TryLaneChange(TrafficDriver& driver, TrafficLane& target);
// The lateral offset while a make-way request lasts: 15 units towards the
// side the road leaves room on (none with 15 units or less of lane left,
// nor on the rightmost lane of a one-way road of three lanes).
float MakeWayOffset(const TrafficDriver& driver);

}  // namespace bm
