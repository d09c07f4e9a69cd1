/*
 * Turns the light dummies of each car's body and driver model into flares for the sink. A walk
 * goes through the nodes of a model and the dummy chain of each, works out a size from the car's
 * light, brake and siren state, and drops the lamps whose size stays at zero. The body walk also
 * notes whether it met a siren lamp, and the siren wear that follows depends on that note, so the
 * walk has to come first.
 */
#include "vehicles/car_flares.h"

#include <cmath>

#include "vehicles/car_assets.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_damage_state.h"
#include "vehicles/car_light_state.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_race_state.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr int32_t kCarFlareList = 3;

// A car-space vector turned into the world (Rot's columns are the car's axes).
void Turn(const float rot[9], const float v[3], float out[3]) {
    // The result is written row by row while v is still being read, so out must not be the same
    // array as v.
    for (int r = 0; r < 3; ++r)
        out[r] = rot[r * 3] * v[0] + rot[r * 3 + 1] * v[1] + rot[r * 3 + 2] * v[2];
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
    // Only the low 8 bits of alpha survive the shift. 0x80FF0000 with alpha 255 becomes
    // 0xFFFF0000.
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

// Whether a flashing lamp is lit at the time: with the period p (value 3)
// and the phase (value 2), lit while frac((t - phase x p) / p) < p.
bool FlashOn(float t, float phase, float period) {
    // Written as a negated test so that a NaN period is refused along with zero and negative ones,
    // before the division.
    if (!(period > 0.0f)) return false;
    const float x = (t - phase * period) / period;
    // The period sets both the cycle length and the lit share of it. With period 0.5 and phase 0,
    // clock 1.1 gives x = 2.2 and a fraction of 0.2, lit; clock 1.3 gives 0.6, dark. A period
    // above 1 is lit all the time. floor keeps the fraction in range for a negative x as well.
    return x - std::floor(x) < period;
}

// The parts of a car its lamps are placed and lit by.
using LampCar = CarParts<const CarCore, const CarMotion, const CarControl, const CarLightState>;

// One walk over one model of one car. It holds references to the frame and the sink, so it must
// not outlive them.
struct LampWalk {
    LampCar car;
    const VehicleFlareFrame& frame;
    LightFlareSink& sink;
    float night;
    bool driverModel;
    bool sirenLightMet = false;

    void Lamp(const DummyNode& d) {
        const CarLightState& lightState = car;
        const CarMotion& motion = car;
        const CarControl& control = car;
        const CarCore& core = car;
        const float value1 = d.parameters[0];
        const float value2 = d.parameters[1];
        const float value3 = d.parameters[2];
        const float* axisA = d.transform + 0;
        const float* direction = d.transform + 8;
        const float* local = d.transform + 12;
        const float b = lightState.BrakeLight;
        const uint16_t lights = lightState.LightFlags;
        float size = 0.0f;
        uint32_t colour = d.colour;
        float dir[3];
        Turn(motion.Rot, direction, dir);
        // These kinds stay dark on a driver model, where their size is left at 0.
        if (!driverModel) {
            switch (d.kind) {
                case kLampHeadlight:
                    // High beam wins over LightMode 1 and takes its own size, value 2.
                    if ((lights & kCarHighBeamLit) != 0) {
                        size = value2;
                    } else if (control.LightMode == 1) {
                        size = value1;
                    }
                    break;
                case kLampTailBrake:
                    if (value1 > 0.0f) {
                        // Tail and brake light in one lamp, blended by the brake level. With value
                        // 1 = 1, value 2 = 3, b = 0.5 at night: 0.5 x 1 + 3 x 0.5 = 2. By day the
                        // tail share is 0, so the lamp shows only while b is above 0.
                        size = (1.0f - b) * value1 * night + value2 * b;
                    } else if (b > 0.0f) {
                        size = value2;
                        // A pure brake lamp keeps its full size and fades through its alpha
                        // instead: alpha 200 at b = 0.25 becomes 50.
                        colour = WithAlpha(
                            colour, static_cast<uint32_t>(std::lround(static_cast<float>(colour >> 24) * b)));
                    }
                    break;
                case kLampReversing:
                    if ((lights & kCarReversingLightsLit) != 0) size = value1;
                    break;
                case kLampIndicatorA:
                    if ((lights & (1u << 3)) != 0) size = value1;
                    break;
                case kLampIndicatorB:
                    if ((lights & (1u << 4)) != 0) size = value1;
                    break;
                default:
                    break;
            }
        }
        // A driver model's siren lamps run whatever SirenOn says.
        const bool siren = driverModel || control.SirenOn != 0;
        switch (d.kind) {
            case kLampSteady:
                if (!driverModel) break;
                size = value1;
                colour = WithAlpha(colour, 255u);
                if (value3 < 0.5f) {
                    // Turned towards the camera.
                    float p[3];
                    Position(local, p);
                    const float v[3] = {frame.camera[0] - p[0], frame.camera[1] - p[1],
                                        frame.camera[2] - p[2]};
                    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                    // A camera exactly at the lamp gives a zero direction instead of a division by
                    // zero.
                    const float inv = length > 0.0f ? 1.0f / length : 0.0f;
                    for (int k = 0; k < 3; ++k)
                        dir[k] = v[k] * inv;
                }
                break;
            case kLampFlashing:
                // Noted before the siren test: a siren that is switched off still counts as
                // fitted, otherwise its SirenPhase would wear down.
                sirenLightMet = true;
                if (siren && FlashOn(frame.clock, value2, value3)) {
                    size = value1;
                    colour = WithAlpha(colour, 255u);
                }
                break;
            case kLampBeacon: {
                sirenLightMet = true;
                if (!siren) break;
                size = value1;
                colour = WithAlpha(colour, 255u);
                // Value 2 is a start angle in degrees, and the beam makes two turns per clock unit
                // (12.56636 is 4 pi). With value 2 = 90 the beam lies along axisA at clock 0 and
                // along direction at clock 0.125.
                const float angle = value2 * 0.01745328f - frame.clock * 12.56636f;
                const float s = std::sin(angle);
                const float c = std::cos(angle);
                const float v[3] = {axisA[0] * s + direction[0] * c, axisA[1] * s + direction[1] * c,
                                    axisA[2] * s + direction[2] * c};
                Turn(motion.Rot, v, dir);
                break;
            }
            default:
                break;
        }
        // Unlit lamps end here with size 0; the negated test drops a NaN size too.
        if (!(size > 0.0f)) return;
        float p[3];
        Position(local, p);
        sink.AddFlare(p, dir, size, colour, static_cast<int16_t>(core.Slot), kCarFlareList);
    }

    void Position(const float local[3], float out[3]) const {
        const CarMotion& motion = car;
        Turn(motion.Rot, local, out);
        for (int k = 0; k < 3; ++k)
            out[k] += motion.Pos[k];
    }

    // Every lamp of a model, skipping broken-off nodes when asked.
    void Model(const bm::Model& model, const BodyPartSet* parts) {
        const int32_t nodes = static_cast<int32_t>(model.nodes.size());
        const int32_t dummies = static_cast<int32_t>(model.dummies.size());
        for (int32_t n = 0; n < nodes; ++n) {
            if (parts != nullptr && n < parts->NodeCount && (parts->Pose[n].Flags & kNodeBrokenOff) != 0)
                continue;
            // A chain is never longer than the model's dummies.
            int32_t steps = 0;
            for (int32_t k = model.nodes[static_cast<size_t>(n)].firstDummy;
                 k >= 0 && k < dummies && steps < dummies; ++steps) {
                const DummyNode& d = model.dummies[static_cast<size_t>(k)];
                // A hidden dummy is passed over but its link is still followed, so the lamps
                // behind it in the chain stay. A hidden siren lamp does not count as met.
                if ((d.value & kDummyHidden) == 0) Lamp(d);
                k = d.link;
            }
        }
    }
};

}  // namespace

void DrawVehicleLightFlares(FlareCars cars, const VehicleFlareFrame& frame, LightFlareSink& sink) {
    const float night = frame.nightLights ? 1.0f : 0.0f;
    for (int32_t i = 0; i < cars.NumCars(); ++i) {
        CarAssets& assets = cars[i];
        const CarCore& core = cars[i];
        const CarStepState& step = cars[i];
        const CarDamageState& damage = cars[i];
        CarControl& control = cars[i];
        const bm::Model* body = ModelAt(assets.ModelIndex);
        // A car skipped here gets no siren wear either.
        if (body == nullptr || core.Active == 0 || step.BodyEnabled == 0) continue;
        LampWalk walk{cars[i], frame, sink, night, false};
        walk.Model(*body, &assets.BodyParts);

        // The siren wears down without siren lights or with a badly damaged hull.
        if (body->nodes.empty() || !walk.sirenLightMet || damage.HullDamage > 70.0f) {
            // A phase of 0.6 lasts 2 units of frame time. A siren whose phase is already 0 goes
            // off at once, but the lamps of this frame were walked before that and still show it
            // on.
            if (assets.SirenPhase > 0.0f) assets.SirenPhase -= 0.3f * frame.frameTime;
            if (assets.SirenPhase <= 0.0f) {
                control.SirenOn = 0;
                control.SirenState = 0;
                assets.SirenPhase = 0.0f;
            }
        }

        if (const bm::Model* driver = ModelAt(assets.DriverModel)) {
            // A separate walk, made after the wear: siren lamps on the driver model do not keep
            // the car's siren from wearing down.
            LampWalk figure{cars[i], frame, sink, night, true};
            figure.Model(*driver, nullptr);
        }
        // (A towed trailer's lamps join here; no car tows one until the
        // trailer types exist.)
    }
}

}  // namespace bm
