#pragma once
// The standard texture set: the fixed textures of the HUD, the effects, the
// replay and the model passes, loaded once at graphics start-up from PTX
// files (the ".tga" names with the extension replaced by "PTX") and kept
// until shutdown, and the two solid-colour textures that stand in for a
// material's missing texture. A texture whose file is missing stays null;
// its users bind the null texture.

#include "gfx/render_device.h"

namespace bm {

// The set, owned by the graphics start-up and shutdown (main thread); the
// passes and the HUD read it.
struct StdTextureSet {
    // Folder "stdstuff", sRGB reads unless stated.
    Texture* DebugFontTexture = nullptr;     // "Font1.tga": debug text of the HUD
    Texture* EngineFontTexture = nullptr;    // "EngineFont1.tga": HUD engine-font text
    Texture* ArrowsTexture = nullptr;        // "Pfeile.tga": race HUD
    Texture* FinishBannerTexture = nullptr;  // "Ziel.tga": finish banner model
    Texture* HudInfosTexture = nullptr;      // "HUDInfos.tga": HUD info panels
    Texture* ClusterTexture = nullptr;       // "stdstuff\combi2.tga": instrument cluster and race frame
    Texture* MapTexture = nullptr;           // "map.tga": minimap
    Texture* Map2Texture = nullptr;          // "map2.tga": minimap
    Texture* EventTexture = nullptr;         // "event.tga": event messages
    Texture* MapInfosTexture = nullptr;      // "mapinfos.tga": map legend and info elements
    Texture* BlurMaskTexture = nullptr;      // "BlurMask.tga": motion blur masks
    Texture* BlurMaskMhTexture = nullptr;    // "BlurMask_MH.tga"
    Texture* BlurMaskStTexture = nullptr;    // "BlurMask_ST.tga"
    Texture* EscapeTexture = nullptr;        // "Escape.tga": race frame and replay playback
    Texture* ActionTexture = nullptr;        // "Action.tga": HUD action indicator
    Texture* SkidMarkTexture = nullptr;      // "skid1.tga": skid marks
    Texture* DrivingLineTexture = nullptr;   // "DrivingLine.tga": driving line
    Texture* SmokeTexture = nullptr;         // "particle3.tga": smoke and fire clouds, colour
    Texture* SmokeNormalTexture = nullptr;   // "particle3n.tga": their normal map (linear reads)
    Texture* LensFlareTexture = nullptr;     // "lensflare.tga": light flares
    Texture* SparkTexture = nullptr;         // "spark.tga": point-sprite particles
    Texture* WaterDropTexture = nullptr;     // "wdrop.tga": point-sprite particles
    Texture* StoneTexture = nullptr;         // "stone.tga": point-sprite particles
    Texture* FilmStripTexture = nullptr;     // "Filmstreifen.tga": replay playback
    Texture* ReplayLogoTexture = nullptr;    // "NVX_logo.tga": replay playback
    Texture* ReplayUiTexture = nullptr;      // "ReplayUI.tga": replay playback and replay frame
    Texture* CarShadowTexture = nullptr;     // "carshdw.tga": car, trailer and traffic-car loaders
    Texture* HudElementsTexture = nullptr;   // "Elemente.tga": HUD elements
    Texture* HeadlightTexture = nullptr;     // "ScheinWerf.tga": headlight cones
    Texture* Headlight2Texture = nullptr;    // "ScheinWerf2.tga": headlight cones
    Texture* LightConeTexture = nullptr;     // "LightCone.tga": light pass of cars and traffic cars
    // Folder "Traffic": dirt and scratch overlays of models.
    Texture* TrafficDirtTexture = nullptr;     // "Dirt.tga"
    Texture* TrafficScratchTexture = nullptr;  // "Scratch.tga"

    // 4 x 4 A8R8G8B8: opaque white, bound for a material's empty texture slot;
    // and the neutral tint (alpha 128, red 128, green 128, blue 255) for an
    // empty second slot.
    Texture* SolidWhiteTexture = nullptr;
    Texture* SolidTintTexture = nullptr;
    // 4 x 4 A8R8G8B8 of alpha 0: the colour mask of a view without one.
    Texture* SolidClearTexture = nullptr;

    // The button legend of the minimap in the language of the front end
    // ("mapbuttons_en.tga", "mapbuttons_de.tga", "mapbuttons_fr.tga"); loaded
    // at start-up and again when the language changes (main thread).
    Texture* MapButtonsTexture = nullptr;

    // The water's bump map "stdstuff\wasserbump.tga" (linear reads) and the
    // four water animation offsets that the race frame advances and the
    // water pass reads: loaded by every full race load on the loading thread
    // (the main thread draws no race meanwhile), released by the race unload
    // and the shutdown.
    Texture* WaterBumpTexture = nullptr;
    float WaterAnimOffsets[4] = {};

    // The split-screen picture "stdstuff\MultiDummy.tga" (linear reads, shown
    // as it is stored): loaded by the load of a split-screen race, released
    // by the race unload and the shutdown; the race frame shows it in the
    // empty quarter of a three-view race.
    Texture* SplitScreenTexture = nullptr;
};
extern StdTextureSet StdTextures;

// The set loads in four runs, because the HUD reads its layout descriptions
// between them: up to the cluster texture, the two map textures, the event
// texture, and the rest.
enum class StdTextureRun { UpToCluster, Maps, Event, Rest };
void LoadStdTextureRun(StdTextureRun run);

// Makes the white, the neutral and the clear texture on CurrentRenderDevice.
void CreateSolidTextures();

// Front-end language indices of the map buttons: 2 German, 4 French, any
// other English.
void LoadMapButtonsTexture(int32_t language);
void ReleaseMapButtonsTexture();

// Loads the water bump map (the previous one released first); on success the
// water animation offsets start at 0.
void LoadWaterBumpTexture();
void ReleaseWaterBumpTexture();

// Loads the split-screen picture (the previous one released first); null
// when the file is missing.
void LoadSplitScreenTexture();
void ReleaseSplitScreenTexture();

// Releases every texture of the set (each file texture gives back its place
// in the loaded-texture count) and the solid textures; every pointer
// becomes null. The map buttons, the water bump map and the split-screen
// picture have releases of their own.
void ReleaseStdTextures();

}  // namespace bm
