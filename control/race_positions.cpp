#include "control/race_positions.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

Vec3 Column(const float rot[9], int c) {
    return Vec3{rot[c], rot[3 + c], rot[6 + c]};
}
Vec3 ForwardOf(const Car& car) {
    return Column(car.Rot, 2);
}
// The track frame of a car's track position: columns side, up, forward.
const TrackPosition& TrackOf(const Car& car) {
    return Roads().cars[static_cast<size_t>(car.Slot & (kMaxCars - 1))].trackPosition;
}
Vec3 TrackSide(const Car& car) {
    return Column(TrackOf(car).roadFrame, 0);
}
Vec3 TrackForward(const Car& car) {
    return Column(TrackOf(car).roadFrame, 2);
}
int Class(float f) {
    return f > 0.7f ? 1 : (f < -0.7f ? -1 : 0);
}
bool PlayerDriven(const Car& car) {
    return (car.Flags & kCarComputerDriven) == 0;
}
void BlameRearEnd(Car& hitter, Car& victim, float impact) {
    hitter.BlameClock[victim.Slot] = 0.0f;
    hitter.BlameImpact[victim.Slot] += impact;
    victim.VictimClock[hitter.Slot] = 0.0f;
    victim.VictimImpact[hitter.Slot] += impact;
}
void BlameSide(Car& pusher, const Car& other, float impact) {
    pusher.SideBlameClock[other.Slot] = 0.0f;
    pusher.SideBlameImpact[other.Slot] += impact;
}
void BlameWrongWay(Car& driver, const Car& other, float impact) {
    driver.BlameClock[other.Slot] = 0.0f;
    driver.BlameImpact[other.Slot] += impact;
    driver.WrongWayClock[other.Slot] = 0.0f;
}
void Diagnose(const Car& a, const Car& b, const char* what) {
    if (PlayerDriven(a) || PlayerDriven(b)) LogLine("Collision %i/%i: %s\n", a.Slot, b.Slot, what);
}

}  // namespace

void RecordCarCollision(Car& a, Car& b, const Vec3& velocityB, const Vec3& velocityA, float impact) {
    if (a.Slot < 0 || a.Slot >= kMaxCars || b.Slot < 0 || b.Slot >= kMaxCars) return;
    // 1.
    const Vec3 d{a.Pos[0] - b.Pos[0], a.Pos[1] - b.Pos[1], a.Pos[2] - b.Pos[2]};
    const float length = std::sqrt(Dot(d, d));
    if (!(length >= 0.0001f)) return;
    const Vec3 u = d * (1.0f / length);
    // 2.
    const int cb = Class(Dot(ForwardOf(b), u));
    const int ca = Class(-Dot(ForwardOf(a), u));
    const float speedA = std::sqrt(Dot(velocityA, velocityA));
    const float speedB = std::sqrt(Dot(velocityB, velocityB));
    // 3.
    if (ca == 0 && cb == 0) {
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
        if (cb == 1)
            BlameRearEnd(b, a, impact);
        else
            BlameRearEnd(a, b, impact);
        Diagnose(a, b, "rear end");
        return;
    }
    // 6.
    if (ca == 1) {
        const float alongA = Dot(ForwardOf(a), TrackForward(a));
        const float alongB = Dot(ForwardOf(b), TrackForward(b));
        if (alongA * alongB < 0.0f) {
            if (alongB > 0.0f) {
                if (speedA > kBlameSpeed) BlameWrongWay(a, b, impact);
            } else if (speedB > kBlameSpeed) {
                BlameWrongWay(b, a, impact);
            }
            Diagnose(a, b, "head on");
        }
    }
}

void RecountParticipants() {
    RaceState& state = CurrentRaceState();
    CarArray& cars = Cars();
    state.NumCarsAtStart = 0;
    for (int32_t i = 0; i < cars.NumCars && i < kMaxCars; ++i) {
        Car& car = cars[i];
        if (car.Wrecked != 0) {
            car.IsParticipant = 0;
            if (state.RaceMode == kModeKORace) car.PositionFixed = 1;
        }
        if ((car.Flags & kCarOutOfRace) != 0) car.PositionFixed = 1;
        if (car.IsParticipant != 0) ++state.NumCarsAtStart;
    }
}

void UpdateRacePositions(RaceHud* hud) {
    CarArray& cars = Cars();
    const int32_t n = std::min(std::max(cars.NumCars, 0), kMaxCars);
    // 1.
    bool taken[kMaxCars + 2] = {};
    for (int32_t i = 0; i < n; ++i)
        cars[i].PrevPosition = cars[i].Position;
    // 2.
    int32_t ranking[kMaxCars];
    int32_t rankingCount = 0;
    int32_t tail[kMaxCars];
    int32_t tailCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Car& car = cars[i];
        if (car.IsParticipant == 0) {
            tail[tailCount++] = i;
        } else if (car.PositionFixed != 0) {
            if (car.Position >= 1 && car.Position <= n) taken[car.Position] = true;
        } else {
            // 3. Insertion sort on -TotalDistance: equal keys keep the index order.
            int32_t k = rankingCount++;
            while (k > 0 && -cars[ranking[k - 1]].TotalDistance > -car.TotalDistance) {
                ranking[k] = ranking[k - 1];
                --k;
            }
            ranking[k] = i;
        }
    }
    // 4. The running cars, then the tail, each at the lowest free position
    // above the previous one.
    int32_t next = 1;
    auto deal = [&](int32_t index) {
        while (next <= n && taken[next])
            ++next;
        cars[index].Position = next;
        if (next <= n) taken[next] = true;
        ++next;
    };
    for (int32_t k = 0; k < rankingCount; ++k)
        deal(ranking[k]);
    for (int32_t k = 0; k < tailCount; ++k)
        deal(tail[k]);
    // 5. Copied in every case, also when every participant holds a fixed place.
    for (int32_t i = 0; i < n && i < kRaceCarCount; ++i)
        RaceInfo.Cars[i].RacePosition = static_cast<int16_t>(cars[i].Position);
    // 6.
    const int32_t p = cars.PlayerCar;
    if (hud != nullptr && p >= 0 && p < n && cars[p].Position != cars[p].PrevPosition)
        hud->PushPositionDisplay();
}

}  // namespace bm
