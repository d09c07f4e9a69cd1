#include "render/std_textures.h"

#include "gfx/cube_maps.h"
#include "gfx/texture_loader.h"

namespace bm {

Texture* DebugFontTexture = nullptr;
Texture* EngineFontTexture = nullptr;
Texture* ArrowsTexture = nullptr;
Texture* FinishBannerTexture = nullptr;
Texture* HudInfosTexture = nullptr;
Texture* ClusterTexture = nullptr;
Texture* MapTexture = nullptr;
Texture* Map2Texture = nullptr;
Texture* EventTexture = nullptr;
Texture* MapInfosTexture = nullptr;
Texture* BlurMaskTexture = nullptr;
Texture* BlurMaskMhTexture = nullptr;
Texture* BlurMaskStTexture = nullptr;
Texture* EscapeTexture = nullptr;
Texture* ActionTexture = nullptr;
Texture* SkidMarkTexture = nullptr;
Texture* DrivingLineTexture = nullptr;
Texture* SmokeTexture = nullptr;
Texture* SmokeNormalTexture = nullptr;
Texture* LensFlareTexture = nullptr;
Texture* SparkTexture = nullptr;
Texture* WaterDropTexture = nullptr;
Texture* StoneTexture = nullptr;
Texture* FilmStripTexture = nullptr;
Texture* ReplayLogoTexture = nullptr;
Texture* ReplayUiTexture = nullptr;
Texture* CarShadowTexture = nullptr;
Texture* HudElementsTexture = nullptr;
Texture* HeadlightTexture = nullptr;
Texture* Headlight2Texture = nullptr;
Texture* LightConeTexture = nullptr;
Texture* TrafficDirtTexture = nullptr;
Texture* TrafficScratchTexture = nullptr;

Texture* SolidWhiteTexture = nullptr;
Texture* SolidTintTexture = nullptr;

namespace {

constexpr const char* kStd = "stdstuff";

struct StdTexture {
    Texture** slot;
    const char* folder;  // null: the name is the whole path
    const char* name;
    bool srgb;
    StdTextureRun run;
};

using enum StdTextureRun;

// In loading order.
constexpr StdTexture kStdTextures[] = {
    {&DebugFontTexture, kStd, "Font1.tga", true, UpToCluster},
    {&EngineFontTexture, kStd, "EngineFont1.tga", true, UpToCluster},
    {&ArrowsTexture, kStd, "Pfeile.tga", true, UpToCluster},
    {&FinishBannerTexture, kStd, "Ziel.tga", true, UpToCluster},
    {&HudInfosTexture, kStd, "HUDInfos.tga", true, UpToCluster},
    {&ClusterTexture, nullptr, "stdstuff\\combi2.tga", true, UpToCluster},
    {&MapTexture, kStd, "map.tga", true, Maps},
    {&Map2Texture, kStd, "map2.tga", true, Maps},
    {&EventTexture, kStd, "event.tga", true, Event},
    {&MapInfosTexture, kStd, "mapinfos.tga", true, Rest},
    {&BlurMaskTexture, kStd, "BlurMask.tga", true, Rest},
    {&BlurMaskMhTexture, kStd, "BlurMask_MH.tga", true, Rest},
    {&BlurMaskStTexture, kStd, "BlurMask_ST.tga", true, Rest},
    {&EscapeTexture, kStd, "Escape.tga", true, Rest},
    {&ActionTexture, kStd, "Action.tga", true, Rest},
    {&SkidMarkTexture, kStd, "skid1.tga", true, Rest},
    {&DrivingLineTexture, kStd, "DrivingLine.tga", true, Rest},
    {&SmokeTexture, kStd, "particle3.tga", true, Rest},
    {&SmokeNormalTexture, kStd, "particle3n.tga", false, Rest},
    {&LensFlareTexture, kStd, "lensflare.tga", true, Rest},
    {&SparkTexture, kStd, "spark.tga", true, Rest},
    {&WaterDropTexture, kStd, "wdrop.tga", true, Rest},
    {&StoneTexture, kStd, "stone.tga", true, Rest},
    {&FilmStripTexture, kStd, "Filmstreifen.tga", true, Rest},
    {&ReplayLogoTexture, kStd, "NVX_logo.tga", true, Rest},
    {&ReplayUiTexture, kStd, "ReplayUI.tga", true, Rest},
    {&CarShadowTexture, kStd, "carshdw.tga", true, Rest},
    {&HudElementsTexture, kStd, "Elemente.tga", true, Rest},
    {&HeadlightTexture, kStd, "ScheinWerf.tga", true, Rest},
    {&Headlight2Texture, kStd, "ScheinWerf2.tga", true, Rest},
    {&LightConeTexture, kStd, "LightCone.tga", true, Rest},
    {&TrafficDirtTexture, "Traffic", "Dirt.tga", true, Rest},
    {&TrafficScratchTexture, "Traffic", "Scratch.tga", true, Rest},
};

}  // namespace

void LoadStdTextureRun(StdTextureRun run) {
    for (const StdTexture& t : kStdTextures) {
        if (t.run == run) *t.slot = LoadTexture(t.folder, t.name, nullptr, t.srgb);
    }
}

void CreateSolidTextures() {
    SolidWhiteTexture = CreateSolidColorTexture(0xFFFFFFFFu);
    SolidTintTexture = CreateSolidColorTexture(0x808080FFu);
}

void ReleaseStdTextures() {
    for (const StdTexture& t : kStdTextures) {
        Texture* texture = *t.slot;
        *t.slot = nullptr;
        ReleaseLoadedTexture(texture);
    }
    ReleaseAndClear(SolidWhiteTexture);
    ReleaseAndClear(SolidTintTexture);
}

}  // namespace bm
