// The career's locations handed to a race as its zones, and back.
#include "frontend/location_zones.h"

#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "race/location_records.h"

namespace bm {

// Zone i stands for Locations[i], and KeepLocationZones pairs the two by that index. The set
// borrows the options' Collectables array and the career borrows the set, so both must stay alive
// until KeepLocationZones has run.
void FillLocationZones(MissionsCasesData& career, GameOptions* options, LocationZoneSet& zones) {
    zones.zones.clear();
    zones.zones.reserve(career.Locations.size());
    for (const LocationEntry& entry : career.Locations) {
        LocationZone zone;
        zone.open = entry.Entered;
        zone.route = entry.Route;
        zone.id = entry.LocationId;
        zone.changeValue = entry.MarkerValue;
        zone.item = entry.Collectable;
        zone.wanted = entry.Released;
        zone.collected = entry.Hidden;
        zone.kind = entry.Kind;
        zone.marked = entry.Marked;
        zone.fade = entry.ZoneTimer;
        zones.zones.push_back(zone);
    }
    zones.collected = options != nullptr ? &options->Collectables : nullptr;
    zones.selected = career.SelectedLocation;
    zones.pendingLocation = 0;
    zones.currentLocation = career.CurrentLocation;
    career.RaceZones = &zones;
}

void KeepLocationZones(const LocationZoneSet& zones, MissionsCasesData& career) {
    // Done before the size test, so the career drops its pointer even when nothing can be copied
    // back.
    if (career.RaceZones == &zones) career.RaceZones = nullptr;
    if (zones.zones.size() != career.Locations.size()) return;
    for (size_t i = 0; i < zones.zones.size(); ++i) {
        const LocationZone& zone = zones.zones[i];
        LocationEntry& entry = career.Locations[i];
        // A list of equal length may still have been sorted anew since the fill; a pair whose ids
        // differ is skipped instead of giving one location another's state.
        if (zone.id != entry.LocationId) continue;
        entry.Entered = zone.open;
        entry.Hidden = zone.collected;
        entry.ZoneTimer = zone.fade;
    }
}

}  // namespace bm
