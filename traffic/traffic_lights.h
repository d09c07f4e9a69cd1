#pragma once
// The traffic cars' lights and looks: each race frame every active car's
// indicators, brake lights, headlights and siren clock follow its signals
// and brake, and its shade fades into or out of the scenario's static
// shadow; each render pass queues the cars near the camera in a level of
// detail chosen by distance and damage, with their wheels, and hands the
// lamps of their models to the flare list. The ground decals (shadow and
// headlight cone) are drawn by the world pass (passes/traffic_pass.h).
//
// Units: positions and distances in game units (ten to the metre), times in
// seconds.
//
// Thread rule: main thread only, inside the race or replay frame.

#include <cstdint>

namespace bm {

class LightFlareSink;
struct RenderView;
struct TrafficCar;
struct TrafficRecord;
struct TrafficVehicleType;

// LightBits of a traffic car.
inline constexpr uint16_t kTrafficHeadlightsLit = 1;
inline constexpr uint16_t kTrafficBrakeLightsLit = 2;
inline constexpr uint16_t kTrafficLeftIndicatorLit = 8;
inline constexpr uint16_t kTrafficRightIndicatorLit = 16;
// LightFlags bit 2: the brake lights' hysteresis (on above 0.2 of brake
// light level, off again below 0.05).
inline constexpr uint16_t kTrafficBrakeLatch = 4;

// The distances of the levels of detail, squared game units: the main model
// within 25 m, the medium one to 100 m, the low one beyond; a wrecked car
// keeps its main model to 150 m.
inline constexpr float kTrafficDetailNear = 62500.0f;
inline constexpr float kTrafficDetailFar = 1000000.0f;
inline constexpr float kTrafficWreckFar = 2250000.0f;

// One frame of a car's lights (dt: the frame time): the indicators blink
// once a second, lit in its first half; the brake light level follows the
// brake by 1 a second; the siren's clock runs while its signal is on.
void UpdateTrafficCarLights(TrafficCar& car, float dt);
// The same for every active car among the first ActiveTrafficCount.
void UpdateTrafficLights(TrafficRecord& record, float dt);

// Every active car among the first ActiveTrafficCount: InShadow from the
// scenario's static shadow at its position, and ShadeFactor moved towards 1
// (in shadow) or 0 within 0.6 s standing and 0.2 s from 3.3 m/s on.
void UpdateTrafficShadowFade(TrafficRecord& record, float dt);

// The level of detail (0 main, 1 medium, 2 low) of a car at a squared
// distance from the camera; a level whose model the type lacks falls back
// to the next finer one.
[[nodiscard]] int32_t TrafficCarDetail(const TrafficCar& car, const TrafficVehicleType& type,
                                       float distanceSquared);

// What the drawing of the traffic reads besides the cars.
struct TrafficDrawFrame {
    bool started = false;  // the race's traffic has started (nothing is drawn before)
    bool replay = false;   // a replay plays: the wheels are posed from the car's own state
    bool dark = false;     // the race's night flag: lamps that are off glow
    float camera[3] = {};  // the view's position, game units
};

// Every active car among the first ActiveTrafficCount with a type within
// TrafficViewRange of the view: its trailer marked drawn, its body (and,
// nearer than the low level, its attached wheels) queued in the view's draw
// list with the scenario's nearest light and its shade; the body with the
// car's own dirt level (cars of a type share their models).
void QueueTrafficCarModels(TrafficRecord& record, const RenderView& view, const TrafficDrawFrame& frame);

// The lamps of one car (not wrecked, with a type, within TrafficViewRange)
// to the sink: headlights, brake lights, indicators and the siren's lamps of
// its main model (or the type's lamp positions without lamp dummies), and
// the brake lights and indicators of the trailer it tows. Nothing before the
// traffic has started.
void AddTrafficCarFlares(const TrafficCar& car, const TrafficDrawFrame& frame, LightFlareSink& sink);
// The same for every car among the first ActiveTrafficCount.
void AddTrafficFlares(const TrafficRecord& record, const TrafficDrawFrame& frame, LightFlareSink& sink);

}  // namespace bm
