// The replay's recording of the data pack's race: 20 s of the Demo loop
// with the track pilot leave the same rewind ring in every run, and the
// same as the golden hash; the player's rewind plays the recorded frames
// back (the golden trace of every replay frame) and hands the race back in
// exactly the state it had at the end of its last frame.
//
// To rewrite the golden files after an intended change of the race or of
// the records:
//
//   BM_UPDATE_GOLDEN=1 ctest --test-dir build/test -R race_run

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "camera/render_view.h"
#include "control/race_frame.h"
#include "control/race_load.h"
#include "race/replay_state.h"
#include "replay/replay.h"
#include "replay/replay_playback.h"
#include "roads/road_state.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm::race_run {
namespace {

constexpr const char* kGoldenRingHash = BM_GOLDEN_DIR "/demo_pilot_rewind.hash";
constexpr int32_t kRecordedFrames = 500;  // 20 s of race frames

uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The rewind ring's bytes, with the loose-object ring and the frame count,
// at the end of the run's last frame.
class RingHash final : public RaceRunObserver {
public:
    void AfterFrame(int32_t frame) override {
        if (frame != kRecordedFrames - 1) return;
        const ReplayRings& rings = CurrentReplay().Rings;
        uint64_t h = 14695981039346656037ull;
        h = Fnv1a(h, rings.Main.Bytes.data(), rings.Main.Bytes.size());
        h = Fnv1a(h, rings.Main.Stored.data(), rings.Main.Stored.size());
        h = Fnv1a(h, rings.Pylo.Bytes.data(), rings.Pylo.Bytes.size());
        char text[64];
        std::snprintf(text, sizeof text, "%016" PRIx64 " %d %d\n", h, rings.Recorded, rings.Main.FrameSize);
        hashes.push_back(text);
        auto decoded = std::make_unique<ReplaySnapshot>();
        ReplayRings& live = CurrentReplay().Rings;
        if (!DecodeMainFrame(live, *decoded, live.Recorded - 1)) return;
        const Car& car = Cars()[0];
        float d2 = 0.0f;
        for (int i = 0; i < 3; ++i)
            d2 += (decoded->Cars[0].Position[i] - car.Pos[i]) * (decoded->Cars[0].Position[i] - car.Pos[i]);
        lastFrameDistance = std::sqrt(d2);
    }
    std::vector<std::string> hashes;
    float lastFrameDistance = 1e9f;
};

// The pilot driving the pack race at 20 m/s on seed 11 in a copy of the pack.
RaceRunOptions PilotRun(const test::TempDir& dir, int32_t frames) {
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.pilot = true;
    options.pilotSpeed = 20.0f;
    options.frames = frames;
    options.seed = 11;
    return options;
}

std::string ReadHashFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReplayRecording, ThePackRaceRecordsTheSameRingEveryRun) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceRunOptions options = PilotRun(dir, kRecordedFrames);
    options.noTrace = true;
    RingHash hash;
    options.observer = &hash;
    for (int run = 0; run < 2; ++run) {
        const RaceRunResult result = RunHeadlessRace(options);
        ASSERT_TRUE(result.loaded) << result.error;
    }
    ASSERT_EQ(hash.hashes.size(), 2u);
    EXPECT_EQ(hash.hashes[0], hash.hashes[1]);
    // 19.98 s of race clock (two start frames of 0.03 s) on the grid of 25
    // frames per second.
    EXPECT_NE(hash.hashes[0].find(" 500 "), std::string::npos) << hash.hashes[0];
    // The newest frame shows the car where it was sampled, less than one
    // grid step of driving away.
    EXPECT_LT(hash.lastFrameDistance, 20.0f * 10.0f * 0.04f);
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGoldenRingHash, std::ios::binary) << hash.hashes[0];
        GTEST_SKIP() << "golden hash rewritten";
    }
    EXPECT_EQ(hash.hashes[0], ReadHashFile(kGoldenRingHash));
}

constexpr const char* kGoldenRewind = BM_GOLDEN_DIR "/demo_pilot_rewind.trace";
constexpr int32_t kRewindFrame = 400;
constexpr int32_t kRewindRunFrames = 720;

template <typename T>
void HashBytes(uint64_t& h, const T& value) {
    h = Fnv1a(h, reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

// Everything of the cars, their track positions, the trailers and the race
// view that a replay frame writes, and more: the cars' motion, control,
// drivetrain and light records, their flags, wheel records and body parts.
uint64_t LiveStateHash() {
    uint64_t h = 14695981039346656037ull;
    const CarArray& cars = Cars();
    for (int32_t i = 0; i < cars.NumCars; ++i) {
        const Car& car = cars[i];
        HashBytes(h, static_cast<const CarMotion&>(car));
        HashBytes(h, static_cast<const CarControl&>(car));
        HashBytes(h, static_cast<const CarDrivetrain&>(car));
        HashBytes(h, static_cast<const CarLightState&>(car));
        HashBytes(h, car.Flags);
        for (const Wheel& wheel : car.Wheels) {
            HashBytes(h, wheel.worldOrientation);
            HashBytes(h, wheel.onGround);
            HashBytes(h, wheel.length);
            HashBytes(h, wheel.spinAngle);
        }
        HashBytes(h, car.BodyParts.Pose);
        HashBytes(h, car.BodyParts.Nodes);
        HashBytes(h, Roads().cars[static_cast<size_t>(i)].trackPosition);
    }
    for (const Trailer& trailer : Trailers().Trailers) {
        if (trailer.Free != 0) continue;
        HashBytes(h, trailer.Body.position);
        HashBytes(h, trailer.Body.rotation);
        HashBytes(h, trailer.Body.orientation);
    }
    HashBytes(h, RaceViews[0].position);
    HashBytes(h, RaceViews[0].orientation);
    HashBytes(h, RaceViews[0].projectionDistance);
    return h;
}

void TraceFloats(std::string& out, const float* v, int n) {
    char text[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, " %a", static_cast<double>(v[i]));
        out += text;
    }
}

// The rewind as it plays: one trace line per replay frame, the state at
// the end of the last race frame and right after the return, and the
// recorder's frames to compare the played ones with.
class RewindWatch final : public RaceRunObserver {
public:
    void AfterFrame(int32_t frame) override {
        const bool playing = CurrentReplayState().ReplayPlaying != 0;
        const ReplayPlayState& play = CurrentPlayState();
        if (CurrentRaceFrame().ReplayRanLast == 0) {
            // A race frame before the rewind (the one that asked for it
            // included).
            if (returned) return;
            lastRaceState = LiveStateHash();
            liveSegment = Roads().cars[0].trackPosition.segment;
            const Replay& replay = CurrentReplay();
            if (replay.Recorder.FrameRecorded && replay.Rings.Recorded > 0)
                recordedPositions[replay.Rings.Recorded - 1] =
                    replay.Recorder.Interpolated->Cars[0].Position[0];
            return;
        }
        ++replayFrames;
        if (replayFrames == 1) firstEntrySegment = CurrentReplay().Director.EntrySegment;
        if (!playing) {
            returned = true;
            stateAfterReturn = LiveStateHash();
            return;
        }
        char head[64];
        std::snprintf(head, sizeof head, "%d %a", frame,
                      static_cast<double>(CurrentReplayState().ReplayTime));
        trace += head;
        const Car& car = Cars()[0];
        TraceFloats(trace, car.Pos, 3);
        TraceFloats(trace, car.Rot, 9);
        TraceFloats(trace, car.WheelAngle, 4);
        TraceFloats(trace, car.SuspensionTravel, 4);
        TraceFloats(trace, &car.SteerActual, 1);
        TraceFloats(trace, RaceViews[0].position, 3);
        TraceFloats(trace, RaceViews[0].orientation, 9);
        trace += "\n";
        const float dx = RaceViews[0].position[0] - car.Pos[0];
        const float dy = RaceViews[0].position[1] - car.Pos[1];
        const float dz = RaceViews[0].position[2] - car.Pos[2];
        farthestView = std::max(farthestView, std::sqrt(dx * dx + dy * dy + dz * dz));
        // A play position on a recorded frame shows that frame's sample.
        const auto recorded = recordedPositions.find(play.FrameNumber);
        if (play.Fraction == 0.0f && recorded != recordedPositions.end()) {
            ++framesOnTheGrid;
            EXPECT_EQ(car.Pos[0], recorded->second) << play.FrameNumber;
        }
    }
    std::string trace;
    int32_t replayFrames = 0;
    int32_t liveSegment = -1;        // the car's track segment in the last race frame
    int32_t firstEntrySegment = -2;  // the replay cameras' entry segment after the first frame
    int32_t framesOnTheGrid = 0;
    float farthestView = 0.0f;  // the view's greatest distance from the car while playing
    bool returned = false;
    uint64_t lastRaceState = 0;
    uint64_t stateAfterReturn = 1;
    std::map<int32_t, float> recordedPositions;
};

TEST(ReplayRecording, ThePlayersRewindPlaysBackAndHandsTheRaceBackAsItWas) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceRunOptions options = PilotRun(dir, kRewindRunFrames);
    options.traceEvery = 10;
    options.rewindFrame = kRewindFrame;
    std::string traces[2];
    std::string raceTraces[2];
    for (int run = 0; run < 2; ++run) {
        RewindWatch watch;
        options.observer = &watch;
        const RaceRunResult result = RunHeadlessRace(options);
        ASSERT_TRUE(result.loaded) << result.error;
        // The default 10 s back, played at speed 1 to the end and its
        // closing 0.75 s once more.
        EXPECT_GT(watch.replayFrames, 250) << run;
        EXPECT_TRUE(watch.returned) << run;
        EXPECT_GT(watch.framesOnTheGrid, 0) << run;
        // The orbit camera keeps the race camera's place behind the car as
        // the car jumps back to the play position (the race camera stood
        // about 8 m behind it), instead of watching from where the race left it.
        EXPECT_LT(watch.farthestView, 150.0f) << run;
        // The trackside cameras start from the segment the car was on when
        // the rewind began, not the one it is played back on.
        EXPECT_EQ(watch.firstEntrySegment, watch.liveSegment) << run;
        EXPECT_EQ(watch.stateAfterReturn, watch.lastRaceState) << run;
        traces[run] = watch.trace;
        raceTraces[run] = result.trace;
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(raceTraces[0], raceTraces[1]);
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGoldenRewind, std::ios::binary) << traces[0];
        GTEST_SKIP() << "golden rewind trace rewritten";
    }
    EXPECT_EQ(traces[0], ReadHashFile(kGoldenRewind));
}

}  // namespace
}  // namespace bm::race_run
