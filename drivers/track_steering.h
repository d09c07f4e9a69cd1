#pragma once
// The three per-step routines that turn a car's speed advice into driving
// inputs: the steering of a computer car along the track roads towards its
// lateral aim, the speed control that turns the advised speed and brake
// demand into throttle and brake (for computer cars, and as the driving
// assist of player cars), and the nitro decision of computer cars.
//
// Thread rule: main thread (the simulation step).

#include "drivers/ki_driver.h"
#include "roads/road_state.h"
#include "vehicles/car_drivetrain.h"

namespace bm {

struct Car;

// Steers the car along the track roads towards its lateral target (exact:
// straight at it, else at a ramped aim); sets SteerTarget and runs the
// car's steering smoother. Nothing without track roads.
void UpdateTrackSteering(RoadState& roads, Car& car, bool exactAim, const KiDriverContext& context);

// The lateral correction's steering angle delta (radians) limited so that
// the yaw rate it adds at forward speed u (m/s) to the curve's yaw rate
// curveYaw (rad/s) stays within the grip: |u x yaw| <= grip (m/s^2); D is the
// car's wheelbase in game units. A correction that turns against the curve
// may always go back to none; without speed or grip it is left alone.
float LimitLateralCorrection(float delta, float u, float curveYaw, float D, float grip);

// Throttle and brake from the advised speed and the brake demand, then a
// computer car's nitro decision. Computer cars also respect their speed
// limit, strength and brake request; for a player's car (the driving assist)
// the throttle pedal is only lowered, driving assist 2 raises the brake
// pedal, and the player's own nitro is left alone.
void ComputeSpeedControl(RoadState& roads, Car& car, const KiDriverContext& context,
                         int32_t drivingAssist = 0);

// The two values of the vehicle model that hold a computer car's nitro back:
// the skid of its most skidding wheel (no new burst from 0.5 on, a burst
// ends from 0.9 on) and a damaged engine's stutter time (no nitro while it
// runs, as the drivetrain cuts it).
float NitroHoldBack(const Car& car);
inline float NitroBlock(const CarDrivetrain& car) {
    return car.EngineStutterTime;
}

// The handling value of the grip correction of both computer drivers'
// steering: the car's self-aligning value (its tyres' restoring value,
// after the assist).
float GripCorrectionValue(const Car& car);

// The lateral acceleration (m/s^2) a computer car's tyres hold: its grip
// with the driver's grip factor, times the wheel loads per mass (at most
// gravity).
float GripAcceleration(const Car& car, float gravity);

// Whether the car fires its nitro this step (Car::NitroActive), with the
// burst's time and the cooldown until the next one.
void UpdateAiNitro(RoadState& roads, Car& car, const KiDriverContext& context);

}  // namespace bm
