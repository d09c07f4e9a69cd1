#pragma once
// The replay of the running race: the recorder that samples the race once
// per rendered frame and turns the samples into frames at exactly 25 per
// second, the rings that hold them, and the race clock it keeps.
//
// One Replay record belongs to the race (race control keeps it). SetupRewindBuffer
// sizes it at the race load; RecordFrame runs once per race frame near its
// end, after the drawing and the race sound.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "effects/effect_recorder.h"
#include "replay/replay_blend.h"
#include "replay/replay_camera.h"
#include "replay/replay_cars.h"
#include "replay/replay_rings.h"

namespace bm {

struct BodyPartSet;
struct LoosePropPool;
struct RenderView;
struct ReplayState;
struct RoadState;
struct StuntCameraSequence;
struct TrafficRecord;
struct TrailerTables;
struct TrainTable;
struct HeliTable;

// The live records the recorder samples (and whose dent histories it trims
// to the rewind window); a null record (or no cars) counts as empty.
struct ReplaySources {
    std::optional<ReplayCars> Cars;
    const RoadState* Roads = nullptr;  // the cars' track positions
    TrailerTables* Trailers = nullptr;
    const LoosePropPool* LooseProps = nullptr;
    const RenderView* View = nullptr;  // the view just drawn
    LoosePropRestPoses* RestPoses = nullptr;
    const StuntCameraSequence* Stunt = nullptr;  // the race's camera sequence; null: none flies
    const TrainTable* Trains = nullptr;          // the cars' axle parameters; null: none
    const HeliTable* Helis = nullptr;            // the flights' parameters; null: none
    const TrafficRecord* Traffic = nullptr;      // the traffic cars (the loaded ones); null: none
};

struct ReplayRecorder {
    bool Enabled = false;
    bool FrameRecorded = false;  // the last run recorded at least one frame
    float LastFrameTime = 0.0f;  // (frames recorded - 1) x 0.04
    // The samples of the last two race frames (previous, current) with
    // their clock times, and the frame made from them.
    std::unique_ptr<ReplaySnapshot> Snapshots[2];
    float SnapshotTimes[2] = {};
    int32_t CurrentSnapshot = 0;
    std::unique_ptr<ReplaySnapshot> Interpolated;
    std::unique_ptr<LoosePropFrame> Props[2];
    std::unique_ptr<LoosePropFrame> InterpolatedProps;
};

struct Replay;

// The clouds and skid marks the effects hand over while the race records:
// each cloud spawn goes into the cloud ring; skid marks are counted (the
// in-race playback keeps the live skid-mark ring).
class ReplayEffects final : public EffectRecorder {
public:
    explicit ReplayEffects(Replay& replay) : replay_(replay) {}
    void RecordCloud(const Cloud& cloud) override;
    void RecordSkid(const SkidMark& mark, float storedTime, float startTime) override;

private:
    Replay& replay_;
};

struct Replay {
    Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;
    ReplayRings Rings;
    ReplayRecorder Recorder;
    ReplayEffects Effects{*this};
    ReplayDirector Director;  // kept across replays
    // The race's replay clocks SetupRewindBuffer was handed: while a replay
    // plays no effect is recorded. Null: none plays.
    const ReplayState* Clock = nullptr;
};

// The most memory the rings of one race may take.
inline constexpr size_t kReplayMaxRingBytes = size_t{1} << 30;

// Sizes the rings for the vehicles of the race (each vehicle's replayed
// parts listed) and seconds of rewind (at least 1), resets the recorder and
// its clock (which the replay keeps), hands the effects' records to it and
// turns recording on. When the rings' memory (at most
// maxBytes) cannot be had, recording stays off for the race and the log
// says so; nothing is recorded or played back then.
void SetupRewindBuffer(Replay& replay, ReplayState& clock, const ReplaySources& sources, int32_t seconds,
                       size_t maxBytes = kReplayMaxRingBytes);

// The shape of the race's records from the live vehicles (the parts as
// listed at the set-up; trailers as they are in use now).
ReplayLayout SampleLayout(const ReplaySources& sources, const ReplayLayout* listed);

// One race frame's recording: advances the race clock by the frame time
// (not while a replay plays), drops history older than the rewind window
// (effects, sound events, the vehicles' dent snapshots) and records every 25 Hz frame that fell into the
// frame.
void RecordFrame(Replay& replay, ReplayState& clock, float frameTime, const ReplaySources& sources);

// The body parts a replay carries, in node order: hinged, ball-jointed and
// cargo nodes, at most most (and kReplayMaxParts); their node indices go
// into nodes when it is not null. Returns their count.
int32_t ListedPartNodes(const BodyPartSet& set, int32_t most, int32_t* nodes);

// Fills a snapshot and a loose-object set from the live records.
void SampleVehicles(const ReplaySources& sources, const ReplayLayout& layout, ReplaySnapshot& out);
void SampleLooseProps(const ReplaySources& sources, LoosePropFrame& out);

}  // namespace bm
