#pragma once
// Object values: a positive whole number per model name, given by the data
// script "stdstuff\ObjValues.lua" (read from its "lc" file): every global it
// assigns a number (or a text that is a number) is an entry. When a model
// loads, its value is attached to it and split over its nodes by their size.
//
// Thread rule: loaded once (at start-up on the main thread, or by the first
// lookup) and emptied at shutdown; lookups on the model-loading threads only
// read it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "world/view_distances.h"

namespace bm {

struct Model;

struct ObjValueTable {
    std::map<std::string, int32_t, NoCaseLess> entries;  // names held whole, any letter case
    bool loaded = false;
};
extern ObjValueTable ObjValues;

// Runs the script into the table. A missing script, or a load or run error
// (logged), leaves what it assigned before. Keys that are neither text nor
// number, values that are no number or below 1 are skipped; values above
// the 32-bit range count as its largest value. Of names that differ only in
// letter case the one met first stays.
void LoadObjValues();

// The value of a model path: its file name without the last extension,
// looked up without regard to case; 0 for a null path or a name without an
// entry. Loads the table on first use.
int32_t GetObjValue(const char* path);

// Splits the model's object value over its nodes by the volume of their
// boxes: each share is floor(volume x V / total volumes), times 0.8 with two
// or more nodes; a value below 1 gives every node 0.
void DistributeObjValue(Model& model);

// Empties the table (at shutdown).
void FreeObjValues();

}  // namespace bm
