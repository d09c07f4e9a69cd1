// The race effects against plain floors measured in the same run:
//  - 2,048 live clouds: UpdateEmitters (aging, moving and turning every
//    cloud; no emitter fires) plus DrawClouds (culling, the farthest-first
//    sort, the 48-byte vertices written into the locked buffer, the draw;
//    recording backend) against a plain loop over the same clouds that ages
//    them, evaluates the same motion and rotation rules and the distance,
//    and writes the same vertices (BuildCloudBillboard) into the same locked
//    buffer; once without and once with a sort of the distances, as the
//    pass sorts;
//  - the GPU frame of those clouds on OpenGL (llvmpipe when headless),
//    640 x 360, DrawClouds against the device layer's built-in textured-quad
//    program drawing the same quads (the same corners, texture cells and
//    smoke texture, the same blend, depth test and quad index buffer), both
//    after untimed warm-up frames (bench/gl_warm_up.h);
//  - 1,024 sparks (8,192 points): UpdateParticles plus the refill of the
//    points (FillParticlePoints) against a plain loop over an array doing
//    the same drag, gravity, motion, lifetime and point arithmetic;
//  - 32 explosions in flight (16 large, 16 small, "ParticleDetail" 1):
//    every UpdateExplosions of their first 1.2 s (30 steps of 0.04 s: the
//    events of the programs, the sparks with their trails, the debris
//    pieces) against the same SpawnCloud calls alone, replayed from a
//    recording of the clouds the explosions made.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "bench/passes/benchmark_level.h"
#include "bench/passes/effect_textures.h"
#include "bench/passes/textured_quads.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "effects/clouds.h"
#include "effects/effect_recorder.h"
#include "effects/explosions.h"
#include "effects/particles.h"
#include "gfx/buffers.h"
#include "passes/cloud_pass.h"
#include "passes/particle_pass.h"
#include "platform/math3d.h"
#include "platform/random.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shared_states.h"
#include "render/std_textures.h"

namespace bm {
namespace {

using bench::GameGraphics;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kVisibleRange = 1000.0f;
constexpr float kGravity = 12.0f;
constexpr float kStep = 0.04f;
constexpr int32_t kStepsPerRefresh = 16;  // 0.64 s: the clouds' ages stay below 1.64 of 15 s

// ---------------------------------------------------------------------------
// Clouds.

// A reproducible stream of numbers in [0, 1).
float NextNoise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
}

// 2,048 clouds of every kind in turn, 40 to 700 units in front of a camera
// at the origin looking along +z (all of them within its range of 1,000 for
// the ages of a run), ages 0 to 1 s of 15.
void SetUpClouds() {
    ResetEffectPools();
    ViewCount = 1;
    uint32_t noise = 12345;
    for (int32_t i = 0; i < kCloudCapacity; ++i) {
        Cloud& c = Clouds.clouds[i];
        c = Cloud{};
        c.kind = static_cast<uint16_t>(1 + i % kLastCloudKind);
        const float z = 40.0f + 660.0f * NextNoise(noise);
        c.startPosition[0] = (NextNoise(noise) - 0.5f) * 0.8f * z;
        c.startPosition[1] = (NextNoise(noise) - 0.5f) * 0.4f * z;
        c.startPosition[2] = z;
        std::copy_n(c.startPosition, 3, c.position);
        const float d[3] = {NextNoise(noise) - 0.5f, NextNoise(noise), NextNoise(noise) - 0.5f};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k)
            c.direction[k] = d[k] / length;
        c.speed = 5.0f + 20.0f * NextNoise(noise);
        c.startSize = 2.0f + 10.0f * NextNoise(noise);
        c.growth = 1.0f;
        c.lifetime = kCloudLimit;
        c.age = NextNoise(noise);
        c.startAngle = c.angle = 6.0f * NextNoise(noise);
        c.spin = NextNoise(noise) - 0.5f;
        c.colour = 0x808080u;
    }
    Clouds.liveCount = kCloudCapacity;
}

// The ages of SetUpClouds again.
void RefreshCloudAges() {
    uint32_t noise = 777;
    for (Cloud& c : Clouds.clouds)
        c.age = NextNoise(noise);
}

void PlaceCloudCamera(RenderView& view) {
    view = RenderView{};
    MatrixFromDirection(view.orientation, 0.0f, 0.0f, 1.0f);
    view.projectionDistance = 1.0f;
    view.fieldWidth = 2.0f;
    view.viewportWidth = static_cast<float>(kWidth);
    view.viewportHeight = static_cast<float>(kHeight);
    view.screenWidth = static_cast<float>(kWidth);
    view.screenHeight = static_cast<float>(kHeight);
    view.deviceViewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    UpdateProjection(view, ProjectionMatrix, false);
    UpdateFrustumPlanes(view);
    SetFrameConstants(view);
}

// Every kStepsPerRefresh iterations the ages go back, untimed, so that no
// cloud reaches its end during a run.
template <typename Body>
void RunCloudSteps(benchmark::State& state, Body body) {
    int32_t steps = 0;
    for (auto _ : state) {
        if (++steps == kStepsPerRefresh) {
            state.PauseTiming();
            RefreshCloudAges();
            steps = 0;
            state.ResumeTiming();
        }
        body();
    }
    state.counters["clouds"] = kCloudCapacity;
}

void BM_CloudsUpdateAndDraw(benchmark::State& state) {
    bench::LevelGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    graphics.recording->set_recording(false);
    SetUpClouds();
    RenderView view;
    PlaceCloudCamera(view);
    const EmitterOwners owners;
    const EffectStep step{{}, kStep, kGravity};
    RunCloudSteps(state, [&] {
        ResetBatchCursors();  // a new frame
        UpdateEmitters(step, owners);
        DrawClouds(view, kVisibleRange);
    });
    if (DynamicBuffers.CloudBatch.count != 4 * kCloudCapacity) state.SkipWithError("not every cloud drawn");
    ResetEffectPools();
}
BENCHMARK(BM_CloudsUpdateAndDraw)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: the same clouds in a plain array, aged, moved and turned by
// the same rules, and their vertices written for the same camera.
template <bool kSorted>
void CloudFloor(benchmark::State& state) {
    bench::LevelGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    graphics.recording->set_recording(false);
    SetUpClouds();
    std::vector<Cloud> clouds(Clouds.clouds, Clouds.clouds + kCloudCapacity);
    std::vector<float> distances(kCloudCapacity);
    std::vector<int32_t> order(kCloudCapacity);
    const float right[3] = {1.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f}, back[3] = {0.0f, 0.0f, -1.0f};
    const float fadeStart = 0.8f * kVisibleRange;
    const float fadeScale = 1.0f / (kVisibleRange - fadeStart);
    VertexBuffer* buffer = DynamicBuffers.CloudVertexBuffer;
    int32_t steps = 0;
    for (auto _ : state) {
        if (++steps == kStepsPerRefresh) {
            state.PauseTiming();
            uint32_t noise = 777;
            for (Cloud& c : clouds)
                c.age = NextNoise(noise);
            steps = 0;
            state.ResumeTiming();
        }
        for (int32_t i = 0; i < kCloudCapacity; ++i) {
            Cloud& c = clouds[static_cast<size_t>(i)];
            c.age += kStep;
            CloudPositionAt(c, c.age, kGravity, c.position);
            c.angle = CloudAngleAt(c, c.age);
            distances[static_cast<size_t>(i)] =
                std::sqrt(c.position[0] * c.position[0] + c.position[1] * c.position[1] +
                          c.position[2] * c.position[2]);
            order[static_cast<size_t>(i)] = i;
        }
        if constexpr (kSorted) {
            std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                return distances[static_cast<size_t>(a)] > distances[static_cast<size_t>(b)];
            });
        }
        auto* out = static_cast<CloudVertex*>(buffer->Lock(kLockModeDiscard));
        for (int32_t k = 0; k < kCloudCapacity; ++k) {
            const auto i = static_cast<size_t>(order[static_cast<size_t>(k)]);
            BuildCloudBillboard(clouds[i], right, up, back, distances[i], fadeStart, fadeScale, out + 4 * k);
        }
        buffer->Unlock();
        benchmark::ClobberMemory();
    }
    state.counters["clouds"] = kCloudCapacity;
    ResetEffectPools();
}
void BM_CloudsPlainLoop(benchmark::State& state) {
    CloudFloor<false>(state);
}
void BM_CloudsPlainLoopSorted(benchmark::State& state) {
    CloudFloor<true>(state);
}
BENCHMARK(BM_CloudsPlainLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_CloudsPlainLoopSorted)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The clouds' target is cleared to a grey sky.
void ClearCloudTarget() {
    bench::OffscreenTarget::Clear(kClearTarget | kClearZBuffer, 0xFF8090A0u);
}

void BM_CloudsGpuFrame(benchmark::State& state) {
    bench::EffectTextureFolder folder;
    GameGraphics graphics(kWidth, kHeight);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    SetUpClouds();
    RenderView view;
    PlaceCloudCamera(view);
    {
        bench::OffscreenTarget target(kWidth, kHeight);
        auto frame = [&] {
            ResetBatchCursors();
            ClearCloudTarget();
            DrawClouds(view, kVisibleRange);
            CurrentRenderDevice->CommitState();
            glFinish();
        };
        bench::WarmUp(state, frame);
        for (auto _ : state)
            frame();
    }
    state.counters["clouds"] = kCloudCapacity;
    ResetEffectPools();
}
BENCHMARK(BM_CloudsGpuFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The same quads, farthest first, with the built-in textured-quad program
// and the smoke texture.
void BM_CloudQuadsTexturedGpuFrame(benchmark::State& state) {
    bench::EffectTextureFolder folder;
    GameGraphics graphics(kWidth, kHeight);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    SetUpClouds();
    RenderView view;
    PlaceCloudCamera(view);
    std::vector<int32_t> order(kCloudCapacity);
    std::vector<float> distances(kCloudCapacity);
    for (int32_t i = 0; i < kCloudCapacity; ++i) {
        const Cloud& c = Clouds.clouds[i];
        order[static_cast<size_t>(i)] = i;
        distances[static_cast<size_t>(i)] = std::sqrt(
            c.position[0] * c.position[0] + c.position[1] * c.position[1] + c.position[2] * c.position[2]);
    }
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return distances[static_cast<size_t>(a)] > distances[static_cast<size_t>(b)];
    });
    const float right[3] = {1.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f}, back[3] = {0.0f, 0.0f, -1.0f};
    std::vector<bench::TexturedQuads::Vertex> vertices;
    for (const int32_t i : order) {
        CloudVertex quad[4];
        BuildCloudBillboard(Clouds.clouds[i], right, up, back, distances[static_cast<size_t>(i)],
                            0.8f * kVisibleRange, 1.0f / (0.2f * kVisibleRange), quad);
        for (const CloudVertex& q : quad)
            vertices.push_back({q.position[0], q.position[1], q.position[2], q.uv[0], q.uv[1]});
    }
    {
        bench::TexturedQuads quads(std::move(vertices));
        if (!quads.ok()) {
            state.SkipWithError("no built-in programs");
            return;
        }
        const bench::QuadLook look{SharedStates.BlendPremultiplied, SharedStates.DepthTest,
                                   SharedStates.SamplerTrilinearWrap, StdTextures.SmokeTexture};
        bench::OffscreenTarget target(kWidth, kHeight);
        auto frame = [&] {
            ClearCloudTarget();
            quads.Draw(look);
            glFinish();
        };
        bench::WarmUp(state, frame);
        for (auto _ : state)
            frame();
    }
    state.counters["clouds"] = kCloudCapacity;
    ResetEffectPools();
}
BENCHMARK(BM_CloudQuadsTexturedGpuFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// ---------------------------------------------------------------------------
// Particles.

constexpr int32_t kSparkLifetime = 1 << 30;  // milliseconds: no spark ends during a run

// 1,024 sparks linked into the spark emitter's list, moving up and down.
void SetUpSparks() {
    ResetParticles(kGravity, true);
    ParticlePool& pool = Particles;
    uint32_t noise = 4321;
    for (int32_t i = 0; i < kParticleCapacity; ++i) {
        Particle& p = pool.particles[i];
        p = Particle{};
        for (float& v : p.position)
            v = 100.0f * NextNoise(noise);
        p.velocity[0] = 20.0f * NextNoise(noise) - 10.0f;
        p.velocity[1] = 20.0f * NextNoise(noise) - 10.0f;
        p.velocity[2] = 20.0f * NextNoise(noise) - 10.0f;
        p.size = 1.0f;
        p.colour = 0xFFFFC060u;
        p.lifetime = kSparkLifetime;
        p.next = static_cast<int16_t>(i + 1 < kParticleCapacity ? i + 1 : -1);
    }
    pool.emitters[kParticleSparks].head = 0;
    pool.freeHead = -1;
    pool.liveCount = kParticleCapacity;
    pool.budget = 0;
}

void BM_ParticlesUpdateAndRefill(benchmark::State& state) {
    SetUpSparks();
    std::vector<PointSpriteVertex> points(kParticlePointCapacity);
    const EffectStep step{{}, kStep, kGravity};
    int32_t written = 0;
    for (auto _ : state) {
        UpdateParticles(step);
        written = FillParticlePoints(Particles, points.data(), kParticlePointCapacity);
        benchmark::DoNotOptimize(points.data());
    }
    if (written != kParticlePointCapacity) state.SkipWithError("not every point written");
    state.counters["points"] = written;
    ResetParticles(kGravity, true);
}
BENCHMARK(BM_ParticlesUpdateAndRefill)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: the same sparks in a plain array, the same arithmetic, the
// eight points of each written straight away.
void BM_ParticlesPlainLoop(benchmark::State& state) {
    SetUpSparks();
    struct Spark {
        float position[3], velocity[3], size;
        uint32_t colour;
        int32_t lifetime;
    };
    std::vector<Spark> sparks;
    for (const Particle& p : Particles.particles)
        sparks.push_back({{p.position[0], p.position[1], p.position[2]},
                          {p.velocity[0], p.velocity[1], p.velocity[2]},
                          p.size,
                          p.colour,
                          p.lifetime});
    std::vector<PointSpriteVertex> points(kParticlePointCapacity);
    const ParticleEmitter e = Particles.emitters[kParticleSparks];
    constexpr int32_t n = 8;
    const auto fade = static_cast<uint32_t>(e.fadeTime);
    const uint32_t factor = (1u << 16) / n;  // 2^(24 - log2(256)) / 8
    for (auto _ : state) {
        const float dt = kStep;
        const auto ms = static_cast<int32_t>(dt * 1000.0f);
        const float drag = std::pow(e.dragBase, dt);
        PointSpriteVertex* q = points.data();
        for (Spark& p : sparks) {
            if (p.velocity[1] > 0.0f) p.velocity[1] += e.gravity * dt;
            p.lifetime -= ms;
            p.velocity[1] = (p.velocity[1] + e.gravity * dt) * drag;
            p.velocity[0] *= drag;
            p.velocity[2] *= drag;
            for (int k = 0; k < 3; ++k)
                p.position[k] += p.velocity[k] * dt * 10.0f;
            const float v = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                                      p.velocity[2] * p.velocity[2]);
            const float spacing = v > 0.1f * e.trailLength ? e.trailLength / (v * static_cast<float>(n - 1))
                                                           : 10.0f / static_cast<float>(n - 1);
            const uint32_t shown = std::min(static_cast<uint32_t>(std::max(p.lifetime, 0)), fade);
            const uint32_t alpha = p.colour >> 24;
            for (int32_t j = 0; j < n; ++j, ++q) {
                const float back = static_cast<float>(n - 1 - j) * spacing;
                for (int k = 0; k < 3; ++k)
                    q->position[k] = p.position[k] - p.velocity[k] * back;
                q->size = p.size;
                q->colour = ((alpha * static_cast<uint32_t>(j + 1) * shown * factor) >> 24) << 24 |
                            (p.colour & 0xFFFFFFu);
            }
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = kParticlePointCapacity;
    ResetParticles(kGravity, true);
}
BENCHMARK(BM_ParticlesPlainLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// ---------------------------------------------------------------------------
// Explosions.

// 1.2 s: the sparks and their trails are spent, the fire of the small
// programs has gone off and most of the large ones'; the clouds made
// (about 1,900) stay below the pool's budget, so that every SpawnCloud call
// of the explosions makes a cloud and the floor repeats each of them.
constexpr int32_t kExplosionSteps = 30;
constexpr int32_t kExplosionDetail = 1;  // the default "ParticleDetail"

// What SpawnCloud was asked for, rebuilt from the cloud it made.
struct SpawnCall {
    float position[3], direction[3], size, growth, lifetime;
    uint32_t colour;
    int32_t kind;
};

class SpawnRecorder final : public EffectRecorder {
public:
    void RecordCloud(const Cloud& c) override {
        SpawnCall call{};
        for (int k = 0; k < 3; ++k) {
            call.position[k] = c.startPosition[k];
            call.direction[k] = c.direction[k] * c.speed / 10.0f;
        }
        call.size = c.startSize;
        call.growth = c.growth;
        call.lifetime = c.lifetime;
        call.colour = c.colour;
        call.kind = c.kind;
        calls.push_back(call);
    }
    void RecordSkid(const SkidMark&, float, float) override {}
    std::vector<SpawnCall> calls;
};

// 32 explosions at once, spread over 600 x 600 units: 16 large, 16 small,
// with the random generators where every run starts them; the cloud pool
// empty.
void StartExplosions() {
    ResetEffectPools();
    ViewCount = 1;
    SimpleRandomState() = 99;
    SetRandomState(MwcState{99, 362436});
    InitExplosions(kExplosionDetail, kGravity);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int32_t i = 0; i < kExplosionCapacity; ++i) {
        const float at[3] = {static_cast<float>(i % 8) * 80.0f, 0.0f, static_cast<float>(i / 8) * 150.0f};
        AddExplosion(at, identity, 1.0f, i % 2 == 0 ? ExplosionProgram::Large : ExplosionProgram::Small,
                     0.0f);
    }
}

void RunExplosionSteps(EffectRecorder* recorder = nullptr) {
    for (int32_t s = 0; s < kExplosionSteps; ++s)
        UpdateExplosions(EffectStep{{static_cast<float>(s) * kStep, recorder}, kStep, kGravity});
}

void BM_ExplosionsInFlight(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        StartExplosions();
        state.ResumeTiming();
        RunExplosionSteps();
    }
    state.counters["clouds"] = Clouds.spawnTotal;
    state.counters["explosions"] = Explosions.count;
    StopExplosions();
    ResetEffectPools();
}
BENCHMARK(BM_ExplosionsInFlight)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: the clouds those steps spawned, spawned again into an empty
// pool by the same SpawnCloud calls.
void BM_ExplosionCloudSpawnsAlone(benchmark::State& state) {
    SpawnRecorder recorder;
    StartExplosions();
    RunExplosionSteps(&recorder);
    StopExplosions();
    if (Clouds.liveCount >= kCloudCapacity) {
        state.SkipWithError("the pool was full: calls without a cloud are missing from the floor");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ResetEffectPools();
        state.ResumeTiming();
        for (const SpawnCall& c : recorder.calls)
            SpawnCloud(EffectMoment{}, c.position, c.direction, c.size, c.growth, c.lifetime, c.colour,
                       c.kind);
    }
    state.counters["clouds"] = Clouds.spawnTotal;
    ResetEffectPools();
}
BENCHMARK(BM_ExplosionCloudSpawnsAlone)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
