// The front end's TGA images, on the bytes in memory, made into textures on
// the recording device when they read.

#include "frontend/ui/resource_data.h"
#include "frontend/ui/resources.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/ui_writers.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    ImageData image;
    if (ReadTgaImage(&image, source, false, "fuzz.tga")) {
        ResourceManager manager(UseFuzzDevice(), nullptr);
        RscImage* made = manager.CreateFromData(image);
        RefCounted::Release(made);
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const uint8_t depth : {8, 16, 24, 32}) {
        test::TgaLayout layout;
        layout.width = 3;
        layout.height = 2;
        layout.depth = depth;
        layout.topFirst = depth == 16;
        layout.identifier = depth == 24 ? "id" : "";
        seeds.push_back(
            test::WriteTga(layout, std::vector<uint8_t>(static_cast<size_t>(6 * depth / 8), 0x3C)));
    }
    return seeds;
}

}  // namespace bm::fuzz
