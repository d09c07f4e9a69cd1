#pragma once
// Loading and freeing a race's traffic. The scenario's street list
// ("Traffic\Streets\<scenario>.slt", a text table) names the number of
// traffic cars, the ranges and the vehicle kinds with their limits; every
// car draws a kind (each refill of the candidate pool hands out every kind
// that may still be made once, in random order), loads the kind's type
// file, models, collision shapes and wheels into a type record of its own
// and is set up on its body. The race's traffic share makes the first
// cars active.
//
// Street list: a header line "capacity, view range (m), entry count,
// second range (m), near range (m), value[, spawn percent]" and one entry
// line per kind "name, speed factor, value, value, max count, class,
// class[, horn[, siren, siren setting]]". A missing or damaged list (or one
// whose header lacks a field) loads no traffic and sets the race's traffic
// share to 0; an entry line that is missing ends the list at the last line
// read. The name "lkw_FARBE" stands for a lorry of a random colour
// ("lkw_gruen", "lkw_rot", "lkw_blau", "lkw_gelb").
//
// Kind folder "Traffic\<kind>\": "_<kind>.trf" (traffic_types.h),
// "<kind>.mox" with "Textures\", "<kind>_colli.cpo", "<kind>_med.mox" and
// "<kind>_low.mox" (optional), the rear wheel "<kind>_r_h.mox" or
// "<kind>_r.mox" and the front wheel "<kind>_r_v.mox" or "<kind>_r.mox".
// Samples: "Traffic\TRmotoren\<name>.wav".
//
// Thread rule: LoadTraffic on the race loading thread while the main thread
// does not touch the traffic; FreeTraffic on the main thread at the unload.

#include <cstdint>
#include <string_view>

namespace bm {

class TextTableReader;
struct RaceInfoBlock;
struct TrafficRecord;
struct TrafficVehicleType;

// The whole load; the race's traffic share becomes 0 when the street list
// is missing or damaged.
void LoadTraffic(TrafficRecord& record, RaceInfoBlock& race);
// Reads the street list into the record's entries, counts and ranges; the
// number of entries read (0: no traffic).
int32_t ReadStreetList(TrafficRecord& record, RaceInfoBlock& race);
// The same on a loaded table (the fuzz target's entry); `file` names it in
// the log lines.
int32_t ParseStreetList(TrafficRecord& record, RaceInfoBlock& race, TextTableReader& table,
                        std::string_view file);
// The type file and assets of a kind into the next free type record; true
// when it loaded (TrafficTypeCount grew by one). A failed kind leaves
// nothing loaded.
[[nodiscard]] bool LoadTrafficVehicleType(TrafficRecord& record, const char* name);
// The engine, horn and siren samples of a type.
void LoadTrafficTypeSounds(TrafficVehicleType& type);
// Clears the bookkeeping of the race unload that none of the traffic fills.
void FreeTrafficTables(TrafficRecord& record);
// Frees the cars, their types and models; every count 0.
void FreeTraffic(TrafficRecord& record);

}  // namespace bm
