// Impostor files (.trx): the reader on the bytes in memory, and the whole
// load (levels, leaf normals, a fixed material file with textures, buffers
// of both lists) of the file, freed again.

#include <string_view>

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/model_fuzz_device.h"
#include "tests/support/model_writers.h"
#include "tests/support/object_writers.h"
#include "tests/support/texture_writers.h"
#include "world/tree_files.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    TrxFileData parsed;
    (void)ReadTrxFile(source, &parsed);

    UseModelFuzzDevice();
    static const std::string folder = [] {
        const std::string mtl = test::MtlText(
            {"#1", "Tex1Name Quer.tga", "Ambient 0x102030", "#2", "Tex1Name Quer.tga", "Tex2Name Quer.tga"});
        WriteFuzzFile("x.MTL", {reinterpret_cast<const uint8_t*>(mtl.data()), mtl.size()});
        const std::string texture = WriteFuzzFile("Quer.PTX", test::MakePtx(32, false, 4, 4, 1));
        return texture.substr(0, texture.size() - 9);
    }();
    const std::string path = WriteFuzzFile("x.trx", data);
    // Two at once, so that the second shares the first one's textures.
    const int32_t first = LoadTrxTree(path.c_str(), folder.c_str(), nullptr);
    const int32_t second = LoadTrxTree(path.c_str(), folder.c_str(), nullptr);
    FreeTrxTree(first);
    FreeTrxTree(second);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(test::WriteTrx(test::MakeSmallTrx()));
    test::TrxData bare = test::MakeSmallTrx();
    bare.leaves.clear();
    bare.indices[1].clear();
    bare.parts[1].clear();
    bare.levels[1].clear();
    seeds.push_back(test::WriteTrx(bare));
    return seeds;
}

}  // namespace bm::fuzz
