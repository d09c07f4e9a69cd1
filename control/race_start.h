#pragma once
// The race start: puts a loaded race into its first state at the end of
// every full load and car swap and at every restart. It restores the race
// block from its copy at the start, derives the race-wide flags from the
// mode, resets the race-wide variables and every car's race state, and puts
// the cars on the grid or at their start points with their computer roles.
//
// Thread rule: the race loading thread at the end of a load (the main thread
// shows the loading page), else the main thread.

#include <cstdint>
#include <span>

#include "platform/sorts.h"
#include "race/race_info.h"

namespace bm {

struct Car;
struct RaceSession;
struct TrackRoads;

// The computer roles the race start gives.
enum AiRoleNumber : int32_t {
    kRoleRace = 0,
    kRoleFox = 2,
    kRoleHunter = 3,
    kRoleChaser = 4,
    kRoleAttacker = 5,
    kRoleBrakeFail = 6,
    kRoleIdle = 7,
};

// Runs the whole race start on RaceInfo's live block (race), the cars, the
// roads and the race state; from here on the race's objectives reach the
// session's mission script, HUD, texts and race setup.
void StartRace(const RaceSession& session, RaceInfoBlock& race);
// The grid and the per-car start (the last but one step of StartRace).
void InitCarsForRace(const RaceSession& session, RaceInfoBlock& race);

// Puts a car at a pose (game units; rotation rows, columns the right, up
// and forward axes) through the car's placement, at rest or rolling forward
// at the speed (m/s). Off the grid (segment -1) the track position is
// searched from the nearest segment; without a track the car has none.
void PlaceCar(Car& car, int32_t segment, const float position[3], const float rotation[9],
              float rollingSpeed);

// The opponent performance factor of a strength in percent: at least 0.4.
float OpponentPerformance(int32_t strength);
// The grid slots: the pairs {StartPos, car} sorted by StartPos (equal keys
// keep their order); the k-th car gets slot k (1-based), written to slots.
void AssignGridSlots(std::span<IntKeyPair> cars, std::span<int32_t> slots);
// The lateral offset of a grid car (negative: the left side) on a road whose
// extents are left (negative) and right (positive).
float GridLateral(int32_t slotIndex, int32_t gridCars, float left, float right);

}  // namespace bm
