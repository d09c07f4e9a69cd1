#pragma once
// The deformation state of a deformable vehicle (car, trailer) and the
// time-stamped copies of its dented body mesh that let rewind and replay
// show the dents of the time they play.
//
// While the replay records, every crash that dents the mesh stores the
// whole mesh (positions, normals, scrapes, dummies) as a snapshot stamped with the
// replay clock; at most one snapshot per time stamp. The snapshots of all
// vehicles of a race share one fixed memory budget (the "DentMemory"
// setting): a dent that finds the budget spent stays on the mesh but is not
// recorded. The recorder drops the snapshots that fell out of the rewind
// window; the replay shows the newest snapshot at or before the time it
// plays (RestoreAt).
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <vector>

#include "world/model_records.h"

namespace bm {

class RigidBody;
struct BodyPartSet;
struct ReplayState;

// The bytes of dent snapshots the vehicles of a race may hold together.
struct DentSnapshotBudget {
    int64_t Limit = 0;  // bytes
    int64_t Held = 0;   // bytes of the snapshots alive
};

// The race's budget: the histories of the race's cars and trailers draw on
// it (its Limit is set at the race load).
DentSnapshotBudget& RaceDentSnapshots();

// A dummy as a snapshot keeps it.
struct DentDummySample {
    float Position[3] = {};
    uint8_t Visible = 1;
};

// The mesh at one replay time. Without vertices it is an undamaged marker:
// from its time on the mesh was whole (a repair).
struct DeformationSnapshot {
    float Time = 0.0f;
    uint64_t Serial = 0;  // unique within the process, never 0
    bool Marker = false;  // an undamaged marker
    std::vector<RestVertex> Vertices;
    std::vector<DentDummySample> Dummies;  // empty when the model has none
    std::vector<float> Scrapes;            // per vertex; empty without a scrape buffer
    int64_t Bytes = 0;                     // what it takes of the budget
};

// The replay around a dent or a reset.
struct ReplayMoment {
    bool Recording = false;  // the replay records (snapshots are stored)
    bool Playback = false;   // a replay is being played back
    float Time = 0.0f;       // the replay clock (seconds)
};

// The replay moment of the replay's clocks and modes: it records while it
// records and no replay plays back; its time is the recorder's clock.
ReplayMoment ReplayMomentOf(const ReplayState& state);

struct DeformationHistory {
    DeformationHistory() = default;
    ~DeformationHistory() { Clear(); }
    DeformationHistory(const DeformationHistory&) = delete;
    DeformationHistory& operator=(const DeformationHistory&) = delete;
    // A moved history takes the snapshots (and their budget) along; the
    // target's own are freed first.
    DeformationHistory(DeformationHistory&& other) noexcept;
    DeformationHistory& operator=(DeformationHistory&& other) noexcept;

    float SparkTime = 0.0f;          // race time up to which sparks have been emitted
    float DeformationFactor = 0.0f;  // how easily the vehicle deforms
    float StrengthFactor = 2.0f;     // crash strength per unit of impact speed
    int32_t ModelIndex = -1;         // the body model, -1 none
    BodyPartSet* BodyParts = nullptr;
    RigidBody* Body = nullptr;
    float RearAxleZ = 0.0f;  // model z of the rear and front axles
    float FrontAxleZ = 0.0f;
    // The budget the snapshots draw on; null: nothing is recorded.
    DentSnapshotBudget* Budget = nullptr;

    // Oldest first.
    std::deque<DeformationSnapshot> Snapshots;
    // The serial of the snapshot the mesh shows (0: the undamaged mesh). A
    // dropped snapshot's serial matches nothing in the list any more, so the
    // next RestoreAt shows its time anew.
    uint64_t CurrentSerial = 0;
    // A dent since the newest snapshot was not recorded (budget spent or no
    // memory): the newest snapshot is not the live mesh.
    bool Unrecorded = false;

    // Frees every snapshot.
    void Clear();
    // Frees the old end of the list but keeps the newest snapshot at or
    // before t, so the start of the rewind window can still be shown.
    void DropOlderThan(float t);
    // The mesh back to its undamaged state (vertices from the rest copy, the
    // dirt level, scrapes and scorch 0, the dummies at their rest positions and shown); with
    // clearHistory the snapshots are freed, otherwise (not during playback,
    // after a dented snapshot) an undamaged marker is appended at the
    // moment's time.
    void Reset(bool clearHistory, const ReplayMoment& moment);
    // The mesh as the newest snapshot at or before t holds it (the undamaged
    // mesh before the first one or from a marker on); nothing changes when
    // that snapshot is shown already. Never edits the list.
    void RestoreAt(float t);
    // After a dent: stores the mesh as the snapshot of the moment's time
    // (overwriting a newest one of the same time), when the moment records
    // and the budget has room; otherwise the mesh counts as unrecorded.
    void RecordDent(const ReplayMoment& moment);
};

// The mesh and dummies of a vehicle as they are, outside the history (the
// replay keeps them while it plays when the history lacks the live mesh).
struct DentMeshCopy {
    bool Kept = false;
    std::vector<RestVertex> Vertices;
    std::vector<DentDummySample> Dummies;
    std::vector<float> Scrapes;
};
void KeepDentMesh(const DeformationHistory& history, DentMeshCopy& out);
void PutBackDentMesh(DeformationHistory& history, const DentMeshCopy& kept);

}  // namespace bm
