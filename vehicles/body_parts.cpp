/*
 * Turns the dents of a vehicle's body model into loose, swinging and broken-off parts and
 * shattered glass. Init binds the set to a model and a rigid body; after that Step runs the
 * private methods in a fixed order. Posing comes before the part handling, because swinging,
 * breaking off and the pivot velocity read the node matrices of the posed model. Loosening comes
 * before the shards, so glass that starts to break is thrown in the same step. Per-vehicle state
 * is kept in Nodes and Pose, while hidden dummies and unknown node kinds are written into the
 * model itself.
 */
#include "vehicles/body_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/sound_system.h"
#include "effects/clouds.h"
#include "effects/explosion_debris.h"
#include "physics/loose_props.h"
#include "physics/rigid_body.h"
#include "platform/config.h"
#include "platform/random.h"
#include "race/race_tunables.h"
#include "world/model_pose.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Bits of a model node's flags.
constexpr uint32_t kNodeNeverBreaksOff = 1u << 1;
constexpr uint32_t kNodeSwingsWhenTumbling = 1u << 2;
constexpr uint32_t kPanesInFlags = 0x00FFFF00u;
constexpr int32_t kMaxNodePanes = 8;
constexpr int32_t kPaneBreaking = 2;
constexpr int32_t kPaneBroken = 3;
constexpr uint32_t kDummyKindKeptOnLoosening = 16;

constexpr float kWreckDamage = 100.0f;
constexpr float kLoosenDent = 0.5f;
constexpr float kBreakDent = 2.0f;
// A DentAmount above 95 also carries a throw request: 99 is added to the real dent. An amount of
// 101.5 therefore means a dent of 2.5 on a part to be thrown.
constexpr float kThrownDent = 95.0f;
constexpr float kThrownMark = 99.0f;
constexpr float kTumbleDelay = 0.1f;
constexpr float kTumbleTime = 3.0f;
constexpr float kHingeDamping = 2.0f;
constexpr float kHingeSpring = 60.0f;
// Negative, so a part that reaches the end of its range turns back with 80 percent of its rate.
constexpr float kLimitBounce = -0.8f;
constexpr float kThrowUp = 10.0f;
constexpr float kThrowSide = 8.0f;
constexpr float kThrowForward = 3.0f;
constexpr float kDebrisMass = 30.0f;
constexpr float kShardDrop = 1.998f;
constexpr float kShardSpeed = 1.5f;
constexpr uint32_t kShardColour = 0xffffffffu;
constexpr int32_t kShardCloudKind = 9;
constexpr float kShardSize[4] = {1.75f, 1.5f, 1.25f, 1.0f};  // by particle detail
constexpr float kShatterDistance = 30.0f;

// The pane rule: the first n two-bit states of a node become breaking
// (intact and breaking panes) or stay broken; the states beyond n are
// cleared.
uint16_t AdvancePanes(uint16_t panes, int32_t n) {
    uint16_t out = 0;
    for (int32_t k = 0; k < std::clamp(n, 0, kMaxNodePanes); ++k) {
        const uint32_t state = (panes >> (2 * k)) & 3u;
        // The upper bit is always set and the lower one survives only where both were set, so
        // states 0, 1 and 2 become 2, and 3 stays 3. With n = 2, panes 0b1100 (pane 0 intact, pane
        // 1 broken) give 0b1110.
        const uint32_t next = 2u | ((state >> 1) & state & 1u);
        out = static_cast<uint16_t>(out | (next << (2 * k)));
    }
    return out;
}

int32_t PaneCountOf(const ModelNode& node) {
    // Eight panes of two bits fill the 16-bit Panes word; a higher count from the model would not
    // fit.
    return std::clamp<int32_t>(node.paneCount, 0, kMaxNodePanes);
}

// The node's world axes (rows) and pivot (game units) from its posed matrix.
Vec3 AxisOf(const ModelNode& node, int row) {
    return Vec3{node.world[4 * row], node.world[4 * row + 1], node.world[4 * row + 2]};
}
Vec3 PivotOf(const ModelNode& node) {
    return Vec3{node.world[12], node.world[13], node.world[14]};
}

// Draws n floats in [0, 1) from the process-wide multiply-with-carry state.
void DrawRandom(float* out, int32_t n) {
    // The numbers are drawn from a copy of the state, so it must be stored back, or the next draw
    // would repeat them.
    MwcState state = GetRandomState();
    FillRandomFloats(state, out, n);
    SetRandomState(state);
}

}  // namespace

void BodyPartSet::Init(int32_t modelIndex, RigidBody* body) {
    TumbleTimer = 0.0f;
    TumbleDelay = 0.0f;
    Cracked = 0;
    Shattered = 0;
    ModelIndex = modelIndex;
    NodeCount = 0;
    // Without a model the old Body and Model pointers stay, but NodeCount 0 already makes Step
    // return at once.
    if (modelIndex == -1) return;
    Body = body;
    Model = ModelAt(modelIndex);
    // The node count the model gives must also be the nodes it holds.
    const int32_t count =
        Model != nullptr ? std::min<int32_t>(Model->nodeCount, static_cast<int32_t>(Model->nodes.size())) : 0;
    // A model of one node or of more than 64 leaves the set inactive rather than cut short. The
    // upper limit also keeps every node number within the 64-bit mask of OpenSubtree.
    NodeCount = count >= 2 && count <= kMaxBodyParts ? count : 0;
    SettleSteps = 2;
    for (int32_t i = 0; i < kMaxBodyParts; ++i) {
        // All 64 records are cleared, not just those in use, so nothing of an earlier, larger
        // model remains.
        Nodes[i] = BodyNodeState{};
        Pose[i] = NodePose{};
        if (i < NodeCount) Nodes[i].Kind = Model->nodes[static_cast<size_t>(i)].words[0];
    }
}

bool BodyPartSet::ValidNode(int32_t node) const {
    return node >= 0 && node < NodeCount;
}

void BodyPartSet::OpenSubtree(int32_t root) {
    // Every node is visited at most once: a bad link cannot loop.
    uint64_t seen = 0;
    int32_t stack[kMaxBodyParts];
    int32_t top = 0;
    stack[top++] = root;
    const int32_t dummyCount = static_cast<int32_t>(Model->dummies.size());
    while (top > 0) {
        const int32_t n = stack[--top];
        // ValidNode has to be tested first: it keeps both the shift and the array index in range.
        if (!ValidNode(n) || (seen >> n & 1u) != 0 || Nodes[n].Opened != 0) continue;
        seen |= uint64_t{1} << n;
        Nodes[n].Opened = 1;
        const ModelNode& node = Model->nodes[static_cast<size_t>(n)];
        int32_t d = node.firstDummy;
        // The dummies are chained through link. Counting the steps ends the walk after one table's
        // length even if the chain loops.
        for (int32_t steps = 0; d >= 0 && d < dummyCount && steps < dummyCount; ++steps) {
            DummyNode& dummy = Model->dummies[static_cast<size_t>(d)];
            // The mark goes into the model's own table, and Init does not take it back.
            if (dummy.kind != kDummyKindKeptOnLoosening) dummy.value |= kDummyHidden;
            d = dummy.link;
        }
        for (int32_t c = node.firstChild, steps = 0; ValidNode(c) && steps < NodeCount && top < kMaxBodyParts;
             ++steps) {
            stack[top++] = c;
            c = Model->nodes[static_cast<size_t>(c)].nextSibling;
        }
    }
}

Vec3 BodyPartSet::PivotVelocity(int32_t node, bool thrown) const {
    const RigidBody& b = *Body;
    // The arm from the centre of mass to the pivot in metres; the pivot is in game units, hence
    // the factor 0.1.
    const Vec3 r = PivotOf(Model->nodes[static_cast<size_t>(node)]) * 0.1f - b.position - b.comOffset;
    const Vec3& w = b.angularVelocity;
    Vec3 v = b.velocity + Vec3{w.z * r.y - w.y * r.z, w.x * r.z - w.z * r.x, w.y * r.x - w.x * r.y};
    if (thrown) v.y += kThrowUp;
    return v;
}

// Moves a hinge (one angle, about the node's x axis) or a ball joint (three angles) as a damped
// spring, driven by the change of the pivot's velocity and of the body's spin since the last call.
// The angles go to Pose, which the next step's posing uses.
void BodyPartSet::Swing(int32_t n, float dt, bool thrown, const Vec3& spin) {
    BodyNodeState& state = Nodes[n];
    const ModelNode& node = Model->nodes[static_cast<size_t>(n)];
    if (state.Kind != kNodeHinge && state.Kind != kNodeBallJoint) {
        if (state.Kind == kNodeLoose || state.Kind == kNodeSuspension || state.Kind == kNodeCargo) return;
        // Any other kind becomes a plain node for good.
        state.Kind = kNodePlain;
        // The kind is changed in the model too, since Init takes the kinds from there.
        Model->nodes[static_cast<size_t>(n)].words[0] = kNodePlain;
        return;
    }
    const Vec3 rows[3] = {AxisOf(node, 0), AxisOf(node, 1), AxisOf(node, 2)};
    const Vec3 h{node.values[0], node.values[1], node.values[2]};
    // The node's offset vector, turned into world axes and scaled to metres. Dividing by its
    // squared length makes the cross product below a change of turning rate: an offset of 0.5 m
    // gets length 2, so a sideways change of 1 m/s gives 2 rad/s. A near-zero offset is left
    // unscaled to avoid the division.
    Vec3 a = (rows[0] * h.x + rows[1] * h.y + rows[2] * h.z) * 0.1f;
    const float a2 = Dot(a, a);
    if (a2 > 0.00001f) a = a * (1.0f / a2);
    const Vec3 v = PivotVelocity(n, thrown);
    Vec3 dv = v - Vec3{state.PivotVel[0], state.PivotVel[1], state.PivotVel[2]};
    state.PivotVel[0] = v.x;
    state.PivotVel[1] = v.y;
    state.PivotVel[2] = v.z;
    const Vec3 db = spin - Vec3{state.BodySpin[0], state.BodySpin[1], state.BodySpin[2]};
    state.BodySpin[0] = spin.x;
    state.BodySpin[1] = spin.y;
    state.BodySpin[2] = spin.z;
    const Vec3 dbWorld = MulTransposed(Body->rotation, db);
    const int32_t axes = state.Kind == kNodeHinge ? 1 : 3;
    // Gravity on a ball joint is expressed as an upward gain of the pivot, which makes the part
    // lag downwards. A hinge gets no gravity.
    if (axes == 3) dv.y += Tunables().Gravity * dt;
    const Vec3 push = Cross(a, dv);
    for (int32_t i = 0; i < axes; ++i) {
        float& w = state.SwingRate[i];
        float& angle = state.SwingAngle[i];
        // The rate is updated before the angle, and the angle then uses the new rate. With dt
        // 0.01, angle 0.1 and rate 0, the spring gives a rate of -0.06 and the angle becomes
        // 0.0994, before any push.
        w = w - w * dt * kHingeDamping - angle * dt * kHingeSpring;
        w -= Dot(push, rows[i]);
        w += Dot(dbWorld, rows[i]);
        angle += w * dt;
        const float low = node.rotationRange[2 * i];
        const float high = node.rotationRange[2 * i + 1];
        if (angle < low) {
            angle = low;
            w *= kLimitBounce;
        } else if (angle > high) {
            angle = high;
            w *= kLimitBounce;
        }
        Pose[n].Angle[i] = angle;
    }
}

void BodyPartSet::BreakOff(int32_t n, bool thrown, float waterLevel, const EffectMoment& at) {
    BodyNodeState& state = Nodes[n];
    // The part is marked and hidden before the loose piece is requested, so it is gone from the
    // vehicle even when no piece can be spawned.
    state.PartState = -1;
    Pose[n].Flags |= kNodeBrokenOff;
    const ModelNode& node = Model->nodes[static_cast<size_t>(n)];
    const Vec3 rows[3] = {AxisOf(node, 0), AxisOf(node, 1), AxisOf(node, 2)};
    // The piece's orientation has the node's axes as columns.
    const Mat3 orientation = Transposed(Mat3{
        {rows[0].x, rows[0].y, rows[0].z, rows[1].x, rows[1].y, rows[1].z, rows[2].x, rows[2].y, rows[2].z}});
    LooseProp* piece =
        SpawnLooseProp(RaceLooseProps, at.raceClock, -1, ModelIndex, n, PivotOf(node), orientation, 1.0f);
    if (piece == nullptr) return;
    Vec3 v = PivotVelocity(n, thrown);
    // The sideways throw follows the node's own y and z axes; the upward share is already in
    // PivotVelocity.
    if (thrown) v = v + rows[1] * kThrowSide + rows[2] * kThrowForward;
    piece->velocity = v;
    piece->angularVelocity = Vec3{state.SwingRate[0], state.SwingRate[1], state.SwingRate[2]};
    piece->waterLevel = waterLevel;
    // The body has to receive the piece's state first, because the debris below takes its mass,
    // position and velocity from the body.
    CopyObjectStateToBody(*piece);
    if (!(piece->body.mass > kDebrisMass)) return;
    float u[2];
    DrawRandom(u, 2);
    Vec3 forward{2.0f * u[0] - 1.0f, 0.0f, 2.0f * u[1] - 1.0f};
    const float length = std::sqrt(Dot(forward, forward));
    // The random heading lies in the horizontal plane. A draw of exactly zero length has no
    // direction, so the z axis stands in and the division is avoided.
    forward = length > 0.0f ? forward * (1.0f / length) : Vec3{0.0f, 0.0f, 1.0f};
    const Vec3 up{0.0f, 1.0f, 0.0f};
    const Vec3 side = Cross(up, forward);
    const float turn[9] = {side.x, up.x, forward.x, side.y, up.y, forward.y, side.z, up.z, forward.z};
    // Metres to game units, for the speed as well.
    const Vec3 place = piece->body.position * 10.0f;
    const Vec3 speed = piece->body.velocity * 10.0f;
    const float position[3] = {place.x, place.y, place.z};
    const float velocity[3] = {speed.x, speed.y, speed.z};
    SpawnDebrisPiece(position, velocity, turn, 1.0f, at);
}

void BodyPartSet::ThrowShards(int32_t n, const EffectMoment& moment) {
    const ModelNode& node = Model->nodes[static_cast<size_t>(n)];
    const int32_t paneTotal = static_cast<int32_t>(Model->panes.size());
    const float d = kShardSize[std::clamp(Config.ParticleDetail, 0, 3)];
    const RigidBody& b = *Body;
    const Vec3 centre = b.position * 10.0f;
    for (int32_t k = 0; k < PaneCountOf(node); ++k) {
        const uint32_t state = (Nodes[n].Panes >> (2 * k)) & 3u;
        if (state != kPaneBreaking) continue;
        // Breaking (2) becomes broken (3) before the pane is looked up, so each pane throws its
        // shards once, and one with a bad index is not tried again in every step.
        Nodes[n].Panes = static_cast<uint16_t>(Nodes[n].Panes | (kPaneBroken << (2 * k)));
        Shattered = 1;
        const int32_t pane = node.firstPane + k;
        if (pane < 0 || pane >= paneTotal) continue;
        for (const auto& p : Model->panes[static_cast<size_t>(pane)].points) {
            // The pane points are in the body's frame and in game units; the transposed rotation
            // takes them to world axes.
            const Vec3 at = centre + MulTransposed(b.rotation, Vec3{p[0], p[1], p[2]});
            Vec3 out = at - centre;
            const float length = std::sqrt(Dot(out, out));
            out = length > 0.0f ? out * (1.0f / length) : Vec3{};
            float r[4];
            DrawRandom(r, 4);
            const Vec3 v = b.velocity + out * kShardSpeed +
                           Vec3{r[0] * 0.5f - 0.25f, r[1] * 0.5f - 0.25f, r[2] * 0.5f - 0.25f};
            const float position[3] = {at.x, at.y - kShardDrop, at.z};
            const float velocity[3] = {v.x, v.y, v.z};
            // Size grows with the fourth draw and shrinks with particle detail: at detail 1 a draw
            // of 0.5 gives 1.5 x 1.5 = 2.25.
            SpawnCloud(moment, position, velocity, (1.0f + r[3]) * d, 0.0f, 1.75f + 0.75f * r[3],
                       kShardColour, kShardCloudKind);
        }
    }
}

void BodyPartSet::PlayShatter(const RaceSamples& samples) {
    if (Shattered == 0 && Cracked == 0) return;
    // Both marks are cleared before a voice is asked for, so a shatter that finds none is dropped
    // and not played late.
    Shattered = 0;
    Cracked = 0;
    const int32_t voice = SoundSystem::PlaySampleIfSpare(samples.samples[kRaceHitGlassCrack], 0, 2);
    if (voice < 0 || !Config.SoundEnable) return;
    const Vec3& at = Body->position;
    float pitch;
    DrawRandom(&pitch, 1);
    SoundSystem::SetVoicePosition(voice, at.x, at.y, at.z);
    SoundSystem::SetVoiceDistance(voice, kShatterDistance);
    SoundSystem::SetVoiceVolume(voice, SoundLevels.EffectLevel.load() * SampleVolumes.Volumes.Shatter);
    // The pitch varies between 0.9 and 1.1.
    SoundSystem::SetVoicePitch(voice, 0.9f + 0.2f * pitch);
}

void BodyPartSet::Step(float dt, float damageLevel, float waterLevel, const VehicleFrame& frame) {
    if (NodeCount < 2 || ModelIndex == -1 || Model == nullptr || Body == nullptr) return;
    const RigidBody& body = *Body;
    // 1. The tumble timer and the settle factor.
    if (TumbleTimer != 0.0f) {
        if (TumbleTimer > 0.0f) {
            TumbleTimer -= dt;
            // A finished tumble continues at -1 and counts up to 0, which is the one second of
            // settling. The test below already takes dt off in this same step.
            if (TumbleTimer <= 0.0f) TumbleTimer = -1.0f;
        }
        if (TumbleTimer < 0.0f) TumbleTimer = std::min(TumbleTimer + dt, 0.0f);
    }
    // The share of the settling time left now against the step before. With dt 0.1 the factors are
    // 0.9/1.0, then 0.8/0.9, so their product falls evenly to 0. Once the timer rests at 0 the
    // factor is 0 and holds the parts still.
    const float settle = TumbleTimer < 0.0f ? TumbleTimer / (TumbleTimer - dt) : 0.0f;
    // 2. Tumbling: fast rotation for 0.1 s.
    const Vec3& w = body.angularVelocity;
    const float spin2 = Dot(w, w);
    // Squared limits: 3 rad/s about the horizontal axes together, or 5 rad/s in total.
    if (w.x * w.x + w.z * w.z > 9.0f || spin2 > 25.0f) {
        if (TumbleDelay <= 0.0f) {
            TumbleDelay = kTumbleDelay;
        } else {
            TumbleDelay -= dt;
            // With the delay back at 0 or less, the next fast step starts it anew, so continued
            // tumbling keeps renewing the 3 s. A single slow step resets the delay.
            if (TumbleDelay <= 0.0f) TumbleTimer = kTumbleTime;
        }
    } else {
        TumbleDelay = 0.0f;
    }
    // Above 2 rad/s the last second does not run out, so settling waits until the body has calmed
    // down.
    if (TumbleTimer > 0.0f && TumbleTimer < 1.0f && spin2 > 4.0f) TumbleTimer = 1.0f;
    // 3. The body's spin in its own axes.
    const Vec3 spin = Mul(body.rotation, w);
    // 4. The model posed at the body.
    const Mat3 orientation = Transposed(body.rotation);
    // Uses the angles left by the previous step. The cast relies on NodePose matching NodeAngles
    // in layout, so the two must change together.
    PoseModel(orientation.m, ModelIndex, 1.0f, body.position.x * 10.0f, body.position.y * 10.0f,
              body.position.z * 10.0f, reinterpret_cast<const NodeAngles*>(Pose), false);
    // 5. Nothing more in the first steps after the set-up.
    const int32_t settleSteps = SettleSteps;
    if (SettleSteps > 0) --SettleSteps;
    // Init sets 2: the first step finds 2 and stops here, the second finds 1 and goes on.
    if (settleSteps >= 2) return;
    const bool wreck = damageLevel >= kWreckDamage;
    // 6. A wreck's glass.
    if (wreck) {
        const uint16_t before = Nodes[0].Panes;
        // Node 0 is left out of the loosening below, so its glass breaks only here. Once its panes
        // are broken nothing changes any more, and the sound is not asked for again.
        Nodes[0].Panes = AdvancePanes(before, PaneCountOf(Model->nodes[0]));
        if (Nodes[0].Panes != before) Shattered = 1;
    }
    // 7. Loosening, parents before their children.
    for (int32_t n = 1; n < NodeCount; ++n) {
        BodyNodeState& state = Nodes[n];
        if (state.Kind == kNodePlain || state.Kind == kNodeIgnored || state.PartState < 0) continue;
        if (state.PartState != 0) continue;
        // Only a local copy loses the throw mark; stage 9 still needs it in DentAmount.
        const float dent = state.DentAmount > kThrownDent ? state.DentAmount - kThrownMark : state.DentAmount;
        const int32_t parent = Model->nodes[static_cast<size_t>(n)].parent;
        // A parent loosened earlier in this pass counts at once, so looseness runs down a chain
        // within one step when parents have lower numbers. A parent that broke off (-1) does not
        // count.
        const bool parentLoose = ValidNode(parent) && Nodes[parent].PartState == 1;
        if (!(dent > kLoosenDent || wreck || parentLoose)) continue;
        state.PartState = 1;
        state.Panes = AdvancePanes(state.Panes, PaneCountOf(Model->nodes[static_cast<size_t>(n)]));
        if (state.Opened == 0) OpenSubtree(n);
    }
    // 8. Breaking glass throws its shards.
    for (int32_t n = 0; n < NodeCount; ++n)
        if (Nodes[n].PartState >= 0) ThrowShards(n, frame.Effects);
    // 9. Swinging and breaking off, children before their parents.
    for (int32_t n = NodeCount - 1; n >= 1; --n) {
        BodyNodeState& state = Nodes[n];
        if (state.Kind == kNodePlain || state.Kind == kNodeIgnored || state.PartState < 0) continue;
        bool thrown = false;
        if (state.DentAmount > kThrownDent) {
            // Removing the mark here makes the throw last one step. The remainder is compared with
            // the break limit: 101.5 leaves 2.5 and the part flies off, 100.5 leaves 1.5 and it
            // only swings with the extra push.
            state.DentAmount -= kThrownMark;
            thrown = true;
        }
        const uint32_t flags = Model->nodes[static_cast<size_t>(n)].flags;
        if (state.PartState == 0) {
            // An attached part without this flag never moves.
            if ((flags & kNodeSwingsWhenTumbling) == 0) continue;
            if (TumbleTimer > 0.0f) {
                Swing(n, dt, thrown, spin);
            } else {
                for (int i = 0; i < 3; ++i) {
                    state.SwingRate[i] *= settle;
                    state.SwingAngle[i] *= settle;
                    state.PivotVel[i] *= settle;
                    state.BodySpin[i] *= settle;
                    Pose[n].Angle[i] *= settle;
                }
                // The pane bits cleared here are put back by stage 10.
                Pose[n].Flags = 0;
            }
            continue;
        }
        if ((flags & kNodeNeverBreaksOff) != 0 || (state.DentAmount <= kBreakDent && !wreck))
            Swing(n, dt, thrown, spin);
        else
            BreakOff(n, thrown, waterLevel, frame.Effects);
    }
    // 10. The pane states for the renderer.
    for (int32_t n = 0; n < NodeCount; ++n)
        Pose[n].Flags = (Pose[n].Flags & ~kPanesInFlags) | (static_cast<uint32_t>(Nodes[n].Panes) << 8);
    // 11. The shatter sound.
    PlayShatter(frame.SampleTable());
}

}  // namespace bm
