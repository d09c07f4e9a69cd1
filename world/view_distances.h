#pragma once
// The object view distances: the data script "stdstuff\ObjViewDists.lua"
// (read from its "lc" file) gives per object name the distances beyond which
// the world renderer no longer draws the object's placements. Each global
// the script assigns is an entry: its key the object name (a text or a
// number), its value a table of the far and the near distance in metres.
//
// Thread rule: loaded by the first ApplyViewDistances (program start on the
// main thread, or a scenario load on the race loading thread, never both at
// once) and kept until FreeViewDistances at shutdown.

#include <map>
#include <string>
#include <string_view>

namespace bm {

// Names longer than this are cut.
inline constexpr size_t kObjViewDistNameLength = 47;

struct ObjViewDist {
    float farDistance;   // game units
    float nearDistance;  // game units, at most farDistance
};

struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct ObjViewDistTable {
    std::map<std::string, ObjViewDist, NoCaseLess> entries;
    bool loaded = false;  // LoadObjViewDists ran since the start or the last FreeViewDistances
};
extern ObjViewDistTable ObjViewDistMap;

// Adds an entry unless the name (cut to 47 characters) has one already;
// false when it had.
[[nodiscard]] bool AddObjViewDist(std::string_view name, ObjViewDist distances);

// The entry of a name (without regard to case), or null.
const ObjViewDist* FindObjViewDist(std::string_view name);

// Runs the script into the map. A missing file leaves the map empty; a load
// or run error is logged and keeps the entries assigned before it. Entries
// whose value is no table, whose key is neither text nor number, or whose
// two distances are both 0 are skipped; a far distance of 0 means unlimited,
// a near distance of 0 or above the far one becomes the far one.
void LoadObjViewDists();

// Loads the map on its first call, then sets the two distances of every
// object definition: its entry's distances (scaled by 0.75 in a split-screen
// race with fewer than three views, by 0.5 with more), or unlimited.
void ApplyViewDistances();

// Empties the map; the next ApplyViewDistances reads the script again.
void FreeViewDistances();

}  // namespace bm
