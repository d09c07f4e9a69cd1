// The device layer without a GPU. Each figure comes with a plain baseline
// measured in the same run.

#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "gfx/builtin_programs.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"

namespace bm {
namespace {

// Recording is switched off so that long timed loops do not pile up stored calls. The raw pointer
// is taken before the backend is moved into the device; it does not own the backend and must not
// be used after the device is released.
RenderDevice* MakeDevice(RecordingBackend** backendOut) {
    auto backend = std::make_unique<RecordingBackend>();
    backend->set_recording(false);
    if (backendOut != nullptr) *backendOut = backend.get();
    DisplaySettings settings;
    settings.width = 800;
    settings.height = 600;
    return RenderDevice::Create(settings, std::move(backend));
}

// ---------------------------------------------------------------------------
// Reset with 5,000 registered resources.

void BM_ResetWith5000Resources(benchmark::State& state) {
    RenderDevice* device = MakeDevice(nullptr);
    static const uint8_t bytes[64] = {};
    // A pitch of 16 and 64 bytes in total: four rows of four 4-byte texels, which fits the 4 x 4
    // immutable texture below.
    const TextureLevelData level{bytes, 16, sizeof(bytes)};
    std::vector<RefCounted*> resources;
    for (int i = 0; i < 5000; ++i) {
        // Cycles through five kinds, giving 1,000 of each, so that the reset meets immutable,
        // dynamic and render target resources in a mixed order rather than in runs of one kind.
        switch (i % 5) {
            case 0:
                resources.push_back(
                    device->CreateVertexBuffer(ResourceUsage::Immutable, bytes, sizeof(bytes)));
                break;
            case 1:
                resources.push_back(device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 1024));
                break;
            case 2:
                resources.push_back(
                    device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0));
                break;
            case 3:
                resources.push_back(device->CreateTexture(64, 64, 1, kFormatA8R8G8B8,
                                                          ResourceUsage::RenderTarget, nullptr, 0));
                break;
            default:
                resources.push_back(
                    device->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::Dynamic, nullptr, 0));
                break;
        }
    }
    // Only the reset is timed; creating the resources and releasing them stay outside the loop.
    // The same 5,000 resources are reset again in each iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(device->Reset(nullptr));
    state.counters["resources"] = 5000;
    // The resources go before the device they were created on.
    for (RefCounted* r : resources)
        RefCounted::Release(r);
    RefCounted::Release(device);
}
BENCHMARK(BM_ResetWith5000Resources)->Unit(benchmark::kMicrosecond);

// Baseline: two virtual calls on each of 5,000 objects in a list.
struct PlainResource {
    // The counters give both virtual calls a visible effect, so that the compiler has real work to
    // keep. Reset returns true because the count is raised before it is compared.
    virtual ~PlainResource() = default;
    virtual void Lost() { ++lost; }
    virtual bool Reset() { return ++reset > 0; }
    int lost = 0;
    int reset = 0;
};

void BM_ResetBaselineVirtualWalk(benchmark::State& state) {
    std::list<std::unique_ptr<PlainResource>> list;
    for (int i = 0; i < 5000; ++i)
        list.push_back(std::make_unique<PlainResource>());
    std::mutex mutex;
    for (auto _ : state) {
        // Two separate passes, each under its own lock: every object gets Lost before the first
        // one gets Reset.
        bool ok = true;
        {
            std::lock_guard lock(mutex);
            for (auto& r : list)
                r->Lost();
        }
        {
            std::lock_guard lock(mutex);
            // The call stands to the left of `&&`, so each object is reset even after an earlier
            // one has returned false.
            for (auto& r : list)
                ok = r->Reset() && ok;
        }
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_ResetBaselineVirtualWalk)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Registry: insert and remove from two threads at once.

class BareResource final : public DeviceResource {
public:
    // Publishes in the body of the constructor, when the base is already built. The class is
    // final, so nothing is left to construct once the object can be found in the registry.
    explicit BareResource(RenderDevice* device) : DeviceResource(device) { Publish(); }
    ~BareResource() override {
        // The object is taken out in its own destructor, under the registry lock and before the
        // base is destroyed, so a thread that walks the registry under that lock doesn't meet a
        // half-destroyed object.
        auto lock = LockRegistry();
        Unpublish();
    }
};

// Shared by both benchmark threads: thread 0 sets it before the timed loop and clears it after,
// and inside the loop it is just read.
RenderDevice* g_registryDevice = nullptr;

void BM_RegistryInsertRemoveTwoThreads(benchmark::State& state) {
    if (state.thread_index() == 0) g_registryDevice = MakeDevice(nullptr);
    // Google Benchmark starts the timed loop of all threads together.
    for (auto _ : state) {
        // Each iteration registers one object and removes it again, so the registry stays small
        // and the figure shows the cost of locking and linking under contention.
        auto* r = new BareResource(g_registryDevice);
        RefCounted::Release(r);
    }
    // The library also ends the timed loop of all threads together, so the other thread has
    // stopped using the device when thread 0 releases it.
    if (state.thread_index() == 0) {
        RefCounted::Release(g_registryDevice);
        g_registryDevice = nullptr;
    }
}
BENCHMARK(BM_RegistryInsertRemoveTwoThreads)->Threads(2)->UseRealTime();

std::mutex g_listMutex;
std::list<int> g_list;

void BM_RegistryBaselineListTwoThreads(benchmark::State& state) {
    for (auto _ : state) {
        // Allocated and freed to stand for the resource object that the registry version creates
        // in each iteration.
        auto* object = new int(1);
        std::list<int>::iterator it;
        {
            std::lock_guard lock(g_listMutex);
            // The iterator is kept so that the erase needs no search. List iterators stay valid
            // while the other thread inserts or erases its own elements, so the lock can be
            // dropped in between.
            it = g_list.insert(g_list.end(), *object);
        }
        {
            std::lock_guard lock(g_listMutex);
            g_list.erase(it);
        }
        delete object;
    }
}
BENCHMARK(BM_RegistryBaselineListTwoThreads)->Threads(2)->UseRealTime();

// ---------------------------------------------------------------------------
// Commit cost per draw: two textures alternate on stage 0, a constant
// changes, one indexed draw.

struct DrawScene {
    RenderDevice* device = nullptr;
    RecordingBackend* backend = nullptr;
    BuiltinPrograms programs;
    BuiltinShaderTable table{};
    Texture* textures[2] = {};
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    ShaderConstant* transform = nullptr;

    DrawScene() {
        device = MakeDevice(&backend);
        // Stays set for the scene's lifetime, unlike a pointer passed along: the shader creation
        // and the constant lookup below take no device argument.
        CurrentRenderDevice = device;
        table = MakeBuiltinShaderTable(&programs);
        CreateShaders(table.table());
        static const uint32_t texels[4] = {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u};
        const TextureLevelData level{texels, 8, sizeof(texels)};
        for (Texture*& t : textures)
            t = device->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
        // Zeros are enough, since the recording backend draws no pixels; four vertices of five
        // floats match the stride of 20 set below.
        const float v[4 * 5] = {};
        const uint16_t i[6] = {0, 1, 2, 0, 2, 3};
        vertices = device->CreateVertexBuffer(ResourceUsage::Immutable, v, sizeof(v));
        indices = device->CreateIndexBuffer(false, ResourceUsage::Immutable, i, sizeof(i));
        transform = FindVertexShaderConstant("WorldViewProjMtx");
        device->SetVertexDeclaration(programs.texturedLayout);
        device->SetVertexShader(programs.texturedVertex);
        device->SetPixelShader(programs.texturedPixel);
        device->SetStreamSource(0, vertices, 20);
        device->SetIndexBuffer(indices);
    }
    // Bindings are dropped first, then the resources and shaders, and the device last. The global
    // is cleared at the end so that it does not point at a released device.
    ~DrawScene() {
        device->UnbindAll();
        for (Texture* t : textures)
            RefCounted::Release(t);
        RefCounted::Release(vertices);
        RefCounted::Release(indices);
        ReleaseShaders(table.table());
        RefCounted::Release(device);
        CurrentRenderDevice = nullptr;
    }
};

void BM_CommitPerDrawRecording(benchmark::State& state) {
    DrawScene scene;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t n = 0;
    for (auto _ : state) {
        // The lowest bit of `n` alternates the two textures, and `n` also goes into the matrix.
        // Both states therefore differ from the previous draw, and the device has a real change to
        // commit each time.
        scene.device->SetTexture(0, scene.textures[n & 1]);
        matrix[3] = static_cast<float>(n);
        SetVertexShaderConstantEntry(scene.device, scene.transform, matrix, 4);
        scene.device->DrawIndexed(0, 0, 2, 0, 4);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommitPerDrawRecording);

// Baseline: the same calls made straight on the backend.
void BM_CommitBaselineBackendCalls(benchmark::State& state) {
    // The full scene is built just to get a backend and real textures; the timed calls go past the
    // device and its state tracking.
    DrawScene scene;
    RenderBackend* backend = scene.device->backend();
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t n = 0;
    for (auto _ : state) {
        backend->SetTexture(0, scene.textures[n & 1]->base_texture());
        matrix[3] = static_cast<float>(n);
        // Writes the four matrix rows straight to registers 0 to 3, without the lookup and
        // comparison of the layer's constants.
        backend->SetVertexShaderConstantF(0, matrix, 4);
        backend->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommitBaselineBackendCalls);

// ---------------------------------------------------------------------------
// Register uploads per frame: two programs that share the transform
// alternate for 100 draws; only changed registers are sent.

void BM_RegisterUploadsTwoPrograms(benchmark::State& state) {
    DrawScene scene;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float tint[4] = {1, 1, 1, 1};
    // Set once before the loop and left alone, so later uploads for it come from the switching of
    // programs and not from a new value.
    SetPixelShaderConstant(scene.device, "TintColor", tint, 1);
    uint64_t frames = 0;
    // Drops the calls made during set-up, so that the counters below describe the frames.
    scene.backend->ClearCalls();
    for (auto _ : state) {
        for (int draw = 0; draw < 100; ++draw) {
            const bool colored = (draw & 1) != 0;
            scene.device->SetVertexDeclaration(colored ? scene.programs.coloredLayout
                                                       : scene.programs.texturedLayout);
            scene.device->SetVertexShader(colored ? scene.programs.coloredVertex
                                                  : scene.programs.texturedVertex);
            scene.device->SetPixelShader(colored ? scene.programs.coloredPixel
                                                 : scene.programs.texturedPixel);
            // The matrix changes at draws 0, 10, up to 90, ten times in 100 draws. These are even
            // draws, so the textured program is the one set at that moment, and the coloured one
            // has to see the new value at its next draw.
            if (draw % 10 == 0) {
                matrix[3] = static_cast<float>(draw);
                SetVertexShaderConstantEntry(scene.device, scene.transform, matrix, 4);
            }
            scene.device->DrawIndexed(0, 0, 2, 0, 4);
        }
        ++frames;
    }
    const double f = static_cast<double>(frames);
    // An average over the frames run: the total count divided by `frames`, which the loop has
    // raised once per iteration.
    state.counters["vs_uploads_per_frame"] =
        static_cast<double>(scene.backend->Count(Call::SetVertexShaderConstantF)) / f;
    // Float and boolean constants reach the backend through separate calls, so both are added up.
    state.counters["ps_uploads_per_frame"] =
        static_cast<double>(scene.backend->Count(Call::SetPixelShaderConstantF) +
                            scene.backend->Count(Call::SetPixelShaderConstantB)) /
        f;
    state.counters["draws_per_frame"] = 100;
}
BENCHMARK(BM_RegisterUploadsTwoPrograms);

}  // namespace
}  // namespace bm
