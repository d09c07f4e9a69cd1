#pragma once
// The race camera: places a view once per frame for the car the view
// follows. It serves the chosen view of the car's input port (bumper, near
// chase, far chase, cockpit, hood, rear), forces other views when the
// situation asks for it (water, wreck, finish, drones, a running stunt-camera
// sequence), runs the idle orbit camera of a halted race, places the
// rear-view mirror view, and zooms the picture with the speed as the
// "Projection" settings of "Config.ini" say. The per-car values it keeps
// live in the car's camera record (CarCameraState, vehicles/car_camera_state.h).
//
// Thread rule: main thread only.

#include <cstdint>
#include <span>

#include "racecamera/stunt_sequence.h"
#include "racecamera/stunt_view.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_camera_state.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

class LevelGeometry;
struct RenderView;

// Camera modes: the values of a port's camera setting and the camera's own.
enum RaceCameraMode : int32_t {
    kCameraBumper = 0,
    kCameraNearChase = 1,
    kCameraFarChase = 2,
    kCameraCockpit = 3,
    kCameraHood = 4,
    kCameraRear = 5,
    kCameraStunt = 7,
};

// The "Projection" settings in the units the camera uses (speeds m/s, the
// tilt in radians) and "NoVarProj".
struct RaceCameraSettings {
    float StartProj = 2.0f;
    float StartSpeed = 0.0f;
    float EndProj = 1.0f;
    float EndSpeed = 83.333336f;
    float StartProjH = 1.25f;
    float StartSpeedH = 0.0f;
    float EndProjH = 1.0f;
    float EndSpeedH = 83.333336f;
    float CamDown = 0.0f;
    bool NoVarProj = false;
};

// The fraction of the chase camera's yaw error left after one second.
inline constexpr float kCamErrMul = 0.03f;

// A coupled trailer as the camera sees it.
struct CameraTrailer {
    float Forward[3] = {0.0f, 0.0f, 1.0f};  // the trailer's forward axis, world
    float RearEnd = 0.0f;                   // metres along the car's axis from the hitch, negative behind
};

// What one camera update reads besides the view and the car.
struct RaceCameraFrame {
    float FrameTime = 0.0f;
    bool Halted = false;          // the race is being left: the scene stands still
    bool IdleCamera = false;      // the idle orbit camera of a halted race
    bool LookStickLock = false;   // the look stick is taken by the gun
    int32_t Port = -1;            // the car's input port, -1 none
    int32_t Setting = 1;          // the port's camera setting
    int32_t* LastMode = nullptr;  // the mode of the previous frame (the port's, or the car's own); never null
    float LookX = 0.0f;           // the port's look stick, -1 ... 1
    float LookY = 0.0f;
    bool InvertLook = false;
    bool ReverseCamera = true;     // look from the front while reversing
    bool TwoViewsStacked = false;  // two split-screen views above each other (the cockpit turns less)
    bool HandedOver = false;       // the race handed the player to the next car
    // The trailer the car tows while it is coupled, null none: its forward
    // axis (world) and its rear end behind the hitch (metres, negative
    // behind). The chase camera turns to look along the pair and moves
    // behind the trailer when the driver looks back from the bumper or hood.
    const CameraTrailer* Trailer = nullptr;
    const LevelGeometry* Level = nullptr;  // null: nothing to collide with
    RaceCameraSettings Projection;
    // The stunt camera: the game clock (set for a moment by a sequence's
    // end), what a sequence touches, and where the cars stand.
    float* GameClock = nullptr;
    StuntCameraLinks Stunt;
    std::span<const StuntCarPose> CarPoses;
};

struct RaceCameraResult {
    int32_t Mode = kCameraNearChase;  // the mode shown (-1 for the idle orbit and the mirror)
    bool SetTimeScale = false;        // the stunt camera asks for the next frame's time scale
    float TimeScale = 1.0f;
    bool CockpitShown = false;
    float CockpitPitch = 0.0f;  // for the cockpit drawing
};

// The grey flash of a set-back (its timer runs from 2 down to 0, the flash
// at its brightest at 1) on the projection distance: divided by (1 + e)^2,
// e = g^2 up to g = 1 and (2 - g)^2 above; nothing while g is not above 0.
void ApplySetBackFlashZoom(RenderView& view, float flashTimer);

// The parts of a car its camera reads (where the car is and how it moves,
// its box and camera values, its controls, gear, flags, race state, script
// switches, trailer hitch and drone flag) and those it changes: the camera
// record, the set-back request and the blackout timer.
using CameraCar = CarParts<const CarAssets, const CarControl, const CarCore, const CarDrivetrain,
                           const CarHandling, const CarMotion, const CarRaceState, const CarScriptFields,
                           CarStepState, CarRespawnState, CarCameraState>;

// One frame of the camera of a view that follows a car.
void UpdateRaceCamera(RenderView& view, CameraCar car, const RaceCameraFrame& frame,
                      RaceCameraResult& result);

// The per-car camera values the car data gives: chase distance and height,
// bumper camera height, hood camera forward offset and height, the chase
// camera's target base and extra height, and the truck flag.
struct CarCameraGeometry {
    float ChaseDistance, ChaseHeight, BumperHeight, HoodForward, HoodHeight, TargetHeight, TargetExtra;
    bool Truck;
};
CarCameraGeometry CameraGeometryOf(const CarHandling& car);

}  // namespace bm
