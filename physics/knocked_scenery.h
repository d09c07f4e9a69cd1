#pragma once
// Knocking scenery loose. Kickable objects (signs, posts, fences, barrels:
// placed objects whose definition has a loose class of 0 or more) stand as
// part of the level until something hits them. The level gathering notes the
// kickable objects a body's bounds touched and explosions note those in
// their radius (the kick candidates, physics/kickables.h); once per step
// UpdateLooseProps turns every candidate that is really touched into loose
// props (physics/loose_props.h): the whole object as one prop, or one prop
// per node of its model. It credits the car responsible with the object's
// damage points, keeps the objects that are down without a prop standing
// for them, brings those back once the view is far away, and keeps a 30-s
// history of knocks and restores from which replays rebuild the scenery.
//
// The race step calls, after the physics step: RestoreKnockedScenery(false),
// then UpdateLooseProps. Main thread only.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class RigidBody;
struct KickCandidateTable;
struct LevelPlacement;
struct LoosePropPool;
struct PropNode;

// What the knocking tells the cars and the game (the race step implements
// it over the car records, the traffic and the player statistics).
class KnockCredit {
public:
    virtual ~KnockCredit() = default;
    // The car credited with what a car body (kind 1) or a traffic body (kind
    // 2) knocks over: the car's participant number, or the car the traffic
    // vehicle credits; -1 none.
    virtual int32_t CreditedCar(const RigidBody& body) = 0;
    // An object the car knocked over: counted in the knocked-objects
    // statistic when the car is driven by a player and the race keeps player
    // statistics.
    virtual void CountKnockedObject(int32_t car) = 0;
    // Damage points the car caused.
    virtual void AddDamageCaused(int32_t car, int32_t points) = 0;
    // The car's knock counter grows by count (its start time becomes
    // raceClock when it was 0); its intensity becomes 1.
    virtual void AddKnocks(int32_t car, int32_t count, float raceClock) = 0;
};

// Turns the kick candidates into props, empties the candidate lists, copies
// every prop's body state into its record and counts the awake props.
// credit may be null (nothing is credited).
void UpdateLooseProps(LoosePropPool& pool, KickCandidateTable& candidates, KnockCredit* credit,
                      float raceClock);

// Prunes the knock history to its last 30 s, then puts back every knocked
// object more than 2000 game units from the view (game units), or all of
// them with restoreAll, each with a restore event.
void RestoreKnockedScenery(LoosePropPool& pool, float raceClock, const Vec3& viewPosition, bool restoreAll);

// The gone flags of the history's objects as they were at the replay time.
void RebuildKnockedSceneryForReplay(LoosePropPool& pool, float replayClock);

// Enters an object that stays down without a prop (its prop was recycled)
// in the knocked list, with a knock event. When the list or the history is
// full even after pruning, the object is put back at once instead (false).
bool EnterKnockedObject(LoosePropPool& pool, uint32_t knockedId, float raceClock);

// The orientation of a placed object as a prop record keeps it (columns: its
// axes).
Mat3 OrientationOfObject(const LevelPlacement& object);
// Where a node of a placed object's model stands while the object stands
// (game units, the prop record's convention): placement is the object's
// rotation (RotationFromQuaternion of its orientation), scale its checked
// scale.
void PlacePiece(const LevelPlacement& object, const Mat3& placement, const PropNode& node, float scale,
                Vec3& position, Mat3& orientation);

}  // namespace bm
