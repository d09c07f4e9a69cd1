#pragma once
// Triggers: named oriented boxes of a scenario. A trigger file (".trg") per
// scenario variant holds the boxes and a script chunk that configures them;
// missions add more files. Each trigger is published to the mission script
// state as an object of the class "Trigger" under its name (records of one
// name form one group, seen through its first record, the leader); the
// script gives it callbacks and fields that make it a scenery group, a map
// marker, a traffic obstacle or a stop line.
//
// ".trg", little-endian:
//   0  u32 magic 0x54524947 ("GIRT" in the file)
//   4  u32 version 0x10001
//   8  u16 grid columns, u16 grid rows (cells of 1024 units around the origin)
//   12 i32 trigger count
//   16 i32 grid-cell entries the triggers need
//   20 u32 script size
//   24 8 bytes not read
//   32 count records of 128 bytes: centre (3 f32), three half axes (9 f32),
//      u32 flag word, name (76 bytes, zero-terminated within the field)
//   then the script chunk (source or precompiled)
//
// The file is checked against the bytes present: a short header, a wrong
// magic or version, a count or script size beyond the bytes left make the
// load fail (records read before stay). A record with a centre or axis that
// is not finite is skipped and logged. A name that fills its 76 bytes
// without a terminating zero is kept whole and is no valid script name.
//
// The grid's cell lists are flat: a head and a tail per cell and one node
// array, as a file's grid may hold at most kMaxTriggerGridCells cells. The
// cells a file's boxes fill are bounded by the file (its records times the
// level's cells, the grid's when no level is loaded) and by
// kMaxTriggerCellEntries for the whole set: a file whose boxes would fill
// more is refused at the record that passes the bound, with its name in
// the log.
//
// Thread rule: as the TriggerSystem (the race loading thread during the
// race load, the main thread otherwise).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "physics/moving_object.h"
#include "race/race_interfaces.h"
#include "scriptvm/lua_api.h"
#include "traffic/traffic_stop_lines.h"
#include "world/scenery_groups.h"

namespace bm {

class TriggerSystem;
struct LuaBinding;

inline constexpr uint32_t kTrgMagic = 0x54524947u;
inline constexpr uint32_t kTrgVersion = 0x10001u;
inline constexpr size_t kTrgHeaderSize = 32;
inline constexpr size_t kTrgRecordSize = 128;
inline constexpr size_t kTriggerNameSize = 76;
inline constexpr float kTriggerCellSize = 1024.0f;
// The largest grid of a trigger file (1024 x 1024 cells of 1024 units, far
// beyond any level), and the most cell entries all triggers together fill.
inline constexpr int64_t kMaxTriggerGridCells = int64_t{1} << 20;
inline constexpr int64_t kMaxTriggerCellEntries = int64_t{1} << 18;

// Flag word bits.
inline constexpr uint32_t kTriggerInUse = 0x80000000u;
inline constexpr uint32_t kTriggerActive = 0x40000000u;
// Categories of moving things (the test masks).
// (kTriggerComputerCars and kTriggerPlayerCars: race/race_interfaces.h)
inline constexpr uint32_t kTriggerTraffic = 0x08000000u;
inline constexpr uint32_t kTriggerTrainsFirst = 0x04000000u;
inline constexpr uint32_t kTriggerHelicopters = 0x02000000u;
inline constexpr uint32_t kTriggerTrainsSecond = 0x01000000u;

inline constexpr int32_t kTriggerObstacleCount = 512;
inline constexpr int32_t kTriggerMarkerCount = 32;
inline constexpr int32_t kStopLineCount = 512;
inline constexpr int32_t kTriggerMarkerMax = 15;

// Callback slots.
enum TriggerEvent : int32_t { kTriggerEnter = 0, kTriggerHold = 1, kTriggerLeave = 2 };

struct Trigger {
    float Centre[3] = {};
    float Axes[3][3] = {};  // half axes: inside when every projection coefficient is within -1 ... 1
    uint32_t Flags = 0;
    // The file's 76 bytes and a terminating zero: a name without one in its
    // field stays whole (and is not a valid script name).
    char Name[kTriggerNameSize + 1] = {};
    int32_t Callbacks[3] = {-2, -2, -2};  // OnEnter, OnHold, OnLeave: -2 not looked up, -1 none
    int32_t Group = 0;                    // index of the group's leader (itself for a leader)
    int32_t TrafficId = -1;               // stop-line id of the traffic manager
    // The script fields as read by the finishing step.
    int32_t SceneryGroup = -1;
    uint8_t ObstacleFlags = 0;
    int32_t Marker = -1;
    int32_t StopLine = -1;

    bool InUse() const { return (Flags & kTriggerInUse) != 0; }
    bool Leader(int32_t index) const { return Group == index; }
};

// Obstacle flags of a trigger.
inline constexpr uint8_t kObstacle = 1;
inline constexpr uint8_t kObstacleForTraffic = 2;
inline constexpr uint8_t kObstacleForRaceDrivers = 4;
inline constexpr uint8_t kObstacleDirected = 8;

// A trigger box that blocks traffic or the computer drivers.
class TriggerObstacle final : public MovingObject {
public:
    int32_t Kind() const override { return kMovingTriggerObstacle; }
    Vec3 Position() const override { return centre; }
    Vec3 Velocity() const override { return {}; }
    Mat3 Rotation() const override { return rotation; }
    float Mass() const override { return 50000.0f; }
    MovingBounds Bounds() const override { return bounds; }
    bool FlagA() const override { return forTraffic != 0; }
    bool FlagB() const override { return forRaceDrivers != 0; }
    bool FlagC() const override { return directed != 0; }

    int32_t trigger = -1;
    // The first road segment it blocks: -1 until the entity grid looks it
    // up, -2 when none lies in its box (roads/obstacle_segments.h).
    int32_t segmentIndex = -1;
    Vec3 centre;
    Mat3 rotation;  // an orthonormal basis from the half axes
    MovingBounds bounds;
    uint8_t forTraffic = 0;
    uint8_t forRaceDrivers = 0;
    uint8_t directed = 0;
};

struct TriggerMarker {
    int32_t trigger = -1;
    int32_t marker = 0;
    float value = 0.0f;
};

struct StopLineState {
    int32_t trigger = -1;
    int32_t trafficId = -1;
    uint8_t active = 0;
};

// The trigger records, their grid and the name groups. Owned by the
// TriggerSystem, which adds the records and switches the groups.
class TriggerSet {
public:
    // The obstacle table never grows beyond its 512 slots, so that an
    // obstacle stays where it is while the entity grid holds it.
    TriggerSet() { obstacles.reserve(static_cast<size_t>(kTriggerObstacleCount)); }

    // Grid size; 0 x 0 until the first file or insertion sets it.
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    // Sets the grid when it has none yet. False when a grid of another size
    // exists (the cell lists would not match), the size is empty or has more
    // than kMaxTriggerGridCells cells.
    [[nodiscard]] bool SetGrid(int32_t columns, int32_t rows);

    size_t Count() const { return triggers_.size(); }
    Trigger& At(size_t i) { return triggers_[i]; }
    const Trigger& At(size_t i) const { return triggers_[i]; }
    // Whether a cell holds any trigger.
    bool CellHasTriggers(int32_t column, int32_t row) const;
    // Cell entries of all records together.
    int64_t CellEntries() const { return static_cast<int64_t>(nodes_.size()); }
    // Calls visit(record index) for the entries of every cell of the range
    // (first and last column and row, as CellRange gives), cell by cell in
    // row-major order, each cell's records in the order they were added,
    // until visit returns false. A range of more cells than hold triggers
    // goes through the occupied cells only.
    template <class Visit>
    void ForEachInRange(const int32_t range[4], Visit&& visit) const;
    // The leader of a name, or -1.
    int32_t FindGroup(const char* name) const;

    // The cells the box of these half axes and centre covers (0 without a
    // grid).
    int64_t CellsCovered(const float axes[3][3], const float centre[3]) const;

    // The cell range of a box or a move: first and last column and row,
    // limited to the grid. False when the grid is empty.
    bool CellRange(float minX, float minZ, float maxX, float maxZ, int32_t range[4]) const;

    // Removes every record, the grid and the finishing tables.
    void Clear();

    // Bumped by Clear: script views made before no longer resolve.
    uint32_t generation() const { return generation_; }

    std::vector<TriggerObstacle> obstacles;
    std::vector<TriggerMarker> markers;
    std::vector<StopLineState> stopLines;

private:
    friend class TriggerSystem;
    struct CellNode {
        int32_t trigger;
        int32_t next;  // -1: the cell's last
    };
    bool VisitCell(int64_t cell, auto& visit) const {
        for (int32_t n = heads_[static_cast<size_t>(cell)]; n >= 0; n = nodes_[static_cast<size_t>(n)].next)
            if (!visit(nodes_[static_cast<size_t>(n)].trigger)) return false;
        return true;
    }
    // The occupied cells of the range, in row-major order.
    std::vector<int32_t> OccupiedIn(const int32_t range[4]) const;

    int32_t columns_ = 0;
    int32_t rows_ = 0;
    // A deque: a record stays where it is while later ones are added (a
    // script may add a trigger file while a record is in use).
    std::deque<Trigger> triggers_;
    // Per cell (row x columns + column) the first and last node of its list
    // (-1: none); made with the grid.
    std::vector<int32_t> heads_;
    std::vector<int32_t> tails_;
    std::vector<CellNode> nodes_;
    std::vector<int32_t> occupied_;         // cells with a list, in the order first filled
    std::map<std::string, int32_t> names_;  // valid names to their leader (byte order)
    uint32_t generation_ = 1;
};

template <class Visit>
void TriggerSet::ForEachInRange(const int32_t range[4], Visit&& visit) const {
    const uint64_t cells = uint64_t(range[2] - range[0] + 1) * uint64_t(range[3] - range[1] + 1);
    if (cells <= occupied_.size()) {
        for (int32_t r = range[1]; r <= range[3]; ++r)
            for (int32_t c = range[0]; c <= range[2]; ++c)
                if (!VisitCell(int64_t{r} * columns_ + c, visit)) return;
        return;
    }
    for (const int32_t cell : OccupiedIn(range))
        if (!VisitCell(cell, visit)) return;
}

// A name scripts can reach: not empty, not starting with a digit, only
// letters, digits and '_', shorter than 76 characters.
bool IsValidScriptName(const char* name);

// Reads a trigger file into the trigger set and runs its chunk; with
// finish also the script fields and the stop lines. The grid comes from the
// first file; a later file of another grid size is refused (false, nothing
// added).
[[nodiscard]] bool LoadTriggerFile(TriggerSystem& system, const char* path, bool finish);
// The same from bytes in memory (the fuzz target; path names the chunk).
[[nodiscard]] bool LoadTriggerBytes(TriggerSystem& system, std::span<const uint8_t> bytes, const char* path,
                                    bool finish);

// The finishing steps: the script fields of every trigger, the obstacle,
// marker and stop-line tables, and the scenery groups.
void ReadTriggerScriptFields(TriggerSystem& system);

// Whether the point lies in the box: its projection coefficient on every
// half axis within -1 ... 1. A box with a zero half axis holds nothing.
bool PointInOrientedBox(const float point[3], const Trigger& box);

// The script class "Trigger". Its objects hold the record's index and the
// set's generation: a view made before the set was cleared resolves to
// nothing.
LuaBinding* TriggerClass();
// The record of the Trigger object at the stack index (and its index), or
// null for any other value and for a stale view.
Trigger* ResolveTrigger(lua_State* L, int index, int32_t* recordIndex);
// Pushes a new writable Trigger object of the record; the table at
// extensionIndex (if it is one) becomes its extension table.
bool PushTriggerObject(lua_State* L, int32_t index, int extensionIndex);

}  // namespace bm
