/*
 * Tests whether a car stands wholly inside a marker model's box, and uses that test to time how
 * long the player drives beside another car. TestContactZone derives a scale from the marker's box
 * and has IsCarInMarkerBox check a spot on either side of the eligible cars in turn. The elapsed
 * time lives in the player's StopHold between calls, while SetMarkerColour shows the state on the
 * marker with the pulse from ZoneBlinkColour.
 */
#include "control/marker_zones.h"

#include <cmath>

#include "vehicles/car_core.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_race_state.h"
#include "world/model_table.h"

namespace bm {
namespace {

// The model's box in x and z, when it is loaded and has an extent in both.
struct MarkerBox {
    float minX, minZ, maxX, maxZ;
};

// Fails only for a model that is not loaded. A flat box still succeeds, so a caller that divides
// by the extent must check it first, as TestContactZone does.
bool MarkerBoxOf(int32_t model, MarkerBox* box) {
    const Model* m = ModelAt(model);
    if (m == nullptr) return false;
    *box = {m->bounds[0], m->bounds[2], m->bounds[3], m->bounds[5]};
    return true;
}

}  // namespace

bool IsCarInMarkerBox(MarkerCar car, const float point[3], const float orientation[9], const float scale[3],
                      int32_t model) {
    MarkerBox box{};
    if (!MarkerBoxOf(model, &box)) return false;
    const CarHandling& handling = car;
    const CarMotion& motion = car;
    const float h = handling.MountFront[0];
    const float zr = handling.MountRear[2];
    const float zf = handling.MountFront[2];
    const float footprint[4][3] = {{-h, 0.0f, zr}, {h, 0.0f, zr}, {-h, 0.0f, zf}, {h, 0.0f, zf}};
    const float* r = motion.Rot;
    const float* m = orientation;
    for (const float(&c)[3] : footprint) {
        float v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = r[i * 3] * c[0] + r[i * 3 + 1] * c[1] + r[i * 3 + 2] * c[2] + motion.Pos[i] - point[i];
        // Dot products with the first and third columns undo the zone's turn; the offset along the
        // second column is not tested, so height does not matter.
        const float u = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
        const float w = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
        // The negated form makes a NaN coordinate count as outside.
        if (!(box.minX * scale[0] <= u && u <= box.maxX * scale[0])) return false;
        if (!(box.minZ * scale[2] <= w && w <= box.maxZ * scale[2])) return false;
    }
    return true;
}

bool TestContactZone(ZonePlayer player, ZoneCars cars, const RaceInfoBlock& race, float frameTime,
                     int32_t markerModel) {
    const CarHandling& playerHandling = player;
    CarRaceState& playerRace = player;
    MarkerBox box{};
    // The zones are sized by dividing by the marker's extent: without a
    // marker, or with a flat one, there is no zone.
    if (!MarkerBoxOf(markerModel, &box) || !(box.maxX > 0.0f) || !(box.maxZ > 0.0f)) {
        playerRace.StopHold = 0.0f;
        return false;
    }
    const float scale[3] = {
        playerHandling.Bounds[3] / box.maxX * race.ContactSize, 0.0f,
        (playerHandling.Bounds[5] - playerHandling.Bounds[2]) / box.maxZ * 0.5f * race.ContactSize};
    for (int32_t i = 0; i < cars.Count(); ++i) {
        const CarCore& core = cars[i];
        const CarRaceState& other = cars[i];
        const CarHandling& handling = cars[i];
        const CarMotion& c = cars[i];
        // Skipped cars neither extend nor reset the hold.
        if (i == cars.PlayerCar() || core.Active == 0 || other.IsParticipant == 0 || other.Wrecked != 0 ||
            (core.Flags & kCarFailed) != 0) {
            continue;
        }
        // Leaves a gap of 3 between the other car's side and a symmetric zone's near edge: with a
        // zone half width of 1.5 and Bounds[3] of 1, the centre lies 5.5 out and the edge 4.
        const float k = box.maxX * scale[0] + handling.Bounds[3] + 3.0f;
        const float side[3] = {c.Rot[0], c.Rot[3], c.Rot[6]};  // the car's sideways axis
        float right[3];
        float left[3];
        for (int a = 0; a < 3; ++a) {
            right[a] = c.Pos[a] + k * side[a];
            left[a] = c.Pos[a] - k * side[a];
        }
        if (!IsCarInMarkerBox(player, right, c.Rot, scale, markerModel) &&
            !IsCarInMarkerBox(player, left, c.Rot, scale, markerModel)) {
            playerRace.StopHold = 0.0f;
            SetMarkerColour(markerModel, 0);
            continue;
        }
        playerRace.StopHold += frameTime;
        if (playerRace.StopHold >= race.StopTime) return true;
        SetMarkerColour(markerModel, ZoneBlinkColour(playerRace.RaceTime));
    }
    return false;
}

uint32_t ZoneBlinkColour(float raceTime) {
    float v = std::fabs(raceTime - std::floor(raceTime) - 0.5f) * 2.0f * 255.0f;
    if (!(v >= 0.0f)) v = 0.0f;  // not a number
    if (v > 255.0f) v = 255.0f;
    // Green and blue add up to about 255: at time 10.0 v is 255, giving green 255 and blue 0; at
    // 10.25 both are 127; at 10.5 blue is 255.
    const int32_t green = static_cast<int32_t>(v);
    const int32_t blue = -static_cast<int32_t>(v - 255.0f);
    return 0xFF000000u | (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
}

void SetMarkerColour(int32_t model, uint32_t argb) {
    Model* m = ModelAt(model);
    if (m == nullptr || m->materials.empty()) return;
    m->materials[0].Diffuse = argb;
}

}  // namespace bm
