/*
 * Loads and releases the fixed textures through a table that ties each file to its pointer in
 * StdTextures. A row also names its run, so start-up can load the set in portions while
 * ReleaseStdTextures walks the whole table at once. The map buttons, the water bump map and the
 * split-screen picture stay outside the table because they come and go at other times; their load
 * functions first release the previous texture. Textures from files go back through
 * ReleaseLoadedTexture, the generated solid ones through ReleaseAndClear.
 */
#include "render/std_textures.h"

#include "gfx/cube_maps.h"
#include "gfx/texture_loader.h"

namespace bm {

StdTextureSet StdTextures;

namespace {

constexpr const char* kStd = "stdstuff";

// One file of the set. The slot is the address of a pointer in StdTextures, through which loading
// stores the texture and releasing clears it.
struct StdTexture {
    Texture** slot;
    const char* folder;  // null: the name is the whole path
    const char* name;
    // False for the smoke normal map: its texels are directions, which an sRGB conversion would
    // bend.
    bool srgb;
    StdTextureRun run;
};

using enum StdTextureRun;

// In loading order.
constexpr StdTexture kStdTextures[] = {
    {&StdTextures.DebugFontTexture, kStd, "Font1.tga", true, UpToCluster},
    {&StdTextures.EngineFontTexture, kStd, "EngineFont1.tga", true, UpToCluster},
    {&StdTextures.ArrowsTexture, kStd, "Pfeile.tga", true, UpToCluster},
    {&StdTextures.FinishBannerTexture, kStd, "Ziel.tga", true, UpToCluster},
    {&StdTextures.HudInfosTexture, kStd, "HUDInfos.tga", true, UpToCluster},
    {&StdTextures.ClusterTexture, nullptr, "stdstuff\\combi2.tga", true, UpToCluster},
    {&StdTextures.MapTexture, kStd, "map.tga", true, Maps},
    {&StdTextures.Map2Texture, kStd, "map2.tga", true, Maps},
    {&StdTextures.EventTexture, kStd, "event.tga", true, Event},
    {&StdTextures.MapInfosTexture, kStd, "mapinfos.tga", true, Rest},
    {&StdTextures.BlurMaskTexture, kStd, "BlurMask.tga", true, Rest},
    {&StdTextures.BlurMaskMhTexture, kStd, "BlurMask_MH.tga", true, Rest},
    {&StdTextures.BlurMaskStTexture, kStd, "BlurMask_ST.tga", true, Rest},
    {&StdTextures.EscapeTexture, kStd, "Escape.tga", true, Rest},
    {&StdTextures.ActionTexture, kStd, "Action.tga", true, Rest},
    {&StdTextures.SkidMarkTexture, kStd, "skid1.tga", true, Rest},
    {&StdTextures.DrivingLineTexture, kStd, "DrivingLine.tga", true, Rest},
    {&StdTextures.SmokeTexture, kStd, "particle3.tga", true, Rest},
    {&StdTextures.SmokeNormalTexture, kStd, "particle3n.tga", false, Rest},
    {&StdTextures.LensFlareTexture, kStd, "lensflare.tga", true, Rest},
    {&StdTextures.SparkTexture, kStd, "spark.tga", true, Rest},
    {&StdTextures.WaterDropTexture, kStd, "wdrop.tga", true, Rest},
    {&StdTextures.StoneTexture, kStd, "stone.tga", true, Rest},
    {&StdTextures.FilmStripTexture, kStd, "Filmstreifen.tga", true, Rest},
    {&StdTextures.ReplayLogoTexture, kStd, "NVX_logo.tga", true, Rest},
    {&StdTextures.ReplayUiTexture, kStd, "ReplayUI.tga", true, Rest},
    {&StdTextures.CarShadowTexture, kStd, "carshdw.tga", true, Rest},
    {&StdTextures.HudElementsTexture, kStd, "Elemente.tga", true, Rest},
    {&StdTextures.HeadlightTexture, kStd, "ScheinWerf.tga", true, Rest},
    {&StdTextures.Headlight2Texture, kStd, "ScheinWerf2.tga", true, Rest},
    {&StdTextures.LightConeTexture, kStd, "LightCone.tga", true, Rest},
    {&StdTextures.TrafficDirtTexture, "Traffic", "Dirt.tga", true, Rest},
    {&StdTextures.TrafficScratchTexture, "Traffic", "Scratch.tga", true, Rest},
};

}  // namespace

// Goes through the whole table and loads the rows of the run in table order. The old pointer is
// overwritten without a release, so a run is loaded once between two calls of ReleaseStdTextures.
void LoadStdTextureRun(StdTextureRun run) {
    for (const StdTexture& t : kStdTextures) {
        if (t.run == run) *t.slot = LoadTexture(t.folder, t.name, nullptr, t.srgb);
    }
}

void CreateSolidTextures() {
    StdTextures.SolidWhiteTexture = CreateSolidColorTexture(0xFFFFFFFFu);
    // Alpha is the top byte, then red, green and blue: 0x808080FF gives 128, 128, 128 and 255.
    StdTextures.SolidTintTexture = CreateSolidColorTexture(0x808080FFu);
    StdTextures.SolidClearTexture = CreateSolidColorTexture(0x00000000u);
}

void LoadMapButtonsTexture(int32_t language) {
    ReleaseMapButtonsTexture();
    const char* name = language == 2   ? "mapbuttons_de.tga"
                       : language == 4 ? "mapbuttons_fr.tga"
                                       : "mapbuttons_en.tga";
    StdTextures.MapButtonsTexture = LoadTexture(kStd, name, nullptr, true);
}

// The global is cleared before the texture is given back, so it never points at a released one. On
// the first load nothing is held yet, and null is passed on.
void ReleaseMapButtonsTexture() {
    Texture* texture = StdTextures.MapButtonsTexture;
    StdTextures.MapButtonsTexture = nullptr;
    ReleaseLoadedTexture(texture);
}

void LoadWaterBumpTexture() {
    ReleaseWaterBumpTexture();
    // With a null folder the name is taken as the whole path, so it carries the folder itself.
    StdTextures.WaterBumpTexture = LoadTexture(nullptr, "stdstuff\\wasserbump.tga", nullptr, false);
    // When the load fails, the offsets keep their old values.
    if (StdTextures.WaterBumpTexture != nullptr) {
        for (float& offset : StdTextures.WaterAnimOffsets)
            offset = 0.0f;
    }
}

void ReleaseWaterBumpTexture() {
    Texture* texture = StdTextures.WaterBumpTexture;
    StdTextures.WaterBumpTexture = nullptr;
    ReleaseLoadedTexture(texture);
}

void LoadSplitScreenTexture() {
    ReleaseSplitScreenTexture();
    StdTextures.SplitScreenTexture = LoadTexture(kStd, "MultiDummy.tga", nullptr, false);
}

void ReleaseSplitScreenTexture() {
    Texture* texture = StdTextures.SplitScreenTexture;
    StdTextures.SplitScreenTexture = nullptr;
    ReleaseLoadedTexture(texture);
}

void ReleaseStdTextures() {
    // Covers the rows of every run, including those whose pointer is still null. Afterwards each
    // run can be loaded again.
    for (const StdTexture& t : kStdTextures) {
        Texture* texture = *t.slot;
        *t.slot = nullptr;
        ReleaseLoadedTexture(texture);
    }
    ReleaseAndClear(StdTextures.SolidWhiteTexture);
    ReleaseAndClear(StdTextures.SolidTintTexture);
    ReleaseAndClear(StdTextures.SolidClearTexture);
}

}  // namespace bm
