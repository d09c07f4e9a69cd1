/*
 * Judges each reported contact between two cars and, separately, works out the race places.
 * RecordCarCollision sorts a contact into side, rear-end or head-on from the poses, then uses
 * velocities and track frames where needed to choose the car whose blame tables grow.
 * RecountParticipants turns wrecks and cars out of the race into the IsParticipant and
 * PositionFixed fields. UpdateRacePositions reads those fields, so a recount has to come first for
 * the ranking to see a car that has just dropped out.
 */
#include "control/race_positions.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "roads/road_state.h"

namespace bm {
namespace {

Vec3 Column(const float rot[9], int c) {
    return Vec3{rot[c], rot[3 + c], rot[6 + c]};
}
Vec3 ForwardOf(const CarMotion& car) {
    return Column(car.Rot, 2);
}
// The track frame of a car's track position: columns side, up, forward.
const TrackPosition& TrackOf(const CarCore& car) {
    return Roads().cars[static_cast<size_t>(car.Slot & (kMaxCars - 1))].trackPosition;
}
Vec3 TrackSide(const CarCore& car) {
    return Column(TrackOf(car).roadFrame, 0);
}
Vec3 TrackForward(const CarCore& car) {
    return Column(TrackOf(car).roadFrame, 2);
}
// 0.7 is the cosine of about 45 degrees, so 1 means the other car lies ahead, -1 behind and 0
// roughly beside.
int Class(float f) {
    return f > 0.7f ? 1 : (f < -0.7f ? -1 : 0);
}
bool PlayerDriven(const CarCore& car) {
    return (car.Flags & kCarComputerDriven) == 0;
}
// A car's slot and the blame records of its contacts.
using BlameCar = CarParts<const CarCore, CarRaceState>;
// Both cars keep a record under the other's slot. The clocks restart at 0 on each contact, while
// the impacts add up.
void BlameRearEnd(BlameCar hitter, BlameCar victim, float impact) {
    const int32_t hitterSlot = static_cast<const CarCore&>(hitter).Slot;
    const int32_t victimSlot = static_cast<const CarCore&>(victim).Slot;
    CarRaceState& h = hitter;
    CarRaceState& v = victim;
    h.BlameClock[victimSlot] = 0.0f;
    h.BlameImpact[victimSlot] += impact;
    v.VictimClock[hitterSlot] = 0.0f;
    v.VictimImpact[hitterSlot] += impact;
}
void BlameSide(BlameCar pusher, const CarCore& other, float impact) {
    CarRaceState& p = pusher;
    p.SideBlameClock[other.Slot] = 0.0f;
    p.SideBlameImpact[other.Slot] += impact;
}
void BlameWrongWay(BlameCar driver, const CarCore& other, float impact) {
    CarRaceState& d = driver;
    d.BlameClock[other.Slot] = 0.0f;
    d.BlameImpact[other.Slot] += impact;
    d.WrongWayClock[other.Slot] = 0.0f;
}
void Diagnose(const CarCore& a, const CarCore& b, const char* what) {
    if (PlayerDriven(a) || PlayerDriven(b)) LogLine("Collision %i/%i: %s\n", a.Slot, b.Slot, what);
}

}  // namespace

void RecordCarCollision(CollisionCar a, CollisionCar b, const Vec3& velocityB, const Vec3& velocityA,
                        float impact) {
    const CarCore& coreA = a;
    const CarCore& coreB = b;
    // The slots index the blame tables, so a bad one must be turned away before anything is
    // written.
    if (coreA.Slot < 0 || coreA.Slot >= kMaxCars || coreB.Slot < 0 || coreB.Slot >= kMaxCars) return;
    // 1.
    const CarMotion& motionA = a;
    const CarMotion& motionB = b;
    const Vec3 d{motionA.Pos[0] - motionB.Pos[0], motionA.Pos[1] - motionB.Pos[1],
                 motionA.Pos[2] - motionB.Pos[2]};
    const float length = std::sqrt(Dot(d, d));
    // The negated test rejects a NaN distance along with cars at almost the same point, which have
    // no usable direction.
    if (!(length >= 0.0001f)) return;
    // u points from b to a. Hence b's forward is tested against u and a's against -u, and each
    // class tells where the other car lies.
    const Vec3 u = d * (1.0f / length);
    // 2.
    const int cb = Class(Dot(ForwardOf(b), u));
    const int ca = Class(-Dot(ForwardOf(a), u));
    const float speedA = std::sqrt(Dot(velocityA, velocityA));
    const float speedB = std::sqrt(Dot(velocityB, velocityB));
    // 3.
    if (ca == 0 && cb == 0) {
        // Summed sideways speed times the lateral offset from a to b. With a moving at 1.5, b at 0
        // and b's lateral 2 higher, s is 3 and a is blamed; with a at 0 and b at -1.5, s is -3 and
        // b is.
        const float s = (Dot(TrackSide(a), velocityA) + Dot(TrackSide(b), velocityB)) *
                        (TrackOf(b).lateral - TrackOf(a).lateral);
        if (s <= 0.0f) {
            if (speedB > kBlameSpeed) BlameSide(b, a, impact);
        } else if (speedA > kBlameSpeed) {
            BlameSide(a, b, impact);
        }
        Diagnose(a, b, "side");
        return;
    }
    // 4.
    if (ca == 0 || cb == 0) return;
    // 5.
    if (ca != cb) {
        // One nose has met one tail here, and the car with class 1 ran into the other. No minimum
        // speed applies.
        if (cb == 1)
            BlameRearEnd(b, a, impact);
        else
            BlameRearEnd(a, b, impact);
        Diagnose(a, b, "rear end");
        return;
    }
    // 6.
    if (ca == 1) {
        // Two noses have met; two tails, both -1, are blamed on nobody.
        const float alongA = Dot(ForwardOf(a), TrackForward(a));
        const float alongB = Dot(ForwardOf(b), TrackForward(b));
        if (alongA * alongB < 0.0f) {
            // Blame goes to the car pointing against the track's direction, and only when it is
            // faster than kBlameSpeed.
            if (alongB > 0.0f) {
                if (speedA > kBlameSpeed) BlameWrongWay(a, b, impact);
            } else if (speedB > kBlameSpeed) {
                BlameWrongWay(b, a, impact);
            }
            Diagnose(a, b, "head on");
        }
    }
}

void RecountParticipants(ParticipantCars cars) {
    RaceState& state = CurrentRaceState();
    state.NumCarsAtStart = 0;
    for (int32_t i = 0; i < cars.NumCars() && i < kMaxCars; ++i) {
        CarRaceState& car = cars[i];
        const CarCore& core = cars[i];
        if (car.Wrecked != 0) {
            car.IsParticipant = 0;
            if (state.RaceMode == kModeKORace) car.PositionFixed = 1;
        }
        if ((core.Flags & kCarOutOfRace) != 0) car.PositionFixed = 1;
        // A car flagged out but not wrecked keeps taking part, so it is still counted.
        if (car.IsParticipant != 0) ++state.NumCarsAtStart;
    }
}

void UpdateRacePositions(PositionCars cars, RaceHud* hud) {
    const int32_t n = std::min(std::max(cars.NumCars(), 0), kMaxCars);
    // The place (CarScriptFields::Position) and the race's own records of car i.
    const auto place = [&cars](int32_t i) -> int32_t& {
        return static_cast<CarScriptFields&>(cars[i]).Position;
    };
    const auto race = [&cars](int32_t i) -> CarRaceState& { return cars[i]; };
    // 1.
    bool taken[kMaxCars + 2] = {};
    for (int32_t i = 0; i < n; ++i)
        race(i).PrevPosition = place(i);
    // 2.
    int32_t ranking[kMaxCars];
    int32_t rankingCount = 0;
    int32_t tail[kMaxCars];
    int32_t tailCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        const CarRaceState& car = race(i);
        // Tested before PositionFixed, so a car that doesn't take part goes to the tail even with
        // a fixed place.
        if (car.IsParticipant == 0) {
            tail[tailCount++] = i;
        } else if (car.PositionFixed != 0) {
            if (place(i) >= 1 && place(i) <= n) taken[place(i)] = true;
        } else {
            // 3. Insertion sort on -TotalDistance: equal keys keep the index order.
            int32_t k = rankingCount++;
            // Distances of 500, 700 and 500 give the order 1, 0, 2.
            while (k > 0 && -race(ranking[k - 1]).TotalDistance > -car.TotalDistance) {
                ranking[k] = ranking[k - 1];
                --k;
            }
            ranking[k] = i;
        }
    }
    // 4. The running cars, then the tail, each at the lowest free position
    // above the previous one.
    int32_t next = 1;
    // With 4 cars and place 2 held by a car with a fixed place, the others get 1, 3 and 4.
    auto deal = [&](int32_t index) {
        while (next <= n && taken[next])
            ++next;
        place(index) = next;
        if (next <= n) taken[next] = true;
        ++next;
    };
    for (int32_t k = 0; k < rankingCount; ++k)
        deal(ranking[k]);
    for (int32_t k = 0; k < tailCount; ++k)
        deal(tail[k]);
    // 5. Copied in every case, also when every participant holds a fixed place.
    for (int32_t i = 0; i < n && i < kRaceCarCount; ++i)
        RaceInfo.Cars[i].RacePosition = static_cast<int16_t>(place(i));
    // 6.
    const int32_t p = cars.PlayerCar();
    if (hud != nullptr && p >= 0 && p < n && place(p) != race(p).PrevPosition) hud->PushPositionDisplay();
}

}  // namespace bm
