#pragma once
// Named scene objects and their scripted moves: every named object (the
// NamedObj records of the scenario, world/scenario_tables.h) moves the
// placement of its source object (a scene, track or dynamic object) and has
// a rigid body that follows it. A position move runs to a target with
// constant acceleration up to a maximum speed, a cruise and constant
// braking, taking a velocity the object already has into account; an
// orientation move does the same for the angle to a target orientation, or
// turns about an axis without end. Every command and every arrival leaves a
// time-stamped key, from which ReplayNamedObjs rebuilds the placements of
// the last 30 seconds.
//
// Positions are game units, the bodies metres; times seconds of the
// recorder's race clock (race/replay_state.h); angles radians.
//
// Thread rule: main thread only (script calls, the race step, the replay
// frame).

#include <cstdint>

#include "world/dynamic_objects.h"
#include "world/scenario_tables.h"

namespace bm {

// Keys older than this (seconds) are freed, except the one in force then.
inline constexpr float kMoveKeyHorizon = 30.0f;

// Move states.
inline constexpr int16_t kMoveIdle = -1;     // since the last reset
inline constexpr int16_t kMovePlanned = -2;  // issued, waiting for PlanObjectMove
inline constexpr int16_t kMoveRunning = 1;
inline constexpr int16_t kMoveArrived = 0;

// Orientation kinds.
inline constexpr uint8_t kOrientToTarget = 0;
inline constexpr uint8_t kOrientEndless = 1;

// The body of a named object: kind, motion state and collision values.
inline constexpr int32_t kNamedBodyKind = 6;
inline constexpr int32_t kNamedBodyMotionState = 1;
inline constexpr uint32_t kNamedBodyGroup = 64;
inline constexpr uint32_t kNamedBodyMask = 255;

// The quaternion normalised; a zero or non-finite one becomes the identity.
void NormalizeOrientation(float q[4]);
// The rotation that leads from orientation a to orientation b the shorter
// way.
void RelativeRotation(const float a[4], const float b[4], float out[4]);

// ---- Issuing moves (the script methods check and convert their arguments;
// a maximum speed or acceleration of 0 or less ignores the call). keyTime is
// the race clock of the move's first key: the recorder's clock plus the
// frame time of the step that issues it.
// To the base position plus an offset in the base orientation.
void IssuePositionMove(int32_t index, const float offset[3], float maxSpeed, float maxAcceleration,
                       float keyTime);
// To the rotation (axis x angle) applied to the base orientation.
void IssueOrientationMove(int32_t index, const float rotation[3], float maxAngularSpeed,
                          float maxAngularAcceleration, float keyTime);
// Without end about an axis.
void IssueRotation(int32_t index, const float axis[3], float maxAngularSpeed, float maxAngularAcceleration,
                   float keyTime);

// ---- The moves
// Plans every move of the record whose state is kMovePlanned.
void PlanObjectMove(NamedObj& object);
void AdvanceObjectPosition(NamedObj& object, float position[3], float dt);
void AdvanceObjectOrientation(NamedObj& object, float orientation[4], float angularVelocity[3], float dt);
void AdvanceObjectRotation(NamedObj& object, float orientation[4], float dt);
// Zeroes the initial and current velocities, the limits, the orientation
// kind and both timings.
void ResetObjectMove(NamedObj& object);

// The step of all named objects at the recorder's clock raceClock: key
// trimming, the running moves, arrival keys, body velocities, the source
// placements.
void UpdateNamedObjs(float dt, float raceClock);
// Places the body of every moved object at its source placement and
// recomputes the source's bounds.
void SyncMovedNamedObjBodies();

// The current placement of the named object's source (a scene, track or
// dynamic object); false for an index or a source that does not exist.
bool NamedObjSource(int32_t index, ObjectPlacement* out);

// Makes the source's current placement the base and puts the body there,
// with no move running (the race load and restart).
void ResetNamedObj(int32_t index);

// The restart of a race, before ResetNamedObj: every named object's source
// goes back to the object's base placement (where the race load found it),
// with its bounds recomputed and, for a dynamic object, its static-shadow
// flag (the point 6 units above it); both key lists are freed, the move
// state cleared, and the body placed there at rest.
void RestoreNamedObjPlacements();

// Frees both key lists of the record.
void FreeNamedObjKeys(NamedObj& object);

// Writes the placement each named object had at time t (within the kept
// keys) into its source object; the records, keys, bodies and bounds stay.
void ReplayNamedObjs(float t);

}  // namespace bm
