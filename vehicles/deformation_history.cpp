// The deformation history: dent snapshots, their budget, the reset of the
// mesh and the replay's restore.
#include "vehicles/deformation_history.h"

#include <algorithm>
#include <new>
#include <utility>

#include "race/replay_state.h"
#include "vehicles/body_parts.h"
#include "world/model_table.h"

namespace bm {
namespace {

// The serial shown while the mesh is a dent the history did not record.
constexpr uint64_t kLiveMesh = ~uint64_t{0};

uint64_t NextSnapshotSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// The whole mesh goes to the vertex buffer before the next draw.
void MarkAllVertices(Model& mesh) {
    if (mesh.vertices.empty()) return;
    mesh.dentFirstVertex = 0;
    mesh.dentLastVertex = static_cast<int32_t>(mesh.vertices.size()) - 1;
}

void CopyMeshInto(const Model& mesh, std::vector<RestVertex>& vertices, std::vector<DentDummySample>& dummies,
                  std::vector<float>& scrapes) {
    scrapes = mesh.scrapes;
    vertices.resize(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        std::copy(std::begin(mesh.vertices[i].position), std::end(mesh.vertices[i].position),
                  vertices[i].position);
        std::copy(std::begin(mesh.vertices[i].normal), std::end(mesh.vertices[i].normal), vertices[i].normal);
    }
    dummies.resize(mesh.dummies.size());
    for (size_t i = 0; i < mesh.dummies.size(); ++i) {
        const DummyNode& d = mesh.dummies[i];
        dummies[i].Position[0] = d.transform[12];
        dummies[i].Position[1] = d.transform[13];
        dummies[i].Position[2] = d.transform[14];
        dummies[i].Visible = (d.value & kDummyHidden) == 0 ? 1 : 0;
    }
}

// A copy of another size than the mesh (the model changed) is not applied.
void CopyMeshFrom(Model& mesh, const std::vector<RestVertex>& vertices,
                  const std::vector<DentDummySample>& dummies, const std::vector<float>& scrapes) {
    if (scrapes.size() == mesh.scrapes.size()) {
        mesh.scrapes = scrapes;
        MarkAllVertices(mesh);
    }
    if (vertices.size() == mesh.vertices.size()) {
        for (size_t i = 0; i < vertices.size(); ++i) {
            std::copy(std::begin(vertices[i].position), std::end(vertices[i].position),
                      mesh.vertices[i].position);
            std::copy(std::begin(vertices[i].normal), std::end(vertices[i].normal), mesh.vertices[i].normal);
        }
        MarkAllVertices(mesh);
    }
    if (!dummies.empty() && dummies.size() == mesh.dummies.size()) {
        for (size_t i = 0; i < dummies.size(); ++i) {
            DummyNode& d = mesh.dummies[i];
            d.transform[12] = dummies[i].Position[0];
            d.transform[13] = dummies[i].Position[1];
            d.transform[14] = dummies[i].Position[2];
            if (dummies[i].Visible != 0)
                d.value = static_cast<uint16_t>(d.value & ~kDummyHidden);
            else
                d.value |= kDummyHidden;
        }
    }
}

// The undamaged mesh: vertices from the rest copy (when the mesh was dented
// and the copy exists), no dirt, every dummy at its rest position and shown.
void ResetMesh(Model& mesh) {
    if (mesh.deformed && mesh.restCopy.size() == mesh.vertices.size()) {
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            std::copy(std::begin(mesh.restCopy[i].position), std::end(mesh.restCopy[i].position),
                      mesh.vertices[i].position);
            std::copy(std::begin(mesh.restCopy[i].normal), std::end(mesh.restCopy[i].normal),
                      mesh.vertices[i].normal);
        }
        MarkAllVertices(mesh);
    } else if (mesh.deformed) {
        return;
    }
    if (mesh.scraped) {
        std::fill(mesh.scrapes.begin(), mesh.scrapes.end(), 0.0f);
        mesh.scraped = false;
        MarkAllVertices(mesh);
    }
    mesh.dirtLevel = 0.0f;
    mesh.scorch = 0.0f;
    for (DummyNode& d : mesh.dummies) {
        d.transform[12] = d.worldPosition[0];
        d.transform[13] = d.worldPosition[1];
        d.transform[14] = d.worldPosition[2];
        d.value = static_cast<uint16_t>(d.value & ~kDummyHidden);
    }
}

int64_t SnapshotBytes(size_t vertices, size_t dummies, size_t scrapes) {
    return static_cast<int64_t>(sizeof(DeformationSnapshot) + vertices * sizeof(RestVertex) +
                                dummies * sizeof(DentDummySample) + scrapes * sizeof(float));
}

// Stores the mesh (null: an undamaged marker) as the snapshot of the time,
// in place of the newest one or after it, when the budget has room; it
// becomes the snapshot shown. False when there is no room or no memory.
bool StoreSnapshot(DeformationHistory& h, float time, const Model* mesh, bool replaceNewest) {
    const int64_t bytes =
        mesh != nullptr ? SnapshotBytes(mesh->vertices.size(), mesh->dummies.size(), mesh->scrapes.size())
                        : SnapshotBytes(0, 0, 0);
    const int64_t more = replaceNewest ? bytes - h.Snapshots.back().Bytes : bytes;
    if (h.Budget == nullptr || h.Budget->Held + more > h.Budget->Limit) return false;
    try {
        DeformationSnapshot snapshot;
        snapshot.Time = time;
        snapshot.Serial = NextSnapshotSerial();
        snapshot.Marker = mesh == nullptr;
        snapshot.Bytes = bytes;
        if (mesh != nullptr) CopyMeshInto(*mesh, snapshot.Vertices, snapshot.Dummies, snapshot.Scrapes);
        if (replaceNewest)
            h.Snapshots.back() = std::move(snapshot);
        else
            h.Snapshots.push_back(std::move(snapshot));
    } catch (const std::bad_alloc&) {
        return false;
    }
    h.Budget->Held += more;
    h.CurrentSerial = h.Snapshots.back().Serial;
    h.Unrecorded = false;
    return true;
}

}  // namespace

DentSnapshotBudget& RaceDentSnapshots() {
    static DentSnapshotBudget budget;
    return budget;
}

ReplayMoment ReplayMomentOf(const ReplayState& state) {
    ReplayMoment moment;
    moment.Playback = state.ReplayPlaying != 0;
    moment.Recording = state.ReplayRecording != 0 && !moment.Playback;
    moment.Time = state.RaceClock;
    return moment;
}

DeformationHistory::DeformationHistory(DeformationHistory&& other) noexcept {
    *this = std::move(other);
}

DeformationHistory& DeformationHistory::operator=(DeformationHistory&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    SparkTime = other.SparkTime;
    DeformationFactor = other.DeformationFactor;
    StrengthFactor = other.StrengthFactor;
    ModelIndex = other.ModelIndex;
    BodyParts = other.BodyParts;
    Body = other.Body;
    RearAxleZ = other.RearAxleZ;
    FrontAxleZ = other.FrontAxleZ;
    Budget = other.Budget;
    Snapshots = std::move(other.Snapshots);
    CurrentSerial = other.CurrentSerial;
    Unrecorded = other.Unrecorded;
    other.Snapshots.clear();
    other.CurrentSerial = 0;
    other.Unrecorded = false;
    return *this;
}

void DeformationHistory::Clear() {
    if (Budget != nullptr) {
        for (const DeformationSnapshot& s : Snapshots)
            Budget->Held -= s.Bytes;
    }
    Snapshots.clear();
    CurrentSerial = 0;
    Unrecorded = false;
}

void DeformationHistory::DropOlderThan(float t) {
    while (Snapshots.size() >= 2 && Snapshots[1].Time <= t) {
        if (Budget != nullptr) Budget->Held -= Snapshots.front().Bytes;
        Snapshots.pop_front();
    }
}

void DeformationHistory::Reset(bool clearHistory, const ReplayMoment& moment) {
    // 1.
    Model* mesh = ModelAt(ModelIndex);
    if (ModelIndex < 0 || mesh == nullptr) return;
    // 2. to 4.
    ResetMesh(*mesh);
    // The mesh shows no snapshot now (a marker below makes itself the one
    // shown), so the next restore of a dented time writes the mesh again.
    CurrentSerial = 0;
    // 5.
    if (clearHistory) {
        Clear();
        return;
    }
    // 6. An undamaged marker after the newest dented snapshot.
    if (moment.Playback || Snapshots.empty() || Snapshots.back().Marker) return;
    StoreSnapshot(*this, moment.Time, nullptr, false);
}

void DeformationHistory::RestoreAt(float t) {
    // 1. The newest snapshot at or before t.
    const DeformationSnapshot* s = nullptr;
    for (auto it = Snapshots.rbegin(); it != Snapshots.rend(); ++it) {
        if (it->Time <= t) {
            s = &*it;
            break;
        }
    }
    // 2.
    const uint64_t serial = s != nullptr ? s->Serial : 0;
    if (serial == CurrentSerial) return;
    CurrentSerial = serial;
    Model* mesh = ModelAt(ModelIndex);
    if (ModelIndex < 0 || mesh == nullptr) return;
    // 3. The undamaged mesh (no marker is appended here).
    if (s == nullptr || s->Marker) {
        ResetMesh(*mesh);
        return;
    }
    // 4. and 5.
    CopyMeshFrom(*mesh, s->Vertices, s->Dummies, s->Scrapes);
}

void DeformationHistory::RecordDent(const ReplayMoment& moment) {
    Model* mesh = ModelAt(ModelIndex);
    if (mesh == nullptr) return;
    // Until a snapshot takes it, the dented mesh is none of the recorded
    // states.
    Unrecorded = true;
    CurrentSerial = kLiveMesh;
    if (!moment.Recording) return;
    const bool sameStamp = !Snapshots.empty() && !(Snapshots.back().Time < moment.Time);
    // The newest snapshot of this time stamp takes the mesh again.
    if (sameStamp && !Snapshots.back().Marker && Snapshots.back().Vertices.size() == mesh->vertices.size() &&
        Snapshots.back().Dummies.size() == mesh->dummies.size() &&
        Snapshots.back().Scrapes.size() == mesh->scrapes.size()) {
        CopyMeshInto(*mesh, Snapshots.back().Vertices, Snapshots.back().Dummies, Snapshots.back().Scrapes);
        CurrentSerial = Snapshots.back().Serial;
        Unrecorded = false;
        return;
    }
    // Otherwise a new snapshot (or the marker of this time stamp filled in),
    // when the budget has room.
    const bool fillMarker = sameStamp && Snapshots.back().Marker;
    if (sameStamp && !fillMarker) return;
    StoreSnapshot(*this, moment.Time, mesh, fillMarker);
}

void KeepDentMesh(const DeformationHistory& history, DentMeshCopy& out) {
    out.Kept = false;
    const Model* mesh = ModelAt(history.ModelIndex);
    if (!history.Unrecorded || mesh == nullptr) return;
    CopyMeshInto(*mesh, out.Vertices, out.Dummies, out.Scrapes);
    out.Kept = true;
}

void PutBackDentMesh(DeformationHistory& history, const DentMeshCopy& kept) {
    Model* mesh = ModelAt(history.ModelIndex);
    if (!kept.Kept || mesh == nullptr) return;
    CopyMeshFrom(*mesh, kept.Vertices, kept.Dummies, kept.Scrapes);
    // The shown state is none of the snapshots nor the undamaged mesh.
    history.CurrentSerial = kLiveMesh;
}

}  // namespace bm
