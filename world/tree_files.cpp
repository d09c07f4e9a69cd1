/*
 * Reads the two kinds of tree file, checks them and turns them into entries of TreeModels and
 * TrxTreeModels with textures and device buffers. ReadTreeFile and ReadTrxFile fill a CPU copy and
 * return an error code; LoadTree and LoadTrxTree take a slot only once that copy has passed its
 * checks, then bind textures, create buffers and derive shapes, levels or normals. Textures
 * already held in the tables are shared by reference where a match is found. A failure after the
 * slot is taken goes through FreeTree or FreeTrxTree, which remove the half-built entry.
 */
#include "world/tree_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "gfx/texture_loader.h"
#include "gfx/textures.h"
#include "physics/collision_shape.h"
#include "platform/byte_source.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "world/material_binding.h"
#include "world/model_table.h"

namespace bm {
namespace {

// ---- Reading ------------------------------------------------------------------

// A count of the file as the tables hold it (32-bit signed).
bool CountFits(uint32_t count) {
    // 2147483647 passes and 2147483648 does not, so later casts of a count to int32_t keep its
    // value.
    return count <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
}

// Reads the elements as raw bytes straight into the vector, so T must have the layout of the file;
// the static_asserts on the vertex structs hold their sizes to it. The vector is resized before
// the read, which is why both readers compare the needed bytes with what is left before they call
// this.
template <typename T>
bool ReadArray(ByteSource& source, std::vector<T>& out, uint64_t count) {
    out.resize(static_cast<size_t>(count));
    return source.ReadExact(out.data(), count * sizeof(T));
}

// Cuts the 64-byte field down to the length that texture names keep: a name of 40 characters is
// left with its first 31.
std::string NameField(const uint8_t* record) {
    std::string name = LoadFixedString(record, kTreeNameRecordSize);
    if (name.size() > kTreeTextureNameLength) name.resize(kTreeTextureNameLength);
    return name;
}

// An empty index list passes even when there are no vertices. With 100 vertices, index 99 passes
// and 100 does not.
bool IndicesBelow(const std::vector<uint16_t>& indices, uint64_t vertexCount) {
    return std::all_of(indices.begin(), indices.end(), [&](uint16_t i) { return i < vertexCount; });
}

// Reads one list's parts (24-byte records) and level records (8 bytes).
bool ReadParts(ByteSource& source, std::vector<TrxPart>& parts, uint32_t count) {
    // The vector gets its full size before the read, because the callback stores by record index
    // instead of appending. The values go in unchecked; CheckList judges them once the lists have
    // been read.
    parts.resize(count);
    return ReadRecords(source, count, kTrxPartSize, [&](const uint8_t* r, uint64_t i) {
        TrxPart& p = parts[static_cast<size_t>(i)];
        p.material = LoadI32(r);
        p.value = LoadI32(r + 4);
        p.firstVertex = LoadI32(r + 8);
        p.vertexCount = LoadI32(r + 12);
        p.firstIndex = LoadI32(r + 16);
        p.triangleCount = LoadI32(r + 20);
    });
}

// The fields are signed 16-bit values, so a negative part range can arrive here and is refused
// later by CheckList. The two level bounds need no check, as ComputeTrxLevels only compares them
// with a level.
bool ReadLevels(ByteSource& source, std::vector<TrxLevelRecord>& levels, uint32_t count) {
    levels.resize(count);
    return ReadRecords(source, count, kTrxLevelSize, [&](const uint8_t* r, uint64_t i) {
        TrxLevelRecord& l = levels[static_cast<size_t>(i)];
        l.firstPart = LoadI16(r);
        l.partCount = LoadI16(r + 2);
        l.lowestLevel = LoadI16(r + 4);
        l.levelLimit = LoadI16(r + 6);
    });
}

// A range [first, first + count) inside [0, size).
bool RangeInside(int64_t first, int64_t count, int64_t size) {
    // The callers pass values of at most 32 bits, so the 64-bit sum cannot wrap. With a size of 6,
    // first 4 and count 2 fit, count 3 does not, and an empty range at 6 still counts as inside.
    return first >= 0 && count >= 0 && first + count <= size;
}

// Checks one list against the counts it refers to and returns the first mismatch. It expects
// firstIndex to count within the list's own triangles, so it has to run before ReadTrxFile shifts
// the second list. LoadTrxTree later indexes the parts by these ranges without another check.
TreeFileError CheckList(const std::vector<TrxPart>& parts, const std::vector<TrxLevelRecord>& levels,
                        uint64_t vertexCount, uint64_t indexCount, uint64_t materialCount) {
    for (const TrxPart& p : parts) {
        if (!RangeInside(p.firstVertex, p.vertexCount, static_cast<int64_t>(vertexCount)))
            return TreeFileError::PartVertices;
        // The product is taken in 64 bits: 1000000000 triangles need 3000000000 indices, more than
        // int32_t can hold.
        if (!RangeInside(p.firstIndex, int64_t{p.triangleCount} * 3, static_cast<int64_t>(indexCount)))
            return TreeFileError::PartIndices;
        if (p.material < 0 || static_cast<uint64_t>(p.material) >= materialCount)
            return TreeFileError::PartMaterial;
    }
    for (const TrxLevelRecord& l : levels) {
        if (!RangeInside(l.firstPart, l.partCount, static_cast<int64_t>(parts.size())))
            return TreeFileError::LevelParts;
    }
    return TreeFileError::None;
}

// ---- Slots --------------------------------------------------------------------

template <typename Table>
int32_t TakeTreeSlot(Table& table) {
    // The first hole is filled before the table grows. With slots 0 and 2 filled and usedSlots 3,
    // this gives 1 and leaves usedSlots alone; with slots 0 to 2 filled it gives 3 and raises
    // usedSlots to 4. The caller must store its object before the next call, since a slot that is
    // still null would be handed out again.
    for (int32_t slot = 0; slot < table.usedSlots; ++slot)
        if (table.slots[slot] == nullptr) return slot;
    // No hole and no room to grow: the loaders log this and give up.
    if (table.usedSlots >= kTreeSlotCount) return -1;
    return table.usedSlots++;
}

// Lowers usedSlots past the empty slots at the end, so that searches stop at the last filled one.
// With only slot 0 filled and usedSlots 3 it becomes 1. A hole below a filled slot stays and is
// found again by TakeTreeSlot.
template <typename Table>
void ShrinkUsedSlots(Table& table) {
    while (table.usedSlots > 0 && table.slots[table.usedSlots - 1] == nullptr)
        --table.usedSlots;
}

// The range is tested before the table is read, so the -1 of a failed load can be passed in and is
// simply not in the table.
template <typename Table>
bool InTreeTable(const Table& table, int32_t slot) {
    return slot >= 0 && slot < kTreeSlotCount && table.slots[slot] != nullptr;
}

// ---- Textures -----------------------------------------------------------------

// The provider's texture for a name less its last four characters.
Texture* ProviderTexture(VehicleTextureProvider& provider, const std::string& name) {
    // "bark.tga" is looked up as "bark". A name shorter than four characters gives an empty stem
    // instead of wrapping the length around.
    const std::string_view stem = std::string_view(name).substr(0, name.size() >= 4 ? name.size() - 4 : 0);
    return provider.TextureByName(stem);
}

// The loaders leave a material's folder empty when they are given none, and this turns that back
// into the null pointer for LoadTexture.
const char* FolderOrNull(const std::string& folder) {
    return folder.empty() ? nullptr : folder.c_str();
}

// A material whose texture is not bound is no match, so the result always has a texture to share.
// The folder must agree as well as the name, because files of the same name in two folders can
// hold different pictures.
bool SameTexture(const Material& m, int32_t slot, const Material& wanted, const std::string& name) {
    return m.textures[slot] != nullptr && EqualsNoCase(m.texturesFolder, wanted.texturesFolder) &&
           EqualsNoCase(m.texNames[slot], name);
}

// The added reference belongs to the new holder. ReleaseTree and ReleaseTrx release the textures
// of their own materials, and a shared texture has to outlast the first holder that goes. The
// texture must not be null.
Texture* Shared(Texture* texture) {
    texture->AddRef();
    return texture;
}

// The first texture of a tree's material: another tree's (or an earlier
// material of this one), else a textured model material's, else its file.
void BindTreeTexture(TreeModel& tree, int32_t materialIndex, VehicleTextureProvider* provider) {
    Material& m = tree.materials[materialIndex];
    const std::string& name = m.texNames[0];
    if (name.empty()) return;
    // With a provider, its answer is final: neither the tables nor the texture files are searched
    // afterwards.
    if (provider != nullptr) {
        m.textures[0] = ProviderTexture(*provider, name);
        return;
    }
    for (int32_t slot = 0; slot < TreeModels.usedSlots; ++slot) {
        const TreeModel* other = TreeModels.slots[slot];
        if (other == nullptr) continue;
        // The tree is already in the table, so the search meets it too. Its material 1 may share
        // with material 0, while material 0 finds nothing of its own to look at; other trees offer
        // both of their materials.
        const int32_t materials = other == &tree ? materialIndex : 2;
        for (int32_t j = 0; j < materials; ++j) {
            if (SameTexture(other->materials[j], 0, m, name)) {
                m.textures[0] = Shared(other->materials[j].textures[0]);
                return;
            }
        }
    }
    // Models are looked up through an index by folder and name instead of a scan of their tables.
    // Positions in another texture slot, in an empty model slot or on an untextured material are
    // passed over, and the first one that remains ends the search.
    if (const std::set<SharePosition>* positions = Models.ShareIndex.Candidates(m.texturesFolder, name)) {
        for (const SharePosition& p : *positions) {
            if (p.texSlot != 0) continue;
            Model* model = p.alternative ? Models.AltModelTable[p.slot] : Models.ModelTable[p.slot];
            if (model == nullptr) continue;
            Material& found = model->materials[static_cast<size_t>(p.material)];
            if (!found.textured()) continue;
            if (found.textures[0] != nullptr) {
                m.textures[0] = Shared(found.textures[0]);
            } else {
                found.MatClass[1] = 0;
            }
            return;
        }
    }
    // Reached only when no tree and no model material ended the search. LoadTree does not look at
    // the result, so the texture does not decide whether the tree loads.
    m.textures[0] = LoadTexture(FolderOrNull(m.texturesFolder), name, nullptr, true);
}

// A texture slot of an impostor's material: another impostor's, else its
// file.
void BindTrxTexture(TrxTreeModel& trx, Material& m, int32_t t, VehicleTextureProvider* provider) {
    const std::string& name = m.texNames[t];
    if (provider != nullptr) {
        m.textures[t] = ProviderTexture(*provider, name);
        return;
    }
    for (int32_t slot = 0; slot < TrxTreeModels.usedSlots; ++slot) {
        const TrxTreeModel* other = TrxTreeModels.slots[slot];
        // The impostor being loaded is in the table already and is passed over, so only entries
        // loaded earlier can lend a texture.
        if (other == nullptr || other == &trx) continue;
        for (const Material& candidate : other->materials) {
            // Trees share through texture slot 0 alone; here the texture may come from whichever
            // slot of the other material holds the same name.
            for (int32_t s = 0; s < kMaterialTextureSlots; ++s) {
                if (SameTexture(candidate, s, m, name)) {
                    m.textures[t] = Shared(candidate.textures[s]);
                    return;
                }
            }
        }
    }
    m.textures[t] = LoadTexture(FolderOrNull(m.texturesFolder), name, nullptr, true);
}

// Deletes the tree but leaves the table's pointer to it standing, so the caller has to clear that.
// The collision shape is kept in the table, not in the tree, and is deleted by FreeTree.
void ReleaseTree(TreeModel* tree) {
    if (tree == nullptr) return;
    for (Material& m : tree->materials)
        ReleaseMaterialTextures(m);
    ReleaseAndClear(tree->vertexBuffer);
    ReleaseAndClear(tree->leafBuffer);
    ReleaseAndClear(tree->indexBuffer);
    delete tree;
}

void ReleaseTrx(TrxTreeModel* trx) {
    if (trx == nullptr) return;
    for (Material& m : trx->materials)
        ReleaseMaterialTextures(m);
    ReleaseAndClear(trx->vertexBuffer);
    ReleaseAndClear(trx->leafBuffer);
    ReleaseAndClear(trx->indexBuffer);
    delete trx;
}

// The byte count is narrowed to 32 bits here, so callers must have tested it with FitsBuffer. They
// also skip this call for empty data and leave that buffer unset.
VertexBuffer* ImmutableVertices(const void* data, uint64_t bytes) {
    return CurrentRenderDevice->CreateVertexBuffer(ResourceUsage::Immutable, data,
                                                   static_cast<uint32_t>(bytes));
}

IndexBuffer* ImmutableIndices(const std::vector<uint16_t>& indices) {
    return CurrentRenderDevice->CreateIndexBuffer(false, ResourceUsage::Immutable, indices.data(),
                                                  static_cast<uint32_t>(indices.size() * sizeof(uint16_t)));
}

// Device buffers hold at most 4 GB.
bool FitsBuffer(uint64_t bytes) {
    // 4294967295 bytes is the last size that passes; one more would become 0 in the casts to
    // uint32_t.
    return bytes <= std::numeric_limits<uint32_t>::max();
}

float Length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// The switch has no default case, so compilers that warn about unhandled enumerators can point to
// a new error that has no text. The return at the end covers values outside the enumeration.
const char* TreeFileErrorName(TreeFileError error) {
    switch (error) {
        case TreeFileError::None:
            return "none";
        case TreeFileError::ShortHeader:
            return "short header";
        case TreeFileError::BadMagic:
            return "no tree file";
        case TreeFileError::BadVersion:
            return "unknown version";
        case TreeFileError::ShortFile:
            return "short file";
        case TreeFileError::TooManyLeaves:
            return "more leaf vertices than vertices";
        case TreeFileError::TrunkRange:
            return "trunk range outside the vertices";
        case TreeFileError::Index:
            return "triangle index outside the vertices";
        case TreeFileError::PartVertices:
            return "part vertices outside the list";
        case TreeFileError::PartIndices:
            return "part triangles outside the list";
        case TreeFileError::PartMaterial:
            return "part material outside the materials";
        case TreeFileError::LevelParts:
            return "level record parts outside the list";
        case TreeFileError::NoParts:
            return "no parts";
    }
    return "unknown";
}

// The checks go from cheap to costly: header, counts against the bytes left, then the contents.
// LoadTree uses the data only when the result is None, as a late error leaves it partly filled.
TreeFileError ReadTreeFile(ByteSource& source, TreeFileData* data) {
    *data = TreeFileData{};
    uint8_t header[kTreeHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return TreeFileError::ShortHeader;
    if (LoadU32(header) != kTreeMagic) return TreeFileError::BadMagic;
    const uint32_t nA = LoadU32(header + 4);
    const uint32_t nB = LoadU32(header + 8);
    const uint32_t nC = LoadU32(header + 12);
    if (!CountFits(nA) || !CountFits(nB) || !CountFits(nC)) return TreeFileError::ShortFile;
    // With counts of at most 2147483647 this 64-bit sum cannot wrap. The names take 128 bytes and
    // the values 108, which after the 16-byte header puts the vertices at 252. Testing the sum
    // before the arrays are resized keeps a wrong count from asking for gigabytes.
    const uint64_t needed = 2 * uint64_t{kTreeNameRecordSize} + kTreeRangeCount * 4 +
                            kTreeDrawValueCount * 4 + uint64_t{nA} * kTreeVertexSize +
                            uint64_t{nB} * kTreeCentreSize + uint64_t{nC} * 2;
    if (needed > source.Remaining()) return TreeFileError::ShortFile;
    // ComputeTreeShape reads vertex i along with centre i, so there must be a vertex for every
    // centre.
    if (nB > nA) return TreeFileError::TooManyLeaves;

    uint8_t names[2 * kTreeNameRecordSize];
    uint8_t values[(kTreeRangeCount + kTreeDrawValueCount) * 4];
    if (!source.ReadExact(names, sizeof names) || !source.ReadExact(values, sizeof values))
        return TreeFileError::ShortFile;
    data->textureNames[0] = NameField(names);
    data->textureNames[1] = NameField(names + kTreeNameRecordSize);
    for (int i = 0; i < kTreeRangeCount; ++i)
        data->ranges[i] = LoadI32(values + 4 * i);
    // The draw values follow the twelve range values in the same buffer, so the first one is at
    // byte 48.
    for (int i = 0; i < kTreeDrawValueCount; ++i)
        data->drawValues[i] = LoadU32(values + 4 * (kTreeRangeCount + i));
    if (!ReadArray(source, data->vertices, nA) || !ReadArray(source, data->centres, nB) ||
        !ReadArray(source, data->indices, nC))
        return TreeFileError::ShortFile;

    // ComputeTreeShape walks this range without a test of its own, so a range past the vertices
    // has to be refused here.
    if (!RangeInside(data->ranges[kTreeTrunkFirst], data->ranges[kTreeTrunkCount], nA))
        return TreeFileError::TrunkRange;
    if (!IndicesBelow(data->indices, nA)) return TreeFileError::Index;
    return TreeFileError::None;
}

TreeFileError ReadTrxFile(ByteSource& source, TrxFileData* data) {
    *data = TrxFileData{};
    uint8_t header[kTrxHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return TreeFileError::ShortHeader;
    if (LoadU32(header) != kTrxMagic) return TreeFileError::BadMagic;
    if (LoadU32(header + 4) != kTrxVersion) return TreeFileError::BadVersion;
    uint32_t n[9];
    for (int i = 0; i < 9; ++i) {
        // The nine counts take bytes 8 to 43, so the three floats start at 44 and the radius is at
        // 56.
        n[i] = LoadU32(header + 8 + 4 * i);
        if (!CountFits(n[i])) return TreeFileError::ShortFile;
    }
    const uint32_t nV = n[0], nT = n[1], nP1 = n[2], nL1 = n[3], nF = n[4], nT2 = n[5], nP2 = n[6],
                   nL2 = n[7], nM = n[8];
    for (int i = 0; i < 3; ++i)
        data->values[i] = LoadF32(header + 44 + 4 * i);
    data->radius = LoadF32(header + 56);

    // A triangle is three 16-bit indices, hence the 6 bytes.
    const uint64_t needed = uint64_t{nV} * kTrxVertexSize + uint64_t{nT} * 6 + uint64_t{nP1} * kTrxPartSize +
                            uint64_t{nL1} * kTrxLevelSize + uint64_t{nF} * kTrxLeafVertexSize +
                            uint64_t{nT2} * 6 + uint64_t{nP2} * kTrxPartSize + uint64_t{nL2} * kTrxLevelSize +
                            uint64_t{nM} * kTrxMaterialSize;
    // Part first indices of the second list count from the first list's start.
    const uint64_t allIndices = (uint64_t{nT} + nT2) * 3;
    // The index limit keeps the later shift of firstIndex within int32_t: a part of the second
    // list ends within nT2 * 3, and adding nT * 3 leaves it at or below allIndices.
    if (needed > source.Remaining() ||
        allIndices > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return TreeFileError::ShortFile;
    // One list may be empty, but not both.
    if (nP1 == 0 && nP2 == 0) return TreeFileError::NoParts;

    data->materialIds.resize(nM);
    // The operands stand in the order of the sections in the file and are evaluated left to right,
    // so they must not be rearranged. The first short read stops the chain.
    if (!ReadArray(source, data->vertices, nV) || !ReadArray(source, data->indices[0], uint64_t{nT} * 3) ||
        !ReadParts(source, data->parts[0], nP1) || !ReadLevels(source, data->levels[0], nL1) ||
        !ReadArray(source, data->leafVertices, nF) ||
        !ReadArray(source, data->indices[1], uint64_t{nT2} * 3) || !ReadParts(source, data->parts[1], nP2) ||
        !ReadLevels(source, data->levels[1], nL2) ||
        !ReadRecords(source, nM, kTrxMaterialSize, [&](const uint8_t* r, uint64_t i) {
            data->materialIds[static_cast<size_t>(i)] = LoadI32(r);
        }))
        return TreeFileError::ShortFile;

    // The first list's indices point into the vertices and the second's into the leaf vertices, so
    // the two are held to different counts.
    const uint64_t vertexCounts[2] = {nV, nF};
    for (int list = 0; list < 2; ++list) {
        if (!IndicesBelow(data->indices[list], vertexCounts[list])) return TreeFileError::Index;
        const TreeFileError e = CheckList(data->parts[list], data->levels[list], vertexCounts[list],
                                          data->indices[list].size(), nM);
        if (e != TreeFileError::None) return e;
    }
    // The second list's indices follow the first list's in one buffer.
    for (TrxPart& p : data->parts[1])
        p.firstIndex += static_cast<int32_t>(nT * 3);
    return TreeFileError::None;
}

// Finds the radius about the origin from leaves and trunk, and a box for the foot of the trunk.
// The data must have passed ReadTreeFile, because the centres and the trunk range are used as
// indices unchecked.
void ComputeTreeShape(const TreeFileData& data, TreeModel& tree) {
    const auto nA = static_cast<int32_t>(data.vertices.size());
    const auto nB = static_cast<int32_t>(data.centres.size());
    float radius = 0.0f;
    // Takes one leaf vertex in four. Its x and z are offsets from the centre, so the centre's
    // distance and the length of the offset are added, which cannot come out too small for that
    // pair: centre (0, 3, 4) with offset x 3, z 4 gives 5 + 5 = 10.
    for (int32_t i = 0; i < nB; i += 4) {
        const TreeLeafCentre& c = data.centres[static_cast<size_t>(i)];
        const float* v = data.vertices[static_cast<size_t>(i)].values;
        radius = std::max(radius, Length3(c.x, c.y, c.z) + std::sqrt(v[0] * v[0] + v[2] * v[2]));
    }
    float box[6] = {};
    bool first = true;
    // Starts at the leaf count rounded up to a multiple of four: 6 gives 8, and 8 stays 8. Box
    // entries 0 to 2 are the minima and 3 to 5 the maxima. The first vertex seeds them, since
    // starting from zero would pull the origin into the box.
    for (int32_t i = (nB + 3) / 4 * 4; i < nA; ++i) {
        const float* v = data.vertices[static_cast<size_t>(i)].values;
        radius = std::max(radius, Length3(v[0], v[1], v[2]));
        for (int a = 0; a < 3; ++a) {
            box[a] = first ? v[a] : std::min(box[a], v[a]);
            box[a + 3] = first ? v[a] : std::max(box[a + 3], v[a]);
        }
        first = false;
    }
    tree.radius = radius;

    // The trunk's base: the lowest slice of the trunk range that holds any
    // trunk vertex gives the box its x and z extent.
    const float minY = box[1];
    const float h = box[4] - box[1];
    const int32_t trunkFirst = data.ranges[kTreeTrunkFirst];
    const int32_t trunkEnd = trunkFirst + data.ranges[kTreeTrunkCount];
    // At most ten rounds (0.05 h ... 0.5 h), also where the steps are too
    // small to move the slice top in float.
    float top = minY + 0.05f * h;
    // With minY 0 and h 10 the slice top goes 0.5, 1.0 and so on up to 5.0; the bound of 0.51 lets
    // that last step through despite rounding. When h is 0 the condition fails at once and the box
    // stays as it is.
    for (int round = 0; round < 10 && top < minY + 0.51f * h; ++round, top += 0.05f * h) {
        float found[4] = {};  // minimum x, z, maximum x, z
        bool any = false;
        for (int32_t i = trunkFirst; i < trunkEnd; ++i) {
            const float* v = data.vertices[static_cast<size_t>(i)].values;
            if (v[1] < minY || v[1] > top) continue;
            found[0] = any ? std::min(found[0], v[0]) : v[0];
            found[1] = any ? std::min(found[1], v[2]) : v[2];
            found[2] = any ? std::max(found[2], v[0]) : v[0];
            found[3] = any ? std::max(found[3], v[2]) : v[2];
            any = true;
        }
        // An empty slice is tried again with its top raised by 5% of the height. The first slice
        // that holds a vertex decides, so branches higher up do not widen the box.
        if (!any) continue;
        box[0] = found[0];
        box[2] = found[1];
        box[3] = found[2];
        box[5] = found[3];
        // The top has to be set before the bottom, which is lowered by a tenth of the new height.
        // For minY 0 and h 10 the box then runs from -0.5 to 5 in y.
        box[4] = minY + h * 0.5f;
        box[1] = box[1] - (box[4] - box[1]) * 0.1f;
        break;
    }
    std::memcpy(tree.trunkBox, box, sizeof box);
}

// Works in two passes, because the effective levels compare the record choices of the first. The
// level records must already be in trx.
void ComputeTrxLevels(TrxTreeModel& trx) {
    for (int32_t l = 0; l < kTrxDetailLevels; ++l) {
        for (int list = 0; list < 2; ++list) {
            trx.levelRecord[l][list] = -1;
            const std::vector<TrxLevelRecord>& records = trx.levels[list];
            for (size_t r = 0; r < records.size(); ++r) {
                // The range is half open: lowestLevel 1 and levelLimit 3 serve levels 1 and 2.
                // Where records overlap the earlier one wins, and a list without a match keeps -1.
                if (records[r].lowestLevel <= l && l < records[r].levelLimit) {
                    trx.levelRecord[l][list] = static_cast<int32_t>(r);
                    break;
                }
            }
        }
    }
    for (int32_t l = 0; l < kTrxDetailLevels; ++l) {
        if (trx.levelRecord[l][0] < 0 && trx.levelRecord[l][1] < 0) {
            trx.effectiveLevel[l] = -1;
            continue;
        }
        int32_t effective = l;
        // Levels that use the same pair of records share one number. The walk does not stop at the
        // first match, so the lowest one counts: if 1, 2 and 3 use the same records, all three
        // become 1. Level 0 is left out of the comparison. Levels must be handled in rising order,
        // as lower results are read here.
        for (int32_t j = l - 1; j >= 1; --j) {
            if (trx.levelRecord[j][0] == trx.levelRecord[l][0] &&
                trx.levelRecord[j][1] == trx.levelRecord[l][1])
                effective = trx.effectiveLevel[j];
        }
        trx.effectiveLevel[l] = effective;
    }
}

void ComputeLeafNormals(std::vector<TrxLeafVertex>& leaves) {
    if (leaves.empty()) return;
    float low[3], high[3];
    for (int a = 0; a < 3; ++a)
        low[a] = high[a] = leaves[0].values[kTrxLeafPosition + a];
    for (const TrxLeafVertex& leaf : leaves) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], leaf.values[kTrxLeafPosition + a]);
            high[a] = std::max(high[a], leaf.values[kTrxLeafPosition + a]);
        }
    }
    // This is the middle of the box, not the mean of the positions, so a dense cluster of leaves
    // does not pull it to one side.
    const float centre[3] = {(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, (low[2] + high[2]) * 0.5f};
    for (TrxLeafVertex& leaf : leaves) {
        float d[3];
        for (int a = 0; a < 3; ++a)
            d[a] = leaf.values[kTrxLeafPosition + a] - centre[a];
        // Shrinking the height turns the normals more to the side: an offset of (3, 16, 0) becomes
        // (3, 4, 0) with length 5 and gives the normal (0.6, 0.8, 0).
        d[1] *= 0.25f;
        const float length = Length3(d[0], d[1], d[2]);
        float* normal = leaf.values + kTrxLeafNormal;
        // The finite test also sends an overflowed or NaN length to the fixed normal, which would
        // otherwise end up in the vertex buffer.
        if (length > 0.0f && std::isfinite(length)) {
            for (int a = 0; a < 3; ++a)
                normal[a] = d[a] / length;
        } else {
            // A leaf at the centre has no direction of its own: it faces up.
            normal[0] = 0.0f;
            normal[1] = 1.0f;
            normal[2] = 0.0f;
        }
    }
}

int32_t LoadTree(const char* path, const char* texturesFolder, VehicleTextureProvider* provider) {
    if (path == nullptr || CurrentRenderDevice == nullptr) return -1;
    TreeFileData data;
    TreeFileError error = TreeFileError::None;
    {
        // The source lives only in this block, so it is gone before the slot is taken and the
        // device work begins.
        FileSource source(path);
        if (!source.IsOpen()) return -1;
        error = ReadTreeFile(source, &data);
    }
    if (error != TreeFileError::None) {
        LogLine("LoadTree: %s: %s\n", path, TreeFileErrorName(error));
        return -1;
    }
    const int32_t slot = TakeTreeSlot(TreeModels);
    if (slot < 0) {
        LogLine("LoadTree: %s: the tree table is full\n", path);
        return -1;
    }
    auto* tree = new TreeModel;
    // The tree enters the table before its textures and buffers exist. BindTreeTexture finds the
    // tree's earlier material through the table, and FreeTree can clear up by slot if a buffer
    // fails.
    TreeModels.slots[slot] = tree;
    TreeModels.collision[slot] = nullptr;
    std::memcpy(tree->ranges, data.ranges, sizeof tree->ranges);
    std::memcpy(tree->drawValues, data.drawValues, sizeof tree->drawValues);
    tree->vertexCount = static_cast<int32_t>(data.vertices.size());
    tree->leafCount = static_cast<int32_t>(data.centres.size());
    tree->indexCount = static_cast<int32_t>(data.indices.size());
    for (int32_t i = 0; i < 2; ++i) {
        Material& m = tree->materials[i];
        m.id = i;
        if (texturesFolder != nullptr) m.texturesFolder = texturesFolder;
        m.texNames[0] = data.textureNames[i];
    }
    for (int32_t i = 0; i < 2; ++i)
        BindTreeTexture(*tree, i, provider);

    const uint64_t vertexBytes = uint64_t{data.vertices.size()} * kTreeVertexSize;
    const uint64_t leafBytes = uint64_t{data.centres.size()} * kTreeCentreSize;
    // Once this turns false the later steps are skipped, so no buffer is created after a failure.
    // An empty array gets no buffer and does not count as one.
    bool made = FitsBuffer(vertexBytes) && FitsBuffer(leafBytes) && FitsBuffer(data.indices.size() * 2);
    if (made && !data.vertices.empty())
        made = (tree->vertexBuffer = ImmutableVertices(data.vertices.data(), vertexBytes)) != nullptr;
    if (made && !data.centres.empty())
        made = (tree->leafBuffer = ImmutableVertices(data.centres.data(), leafBytes)) != nullptr;
    if (made && !data.indices.empty()) made = (tree->indexBuffer = ImmutableIndices(data.indices)) != nullptr;
    if (!made) {
        LogLine("LoadTree: %s: no device buffers\n", path);
        // Gives back the slot along with the textures and the buffers made so far.
        FreeTree(slot);
        return -1;
    }

    ComputeTreeShape(data, *tree);
    // Needs the radius from ComputeTreeShape. A radius of 3 gives distances of 30, 60 and 3.
    tree->distances[0] = tree->radius * 10.0f;
    tree->distances[1] = tree->radius * 20.0f;
    tree->distances[2] = tree->radius;
    return slot;
}

// Does nothing for a slot outside the table or an empty one, so -1 and a second call in a row have
// no effect.
void FreeTree(int32_t slot) {
    if (!InTreeTable(TreeModels, slot)) return;
    delete TreeModels.collision[slot];
    TreeModels.collision[slot] = nullptr;
    ReleaseTree(TreeModels.slots[slot]);
    // Cleared before the shrink, which recognises free slots by their null pointer.
    TreeModels.slots[slot] = nullptr;
    ShrinkUsedSlots(TreeModels);
}

// Takes the same steps as LoadTree, but the file holds only the ids of its materials; the rest
// comes from ReadMaterials with the same path.
int32_t LoadTrxTree(const char* path, const char* texturesFolder, VehicleTextureProvider* provider) {
    if (path == nullptr || CurrentRenderDevice == nullptr) return -1;
    TrxFileData data;
    TreeFileError error = TreeFileError::None;
    {
        FileSource source(path);
        if (!source.IsOpen()) return -1;
        error = ReadTrxFile(source, &data);
    }
    if (error != TreeFileError::None) {
        LogLine("LoadTrxTree: %s: %s\n", path, TreeFileErrorName(error));
        return -1;
    }
    const int32_t slot = TakeTreeSlot(TrxTreeModels);
    if (slot < 0) {
        LogLine("LoadTrxTree: %s: the impostor table is full\n", path);
        return -1;
    }
    auto* trx = new TrxTreeModel;
    TrxTreeModels.slots[slot] = trx;
    TrxTreeModels.collision[slot] = nullptr;
    for (int list = 0; list < 2; ++list) {
        // Only the parts and levels move into the lasting entry. The vertices and indices stay in
        // data, which is dropped at the end of the load once the device buffers are made.
        trx->parts[list] = std::move(data.parts[list]);
        trx->levels[list] = std::move(data.levels[list]);
    }
    std::memcpy(trx->values, data.values, sizeof trx->values);
    trx->radius = data.radius;
    trx->scale = 1.0f;
    ComputeTrxLevels(*trx);
    // Must come before the leaf buffer is created, as the normals are written into the copy that
    // is uploaded.
    ComputeLeafNormals(data.leafVertices);

    // The number of materials and their ids come from the ".trx" file, so both have to be in place
    // before ReadMaterials is given the list.
    trx->materials.resize(data.materialIds.size());
    for (size_t i = 0; i < trx->materials.size(); ++i) {
        trx->materials[i].id = data.materialIds[i];
        if (texturesFolder != nullptr) trx->materials[i].texturesFolder = texturesFolder;
    }
    // One value per colour keyword, no colour sets; the ambient colour is 0.
    ReadMaterials(path, trx->materials, 0, false);
    for (Material& m : trx->materials) {
        m.Ambient = 0;
        for (std::string& name : m.texNames)
            if (name.size() > kTreeTextureNameLength) name.resize(kTreeTextureNameLength);
    }
    // Binding waits until the names have been read and cut to length, because textures are shared
    // by comparing names.
    for (Material& m : trx->materials) {
        for (int32_t t = 0; t < kMaterialTextureSlots; ++t)
            if (!m.texNames[t].empty()) BindTrxTexture(*trx, m, t, provider);
    }

    // The second list has to come directly after the first, as ReadTrxFile has already moved its
    // parts. With 10 triangles in the first list, a second-list part that began at index 6 now
    // begins at 36.
    std::vector<uint16_t> indices = std::move(data.indices[0]);
    indices.insert(indices.end(), data.indices[1].begin(), data.indices[1].end());
    const uint64_t vertexBytes = uint64_t{data.vertices.size()} * kTrxVertexSize;
    const uint64_t leafBytes = uint64_t{data.leafVertices.size()} * kTrxLeafVertexSize;
    bool made = FitsBuffer(vertexBytes) && FitsBuffer(leafBytes) && FitsBuffer(indices.size() * 2);
    if (made && !data.vertices.empty())
        made = (trx->vertexBuffer = ImmutableVertices(data.vertices.data(), vertexBytes)) != nullptr;
    if (made && !data.leafVertices.empty())
        made = (trx->leafBuffer = ImmutableVertices(data.leafVertices.data(), leafBytes)) != nullptr;
    if (made && !indices.empty()) made = (trx->indexBuffer = ImmutableIndices(indices)) != nullptr;
    if (!made) {
        LogLine("LoadTrxTree: %s: no device buffers\n", path);
        FreeTrxTree(slot);
        return -1;
    }

    // Counts only the parts of the first level record in each list: 100 and 50 triangles in one
    // and 30 in the other give 180. Parts may overlap, so their sum can exceed the number of
    // triangles in the file; it is kept in 64 bits and capped when stored.
    int64_t triangles = 0;
    for (int list = 0; list < 2; ++list) {
        if (trx->levels[list].empty()) continue;
        const TrxLevelRecord& first = trx->levels[list][0];
        for (int32_t p = 0; p < first.partCount; ++p)
            triangles += trx->parts[list][static_cast<size_t>(first.firstPart + p)].triangleCount;
    }
    trx->triangleSum =
        static_cast<int32_t>(std::min<int64_t>(triangles, std::numeric_limits<int32_t>::max()));
    return slot;
}

// The counterpart of FreeTree for the impostor table, with the same order of release, clear and
// shrink. LoadTrxTree also uses it to drop an entry whose buffers could not be made.
void FreeTrxTree(int32_t slot) {
    if (!InTreeTable(TrxTreeModels, slot)) return;
    delete TrxTreeModels.collision[slot];
    TrxTreeModels.collision[slot] = nullptr;
    ReleaseTrx(TrxTreeModels.slots[slot]);
    TrxTreeModels.slots[slot] = nullptr;
    ShrinkUsedSlots(TrxTreeModels);
}

}  // namespace bm
