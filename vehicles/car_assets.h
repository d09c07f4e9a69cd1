#pragma once
// What a car load gives the car: its models and files, the suspension rigs
// of the body model, its exhausts and gun mount, its collision shapes and
// body parts.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>
#include <memory>

#include "physics/collision_shape.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_limits.h"

namespace bm {

class Texture;

// The suspension rig of one wheel: the model nodes that move with it.
enum : int32_t { kRigA = 0, kRigB = 1, kRigC = 2, kRigL = 3, kRigD = 4 };
struct WheelSuspensionRig {
    uint16_t Nodes[5] = {kNoSegment, kNoSegment, kNoSegment, kNoSegment,
                         kNoSegment};  // A, B, C, L, D; -1 unset
    float NodePositions[5][3] = {};    // their stored local positions
    float ArmLength = 0.0f;            // B's x: the arm from the axle node to the hub
    float SideSign = 0.0f;             // +1 when A's x is not negative, else -1
    float WheelSide = 0.0f;            // the L node's left/right sign
    float ArmOffset = 0.0f;            // the mount's x beyond the arm (handling set-up)
    float RestLength = 0.0f;           // D's length at rest
    float LengthScale = 1.0f;          // D's stretch from the last AnimateSuspension

    bool Set() const { return Nodes[kRigA] != kNoSegment; }
};

// An exhaust point of the body model (a kind-1 dummy) or the gun mount (the
// first kind-33 dummy): the dummy and the flame levels of the exhaust flames
// (vehicles/exhaust_flames.h). The gun mount uses only the flash level and
// target: its muzzle fire.
struct ExhaustPoint {
    int32_t Dummy = -1;          // dummy index in the body model, -1 none
    float Flicker = 0.0f;        // size of the nitro flame, 0 ... 1
    float FlickerTarget = 0.0f;  // the level the flicker moves to
    float Flash = 0.0f;          // size of the backfire flash (the muzzle fire), 0 ... 1
    float FlashTarget = 0.0f;    // the level the flash moves to, 0 when none
    uint8_t Armed = 0;           // a flash was started for the current gear change
    // The smoke of a failed engine: where this exhaust last puffed (game
    // units) and the time until it may puff again.
    float PuffPos[3] = {};
    float PuffTimer = 0.0f;
};

struct CarAssets {
    int32_t TrailerIndex = -1;   // towed trailer, -1 none
    float TrailerHitch[3] = {};  // towing hitch, metres, car frame
    float HeadlightPos[3] = {};  // headlight cone origin, game units, car frame
    int32_t ModelIndex = -1;     // body model, -1 none
    int32_t RimModel[kCarWheelSlots] = {-1, -1, -1, -1, -1, -1};
    Texture* ShadowTexture = nullptr;
    uint8_t ShadowShared = 0;  // the shared default shadow texture is used
    int32_t DriverModel = -1;
    int32_t DriverHeadModel = -1;
    int32_t CockpitModel = -1;  // player car
    int32_t ArmsModel = -1;
    uint8_t CockpitHasMirror = 0;
    WheelSuspensionRig SuspensionRig[kCarWheelSlots];
    int32_t WheelCount = 4;  // 4, or 6 with a third axle
    uint8_t HasThirdAxle = 0;
    uint8_t ThirdAxleDriven = 0;
    uint8_t HitchAhead = 0;  // the hitch lies more than 5 units ahead of the model's rear end
    uint8_t IsMinilader = 0;
    float ThirdAxleZ = 0.0f;
    float SirenPhase = 0.0f;  // 1 - 0.0237 x Slot; 0 without siren
    uint8_t HasSiren = 0;
    uint8_t IsPanzer = 0;
    uint8_t IsDrone = 0;
    int32_t DroneMountNode = -1;                         // the model's first kind-17 dummy
    const bm::CollisionShape* CollisionShape = nullptr;  // the car's collision shapes
    // The shapes the car holds itself: a collision file without a body model
    // (with one, the model table's slot holds them).
    std::unique_ptr<bm::CollisionShape> OwnCollisionShape;
    ExhaustPoint Exhaust[4];
    int32_t ExhaustCount = 0;  // exhaust records, at most 4
    ExhaustPoint GunFlash;     // the gun mount; its dummy -1 without one
    BodyPartSet BodyParts;     // per-node body state of the body model
};

}  // namespace bm
