#pragma once
// Writers of a trailer type: the files of "Haenger\<name>\" - a box trailer
// with a flat bed and crates on it (the cargo nodes), its medium and low
// models, its wheel model, the two collision files (with and without the
// cargo) and its ground shadow. Shared by the tests, the benchmarks and the
// data pack.
//
// Lengths in game units (ten to the metre); x right, y up, z forward; the
// hitch dummy (kind 24) sits at the front of a drawbar of 2.2 m (long enough
// that the bed's front corners clear a tractor's rear in tight bends), the
// wheel dummies (kind 20, one per axle at positive x) under the bed, a little
// behind its middle.

#include <string>
#include <vector>

#include "tests/support/car_writers.h"
#include "tests/support/cpo_writer.h"
#include "tests/support/model_writers.h"

namespace bm::test {

struct TrailerLook {
    int32_t axles = 1;           // wheel dummies (one pair of wheels each), 0 none
    int32_t crates = 2;          // cargo nodes on the bed
    bool hitch = true;           // the kind-24 dummy
    bool wheelModel = true;      // "<name>_r.mox"
    bool collision = true;       // "<name>_colli.cpo"
    bool cargoCollision = true;  // "<name>_colli2.cpo"
    bool detailModels = true;    // "<name>_med.mox" and "<name>_low.mox"
};

// The box of the bed (game units).
inline constexpr float kTrailerBedMin[3] = {-9.0f, 3.0f, -40.0f};
inline constexpr float kTrailerBedMax[3] = {9.0f, 8.0f, -6.0f};
inline constexpr float kTrailerHitchZ = 16.0f;
inline constexpr float kTrailerAxleZ = -26.0f;

// The trailer's model: node 0 the bed with its drawbar, nodes 1 ... crates
// the crates on it (node kind 6, each marked as never breaking off: the
// type's load frees them).
inline MoxData TrailerBodyModel(const TrailerLook& look = {}) {
    MoxData mox;
    mox.materialIds = {1, 2};
    MoxNodeData bed;
    bed.name = "Bed";
    bed.firstPart = static_cast<int16_t>(mox.AddBox(kTrailerBedMin, kTrailerBedMax, 0, true));
    const float barMin[3] = {-0.6f, 4.0f, -6.0f};
    const float barMax[3] = {0.6f, 5.0f, kTrailerHitchZ};
    mox.AddBox(barMin, barMax, 0, true);
    bed.partCount = 2;
    mox.nodes.push_back(bed);
    for (int32_t c = 0; c < look.crates; ++c) {
        MoxNodeData crate;
        crate.name = "Crate" + std::to_string(c);
        const float z = -36.0f + 14.0f * static_cast<float>(c);
        const float lo[3] = {-6.0f, 8.0f, z};
        const float hi[3] = {6.0f, 18.0f, z + 10.0f};
        crate.firstPart = static_cast<int16_t>(mox.AddBox(lo, hi, 1, true));
        crate.partCount = 1;
        crate.parent = 0;
        crate.words[0] = 6;     // cargo
        crate.flags = 1u << 1;  // never breaks off, until the type is loaded
        mox.nodes.push_back(crate);
    }
    // The crates are the bed's children.
    for (int32_t c = look.crates; c >= 1; --c) {
        mox.nodes[static_cast<size_t>(c)].nextSibling = mox.nodes[0].firstChild;
        mox.nodes[0].firstChild = static_cast<int16_t>(c);
    }
    auto dummy = [&](uint32_t kind, float x, float y, float z) {
        MoxDummyData d;
        d.kind = kind;
        d.position[0] = d.parameters[12] = x;
        d.position[1] = d.parameters[13] = y;
        d.position[2] = d.parameters[14] = z;
        d.parameters[0] = d.parameters[5] = d.parameters[10] = d.parameters[15] = 1.0f;
        mox.dummies.push_back(d);
    };
    if (look.hitch) dummy(24, 0.0f, 4.5f, kTrailerHitchZ);
    for (int32_t a = 0; a < look.axles; ++a)
        dummy(20, 8.0f, 3.1f, kTrailerAxleZ + 7.0f * static_cast<float>(a));
    return mox;
}

inline std::string TrailerBodyMtl() {
    return MtlText({"; trailer: bed, crates", "#1", "MatClass 0 0 0 0", "Diffuse 0x6A5A40",
                    "Ambient 0x6A5A40", "#2", "MatClass 0 0 0 0", "Diffuse 0xA07840", "Ambient 0xA07840"});
}

// A plain box of the bed's size (the medium and low models).
inline MoxData TrailerBlockModel() {
    MoxData mox;
    mox.materialIds = {1};
    MoxNodeData node;
    node.name = "Block";
    node.firstPart = static_cast<int16_t>(mox.AddBox(kTrailerBedMin, kTrailerBedMax, 0, true));
    node.partCount = 1;
    mox.nodes.push_back(node);
    return mox;
}

// Everything of "Haenger/<name>/".
inline std::vector<CarFile> TrailerFolderFiles(const std::string& name, const TrailerLook& look = {}) {
    const std::string base = "Haenger/" + name + "/";
    std::vector<CarFile> files;
    files.push_back({base + name + ".mox", WriteMox(TrailerBodyModel(look))});
    files.push_back({base + name + ".MTL", CarTextBytes(TrailerBodyMtl())});
    if (look.detailModels) {
        for (const char* level : {"_med", "_low"}) {
            files.push_back({base + name + level + ".mox", WriteMox(TrailerBlockModel())});
            files.push_back({base + name + level + ".MTL", CarTextBytes(TrailerBodyMtl())});
        }
    }
    if (look.wheelModel) {
        files.push_back({base + name + "_r.mox", WriteMox(CarRimModel())});
        files.push_back({base + name + "_r.MTL", CarTextBytes(CarRimMtl())});
        files.push_back({base + "Textures/profiel01.PTX", TyreTreadTexture()});
    }
    // The bed with the crates, and the bed alone.
    if (look.collision)
        files.push_back({base + name + "_colli.cpo",
                         CpoWriter().Box({18.0f, 15.0f, 34.0f}, {0.0f, 10.5f, -23.0f}).Build()});
    if (look.cargoCollision)
        files.push_back({base + name + "_colli2.cpo",
                         CpoWriter().Box({18.0f, 5.0f, 34.0f}, {0.0f, 5.5f, -23.0f}).Build()});
    files.push_back(
        {base + "Textures/Shadow.PTX", CarTexture(8, [](uint32_t, uint32_t) { return 0xC0000000u; })});
    return files;
}

}  // namespace bm::test
