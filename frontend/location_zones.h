#pragma once
// The career's start locations as the zones of a race: before a race of
// the career starts, the locations of the current scenario become the
// race's zone set (the race start opens the one the player stands at, the
// race steps test the player's car against them); after the race the zones'
// state goes back to the locations.
//
// Thread rule: main thread.

namespace bm {

class MissionsCasesData;
struct GameOptions;
struct LocationZoneSet;

// Fills zones from the career's location list (one zone per location, in
// the list's order), its selected and current location, and the options'
// collected flags (null: none kept); the career's script reaches the zones
// from now on (MissionsCasesData::RaceZones).
void FillLocationZones(MissionsCasesData& career, GameOptions* options, LocationZoneSet& zones);

// The zones' arrival, collection and fade back into the career's locations
// (when the lists still match); the career lets go of the zones.
void KeepLocationZones(const LocationZoneSet& zones, MissionsCasesData& career);

}  // namespace bm
