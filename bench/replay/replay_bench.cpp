// The replay's costs against their floors, in one run:
// - recording one frame of a full world (16 cars, 250 traffic cars, 64
//   trailers, 64 trains, 64 helicopters, 128 loose objects, 32 parts per
//   vehicle): the recorder's blend of its two samples and EncodeFrame,
//   against copying the same snapshot's bytes;
// - ApplyFrame of 16 cars at play speeds 1, 5 and -5 (a new frame each
//   call), against DecodeMainFrame of one frame alone;
// - DecodePyloFrame of the frame farthest from its key block (one loose
//   object moving, the other slots known only from the key block), against
//   decoding a key block's frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "race/action_replay.h"
#include "race/replay_state.h"
#include "replay/replay.h"
#include "replay/replay_blend.h"
#include "replay/replay_playback.h"
#include "replay/replay_rings.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr int32_t kCapacity = 500;  // 20 s
constexpr int32_t kParts = 32;

ReplayLayout FullLayout() {
    ReplayLayout layout;
    layout.CarCount = kReplayCars;
    for (ReplayVehicleShape& car : layout.Cars)
        car = {4, {-0.3f, 0.3f}, kParts};
    layout.TrafficCount = kReplayTrafficCars;
    layout.TrafficTypeCount = 8;
    for (ReplayVehicleShape& traffic : layout.Traffic)
        traffic = {4, {-0.3f, 0.3f}, kParts};
    for (ReplayTrailerShape& trailer : layout.Trailers) {
        trailer.InUse = true;
        trailer.WheelCount = 4;
        for (ReplayWheelRange& range : trailer.Suspension)
            range = {-0.3f, 0.3f};
        trailer.PartCount = kParts;
    }
    layout.TrainCount = kReplayTrains;
    layout.HelicopterCount = kReplayHelicopters;
    return layout;
}

// A turn about the vertical axis, rows.
void Turn(float a, float out[9]) {
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float r[9] = {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
    std::memcpy(out, r, sizeof r);
}

void FillVehicle(ReplayVehicleSample& v, float x, float t) {
    v.Position[0] = x + 30.0f * t;
    v.Position[1] = 2.0f;
    v.Position[2] = 0.5f * x;
    Turn(0.01f * x + t, v.Rotation);
    v.Throttle = 0.7f;
    v.Steering = 0.1f;
    v.EngineSpeed = 4000.0f;
    for (int32_t k = 0; k < 4; ++k) {
        v.Wheels[k].Suspension = 0.1f;
        v.Wheels[k].Angle = std::fmod(10.0f * t + static_cast<float>(k), 6.0f);
        v.Wheels[k].Quat[1] = std::sin(0.5f * t);
        v.Wheels[k].Quat[3] = std::cos(0.5f * t);
    }
    v.PartCount = kParts;
    for (int32_t p = 0; p < kParts; ++p)
        v.Parts[p].Deflection[0] = 0.01f * static_cast<float>(p);
}

void FillSnapshot(ReplaySnapshot& s, float t) {
    for (int32_t i = 0; i < kReplayCars; ++i)
        FillVehicle(s.Cars[i], 10.0f * static_cast<float>(i), t);
    for (int32_t i = 0; i < kReplayTrafficCars; ++i)
        FillVehicle(s.Traffic[i], 7.0f * static_cast<float>(i), t);
    for (int32_t i = 0; i < kReplayTrailers; ++i) {
        ReplayTrailerSample& trailer = s.Trailers[i];
        trailer.Position[0] = 5.0f * static_cast<float>(i) + 20.0f * t;
        Turn(t, trailer.Rotation);
        trailer.PartCount = kParts;
    }
    for (int32_t i = 0; i < kReplayTrains; ++i)
        s.Trains[i].Track[0] = t;
    for (int32_t i = 0; i < kReplayHelicopters; ++i)
        s.Helicopters[i].Track = t;
}

void FillProps(LoosePropFrame& props, float t, int32_t used) {
    for (int32_t i = 0; i < kReplayLooseProps; ++i) {
        LoosePropSample& p = props.Props[i];
        p = LoosePropSample{};
        if (i >= used) continue;
        p.State = 1;
        p.Object = i;
        p.Position[0] = static_cast<float>(i) + t;
    }
}

struct Recording {
    std::unique_ptr<Replay> replay = std::make_unique<Replay>();
    std::unique_ptr<ReplaySnapshot> previous = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<ReplaySnapshot> current = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<ReplaySnapshot> blended = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<LoosePropFrame> props = std::make_unique<LoosePropFrame>();

    explicit Recording(int32_t usedProps) {
        if (!SetupReplayRings(replay->Rings, FullLayout(), kCapacity, kReplayMaxRingBytes)) std::abort();
        FillSnapshot(*previous, 0.0f);
        FillSnapshot(*current, 0.04f);
        FillProps(*props, 0.0f, usedProps);
    }
    // Records frames up to count (the rings wrap; the frame count never
    // reaches the recorder's limit in a benchmark's run).
    void Record(int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            EncodeFrame(replay->Rings, *current, *props);
    }
};

void BM_RecordFullFrame(benchmark::State& state) {
    Recording r(kReplayLooseProps);
    const ReplayLayout& layout = r.replay->Rings.Layout;
    for (auto _ : state) {
        if (r.replay->Rings.Recorded >= kReplayMaxFrames - 1) {
            state.PauseTiming();
            if (!SetupReplayRings(r.replay->Rings, FullLayout(), kCapacity, kReplayMaxRingBytes))
                std::abort();
            state.ResumeTiming();
        }
        InterpolateSnapshot(*r.previous, *r.current, *r.blended, 0.5f, false, kReplayFrameTime, layout);
        EncodeFrame(r.replay->Rings, *r.blended, *r.props);
        benchmark::ClobberMemory();
    }
    state.counters["frame_bytes"] = static_cast<double>(r.replay->Rings.Main.FrameSize);
}
BENCHMARK(BM_RecordFullFrame);

// Its two parts apart: the blend and the encoding.
void BM_RecordBlendOnly(benchmark::State& state) {
    Recording r(kReplayLooseProps);
    const ReplayLayout& layout = r.replay->Rings.Layout;
    for (auto _ : state) {
        InterpolateSnapshot(*r.previous, *r.current, *r.blended, 0.5f, false, kReplayFrameTime, layout);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecordBlendOnly);

void BM_RecordEncodeOnly(benchmark::State& state) {
    Recording r(kReplayLooseProps);
    for (auto _ : state) {
        if (r.replay->Rings.Recorded >= kReplayMaxFrames - 1) {
            state.PauseTiming();
            if (!SetupReplayRings(r.replay->Rings, FullLayout(), kCapacity, kReplayMaxRingBytes))
                std::abort();
            state.ResumeTiming();
        }
        EncodeFrame(r.replay->Rings, *r.current, *r.props);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecordEncodeOnly);

// The floor: the same snapshot's bytes copied once.
void BM_CopySnapshotBytes(benchmark::State& state) {
    Recording r(kReplayLooseProps);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(r.blended.get()), r.current.get(), sizeof(ReplaySnapshot));
        benchmark::ClobberMemory();
    }
    state.counters["snapshot_bytes"] = static_cast<double>(sizeof(ReplaySnapshot));
}
BENCHMARK(BM_CopySnapshotBytes);

// ApplyFrame over 16 cars at a play speed (x 0.1: 1, 5, -5), one rendered
// frame of 0.04 s a call, the position bouncing inside the ring.
void BM_ApplyFrame(benchmark::State& state) {
    Recording r(8);
    r.Record(kCapacity);
    auto cars = std::make_unique<CarArray>();
    cars->NumCars = kReplayCars;
    ReplayTargets targets;
    targets.Cars = ReplayCars(*cars);
    ReplayPlayState play;
    ActionReplayRequest request;
    ReplayState clock;
    clock.RaceClock = static_cast<float>(kCapacity) * kReplayFrameTime;
    if (!EnterRewind(*r.replay, play, clock, request, 15)) std::abort();
    const float speed = static_cast<float>(state.range(0)) * 0.1f;
    const float lo = play.PlayStart + 0.2f;
    const float hi = play.PlayEnd - 0.2f;
    float position = speed > 0.0f ? lo : hi;
    for (auto _ : state) {
        position += speed * 0.04f;
        if (position > hi) position = lo;
        if (position < lo) position = hi;
        play.PlayPosition = position;
        ApplyFrame(*r.replay, play, targets);
        benchmark::DoNotOptimize((*cars)[0].Pos[0]);
    }
}
BENCHMARK(BM_ApplyFrame)->Arg(10)->Arg(50)->Arg(-50);

// The floor: one frame's decode (a different frame each call).
void BM_DecodeMainFrameAlone(benchmark::State& state) {
    Recording r(8);
    r.Record(kCapacity);
    auto out = std::make_unique<ReplaySnapshot>();
    const int32_t first = r.replay->Rings.Recorded - kCapacity + 1;
    int32_t n = first;
    for (auto _ : state) {
        if (++n >= r.replay->Rings.Recorded) n = first;
        if (!DecodeMainFrame(r.replay->Rings, *out, n)) std::abort();
        benchmark::DoNotOptimize(out->Cars[0].Position[0]);
    }
}
BENCHMARK(BM_DecodeMainFrameAlone);

// The loose-object blocks of one moving object: a key block, then blocks of
// one entry until the next key. Returns the last frame before that key (or
// the newest frame) and the key's frame.
void KeyAndWorst(Recording& r, int32_t& key, int32_t& worst) {
    for (int32_t i = 0; i < 800; ++i) {
        FillProps(*r.props, 0.04f * static_cast<float>(i), 1);
        EncodeFrame(r.replay->Rings, *r.current, *r.props);
    }
    const ReplayRings& rings = r.replay->Rings;
    key = -1;
    worst = rings.Recorded - 1;
    for (int32_t n = rings.Pylo.OldestFrame; n < rings.Recorded; ++n) {
        const int32_t at = PyloBlockPosition(rings, n);
        const auto count = rings.Pylo.Bytes[static_cast<size_t>((at + 2) % kPyloRingSize)] |
                           rings.Pylo.Bytes[static_cast<size_t>((at + 3) % kPyloRingSize)] << 8;
        if (count != kReplayLooseProps) continue;
        if (key >= 0 && n > key + 1) {
            worst = n - 1;
            break;
        }
        key = n;
    }
    if (key < 0) std::abort();
}

void DecodePylo(benchmark::State& state, bool worstWalk) {
    Recording r(1);
    int32_t key = 0;
    int32_t worst = 0;
    KeyAndWorst(r, key, worst);
    auto out = std::make_unique<LoosePropFrame>();
    const int32_t n = worstWalk ? worst : key;
    for (auto _ : state) {
        out->FrameTag = -1;
        if (!DecodePyloFrame(r.replay->Rings, *out, n)) std::abort();
        benchmark::DoNotOptimize(out->Props[0].Position[0]);
    }
    state.counters["blocks_walked"] = static_cast<double>(n - key + 1);
}
void BM_DecodePyloWorstWalk(benchmark::State& state) {
    DecodePylo(state, true);
}
BENCHMARK(BM_DecodePyloWorstWalk);
void BM_DecodePyloKeyBlock(benchmark::State& state) {
    DecodePylo(state, false);
}
BENCHMARK(BM_DecodePyloKeyBlock);

}  // namespace
}  // namespace bm

BENCHMARK_MAIN();
