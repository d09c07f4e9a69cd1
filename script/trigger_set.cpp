/*
 * Loads named oriented boxes from trigger files into a grid of cell lists and makes them reachable
 * from Lua. A load checks the header, fixes the grid, inserts the records, publishes the first
 * record of each valid name as a global object and then runs the file's script chunk. That chunk
 * fills the objects' tables, so the finishing step, which turns their fields into obstacles,
 * markers, stop lines and scenery groups, has to come after it. Records of one name share a group,
 * and activation works on the group as a whole. Script objects hold only an index and a
 * generation, so clearing the set makes older objects resolve to nothing.
 */
#include "script/trigger_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/explosions.h"
#include "platform/byte_source.h"
#include "platform/log.h"
#include "script/lua_binding.h"
#include "script/stop_line_crossings.h"
#include "script/trigger_system.h"
#include "world/race_environment.h"
#include "world/scenario.h"

namespace bm {

namespace {

// What a Trigger script object holds: the record's index and the set's
// generation when it was made. A view of a cleared set resolves to nothing.
struct TriggerHandle {
    uint32_t index;
    uint32_t generation;
};

// Assembles the value byte by byte, so neither the alignment of the buffer nor the byte order of
// the machine matters. Each byte is widened to uint32_t first, so a top byte of 0x80 or more is
// not shifted into the sign of an int.
uint32_t TrgU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t TrgU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
float TrgF32(const uint8_t* p) {
    const uint32_t bits = TrgU32(p);
    float f;
    // Copying the bits is the defined way to reinterpret them; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The x and z extent of a box.
void BoxRect(const Trigger& t, float rect[4]) {
    // The corners are the centre plus or minus each half axis, so the furthest reach along x is
    // the sum of the absolute x parts. Half axes (3,0,4), (0,2,0) and (-4,0,3) give ex = 7 and ez
    // = 7.
    float ex = 0.0f;
    float ez = 0.0f;
    for (const auto& axis : t.Axes) {
        ex += std::fabs(axis[0]);
        ez += std::fabs(axis[2]);
    }
    rect[0] = t.Centre[0] - ex;
    rect[1] = t.Centre[2] - ez;
    rect[2] = t.Centre[0] + ex;
    rect[3] = t.Centre[2] + ez;
}

// Rows: the box's half axes normalised (a zero axis stays zero).
Mat3 TriggerBasis(const Trigger& t) {
    Mat3 r;
    for (int a = 0; a < 3; ++a) {
        const float* v = t.Axes[a];
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The test keeps a zero axis from dividing by zero; its row then comes out as zeros and
        // the result is no full rotation.
        const float inv = length > 0.0f ? 1.0f / length : 0.0f;
        for (int k = 0; k < 3; ++k)
            r.m[a * 3 + k] = v[k] * inv;
    }
    return r;
}

// ---- Script objects -------------------------------------------------------

int TriggerActivate(lua_State* L);
int TriggerDeactivate(lua_State* L);
int TriggerExplode(lua_State* L);

}  // namespace

bool IsValidScriptName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    size_t n = 0;
    for (const char* p = name; *p != '\0'; ++p, ++n) {
        const char c = *p;
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
        // n counts the characters before this one, so the 76th (n = 75) fails and 75 is the
        // longest name accepted. A name that fills its field in the file is turned down here.
        if (n + 1 >= kTriggerNameSize) return false;
    }
    return true;
}

// ---- The set ----------------------------------------------------------------

bool TriggerSet::SetGrid(int32_t columns, int32_t rows) {
    // Once a grid exists this only compares sizes, because the cell numbers already stored in the
    // lists depend on the column count. Clear sets both sizes to 0 and so allows a new grid.
    if (columns_ > 0 && rows_ > 0) return columns == columns_ && rows == rows_;
    // The product is taken in 64 bits: 65535 x 65535 would not fit an int32_t.
    if (columns < 1 || rows < 1 || int64_t{columns} * rows > kMaxTriggerGridCells) return false;
    columns_ = columns;
    rows_ = rows;
    const auto cells = static_cast<size_t>(int64_t{columns} * rows);
    heads_.assign(cells, -1);
    tails_.assign(cells, -1);
    return true;
}

bool TriggerSet::CellHasTriggers(int32_t column, int32_t row) const {
    // Without a grid both sizes are 0, so any column fails here and the empty heads_ is not
    // indexed.
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return false;
    return heads_[static_cast<size_t>(int64_t{row} * columns_ + column)] >= 0;
}

std::vector<int32_t> TriggerSet::OccupiedIn(const int32_t range[4]) const {
    std::vector<int32_t> cells;
    for (const int32_t cell : occupied_) {
        // Reverses cell = row * columns_ + column. The division needs a grid, which holds because
        // cells enter occupied_ only through an insertion that found one.
        const int32_t r = cell / columns_;
        const int32_t c = cell % columns_;
        if (r >= range[1] && r <= range[3] && c >= range[0] && c <= range[2]) cells.push_back(cell);
    }
    // occupied_ is in the order the cells were first filled; sorting the cell numbers gives the
    // row-major order that ForEachInRange promises.
    std::sort(cells.begin(), cells.end());
    return cells;
}

// Uses the same BoxRect and CellRange as InsertTrigger, so the number the loader checks against
// its budget is exactly the number of nodes the insertion adds. Change the two together.
int64_t TriggerSet::CellsCovered(const float axes[3][3], const float centre[3]) const {
    Trigger t;
    std::memcpy(t.Centre, centre, sizeof t.Centre);
    std::memcpy(t.Axes, axes, sizeof t.Axes);
    float rect[4];
    BoxRect(t, rect);
    int32_t range[4];
    if (!CellRange(rect[0], rect[1], rect[2], rect[3], range)) return 0;
    return int64_t{range[2] - range[0] + 1} * int64_t{range[3] - range[1] + 1};
}

bool TriggerSet::CellRange(float minX, float minZ, float maxX, float maxZ, int32_t range[4]) const {
    if (columns_ < 1 || rows_ < 1) return false;
    auto cell = [](float v, int32_t half, int32_t count) {
        // Adding half the count puts the world origin at the lower edge of the middle cell: with
        // 64 columns, x = -1500 gives floor(-1.46) = -2 and column 30. The sum is done in 64 bits
        // because a saturated value plus half could overflow.
        const int64_t c = int64_t{SaturatingFloorToInt(v / kTriggerCellSize)} + half;
        // Positions outside the grid land in its border cells, so a box lying wholly outside still
        // covers at least one cell.
        return static_cast<int32_t>(std::clamp<int64_t>(c, 0, count - 1));
    };
    const int32_t c0 = cell(minX, columns_ / 2, columns_);
    const int32_t c1 = cell(maxX, columns_ / 2, columns_);
    const int32_t r0 = cell(minZ, rows_ / 2, rows_);
    const int32_t r1 = cell(maxZ, rows_ / 2, rows_);
    // The ends are sorted because a caller describing a move may pass the larger coordinate first.
    range[0] = std::min(c0, c1);
    range[1] = std::min(r0, r1);
    range[2] = std::max(c0, c1);
    range[3] = std::max(r0, r1);
    return true;
}

int32_t TriggerSet::FindGroup(const char* name) const {
    // The lookup builds a std::string from the name, so it must not be null. Names that fail
    // IsValidScriptName are not in the map and give -1.
    const auto it = names_.find(name);
    return it == names_.end() ? -1 : it->second;
}

// Returns the new record's index, or -1 when there is no grid or the set's cell limit would be
// passed. Both checks come before the first change to the set, so a refused record leaves no trace
// in the names, records or lists.
int32_t TriggerSystem::InsertTrigger(const float axes[3][3], const float centre[3], uint32_t flags,
                                     const char* name) {
    TriggerSet& set = triggers_;
    Trigger t;
    std::memcpy(t.Centre, centre, sizeof t.Centre);
    std::memcpy(t.Axes, axes, sizeof t.Axes);
    t.Flags = flags | kTriggerInUse;
    std::strncpy(t.Name, name, kTriggerNameSize);
    t.Name[kTriggerNameSize] = '\0';
    float rect[4];
    BoxRect(t, rect);
    int32_t range[4];
    if (!set.CellRange(rect[0], rect[1], rect[2], rect[3], range)) return -1;
    const int64_t cellsCovered = int64_t{range[2] - range[0] + 1} * int64_t{range[3] - range[1] + 1};
    if (set.CellEntries() + cellsCovered > kMaxTriggerCellEntries) return -1;
    const int32_t index = static_cast<int32_t>(set.triggers_.size());
    // A record starts as its own leader and stays so if its name is new or not valid. Unnamed
    // boxes therefore do not merge into one group.
    t.Group = index;
    if (IsValidScriptName(t.Name)) {
        // emplace leaves an existing entry alone, so the first record of a name remains the
        // leader. A leader's index is thus always lower than those of its members, which the later
        // passes rely on.
        const auto [it, added] = set.names_.emplace(t.Name, index);
        if (!added) {
            t.Group = it->second;
            // The group takes the flag word of its newest record.
            for (Trigger& member : set.triggers_)
                if (member.InUse() && member.Group == t.Group) member.Flags = t.Flags;
        }
    }
    set.triggers_.push_back(t);
    set.nodes_.reserve(set.nodes_.size() + static_cast<size_t>(cellsCovered));
    for (int32_t r = range[1]; r <= range[3]; ++r) {
        for (int32_t c = range[0]; c <= range[2]; ++c) {
            const int32_t cell = r * set.columns_ + c;
            const auto node = static_cast<int32_t>(set.nodes_.size());
            // Nodes link by index rather than by pointer, so the lists survive a reallocation of
            // nodes_.
            set.nodes_.push_back({index, -1});
            // Appending at the tail keeps each cell's records in the order they were added. If a
            // cell gets node 0 and later node 7, its head stays 0, nodes_[0].next becomes 7 and
            // its tail becomes 7. A cell enters occupied_ only with its first node, so it is
            // listed once.
            int32_t& tail = set.tails_[static_cast<size_t>(cell)];
            if (tail < 0) {
                set.heads_[static_cast<size_t>(cell)] = node;
                set.occupied_.push_back(cell);
            } else {
                set.nodes_[static_cast<size_t>(tail)].next = node;
            }
            tail = node;
        }
    }
    return index;
}

// Scans all records, since a group keeps no member list. The result is the state the last matching
// member had before the change, or false if the group has no members.
bool TriggerSystem::SetGroupActive(int32_t group, bool active) {
    bool before = false;
    for (Trigger& t : triggers_.triggers_) {
        if (!t.InUse() || t.Group != group) continue;
        before = (t.Flags & kTriggerActive) != 0;
        if (active)
            t.Flags |= kTriggerActive;
        else
            t.Flags &= ~kTriggerActive;
    }
    return before;
}

void TriggerSet::Clear() {
    columns_ = 0;
    rows_ = 0;
    triggers_.clear();
    triggers_.shrink_to_fit();
    heads_ = {};
    tails_ = {};
    nodes_ = {};
    occupied_ = {};
    names_.clear();
    // clear keeps the capacity, so the 512 slots reserved by the constructor remain and later
    // obstacles still do not move. Replacing the vector with a new one would lose that.
    obstacles.clear();
    markers.clear();
    stopLines.clear();
    // Without this step an old script object could resolve to whatever record takes its index
    // after the next load.
    ++generation_;
}

// ---- Script objects -----------------------------------------------------------

namespace {

const ScriptMethod kTriggerMethods[] = {
    {"Activate", TriggerActivate},
    {"Deactivate", TriggerDeactivate},
    {"Explode", TriggerExplode},
};

}  // namespace

LuaBinding* TriggerClass() {
    // Never destroyed: the game's script state closes after the statics.
    static ScriptClass& cls = *new ScriptClass("Trigger", sizeof(TriggerHandle), kTriggerMethods);
    return cls.header();
}

Trigger* ResolveTrigger(lua_State* L, int index, int32_t* recordIndex) {
    auto* handle = static_cast<TriggerHandle*>(TestObjectOf(L, index, TriggerClass()));
    if (handle == nullptr) return nullptr;
    TriggerSet& set = TriggerSystemOf(L).triggers();
    // An object made as index 3 in generation 1 fails once Clear has raised the generation to 2,
    // even if a new record 3 exists. On failure recordIndex is left as it was.
    if (handle->generation != set.generation() || handle->index >= set.Count()) return nullptr;
    if (recordIndex != nullptr) *recordIndex = static_cast<int32_t>(handle->index);
    return &set.At(handle->index);
}

bool PushTriggerObject(lua_State* L, int32_t index, int extensionIndex) {
    void* storage = nullptr;
    TriggerSet& set = TriggerSystemOf(L).triggers();
    // The extension table first, so that nothing can raise between the
    // object's creation and its extension.
    int32_t extension = kExtensionNotYet;
    if (lua_istable(L, extensionIndex)) {
        lua_pushvalue(L, extensionIndex);
        // luaL_ref pops the copy just pushed, so the stack is level again, and the reference keeps
        // the table from being collected.
        extension = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    if (!LuaObject::NewValue(TriggerClass(), L, &storage, sizeof(TriggerHandle))) {
        // With no object to own it, the reference has to be given back here or the registry would
        // hold the table for good.
        if (extension >= 0) luaL_unref(L, LUA_REGISTRYINDEX, extension);
        return false;
    }
    *static_cast<TriggerHandle*>(storage) = {static_cast<uint32_t>(index), set.generation()};
    LuaObject* view = ToLuaObject(L, -1);
    view->writable = 1;
    view->extension = extension;
    return true;
}

namespace {

int TriggerActivate(lua_State* L) {
    int32_t index = -1;
    // The object is usually a leader, but the switch goes to t->Group, so all boxes of that name
    // change together. A stale object makes the call do nothing.
    Trigger* t = ResolveTrigger(L, 1, &index);
    if (t == nullptr) return 0;
    // A second argument that is present and false (nil or false) switches
    // the trigger off.
    const bool active = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
    TriggerSystemOf(L).SetGroupActive(t->Group, active);
    return 0;
}

int TriggerDeactivate(lua_State* L) {
    Trigger* t = ResolveTrigger(L, 1, nullptr);
    if (t == nullptr) return 0;
    TriggerSystemOf(L).SetGroupActive(t->Group, false);
    return 0;
}

// An explosion at the trigger's centre: delay (default 0), big (default
// true: the large program, else the small one), value (the scale, default
// 5.0).
int TriggerExplode(lua_State* L) {
    Trigger* t = ResolveTrigger(L, 1, nullptr);
    if (t == nullptr) return 0;
    // The exact type is tested, so a numeric string such as "2" is not converted and the default
    // applies. Explode(1, false) called as a method gives delay 1, the small program and scale 5.
    const float delay = lua_type(L, 2) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    const bool big = lua_type(L, 3) == LUA_TBOOLEAN ? lua_toboolean(L, 3) != 0 : true;
    const float value = lua_type(L, 4) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, 4)) : 5.0f;
    // The explosion's frame: the box's axes, normalised, as the columns.
    const Mat3 basis = Transposed(TriggerBasis(*t));
    AddExplosion(t->Centre, basis.m, value, big ? ExplosionProgram::Large : ExplosionProgram::Small, delay);
    return 0;
}

// Publishes the leaders from index `first` on: each becomes a Trigger
// object under its name with the name's current global (a table a script
// made, or nil) as its extension table.
struct PublishTriggersJob {
    // The record count before the file was read, so records of earlier files are not published
    // again.
    size_t first;
};

int PublishTriggersEntry(lua_State* L) {
    auto* job = static_cast<PublishTriggersJob*>(lua_touserdata(L, 1));
    TriggerSet& set = TriggerSystemOf(L).triggers();
    for (size_t i = job->first; i < set.Count(); ++i) {
        Trigger& t = set.At(i);
        // A record whose name came from an earlier file has that file's record as leader and is
        // skipped here. The script reaches it through the leader's object.
        if (!t.InUse() || !t.Leader(static_cast<int32_t>(i)) || !IsValidScriptName(t.Name)) continue;
        lua_getglobal(L, t.Name);
        const int current = lua_gettop(L);
        if (ToLuaObject(L, current) != nullptr) {
            // Already an object (a name loaded twice); it stays.
            lua_pop(L, 1);
            continue;
        }
        if (PushTriggerObject(L, static_cast<int32_t>(i), current)) lua_setglobal(L, t.Name);
        // Drops the old global, and with it anything left above, so the stack does not grow over a
        // long list of triggers.
        lua_settop(L, current - 1);
        // The object now has a different table, so callback references found earlier would not
        // belong to it; this forces a new lookup.
        std::fill(std::begin(t.Callbacks), std::end(t.Callbacks), kRefNotLookedUp);
    }
    return 0;
}

// ---- Loading --------------------------------------------------------------------

bool LoadTriggers(TriggerSystem& system, ByteSource& source, const char* path, bool finish) {
    // A false return does not undo earlier steps: a grid that was set and records that were
    // inserted stay until Clear.
    uint8_t header[kTrgHeaderSize];
    if (!source.ReadExact(header, sizeof header)) {
        LogLine("Triggers: %s: short header\n", path);
        return false;
    }
    if (TrgU32(header) != kTrgMagic || TrgU32(header + 4) != kTrgVersion) {
        LogLine("Triggers: %s: not a trigger file of version 0x10001\n", path);
        return false;
    }
    const int32_t columns = TrgU16(header + 8);
    const int32_t rows = TrgU16(header + 10);
    // Going through int32_t makes a count of 0xFFFFFFFF read as -1, which is refused below instead
    // of being taken as four billion records.
    const int64_t count = static_cast<int32_t>(TrgU32(header + 12));
    // The entry count stored at offset 16 is not read; the loader works out the cells from the
    // boxes themselves.
    const uint64_t scriptSize = TrgU32(header + 20);
    TriggerSet& set = system.triggers();
    if (int64_t{columns} * rows > kMaxTriggerGridCells) {
        LogLine("Triggers: %s: grid %d x %d has more than %lld cells\n", path, columns, rows,
                static_cast<long long>(kMaxTriggerGridCells));
        return false;
    }
    // A second file must share the grid of the cell lists it joins.
    if (!set.SetGrid(columns, rows)) {
        LogLine("Triggers: %s: grid %d x %d does not match the triggers' grid %d x %d\n", path, columns, rows,
                set.columns(), set.rows());
        return false;
    }
    if (!system.Prepare(0, 0)) {
        LogLine("Triggers: %s: no script state\n", path);
        return false;
    }
    if (count < 0) {
        LogLine("Triggers: %s: negative trigger count\n", path);
        return false;
    }
    const size_t first = set.Count();
    // Counts only whole records that are really there. With a count of 10 and 1000 bytes left,
    // 1000 / 128 gives 7: those 7 are loaded, but ok is false and the script does not run.
    const uint64_t present =
        std::min<uint64_t>(static_cast<uint64_t>(count), source.Remaining() / kTrgRecordSize);
    bool ok = present == static_cast<uint64_t>(count);
    // The cells this file may fill: each record at most the level's cells
    // (the grid's without a level), all of them within the set's limit.
    const int64_t levelCells = Scenario.GX > 0 && Scenario.GZ > 0 ? int64_t{Scenario.GX} * Scenario.GZ
                                                                  : int64_t{set.columns()} * set.rows();
    // The tighter bound wins. Ten records on a 32 x 32 level may fill 10 * 1024 = 10240 cells, or
    // fewer if the set has less room left under its limit of 262144.
    const int64_t budget =
        std::min<int64_t>(kMaxTriggerCellEntries - set.CellEntries(),
                          static_cast<int64_t>(present) * std::max<int64_t>(levelCells, 1));
    int64_t filled = 0;
    uint8_t record[kTrgRecordSize];
    for (uint64_t i = 0; i < present; ++i) {
        if (!source.ReadExact(record, sizeof record)) {
            ok = false;
            break;
        }
        float centre[3];
        float axes[3][3];
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            centre[k] = TrgF32(record + 4 * k);
            finite = finite && std::isfinite(centre[k]);
        }
        for (int a = 0; a < 3; ++a) {
            for (int k = 0; k < 3; ++k) {
                // Axes follow the 12 bytes of the centre, 12 bytes each: the z of axis 2 is at 12
                // + 24 + 8 = 44. That puts the flag word at 48 and the name at 52 to 127.
                axes[a][k] = TrgF32(record + 12 + 12 * a + 4 * k);
                finite = finite && std::isfinite(axes[a][k]);
            }
        }
        const uint32_t flags = TrgU32(record + 48);
        // The whole field and a zero: a name that fills it stays whole and
        // fails the name check.
        char name[kTriggerNameSize + 1] = {};
        std::memcpy(name, record + 52, kTriggerNameSize);
        // This has to come before CellsCovered, as a NaN or infinity has no meaningful cell.
        // Skipping leaves ok alone, so the rest of the file can still load successfully.
        if (!finite) {
            LogLine("Triggers: %s: record %llu (%s) is not finite, skipped\n", path,
                    static_cast<unsigned long long>(i), name);
            continue;
        }
        const int64_t cells = set.CellsCovered(axes, centre);
        // Tested before the insertion, so the record that passes the budget adds nothing, while
        // those before it stay.
        if (filled + cells > budget) {
            LogLine(
                "Triggers: %s: record %llu (%s) would fill %lld grid cells, more than the %lld the file "
                "may; file refused\n",
                path, static_cast<unsigned long long>(i), name, static_cast<long long>(filled + cells),
                static_cast<long long>(budget));
            ok = false;
            break;
        }
        if (system.InsertTrigger(axes, centre, flags, name) < 0) {
            LogLine("Triggers: %s: record %llu (%s) has no grid\n", path, static_cast<unsigned long long>(i),
                    name);
            ok = false;
            break;
        }
        filled += cells;
    }
    // Publication comes before the chunk, which expects to find the triggers as globals. It also
    // runs when ok is false, so the records that were kept can be reached by script.
    PublishTriggersJob publish{first};
    // A publication that raises an error is logged by the entry; the
    // triggers published before it stay.
    static_cast<void>(system.Enter(PublishTriggersEntry, &publish, path));
    if (!ok) {
        LogLine("Triggers: %s: short or damaged records\n", path);
        return false;
    }
    if (scriptSize > 0) {
        // Checked before the buffer is allocated, so a wrong size in the header cannot ask for up
        // to 4 GB.
        if (scriptSize > source.Remaining()) {
            LogLine("Triggers: %s: script of %llu bytes, %llu present\n", path,
                    static_cast<unsigned long long>(scriptSize),
                    static_cast<unsigned long long>(source.Remaining()));
            return false;
        }
        std::vector<uint8_t> chunk(static_cast<size_t>(scriptSize));
        if (!source.ReadExact(chunk.data(), scriptSize)) return false;
        if (!system.RunChunkImage(chunk, path)) return false;
    }
    // With finish false the caller has to run these steps itself, which lets several files be
    // loaded before the fields are read once.
    if (finish) {
        ReadTriggerScriptFields(system);
        RegisterStopLineCrossings(system);
    }
    LogLine("Triggers: loaded %s\n", path);
    return true;
}

}  // namespace

bool LoadTriggerBytes(TriggerSystem& system, std::span<const uint8_t> bytes, const char* path, bool finish) {
    MemorySource source(bytes);
    return LoadTriggers(system, source, path, finish);
}

bool LoadTriggerFile(TriggerSystem& system, const char* path, bool finish) {
    FileSource source(path);
    if (!source.IsOpen()) {
        LogLine("Triggers: %s not found\n", path);
        return false;
    }
    return LoadTriggers(system, source, path, finish);
}

// ---- Script fields -------------------------------------------------------------

namespace {

bool TriggerFieldBool(lua_State* L, int table, const char* key, bool* value) {
    lua_getfield(L, table, key);
    const bool present = lua_type(L, -1) == LUA_TBOOLEAN;
    // value changes only for a real boolean; a missing field or a number counts as not present and
    // leaves the caller's value alone.
    if (present) *value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return present;
}

// Reads Group, Obstacle, Marker, StopLine (and the obstacle's details) of
// the leaders' tables.
int ReadFieldsEntry(lua_State* L) {
    TriggerSet& set = TriggerSystemOf(L).triggers();
    for (size_t i = 0; i < set.Count(); ++i) {
        Trigger& t = set.At(i);
        if (!t.InUse()) continue;
        // Fields are reset first, so a value the script has since removed does not survive a
        // second reading.
        t.SceneryGroup = -1;
        t.ObstacleFlags = 0;
        t.Marker = -1;
        t.StopLine = -1;
        if (!t.Leader(static_cast<int32_t>(i))) {
            // The leader has the lower index, so this same pass has already read its fields and
            // they can be copied.
            const Trigger& leader = set.At(static_cast<size_t>(t.Group));
            t.SceneryGroup = leader.SceneryGroup;
            t.ObstacleFlags = leader.ObstacleFlags;
            t.Marker = leader.Marker;
            t.StopLine = leader.StopLine;
            continue;
        }
        if (!IsValidScriptName(t.Name)) continue;
        const int top = lua_gettop(L);
        lua_getglobal(L, t.Name);
        if (LuaObject* view = ToLuaObject(L, -1)) {
            // Each branch leaves one value on top, the table to read or nil, so the code below
            // needs no separate cases.
            if (view->extension >= 0)
                lua_rawgeti(L, LUA_REGISTRYINDEX, view->extension);
            else
                lua_pushnil(L);
        } else if (lua_istable(L, -1)) {
            // A table stored under the name after the trigger was published
            // (or over its object): it becomes the object's table.
            if (PushTriggerObject(L, static_cast<int32_t>(i), top + 1)) {
                lua_setglobal(L, t.Name);
                std::fill(std::begin(t.Callbacks), std::end(t.Callbacks), kRefNotLookedUp);
            }
            // lua_setglobal has popped the new object, so the plain table is still at top + 1. It
            // is read directly whether or not the object could be made.
            lua_pushvalue(L, top + 1);
        } else {
            lua_pushnil(L);
        }
        const int table = lua_gettop(L);
        if (lua_istable(L, table)) {
            lua_getfield(L, table, "Group");
            if (lua_type(L, -1) == LUA_TNUMBER) {
                const int32_t g = ScriptNumberToInt(lua_tonumber(L, -1));
                // A number outside the range is ignored and the trigger stays without a group,
                // unlike Marker below, which is clamped.
                if (g >= 0 && g < kSceneryGroupCount) t.SceneryGroup = g;
            }
            lua_pop(L, 1);
            bool flag = false;
            if (TriggerFieldBool(L, table, "Obstacle", &flag))
                t.ObstacleFlags = flag ? kObstacle | kObstacleForTraffic | kObstacleForRaceDrivers : 0;
            lua_getfield(L, table, "Marker");
            // Any number makes a marker: 20 becomes 15 and -3 becomes 0. Only a missing or
            // non-numeric field leaves -1.
            if (lua_type(L, -1) == LUA_TNUMBER)
                t.Marker = std::clamp(ScriptNumberToInt(lua_tonumber(L, -1)), 0, kTriggerMarkerMax);
            lua_pop(L, 1);
            if (TriggerFieldBool(L, table, "StopLine", &flag)) t.StopLine = flag ? 1 : -1;
            if (t.ObstacleFlags != 0) {
                // Traffic and race drivers are blocked unless the script says false, while
                // ObstDirected needs an explicit true. Obstacle = true with ObstTraffic = false
                // gives 7 & ~2 = 5.
                if (TriggerFieldBool(L, table, "ObstTraffic", &flag) && !flag)
                    t.ObstacleFlags &= ~kObstacleForTraffic;
                if (TriggerFieldBool(L, table, "ObstRaceKI", &flag) && !flag)
                    t.ObstacleFlags &= ~kObstacleForRaceDrivers;
                if (TriggerFieldBool(L, table, "ObstDirected", &flag) && flag)
                    t.ObstacleFlags |= kObstacleDirected;
            }
        }
        lua_settop(L, top);
    }
    return 0;
}

TriggerObstacle MakeObstacle(const Trigger& t, int32_t index) {
    TriggerObstacle o;
    o.trigger = index;
    o.centre = {t.Centre[0], t.Centre[1], t.Centre[2]};
    float length[3];
    for (int a = 0; a < 3; ++a) {
        const float* v = t.Axes[a];
        length[a] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    o.rotation = TriggerBasis(t);
    // The bounds are in the box's own frame, where the normalised axes are the directions and the
    // lengths the half sizes. An axis (3,0,4) has length 5, so it gives the row (0.6, 0, 0.8) and
    // bounds from -5 to 5.
    o.bounds.min = {-length[0], -length[1], -length[2]};
    o.bounds.max = {length[0], length[1], length[2]};
    o.forTraffic = (t.ObstacleFlags & kObstacleForTraffic) != 0 ? 1 : 0;
    o.forRaceDrivers = (t.ObstacleFlags & kObstacleForRaceDrivers) != 0 ? 1 : 0;
    o.directed = (t.ObstacleFlags & kObstacleDirected) != 0 ? 1 : 0;
    return o;
}

}  // namespace

bool PointInOrientedBox(const float point[3], const Trigger& box) {
    for (const auto& a : box.Axes) {
        const float len2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
        // A flat box (a zero axis) holds nothing.
        if (!(len2 > 0.0f)) return false;
        // Dividing by the squared length makes the result 1 at the box's face. For an axis (4,0,0)
        // and a centre at x = 10, a point at x = 13 gives 12 / 16 = 0.75 and is inside, while x =
        // 15 gives 1.25 and is outside.
        const float s = ((point[0] - box.Centre[0]) * a[0] + (point[1] - box.Centre[1]) * a[1] +
                         (point[2] - box.Centre[2]) * a[2]) /
                        len2;
        // Written as a negated range test so that a NaN coefficient counts as outside.
        if (!(s >= -1.0f && s <= 1.0f)) return false;
    }
    return true;
}

void ReadTriggerScriptFields(TriggerSystem& system) {
    TriggerSet& set = system.triggers();
    if (set.Count() == 0) return;
    // A failing metamethod is logged by the entry; the fields read stay.
    (void)system.Enter(ReadFieldsEntry, nullptr, "trigger fields");
    // The tables are rebuilt from the fields on each run, so entries from an earlier run do not
    // pile up.
    set.obstacles.clear();
    set.markers.clear();
    set.stopLines.clear();
    for (size_t i = 0; i < set.Count(); ++i) {
        Trigger& t = set.At(i);
        if (!t.InUse()) continue;
        const int32_t index = static_cast<int32_t>(i);
        // The limit matches the reserved capacity, so push_back never moves the obstacles already
        // in the table. Further obstacle boxes are left out.
        if (t.ObstacleFlags != 0 && set.obstacles.size() < static_cast<size_t>(kTriggerObstacleCount))
            set.obstacles.push_back(MakeObstacle(t, index));
        if (t.Marker >= 0 && set.markers.size() < static_cast<size_t>(kTriggerMarkerCount))
            set.markers.push_back({index, t.Marker, 0.0f});
        if (t.Leader(index)) {
            t.TrafficId = -1;
            // Without a traffic manager the id stays -1 and the trigger gets no stop-line entry
            // below.
            if (t.StopLine > 0 && system.traffic() != nullptr) t.TrafficId = system.traffic()->NewStopLine();
        } else {
            // The leader comes earlier in this loop, so its id is already set.
            t.TrafficId = set.At(static_cast<size_t>(t.Group)).TrafficId;
        }
    }
    for (size_t i = 0; i < set.Count(); ++i) {
        const Trigger& t = set.At(i);
        // One entry per group, made from the leader, even if the name has several boxes. Its
        // active state is a copy of the flag at this moment.
        if (t.InUse() && t.Leader(static_cast<int32_t>(i)) && t.TrafficId >= 0 &&
            set.stopLines.size() < static_cast<size_t>(kStopLineCount))
            set.stopLines.push_back({static_cast<int32_t>(i), t.TrafficId,
                                     static_cast<uint8_t>((t.Flags & kTriggerActive) != 0)});
    }
    // Scenery groups: by position, every dynamic object inside a grouped box.
    for (size_t i = 0; i < set.Count(); ++i) {
        const Trigger& t = set.At(i);
        if (!t.InUse() || t.SceneryGroup < 0) continue;
        for (DynamicObject& object : Scenario.DynamicObjects) {
            if (object.objectDef < 0) continue;
            // Members carry their leader's group number, so a name with several boxes covers the
            // scenery in all of them. Where boxes overlap the later record wins, and objects in no
            // box keep their value.
            if (PointInOrientedBox(object.position, t)) object.value2 = t.SceneryGroup;
        }
    }
}

}  // namespace bm
