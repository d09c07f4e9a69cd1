/*
 * Joins the features' slot and pair records into constant tables while compiling, then makes and
 * links the programs from those tables at run time. Each table entry pairs a source with the
 * address of a slot in Shaders, so creation writes straight through the table into the slots that
 * the passes read. Layouts and programs have to be made before any pair is linked, because linking
 * reads the finished objects back through the same entries.
 */
#include "render/shader_set.h"

#include <array>
#include <span>
#include <string>

#include "platform/log.h"
#include "render/shader_programs.h"

namespace bm {

ShaderSlots Shaders;

namespace {

// The render features whose records make the set; their pairs are linked in
// this order.
constexpr const ProgramFeature* kFeatures[] = {
    &kScreenFeature, &kModelFeature,  &kShadowFeature, &kLevelFeature,
    &kSkyFeature,    &kEffectFeature, &kGrassFeature,  &kPostFeature,
};

// The stand-ins of the slots no feature fills: a source (so the group goes
// on) without a place (so nothing is made).
constexpr VertexElement kNoLayout[] = {{kVertexElementEnd, 0, 0, 0, 0}};
constexpr ShaderCode kNoProgram = {};

// The two overloads let JoinSlots take layout slots and program slots with the same code.
constexpr const VertexElement* SourceOf(const LayoutSlot& s) {
    return s.elements;
}
constexpr const ShaderCode* SourceOf(const ProgramSlot& s) {
    return s.code;
}

// One group of the table: every slot a feature claims gets its source and
// its place in `places`; two claims of one slot, or a slot outside the
// group, stop the build.
template <typename Entry, typename Slot, typename Place, size_t Count>
consteval std::array<Entry, Count + 1> JoinSlots(std::span<const Slot> ProgramFeature::*group,
                                                 Place (&places)[Count], const Entry& empty) {
    // One entry more than there are slots, for the null source that ends the group.
    std::array<Entry, Count + 1> entries{};
    for (size_t i = 0; i < Count; ++i)
        entries[i] = empty;
    std::array<bool, Count> claimed{};
    for (const ProgramFeature* feature : kFeatures) {
        for (const Slot& s : feature->*group) {
            // JoinSlots runs only in the compiler, where reaching a throw is a compile error, so a
            // bad record never gets as far as a running program.
            if (s.slot < 0 || static_cast<size_t>(s.slot) >= Count) throw "a slot outside its group";
            const auto slot = static_cast<size_t>(s.slot);
            if (claimed[slot]) throw "two features claim one slot";
            claimed[slot] = true;
            entries[slot] = {SourceOf(s), &places[slot], true};
        }
    }
    entries[Count] = {nullptr, nullptr, true};
    return entries;
}

constexpr auto kLayoutEntries = JoinSlots(&ProgramFeature::layouts, Shaders.VertexLayouts,
                                          VertexDeclarationEntry{kNoLayout, nullptr, false});
constexpr auto kVertexProgramEntries = JoinSlots(&ProgramFeature::vertexPrograms, Shaders.VertexPrograms,
                                                 VertexShaderEntry{&kNoProgram, nullptr, false});
constexpr auto kPixelProgramEntries = JoinSlots(&ProgramFeature::pixelPrograms, Shaders.PixelPrograms,
                                                PixelShaderEntry{&kNoProgram, nullptr, false});

// The total is needed as a constant first, since it is the array size in the return type of
// JoinPairs.
consteval size_t CountPairs() {
    size_t n = 0;
    for (const ProgramFeature* feature : kFeatures)
        n += feature->pairs.size();
    return n;
}

// Every feature's pairs; a pair whose programs no feature provides stops
// the build.
consteval std::array<ProgramPair, CountPairs()> JoinPairs() {
    std::array<ProgramPair, CountPairs()> pairs{};
    size_t n = 0;
    for (const ProgramFeature* feature : kFeatures) {
        for (const ProgramPair& p : feature->pairs) {
            // The range test comes before the indexing, and a null place marks a slot that no
            // feature claimed.
            if (p.vertex >= kVertexProgramCount || kVertexProgramEntries[p.vertex].result == nullptr ||
                p.pixel >= kPixelProgramCount || kPixelProgramEntries[p.pixel].result == nullptr)
                throw "a pair names an empty slot";
            pairs[n++] = p;
        }
    }
    return pairs;
}
constexpr auto kPairs = JoinPairs();

}  // namespace

// The table holds bare pointers into the joined arrays, which stay valid because those arrays have
// static storage.
const ShaderTable ShaderSet = {kLayoutEntries.data(), kVertexProgramEntries.data(),
                               kPixelProgramEntries.data()};

const ProgramPair* const kProgramPairs = kPairs.data();
const size_t kProgramPairCount = kPairs.size();

namespace {

// Size of a group up to its null source.
template <typename Entry>
size_t GroupSize(const Entry* entries) {
    // A null group counts as empty, and the closing entry is not counted.
    size_t n = 0;
    while (entries != nullptr && entries[n].source != nullptr)
        ++n;
    return n;
}

void LogFailure(RenderDevice* device, const char* group, size_t slot) {
    std::string message = device->TakeProgramLog();
    LogLine("Graphics: %s %zu cannot be made%s%s\n", group, slot, message.empty() ? "" : ": ",
            message.c_str());
}

template <typename Entry, typename Make>
bool MakeGroup(RenderDevice* device, const Entry* entries, const char* group, Make make) {
    const size_t count = GroupSize(entries);
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        if (e.result == nullptr) continue;
        *e.result = make(e.source);
        // An entry that is not required may fail: its slot stays null and the loop goes on. After
        // a required failure, the objects already made stay in their slots.
        if (*e.result == nullptr && e.required) {
            LogFailure(device, group, i);
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t CreateShaderSet(const ShaderTable& table, const ProgramPair* pairs, size_t pairCount) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return kShadersFailed;
    // The || chain keeps the order and stops at the first group that fails, so later groups are
    // not tried.
    if (!MakeGroup(device, table.declarations, "vertex layout",
                   [&](const VertexElement* e) { return device->CreateVertexDeclaration(e); }) ||
        !MakeGroup(device, table.vertexShaders, "vertex program",
                   [&](const ShaderCode* c) { return device->CreateVertexShader(*c); }) ||
        !MakeGroup(device, table.pixelShaders, "pixel program",
                   [&](const ShaderCode* c) { return device->CreatePixelShader(*c); })) {
        return kShadersFailed;
    }
    // With a pairCount of 0 this only makes the objects, and the pairs can be joined later through
    // LinkProgramPair.
    for (size_t i = 0; i < pairCount; ++i) {
        if (!LinkProgramPair(table, pairs[i])) return kShadersFailed;
    }
    return kShadersOk;
}

bool LinkProgramPair(const ShaderTable& table, const ProgramPair& p) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return false;
    // Counted from the table given, which need not be ShaderSet, so an index is checked against
    // that table's own length before use.
    const size_t vertexCount = GroupSize(table.vertexShaders);
    const size_t pixelCount = GroupSize(table.pixelShaders);
    // An index past the group, or an entry without a place, gives null here instead of a read out
    // of bounds; with ShaderSet, vertex index 45 is the first such index. LinkPrograms then gets
    // the null and its result decides.
    VertexShader* vertex = p.vertex < vertexCount && table.vertexShaders[p.vertex].result != nullptr
                               ? *table.vertexShaders[p.vertex].result
                               : nullptr;
    PixelShader* pixel = p.pixel < pixelCount && table.pixelShaders[p.pixel].result != nullptr
                             ? *table.pixelShaders[p.pixel].result
                             : nullptr;
    if (device->LinkPrograms(vertex, pixel)) return true;
    const std::string message = device->TakeProgramLog();
    LogLine("Graphics: vertex program %u and pixel program %u do not link%s%s\n", p.vertex, p.pixel,
            message.empty() ? "" : ": ", message.c_str());
    return false;
}

int32_t CreateShaderSet() {
    return CreateShaderSet(ShaderSet, kProgramPairs, kProgramPairCount);
}

void ReleaseShaderSet() {
    ReleaseShaders(ShaderSet);
}

}  // namespace bm
