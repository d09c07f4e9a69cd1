/*
 * Moves scenery between standing in the level (gone 0) and knocked loose (gone 1).
 * UpdateLooseProps resolves each kick candidate to its placement, definition and model, tests the
 * contact, and hands it to KnockWhole or KnockInPieces, which spawn props and set the gone flag.
 * Objects that stay down without a prop are entered through EnterKnockedObject and put back by
 * RestoreKnockedScenery. Both write to one history in the pool, which must stay in time order,
 * because pruning and the replay rebuild stop at the first entry that is too late.
 */
#include "physics/knocked_scenery.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_shape.h"
#include "physics/hull_collision.h"
#include "physics/kickables.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "platform/log.h"
#include "platform/math3d.h"

namespace bm {
namespace {

constexpr float kHistorySeconds = 30.0f;
constexpr float kRestoreDistance = 200.0f;  // metres from the view
constexpr float kExplosionImpact = 0.5f;
// Impact reaches its cap of 1 at a momentum of about 55,556 kg·m/s; 1500 kg at 20 m/s gives 0.54.
constexpr float kImpactPerMomentum = 1.8e-5f;

// An id holds the list kind from bit 24 up and the index in the low 24 bits: 0x01000005 is object
// 5 of list 1. The event bit is masked off first, so ids from the knocked list and from the
// history both work.
LevelPlacement* PlacementOfId(const LoosePropPool& pool, uint32_t id) {
    if (pool.level == nullptr) return nullptr;
    const uint32_t list = (id & ~kKnockEventBit) >> 24;
    if (list > 2) return nullptr;
    return pool.level->Placement(static_cast<PlacementList>(list), static_cast<int32_t>(id & 0xFFFFFFu));
}

// Drops the events older than 30 s that can go: a restore event together
// with the latest earlier knock event of its object. Knock events wait for
// their restore.
void PruneHistory(KnockedScenery& knocked, float raceClock) {
    KnockEvent* events = knocked.KnockHistory;
    const int32_t count = std::clamp(knocked.KnockEventCount, 0, kMaxKnockEvents);
    // Entries are in time order, so the first one younger than 30 s ends the scan.
    for (int32_t i = 0; i < count && events[i].time <= raceClock - kHistorySeconds; ++i) {
        const uint32_t id = events[i].id;
        // A knock without a restore has to stay however old it is, or a replay would show its
        // object standing while it is down.
        if (id == kCancelledKnockEvent || (id & kKnockEventBit) != 0) continue;
        // Searching backwards finds the knock that this restore ended. With a knock at 5 s and its
        // restore at 40 s, both go once the clock reaches 70.
        for (int32_t j = i - 1; j >= 0; --j) {
            if (events[j].id == (id | kKnockEventBit)) {
                events[j].id = kCancelledKnockEvent;
                break;
            }
        }
        events[i].id = kCancelledKnockEvent;
    }
    // Closing the gaps in place keeps the remaining events in time order.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (events[i].id != kCancelledKnockEvent) events[kept++] = events[i];
    }
    knocked.KnockEventCount = kept;
}

bool AppendEvent(KnockedScenery& knocked, float time, uint32_t id) {
    if (knocked.KnockEventCount < 0 || knocked.KnockEventCount >= kMaxKnockEvents) return false;
    knocked.KnockHistory[knocked.KnockEventCount++] = {time, id};
    return true;
}

// The object is up again: a restore event, or, when the history has no room
// for one, its knock event withdrawn, so that the history never shows it
// down while it stands.
void RecordRestore(KnockedScenery& knocked, float raceClock, uint32_t id) {
    if (AppendEvent(knocked, raceClock, id)) return;
    for (int32_t j = std::min(knocked.KnockEventCount, kMaxKnockEvents) - 1; j >= 0; --j) {
        if (knocked.KnockHistory[j].id == (id | kKnockEventBit)) {
            knocked.KnockHistory[j].id = kCancelledKnockEvent;
            break;
        }
    }
}

// The reach of a body for the candidate test, metres.
float BodyRadius(const RigidBody& body) {
    float r = 0.0f;
    if (body.shapes != nullptr)
        r = body.shapes->next == nullptr ? body.shapes->GetBoundingRadius(body.scale)
                                         : body.shapes->reach * body.scale;
    // The extra metre only widens the coarse distance test; BodiesOverlap still decides whether
    // there is contact.
    if (body.wheelCount > 0) r += 1.0f;
    return r;
}

// Rounds down, so the lost fraction counts as damage: 10 points at impact 0.25 leave 7, and 3 are
// credited. Zero or negative points come back unchanged.
int32_t PointsLeft(int32_t points, float impact) {
    if (points <= 0) return points;
    return static_cast<int32_t>(std::floor((1.0f - impact) * static_cast<float>(points)));
}

// One candidate with everything looked up. UpdateLooseProps passes it on only after object, def
// and model have been found non-null; owner -1 means that no car is credited.
struct Knock {
    int32_t list = 0;
    int32_t index = 0;
    int32_t defIndex = 0;
    LevelPlacement* object = nullptr;
    const LevelObjectDef* def = nullptr;
    const PropModel* model = nullptr;
    float scale = 1.0f;
    int32_t owner = -1;
    float impact = 0.0f;
};

// Turns the object into a single prop. If no prop can be spawned, the object keeps standing and
// nothing is credited.
void KnockWhole(LoosePropPool& pool, const Knock& k, KnockCredit* credit, float raceClock) {
    LooseProp* prop = SpawnKickedObject(pool, raceClock, k.defIndex, k.scale);
    if (prop == nullptr) return;
    if (k.owner >= 0 && credit != nullptr) credit->CountKnockedObject(k.owner);
    k.object->gone = 1;
    prop->objectIndex = static_cast<int16_t>(k.index);
    prop->sourceKind = static_cast<int16_t>(k.list);
    // Equal current and previous positions start the prop without an apparent movement from
    // wherever the slot was last used.
    prop->position = prop->previousPosition = k.object->position;
    prop->orientation = OrientationOfObject(*k.object);
    prop->owner = k.owner;
    prop->points = prop->pointsLeft = k.model->damagePoints;
    if (prop->points > 0) {
        prop->pointsLeft = PointsLeft(prop->points, k.impact);
        if (k.owner >= 0 && credit != nullptr)
            credit->AddDamageCaused(k.owner, prop->points - prop->pointsLeft);
    }
    prop->shade = k.object->shade;
    prop->shadeValue = static_cast<float>(k.object->shade);
    // The body takes its state from the record, so position and orientation must be written before
    // this.
    CopyObjectStateToBody(*prop);
    // Mass grows with volume: a definition mass of 20 at scale 2 gives 160. Without a definition
    // mass the body keeps the one it was spawned with.
    if (k.def->mass > 0) prop->body.SetMass(static_cast<float>(k.def->mass) * k.scale * k.scale * k.scale);
    if (k.owner >= 0 && credit != nullptr) credit->AddKnocks(k.owner, 1, raceClock);
}

// Spawns one prop per model node, each where its node stood, then shares the definition's mass
// among them and credits the owner for the object as a whole.
void KnockInPieces(LoosePropPool& pool, const Knock& k, KnockCredit* credit, float raceClock) {
    const LevelGeometry& level = *pool.level;
    if (k.owner >= 0 && credit != nullptr) credit->CountKnockedObject(k.owner);
    const Mat3 placement = RotationFromQuaternion(k.object->orientation);
    // More pieces than the pool holds would recycle this object's own
    // earlier pieces.
    LooseProp* pieces[kMaxLooseProps];
    int32_t pieceCount = 0;
    int32_t pointsLeft = 0;
    for (int32_t i = 0; i < k.model->nodeCount && pieceCount < kMaxLooseProps; ++i) {
        const PropNode* node = level.PropNodeAt(*k.model, i);
        if (node == nullptr) break;
        Vec3 position;
        Mat3 orientation;
        PlacePiece(*k.object, placement, *node, k.scale, position, orientation);
        LooseProp* prop =
            SpawnLooseProp(pool, raceClock, k.defIndex, k.def->model, i, position, orientation, k.scale);
        prop->objectIndex = static_cast<int16_t>(k.index);
        prop->sourceKind = static_cast<int16_t>(k.list);
        prop->owner = k.owner;
        prop->points = prop->pointsLeft = node->damagePoints;
        if (prop->points > 0) prop->pointsLeft = PointsLeft(prop->points, k.impact);
        pointsLeft += prop->pointsLeft;
        prop->shade = k.object->shade;
        prop->shadeValue = static_cast<float>(k.object->shade);
        CopyObjectStateToBody(*prop);
        pieces[pieceCount++] = prop;
    }
    // The pieces keep their mass ratio but add up to the scaled definition mass: pieces of 1 and 3
    // with 8 wanted become 2 and 6. The tiny lower bound on total prevents a division by zero.
    if (k.def->mass > 0) {
        float total = 0.0f;
        for (int32_t i = 0; i < pieceCount; ++i)
            total += pieces[i]->body.mass;
        total = std::fmax(total, 1e-32f);
        const float wanted = static_cast<float>(k.def->mass) * k.scale * k.scale * k.scale;
        for (int32_t i = 0; i < pieceCount; ++i)
            pieces[i]->body.SetMass(pieces[i]->body.mass * wanted / total);
    }
    // With no piece spawned, the gone flag stays clear and the object remains standing.
    if (pieceCount == 0) return;
    k.object->gone = 1;
    if (k.owner >= 0 && credit != nullptr) {
        // One object adds at most 3 to the knock counter, so a fence that breaks into ten pieces
        // does not count ten times.
        credit->AddKnocks(k.owner, std::min(pieceCount, 3), raceClock);
        // Damage is the model's own points less what the pieces still hold: 30 points with 15 left
        // credit 15.
        credit->AddDamageCaused(k.owner, k.model->damagePoints - pointsLeft);
    }
}

}  // namespace

Mat3 OrientationOfObject(const LevelPlacement& object) {
    Mat3 m;
    QuaternionToMatrix3(m.m, object.orientation);
    return m;
}

void PlacePiece(const LevelPlacement& object, const Mat3& placement, const PropNode& node, float scale,
                Vec3& position, Mat3& orientation) {
    // The node's offset is in the model's frame: it is turned into the world by the transposed
    // placement, scaled, and added to the object's position.
    position = object.position + MulTransposed(placement, node.position) * scale;
    // The product has the node's world axes as rows; transposing it gives the columns that prop
    // records use.
    orientation = Transposed(node.axes * placement);
}

// Works in three passes: drop stale candidates, knock loose what is really touched, then bring the
// prop records up to date with their bodies. The last pass also covers the props spawned in the
// second.
void UpdateLooseProps(LoosePropPool& pool, KickCandidateTable& candidates, KnockCredit* credit,
                      float raceClock) {
    // Candidates whose prop has gone since they were noted.
    for (int32_t c = 0; c < kKickCandidateClasses; ++c) {
        KickCandidate* list = candidates.KickCandidateLists[c];
        const int32_t count = std::clamp(candidates.KickCandidateCounts[c], 0, kMaxKickCandidates);
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            const RigidBody* body = list[i].body;
            if (body != nullptr && body->kind == 4) {
                const LooseProp* prop = LoosePropOfBody(pool, *body);
                if (prop == nullptr || prop->inUse == 0) continue;
            }
            list[kept++] = list[i];
        }
        candidates.KickCandidateCounts[c] = kept;
    }

    // Without a level no candidate can be resolved, so the lists are simply emptied and cannot
    // fill up over the steps.
    if (pool.level != nullptr) {
        const LevelGeometry& level = *pool.level;
        LooseProp scratch;
        // Classes run in ascending order and the first candidate that knocks an object takes the
        // credit; later ones for the same object find gone set and are skipped.
        for (int32_t c = 0; c < kKickCandidateClasses; ++c) {
            const int32_t count = std::clamp(candidates.KickCandidateCounts[c], 0, kMaxKickCandidates);
            for (int32_t i = 0; i < count; ++i) {
                const KickCandidate& candidate = candidates.KickCandidateLists[c][i];
                RigidBody* body = candidate.body;
                Knock k;
                k.list = candidate.listKind;
                k.index = candidate.objectIndex;
                if (k.list < 0 || k.list > 2) continue;
                if (body == nullptr) {
                    k.owner = -1;
                } else if (body->kind == 1 || body->kind == 2) {
                    k.owner = credit != nullptr ? credit->CreditedCar(*body) : -1;
                } else if (body->kind == 4) {
                    // Credit passes along a chain: when a car knocks a post into a sign, the
                    // post's owner is also credited with the sign.
                    const LooseProp* prop = LoosePropOfBody(pool, *body);
                    k.owner = prop != nullptr ? prop->owner : -1;
                }
                k.object = level.Placement(static_cast<PlacementList>(k.list), k.index);
                if (k.object == nullptr || k.object->gone != 0) continue;
                k.defIndex = k.object->def;
                k.def = level.ObjectDef(k.defIndex);
                if (k.def == nullptr || k.def->model < 0) continue;
                k.model = level.PropModelAt(k.def->model);
                if (k.model == nullptr) continue;
                k.scale = level.CheckedScale(k.defIndex, k.object->scale);

                // The object as a temporary body on the shared box.
                scratch.Reset();
                scratch.looseClass = k.def->looseClass;
                scratch.model = k.def->model;
                scratch.node = -1;
                BuildBodyFromModel(level, pool.sounds, scratch, k.scale, true);
                // Kept apart so that the pose is copied into the scratch body only when the object
                // has passed the distance test or an explosion hit it.
                auto place = [&] {
                    scratch.position = k.object->position;
                    scratch.orientation = OrientationOfObject(*k.object);
                    scratch.scale = k.scale;
                    CopyObjectStateToBody(scratch);
                };
                // An explosion gets no further contact test, since the box test that queued the
                // object already decided it.
                if (body == nullptr) {
                    place();
                    k.impact = kExplosionImpact;
                } else {
                    // Object positions are in game units and body positions in metres, hence the
                    // factor 10. A body radius of 2 m and a model radius of 15 units give a reach
                    // of 35 units.
                    const float d2 = LengthSquared(k.object->position - body->position * 10.0f);
                    const float reach = 10.0f * BodyRadius(*body) + k.model->radius * k.scale;
                    // Written as a negated comparison so that a NaN distance also rejects the
                    // candidate.
                    if (!(d2 < reach * reach)) continue;
                    place();
                    if (!BodiesOverlap(*body, scratch.body)) continue;
                    k.impact = std::fmin(body->mass * Length(body->velocity) * kImpactPerMomentum, 1.0f);
                }
                if (k.model->nodeCount <= 1 || k.def->looseClass == 4)
                    KnockWhole(pool, k, credit, raceClock);
                else
                    KnockInPieces(pool, k, credit, raceClock);
            }
            // Candidates that missed are dropped too; an object must be noted again to be tested
            // in a later step.
            candidates.KickCandidateCounts[c] = 0;
        }
    } else {
        candidates.Clear();
    }

    int32_t awake = 0;
    int32_t seen = 0;
    for (LooseProp& prop : pool.LooseProps) {
        // Used slots may have gaps between them, so the loop counts the used ones and stops when
        // all are seen, not at an index.
        if (seen >= pool.LoosePropCount) break;
        if (prop.inUse == 0) continue;
        ++seen;
        CopyBodyStateToObject(prop);
        prop.resting = prop.body.sleepState >= kAsleep ? 1 : 0;
        // A prop that is no longer awake loses its owner, so whatever it touches later is not
        // credited to the car that first knocked it.
        if (prop.body.sleepState == kAwake)
            ++awake;
        else
            prop.owner = -1;
    }
    pool.AwakeLoosePropCount = awake;
}

void RestoreKnockedScenery(LoosePropPool& pool, float raceClock, const Vec3& viewPosition, bool restoreAll) {
    KnockedScenery& knocked = pool.knocked;
    // Pruning first makes room in the history for the restore events added below.
    PruneHistory(knocked, raceClock);
    const int32_t count = std::clamp(knocked.KnockedObjectCount, 0, kMaxKnockedObjects);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t id = knocked.KnockedObjects[i];
        LevelPlacement* object = PlacementOfId(pool, id);
        // An id that resolves to no placement is dropped from the list for good.
        if (object == nullptr) continue;
        // Distances are in game units, so 0.1 converts them to metres. An object at exactly 200 m
        // stays down.
        if (!restoreAll && !(Length(object->position - viewPosition) * 0.1f > kRestoreDistance)) {
            knocked.KnockedObjects[kept++] = id;
            continue;
        }
        object->gone = 0;
        RecordRestore(knocked, raceClock, id);
    }
    knocked.KnockedObjectCount = kept;
}

// Stands up every object named in the history, then applies the events up to the replay time in
// order, so the last one wins. With a knock at 10 s and a restore at 50 s, the object is down at
// 30 and up at 5 or 60. The history itself is not changed, so any replay time can be asked for
// next.
void RebuildKnockedSceneryForReplay(LoosePropPool& pool, float replayClock) {
    const KnockedScenery& knocked = pool.knocked;
    const int32_t count = std::clamp(knocked.KnockEventCount, 0, kMaxKnockEvents);
    for (int32_t i = 0; i < count; ++i) {
        if (knocked.KnockHistory[i].id == kCancelledKnockEvent) continue;
        if (LevelPlacement* object = PlacementOfId(pool, knocked.KnockHistory[i].id)) object->gone = 0;
    }
    for (int32_t i = 0; i < count && knocked.KnockHistory[i].time <= replayClock; ++i) {
        const uint32_t id = knocked.KnockHistory[i].id;
        if (id == kCancelledKnockEvent) continue;
        if (LevelPlacement* object = PlacementOfId(pool, id))
            object->gone = (id & kKnockEventBit) != 0 ? 1 : 0;
    }
}

bool EnterKnockedObject(LoosePropPool& pool, uint32_t knockedId, float raceClock) {
    KnockedScenery& knocked = pool.knocked;
    auto full = [&] {
        return knocked.KnockedObjectCount >= kMaxKnockedObjects || knocked.KnockEventCount >= kMaxKnockEvents;
    };
    // Pruning can free only history entries. When the knocked list itself is full, the object is
    // therefore always put back.
    if (full()) PruneHistory(knocked, raceClock);
    if (full() || knocked.KnockedObjectCount < 0) {
        // Clearing gone without a restore event is consistent here, because no knock event has
        // been entered for this knock.
        if (LevelPlacement* object = PlacementOfId(pool, knockedId)) object->gone = 0;
        LogLine("physics: knocked objects full; object %u put back\n", knockedId);
        return false;
    }
    knocked.KnockedObjects[knocked.KnockedObjectCount++] = knockedId;
    AppendEvent(knocked, raceClock, knockedId | kKnockEventBit);
    return true;
}

}  // namespace bm
