#pragma once
// The body part set: the per-node state of a vehicle's body model. The
// renderer poses the model with its per-node angles (Pose is laid out as the
// model poser's NodeAngles: three angles, then a word it does not read), and
// the suspension rigs of a car turn their nodes through it.
//
// A set is active for a model of 2 to 64 nodes. Loosening, swinging and
// breaking parts off (the set's step) come with the damage of the bodies.

#include <cstdint>

namespace bm {

class RigidBody;
struct Model;

inline constexpr int32_t kMaxBodyParts = 64;

// Node kinds of a body model (the node's first word in the model file).
enum : int32_t {
    kNodePlain = 0,
    kNodeHinge = 1,
    kNodeLoose = 2,
    kNodeBallJoint = 3,
    kNodeIgnored = 4,
    kNodeSuspension = 5,
    kNodeCargo = 6,
};

// Bit of a model dummy's value: the dummy is hidden (its part broke off or a
// dent pushed it aside).
inline constexpr uint16_t kDummyHidden = 0x8000u;
// Bit of NodePose::Flags: the node broke off.
inline constexpr uint32_t kNodeBrokenOff = 1u << 0;

struct NodePose {
    float Angle[3] = {};  // about the node's x, y and z axes, radians
    uint32_t Flags = 0;   // bit 0 hidden (broken off); bits 8 to 23 the node's pane states
};

struct BodyNodeState {
    int32_t Kind = 0;
    int32_t PartState = 0;  // 0 attached, 1 loose, -1 broken off
    uint8_t Opened = 0;
    uint16_t Panes = 0;
    float DentAmount = 0.0f;
    float SwingRate[3] = {};
    float SwingAngle[3] = {};
    float PivotVel[3] = {};
    float BodySpin[3] = {};
};

struct BodyPartSet {
    int32_t ModelIndex = -1;  // -1: no set
    RigidBody* Body = nullptr;
    bm::Model* Model = nullptr;
    int32_t NodeCount = 0;  // the model's node count when it is 2 ... 64, else 0 (inactive)
    int32_t SettleSteps = 0;
    NodePose Pose[kMaxBodyParts];
    BodyNodeState Nodes[kMaxBodyParts];
    float TumbleTimer = 0.0f;
    float TumbleDelay = 0.0f;
    uint8_t Cracked = 0;
    uint8_t Shattered = 0;

    // Sets the set up for a model slot (-1: none) and the vehicle's body:
    // every node attached, its kind taken from the model, every pose angle 0.
    void Init(int32_t modelIndex, RigidBody* body);
    // One step of dt seconds at a damage level (0 ... 100 and above; 105
    // with dt 0 breaks every breakable part off at once) with the water
    // level handed to the loose pieces.
    void Step(float dt, float damageLevel, float waterLevel);
};

}  // namespace bm
