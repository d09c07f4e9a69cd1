/*
 * Turns the bytes of a model file into typed vectors and refuses the file at the first fault.
 * ReadMoxFile reads the header, settles version and index width, compares the size of all sections
 * with the bytes left, reads the sections and then runs the three checks. The section readers
 * share one source and go on where the one before stopped, so their order is the file's order.
 * They also depend on data.version and data.index32 being set first. The checks compare sections
 * with one another and therefore run after the last read.
 */
#include "world/mox_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/byte_source.h"

namespace bm {
namespace {

static_assert(std::endian::native == std::endian::little, "the model reader assumes a little-endian host");

template <typename T>
T Get(const uint8_t* p) {
    // Copied instead of read through a cast pointer, because p may point at any byte of a record
    // and need not be aligned for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reads count records of the given size into a byte block; false when the
// source ends early. Sizes were checked against the bytes left before.
bool ReadBlock(ByteSource& source, std::vector<uint8_t>& block, uint64_t count, uint32_t recordSize) {
    const uint64_t size = count * recordSize;
    block.resize(static_cast<size_t>(size));
    return size == 0 || source.ReadExact(block.data(), static_cast<uint32_t>(size));
}

// The bytes land directly in the MoxVertex array, so that struct must keep the 40-byte layout of
// the file; a change to it needs a conversion step here.
bool ReadVertices(ByteSource& source, MoxFileData& data, uint32_t count) {
    data.vertices.resize(count);
    const uint64_t size = uint64_t{count} * kMoxVertexSize;
    return size == 0 || source.ReadExact(data.vertices.data(), static_cast<uint32_t>(size));
}

bool ReadIndices(ByteSource& source, MoxFileData& data, uint32_t triangles) {
    const uint64_t count = uint64_t{triangles} * 3;
    data.indices.resize(static_cast<size_t>(count));
    if (count == 0) return true;
    // 32-bit indices go straight into the vector; 16-bit ones pass through a byte block and are
    // widened, so later code sees a single index type.
    if (data.index32) return source.ReadExact(data.indices.data(), static_cast<uint32_t>(count * 4));
    std::vector<uint8_t> block;
    if (!ReadBlock(source, block, count, 2)) return false;
    for (size_t i = 0; i < count; ++i)
        data.indices[i] = Get<uint16_t>(block.data() + i * 2);
    return true;
}

bool ReadParts(ByteSource& source, MoxFileData& data, uint32_t count) {
    const bool wide = data.version >= kMoxWidePartsVersion;
    std::vector<uint8_t> block;
    if (!ReadBlock(source, block, count, wide ? 24 : 12)) return false;
    data.parts.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t f[6];
        for (int k = 0; k < 6; ++k) {
            // A 32-bit field above 0x7FFFFFFF turns negative here, and CheckParts refuses it for
            // the triangle, vertex and material fields; part.value is passed on unchecked.
            f[k] = wide ? static_cast<int32_t>(Get<uint32_t>(block.data() + i * 24 + k * 4))
                        : static_cast<int32_t>(Get<uint16_t>(block.data() + i * 12 + k * 2));
        }
        ModelPart& part = data.parts[i];
        part.materialIndex = f[0];
        part.value = f[1];
        part.firstTriangle = f[2];
        part.triangleCount = f[3];
        part.firstVertex = f[4];
        part.lastVertex = f[5];
    }
    return true;
}

bool ReadMaterialIds(ByteSource& source, MoxFileData& data, uint32_t count) {
    data.materialIds.resize(count);
    uint8_t record[kMoxMaterialSize];
    for (uint32_t i = 0; i < count; ++i) {
        // The full 336 bytes are consumed although four are kept, otherwise the next record would
        // start at the wrong byte.
        if (!source.ReadExact(record, sizeof record)) return false;
        data.materialIds[i] = static_cast<int32_t>(Get<uint32_t>(record));
    }
    return true;
}

bool ReadNodes(ByteSource& source, MoxFileData& data, uint32_t count) {
    std::vector<uint8_t> block;
    if (!ReadBlock(source, block, count, kMoxNodeSize)) return false;
    data.nodes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = block.data() + size_t{i} * kMoxNodeSize;
        ModelNode& node = data.nodes[i];
        // A name that fills its 64-byte field has no terminator, so the search stops at 64. The
        // name array must hold one byte more than kNodeNameLength for the zero written below.
        const size_t nameLength =
            std::min<size_t>(strnlen(reinterpret_cast<const char*>(r), 64), kNodeNameLength);
        std::memcpy(node.name, r, nameLength);
        node.name[nameLength] = 0;
        std::memcpy(node.local, r + 64, sizeof node.local);
        node.parent = Get<int16_t>(r + 128);
        node.firstChild = Get<int16_t>(r + 130);
        node.furtherLink = Get<int16_t>(r + 132);
        node.nextSibling = Get<int16_t>(r + 134);
        node.firstPart = Get<int16_t>(r + 136);
        node.partCount = Get<int16_t>(r + 138);
        std::memcpy(node.values, r + 140, sizeof node.values);
        std::memcpy(node.words, r + 156, sizeof node.words);
        std::memcpy(node.rotationRange, r + 164, sizeof node.rotationRange);
        node.flags = Get<uint32_t>(r + 188);
        node.firstDummy = -1;
        node.runtimeIndex = -1;
    }
    return true;
}

bool ReadDummies(ByteSource& source, MoxFileData& data, uint32_t count) {
    std::vector<uint8_t> block;
    if (!ReadBlock(source, block, count, kMoxDummySize)) return false;
    data.dummies.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = block.data() + size_t{i} * kMoxDummySize;
        DummyNode& dummy = data.dummies[i];
        dummy.kind = Get<uint32_t>(r);
        std::memcpy(dummy.parameters, r + 4, sizeof dummy.parameters);
        dummy.colour = Get<uint32_t>(r + 16);
        // A colour with a zero top byte gets 0xFF there: 0x00204060 becomes 0xFF204060, while
        // 0x80204060 stays as it is.
        if ((dummy.colour & 0xFF000000u) == 0) dummy.colour |= 0xFF000000u;
        // Keeps the high byte only: 0x1234 becomes 0x1200.
        dummy.value = static_cast<uint16_t>(Get<uint16_t>(r + 20) & 0xFF00u);
        dummy.link = Get<int16_t>(r + 22);
        std::memcpy(dummy.transform, r + 24, sizeof dummy.transform);
        std::memcpy(dummy.worldPosition, dummy.transform + 12, sizeof dummy.worldPosition);
    }
    return true;
}

MoxError CheckTriangles(const MoxFileData& data) {
    const auto vertexCount = static_cast<uint32_t>(data.vertices.size());
    for (const uint32_t index : data.indices)
        if (index >= vertexCount) return MoxError::TriangleIndex;
    return MoxError::None;
}

MoxError CheckParts(const MoxFileData& data) {
    const auto triangles = static_cast<int64_t>(data.indices.size() / 3);
    const auto vertices = static_cast<int64_t>(data.vertices.size());
    const auto materials = static_cast<uint32_t>(data.materialIds.size());
    for (const ModelPart& part : data.parts) {
        // The sum is taken in 64 bits, so two large values cannot wrap past the test. With 10
        // triangles, first 8 and count 2 pass (10 > 10 is false), count 3 fails.
        if (part.firstTriangle < 0 || part.triangleCount < 0 ||
            int64_t{part.firstTriangle} + part.triangleCount > triangles)
            return MoxError::PartTriangles;
        // lastVertex is inclusive: with 100 vertices it may be 99 at most. A part without
        // triangles needs a valid vertex range too.
        if (part.firstVertex < 0 || part.firstVertex > part.lastVertex || part.lastVertex >= vertices)
            return MoxError::PartVertices;
        // The unsigned cast makes a negative index huge, so one comparison covers both ends.
        if (static_cast<uint32_t>(part.materialIndex) >= materials) return MoxError::PartMaterial;
    }
    return MoxError::None;
}

bool LinkInRange(int16_t link, int32_t count) {
    return link >= -1 && link < count;
}

MoxError CheckNodes(const MoxFileData& data) {
    const auto count = static_cast<int32_t>(data.nodes.size());
    const auto parts = static_cast<int32_t>(data.parts.size());
    for (const ModelNode& node : data.nodes) {
        if (!LinkInRange(node.parent, count) || !LinkInRange(node.firstChild, count) ||
            !LinkInRange(node.nextSibling, count))
            return MoxError::NodeLink;
        // A node without parts may hold any firstPart, because it is tested only when partCount is
        // above 0.
        if (node.partCount < 0 ||
            (node.partCount > 0 && (node.firstPart < 0 || node.firstPart + node.partCount > parts)))
            return MoxError::NodeParts;
    }
    if (count == 0) return MoxError::None;
    // Every node reachable from node 0 through first-child and next-sibling
    // links must be reached once.
    std::vector<uint8_t> seen(static_cast<size_t>(count), 0);
    // Depth-first walk that marks a node when it is popped. If node 0 has child 1 and node 1 has
    // sibling 0, node 0 is popped a second time and the file is refused. Two parents with the same
    // child are refused too, though nothing loops. The marks also bound the walk to count + 1
    // pops.
    std::vector<int16_t> stack{0};
    while (!stack.empty()) {
        const int16_t n = stack.back();
        stack.pop_back();
        if (seen[static_cast<size_t>(n)] != 0) return MoxError::NodeCycle;
        seen[static_cast<size_t>(n)] = 1;
        const ModelNode& node = data.nodes[static_cast<size_t>(n)];
        if (node.nextSibling >= 0) stack.push_back(node.nextSibling);
        if (node.firstChild >= 0) stack.push_back(node.firstChild);
    }
    return MoxError::None;
}

}  // namespace

// The switch has no default, so compilers can warn when a new MoxError lacks a text; the last
// return serves values outside the enum.
const char* MoxErrorName(MoxError error) {
    switch (error) {
        case MoxError::None:
            return "none";
        case MoxError::ShortHeader:
            return "short header";
        case MoxError::BadMagic:
            return "no model file";
        case MoxError::TooManyNodes:
            return "too many nodes";
        case MoxError::TooManyParts:
            return "too many parts";
        case MoxError::ShortFile:
            return "short file";
        case MoxError::TriangleIndex:
            return "triangle index outside the vertices";
        case MoxError::PartTriangles:
            return "part triangles outside the model";
        case MoxError::PartVertices:
            return "part vertices outside the model";
        case MoxError::PartMaterial:
            return "part material outside the materials";
        case MoxError::NodeLink:
            return "node link outside the nodes";
        case MoxError::NodeParts:
            return "node parts outside the parts";
        case MoxError::NodeCycle:
            return "node links reach a node twice";
    }
    return "unknown";
}

MoxError ReadMoxHeader(ByteSource& source, MoxHeader* header) {
    uint8_t bytes[kMoxHeaderSize];
    if (!source.ReadExact(bytes, sizeof bytes)) return MoxError::ShortHeader;
    uint32_t v[8];
    // The copy and the initialiser below go by position, so the members of MoxHeader must stay in
    // file order.
    std::memcpy(v, bytes, sizeof v);
    *header = MoxHeader{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    return header->magic == kMoxMagic ? MoxError::None : MoxError::BadMagic;
}

MoxError ReadMoxFile(ByteSource& source, MoxFileData* data) {
    *data = MoxFileData{};
    MoxHeader& h = data->header;
    if (const MoxError e = ReadMoxHeader(source, &h); e != MoxError::None) return e;

    uint32_t nodeCount = 0;
    uint32_t dummyCount = 0;
    // A version word 0x00010000 takes this branch, while 0x02020001 gives version 0x0202 with
    // 32-bit indices.
    if ((h.versionWord >> 16) == 1) {
        data->version = kMoxLegacyVersion;
        data->index32 = false;
    } else {
        data->version = static_cast<int16_t>(h.versionWord >> 16);
        data->index32 = (h.versionWord & 1u) != 0;
        // A count below 1 (as a signed value) means no node records.
        if (static_cast<int32_t>(h.nodeCount) >= 1) nodeCount = h.nodeCount;
        if (data->version >= kMoxDummyVersion) dummyCount = h.dummyCount;
    }
    if (nodeCount > kMoxMaxNodes) return MoxError::TooManyNodes;
    if (h.partCount > kMoxMaxParts) return MoxError::TooManyParts;

    const uint64_t partSize = data->version >= kMoxWidePartsVersion ? 24 : 12;
    // Version 0x0202 with 100 vertices, 50 triangles of 16-bit indices, 2 parts, 1 material, 1
    // node and no dummies needs 4000 + 300 + 48 + 336 + 196 = 4880 bytes. Bytes after the last
    // section are tolerated. The test comes before the vectors are sized, so counts that the
    // source cannot back allocate nothing.
    const uint64_t needed = uint64_t{h.vertexCount} * kMoxVertexSize +
                            uint64_t{h.triangleCount} * (data->index32 ? 12 : 6) + h.partCount * partSize +
                            uint64_t{h.materialCount} * kMoxMaterialSize +
                            uint64_t{nodeCount} * kMoxNodeSize + uint64_t{dummyCount} * kMoxDummySize;
    // Every section is read with one 32-bit request at most.
    if (needed > source.Remaining() || needed > std::numeric_limits<uint32_t>::max())
        return MoxError::ShortFile;

    if (!ReadVertices(source, *data, h.vertexCount) || !ReadIndices(source, *data, h.triangleCount) ||
        !ReadParts(source, *data, h.partCount) || !ReadMaterialIds(source, *data, h.materialCount) ||
        !ReadNodes(source, *data, nodeCount) || !ReadDummies(source, *data, dummyCount))
        return MoxError::ShortFile;

    if (const MoxError e = CheckTriangles(*data); e != MoxError::None) return e;
    if (const MoxError e = CheckParts(*data); e != MoxError::None) return e;
    return CheckNodes(*data);
}

}  // namespace bm
