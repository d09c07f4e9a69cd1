// Tree files (.tree): the reader on the bytes in memory, and the whole load
// (textures shared between the two materials, buffers, radius and trunk
// box) of the file, freed again.

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/model_fuzz_device.h"
#include "tests/support/object_writers.h"
#include "tests/support/texture_writers.h"
#include "world/tree_files.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    TreeFileData parsed;
    (void)ReadTreeFile(source, &parsed);

    UseModelFuzzDevice();
    static const std::string folder = [] {
        const std::string texture = WriteFuzzFile("Laub.PTX", test::MakePtx(32, false, 4, 4, 1));
        return texture.substr(0, texture.size() - 9);
    }();
    const std::string path = WriteFuzzFile("t.tree", data);
    const int32_t slot = LoadTree(path.c_str(), folder.c_str(), nullptr);
    FreeTree(slot);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(test::WriteTree(test::MakeSmallTree()));
    // Both materials on one texture, no leaves.
    test::TreeData bare;
    bare.textureNames[0] = bare.textureNames[1] = "Laub.tga";
    bare.AddVertex(0, 0, 0);
    bare.AddVertex(0, 4, 0);
    bare.AddVertex(1, 4, 0);
    bare.indices = {0, 1, 2};
    bare.ranges[9] = 3;
    seeds.push_back(test::WriteTree(bare));
    return seeds;
}

}  // namespace bm::fuzz
