#pragma once
// The script class "NamedObj": the scenario's named objects, published at
// every race load under their names. Scripts move, turn and blow them up;
// their own fields live in the object's extension table and survive the
// next load. An object holds the named object's index and the publication's
// generation: a view from an earlier load reaches nothing.
//
// Thread rule: the race loading thread publishes; the main thread calls.

#include <cstdint>

namespace bm {

class TriggerSystem;
struct LuaBinding;

LuaBinding* NamedObjClass();

// Publishes every named object of the scenario (after the race load reset
// them): a writable NamedObj object under its name, with the name's current
// value (a table, or the table of an earlier load's object) as its
// extension table.
void PublishNamedObjects(TriggerSystem& system);

}  // namespace bm
