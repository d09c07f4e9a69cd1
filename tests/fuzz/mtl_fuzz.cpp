// Material files: the keyword reader with a random colour set, and the whole
// binding of a fixed two-part model with the file (sharing, vinyl, "|" and
// "~" names, names that try to leave the folders, the texture transform).

#include <string_view>

#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/model_fuzz_device.h"
#include "tests/support/model_writers.h"
#include "tests/support/texture_writers.h"
#include "world/material_file.h"

namespace bm::fuzz {

// Each input becomes the material file of one fixed model, first read alone by ReadMaterials and
// then met twice by LoadModel. The model and its textures are written on the first call only.
void FuzzOne(std::span<const uint8_t> data) {
    UseModelFuzzDevice();
    static const std::string model = [] {
        test::MoxData mox;
        mox.AddRectXY(0, 0, 2, 1, 0, 0);
        mox.AddRectXY(0, 2, 2, 3, 0, 1);
        mox.materialIds = {1, 2};
        const std::vector<uint8_t> texture = test::MakePtx(32, false, 4, 4, 1);
        WriteFuzzFile("wall.PTX", texture);
        WriteFuzzFile("Vinyls.PTX", texture);
        return WriteFuzzFile("f.mox", test::WriteMox(mox));
    }();
    // Same folder and base name as f.mox, and rewritten for each input before anything reads it.
    WriteFuzzFile("f.MTL", data);

    // Ids 1 to 3, one more than the model uses, so a "#3" section also has an entry with its id.
    std::vector<Material> materials(3);
    for (size_t i = 0; i < materials.size(); ++i)
        materials[i].id = static_cast<int32_t>(i) + 1;
    (void)ReadMaterials(model, materials, 2, true);

    // Cuts the separator and "f.mox", 1 + 5 = 6 characters, leaving the folder that also holds the
    // two textures.
    const std::string folder = model.substr(0, model.size() - 6);
    Models.LoadOptions.VinylNumber = 1;
    Models.LoadOptions.VinylName = "wall";
    Models.LoadOptions.VehicleTextureFolder = folder;
    Models.LoadOptions.RandomColourSet = true;
    const int32_t first = LoadModel(model.c_str(), folder.c_str(), false, nullptr, nullptr);
    // Loaded while the first model is still held, so that the second load can meet its materials
    // and textures; freeing the first earlier would lose that case.
    const int32_t second = LoadModel(model.c_str(), folder.c_str(), false, nullptr, nullptr);
    FreeModel(first, false);
    FreeModel(second, false);
    // The options are global and outlive the call: without this reset they would carry over to the
    // next input.
    Models.LoadOptions = ModelLoadOptions{};
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // The first seed varies the case and prefix of one texture name, the second puts section 2
    // before section 1.
    return {
        bytes(test::MtlText({"ColSetInf a b c", "#1", "MatClass 0 1 2 11",
                             "Diffuse 0xFF0000 0x00FF00 0x0000FF", "Tex1Name wall.tga", "Tex2Name |wall.tga",
                             "TexScale 0 2", "TexAngle 0.5", "Reflect 200", "Transparency 0.5", "# 2",
                             "MatClass 0 1 0 0", "Tex1Name WALL.TGA", "Tex3Name ~wall.tga", "SpecProps 1 2 3",
                             "Fresnel 4 5 6", "FallOff 7 8", "Alpha 30"})),
        bytes(test::MtlText({"#2", "Tex1Name Shattglass.tga", "#1", "MatClass 1 1 4 1",
                             "Tex1Name |..\\wall.tga", "TexFlags 1 2 3 4", "TexOffset 0.5 0.25"})),
        bytes(
            test::MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name __mirror.tga", "Specular2 1 2 3 4 5 6 7 8"})),
    };
}

}  // namespace bm::fuzz
