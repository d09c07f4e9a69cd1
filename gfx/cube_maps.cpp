/*
 * Turns cube images read from files, and single colours, into immutable textures of the current
 * render device. Loading goes in two steps: a reader fills a CPU-side image, then an array of
 * per-level pointers into that image is handed to the device, so the image must live until the
 * create call returns. The scenario cube is kept in a global that is replaced or released here,
 * while the other creators return their texture to the caller.
 */
#include "gfx/cube_maps.h"

#include <vector>

#include "gfx/cube_map_files.h"
#include "gfx/render_device.h"

namespace bm {

CubeTexture* EnvironmentCube = nullptr;

namespace {

// A half-float cube texture of CurrentRenderDevice holding a DDS cube's
// levels; null without a device.
CubeTexture* CreateCubeTextureFromImage(const DdsCubeImage& image) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return nullptr;
    std::vector<TextureLevelData> levels(image.levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        // Levels are stored face by face, so the remainder is the mip level. With 9 levels and
        // edge 256, entry 20 is level 2 of face 2: edge 64, size 64 x 64 x 8 = 32768 bytes.
        const uint32_t level = static_cast<uint32_t>(i % image.levelCount);
        const uint32_t edge = image.edge >> level;
        levels[i].data = image.levels[i].pixels;
        levels[i].rowPitch = image.levels[i].rowPitch;
        levels[i].size = edge * edge * 8;
    }
    return device->CreateCubeTexture(image.edge, static_cast<int32_t>(image.levelCount), kFormatA16B16G16R16F,
                                     ResourceUsage::Immutable, levels.data());
}

}  // namespace

void LoadCrossCubeMap(std::string_view path) {
    CrossCubeImage image;
    if (!ReadCrossCubeImage(path, &image)) return;
    // The old cube goes only after the new file has been read successfully, but before the device
    // check, so without a device no cube remains.
    ReleaseAndClear(EnvironmentCube);
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    TextureLevelData faces[kCubeFaceCount];
    for (uint32_t face = 0; face < kCubeFaceCount; ++face) {
        faces[face].data = image.Face(static_cast<int>(face));
        faces[face].rowPitch = static_cast<int32_t>(image.edge * 4);
        faces[face].size = image.edge * image.edge * 4;
    }
    EnvironmentCube = device->CreateCubeTexture(image.edge, 1, kFormatA8R8G8B8 | kFormatSrgbBit,
                                                ResourceUsage::Immutable, faces);
}

void ReleaseCrossCubeMap() {
    ReleaseAndClear(EnvironmentCube);
}

CubeTexture* CreateCubeTextureFromDds(const uint32_t* header, ByteSource& source, bool swapped) {
    // Checked before reading, so that without a device the source is not advanced.
    if (CurrentRenderDevice == nullptr) return nullptr;
    DdsCubeImage image;
    if (!ReadDdsCubeData(header, source, swapped, &image)) return nullptr;
    return CreateCubeTextureFromImage(image);
}

CubeTexture* LoadShowroomCubeMap() {
    DdsCubeImage image;
    if (!ReadDdsCubeFile("stdstuff\\Showroom.dds", &image)) return nullptr;
    return CreateCubeTextureFromImage(image);
}

Texture* CreateSolidColorTexture(uint32_t argb) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return nullptr;
    uint32_t pixels[16];
    for (uint32_t& p : pixels)
        p = argb;
    // The row pitch is 4 pixels x 4 bytes = 16, and the whole level is 64 bytes.
    const TextureLevelData level{pixels, 16, sizeof pixels};
    return device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
}

}  // namespace bm
