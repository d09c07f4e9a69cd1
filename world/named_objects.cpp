/*
 * Moves scenario objects along planned paths and records keys from which the same motion can be
 * recomputed. The placements live in the scenario's source lists; a NamedObj adds the base
 * placement, the running plan and its key lists. A move is issued, planned and keyed at once,
 * UpdateNamedObjs then advances it step by step, and SyncMovedNamedObjBodies afterwards carries
 * changed placements over to bounds and rigid bodies. ReplayNamedObjs needs the keys, not the
 * running plan. ResetNamedObj has to run before moves are issued, because it captures the base
 * placement that targets are measured from.
 */
#include "world/named_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/rigid_body.h"
#include "platform/math3d.h"
#include "platform/units.h"
#include "platform/vec3.h"
#include "world/dynamic_objects.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

constexpr float kPlanDistance = 1e-6f;      // below it a move has no direction
constexpr float kArrivedDistance = 0.001f;  // game units
constexpr float kArrivedCruiseEnd = 0.0001f;
constexpr float kStepTime = 1e-6f;
constexpr float kEndlessCruise = 999999995904.0f;
constexpr float kOppositeHemisphere = -1.1920929e-7f;
constexpr float kIdentity[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// ---- Vectors and quaternions ---------------------------------------------------

void Copy3(float out[3], const float in[3]) {
    std::memcpy(out, in, 3 * sizeof(float));
}

void Copy4(float out[4], const float in[4]) {
    std::memcpy(out, in, 4 * sizeof(float));
}

void Zero3(float v[3]) {
    v[0] = v[1] = v[2] = 0.0f;
}

// The rotation of a rotation vector (axis x angle).
void RotationOf(const float v[3], float out[4]) {
    QuaternionFromRotationVector(Vec3{v[0], v[1], v[2]}, out);
}

// ---- Source objects --------------------------------------------------------------

bool ReadSource(const NamedObj& object, ObjectPlacement* out) {
    // Fetches the live placement from the list that the source kind selects. An index beyond the
    // list, absent track objects or an unknown kind give false with out untouched; the callers
    // then skip the object.
    ScenarioState& s = Scenario;
    const size_t index = object.sourceIndex;
    switch (object.sourceKind) {
        case kNamedSourceSceneObject: {
            if (index >= s.SceneObjects.size()) return false;
            const SceneObject& o = s.SceneObjects[index];
            out->objectDef = o.objectDef;
            Copy3(out->position, o.position);
            Copy4(out->orientation, o.orientation);
            out->scale = o.scale;
            return true;
        }
        case kNamedSourceTrackObject:
            if (s.TrackObjects == nullptr || static_cast<int64_t>(index) >= s.TrackObjects->Count())
                return false;
            *out = s.TrackObjects->Placement(static_cast<int32_t>(index));
            return true;
        case kNamedSourceDynamicObject: {
            if (index >= s.DynamicObjects.size()) return false;
            const DynamicObject& o = s.DynamicObjects[index];
            out->objectDef = o.objectDef;
            Copy3(out->position, o.position);
            Copy4(out->orientation, o.orientation);
            out->scale = o.scale;
            return true;
        }
        default:
            return false;
    }
}

// Counterpart of ReadSource: stores position and orientation, leaves definition and scale alone,
// and silently ignores a source that cannot be found.
void WriteSource(const NamedObj& object, const float position[3], const float orientation[4]) {
    ScenarioState& s = Scenario;
    const size_t index = object.sourceIndex;
    switch (object.sourceKind) {
        case kNamedSourceSceneObject:
            if (index >= s.SceneObjects.size()) return;
            Copy3(s.SceneObjects[index].position, position);
            Copy4(s.SceneObjects[index].orientation, orientation);
            return;
        case kNamedSourceTrackObject:
            if (s.TrackObjects == nullptr || static_cast<int64_t>(index) >= s.TrackObjects->Count()) return;
            s.TrackObjects->SetPlacement(static_cast<int32_t>(index), position, orientation);
            return;
        case kNamedSourceDynamicObject:
            if (index >= s.DynamicObjects.size()) return;
            SetDynamicObjectPosition(static_cast<int32_t>(index), position);
            Copy4(s.DynamicObjects[index].orientation, orientation);
            return;
        default:
            return;
    }
}

void UpdateSourceBounds(const NamedObj& object) {
    ScenarioState& s = Scenario;
    const size_t index = object.sourceIndex;
    switch (object.sourceKind) {
        case kNamedSourceSceneObject:
            if (index < s.SceneObjects.size()) UpdateSceneObjectBounds(s.SceneObjects[index]);
            return;
        case kNamedSourceTrackObject:
            UpdateTrackObjectBounds(static_cast<int32_t>(index));
            return;
        case kNamedSourceDynamicObject:
            if (index < s.DynamicObjects.size()) UpdateDynamicObjectBounds(s.DynamicObjects[index]);
            return;
        default:
            return;
    }
}

// Bodies sit at the same index as their named objects. The scenario keeps ownership, and null
// means the object has no body.
RigidBody* BodyOf(size_t index) {
    ScenarioState& s = Scenario;
    return index < s.NamedObjectBodies.size() ? s.NamedObjectBodies[index].get() : nullptr;
}

// The collision shapes of a definition's model.
const CollisionShape* DefinitionShapes(int16_t definition) {
    // The kind decides which table the model number indexes, and the tables differ in size: model
    // 70 is a possible slot for a plain model but gives null for a tree, whose tables have 64
    // slots.
    if (definition < 0 || static_cast<size_t>(definition) >= Scenario.ObjectDefs.size()) return nullptr;
    const ObjectDef& def = Scenario.ObjectDefs[static_cast<size_t>(definition)];
    const int32_t model = def.modelNumber;
    if (model < 0) return nullptr;
    if (def.kind == kObjectKindTree) return model < kTreeSlotCount ? TreeModels.collision[model] : nullptr;
    if (def.kind == kObjectKindTreeImpostor)
        return model < kTreeSlotCount ? TrxTreeModels.collision[model] : nullptr;
    return model < kModelSlotCount ? Models.ModelCollisionShapes[model] : nullptr;
}

// ---- Plans and profiles ----------------------------------------------------------

// The times of a position move: t1 end of acceleration, t2 end of cruise, T
// arrival. With raise, a speed towards the target above the maximum speed
// raises it, and one that cannot be braked within the distance raises the
// acceleration.
void PlanPosition(const float start[3], const float target[3], const float initialVelocity[3],
                  float& maxSpeed, float& maxAcceleration, bool raise, float timing[4]) {
    // Speed is planned along the straight line from start to target; u is the part of the initial
    // velocity on that line, negative when the object moves away. Up to kPlanDistance u stays 0,
    // which also avoids dividing by zero.
    const float d[3] = {target[0] - start[0], target[1] - start[1], target[2] - start[2]};
    const float distance = Length(LoadVec3(d));
    float u = 0.0f;
    if (distance > kPlanDistance) {
        u = Dot3(initialVelocity, d) / distance;
        if (raise && u > 0.0f) {
            maxSpeed = std::max(maxSpeed, u);
            // Stopping from u takes u * u / (2a). With u 10 and acceleration 2 that is 25; if only
            // 20 remain, the acceleration rises to 100 / 40 = 2.5 and the stop just fits.
            if (u * u / 2.0f / maxAcceleration > distance) maxAcceleration = u * u / (2.0f * distance);
        }
    }
    const float vm = maxSpeed, a = maxAcceleration;
    float t1, t2, total;
    // Speeding up from u to vm covers (vm * vm - u * u) / (2a) and braking covers vm * vm / (2a);
    // a longer distance leaves room for a cruise. With u 0, vm 10, a 5 and distance 50 the limit
    // is 20, so t1 = 2, t2 = 5 and total = 7, covering 10 + 30 + 10.
    if (distance > (2.0f * vm * vm - u * u) / (2.0f * a)) {
        t1 = (vm - u) / a;
        t2 = t1 + (distance - (t1 * (vm + u) + vm * vm / a) / 2.0f) / vm;
        total = t2 + vm / a;
    } else if (u < 0.0f) {
        // Moving away: stop first, then accelerate and brake.
        const float tau = std::sqrt(std::max(0.0f, (distance + u * u / (2.0f * a)) / a));
        // Example: u -4, a 2, distance 4. The object stops after 2 having drifted 4, then has 8 to
        // cover: tau is 2, so t1 = 4 and total = 6.
        t1 = t2 = -u / a + tau;
        total = t1 + tau;
    } else {
        // No cruise: accelerate for tau, then brake to rest. With u 2, a 2 and distance 7, tau is
        // 1 and total 3: 3 units while rising to speed 4, then 4 units while braking. The max
        // keeps a negative value out of the root.
        const float tau =
            std::sqrt(std::max(0.0f, u * u / (a * a) + (distance - u * u / (2.0f * a)) / a)) - u / a;
        t1 = t2 = tau;
        total = 2.0f * tau + u / a;
    }
    timing[0] = t1;
    timing[1] = t2;
    timing[2] = total;
    timing[3] = 0.0f;
}

// The position (and the velocity) at time tau of a planned position move;
// false when start and target coincide (the move is complete).
bool PositionAt(const float start[3], const float target[3], const float initialVelocity[3],
                float maxAcceleration, const float timing[4], float tau, float position[3],
                float velocity[3]) {
    const float d[3] = {target[0] - start[0], target[1] - start[1], target[2] - start[2]};
    const float distance = Length(LoadVec3(d));
    // Returns before position is written and before the divisions by distance, so the caller has
    // to put the object on the target itself.
    if (distance < kArrivedDistance) return false;
    const float t1 = timing[0], t2 = timing[1], total = timing[2];
    const float u = Dot3(initialVelocity, d) / distance;
    // The part of the initial velocity across the path falls linearly to
    // zero at the arrival and carries the object p T / 2 sideways, which the
    // path along n makes up.
    float p[3], along[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = initialVelocity[k] - u * d[k] / distance;
        along[k] = d[k] - p[k] * total / 2.0f;
    }
    const float alongLength = Length(LoadVec3(along));
    // The times were planned for the straight distance. Scaling speed and acceleration by the same
    // k makes the path along n fit them: distance 3 with a drift of 4 gives a path of 5 and k =
    // 5/3.
    const float k = alongLength / distance;
    const float u2 = u * k;
    const float a2 = maxAcceleration * k;
    const float peak = u2 + a2 * t1;
    float n[3] = {};
    if (alongLength > 0.0f) {
        for (int i = 0; i < 3; ++i)
            n[i] = along[i] / alongLength;
    }
    // Distances of the three phases. The clamps make a phase that has not begun count 0 and a
    // finished one its full length. With times 2, 5 and 7, acceleration 5 and peak 10, tau 6 gives
    // 10 + 30 + 7.5 = 47.5.
    const float a1 = std::min(tau, t1);
    const float s1 = (a1 * a2 / 2.0f + u2) * a1;
    const float s2 = std::max(0.0f, std::min(tau, t2) - t1) * peak;
    const float a3 = std::max(0.0f, std::min(tau, total) - t2);
    const float s3 = (peak - a3 * a2 / 2.0f) * a3;
    // Integral of a rate falling from 1 to 0 over total; at arrival it is total / 2, exactly the
    // drift taken off along.
    const float across = total > 0.0f ? tau * (1.0f - std::min(tau, total) / (2.0f * total)) : 0.0f;
    float speed = 0.0f;
    if (tau < t1) {
        speed = u2 + a2 * tau;
    } else if (tau < t2) {
        speed = peak;
    } else if (tau < total) {
        speed = peak - (tau - t2) * a2;
    }
    // The across part of the velocity: the derivative of its position term.
    const float acrossRate = total > 0.0f ? 1.0f - std::min(tau, total) / total : 0.0f;
    for (int i = 0; i < 3; ++i) {
        position[i] = start[i] + n[i] * (s1 + s2 + s3) + p[i] * across;
        if (velocity != nullptr) velocity[i] = n[i] * speed + p[i] * acrossRate;
    }
    return true;
}

// The times of an orientation move to a target: from rest.
void PlanOrientation(const float start[4], const float target[4], float maxAngularSpeed,
                     float maxAngularAcceleration, float timing[4]) {
    float r[4];
    RelativeRotation(start, target, r);
    // RelativeRotation picks the shorter way round, so theta is at most about half a turn. The
    // clamp keeps a w rounded above 1 from making acos return NaN.
    const float theta = 2.0f * std::acos(std::clamp(r[3], -1.0f, 1.0f));
    const float wm = maxAngularSpeed, alpha = maxAngularAcceleration;
    // Speeding up and braking together cover wm * wm / alpha. With wm 1, alpha 2 and theta 1.5 the
    // limit is 0.5, so the times are 0.5, 1.5 and 2. A theta of 0.32 has no cruise: it peaks at
    // 0.4 and ends at 0.8.
    if (theta > wm * wm / alpha) {
        timing[0] = wm / alpha;
        timing[1] = (theta - timing[0] * wm) / wm + timing[0];
        timing[2] = timing[1] + timing[0];
    } else {
        timing[0] = timing[1] = std::sqrt(theta / alpha);
        timing[2] = 2.0f * timing[0];
    }
    timing[3] = 0.0f;
}

// The orientation (and the angular velocity) at time tau of a planned
// orientation move; false when its cruise ends at once (the move is
// complete).
bool OrientationAt(const float start[4], const float target[4], const float timing[4], float tau,
                   float orientation[4], float angularVelocity[3]) {
    const float t1 = timing[0], t2 = timing[1], total = timing[2];
    // Returns with orientation unwritten; the test also keeps a plan of zero length from dividing
    // by zero below.
    if (t2 < kArrivedCruiseEnd) return false;
    float r[4];
    RelativeRotation(start, target, r);
    float axis[3] = {r[0], r[1], r[2]};
    const float vectorLength = Length(LoadVec3(axis));
    if (vectorLength * vectorLength > 1e-32f) {
        for (float& c : axis)
            c /= vectorLength;
    } else {
        Zero3(axis);
    }
    const float theta = 2.0f * std::acos(std::clamp(r[3], -1.0f, 1.0f));
    // The acceleration is recovered from the times: the area under the speed curve is alpha * t1 *
    // t2, because braking lasts as long as speeding up. For the times 0.5, 1.5 and 2 and theta 1.5
    // this gives 2 again.
    const float alpha = theta / (t1 * t2);
    const float peak = alpha * t1;
    const float a1 = std::min(tau, t1);
    const float a3 = std::max(0.0f, std::min(tau, total) - t2);
    const float angle = alpha * a1 * a1 / 2.0f + std::max(0.0f, std::min(tau, t2) - t1) * peak +
                        (peak - a3 * alpha / 2.0f) * a3;
    const float turn[3] = {axis[0] * angle, axis[1] * angle, axis[2] * angle};
    float q[4];
    RotationOf(turn, q);
    // RelativeRotation returned the turn that, multiplied onto start from the right, ends at the
    // target, so this order must match it.
    MultiplyQuaternions(start, q, orientation);
    NormalizeOrientation(orientation);
    if (angularVelocity != nullptr && tau < total) {
        const float rate = tau < t1 ? alpha * tau : tau < t2 ? peak : peak - (tau - t2) * alpha;
        for (int i = 0; i < 3; ++i)
            angularVelocity[i] = axis[i] * rate;
    }
    return true;
}

// The orientation (and angular velocity) of an endless rotation at time tau.
void RotationAt(const float start[4], const float axis[3], float maxAngularSpeed,
                float maxAngularAcceleration, float tau, float orientation[4], float angularVelocity[3]) {
    // After t1 the angle grows at the full rate without end. With maximum 2, acceleration 1 and
    // tau 5, t1 is 2 and the angle is 2 * 3 + 1 * 4 / 2 = 8.
    const float t1 = maxAngularSpeed / maxAngularAcceleration;
    const float a1 = std::min(tau, t1);
    const float angle = maxAngularSpeed * std::max(0.0f, tau - t1) + maxAngularAcceleration * a1 * a1 / 2.0f;
    const float turn[3] = {axis[0] * angle, axis[1] * angle, axis[2] * angle};
    float q[4];
    RotationOf(turn, q);
    MultiplyQuaternions(start, q, orientation);
    NormalizeOrientation(orientation);
    if (angularVelocity != nullptr) {
        const float rate = tau < t1 ? maxAngularAcceleration * tau : maxAngularSpeed;
        for (int i = 0; i < 3; ++i)
            angularVelocity[i] = axis[i] * rate;
    }
}

// ---- Keys ------------------------------------------------------------------------

void AppendPositionKey(NamedObj& object, float time, const float start[3], const float target[3],
                       const float initialVelocity[3], float maxSpeed, float maxAcceleration) {
    // The object's list owns the key; TrimKeys and FreeNamedObjKeys delete it. Keys must be
    // appended in order of time, since KeyInForce stops at the first later one.
    auto* key = new PositionKey;
    key->time = time;
    Copy3(key->start, start);
    Copy3(key->target, target);
    Copy3(key->initialVelocity, initialVelocity);
    key->maxSpeed = maxSpeed;
    key->maxAcceleration = maxAcceleration;
    if (object.lastPositionKey != nullptr) {
        object.lastPositionKey->next = key;
    } else {
        object.firstPositionKey = key;
    }
    object.lastPositionKey = key;
}

void AppendOrientationKey(NamedObj& object, float time, const float start[4], const float target[4],
                          float maxAngularSpeed, float maxAngularAcceleration, uint8_t kind) {
    auto* key = new OrientationKey;
    key->time = time;
    Copy4(key->start, start);
    Copy4(key->target, target);
    key->maxAngularSpeed = maxAngularSpeed;
    key->maxAngularAcceleration = maxAngularAcceleration;
    key->orientationKind = kind;
    if (object.lastOrientationKey != nullptr) {
        object.lastOrientationKey->next = key;
    } else {
        object.firstOrientationKey = key;
    }
    object.lastOrientationKey = key;
}

// Frees the first keys as long as the next one is in force at the horizon.
template <typename Key>
void TrimKeys(Key*& first, Key*& last, float horizon) {
    // The key in force at the horizon is kept, because a replay at that time still needs it. Keys
    // at 0, 4 and 9 with horizon 5: the first goes, the second stays as the third starts later.
    // The last key of a list thus survives.
    while (first != nullptr && first->next != nullptr && first->next->time <= horizon) {
        Key* next = first->next;
        delete first;
        first = next;
    }
    if (first == nullptr) last = nullptr;
}

template <typename Key>
const Key* KeyInForce(const Key* first, float t) {
    // Gives the last key whose time is not after t, the later one of equal times. If even the
    // first key lies after t, that key is returned, and replay then uses just its start; an empty
    // list gives null.
    const Key* key = first;
    while (key != nullptr && key->next != nullptr && key->next->time <= t)
        key = key->next;
    return key;
}

NamedObj* Entry(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= Scenario.NamedObjects.size()) return nullptr;
    return &Scenario.NamedObjects[static_cast<size_t>(index)];
}

}  // namespace

void NormalizeOrientation(float q[4]) {
    const float lengthSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // Written as a negated comparison so that NaN is caught too; zero, NaN and infinite lengths
    // become the identity instead of spoiling the division below.
    if (!(lengthSq > 0.0f) || !std::isfinite(lengthSq)) {
        Copy4(q, kIdentity);
        return;
    }
    const float length = std::sqrt(lengthSq);
    for (int i = 0; i < 4; ++i)
        q[i] /= length;
}

// Computes conjugate(a) * b, the turn that takes a to b when multiplied on a's right. q and -q
// stand for the same rotation, and the sign with the smaller angle is wanted: w -0.5 would mean
// 240 degrees, its negation 120.
void RelativeRotation(const float a[4], const float b[4], float out[4]) {
    float na[4], nb[4];
    Copy4(na, a);
    Copy4(nb, b);
    NormalizeOrientation(na);
    NormalizeOrientation(nb);
    float d = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] + na[3] * nb[3];
    const float conjugate[4] = {-na[0], -na[1], -na[2], na[3]};
    MultiplyQuaternions(conjugate, nb, out);
    NormalizeOrientation(out);
    if (d > kOppositeHemisphere) return;
    // Opposite hemispheres: the same rotation with a non-negative w.
    d = std::max(d, -1.0f);
    if (std::sqrt(1.0f - d * d) < 1e-32f) {
        Copy4(out, kIdentity);
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = -out[i];
}

// Starts a move to an offset from the base placement, beginning at the present placement and
// velocity. An unknown object, limits that are not positive (NaN included) or a missing source
// change nothing and add no key.
void IssuePositionMove(int32_t index, const float offset[3], float maxSpeed, float maxAcceleration,
                       float keyTime) {
    NamedObj* object = Entry(index);
    ObjectPlacement source;
    if (object == nullptr || !(maxSpeed > 0.0f) || !(maxAcceleration > 0.0f) || !ReadSource(*object, &source))
        return;
    object->positionMoveState = kMovePlanned;
    Copy3(object->startPosition, source.position);
    const Mat3 r = RotationFromQuaternion(object->baseOrientation);
    // The offset is turned by the transposed base rotation and added to the base position, not the
    // current one. With an unrotated base at x 100, an x offset of 10 leads to 110 wherever the
    // object is now, and issuing it twice does not add up.
    const Vec3 moved = MulTransposed(r, Vec3{offset[0], offset[1], offset[2]});
    object->targetPosition[0] = object->basePosition[0] + moved.x;
    object->targetPosition[1] = object->basePosition[1] + moved.y;
    object->targetPosition[2] = object->basePosition[2] + moved.z;
    // Carries the velocity of an interrupted move over, so the object does not restart from rest.
    Copy3(object->initialVelocity, object->velocity);
    object->maxSpeed = maxSpeed;
    object->maxAcceleration = maxAcceleration;
    PlanObjectMove(*object);
    // Appended after planning, because planning may raise both limits and replay has to use the
    // raised ones.
    AppendPositionKey(*object, keyTime, object->startPosition, object->targetPosition,
                      object->initialVelocity, object->maxSpeed, object->maxAcceleration);
}

void IssueOrientationMove(int32_t index, const float rotation[3], float maxAngularSpeed,
                          float maxAngularAcceleration, float keyTime) {
    NamedObj* object = Entry(index);
    ObjectPlacement source;
    if (object == nullptr || !(maxAngularSpeed > 0.0f) || !(maxAngularAcceleration > 0.0f) ||
        !ReadSource(*object, &source))
        return;
    object->orientationMoveState = kMovePlanned;
    Copy4(object->startOrientation, source.orientation);
    float r[4];
    RotationOf(rotation, r);
    // The turn is applied to the base orientation, so targets do not build up from move to move;
    // the start is the present orientation.
    MultiplyQuaternions(r, object->baseOrientation, object->targetOrientation);
    NormalizeOrientation(object->targetOrientation);
    object->maxAngularSpeed = maxAngularSpeed;
    object->maxAngularAcceleration = maxAngularAcceleration;
    object->orientationKind = kOrientToTarget;
    PlanObjectMove(*object);
    AppendOrientationKey(*object, keyTime, object->startOrientation, object->targetOrientation,
                         object->maxAngularSpeed, object->maxAngularAcceleration, object->orientationKind);
}

void IssueRotation(int32_t index, const float axis[3], float maxAngularSpeed, float maxAngularAcceleration,
                   float keyTime) {
    NamedObj* object = Entry(index);
    ObjectPlacement source;
    if (object == nullptr || !(maxAngularSpeed > 0.0f) || !(maxAngularAcceleration > 0.0f) ||
        !ReadSource(*object, &source))
        return;
    float a[3];
    Copy3(a, axis);
    const float lengthSq = Dot3(a, a);
    // An axis of length 0.001 or less is left unscaled, which keeps a zero axis from being divided
    // by zero.
    if (lengthSq > 1e-6f) {
        const float length = std::sqrt(lengthSq);
        for (float& c : a)
            c /= length;
    }
    object->orientationMoveState = kMovePlanned;
    Copy4(object->startOrientation, source.orientation);
    // For an endless rotation targetOrientation holds the axis with w 0, not a quaternion;
    // orientationKind tells readers which it is.
    Copy3(object->targetOrientation, a);
    object->targetOrientation[3] = 0.0f;
    object->maxAngularSpeed = maxAngularSpeed;
    object->maxAngularAcceleration = maxAngularAcceleration;
    object->orientationKind = kOrientEndless;
    PlanObjectMove(*object);
    AppendOrientationKey(*object, keyTime, object->startOrientation, object->targetOrientation,
                         object->maxAngularSpeed, object->maxAngularAcceleration, object->orientationKind);
}

// Turns freshly issued moves into running ones; the planned state must be set before the call. The
// two halves are independent: issuing a position move leaves a running orientation move and its
// clock alone.
void PlanObjectMove(NamedObj& object) {
    if (object.positionMoveState == kMovePlanned) {
        object.positionMoveState = kMoveRunning;
        PlanPosition(object.startPosition, object.targetPosition, object.initialVelocity, object.maxSpeed,
                     object.maxAcceleration, true, object.positionTiming);
    }
    if (object.orientationMoveState == kMovePlanned) {
        object.orientationMoveState = kMoveRunning;
        if (object.orientationKind == kOrientToTarget) {
            PlanOrientation(object.startOrientation, object.targetOrientation, object.maxAngularSpeed,
                            object.maxAngularAcceleration, object.orientationTiming);
        } else {
            // A cruise that never ends; the arrival time is not used.
            object.orientationTiming[0] = object.maxAngularSpeed / object.maxAngularAcceleration;
            object.orientationTiming[1] = object.orientationTiming[0] + kEndlessCruise;
            object.orientationTiming[3] = 0.0f;
        }
    }
}

void AdvanceObjectPosition(NamedObj& object, float position[3], float dt) {
    object.moved = 1;
    float* timing = object.positionTiming;
    timing[3] += dt;
    // Start and target coincide: setting the clock to the arrival time makes the caller finish the
    // move in this same step.
    if (!PositionAt(object.startPosition, object.targetPosition, object.initialVelocity,
                    object.maxAcceleration, timing, timing[3], position, object.velocity))
        timing[3] = timing[2];
}

void AdvanceObjectOrientation(NamedObj& object, float orientation[4], float angularVelocity[3], float dt) {
    object.moved = 1;
    float* timing = object.orientationTiming;
    timing[3] += dt;
    if (!OrientationAt(object.startOrientation, object.targetOrientation, timing, timing[3], orientation,
                       angularVelocity))
        timing[3] = timing[2];
}

void AdvanceObjectRotation(NamedObj& object, float orientation[4], float dt) {
    object.moved = 1;
    object.orientationTiming[3] += dt;
    // Here targetOrientation is passed as the axis. There is no arrival, so the rotation lasts
    // until another orientation move is issued or the object is reset or restored.
    RotationAt(object.startOrientation, object.targetOrientation, object.maxAngularSpeed,
               object.maxAngularAcceleration, object.orientationTiming[3], orientation,
               object.angularVelocity);
}

void ResetObjectMove(NamedObj& object) {
    Zero3(object.initialVelocity);
    Zero3(object.velocity);
    Zero3(object.angularVelocity);
    object.maxSpeed = 0.0f;
    object.maxAngularSpeed = 0.0f;
    object.maxAcceleration = 0.0f;
    object.maxAngularAcceleration = 0.0f;
    object.orientationKind = kOrientToTarget;
    std::fill(std::begin(object.positionTiming), std::end(object.positionTiming), 0.0f);
    std::fill(std::begin(object.orientationTiming), std::end(object.orientationTiming), 0.0f);
}

void UpdateNamedObjs(float dt, float raceClock) {
    ScenarioState& s = Scenario;
    const float now = raceClock + dt;
    for (size_t i = 0; i < s.NamedObjects.size(); ++i) {
        NamedObj& object = s.NamedObjects[i];
        TrimKeys(object.firstPositionKey, object.lastPositionKey, now - kMoveKeyHorizon);
        TrimKeys(object.firstOrientationKey, object.lastOrientationKey, now - kMoveKeyHorizon);
        RigidBody* body = BodyOf(i);
        // Zeroed first, so a body whose object rests or cannot be read reports no motion left over
        // from the step before.
        if (body != nullptr) {
            body->velocity = Vec3{};
            body->angularVelocity = Vec3{};
        }
        if (object.positionMoveState <= 0 && object.orientationMoveState <= 0) continue;
        ObjectPlacement source;
        if (!ReadSource(object, &source)) continue;
        float position[3], orientation[4];
        Copy3(position, source.position);
        Copy4(orientation, source.orientation);

        if (object.positionMoveState > 0) {
            AdvanceObjectPosition(object, position, dt);
            float* timing = object.positionTiming;
            if (timing[2] <= timing[3]) {
                Copy3(position, object.targetPosition);
                Copy3(object.startPosition, object.targetPosition);
                object.positionMoveState = kMoveArrived;
                Zero3(object.initialVelocity);
                Zero3(object.velocity);
                object.maxSpeed = 0.0f;
                object.maxAcceleration = 0.0f;
                const float zero[3] = {};
                // Back-dates the key to the moment of arrival inside the step: with now 10, clock
                // 3.05 and arrival time 3 it is 9.95. Zero limits mark a key that replay holds
                // still. The clock is cleared only afterwards, as this needs it.
                AppendPositionKey(object, now - timing[3] + timing[2], object.targetPosition,
                                  object.targetPosition, zero, 0.0f, 0.0f);
                std::fill(timing, timing + 4, 0.0f);
            }
            if (body != nullptr && dt > kStepTime) {
                // The velocity is the distance really covered in this step, in metres per second,
                // so the snap to the target is included.
                body->velocity = Vec3{(position[0] - source.position[0]) * kMetresPerGameUnit / dt,
                                      (position[1] - source.position[1]) * kMetresPerGameUnit / dt,
                                      (position[2] - source.position[2]) * kMetresPerGameUnit / dt};
            }
        }
        if (object.orientationMoveState > 0) {
            if (object.orientationKind == kOrientToTarget) {
                AdvanceObjectOrientation(object, orientation, object.angularVelocity, dt);
                float* timing = object.orientationTiming;
                if (timing[2] <= timing[3]) {
                    Copy4(orientation, object.targetOrientation);
                    Copy4(object.startOrientation, object.targetOrientation);
                    object.orientationMoveState = kMoveArrived;
                    Zero3(object.angularVelocity);
                    object.maxAngularSpeed = 0.0f;
                    object.maxAngularAcceleration = 0.0f;
                    object.orientationKind = kOrientToTarget;
                    AppendOrientationKey(object, now - timing[3] + timing[2], object.targetOrientation,
                                         object.targetOrientation, 0.0f, 0.0f, kOrientToTarget);
                    std::fill(timing, timing + 4, 0.0f);
                }
            } else {
                AdvanceObjectRotation(object, orientation, dt);
            }
            if (body != nullptr)
                body->angularVelocity =
                    Vec3{object.angularVelocity[0], object.angularVelocity[1], object.angularVelocity[2]};
        }
        WriteSource(object, position, orientation);
    }
}

void SyncMovedNamedObjBodies() {
    ScenarioState& s = Scenario;
    for (size_t i = 0; i < s.NamedObjects.size(); ++i) {
        NamedObj& object = s.NamedObjects[i];
        if (object.moved == 0) continue;
        object.moved = 0;
        ObjectPlacement source;
        if (!ReadSource(object, &source)) continue;
        UpdateSourceBounds(object);
        RigidBody* body = BodyOf(i);
        if (body == nullptr) continue;
        // Bodies are held in metres, placements in game units. Derived data and world shapes are
        // refreshed after both fields are set.
        body->position =
            Vec3{source.position[0] * kMetresPerGameUnit, source.position[1] * kMetresPerGameUnit,
                 source.position[2] * kMetresPerGameUnit};
        Copy4(body->orientation, source.orientation);
        body->UpdateDerived();
        body->UpdateWorldShapes();
    }
}

bool NamedObjSource(int32_t index, ObjectPlacement* out) {
    const NamedObj* object = Entry(index);
    return object != nullptr && ReadSource(*object, out);
}

// Makes the present placement the base for later offsets, stops any move and sets the body up
// anew. Recorded keys stay; FreeNamedObjKeys drops them.
void ResetNamedObj(int32_t index) {
    NamedObj* object = Entry(index);
    ObjectPlacement source;
    if (object == nullptr || !ReadSource(*object, &source)) return;
    object->positionMoveState = kMoveIdle;
    object->orientationMoveState = kMoveIdle;
    object->moved = 0;
    ResetObjectMove(*object);
    Copy3(object->basePosition, source.position);
    Copy3(object->startPosition, source.position);
    Copy3(object->targetPosition, source.position);
    Copy4(object->baseOrientation, source.orientation);
    Copy4(object->startOrientation, source.orientation);
    Copy4(object->targetOrientation, source.orientation);
    RigidBody* body = BodyOf(static_cast<size_t>(index));
    if (body == nullptr) return;
    body->Init();
    body->position = Vec3{source.position[0] * kMetresPerGameUnit, source.position[1] * kMetresPerGameUnit,
                          source.position[2] * kMetresPerGameUnit};
    Copy4(body->orientation, source.orientation);
    // The body points at the shape list held by the model tables and does not get a copy, so the
    // list must outlive its use here.
    body->shapes = DefinitionShapes(source.objectDef);
    body->scale = source.scale;
    body->kind = kNamedBodyKind;
    body->motionState = kNamedBodyMotionState;
    body->enabled = 1;
    body->collisionGroup = kNamedBodyGroup;
    body->collisionMask = kNamedBodyMask;
    body->UpdateDerived();
    body->UpdateWorldShapes();
}

void FreeNamedObjKeys(NamedObj& object) {
    for (PositionKey* key = object.firstPositionKey; key != nullptr;) {
        PositionKey* next = key->next;
        delete key;
        key = next;
    }
    for (OrientationKey* key = object.firstOrientationKey; key != nullptr;) {
        OrientationKey* next = key->next;
        delete key;
        key = next;
    }
    // Without this the next append would write through a freed last key.
    object.firstPositionKey = object.lastPositionKey = nullptr;
    object.firstOrientationKey = object.lastOrientationKey = nullptr;
}

void RestoreNamedObjPlacements() {
    ScenarioState& s = Scenario;
    for (size_t i = 0; i < s.NamedObjects.size(); ++i) {
        NamedObj& object = s.NamedObjects[i];
        // Keys go first, so they are freed even for an object whose source can no longer be read;
        // a replay then has nothing left to apply.
        FreeNamedObjKeys(object);
        ObjectPlacement source;
        if (!ReadSource(object, &source)) continue;
        WriteSource(object, object.basePosition, object.baseOrientation);
        if (object.sourceKind == kNamedSourceDynamicObject) {
            DynamicObject& dynamic = s.DynamicObjects[object.sourceIndex];
            // The flag depends on the place, so it is sampled again, 6 units above the base
            // position.
            dynamic.inStaticShadow = IsInStaticShadow(object.basePosition[0], object.basePosition[1] + 6.0f,
                                                      object.basePosition[2])
                                         ? 1
                                         : 0;
        }
        UpdateSourceBounds(object);
        object.positionMoveState = kMoveIdle;
        object.orientationMoveState = kMoveIdle;
        object.moved = 0;
        ResetObjectMove(object);
        RigidBody* body = BodyOf(i);
        if (body == nullptr) continue;
        body->position =
            Vec3{object.basePosition[0] * kMetresPerGameUnit, object.basePosition[1] * kMetresPerGameUnit,
                 object.basePosition[2] * kMetresPerGameUnit};
        Copy4(body->orientation, object.baseOrientation);
        body->velocity = Vec3{};
        body->angularVelocity = Vec3{};
        body->UpdateDerived();
    }
}

// Sets placements for time t from the keys, replanning the move of the key in force from scratch,
// so t may jump back and forth. Objects without keys are written back as read. This function
// itself leaves rigid bodies and moved flags alone.
void ReplayNamedObjs(float t) {
    ScenarioState& s = Scenario;
    for (const NamedObj& object : s.NamedObjects) {
        ObjectPlacement source;
        if (!ReadSource(object, &source)) continue;
        float position[3], orientation[4];
        Copy3(position, source.position);
        Copy4(orientation, source.orientation);

        if (const PositionKey* key = KeyInForce(object.firstPositionKey, t)) {
            Copy3(position, key->start);
            // Keys without acceleration are resting keys and hold their start, as does a key that
            // begins at or after t; the test also keeps zero out of PlanPosition's divisions.
            if (key->maxAcceleration > 0.0f && key->time < t) {
                // Local copies, since PlanPosition takes them by reference. No raise is needed:
                // the key already holds the raised limits.
                float maxSpeed = key->maxSpeed, maxAcceleration = key->maxAcceleration;
                float timing[4];
                PlanPosition(key->start, key->target, key->initialVelocity, maxSpeed, maxAcceleration, false,
                             timing);
                if (!PositionAt(key->start, key->target, key->initialVelocity, maxAcceleration, timing,
                                t - key->time, position, nullptr))
                    Copy3(position, key->target);
            }
        }
        if (const OrientationKey* key = KeyInForce(object.firstOrientationKey, t)) {
            Copy4(orientation, key->start);
            if (key->maxAngularAcceleration > 0.0f && key->time < t) {
                const float tau = t - key->time;
                if (key->orientationKind == kOrientToTarget) {
                    float timing[4];
                    PlanOrientation(key->start, key->target, key->maxAngularSpeed,
                                    key->maxAngularAcceleration, timing);
                    if (!OrientationAt(key->start, key->target, timing, tau, orientation, nullptr))
                        Copy4(orientation, key->target);
                } else {
                    RotationAt(key->start, key->target, key->maxAngularSpeed, key->maxAngularAcceleration,
                               tau, orientation, nullptr);
                }
            }
        }
        WriteSource(object, position, orientation);
    }
}

}  // namespace bm
