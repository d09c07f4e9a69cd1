#pragma once
// The body part set: the per-node state of a vehicle's body model. The
// renderer poses the model with its per-node angles (Pose is laid out as the
// model poser's NodeAngles: three angles, then a word it does not read), and
// the suspension rigs of a car turn their nodes through it.
//
// A set is active for a model of 2 to 64 nodes (the model's node count, and
// the nodes it holds). The body deformation raises a node's DentAmount; the
// set's step turns dents into loose, swinging and broken-off parts once per
// simulation step. Links of the model (parents, children, siblings, dummies,
// panes) outside the set or the model's tables end the walk that follows
// them.

#include <cstdint>

#include "platform/vec3.h"
#include "vehicles/vehicle_frame.h"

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
    // level handed to the loose pieces. A dent above 0.5 loosens a part (and
    // its children, whose lights go out), a loose part swings on its hinge
    // or ball joint and breaks off above a dent of 2.0 or in a wreck (unless
    // it never breaks off), becoming a loose piece (and a debris piece when
    // heavier than 30 kg); loosened glass shatters into shards. Parts that
    // swing only while the vehicle tumbles do so for 3 s after 0.1 s of fast
    // rotation and settle over one second. Nothing within the first step
    // after Init. The frame's moment stamps the pieces, debris and shards;
    // the shatter is the race's sample.
    void Step(float dt, float damageLevel, float waterLevel, const VehicleFrame& frame);

private:
    bool ValidNode(int32_t node) const;
    // Opens the node and its subtree (nodes already open are skipped with
    // their subtrees) and hides their dummies but those of kind 16.
    void OpenSubtree(int32_t root);
    // The body's velocity at the node's pivot (m/s), 10 upwards more when
    // the part is thrown.
    Vec3 PivotVelocity(int32_t node, bool thrown) const;
    void Swing(int32_t node, float dt, bool thrown, const Vec3& bodySpin);
    void BreakOff(int32_t node, bool thrown, float waterLevel, const EffectMoment& at);
    // The node's breaking panes break and throw one shard cloud per point.
    void ThrowShards(int32_t node, const EffectMoment& at);
    void PlayShatter(const RaceSamples& samples);
};

}  // namespace bm
