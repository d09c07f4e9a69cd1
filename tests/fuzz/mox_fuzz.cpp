// Model files (.mox): the reader on the bytes in memory, and the whole load
// (nodes, dummies, flattening, bounds, wheel fitting, glass panes, posing)
// of the file with a fixed material file that makes its second material
// breakable glass and its first a tyre.

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/model_fuzz_device.h"
#include "tests/support/model_writers.h"
#include "world/model_pose.h"
#include "world/mox_file.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    MoxFileData parsed;
    (void)ReadMoxFile(source, &parsed);

    UseModelFuzzDevice();
    static const std::string mtl = [] {
        constexpr std::string_view text =
            "#1\r\nMatClass 0 1 0 0\r\nTex1Name profiel01.tga\r\n"
            "#2\r\nTex1Name Shattglass.tga\r\nTexScale 0 2\r\n";
        return WriteFuzzFile("m.MTL", {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }();
    const std::string path = WriteFuzzFile("m.mox", data);
    const WheelSize wheel{2.0f, 0.5f, 1.0f};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const bool vehicle : {false, true}) {
        Models.BakeTopNodes = vehicle;
        const int32_t slot = LoadModel(path.c_str(), nullptr, vehicle, nullptr, vehicle ? &wheel : nullptr);
        if (slot < 0) continue;
        const NodeAngles angles[2] = {{0.1f, 0.2f, 0.3f, 0.0f}, {0.3f, 0.2f, 0.1f, 0.0f}};
        const size_t nodes = ModelAt(slot)->nodes.size();
        PoseModel(identity, slot, 2.0f, 1.0f, 2.0f, 3.0f, nodes <= 2 ? angles : nullptr, true);
        FreeModel(slot, true);
    }
    Models.BakeTopNodes = true;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using test::MoxData;
    std::vector<std::vector<uint8_t>> seeds;

    // A glass window and a tyre strip, no nodes.
    MoxData plain;
    plain.AddRectXY(0, 0, 3, 2, 0, 1);
    const float tyre[4][3] = {{-1, 1, 0}, {1, 1, 0}, {1, 0, 2}, {-1, 0, 2}};
    plain.AddQuad(tyre, 0);
    plain.materialIds = {1, 2};
    seeds.push_back(test::WriteMox(plain));

    // Legacy with counts in the header.
    MoxData legacy = plain;
    legacy.version = 1;
    legacy.nodeCountField = 2;
    seeds.push_back(test::WriteMox(legacy));

    // Nodes, dummies and 32-bit indices.
    MoxData tree = plain;
    tree.flags = 1;
    test::MoxNodeData root;
    root.firstChild = 1;
    root.partCount = 1;
    root.Translate(1, 0, 0);
    test::MoxNodeData child;
    child.parent = 0;
    child.firstPart = 1;
    child.partCount = 1;
    child.words[3] = 1;
    tree.nodes = {root, child};
    test::MoxDummyData dummy;
    dummy.kind = 7;
    dummy.node = 1;
    dummy.colour = 0x0020FF20;
    tree.dummies = {dummy};
    seeds.push_back(test::WriteMox(tree));

    // Version 0x0100: 16-bit parts with nodes.
    MoxData old = tree;
    old.version = 0x0100;
    old.flags = 0;
    seeds.push_back(test::WriteMox(old));
    return seeds;
}

}  // namespace bm::fuzz
