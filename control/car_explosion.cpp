/*
 * Arms a car's explosion and carries it through numbered states, with ExplosionState and
 * ExplosionTime on the car keeping the progress between steps. Each step past the due time chooses
 * land or water afresh from the car's water level: on land the blast comes at once, over water the
 * state climbs by one and the blast comes on reaching kExploded. A paired drone gets the blast
 * effect but no engine failure, damage report or end reason.
 */
#include "control/car_explosion.h"

#include <cmath>

#include "control/car_flags.h"
#include "control/car_wrecks.h"
#include "control/race_phase.h"
#include "effects/explosions.h"
#include "platform/random.h"
#include "race/race_interfaces.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

constexpr float kStateInterval = 0.2f;  // seconds between the states of a sinking car
constexpr float kLandBlastSize = 8.0f;
constexpr float kWaterBlastSize = 12.0f;
constexpr float kWreckForce = 105.0f;  // breaks every breakable body part off
constexpr float kNoWaterBelow = -5000.0f;
constexpr int32_t kExploded = 5;
constexpr float kTwoPi = 6.28318530718f;

// A turn by a random angle about the vertical axis (rows).
void RandomTurn(float turn[9]) {
    const float a = SimpleRandomFloat() * kTwoPi;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float m[9] = {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
    for (int i = 0; i < 9; ++i)
        turn[i] = m[i];
}

// a x b of two row-by-row 3 x 3 matrices.
void Multiply(const float a[9], const float b[9], float out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

void ExplodeOnLand(Car& car, const CarExplosionLinks& links) {
    car.ExplosionState = kExploded;
    float turn[9];
    RandomTurn(turn);
    float blast[9];
    // The middle row of the turn is (0, 1, 0), so the blast keeps the middle row of car.Rot at any
    // angle and only its other two rows are spun.
    Multiply(turn, car.Rot, blast);
    car.BodyParts.Step(0.0f, kWreckForce, car.WaterLevel, links.Damage.Frame);
    AddVehicleExplosion(car.Pos, blast, kLandBlastSize, ExplosionProgram::Large, 0.0f);
    if (!race_cars::PairedDrone(car)) {
        EngineFailureEvent(car, links.Damage);
        car.EndReason = kEndExploded;
    }
    if (Trailer* trailer = TrailerAt(car.TrailerIndex)) {
        trailer->BodyParts.Step(0.0f, kWreckForce, car.WaterLevel, links.Damage.Frame);
        trailer->BurnTime = 10.0f + 5.0f * SimpleRandomFloat();
    }
    // A land blast ends at state 6 and a water blast at 5; UpdateCarExplosion ignores both.
    ++car.ExplosionState;
}

void SinkAndExplode(Car& car, const CarExplosionLinks& links) {
    ++car.ExplosionState;
    if (car.ExplosionState != kExploded) return;
    float turn[9];
    RandomTurn(turn);
    const float at[3] = {car.Pos[0], car.WaterLevel, car.Pos[2]};
    AddVehicleExplosion(at, turn, kWaterBlastSize, ExplosionProgram::Water, 0.0f);
    if (race_cars::PairedDrone(car)) return;
    if (links.Hud != nullptr) links.Hud->ReportCarDamage(car.Slot);
    car.EndReason = kEndExploded;
}

}  // namespace

void RequestCarExplosion(Car& car, float delay) {
    if (car.ExplosionState != 0) return;
    car.ExplosionState = 1;
    car.ExplosionTime = -delay;
    if (car.SetBackPending == 0) car.SetBackPending = 1;
}

void RacePhaseServices::RequestCarExplosion(int32_t car, float delay) {
    if (car >= 0 && car < kMaxCars) bm::RequestCarExplosion(Cars()[car], delay);
}

void UpdateCarExplosion(Car& car, const CarExplosionLinks& links) {
    if (car.ExplosionState < 1 || car.ExplosionState >= kExploded) return;
    car.ExplosionTime += links.FrameTime;
    // ExplosionTime starts at minus the delay, so state 1 falls due just past 0 and states 2 to 4
    // past 0.2, 0.4 and 0.6 s. With a delay of 1 s, a car on land blows up about 1 s after arming
    // and one over water after about 1.6 s. Over water a call advances a single state, however
    // long the frame.
    if (!(car.ExplosionTime > static_cast<float>(car.ExplosionState - 1) * kStateInterval)) return;
    if (car.WaterLevel <= kNoWaterBelow)
        ExplodeOnLand(car, links);
    else
        SinkAndExplode(car, links);
}

}  // namespace bm
