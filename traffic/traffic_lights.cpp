/*
 * Turns each traffic car's signals, brake, speed and place into light bits, blink clocks and a
 * shade, and turns those into draw list entries and lamp flares. The update functions write this
 * state into the car and the drawing functions read it, so the updates have to run first for a
 * picture to show the current frame. Both sides look at the first ActiveTrafficCount cars and skip
 * the inactive ones. For flares, a LampWalk goes through the lamp dummies of the main model, fills
 * in the lamp groups it did not find, and a second walk covers the trailer.
 */
#include "traffic/traffic_lights.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "render/frame_constants.h"
#include "traffic/traffic_record.h"
#include "vehicles/car_flares.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"
#include "world/race_environment.h"
#include "world/static_shadow_map.h"

namespace bm {

namespace {

constexpr int32_t kTrafficFlareList = 3;
// The traffic's flares belong to no car of the race.
constexpr int16_t kPlainFlare = -1;
constexpr float kBrakeLightOn = 0.2f;
constexpr float kBrakeLightOff = 0.05f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBrakeRed = 0xFFFF4040u;
// The same red as the brake light with the top (alpha) byte halved, so a tail light that merely
// glows in the dark is weaker than a lit brake light of equal size.
constexpr uint32_t kTailRed = 0x80FF4040u;
constexpr uint32_t kAmber = 0xFFFFC040u;
// Game units by which the fallback indicators sit further out than the front and rear lamps.
constexpr float kIndicatorOffset = 1.5f;
constexpr float kDegrees = 0.01745328f;
// Radians per second, four times pi: a beacon makes two full turns each second of SirenTime.
constexpr float kBeaconRate = 12.56636f;

bool WithinRange(const TrafficCar& car, float range, const float camera[3]) {
    return DistanceSquared(car.Position, camera) <= range * range;
}

// The rows of a car's orientation (its axes in the world), as the draw
// list takes them.
void RowsOf(const Mat3& orientation, float out[9]) {
    // The orientation turns car vectors into world vectors as a column form (see Mul in
    // ReplayWheelPose), so the car's axes are its columns; transposing makes them the rows.
    const Mat3 t = Transposed(orientation);
    std::copy_n(t.m, 9, out);
}

bool PartBroken(const BodyPartSet& parts) {
    // The count is limited to kMaxBodyParts before it indexes Pose; a negative count means no part
    // is looked at.
    const int32_t n = std::clamp(parts.NodeCount, 0, kMaxBodyParts);
    for (int32_t i = 0; i < n; ++i)
        if ((parts.Pose[i].Flags & kNodeBrokenOff) != 0) return true;
    return false;
}

// A level other than 1 or 2 gives the main model. The result can be negative where the type lacks
// that model.
int32_t ModelOfLevel(const TrafficVehicleType& type, int32_t level) {
    return level == 2 ? type.ModelLow : level == 1 ? type.ModelMedium : type.MainModel;
}

// Whether a lamp blinking on a clock with a period is lit: its phase is
// b periods, its lit share of the period share.
bool BlinkLit(float clock, float b, float period, float share) {
    // Written as a negated comparison so that a NaN period is refused along with zero and negative
    // ones, before the division.
    if (!(period > 0.0f)) return false;
    // With b 0.5, period 0.4 and share 0.5, a clock of 0.7 gives x = 1.25, whose fraction 0.25 is
    // lit; at 0.9 x is 1.75 and 0.75 is dark. Floor, unlike truncation, keeps the fraction within
    // 0 to 1 when the clock is still below b periods: x = -0.25 gives 0.75.
    const float x = (clock - b * period) / period;
    return x - std::floor(x) < share;
}

uint32_t Opaque(uint32_t colour) {
    return colour | 0xFF000000u;
}

// The frame of a lamp's model in the world: its rows are the model's axes,
// its origin the model's place.
struct LampFrame {
    float rows[9] = {};
    float origin[3] = {};

    // Rotation without the origin, for directions. The output must be another array than v,
    // because out[0] is written before v[0] is read again for out[1].
    void Turn(const float v[3], float out[3]) const {
        for (int k = 0; k < 3; ++k)
            out[k] = rows[k] * v[0] + rows[3 + k] * v[1] + rows[6 + k] * v[2];
    }
    void Place(const float v[3], float out[3]) const {
        Turn(v, out);
        for (int k = 0; k < 3; ++k)
            out[k] += origin[k];
    }
};

// The lamps of one model of a car (its main model or its trailer's).
struct LampWalk {
    const TrafficCar& car;
    const TrafficVehicleType& type;
    const TrafficDrawFrame& frame;
    LightFlareSink& sink;
    LampFrame at;
    bool trailer = false;  // the trailer shows only the brake lights and indicators
    // These three record that the model has such a lamp dummy, lit or not. Model sets them and
    // Fallbacks reads them, so Fallbacks has to come after Model on the same walk.
    bool headlights = false;
    bool brakeLights = false;
    bool indicators = false;

    void Flare(const float local[3], const float direction[3], float size, uint32_t colour) {
        // A size of zero or below, or NaN, adds no flare. A lamp whose unlit size is 0 therefore
        // stays dark at night until it is switched on.
        if (!(size > 0.0f)) return;
        float p[3];
        float d[3];
        at.Place(local, p);
        at.Turn(direction, d);
        sink.AddFlare(p, d, size, colour, kPlainFlare, kTrafficFlareList);
    }

    void Lamp(const DummyNode& d) {
        // The meaning depends on the kind. For headlights and brake lights a is the size when
        // merely glowing and b the size when lit; for blinking lamps a is the size, b the phase in
        // periods and share the lit part; for a beacon b is its starting angle in degrees.
        const float a = d.parameters[0];
        const float b = d.parameters[1];
        const float share = d.parameters[2];
        // The transform is read in rows of four: the first row is a side axis, the third the
        // direction the lamp shines in, the fourth its place in the model.
        const float* second = d.transform + 0;
        const float* direction = d.transform + 8;
        const float* local = d.transform + 12;
        const uint32_t colour = Opaque(d.colour);
        const uint16_t bits = car.LightBits;
        const bool dark = frame.dark;
        switch (d.kind) {
            case kLampHeadlight:
                if (trailer) break;
                // Set before the lit test, so a model with headlight dummies gets no fallback
                // headlights even while its own are off.
                headlights = true;
                if (dark || (bits & kTrafficHeadlightsLit) != 0)
                    Flare(local, direction, (bits & kTrafficHeadlightsLit) != 0 ? b : a, colour);
                break;
            case kLampTailBrake:
                brakeLights = true;
                if (dark || (bits & kTrafficBrakeLightsLit) != 0)
                    Flare(local, direction, (bits & kTrafficBrakeLightsLit) != 0 ? b : a, colour);
                break;
            case kLampIndicatorA:
            case kLampIndicatorB: {
                indicators = true;
                const uint16_t bit =
                    d.kind == kLampIndicatorA ? kTrafficLeftIndicatorLit : kTrafficRightIndicatorLit;
                // The bit is already cleared in the second half of the indicator second, so the
                // lamp's own blink shows only within the first half.
                if ((bits & bit) != 0 && BlinkLit(car.IndicatorPhase, b, type.BlinkRate, share))
                    Flare(local, direction, a, colour);
                break;
            }
            case kLampFlashing:
                // SirenTime is set to 0 while the siren signal is off, so a positive value also
                // serves as the test that the siren is on.
                if (!trailer && car.SirenTime > 0.0f && BlinkLit(car.SirenTime, b, type.BlinkRate, share))
                    Flare(local, direction, a, colour);
                break;
            case kLampBeacon: {
                if (trailer || !(car.SirenTime > 0.0f)) break;
                // The lamp turns in the plane of its direction and its side axis. With b = 90, phi
                // is 0 after 0.125 s and the flare points along direction; after 0.25 s phi is
                // minus a quarter turn and it points against the side axis.
                const float phi = b * kDegrees - car.SirenTime * kBeaconRate;
                const float c = std::cos(phi);
                const float s = std::sin(phi);
                const float turned[3] = {direction[0] * c + second[0] * s, direction[1] * c + second[1] * s,
                                         direction[2] * c + second[2] * s};
                Flare(local, turned, a, colour);
                break;
            }
            default:
                break;
        }
    }

    void Model(const bm::Model& model) {
        // Hidden dummies are passed over before they can set the found flags, so a model whose
        // headlight dummies are all hidden still gets the fallback headlights.
        for (const DummyNode& d : model.dummies)
            if ((d.value & kDummyHidden) == 0) Lamp(d);
    }

    // The type's own lamp places for a main model without lamp dummies.
    void Fallbacks() {
        // Each group falls back by itself: a model with brake dummies but no indicator dummies
        // gets only the missing indicators and, if also absent, the headlights.
        const uint16_t bits = car.LightBits;
        const float* front = type.FrontLampPosition;
        const float* rear = type.RearLampPosition;
        const float forward[3] = {0.0f, 0.0f, 1.0f};
        const float backward[3] = {0.0f, 0.0f, -1.0f};
        if (!headlights && (frame.dark || (bits & kTrafficHeadlightsLit) != 0)) {
            const float size = (bits & kTrafficHeadlightsLit) != 0 ? 10.0f : 5.0f;
            // The type gives the place of the right lamp (positive x); the left one is its mirror
            // image.
            const float left[3] = {-front[0], front[1], front[2]};
            Flare(front, forward, size, kWhite);
            Flare(left, forward, size, kWhite);
        }
        if (!brakeLights && (frame.dark || (bits & kTrafficBrakeLightsLit) != 0)) {
            const uint32_t colour = (bits & kTrafficBrakeLightsLit) != 0 ? kBrakeRed : kTailRed;
            const float left[3] = {-rear[0], rear[1], rear[2]};
            Flare(rear, backward, 5.0f, colour);
            Flare(left, backward, 5.0f, colour);
        }
        if (indicators) return;
        for (const float side : {1.0f, -1.0f}) {
            const uint16_t bit = side > 0.0f ? kTrafficRightIndicatorLit : kTrafficLeftIndicatorLit;
            if ((bits & bit) == 0) continue;
            // With front[0] at 7 the right indicator sits at x = 8.5 and the left one at -8.5,
            // both at the height and length of the front lamp.
            const float f[3] = {side * (front[0] + kIndicatorOffset), front[1], front[2]};
            const float r[3] = {side * (rear[0] + kIndicatorOffset), rear[1], rear[2]};
            Flare(f, forward, 4.0f, kAmber);
            Flare(r, backward, 4.0f, kAmber);
        }
    }
};

// Queues a traffic model instance with the light, shade and dirt (below 0
// none); its index or -1.
int32_t QueueTrafficModel(const RenderView& view, const float p[3], int32_t model, const float rows[9],
                          const NodeState* pose, const TunnelLightRecord* light, float shade, float dirt) {
    const int32_t index = QueueModelInstance(view, p[0], p[1], p[2], 1.0f, model, rows, 0.0f, -1, pose, light,
                                             DrawKind::TrailerOrTraffic);
    // Shade and dirt are written into the entry after queueing, and only with a valid index; a
    // negative one means there is no entry to write to.
    if (index >= 0) {
        DrawList.Entries[index].shade = shade;
        DrawList.Entries[index].dirt = dirt;
    }
    return index;
}

// A wheel posed from the car's own state (the replay, where the physics does
// not run): its tilt, steering and spin in the car's frame, hung from its
// attachment by its suspension.
void ReplayWheelPose(const TrafficCar& car, int32_t i, float rows[9], float p[3]) {
    const Wheel& w = car.Wheels[i];
    // Only the first two wheels steer, left then right; the others keep an angle of 0.
    const float steer = i == 0 ? car.WheelAngleLeft : i == 1 ? car.WheelAngleRight : 0.0f;
    // Rows of each turn in its parent's frame: the spin about the axle, the
    // wheel's tilt, the steering about the car's up axis, then the car.
    Mat3 spin;
    const float c = std::cos(car.WheelSpinAngle[i]);
    const float s = std::sin(car.WheelSpinAngle[i]);
    // Only the four elements of a turn about the x axis are set. The other five must already hold
    // identity values from Mat3's construction.
    spin.m[4] = c;
    spin.m[5] = s;
    spin.m[7] = -s;
    spin.m[8] = c;
    Mat3 tilt;
    QuaternionToMatrix3(tilt.m, w.baseOrientation);
    Mat3 steering;
    MatrixRotationY(steer, steering.m);
    // With row vectors the leftmost turn acts first, so the order has to stay spin, tilt,
    // steering, car. Steering placed before the spin would swing the axle round with the wheel.
    const Mat3 world = spin * tilt * steering * Transposed(car.Orientation);
    std::copy_n(world.m, 9, rows);
    // The attachment is in metres and is scaled to game units; WheelSuspension is added unscaled
    // and so has to be in game units already.
    const Vec3 hub = w.attachment * 10.0f + w.suspensionAxis * car.WheelSuspension[i];
    const Vec3 offset = Mul(car.Orientation, hub);
    p[0] = car.Position[0] + offset.x;
    p[1] = car.Position[1] + offset.y;
    p[2] = car.Position[2] + offset.z;
}

}  // namespace

void UpdateTrafficCarLights(TrafficCar& car, float dt) {
    // 1.
    car.IndicatorPhase += dt;
    // One subtraction is enough while dt stays within a second: 0.98 plus 0.05 becomes 0.03, which
    // keeps the fraction instead of restarting at 0.
    if (car.IndicatorPhase > 1.0f) car.IndicatorPhase -= 1.0f;
    // 2.
    uint16_t bits = 0;
    if (car.Signals[kSignalLeft] != 0) bits |= kTrafficLeftIndicatorLit;
    if (car.Signals[kSignalRight] != 0) bits |= kTrafficRightIndicatorLit;
    if (car.Signals[kSignalHazard] != 0) bits |= kTrafficLeftIndicatorLit | kTrafficRightIndicatorLit;
    // Clearing both bits after the signals are gathered makes left, right and hazard blink in step
    // on the one clock.
    if (car.IndicatorPhase > 0.5f)
        bits &= static_cast<uint16_t>(~(kTrafficLeftIndicatorLit | kTrafficRightIndicatorLit));
    // 3.
    if (car.BrakeLightLevel < car.Brake) {
        // The limit at the brake value stops the level from overshooting and swinging about it:
        // level 0.5, brake 0.52 and dt 0.05 give 0.52.
        car.BrakeLightLevel = std::min(car.BrakeLightLevel + dt, car.Brake);
    } else {
        car.BrakeLightLevel = std::max(car.BrakeLightLevel - dt, car.Brake);
    }
    // 4.
    if (car.BrakeLightLevel > kBrakeLightOn) car.LightFlags |= kTrafficBrakeLatch;
    // Between 0.05 and 0.2 neither test applies and the latch keeps its state, so a level hovering
    // there does not make the lights flicker. From rest under full brake the lights come on after
    // a little over 0.2 s; released from level 1 they go off after about 0.95 s.
    if (car.BrakeLightLevel < kBrakeLightOff) car.LightFlags &= static_cast<uint16_t>(~kTrafficBrakeLatch);
    if ((car.LightFlags & kTrafficBrakeLatch) != 0) bits |= kTrafficBrakeLightsLit;
    // 5.
    if (car.Signals[kSignalHeadlights] != 0) bits |= kTrafficHeadlightsLit;
    // The whole word is replaced, so a bit set elsewhere in LightBits does not outlast this call.
    car.LightBits = bits;
    // 6.
    car.SirenTime = car.Signals[kSignalSiren] != 0 ? car.SirenTime + dt : 0.0f;
}

void UpdateTrafficLights(TrafficRecord& record, float dt) {
    if (record.Cars == nullptr) return;
    const int32_t n = std::min(record.ActiveTrafficCount, record.TrafficCapacity);
    for (int32_t i = 0; i < n; ++i)
        if (record.Cars[i].Active != 0) UpdateTrafficCarLights(record.Cars[i], dt);
}

void UpdateTrafficShadowFade(TrafficRecord& record, float dt) {
    if (record.Cars == nullptr) return;
    const int32_t n = std::min(record.ActiveTrafficCount, record.TrafficCapacity);
    for (int32_t i = 0; i < n; ++i) {
        TrafficCar& car = record.Cars[i];
        if (car.Active == 0) continue;
        car.InShadow = IsInStaticShadow(car.Position[0], car.Position[1], car.Position[2]) ? 1 : 0;
        // The fade time is 0.6 s at Speed 0, 0.4 s at 2.2 and 0.2 s from 4.4 on. The 0.4 limit
        // keeps the divisor positive; without it the divisor would reach zero near Speed 6.6.
        const float rate = dt / (0.6f - std::min(car.Speed * 0.09090909f, 0.4f));
        const float target = car.InShadow != 0 ? 1.0f : 0.0f;
        car.ShadeFactor = car.ShadeFactor < target ? std::min(car.ShadeFactor + rate, target)
                                                   : std::max(car.ShadeFactor - rate, target);
        car.ShadeFactor = std::clamp(car.ShadeFactor, 0.0f, 1.0f);
    }
}

int32_t TrafficCarDetail(const TrafficCar& car, const TrafficVehicleType& type, float distanceSquared) {
    int32_t level = 0;
    if (distanceSquared <= kTrafficDetailNear || car.Wrecked != 0) {
        // A car within the near distance can't be beyond the wreck distance, so this test matters
        // only for wrecks, and only if there is a low model to change to.
        level = distanceSquared > kTrafficWreckFar && type.ModelLow >= 0 ? 2 : 0;
    } else if (PartBroken(car.Parts)) {
        // A car with a part broken off keeps the main model at any distance, because the part
        // poses are passed on with level 0 alone and a coarser model would show the part in place
        // again.
        level = 0;
    } else {
        level = distanceSquared > kTrafficDetailFar ? 2 : 1;
    }
    // With level 2, no low model and a medium one, this stops at 1. It ends at 0 without asking
    // whether the main model exists.
    while (level > 0 && ModelOfLevel(type, level) < 0)
        --level;
    return level;
}

void QueueTrafficCarModels(TrafficRecord& record, const RenderView& view, const TrafficDrawFrame& frame) {
    if (!frame.started || record.Cars == nullptr) return;
    const int32_t n = std::min(record.ActiveTrafficCount, record.TrafficCapacity);
    const float range = record.TrafficViewRange;
    for (int32_t i = 0; i < n; ++i) {
        const TrafficCar& car = record.Cars[i];
        const TrafficVehicleType* type = car.Type();
        if (car.Active == 0 || type == nullptr) continue;
        const float d2 = DistanceSquared(car.Position, view.position);
        // The negated form also drops a car whose distance is NaN.
        if (!(d2 <= range * range)) continue;
        // 1.
        if (Trailer* trailer = TrailerAt(car.TrailerIndex)) trailer->Visible = 1;
        // 2.
        const int32_t level = TrafficCarDetail(car, *type, d2);
        // 3.
        TunnelLightRecord light;
        const TunnelLightRecord* lightArg = nullptr;
        LightDummyHit hit;
        if (FindNearestLightDummy(car.Position[0], car.Position[1], car.Position[2], &hit)) {
            light.x = hit.direction[0];
            light.y = hit.direction[1];
            light.z = hit.direction[2];
            light.color = hit.colour;
            lightArg = &light;
        }
        // 4.
        float rows[9];
        RowsOf(car.Orientation, rows);
        // Coarser levels are drawn without poses. The cast reads the car's part poses as
        // NodeState, so the two layouts have to stay the same.
        const NodeState* pose = level == 0 && car.Parts.NodeCount > 0
                                    ? reinterpret_cast<const NodeState*>(car.Parts.Pose)
                                    : nullptr;
        QueueTrafficModel(view, car.Position, ModelOfLevel(*type, level), rows, pose, lightArg,
                          car.ShadeFactor, car.DirtLevel);
        // The low level gets no separate wheels.
        if (level == 2) continue;
        // 5.
        const int32_t wheels = std::clamp(car.Body.wheelCount, 0, kTrafficCarWheels);
        for (int32_t w = 0; w < wheels; ++w) {
            const Wheel& wheel = car.Wheels[w];
            if (wheel.detached != 0) continue;
            const int32_t model = w < 2 ? type->FrontWheelModel : type->RearWheelModel;
            float o[9];
            float p[3];
            if (frame.replay) {
                ReplayWheelPose(car, w, o, p);
            } else {
                // The physics body works in metres, so the centre is scaled to game units. Its
                // rotation is copied as it stands, already in the row form the draw list takes.
                std::copy_n(wheel.worldRotation.m, 9, o);
                p[0] = wheel.centre.x * 10.0f;
                p[1] = wheel.centre.y * 10.0f;
                p[2] = wheel.centre.z * 10.0f;
            }
            // The wheel model is made for the left side: the right wheels
            // (odd indices) turn half a turn about their vertical axis.
            if ((w & 1) != 0) {
                // Reversing the first and third axes together is a half turn about the second.
                // Reversing only one would mirror the model and turn its faces inside out.
                for (int k = 0; k < 3; ++k) {
                    o[k] = -o[k];
                    o[6 + k] = -o[6 + k];
                }
            }
            QueueTrafficModel(view, p, model, o, nullptr, lightArg, car.ShadeFactor, -1.0f);
        }
    }
}

void AddTrafficCarFlares(const TrafficCar& car, const TrafficDrawFrame& frame, LightFlareSink& sink) {
    const TrafficVehicleType* type = car.Type();
    if (type == nullptr || !frame.started || car.Wrecked != 0 || car.Owner == nullptr) return;
    // Uses the same range as the bodies, so lamps do not shine where no car is queued.
    if (!WithinRange(car, car.Owner->TrafficViewRange, frame.camera)) return;
    LampWalk walk{car, *type, frame, sink, LampFrame{}};
    RowsOf(car.Orientation, walk.at.rows);
    std::copy_n(car.Position, 3, walk.at.origin);
    // If the main model can't be found, no lamp flag gets set and Fallbacks supplies every group.
    if (const bm::Model* main = ModelAt(type->MainModel)) walk.Model(*main);
    walk.Fallbacks();
    // 5. The trailer's own lamps show the car's brake lights and indicators.
    const Trailer* trailer = TrailerAt(car.TrailerIndex);
    if (trailer == nullptr || trailer->Type == nullptr) return;
    const bm::Model* model = ModelAt(trailer->Type->Model);
    // A trailer has no fallback lamps: without dummies in its model it shows none.
    if (model == nullptr || model->dummies.empty()) return;
    LampWalk back{car, *type, frame, sink, LampFrame{}};
    back.trailer = true;
    std::copy_n(trailer->Body.rotation.m, 9, back.at.rows);
    // The trailer's place comes from its physics body in metres, unlike the car's Position, which
    // is in game units.
    back.at.origin[0] = trailer->Body.position.x * 10.0f;
    back.at.origin[1] = trailer->Body.position.y * 10.0f;
    back.at.origin[2] = trailer->Body.position.z * 10.0f;
    back.Model(*model);
}

void AddTrafficFlares(const TrafficRecord& record, const TrafficDrawFrame& frame, LightFlareSink& sink) {
    if (!frame.started || record.Cars == nullptr) return;
    const int32_t n = std::min(record.ActiveTrafficCount, record.TrafficCapacity);
    for (int32_t i = 0; i < n; ++i)
        if (record.Cars[i].Active != 0) AddTrafficCarFlares(record.Cars[i], frame, sink);
}

}  // namespace bm
