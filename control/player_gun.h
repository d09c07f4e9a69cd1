#pragma once
// The player's gun: a crosshair that the pointer or the pad's stick moves
// over the player's view, pulled towards the nearest target car; the fire
// button arms it (six shots, or rapid fire with the cheat) and fires hit-scan
// shots along the view ray through the crosshair. FireGunShot is the shot
// itself (also for the computer drivers): its sound, the trace through the
// world, what the hit does by the kind of thing hit, the sparks, the
// shooter's gun mount turned towards the aim with its muzzle fire, and the
// hit sound. Hits and misses reach the mission's Shoot objectives.
//
// The gun is available while the race is not ending, the player's car is
// steered by a controller, and a Shoot objective allowed it
// (RaceInfo.ShootingEnabled) or the gun-for-every-race cheat is on outside
// split screen.
//
// Thread rule: main thread, inside the simulation step.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class KiGun;
class RaceHud;
struct CarControlInput;
struct PlayerStatistics;
struct RenderView;

// The one player gun of the race.
struct PlayerGunState {
    uint8_t GunArmed = 0;             // the crosshair is shown
    float GunHoldTimer = 0.0f;        // seconds the armed gun stays up without a target
    float GunFireDelay = 0.0f;        // seconds until the next shot (or arming)
    int32_t GunShotsLeft = 0;         // shots left in this arming
    int32_t GunTarget = -1;           // car aimed at, -1 none
    float GunAimIn = 0.0f;            // 0 ... 1: how long the crosshair has been steady
    float GunTargetDistance = 0.0f;   // metres to GunTarget as the target choice measured it
    float Crosshair[2] = {};          // pixels from the view's top-left corner
    float CrosshairVelocity[2] = {};  // pixels per second
    float Stick[2] = {};              // the pad's smoothed crosshair speed, -1 ... 1 per axis
};
PlayerGunState& CurrentPlayerGun();

// Distances (metres) and the aim assist's radius (view heights) by the kind
// of the controller.
struct GunAimParameters {
    float Near = 35.0f;
    float Far = 65.0f;
    float AssistRadius = 0.05f;
};
GunAimParameters GunAimOf(bool pad);

// The shot results: the level (its ground, placed objects and dynamic
// objects), a car, a traffic car, a trailer, a loose scenery object, a train
// or a helicopter; the index is the car's, the trailer's, the prop's slot.
enum GunHitKind : int32_t {
    kGunHitGround = 0,
    kGunHitSceneObject = 1,
    kGunHitTrackObject = 2,
    kGunHitDynamicObject = 3,
    kGunHitCar = 4,
    kGunHitTrafficCar = 5,
    kGunHitTrailer = 6,
    kGunHitLooseProp = 7,
    kGunHitTrain = 8,
    kGunHitHelicopter = 9,
};

// The velocity change a hit gives the struck car's crash record (game units
// per second along the shot): enough to dent the body at the hit.
inline constexpr float kGunHitDeltaV = 30.0f;

// What the player's gun reads in a step beside the race's records.
struct PlayerGunFrame {
    float FrameTime = 0.0f;
    const RenderView* View = nullptr;             // the player's view; null: no gun
    const CarControlInput* Controller = nullptr;  // the player's controller; null: no gun
    bool InvertAim = false;                       // the option for inverted aiming
    RaceHud* Hud = nullptr;                       // shows the crosshair
    PlayerStatistics* Statistics = nullptr;       // counts the shots
};

// Once per simulation step after the control pass.
void UpdatePlayerGun(const PlayerGunFrame& frame);

// A shot of the car shooter (-1 none) from origin along the unit direction
// (metres) up to range; on a hit range becomes the distance and hitKind and
// index say what was hit. True on a hit.
bool FireGunShot(int32_t shooter, const Vec3& origin, const Vec3& direction, float& range, int32_t& hitKind,
                 int32_t& index);

// Back to the start state (race start).
void ResetPlayerGun();

// The computer drivers' gun: their shots go through FireGunShot (the hits
// are not reported to the Shoot objectives).
KiGun& ComputerDriverGun();

}  // namespace bm
