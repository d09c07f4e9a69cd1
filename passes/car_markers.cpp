/*
 * Places marker models over or beside cars for the view being drawn. DrawCarMarkers handles race
 * mode 16 itself and passes mode 20 on to DrawObjectiveMarkers, while DrawCarMarkerIcons is a
 * separate entry for the icons above cars. Both kinds of pair take their size from MarkerScale,
 * which fits the model to a reference car's box, and their places from DrawPair. Draws go between
 * BeginObjectPass and EndObjectPass, and car indices from the frame or the targets are
 * range-checked before the car list is read with them.
 */
#include "passes/car_markers.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "passes/model_pass.h"
#include "platform/vec3.h"
#include "race/marker_targets.h"
#include "race/race_info.h"
#include "world/model_table.h"

namespace bm {

namespace {

// Already squared, to be compared with DistanceSquared without a root.
constexpr float kIconReachSq = 6250000.0f;  // 2500 units
constexpr float kMarkerReach = 2000.0f;
// Compared with distances between Body positions, whereas the two reaches above are compared with
// distances between Pos values.
constexpr float kContactReach = 55.0f;  // metres

using MarkerCar = CarParts<const CarCore, const CarScriptFields, const CarRaceState, const CarMotion,
                           const CarHandling, const CarAssets, const CarBody>;

bool InRaceOnLap(CarParts<const CarCore, const CarScriptFields> car) {
    const CarCore& core = car;
    const CarScriptFields& script = car;
    return (core.Flags & kCarOutOfRace) == 0 && script.Lap >= 1;
}

// The car's orientation row by row for the model pass (row k its axis k),
// each axis scaled.
void ScaledAxes(const CarMotion& car, const float scale[3], float out[9]) {
    // The axes are the columns of Rot, so this transposes while it scales: row 0 becomes Rot[0],
    // Rot[3], Rot[6] times scale[0].
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            out[k * 3 + j] = car.Rot[j * 3 + k] * scale[k];
}

// The marker's scale to the car: the widths and heights of the car's box
// (reference) over the model's, times the factor; false for a model without
// extent.
bool MarkerScale(const Model& marker, const CarHandling& reference, float factor, float out[3]) {
    const float* m = marker.bounds;
    const float* b = reference.Bounds;
    // Guards the three divisions below; a NaN extent fails the test too.
    if (!(m[3] > 0.0f && m[4] > 0.0f && m[5] > 0.0f)) return false;
    out[0] = b[3] / m[3] * factor;
    out[1] = b[4] / m[4] * factor;
    // Length uses the box's whole span, halved, where width and height use its maximum alone. A
    // box from -20 to 24 over a model reaching 11 gives 44 / 11 x 0.5 = 2 at factor 1.
    out[2] = (b[5] - b[2]) / m[5] * 0.5f * factor;
    return true;
}

// The pair beside a car: at Pos plus and minus d along its lateral axis.
void DrawPair(CarParts<const CarMotion, const CarHandling> parts, const Model& marker, int32_t model,
              const float scale[3], float alpha) {
    const CarMotion& car = parts;
    const CarHandling& handling = parts;
    float orientation[9];
    ScaledAxes(car, scale, orientation);
    // The scaled marker's half width, the car's half width and a gap of 3 units. A marker reaching
    // 3 at scale 3 beside a car reaching 9 sits 9 + 9 + 3 = 21 from the car's origin.
    const float d = marker.bounds[3] * scale[0] + handling.Bounds[3] + 3.0f;
    const float lateral[3] = {car.Rot[0], car.Rot[3], car.Rot[6]};
    for (const float side : {1.0f, -1.0f}) {
        ModelInstance in;
        for (int k = 0; k < 3; ++k)
            in.position[k] = car.Pos[k] + side * d * lateral[k];
        in.orientation = orientation;
        in.alpha = alpha;
        DrawModel(model, in);
    }
}

int32_t WheelsDown(CarParts<const CarAssets, const CarBody> car) {
    const CarAssets& assets = car;
    const RigidBody& body = static_cast<const CarBody&>(car).Body;
    int32_t down = 0;
    // The smaller count keeps k within what both the assets and the body declare; a body without a
    // wheel array counts as 0 wheels down.
    const int32_t count = std::min(assets.WheelCount, body.wheelCount);
    for (int32_t k = 0; k < count && body.wheels != nullptr; ++k)
        if (body.wheels[k].onGround != 0) ++down;
    return down;
}

}  // namespace

float MarkerIconHeight(float boundsTop, float upY, float clock) {
    // On a car on its roof upY is negative, so the minimum of 20 takes over. With a top of 12 on
    // an upright car the height swings between 25 and 75.
    return std::max(boundsTop * upY, 20.0f) + 30.0f + 25.0f * std::sin(4.0f * clock);
}

void DrawCarMarkerIcons(const MarkerCars& cars, const RenderView& view, const WorldPassInputs& inputs,
                        const CarMarkerFrame& frame) {
    const int32_t mode = frame.raceMode;
    if (mode == 16 && frame.carSwitched) return;
    // The index is checked first, as InRaceOnLap reads the list. This car decides whether there
    // are icons at all; drawnCar below decides the distances and which car goes without one.
    if (frame.viewCar < 0 || frame.viewCar >= kMaxCars || !InRaceOnLap(cars[frame.viewCar])) return;
    if (frame.drawnCar < 0 || frame.drawnCar >= kMaxCars) return;
    const CarMotion& drawn = cars[frame.drawnCar];
    const int32_t limit = RaceInfo.GoalValues[10];
    const float t = frame.clock;
    const float c = std::cos(2.0f * t);
    const float s = std::sin(2.0f * t);
    // A turn about the vertical axis by 2t radians, so the icon comes round once every pi units of
    // the clock.
    const float turn[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    BeginObjectPass(view, inputs, false);
    // Bounded by kRaceCarCount as well, since i also indexes RaceInfo.Cars.
    for (int32_t i = 0; i < std::min(cars.NumCars(), std::min(kMaxCars, kRaceCarCount)); ++i) {
        const MarkerCar parts = cars[i];
        const CarRaceState& race = parts;
        const CarMotion& car = parts;
        const CarHandling& handling = parts;
        if (i == frame.drawnCar || race.IsParticipant == 0) continue;
        const int32_t grid = RaceInfo.Cars[i].GridPos;
        // The limit is on the car index and not the grid position: with a limit of 3, cars 0 to 3
        // may have icons. Zero or less means no limit.
        if (limit > 0 && i > limit) break;
        if (mode == 8 && grid > RaceInfo.LeadPos) break;
        if (mode == 14 && i >= 2) break;
        if (DistanceSquared(car.Pos, drawn.Pos) >= kIconReachSq) continue;
        // Clamping keeps the index inside the eight models: grid position 0 takes the first and 12
        // the last.
        const int32_t model = frame.iconModels[std::clamp<int32_t>(grid, 1, 8) - 1];
        const float h = MarkerIconHeight(handling.Bounds[4], car.Rot[4], t);
        DrawWholeModel(car.Pos[0], car.Pos[1] + h, car.Pos[2], 5.0f, turn, model, 0.0f, nullptr, 1.0f, -1,
                       false);
    }
    EndObjectPass();
}

void DrawCarMarkers(const MarkerCars& cars, const RenderView& view, const WorldPassInputs& inputs,
                    const CarMarkerFrame& frame) {
    const Model* marker = ModelAt(frame.waypointMarker);
    if (marker == nullptr) return;
    if (frame.raceMode == 20) {
        DrawObjectiveMarkers(cars, view, inputs, frame);
        return;
    }
    if (frame.raceMode != 16 || frame.carSwitched) return;
    if (frame.viewCar < 0 || frame.viewCar >= kMaxCars || !InRaceOnLap(cars[frame.viewCar])) return;
    if (frame.drawnCar < 0 || frame.drawnCar >= kMaxCars) return;
    const MarkerCar drawn = cars[frame.drawnCar];
    const CarMotion& drawnMotion = drawn;
    float scale[3];
    // Sized once from the drawn car's box, so every pair in this view has the same size whatever
    // car it stands beside.
    if (!MarkerScale(*marker, drawn, RaceInfo.ContactSize, scale)) return;
    // Starts at 1, so car 0 gets no pair here.
    for (int32_t i = 1; i < std::min(cars.NumCars(), kMaxCars); ++i) {
        const MarkerCar car = cars[i];
        const CarCore& core = car;
        const CarRaceState& race = car;
        const CarMotion& motion = car;
        if (i == frame.drawnCar || race.IsParticipant == 0 || (core.Flags & kCarFailed) != 0) continue;
        // Needs at least three of the four lowest flag bits: 0x0B passes, 0x03 does not.
        if (std::popcount(core.Flags & 0x0Fu) < 3) continue;
        if (!(DistanceSquared(motion.Pos, drawnMotion.Pos) < kMarkerReach * kMarkerReach)) continue;
        BeginObjectPass(view, inputs, false);
        DrawPair(car, *marker, frame.waypointMarker, scale, 1.0f);
        EndObjectPass();
    }
}

void DrawObjectiveMarkers(const MarkerCars& cars, const RenderView& view, const WorldPassInputs& inputs,
                          const CarMarkerFrame& frame) {
    const Model* marker = ModelAt(frame.contactMarker);
    if (marker == nullptr || frame.targets == nullptr) return;
    // Distance and size come from the player's car, not from the drawn car, so the fade is the
    // same in whichever view is drawn.
    const int32_t p = cars.PlayerCar();
    if (p < 0 || p >= kMaxCars) return;
    const MarkerCar player = cars[p];
    const CarBody& playerBody = player;
    for (int32_t k = 0; k < std::min(frame.targets->Count, kMaxMarkerTargets); ++k) {
        const MarkerTarget& target = frame.targets->Entries[static_cast<size_t>(k)];
        if (target.Car < 0 || target.Car >= std::min(cars.NumCars(), kMaxCars)) continue;
        const MarkerCar car = cars[target.Car];
        const CarBody& body = car;
        const CarAssets& assets = car;
        const float distance = Length(body.Body.position - playerBody.Body.position);
        if (!(distance < kContactReach)) continue;
        // Full strength from 50 m inwards, then falling by 0.2 per metre: 0.6 at 52 m and nearly 0
        // at the 55 m limit.
        const float alpha = std::min((kContactReach - distance) * 0.2f, 1.0f);
        // More than half the wheels must be down: of four, two are too few and three are enough. A
        // car with no wheels is skipped as well.
        if (2 * WheelsDown(car) <= assets.WheelCount) continue;
        float scale[3];
        if (!MarkerScale(*marker, player, target.Size, scale)) continue;
        BeginObjectPass(view, inputs, false);
        DrawPair(car, *marker, frame.contactMarker, scale, alpha);
        EndObjectPass();
    }
}

}  // namespace bm
