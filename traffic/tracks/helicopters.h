#pragma once
// The helicopters of a race: models below "Trains" that fly along spline
// tracks on placed bodies, lean into curves and pitch with their
// acceleration, brake to stop at the end of their track, report the trigger
// boxes they cross and stay hidden and still until a script shows them.
// The scenario variant's "default.hli" lists them in blocks of four lines:
// "#Track" file, "#Object" model folder, "#Start" track parameter and
// "#Speed" in km/h.
//
// Thread rule: the list is parsed and the helicopters made on the race
// loading thread (the main thread waits); the rest runs on the main thread.

#include <array>
#include <cstdint>

#include "physics/moving_object.h"
#include "race/race_interfaces.h"
#include "traffic/tracks/rail_models.h"
#include "traffic/tracks/spline_tracks.h"

namespace bm {

inline constexpr int32_t kMaxHelis = 64;
inline constexpr int32_t kHeliTriggerRoom = 4;
inline constexpr uint32_t kTriggerHelis = 0x2000000u;
inline constexpr float kHeliGravity = 12.0f;  // the vehicles' gravity, game units

struct Heli;

// The MovingObject of a helicopter: kind 5, its body's place and motion and
// its model's box.
class HeliMovingObject final : public MovingObject {
public:
    explicit HeliMovingObject(const Heli& heli) : heli_(&heli) {}
    [[nodiscard]] int32_t Kind() const override { return kMovingHelicopter; }
    [[nodiscard]] Vec3 Position() const override;
    [[nodiscard]] Vec3 Velocity() const override;
    [[nodiscard]] Mat3 Rotation() const override;
    [[nodiscard]] float Mass() const override;
    [[nodiscard]] MovingBounds Bounds() const override;

private:
    const Heli* heli_;
};

struct Heli {
    Heli() = default;
    // The MovingObject points back at its own record.
    Heli(const Heli&) = delete;
    Heli& operator=(const Heli&) = delete;

    RigidBody body;  // its enabled flag is the helicopter's "shown" state
    HeliMovingObject moving{*this};
    char modelName[64] = {};
    RailModelParts parts;
    float bottomY = 0.0f;  // the model box's lowest y
    const SplineTrack* track = nullptr;
    float speed = 0.0f;        // m/s along the track
    float targetSpeed = 0.0f;  // m/s
    float accel = 0.0f;        // m/s^2
    float pitchInput = 0.0f;   // smoothed acceleration, m/s^2
    float bankInput = 0.0f;    // smoothed curvature x 10
    float param = 0.0f;        // track parameter
    float drawDistance = kRailDrawDistance;
    int32_t inShadow = 0;
    float shadowFactor = 0.0f;
    int32_t visibilityCommand = 0;  // > 0 show, < 0 hide, 0 none pending
    int32_t voice = -1;
    bool braking = false;  // its last braking towards the track's end has begun
    float startTargetSpeed = 0.0f;
    float startAccel = 0.0f;
    float startParam = 0.0f;
    CarTriggerEntry triggers[kHeliTriggerRoom];
    int32_t triggerCount = 0;
    // The live values while an in-race rewind plays.
    float savedParam = 0.0f;
    float savedPitchInput = 0.0f;
    float savedBankInput = 0.0f;
    float savedSpeed = 0.0f;

    bool active() const { return body.enabled != 0; }
};

struct HeliTable {
    std::array<Heli, kMaxHelis> helis;
    int32_t count = 0;
};

// The helicopter list of the tracks' reader for the scenario folder
// "Scenarios\<name>\V<n>": creates and places every helicopter (hidden).
// "#Start" is taken into [0, the track's maxParam].
void ParseHeliList(HeliTable& table, SplineTrackTable& tracks, const char* folder);
// A helicopter on the track of that path with the model folder (the
// track's maxParam becomes n - 0.001, closed or not); its index, or -1 (nothing made) when 64 exist or the
// track or model is missing.
int32_t CreateHeli(HeliTable& table, SplineTrackTable& tracks, const char* trackPath, const char* folder);
// One step of dt seconds (0: only the visibility requests and the placing).
// triggers may be null (no trigger boxes).
void UpdateHelis(HeliTable& table, float dt, CarTriggers* triggers);
// Position and orientation from param, speed, pitchInput and bankInput.
void ComputeHeliPose(Heli& heli);
// A race restart: back to the start, hidden, still; then placed.
void ResetHelis(HeliTable& table);
// The race unload: models and bodies freed, count 0.
void FreeHelis(HeliTable& table);
// Every frame: the static shadow's fade over every helicopter.
void UpdateHeliShadowFade(HeliTable& table, float frameTime);
// A shown helicopter into the view's draw list (within its draw distance).
void QueueHeliModel(const Heli& heli, const RenderView& view);
// The looping voices: a shown helicopter with a sound plays it at the
// volume (the "Heli" volume x the effects level) from its place; a hidden one
// is silent.
void UpdateHeliSounds(HeliTable& table, float volume);

}  // namespace bm
