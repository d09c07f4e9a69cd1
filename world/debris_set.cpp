/*
 * Turns a model file into a DebrisSet owned by the global DebrisSets table. The file is read into
 * memory once and checked twice, header first and then the full model, before a slot is taken, so
 * a refused file leaves the table as it was. After that the material is read, its textures are
 * loaded or shared with other sets, the vertices are tagged with their piece number and the device
 * buffers are made from them. A failure at that last step is undone through FreeDebrisModel, the
 * same path that unloads a set.
 */
#include "world/debris_set.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "gfx/texture_loader.h"
#include "gfx/textures.h"
#include "platform/byte_source.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "world/material_binding.h"
#include "world/model_table.h"
#include "world/mox_file.h"

namespace bm {

DebrisSetTable DebrisSets;

namespace {

constexpr float kVelocityScale = 50.0f;
constexpr float kSpinScale = 5.0f;

// Why a debris file is refused, beyond the checks of the model reader.
const char* DebrisRequirement(const MoxHeader& header) {
    // The high half is compared as a signed number, so a version word with its top bit set counts
    // as negative and is refused too.
    if ((header.versionWord >> 16) == 1 ||
        static_cast<int16_t>(header.versionWord >> 16) < kMoxWidePartsVersion)
        return "version below 0x0200";
    if ((header.versionWord & 1u) != 0) return "32-bit indices";
    if (header.materialCount != 1) return "not exactly one material";
    // The signed cast turns a count above 2^31 - 1 into a negative number, which the lower limit
    // then catches. The upper limit keeps the piece index inside pieceVelocity and pieceSpin.
    const auto nodes = static_cast<int32_t>(header.nodeCount);
    if (nodes < 1 || nodes > kMaxDebrisPieces) return "node count outside 1 ... 64";
    return nullptr;
}

// The whole file, or empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const char* path) {
    std::vector<uint8_t> bytes;
    FileSource source(path);
    if (!source.IsOpen() || !ReadRemaining(source, &bytes)) return {};
    return bytes;
}

int32_t TakeDebrisSlot() {
    // Holes left by freed sets are filled before the table grows. The returned entry is still
    // null, so the caller has to store its set there before another slot is taken.
    for (int32_t slot = 0; slot < DebrisSets.usedSlots; ++slot)
        if (DebrisSets.slots[slot] == nullptr) return slot;
    if (DebrisSets.usedSlots >= kDebrisSetSlots) return -1;
    return DebrisSets.usedSlots++;
}

// A texture slot of the set's material: another set's, else its file.
void BindSlot(DebrisSet& set, int32_t t) {
    Material& m = set.material;
    const std::string& name = m.texNames[t];
    for (int32_t slot = 0; slot < DebrisSets.usedSlots; ++slot) {
        DebrisSet* other = DebrisSets.slots[slot];
        if (other == nullptr || other == &set) continue;
        Material& j = other->material;
        if (!EqualsNoCase(j.texturesFolder, m.texturesFolder)) continue;
        for (int32_t s = 0; s < kMaterialTextureSlots; ++s) {
            // Slot 0 of the other set counts as a match only while that material is textured; the
            // remaining slots are compared by name alone.
            if (!(s > 0 || j.textured()) || !EqualsNoCase(j.texNames[s], name)) continue;
            if (j.textures[s] != nullptr) {
                // FreeDebrisModel releases the textures set by set, so a shared texture needs a
                // reference for this set as well.
                j.textures[s]->AddRef();
                m.textures[t] = j.textures[s];
            } else {
                j.MatClass[1] = 0;
            }
            return;
        }
    }
    m.textures[t] = LoadTexture(kDebrisTexturesFolder, name, nullptr, true);
    if (t == 0 && m.textures[0] == nullptr) m.MatClass[1] = 0;
}

}  // namespace

// The rotation goes through a quaternion: t is the trace plus 1, which equals 4w², so s is 4w and
// the differences divided by s are the quaternion's x, y and z. Dividing those by h, the sine of
// the half angle, gives a unit axis. For a quarter turn with local[4] = 1, local[1] = -1 and
// local[10] = 1: t = 2, s = 2.828, w = h = 0.7071, angle = 1.5708, and spin[2] = 1 x 1.5708 x 5 =
// 7.85.
void ComputeDebrisPiece(const float local[16], float velocity[3], float spin[3]) {
    for (int a = 0; a < 3; ++a) {
        velocity[a] = local[12 + a] * kVelocityScale;
        spin[a] = 0.0f;
    }
    const float t = local[0] + local[5] + local[10] + 1.0f;
    // A half turn has trace -1 and so t = 0, where the division by s has no value; the spin then
    // stays zero. Written as a negation, the test also stops NaN.
    if (!(t > 0.000001f)) return;
    const float s = 2.0f * std::sqrt(t);
    // A scaled node (or rounding) gives w above 1, where arccos and the
    // square root have no value: w stays at most 1.
    const float w = std::min(s * 0.25f, 1.0f);
    const float axis[3] = {(local[9] - local[6]) / s, (local[2] - local[8]) / s, (local[4] - local[1]) / s};
    const float angle = 2.0f * std::acos(w);
    float h = std::sqrt(1.0f - w * w);
    // Near no rotation both the angle and h approach 0. Dividing by 1 instead keeps the spin
    // finite and close to zero.
    if (std::fabs(h) < 0.0005f) h = 1.0f;
    for (int a = 0; a < 3; ++a)
        spin[a] = axis[a] * (angle / h) * kSpinScale;
}

int32_t LoadDebrisModel() {
    return LoadDebrisModelFrom(kDebrisModelPath);
}

int32_t LoadDebrisModelFrom(const char* path) {
    if (path == nullptr || CurrentRenderDevice == nullptr) return -1;
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    MoxHeader header;
    {
        MemorySource headerSource(bytes);
        if (ReadMoxHeader(headerSource, &header) != MoxError::None) return -1;
    }
    if (const char* refused = DebrisRequirement(header)) {
        LogLine("LoadDebrisModel: %s: %s\n", path, refused);
        return -1;
    }
    // Dummy records are not read: the file is checked without them.
    const uint32_t noDummies = 0;
    // The dummy count at byte 28 is zeroed in the memory copy, not on disk. This has to follow the
    // header read, which shows that these bytes exist.
    std::memcpy(bytes.data() + 28, &noDummies, sizeof noDummies);
    MoxFileData data;
    MemorySource source(bytes);
    if (const MoxError error = ReadMoxFile(source, &data); error != MoxError::None) {
        LogLine("LoadDebrisModel: %s: %s\n", path, MoxErrorName(error));
        return -1;
    }

    const int32_t slot = TakeDebrisSlot();
    if (slot < 0) {
        LogLine("LoadDebrisModel: %s: the debris table is full\n", path);
        return -1;
    }
    auto* set = new DebrisSet;
    // The set enters the table before its buffers exist, so that FreeDebrisModel can undo a
    // half-built set by its slot number.
    DebrisSets.slots[slot] = set;
    set->vertexCount = static_cast<int32_t>(data.vertices.size());
    set->triangleCount = static_cast<int32_t>(data.indices.size() / 3);
    set->pieceCount = static_cast<int32_t>(data.nodes.size());
    set->material.id = data.materialIds[0];
    set->material.texturesFolder = kDebrisTexturesFolder;

    // This comes before the binding loop, which works from the texture names of the material. The
    // returned colour set goes into Models, which is shared state beyond this set.
    Models.ChosenColourSet =
        ReadMaterials(path, std::span<Material>(&set->material, 1), Models.LoadOptions.ColourSet, false);
    for (int32_t t = 0; t < kMaterialTextureSlots; ++t) {
        if (set->material.texNames[t].empty() || (t == 0 && !set->material.textured())) continue;
        BindSlot(*set, t);
    }

    // Vertices that belong to no part keep 0 and so move with piece 0.
    for (MoxVertex& v : data.vertices)
        v.uv2[0] = v.uv2[1] = 0.0f;
    for (int32_t n = 0; n < set->pieceCount; ++n) {
        const ModelNode& node = data.nodes[static_cast<size_t>(n)];
        for (int32_t p = 0; p < node.partCount; ++p) {
            const ModelPart& part = data.parts[static_cast<size_t>(node.firstPart + p)];
            // The integer's bits are stored, not its value: piece 3 becomes the bit pattern
            // 0x00000003, not 3.0f, and a reader must take it back as an integer. The range
            // includes lastVertex.
            for (int32_t i = part.firstVertex; i <= part.lastVertex; ++i)
                data.vertices[static_cast<size_t>(i)].uv2[0] = std::bit_cast<float>(n);
        }
        ComputeDebrisPiece(node.local, set->pieceVelocity[n], set->pieceSpin[n]);
    }
    // Narrowing loses nothing, because files with 32-bit indices were refused above.
    const std::vector<uint16_t> indices(data.indices.begin(), data.indices.end());
    RenderDevice* device = CurrentRenderDevice;
    set->vertexBuffer =
        device->CreateVertexBuffer(ResourceUsage::Managed, data.vertices.data(),
                                   static_cast<uint32_t>(data.vertices.size() * sizeof(MoxVertex)));
    if (set->vertexBuffer != nullptr)
        set->indexBuffer =
            device->CreateIndexBuffer(false, ResourceUsage::Managed, indices.data(),
                                      static_cast<uint32_t>(indices.size() * sizeof(uint16_t)));
    if (set->vertexBuffer == nullptr || set->indexBuffer == nullptr) {
        LogLine("LoadDebrisModel: %s: no device buffers\n", path);
        FreeDebrisModel(slot);
        return -1;
    }
    return slot;
}

void FreeDebrisModel(int32_t slot) {
    if (slot < 0 || slot >= kDebrisSetSlots || DebrisSets.slots[slot] == nullptr) return;
    DebrisSet* set = DebrisSets.slots[slot];
    ReleaseMaterialTextures(set->material);
    ReleaseAndClear(set->vertexBuffer);
    ReleaseAndClear(set->indexBuffer);
    delete set;
    DebrisSets.slots[slot] = nullptr;
    // Keeps usedSlots one past the last filled slot. With slots 0 and 2 filled and 1 empty,
    // freeing 2 takes it from 3 down to 1.
    while (DebrisSets.usedSlots > 0 && DebrisSets.slots[DebrisSets.usedSlots - 1] == nullptr)
        --DebrisSets.usedSlots;
}

}  // namespace bm
