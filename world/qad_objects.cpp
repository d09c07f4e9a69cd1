/*
 * Decodes the object blocks of the terrain table file, field by field at fixed byte offsets, into
 * the Scenario tables. Most readers share one pattern: pick the record size from the version or
 * format, test the count against the bytes left, size the table, then fill each entry in a
 * callback and give its run-time fields their start values. ReadNamedObjects differs: it appends
 * to its tables, drops single records and reports no failure. It must run after ReadSceneObjects,
 * whose entries it links to. A successful reader leaves the source at the end of its block, where
 * the next one begins.
 */
#include "world/qad_objects.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/byte_source.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "world/qad_file.h"
#include "world/scenario.h"

namespace bm {
namespace {

constexpr size_t kNamePoolGranule = 4096;
constexpr size_t kNamedObjectGranule = 64;
constexpr uint32_t kOpaque = 0xFF000000u;

// With a granule of 4096, 1 gives 4096, 4096 stays and 4097 gives 8192; 0 stays 0. The granule
// must not be 0.
size_t RoundUp(size_t n, size_t granule) {
    return (n + granule - 1) / granule * granule;
}

// A quaternion that is all zero or holds a non-finite component describes no
// rotation: the identity instead.
void SanitiseQuaternion(float q[4]) {
    const bool finite =
        std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]);
    // Negative zeros compare equal to zero and count as zero here. Any other finite quaternion is
    // kept as read; its length is not normalised.
    const bool zero = q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f;
    if (finite && !zero) return;
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

// The fields of the default surface: 16-bit values at 64 ... 74, a byte at 76.
constexpr uint16_t kDefaultSurfaceValues[6] = {0, 100, 100, 0, 0, 1};

}  // namespace

// Sets only the fields named here; 1 to 15 and 31 to 46, for example, keep what the record held.
// For a record from the file, ReadUvAnims then overwrites 16 to 25 and 47 to 50.
void InitUvAnim(UvAnim& record) {
    auto& f = record.fields;
    f[0] = 0;
    f[16] = 2;  // mode
    f[17] = 0;  // target mask
    f[18] = 0;
    f[19] = 5000;  // period, milliseconds
    f[20] = 0;
    f[21] = 8;
    f[22] = 0;
    f[23] = 100;
    f[24] = 4;  // flip-book columns and rows
    f[25] = 4;
    for (int i = 26; i <= 30; ++i)
        f[static_cast<size_t>(i)] = 0;
    f[47] = 1;
    f[48] = 1;
    f[49] = 0;
    f[50] = 0;
    // Two texture transforms, each the identity rows (1, 0, 0, 0), (0, 1, 0, 0).
    for (const int base : {51, 59}) {
        // Elements 0 and 5 are the diagonal of the two rows of four, so fields 51, 56, 59 and 64
        // become 1.
        for (int k = 0; k < 8; ++k)
            record.SetFloat(base + k, k == 0 || k == 5 ? 1.0f : 0.0f);
    }
}

uint32_t ObjectDefRecordSize(uint32_t format) {
    if (format == 0) return kObjectDefRecordSize0;
    return format < 0x10000 ? kObjectDefRecordSize1 : kObjectDefRecordSize2;
}

bool ReadObjectDefinitions(ByteSource& source, const QadHeader& header) {
    ScenarioState& s = Scenario;
    const uint32_t count = header.objectDefCount;
    const uint32_t format = header.objectDefFormat;
    const uint32_t recordSize = ObjectDefRecordSize(format);
    // All names come first and all records after them, but both blocks are tested as one sum: 32 +
    // 116 = 148 bytes per definition in the newest format.
    if (!RecordsFit(source, count, uint64_t{kQadNameSize} + recordSize)) return false;
    s.ObjectDefs.assign(count, ObjectDef{});
    s.QadObjectNames.clear();
    s.QadObjectNames.reserve(count);
    if (!ReadRecords(source, count, kQadNameSize, [&](const uint8_t* name, uint64_t) {
            s.QadObjectNames.push_back(LoadFixedString(name, kQadNameSize));
        })) {
        return false;
    }
    return ReadRecords(source, count, recordSize, [&](const uint8_t* r, uint64_t i) {
        ObjectDef& def = s.ObjectDefs[i];
        def.kind = LoadI16(r);
        // These returns end the callback for one record, not the reader. Fields that an older
        // format lacks keep the defaults from the assign above.
        if (format == 0) return;
        // Stored plus one: 0 in the file becomes -1, and 3 becomes 2.
        def.looseClass = static_cast<int16_t>(LoadI16(r + 2) - 1);
        if (format < 0x10000) return;
        def.value = LoadU16(r + 4);
        def.firstSound = LoadFixedString(r + 20, kObjectDefSoundNameSize);
        def.secondSound = LoadFixedString(r + 68, kObjectDefSoundNameSize);
    });
}

bool ReadUvAnims(ByteSource& source) {
    ScenarioState& s = Scenario;
    const bool read = ReadRecords(source, kUvAnimCount, kQadUvAnimSize, [&](const uint8_t* r, uint64_t k) {
        UvAnim& anim = s.UvAnims[k];
        InitUvAnim(anim);
        // Bytes 0 to 39 go to fields 16 to 25 and bytes 40 to 55 to fields 47 to 50, which uses up
        // the 56-byte record.
        for (size_t i = 0; i < 10; ++i)
            anim.fields[16 + i] = LoadU32(r + 4 * i);
        for (size_t i = 0; i < 4; ++i)
            anim.fields[47 + i] = LoadU32(r + 40 + 4 * i);
    });
    s.UvAnims[0].fields[18] = 0;  // record 0 animates no texture
    return read;
}

bool ReadSceneObjects(ByteSource& source, uint32_t count, bool quaternions) {
    ScenarioState& s = Scenario;
    const uint32_t size = quaternions ? kSceneObjectSize : kOldSceneObjectSize;
    if (!RecordsFit(source, count, size)) return false;
    s.SceneObjects.assign(count, SceneObject{});
    return ReadRecords(source, count, size, [&](const uint8_t* r, uint64_t i) {
        SceneObject& o = s.SceneObjects[i];
        o.objectDef = LoadI16(r + 32);
        for (int k = 0; k < 3; ++k)
            o.position[k] = LoadF32(r + 36 + 4 * k);
        // The layouts agree up to byte 48. Four quaternion floats in place of one angle push the
        // later fields back by 12 bytes: the scale from 52 to 64, the value from 94 to 106.
        if (quaternions) {
            for (int k = 0; k < 4; ++k)
                o.orientation[k] = LoadF32(r + 48 + 4 * k);
            o.scale = LoadF32(r + 64);
            o.value = LoadU16(r + 106);
        } else {
            QuaternionRotationY(LoadF32(r + 48), o.orientation);
            o.scale = LoadF32(r + 52);
            o.value = LoadU16(r + 94);
        }
        SanitiseQuaternion(o.orientation);
        // The sign of the scale carries a shift in height: scale -2 at y 100 becomes scale 2 at y
        // 30. A NaN fails the comparison and stays as it is.
        if (o.scale < 0.0f) {
            o.scale = -o.scale;
            o.position[1] -= kNegativeScaleDrop;
        }
        o.value2 = -1.0f;
        // 0xFFFF stands for no named object until ReadNamedObjects links one.
        o.namedObject = 0xFFFF;
        o.hidden = 0;
    });
}

void ReadNamedObjects(ByteSource& source, uint32_t poolSize, uint32_t count) {
    ScenarioState& s = Scenario;
    // The whole block is measured, in 64 bits, before anything is appended, so a short block
    // leaves the pool and the entries as they were.
    const uint64_t bytes = poolSize + uint64_t{count} * kNamedObjectRecordSize;
    if (bytes > source.Remaining()) {
        LogLine("Named objects: block cut short, dropped\n");
        source.Skip(bytes);  // the block runs past the end: drop the rest
        return;
    }
    // Names already in the pool stay in front; base is where this block starts and turns its
    // offsets into pool offsets.
    const size_t base = s.NamePool.size();
    s.NamePool.reserve(RoundUp(base + poolSize, kNamePoolGranule));
    s.NamePool.resize(base + poolSize);
    std::vector<uint8_t> records(static_cast<size_t>(count) * kNamedObjectRecordSize);
    if (!source.ReadExact(s.NamePool.data() + base, poolSize) ||
        !source.ReadExact(records.data(), records.size())) {
        LogLine("Named objects: block cut short, dropped\n");
        s.NamePool.resize(base);
        return;
    }
    s.NamedObjects.reserve(RoundUp(s.NamedObjects.size() + count, kNamedObjectGranule));
    s.NamedObjectBodies.reserve(s.NamedObjects.capacity());
    // This pointer holds for the whole loop because the pool does not grow again inside it.
    const char* block = s.NamePool.data() + base;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records.data() + static_cast<size_t>(i) * kNamedObjectRecordSize;
        const uint16_t sceneObject = LoadU16(r);
        const uint32_t offset = LoadU32(r + 4);
        // The offset is tested first, which keeps poolSize - offset from wrapping; memchr then
        // looks for the terminating zero inside this block only.
        const bool nameEnds =
            offset < poolSize && std::memchr(block + offset, 0, poolSize - offset) != nullptr;
        // The scene object keeps the entry's number in 16 bits, 0xFFFF
        // meaning none.
        if (sceneObject >= s.SceneObjects.size() || !nameEnds || s.NamedObjects.size() >= 0xFFFF) {
            LogLine("Named object %u dropped\n", i);
            continue;
        }
        NamedObj entry;
        entry.sourceKind = kNamedSourceSceneObject;
        entry.sourceIndex = sceneObject;
        // An offset instead of a pointer, because the pool's storage may move when it grows. With
        // base 100, offset 20 is stored as 120.
        entry.name = static_cast<uint32_t>(base + offset);
        entry.positionMoveState = -1;
        entry.orientationMoveState = -1;
        entry.moved = 0;
        s.NamedObjects.push_back(entry);
        // An entry and its body share one index, so the two vectors must grow in step.
        s.NamedObjectBodies.push_back(std::make_unique<RigidBody>());
        // Dropped records take no number, so this can be lower than i. If two records name the
        // same scene object, both entries stay and the object keeps the later number.
        s.SceneObjects[sceneObject].namedObject = static_cast<uint16_t>(s.NamedObjects.size() - 1);
    }
}

bool ReadDummies(ByteSource& source, uint32_t count, uint32_t format) {
    ScenarioState& s = Scenario;
    const uint32_t size = format >= 1 ? kDummyRecordSize : kOldDummyRecordSize;
    if (!RecordsFit(source, count, size)) return false;
    s.Dummies.assign(count, DummyNode{});
    return ReadRecords(source, count, size, [&](const uint8_t* r, uint64_t i) {
        DummyNode& d = s.Dummies[i];
        if (format >= 1) {
            d.kind = LoadU32(r);
            for (int k = 0; k < 3; ++k)
                d.parameters[k] = LoadF32(r + 4 + 4 * k);
            d.colour = LoadU32(r + 16);
            // A top byte of 0 is read as opaque: 0x00FF8000 becomes 0xFFFF8000, while 0x80FF8000
            // is kept.
            if ((d.colour & kOpaque) == 0) d.colour |= kOpaque;
            d.value = LoadU16(r + 20);
            for (int k = 0; k < 16; ++k)
                d.transform[k] = LoadF32(r + 24 + 4 * k);
        } else {
            d.kind = kDummyKindLight;
            d.colour = (LoadU32(r + 12) & 0x00FFFFFFu) | kOpaque;
            d.value = 0;
            // k % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal. The position then goes to
            // elements 12 to 14, where a full matrix has it too, so the copy to worldPosition
            // below serves both formats.
            for (int k = 0; k < 16; ++k)
                d.transform[k] = k % 5 == 0 ? 1.0f : 0.0f;
            for (int k = 0; k < 3; ++k)
                d.transform[12 + k] = LoadF32(r + 4 * k);
        }
        d.link = -1;
        for (int k = 0; k < 3; ++k)
            d.worldPosition[k] = d.transform[12 + k];
    });
}

bool ReadSurfaces(ByteSource& source, uint32_t count) {
    ScenarioState& s = Scenario;
    // The file holds no surface-by-texture table in this case, so the source is not touched. Every
    // texture maps to the one entry made here.
    if (count == 0) {
        SurfaceType surface;
        surface.name = "Default";
        std::memcpy(surface.record.data(), "Default", 7);
        for (size_t k = 0; k < 6; ++k)
            surface.SetU16(64 + 2 * k, kDefaultSurfaceValues[k]);
        surface.record[76] = 0;
        s.Surfaces.assign(1, surface);
        std::memset(s.SurfaceByTexture, 0, sizeof s.SurfaceByTexture);
        return true;
    }
    if (!RecordsFit(source, count, kSurfaceRecordSize)) return false;
    s.Surfaces.assign(count, SurfaceType{});
    if (!ReadRecords(source, count, kSurfaceRecordSize, [&](const uint8_t* r, uint64_t i) {
            SurfaceType& surface = s.Surfaces[i];
            std::memcpy(surface.record.data(), r, kSurfaceRecordSize);
            surface.name = LoadFixedString(r, kSurfaceNameSize);
        })) {
        return false;
    }
    uint8_t table[kSurfaceTableSize];
    if (!source.ReadExact(table, kSurfaceTableSize)) return false;
    for (uint32_t t = 0; t < kMaxScenarioTextures; ++t) {
        // With 3 surfaces, an entry of 2 is kept and an entry of 3 becomes 0, so the stored number
        // lies within Surfaces.
        const uint16_t surface = LoadU16(table + 2 * t);
        // A surface that does not exist reads as the first one.
        s.SurfaceByTexture[t] = surface < count ? surface : 0;
    }
    return true;
}

bool ReadAmbientEmitters(ByteSource& source, uint32_t count) {
    ScenarioState& s = Scenario;
    if (!RecordsFit(source, count, kEmitterRecordSize)) return false;
    s.AmbientEmitters.assign(count, AmbientEmitter{});
    return ReadRecords(source, count, kEmitterRecordSize, [&](const uint8_t* r, uint64_t i) {
        AmbientEmitter& e = s.AmbientEmitters[i];
        for (int k = 0; k < 3; ++k)
            e.position[k] = LoadF32(r + 4 * k);
        e.sampleName = LoadFixedString(r + 12, kEmitterNameSize);
        e.volume = LoadI16(r + 44);
        e.pitch = LoadI16(r + 46);
        e.range = LoadI16(r + 48);
        e.flags = LoadU16(r + 50);
        e.minInterval = LoadI16(r + 52);
        e.maxInterval = LoadI16(r + 54);
        // Run-time state that the file does not supply: no sample or voice number yet, and the
        // timer at 0.
        e.sample = -1;
        e.voice = -1;
        e.timer = 0.0f;
    });
}

}  // namespace bm
