/*
 * A render backend that draws nothing: it checks arguments, writes device calls to a log and keeps
 * enough state for tests to look at afterwards. A typical creation builds a RecordedCall, asks
 * ShouldFail and its own checks whether to refuse it, and then either logs the failure or makes a
 * Rec object and logs the success. Created objects share the log with the backend, so their
 * releases are recorded even after the backend is gone. Setters log the call and update the
 * matching shadow state, except that render and sampler states go into a state block while one is
 * being recorded.
 */
#include "gfx/recording/recording_backend.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/strings.h"

namespace bm {

// What the backend shares with the objects it makes. The mutex guards calls, failures and
// failuresAfter; the atomics are used without relying on it.
struct RecordingBackend::Log {
    std::mutex mutex;
    std::atomic<bool> recording{true};
    std::vector<RecordedCall> calls;
    std::array<std::atomic<uint64_t>, kCallKindCount> counts{};
    std::array<int, kCallKindCount> failures{};
    std::array<int, kCallKindCount> failuresAfter{};
    std::atomic<int> liveObjects{0};

    void Add(RecordedCall&& call) {
        // Counted before the recording check, so Count stays right while the list is switched off.
        // Relaxed order is enough because a counter does not publish other data.
        counts[static_cast<size_t>(call.call)].fetch_add(1, std::memory_order_relaxed);
        if (!recording.load(std::memory_order_relaxed)) return;
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

namespace {

using Log = RecordingBackend::Log;

// Arguments fill the slots from 0 upwards, and any beyond the size of args are dropped. An object
// of 0 means that no object is involved.
RecordedCall MakeCall(Call call, uint32_t object = 0, std::initializer_list<int64_t> args = {}) {
    RecordedCall c;
    c.call = call;
    c.object = object;
    size_t i = 0;
    for (int64_t a : args) {
        if (i < c.args.size()) c.args[i++] = a;
    }
    return c;
}

// Records its own release and keeps the live-object count.
class Tracked {
public:
    explicit Tracked(std::shared_ptr<Log> log) : log_(std::move(log)) { log_->liveObjects.fetch_add(1); }
    // The derived destructors call this from their bodies, where id() still works; Tracked itself
    // does not know the id. Releases do not pass through ShouldFail, so FailNext has no effect on
    // them.
    void Released(uint32_t id) {
        log_->liveObjects.fetch_sub(1);
        log_->Add(MakeCall(Call::Release, id));
    }

private:
    // Shared ownership lets an object that outlives the backend still log its release.
    std::shared_ptr<Log> log_;
};

class RecBuffer final : public BackendBuffer, private Tracked {
public:
    RecBuffer(std::shared_ptr<Log> log, uint32_t bytes, bool is32)
        : Tracked(std::move(log)), size(bytes), index32(is32) {}
    ~RecBuffer() override { Released(id()); }
    // The contents, zeros until written. The memory is made at the first
    // lock or read: a buffer that is never locked (the dynamic buffers of a
    // load that draws no frame) costs none.
    std::vector<uint8_t>& Data() {
        // size never changes, so the memory is assigned once, and pointers handed out by
        // LockBuffer stay valid for the life of the buffer.
        if (data_.size() != size) data_.assign(size, 0);
        return data_;
    }
    const uint32_t size;
    bool index32;
    bool locked = false;

private:
    std::vector<uint8_t> data_;
};

class RecTexture final : public BackendTexture, private Tracked {
public:
    RecTexture(std::shared_ptr<Log> log, uint32_t w, uint32_t h, uint32_t levelCount, uint32_t faceCount,
               D3DFormat fmt, bool withMemory)
        : Tracked(std::move(log)), width(w), height(h), levels(levelCount), faces(faceCount), format(fmt) {
        // One vector per face and level, at face * levels + level: with 3 levels, face 2 level 1
        // is slot 7. Textures without memory keep the slots but leave them empty, which is how
        // LockRect recognises them.
        data.resize(static_cast<size_t>(faces) * levels);
        // Targets and depth textures are never locked: no memory for them.
        if (!withMemory) return;
        for (uint32_t f = 0; f < faces; ++f) {
            for (uint32_t l = 0; l < levels; ++l) {
                // Sized by the same ComputeLevelLayout call that LockRect takes its pitch from, so
                // the two must stay alike.
                data[f * levels + l].assign(ComputeLevelLayout(format, width, height, l).size, 0);
            }
        }
    }
    ~RecTexture() override { Released(id()); }
    uint32_t width, height, levels, faces;
    D3DFormat format;
    std::vector<std::vector<uint8_t>> data;
};

class RecSurface final : public BackendSurface, private Tracked {
public:
    RecSurface(std::shared_ptr<Log> log, const SurfaceDesc& desc)
        : BackendSurface(desc), Tracked(std::move(log)) {}
    ~RecSurface() override { Released(id()); }
    // Holding a reference keeps the texture alive as long as one of its level surfaces is.
    TextureRef texture;  // the texture a level surface belongs to
    uint32_t face = 0;
    uint32_t level = 0;
    // Filled by CreateOffscreenPlainSurface and empty for the other surfaces, which
    // ReadPlainSurface uses to tell them apart.
    std::vector<uint8_t> pixels;  // plain surfaces
};

class RecStateBlock final : public BackendStateBlock, private Tracked {
public:
    explicit RecStateBlock(std::shared_ptr<Log> log) : Tracked(std::move(log)) {}
    ~RecStateBlock() override { Released(id()); }
    // Kept in the order they were set, repeats included; on applying the block, the last value for
    // a state wins.
    std::vector<StateBlockEntry> entries;
};

class RecShader final : public BackendShader, private Tracked {
public:
    RecShader(std::shared_ptr<Log> log, const ShaderCode& c) : Tracked(std::move(log)), code(c) {}
    ~RecShader() override { Released(id()); }
    // Kept after creation because comparison_stages examines the code of the bound shaders at each
    // draw.
    ShaderCode code;
};

class RecDeclaration final : public BackendDeclaration, private Tracked {
public:
    // Copies the elements, so the caller's array is not needed after creation.
    RecDeclaration(std::shared_ptr<Log> log, const DeclElement* e, uint32_t n)
        : Tracked(std::move(log)), elements(e, e + n) {}
    ~RecDeclaration() override { Released(id()); }
    std::vector<DeclElement> elements;
};

// Gives 0 for null, which RecordedCall::ToString leaves out of its text.
uint32_t IdOf(const BackendObject* object) {
    return object != nullptr ? object->id() : 0;
}

}  // namespace

// The names are indexed by the value of the enum, so they must stand in the same order as Call. A
// new call needs its name at the same position: a missing one shifts the names after it and leaves
// a null pointer at the end of the table.
const char* CallName(Call call) {
    static constexpr const char* kNames[kCallKindCount] = {"CreateDevice",
                                                           "TestCooperativeLevel",
                                                           "Reset",
                                                           "Present",
                                                           "BeginScene",
                                                           "EndScene",
                                                           "GetBackBuffer",
                                                           "GetDepthStencilSurface",
                                                           "GetDisplayModeFormat",
                                                           "CheckDeviceFormat",
                                                           "CheckDeviceMultiSampleType",
                                                           "CreateVertexBuffer",
                                                           "CreateIndexBuffer",
                                                           "LockBuffer",
                                                           "UnlockBuffer",
                                                           "CreateTexture",
                                                           "CreateCubeTexture",
                                                           "CreateRenderTarget",
                                                           "CreateDepthStencilSurface",
                                                           "LockRect",
                                                           "UnlockRect",
                                                           "GetSurfaceLevel",
                                                           "StretchRect",
                                                           "CreateOffscreenPlainSurface",
                                                           "GetFrontBufferData",
                                                           "SaveSurfaceToBmp",
                                                           "SetRenderState",
                                                           "SetSamplerState",
                                                           "BeginStateBlock",
                                                           "EndStateBlock",
                                                           "ApplyStateBlock",
                                                           "SetTexture",
                                                           "SetStreamSource",
                                                           "SetIndices",
                                                           "SetVertexDeclaration",
                                                           "SetVertexShader",
                                                           "SetPixelShader",
                                                           "SetVertexShaderConstantF",
                                                           "SetVertexShaderConstantB",
                                                           "SetPixelShaderConstantF",
                                                           "SetPixelShaderConstantB",
                                                           "SetViewport",
                                                           "SetRenderTarget",
                                                           "SetDepthStencilSurface",
                                                           "Clear",
                                                           "DrawPrimitive",
                                                           "DrawIndexedPrimitive",
                                                           "DrawPrimitiveUP",
                                                           "DrawIndexedPrimitiveUP",
                                                           "CreateVertexDeclaration",
                                                           "CreateVertexShader",
                                                           "CreatePixelShader",
                                                           "Release"};
    const auto index = static_cast<size_t>(call);
    // A value outside the enum gives "?" instead of reading past the table.
    return index < kCallKindCount ? kNames[index] : "?";
}

// Builds one line such as "StretchRect #3 -> #4 (1, ...)", with the marks for failure and state
// block at the end. All argument slots are printed, including those the call did not set; of the
// floats, just their number.
std::string RecordedCall::ToString() const {
    std::string text = CallName(call);
    if (object != 0) text += StrFormat(" #%u", object);
    if (object2 != 0) text += StrFormat(" -> #%u", object2);
    text += " (";
    for (size_t i = 0; i < args.size(); ++i)
        text += StrFormat(i == 0 ? "%lld" : ", %lld", static_cast<long long>(args[i]));
    text += ")";
    if (!floats.empty()) text += StrFormat(" [%zu floats]", floats.size());
    if (failed) text += " FAILED";
    if (inStateBlock) text += " (in state block)";
    return text;
}

// ---------------------------------------------------------------------------

RecordingBackend::RecordingBackend() : log_(std::make_shared<Log>()) {
    using namespace usage;
    // What the colour formats have in common. The rows of the table follow the order of D3DFormat,
    // since format_support uses the format's value as the index.
    const uint32_t color = kSupportTexture | kQueryFilter | kRenderTarget | kQueryPostPixelShaderBlending;
    const uint32_t table[kFormatCount] = {
        0,                                                // Unknown
        color | kQuerySrgbRead | kQuerySrgbWrite,         // A8R8G8B8
        color | kQuerySrgbRead | kQuerySrgbWrite,         // X8R8G8B8
        color,                                            // A2B10G10R10
        color,                                            // R5G6B5
        color,                                            // A1R5G5B5
        color,                                            // X1R5G5B5
        kSupportTexture | kQueryFilter,                   // L16
        kSupportTexture | kQueryFilter,                   // A8
        kSupportTexture | kQueryFilter,                   // L8
        kSupportTexture | kQueryFilter | kQuerySrgbRead,  // DXT1
        kSupportTexture | kQueryFilter | kQuerySrgbRead,  // DXT5
        kSupportTexture | kQueryFilter | kDepthStencil,   // D24X8
        kSupportTexture | kQueryFilter | kDepthStencil,   // D24S8
        color,                                            // A16B16G16R16F
        kSupportTexture | kRenderTarget,                  // A32B32G32R32F
        color,                                            // G16R16F
        color,                                            // R16F
        kSupportTexture | kRenderTarget,                  // R32F
    };
    // Copied one by one because the elements of support_ are atomics, which cannot be assigned
    // from a plain array as a whole.
    for (size_t i = 0; i < kFormatCount; ++i)
        support_[i] = table[i];
}

RecordingBackend::~RecordingBackend() = default;

// Lets `after` calls of the kind through and then fails the next `count`: with count 2 and after
// 1, the first call works, the second and third fail, and the fourth works again. A new plan
// replaces the old one for that kind. It acts on the calls that ask ShouldFail.
void RecordingBackend::FailNext(Call call, int count, int after) {
    std::lock_guard lock(log_->mutex);
    log_->failures[static_cast<size_t>(call)] = count;
    log_->failuresAfter[static_cast<size_t>(call)] = after;
}

void RecordingBackend::SetCooperativeLevel(DeviceStatus status) {
    // Stays in force until it is set again or a Reset succeeds.
    status_ = status;
}
void RecordingBackend::SetDisplayModeAvailable(bool available) {
    displayModeAvailable_ = available;
}

void RecordingBackend::SetFormatSupport(D3DFormat format, uint32_t flags) {
    const auto index = static_cast<size_t>(format);
    // Formats outside the table are ignored here and count as unsupported in format_support.
    if (index < support_.size()) support_[index] = flags;
}

uint32_t RecordingBackend::format_support(D3DFormat format) const {
    const auto index = static_cast<size_t>(format);
    return index < support_.size() ? support_[index].load() : 0;
}

void RecordingBackend::SetMaxSamples(uint32_t samples) {
    // A limit with two effects: CheckDeviceMultiSampleType refuses more samples, while the surface
    // creators reduce them to this number.
    maxSamples_ = samples;
}
void RecordingBackend::SetMaxTextureSize(uint32_t size) {
    maxTextureSize_ = size;
}
void RecordingBackend::set_recording(bool on) {
    // Turning this off stops the list from growing, but calls are still counted and shadow state
    // is still updated.
    log_->recording = on;
}

// Returns a copy made under the lock, so calls logged afterwards do not disturb the caller's list.
std::vector<RecordedCall> RecordingBackend::calls() const {
    std::lock_guard lock(log_->mutex);
    return log_->calls;
}

// Searches the stored list, so calls made while recording was off are absent here although Count
// includes them.
std::vector<RecordedCall> RecordingBackend::CallsOf(Call call) const {
    std::lock_guard lock(log_->mutex);
    std::vector<RecordedCall> result;
    for (const RecordedCall& c : log_->calls) {
        if (c.call == call) result.push_back(c);
    }
    return result;
}

size_t RecordingBackend::Count(Call call) const {
    return static_cast<size_t>(log_->counts[static_cast<size_t>(call)].load());
}

// Clears the list and the counters together. Planned failures, live objects, bound state and the
// present count are left as they are.
void RecordingBackend::ClearCalls() {
    std::lock_guard lock(log_->mutex);
    log_->calls.clear();
    for (auto& count : log_->counts)
        count = 0;
}

std::string RecordingBackend::Dump() const {
    std::string text;
    // calls() hands over a copy, so the text is built without holding the lock.
    for (const RecordedCall& c : calls())
        text += c.ToString() + "\n";
    return text;
}

// Includes objects the backend itself holds: right after CreateDevice with an automatic depth
// surface the count is 2, the back buffer and that surface.
int RecordingBackend::live_objects() const {
    return log_->liveObjects.load();
}

const std::vector<uint8_t>* RecordingBackend::TextureLevel(BackendTexture* texture, uint32_t face,
                                                           uint32_t level) {
    auto* t = dynamic_cast<RecTexture*>(texture);
    // A texture of another backend, a null one or an index out of range gives null. A render
    // target or depth texture gives an empty vector, since it has no memory.
    if (t == nullptr || face >= t->faces || level >= t->levels) return nullptr;
    return &t->data[face * t->levels + level];
}

const std::vector<uint8_t>* RecordingBackend::BufferData(BackendBuffer* buffer) {
    auto* b = dynamic_cast<RecBuffer*>(buffer);
    // Data() makes the memory if needed, so a buffer that was never locked reads as zeros.
    return b != nullptr ? &b->Data() : nullptr;
}

std::vector<StateBlockEntry> RecordingBackend::BlockEntries(BackendStateBlock* block) {
    auto* b = dynamic_cast<RecStateBlock*>(block);
    // Returns a copy; a null or foreign block gives an empty list.
    return b != nullptr ? b->entries : std::vector<StateBlockEntry>{};
}

// Uses up one step of the plan set by FailNext, so a method must ask once per call. Asking twice
// would count the plan down too fast.
bool RecordingBackend::ShouldFail(Call call) {
    std::lock_guard lock(log_->mutex);
    int& left = log_->failures[static_cast<size_t>(call)];
    if (left <= 0) return false;
    int& after = log_->failuresAfter[static_cast<size_t>(call)];
    // The calls to let through are counted down first, and `left` stays untouched until they are
    // used up.
    if (after > 0) {
        --after;
        return false;
    }
    --left;
    return true;
}

void RecordingBackend::Record(RecordedCall&& call) {
    log_->Add(std::move(call));
}

// On failure the call is moved into the log, so the caller must return without using it again.
// Otherwise it is left alone, and the caller still has to record it once the work is done.
bool RecordingBackend::RecordFailure(RecordedCall& call, bool failed) {
    if (failed) {
        call.failed = true;
        Record(std::move(call));
    }
    return failed;
}

bool RecordingBackend::FormatAllows(D3DFormat format, uint32_t usageFlags) const {
    const uint32_t support = format_support(format);
    if ((support & kSupportTexture) == 0) return false;
    // Just the two target bits of the usage are compared with the table; other usage flags do not
    // refuse a format. Texture support is required in any case, even for a plain render target.
    const uint32_t needed = usageFlags & (usage::kRenderTarget | usage::kDepthStencil);
    return (support & needed) == needed;
}

// ---------------------------------------------------------------------------
// Device

void RecordingBackend::MakeBackBuffers() {
    // Makes new surfaces from params_, so params_ must be set first. The old ones are released as
    // soon as nobody else holds them.
    SurfaceDesc desc{params_.backBufferWidth, params_.backBufferHeight, params_.backBufferFormat,
                     params_.multiSampleType};
    backBuffer_ = std::make_shared<RecSurface>(log_, desc);
    // Without this, a Reset that turns the automatic depth surface off would keep the old one
    // bound.
    autoDepth_.reset();
    if (params_.enableAutoDepthStencil) {
        SurfaceDesc depth{params_.backBufferWidth, params_.backBufferHeight, params_.autoDepthStencilFormat,
                          params_.multiSampleType};
        autoDepth_ = std::make_shared<RecSurface>(log_, depth);
    }
    // Binds the new surfaces as target 0 and depth; targets 1 to 3 are not touched.
    targets_[0] = backBuffer_;
    depth_ = autoDepth_;
}

bool RecordingBackend::CreateDevice(const PresentParameters& params) {
    RecordedCall c = MakeCall(Call::CreateDevice, 0, {params.backBufferWidth, params.backBufferHeight});
    // Returns before anything is stored, so a failed creation leaves the backend as it was.
    if (RecordFailure(c, ShouldFail(Call::CreateDevice))) return false;
    params_ = params;
    created_ = true;
    MakeBackBuffers();
    Record(std::move(c));
    return true;
}

DeviceStatus RecordingBackend::TestCooperativeLevel() {
    Record(MakeCall(Call::TestCooperativeLevel, 0, {static_cast<int64_t>(status_)}));
    return status_;
}

bool RecordingBackend::Reset(const PresentParameters& params) {
    RecordedCall c =
        MakeCall(Call::Reset, 0, {params.backBufferWidth, params.backBufferHeight, params.windowed ? 1 : 0});
    // A failed Reset keeps the old parameters, surfaces and status, so a device set as lost still
    // reports itself as lost.
    if (RecordFailure(c, ShouldFail(Call::Reset))) return false;
    params_ = params;
    // Runs before the Reset is recorded, so releases of the old surfaces appear in the log ahead
    // of the Reset entry.
    MakeBackBuffers();
    status_ = DeviceStatus::Ok;
    Record(std::move(c));
    return true;
}

void RecordingBackend::Present() {
    // Counted apart from the log, so ClearCalls does not set it back.
    ++presentCount_;
    Record(MakeCall(Call::Present));
}

void RecordingBackend::BeginScene() {
    Record(MakeCall(Call::BeginScene));
}
void RecordingBackend::EndScene() {
    Record(MakeCall(Call::EndScene));
}

SurfaceRef RecordingBackend::GetBackBuffer() {
    const bool fail = ShouldFail(Call::GetBackBuffer);
    // A planned failure is logged with object 0, matching the null that is returned.
    RecordedCall c = MakeCall(Call::GetBackBuffer, fail ? 0 : IdOf(backBuffer_.get()));
    c.failed = fail;
    Record(std::move(c));
    return fail ? nullptr : backBuffer_;
}

SurfaceRef RecordingBackend::GetDepthStencilSurface() {
    // This is the surface made with the device, not the one bound by SetDepthStencilSurface. It is
    // null when automatic depth is off.
    Record(MakeCall(Call::GetDepthStencilSurface, IdOf(autoDepth_.get())));
    return autoDepth_;
}

bool RecordingBackend::GetDisplayModeFormat(D3DFormat* format) {
    Record(MakeCall(Call::GetDisplayModeFormat, 0, {displayModeAvailable_ ? 1 : 0}));
    // *format is not written when the mode is unavailable.
    if (!displayModeAvailable_) return false;
    *format = D3DFormat::X8R8G8B8;
    return true;
}

bool RecordingBackend::CheckDeviceFormat(D3DFormat adapterFormat, uint32_t usageFlags, D3DFormat format) {
    Record(MakeCall(Call::CheckDeviceFormat, 0,
                    {static_cast<int64_t>(adapterFormat), usageFlags, static_cast<int64_t>(format)}));
    const uint32_t support = format_support(format);
    if ((support & kSupportTexture) == 0) return false;
    // All the flags asked for must be in the table, query flags included, which is stricter than
    // FormatAllows.
    return (support & usageFlags) == usageFlags;
}

bool RecordingBackend::CheckDeviceMultiSampleType(D3DFormat format, bool windowed, uint32_t samples) {
    Record(MakeCall(Call::CheckDeviceMultiSampleType, 0,
                    {static_cast<int64_t>(format), windowed ? 1 : 0, samples}));
    // A format must be usable as a colour or depth target before its sample count matters. The
    // windowed flag is logged but does not affect the answer.
    return (format_support(format) & (usage::kRenderTarget | usage::kDepthStencil)) != 0 &&
           samples <= maxSamples_;
}

// ---------------------------------------------------------------------------
// Buffers

BufferRef RecordingBackend::CreateVertexBuffer(uint32_t size, uint32_t usageFlags, Pool pool) {
    RecordedCall c = MakeCall(Call::CreateVertexBuffer, 0, {size, usageFlags, static_cast<int64_t>(pool)});
    // ShouldFail stands first so that a planned failure is used up even when the size is 0 and the
    // call would be refused anyway.
    if (RecordFailure(c, ShouldFail(Call::CreateVertexBuffer) || size == 0)) return nullptr;
    auto buffer = std::make_shared<RecBuffer>(log_, size, false);
    return RecordCreated(c, std::move(buffer));
}

BufferRef RecordingBackend::CreateIndexBuffer(uint32_t size, uint32_t usageFlags, Pool pool, bool index32) {
    RecordedCall c =
        MakeCall(Call::CreateIndexBuffer, 0, {size, usageFlags, static_cast<int64_t>(pool), index32 ? 1 : 0});
    if (RecordFailure(c, ShouldFail(Call::CreateIndexBuffer) || size == 0)) return nullptr;
    // The index width is stored with the buffer; it does not change its size, which is given in
    // bytes.
    auto buffer = std::make_shared<RecBuffer>(log_, size, index32);
    return RecordCreated(c, std::move(buffer));
}

void* RecordingBackend::LockBuffer(BackendBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) {
    RecordedCall c = MakeCall(Call::LockBuffer, IdOf(buffer), {offset, size, flags});
    auto* b = dynamic_cast<RecBuffer*>(buffer);
    // The offset is tested first so that b->size - offset cannot wrap: in a buffer of 100 bytes,
    // offset 60 leaves 40, and a lock of 41 is refused. A size of 0 skips the length test. A null
    // or foreign buffer fails before ShouldFail is asked, so it does not use up a planned failure.
    if (RecordFailure(c, b == nullptr || ShouldFail(Call::LockBuffer) || offset > b->size ||
                             (size != 0 && size > b->size - offset)))
        return nullptr;
    b->locked = true;
    Record(std::move(c));
    // Points straight into the contents, so writes take effect at once and UnlockBuffer has
    // nothing to copy.
    return b->Data().data() + offset;
}

void RecordingBackend::UnlockBuffer(BackendBuffer* buffer) {
    if (auto* b = dynamic_cast<RecBuffer*>(buffer)) b->locked = false;
    Record(MakeCall(Call::UnlockBuffer, IdOf(buffer)));
}

// ---------------------------------------------------------------------------
// Textures and surfaces

TextureRef RecordingBackend::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                           uint32_t usageFlags, D3DFormat format, Pool pool) {
    RecordedCall c = MakeCall(
        Call::CreateTexture, 0,
        {width, height, levels, usageFlags, static_cast<int64_t>(format), static_cast<int64_t>(pool)});
    const bool depth = IsDepthFormat(format);
    // The zero tests stand before FullLevelCount, so it is not reached with an empty size. An 8x8
    // texture may have up to 4 levels (8, 4, 2, 1). The last condition ties depth formats and
    // depth usage together: either one without the other is refused.
    const bool valid = width != 0 && height != 0 && width <= maxTextureSize_ && height <= maxTextureSize_ &&
                       levels >= 1 && levels <= FullLevelCount(width, height) &&
                       FormatAllows(format, usageFlags) &&
                       depth == ((usageFlags & usage::kDepthStencil) != 0);
    if (RecordFailure(c, ShouldFail(Call::CreateTexture) || !valid)) return nullptr;
    // Targets get no level memory, so a later LockRect on them fails.
    const bool memory = (usageFlags & (usage::kRenderTarget | usage::kDepthStencil)) == 0;
    auto texture = std::make_shared<RecTexture>(log_, width, height, levels, 1, format, memory);
    return RecordCreated(c, std::move(texture));
}

TextureRef RecordingBackend::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usageFlags,
                                               D3DFormat format, Pool pool) {
    RecordedCall c =
        MakeCall(Call::CreateCubeTexture, 0,
                 {edge, levels, usageFlags, static_cast<int64_t>(format), static_cast<int64_t>(pool)});
    // Takes the size rules of CreateTexture with one edge for both directions, and refuses depth
    // formats altogether.
    const bool valid = edge != 0 && edge <= maxTextureSize_ && levels >= 1 &&
                       levels <= FullLevelCount(edge, edge) && FormatAllows(format, usageFlags) &&
                       !IsDepthFormat(format);
    if (RecordFailure(c, ShouldFail(Call::CreateCubeTexture) || !valid)) return nullptr;
    const bool memory = (usageFlags & usage::kRenderTarget) == 0;
    // Six faces, so the texture holds 6 * levels vectors.
    auto texture = std::make_shared<RecTexture>(log_, edge, edge, levels, 6, format, memory);
    return RecordCreated(c, std::move(texture));
}

SurfaceRef RecordingBackend::CreateRenderTarget(uint32_t width, uint32_t height, D3DFormat format,
                                                uint32_t samples) {
    RecordedCall c =
        MakeCall(Call::CreateRenderTarget, 0, {width, height, static_cast<int64_t>(format), samples});
    const bool valid = width != 0 && height != 0 && width <= maxTextureSize_ && height <= maxTextureSize_ &&
                       FormatAllows(format, usage::kRenderTarget);
    if (RecordFailure(c, ShouldFail(Call::CreateRenderTarget) || !valid)) return nullptr;
    // Too many samples are reduced, not refused: with a limit of 4, a request for 8 gives a
    // surface described with 4, while the log keeps the 8 that was asked for.
    auto surface = std::make_shared<RecSurface>(
        log_, SurfaceDesc{width, height, format, std::min(samples, maxSamples_.load())});
    return RecordCreated(c, std::move(surface));
}

SurfaceRef RecordingBackend::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFormat format,
                                                       uint32_t samples, bool discard) {
    RecordedCall c = MakeCall(Call::CreateDepthStencilSurface, 0,
                              {width, height, static_cast<int64_t>(format), samples, discard ? 1 : 0});
    // The kind of the format decides here; the support table is not consulted, so SetFormatSupport
    // does not change the outcome.
    const bool valid = width != 0 && height != 0 && width <= maxTextureSize_ && height <= maxTextureSize_ &&
                       IsDepthFormat(format);
    if (RecordFailure(c, ShouldFail(Call::CreateDepthStencilSurface) || !valid)) return nullptr;
    auto surface = std::make_shared<RecSurface>(
        log_, SurfaceDesc{width, height, format, std::min(samples, maxSamples_.load())});
    return RecordCreated(c, std::move(surface));
}

LockedRect RecordingBackend::LockRect(BackendTexture* texture, uint32_t face, uint32_t level,
                                      uint32_t flags) {
    RecordedCall c = MakeCall(Call::LockRect, IdOf(texture), {face, level, flags});
    auto* t = dynamic_cast<RecTexture*>(texture);
    // The order matters: the casts and index tests must pass before data is indexed. The last test
    // refuses textures made without memory.
    if (RecordFailure(c, t == nullptr || ShouldFail(Call::LockRect) || face >= t->faces ||
                             level >= t->levels || t->data[face * t->levels + level].empty()))
        return {};
    Record(std::move(c));
    const LevelLayout layout = ComputeLevelLayout(t->format, t->width, t->height, level);
    // The caller gets the level's own memory, so TextureLevel shows what was written without
    // waiting for the unlock.
    return LockedRect{static_cast<int32_t>(layout.pitch), t->data[face * t->levels + level].data()};
}

void RecordingBackend::UnlockRect(BackendTexture* texture, uint32_t face, uint32_t level) {
    Record(MakeCall(Call::UnlockRect, IdOf(texture), {face, level}));
}

SurfaceRef RecordingBackend::GetSurfaceLevel(const TextureRef& texture, uint32_t face, uint32_t level) {
    RecordedCall c = MakeCall(Call::GetSurfaceLevel, IdOf(texture.get()), {face, level});
    auto* t = dynamic_cast<RecTexture*>(texture.get());
    if (RecordFailure(
            c, t == nullptr || ShouldFail(Call::GetSurfaceLevel) || face >= t->faces || level >= t->levels))
        return nullptr;
    const LevelLayout layout = ComputeLevelLayout(t->format, t->width, t->height, level);
    // Takes the size of the level, not of the texture: level 1 of a 64x32 texture is a 32x16
    // surface. Each call makes a new surface object, even for the same level.
    auto surface = std::make_shared<RecSurface>(log_, SurfaceDesc{layout.width, layout.height, t->format, 0});
    surface->texture = texture;
    surface->face = face;
    surface->level = level;
    // The texture stays as the main object of the entry and the new surface becomes the second, so
    // the log links the two.
    c.object2 = surface->id();
    Record(std::move(c));
    return surface;
}

bool RecordingBackend::StretchRect(BackendSurface* source, const Rect* sourceRect, BackendSurface* dest,
                                   const Rect* destRect) {
    RecordedCall c = MakeCall(Call::StretchRect, IdOf(source));
    c.object2 = IdOf(dest);
    // Slots 0 and 5 tell whether a rectangle was given, which sets a missing one apart from one of
    // all zeros. The source corners go into slots 1 to 4; of the destination, just its presence is
    // logged. No pixels are copied.
    c.args[0] = sourceRect != nullptr ? 1 : 0;
    if (sourceRect != nullptr) {
        c.args[1] = sourceRect->left;
        c.args[2] = sourceRect->top;
        c.args[3] = sourceRect->right;
        c.args[4] = sourceRect->bottom;
    }
    c.args[5] = destRect != nullptr ? 1 : 0;
    const bool fail = ShouldFail(Call::StretchRect) || source == nullptr || dest == nullptr;
    c.failed = fail;
    Record(std::move(c));
    return !fail;
}

SurfaceRef RecordingBackend::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFormat format) {
    RecordedCall c =
        MakeCall(Call::CreateOffscreenPlainSurface, 0, {width, height, static_cast<int64_t>(format)});
    if (RecordFailure(c, ShouldFail(Call::CreateOffscreenPlainSurface) || width == 0 || height == 0))
        return nullptr;
    auto surface = std::make_shared<RecSurface>(log_, SurfaceDesc{width, height, format, 0});
    // Uses 4 bytes per pixel whatever the format. The cast makes the product size_t, so large
    // sizes do not overflow 32 bits on a 64-bit build.
    surface->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return RecordCreated(c, std::move(surface));
}

bool RecordingBackend::GetFrontBufferData(BackendSurface* surface) {
    // The surface's pixels are not written; success means just that the call was accepted.
    const bool fail = ShouldFail(Call::GetFrontBufferData) || surface == nullptr;
    RecordedCall c = MakeCall(Call::GetFrontBufferData, IdOf(surface));
    c.failed = fail;
    Record(std::move(c));
    return !fail;
}

bool RecordingBackend::SaveSurfaceToBmp(const std::string& nativePath, BackendSurface* surface) {
    const bool fail = ShouldFail(Call::SaveSurfaceToBmp) || surface == nullptr || nativePath.empty();
    // No file is written, and the log holds the length of the path instead of its text.
    RecordedCall c =
        MakeCall(Call::SaveSurfaceToBmp, IdOf(surface), {static_cast<int64_t>(nativePath.size())});
    c.failed = fail;
    Record(std::move(c));
    return !fail;
}

bool RecordingBackend::ReadPlainSurface(BackendSurface* surface, std::vector<uint8_t>* pixels) {
    auto* plain = dynamic_cast<RecSurface*>(surface);
    // Surfaces without pixels, such as targets and level surfaces, give false and leave *pixels
    // alone. This access is not logged.
    if (plain == nullptr || pixels == nullptr || plain->pixels.empty()) return false;
    *pixels = plain->pixels;
    return true;
}

// ---------------------------------------------------------------------------
// States

void RecordingBackend::SetRenderState(RenderState state, uint32_t value) {
    RecordedCall c = MakeCall(Call::SetRenderState, 0, {static_cast<int64_t>(state), value});
    const auto index = static_cast<size_t>(state);
    // While a block is open the value goes into the block alone, and the current state changes
    // when the block is applied. The static_cast relies on BeginStateBlock having stored a
    // RecStateBlock.
    if (recordingBlock_) {
        c.inStateBlock = true;
        static_cast<RecStateBlock*>(recordingBlock_.get())
            ->entries.push_back({false, 0, static_cast<uint32_t>(state), value});
    } else if (index < renderStates_.size()) {
        renderStates_[index] = value;
    }
    Record(std::move(c));
}

void RecordingBackend::SetSamplerState(uint32_t stage, SamplerStateType type, uint32_t value) {
    RecordedCall c = MakeCall(Call::SetSamplerState, 0, {stage, static_cast<int64_t>(type), value});
    const auto index = static_cast<size_t>(type);
    // Works as in SetRenderState, with the entry marked as a sampler state. Inside a block the
    // stage is stored unchecked, because ApplyStateBlock tests the ranges.
    if (recordingBlock_) {
        c.inStateBlock = true;
        static_cast<RecStateBlock*>(recordingBlock_.get())
            ->entries.push_back({true, stage, static_cast<uint32_t>(type), value});
    } else if (stage < 16 && index < kSamplerStateTypeCount) {
        samplerStates_[stage][index] = value;
    }
    Record(std::move(c));
}

void RecordingBackend::BeginStateBlock() {
    // An unfinished block is dropped when a new one begins, and its entries go with it.
    recordingBlock_ = std::make_shared<RecStateBlock>(log_);
    Record(MakeCall(Call::BeginStateBlock));
}

StateBlockRef RecordingBackend::EndStateBlock() {
    // Moved out first, so recording ends even when the call is made to fail. Without a
    // BeginStateBlock before it, the result is null and object 0 is logged.
    StateBlockRef block = std::move(recordingBlock_);
    recordingBlock_.reset();
    RecordedCall c = MakeCall(Call::EndStateBlock, IdOf(block.get()));
    if (ShouldFail(Call::EndStateBlock)) {
        c.failed = true;
        // Frees the block before the call is recorded, so its Release stands in the log ahead of
        // the failed EndStateBlock. The entry still names the id of the block.
        block.reset();
    }
    Record(std::move(c));
    return block;
}

void RecordingBackend::ApplyStateBlock(BackendStateBlock* block) {
    Record(MakeCall(Call::ApplyStateBlock, IdOf(block)));
    auto* b = dynamic_cast<RecStateBlock*>(block);
    if (b == nullptr) return;
    // Values go straight to the shadow state in the order they were set, without a SetRenderState
    // or SetSamplerState entry in the log. Entries out of range are passed over.
    for (const StateBlockEntry& e : b->entries) {
        if (e.sampler) {
            if (e.stage < 16 && e.type < kSamplerStateTypeCount) samplerStates_[e.stage][e.type] = e.value;
        } else if (e.type < kRenderStateCount) {
            renderStates_[e.type] = e.value;
        }
    }
}

// ---------------------------------------------------------------------------
// Bindings

void RecordingBackend::SetTexture(uint32_t stage, const TextureRef& texture) {
    Record(MakeCall(Call::SetTexture, IdOf(texture.get()), {stage}));
    // The reference keeps the texture alive while it is bound. Since the call is logged first, a
    // release caused by replacing the old texture follows it in the log. Stages from 16 up are
    // logged but not bound.
    if (stage < 16) textures_[stage] = texture;
}

void RecordingBackend::SetStreamSource(uint32_t stream, const BufferRef& buffer, uint32_t offset,
                                       uint32_t stride) {
    Record(MakeCall(Call::SetStreamSource, IdOf(buffer.get()), {stream, offset, stride}));
    // The offset and stride are found in the log alone; the shadow state keeps just the buffer.
    if (stream < 16) streams_[stream] = buffer;
}

void RecordingBackend::SetIndices(const BufferRef& buffer) {
    Record(MakeCall(Call::SetIndices, IdOf(buffer.get())));
    // A null buffer unbinds the indices and is logged as object 0.
    indices_ = buffer;
}

void RecordingBackend::SetVertexDeclaration(const DeclarationRef& declaration) {
    Record(MakeCall(Call::SetVertexDeclaration, IdOf(declaration.get())));
    declaration_ = declaration;
}

void RecordingBackend::SetVertexShader(const ShaderRef& shader) {
    Record(MakeCall(Call::SetVertexShader, IdOf(shader.get())));
    // Kept beyond the log entry because comparison_stages looks at the bound shaders at each draw.
    vertexShader_ = shader;
}

void RecordingBackend::SetPixelShader(const ShaderRef& shader) {
    Record(MakeCall(Call::SetPixelShader, IdOf(shader.get())));
    pixelShader_ = shader;
}

namespace {

void RecordConstants(RecordedCall* c, const float* data, uint32_t count) {
    // A register is 4 floats, so a count of 3 copies 12. The copy lets the log outlast the
    // caller's data.
    if (data != nullptr) c->floats.assign(data, data + static_cast<size_t>(count) * 4);
}

}  // namespace

void RecordingBackend::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    RecordedCall c = MakeCall(Call::SetVertexShaderConstantF, 0, {start, count});
    RecordConstants(&c, data, count);
    // Registers past the end are left out of the shadow state, although the log entry holds them
    // all. Starting at the last register with a count of 2 stores the first one alone. The 16
    // bytes are the 4 floats of one register.
    for (uint32_t i = 0; i < count && start + i < kFloatRegisterCount; ++i) {
        std::memcpy(vertexFloats_[start + i].data(), data + i * 4, 16);
    }
    Record(std::move(c));
}

void RecordingBackend::SetVertexShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) {
    // The log keeps the first value alone, or 0 when the count is 0; the full set goes into
    // vertexBools_.
    Record(MakeCall(Call::SetVertexShaderConstantB, 0, {start, count, count > 0 ? data[0] : 0}));
    for (uint32_t i = 0; i < count && start + i < kBoolRegisterCount; ++i)
        vertexBools_[start + i] = data[i];
}

void RecordingBackend::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    RecordedCall c = MakeCall(Call::SetPixelShaderConstantF, 0, {start, count});
    RecordConstants(&c, data, count);
    // Clips to the register count like the vertex version, but fills a separate set of registers.
    for (uint32_t i = 0; i < count && start + i < kFloatRegisterCount; ++i) {
        std::memcpy(pixelFloats_[start + i].data(), data + i * 4, 16);
    }
    Record(std::move(c));
}

void RecordingBackend::SetPixelShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) {
    Record(MakeCall(Call::SetPixelShaderConstantB, 0, {start, count, count > 0 ? data[0] : 0}));
    for (uint32_t i = 0; i < count && start + i < kBoolRegisterCount; ++i)
        pixelBools_[start + i] = data[i];
}

void RecordingBackend::SetViewport(const Viewport& viewport) {
    RecordedCall c =
        MakeCall(Call::SetViewport, 0, {viewport.x, viewport.y, viewport.width, viewport.height});
    // The depth range goes into floats because args holds integers and would lose the fraction.
    c.floats = {viewport.minZ, viewport.maxZ};
    Record(std::move(c));
    viewport_ = viewport;
}

void RecordingBackend::SetRenderTarget(uint32_t slot, const SurfaceRef& surface) {
    Record(MakeCall(Call::SetRenderTarget, IdOf(surface.get()), {slot}));
    if (slot >= 4) return;
    if (slot == 0 && !surface) return;  // render target 0 cannot be unset
    targets_[slot] = surface;
    // Binding target 0 sets the viewport to the whole surface with depth 0 to 1, so a caller that
    // wants another viewport must set it afterwards. The other slots leave it alone, and no
    // SetViewport entry is logged for the change.
    if (slot == 0) viewport_ = Viewport{0, 0, surface->desc().width, surface->desc().height, 0.0f, 1.0f};
}

void RecordingBackend::SetDepthStencilSurface(const SurfaceRef& surface) {
    Record(MakeCall(Call::SetDepthStencilSurface, IdOf(surface.get())));
    // Null is accepted here, unlike for target 0, and leaves no depth surface bound.
    depth_ = surface;
}

// ---------------------------------------------------------------------------
// Drawing

void RecordingBackend::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                             uint32_t stencil) {
    // Slot 0 tells how many rectangles were given, but just the first one is logged, in slots 4 to
    // 7. Nothing is cleared in any surface.
    RecordedCall c = MakeCall(Call::Clear, 0, {rectCount, flags, color, stencil});
    if (rectCount > 0 && rects != nullptr) {
        c.args[4] = rects[0].left;
        c.args[5] = rects[0].top;
        c.args[6] = rects[0].right;
        c.args[7] = rects[0].bottom;
    }
    c.floats = {z};
    Record(std::move(c));
}

uint32_t RecordingBackend::comparison_stages() const {
    uint32_t stages = 0;
    for (const ShaderRef& shader : {vertexShader_, pixelShader_}) {
        // Joins the bits of both shaders. An unbound shader adds nothing, since the cast of a null
        // pointer is null.
        if (const auto* s = dynamic_cast<const RecShader*>(shader.get())) stages |= ComparisonStages(s->code);
    }
    return stages;
}

void RecordingBackend::RecordDraw(RecordedCall&& call) {
    // Taken at the draw, so the entry describes the shaders bound at that moment even if others
    // are bound later. The slot is overwritten, so a draw's own arguments must stay clear of it;
    // DrawIndexedPrimitive uses the most, slots 0 to 5.
    call.args[kComparisonArg] = comparison_stages();
    Record(std::move(call));
}

void RecordingBackend::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    RecordDraw(MakeCall(Call::DrawPrimitive, 0, {static_cast<int64_t>(type), startVertex, primitiveCount}));
}

void RecordingBackend::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                            uint32_t vertexCount, uint32_t startIndex,
                                            uint32_t primitiveCount) {
    RecordDraw(MakeCall(
        Call::DrawIndexedPrimitive, 0,
        {static_cast<int64_t>(type), baseVertex, minIndex, vertexCount, startIndex, primitiveCount}));
}

void RecordingBackend::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void*,
                                       uint32_t stride) {
    // The vertex pointer is ignored, so the log tells the shape of the draw but not its vertices.
    RecordDraw(MakeCall(Call::DrawPrimitiveUP, 0, {static_cast<int64_t>(type), primitiveCount, stride}));
}

void RecordingBackend::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                              uint32_t primitiveCount, const void*, bool index32, const void*,
                                              uint32_t stride) {
    // Both data pointers are ignored; of the indices, the log keeps whether they are 32-bit.
    RecordDraw(MakeCall(
        Call::DrawIndexedPrimitiveUP, 0,
        {static_cast<int64_t>(type), minIndex, vertexCount, primitiveCount, index32 ? 1 : 0, stride}));
}

// ---------------------------------------------------------------------------
// Programs

DeclarationRef RecordingBackend::CreateVertexDeclaration(const DeclElement* elements, uint32_t count) {
    RecordedCall c = MakeCall(Call::CreateVertexDeclaration, 0, {count});
    // An empty declaration is refused, and the test comes before the elements are copied.
    if (RecordFailure(c, ShouldFail(Call::CreateVertexDeclaration) || elements == nullptr || count == 0))
        return nullptr;
    auto declaration = std::make_shared<RecDeclaration>(log_, elements, count);
    return RecordCreated(c, std::move(declaration));
}

ShaderRef RecordingBackend::CreateVertexShader(const ShaderCode& code) {
    // The comparison stages are worked out from the code before the failure test, so a refused
    // shader is logged with them too.
    RecordedCall c = MakeCall(Call::CreateVertexShader, 0, {code.constantCount, ComparisonStages(code)});
    if (RecordFailure(c, ShouldFail(Call::CreateVertexShader))) return nullptr;
    auto shader = std::make_shared<RecShader>(log_, code);
    return RecordCreated(c, std::move(shader));
}

ShaderRef RecordingBackend::CreatePixelShader(const ShaderCode& code) {
    RecordedCall c = MakeCall(Call::CreatePixelShader, 0, {code.constantCount, ComparisonStages(code)});
    if (RecordFailure(c, ShouldFail(Call::CreatePixelShader))) return nullptr;
    // Both kinds of shader use the same class; the creating call in the log and the slot they are
    // bound to tell them apart.
    auto shader = std::make_shared<RecShader>(log_, code);
    return RecordCreated(c, std::move(shader));
}

}  // namespace bm
