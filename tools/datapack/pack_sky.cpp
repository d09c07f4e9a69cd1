#include "tools/datapack/pack_sky.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/gamma.h"
#include "tests/support/scenario_writers.h"
#include "tests/support/texture_writers.h"
#include "tools/datapack/demo_layout.h"
#include "tools/datapack/pack_noise.h"
#include "tools/datapack/pack_textures.h"

namespace bm::datapack {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The sky as a vertical-cross cube of edge 64 (the smaller of the two sizes
// the game reads): the zenith colour on top, a gradient to the horizon on
// the four sides with a band of cloud, the ground below.
std::vector<uint8_t> SkyCube(uint32_t zenith, uint32_t horizon, uint32_t ground, uint32_t cloud) {
    constexpr uint32_t kEdge = 64;
    const std::vector<uint32_t> image = test::MakeCrossImage(kEdge, [&](int face, uint32_t x, uint32_t y) {
        if (face == 2) return Argb(MakeRgb(zenith));
        if (face == 3) return Argb(MakeRgb(ground));
        const float t = static_cast<float>(y) / static_cast<float>(kEdge);
        if (t >= 0.5f) return Argb(Mix(MakeRgb(horizon), MakeRgb(ground), 0.4f));
        Rgb sky = Mix(MakeRgb(zenith), MakeRgb(horizon), t * 2.0f);
        const float u = (static_cast<float>(face) + static_cast<float>(x) / kEdge) / 4.0f;
        const float cover = SmoothStep(0.5f, 0.7f, TileFbm(u, t, 8, 3, 701)) * SmoothStep(0.1f, 0.3f, t);
        return Argb(Mix(sky, MakeRgb(cloud), 0.7f * cover));
    });
    return test::WriteTga32(static_cast<int16_t>(kEdge * 3), static_cast<int16_t>(kEdge * 4), image);
}

// The colour masks: the final composite pulls each pixel towards the mask's
// colour times the pixel's luminance by the mask's alpha, so a mask of alpha
// 0 leaves the picture's colours as they are. The demo is not tinted.
std::vector<uint8_t> NeutralMask() {
    return PlainTexture(0x00FFFFFFu);
}

// The light set replaces the level file's colours when it loads: the sun,
// sky and fog colours of the level, as the set's linear channels.
void AddLevelColours(std::vector<test::PrcRecord>& lighting, const test::LevelFileData& level) {
    const struct {
        uint32_t colour;
        const char* channels[3];
    } colours[] = {{level.sunColour, {"SunCol-R", "SunCol-G", "SunCol-B"}},
                   {level.skyColour1, {"SkyCol1R", "SkyCol1G", "SkyCol1B"}},
                   {level.skyColour2, {"SkyCol2R", "SkyCol2G", "SkyCol2B"}},
                   {level.fogColour, {"FogCol-R", "FogCol-G", "FogCol-B"}}};
    for (const auto& c : colours) {
        float rgb[3];
        ColorToLinear(c.colour, rgb);
        for (int k = 0; k < 3; ++k)
            lighting.push_back(test::PrcRecord::Float(c.channels[k], rgb[k]));
    }
}

}  // namespace

void DemoSunDirection(bool night, float out[3]) {
    const float day[3] = {0.4f, 0.8f, 0.3f};
    const float moon[3] = {-0.3f, 0.6f, 0.5f};
    const float* d = night ? moon : day;
    out[0] = d[0];
    out[1] = d[1];
    out[2] = d[2];
}

void AddVariantLook(std::vector<PackFile>& files, const std::string& base, bool night) {
    // The start view: above the road behind the start.
    const TrackPoint& t = DemoLayout::Get().Track().front();
    const float start[3] = {t.position[0] - t.direction[0] * 60.0f, t.position[1] + 25.0f,
                            t.position[2] - t.direction[1] * 60.0f};
    float sun[3];
    DemoSunDirection(night, sun);
    AddScenarioLook(files, base, night, "Demo", start, 10.0f, sun);
}

void AddScenarioLook(std::vector<PackFile>& files, const std::string& base, bool night,
                     const std::string& name, const float startView[3], float moonLight, const float sun[3],
                     const float* heading) {
    test::LevelFileData level;
    std::copy(startView, startView + 3, level.cameraPosition);
    if (heading != nullptr) {
        // The columns: the side axis, up and the heading.
        const float x = heading[0], z = heading[1];
        const float rotation[9] = {z, 0.0f, x, 0.0f, 1.0f, 0.0f, -x, 0.0f, z};
        std::copy(rotation, rotation + 9, level.cameraRotation);
    }
    std::copy(sun, sun + 3, level.sunDirection);
    std::vector<test::PrcRecord> lighting;
    if (!night) {
        files.push_back({base + name + ".sky", Bytes("; " + name +
                                                     " by day: the fog colour of every section\r\n"
                                                     "SkyTex  demo_sky\r\n"
                                                     "FogCol  0x9CB0C4\r\n"
                                                     "# clear\r\n"
                                                     "FogCol  0x9CB0C4\r\n"
                                                     "# haze\r\n"
                                                     "FogCol  0xA4ACB4\r\n"
                                                     "# late afternoon\r\n"
                                                     "FogCol  0xB4A490\r\n")});
        level.sunColour = 0xFFF2D8;
        level.skyColour1 = 0x9CC4F0;
        level.skyColour2 = 0x2A64B8;
        level.fogColour = 0x9CB0C4;
        // Windows do not glow by day.
        lighting = {test::PrcRecord::Float("Exposure", 0.5f), test::PrcRecord::Float("SunLevel", 1.5f),
                    test::PrcRecord::Float("   Bloom", 0.8f), test::PrcRecord::Integer("Compress", 1),
                    test::PrcRecord::Float("IllumCol", 0.0f)};
        files.push_back({base + "Extra/Env_Cube.TGA", SkyCube(0x3C6EC8, 0xB4C8DC, 0x5A6446, 0xE8ECF0)});
    } else {
        files.push_back({base + name + ".sky", Bytes("; " + name +
                                                     " by night\r\n"
                                                     "SkyTex  demo_night\r\n"
                                                     "FogCol  0x141C28\r\n"
                                                     "# clear\r\n"
                                                     "FogCol  0x141C28\r\n"
                                                     "# moonlit\r\n"
                                                     "FogCol  0x202A3A\r\n")});
        level.sunColour = 0x404C68;
        level.skyColour1 = 0x101828;
        level.skyColour2 = 0x050810;
        level.fogColour = 0x141C28;
        // Moonlight, and the warm light of windows and street lamps.
        lighting = {test::PrcRecord::Float("Exposure", 0.9f), test::PrcRecord::Float("SunLevel", 0.3f),
                    test::PrcRecord::Float("AmbLevel", 1.2f), test::PrcRecord::Float("     Sun", moonLight),
                    test::PrcRecord::Float(" Illum-R", 1.0f), test::PrcRecord::Float(" Illum-G", 0.78f),
                    test::PrcRecord::Float(" Illum-B", 0.45f), test::PrcRecord::Float("IllumCol", 2.2f),
                    // A dim blue sky light on the objects, the trees and the grass.
                    test::PrcRecord::Float(" AmbLObj", 0.05f), test::PrcRecord::Float(" AmbLTrx", 0.07f),
                    test::PrcRecord::Float("GrassAmb", 0.35f), test::PrcRecord::Float("AmbObL-R", 0.3f),
                    test::PrcRecord::Float("AmbObL-G", 0.38f), test::PrcRecord::Float("AmbObL-B", 0.6f),
                    test::PrcRecord::Float("AmbObH-R", 0.35f), test::PrcRecord::Float("AmbObH-G", 0.45f),
                    test::PrcRecord::Float("AmbObH-B", 0.8f)};
        files.push_back({base + "Extra/Env_Cube.TGA", SkyCube(0x060A18, 0x182238, 0x0C0E0A, 0x202636)});
    }
    // By day the set's own sun, sky and fog colours serve; the night
    // carries the level's.
    if (night) AddLevelColours(lighting, level);
    files.push_back({base + name + ".lvl", test::WriteLevelFile(level)});
    files.push_back({base + name + "_00.prc", test::WritePrc(lighting)});
    files.push_back({base + "Extra/ColorMask.PTX", NeutralMask()});
    files.push_back({base + "Extra/ColorMask_Map.PTX", NeutralMask()});
    for (int section = 1; section <= 3; ++section) {
        char cloud[48];
        std::snprintf(cloud, sizeof cloud, "Clouds/hemispherical_%03d.PTX", section);
        files.push_back({base + cloud, CloudTexture(night, section)});
    }
}

}  // namespace bm::datapack
