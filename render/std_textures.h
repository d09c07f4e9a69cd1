#pragma once
// The standard texture set: the fixed textures of the HUD, the effects, the
// replay and the model passes, loaded once at graphics start-up from PTX
// files (the ".tga" names with the extension replaced by "PTX") and kept
// until shutdown, and the two solid-colour textures that stand in for a
// material's missing texture. A texture whose file is missing stays null;
// its users bind the null texture.

#include "gfx/render_device.h"

namespace bm {

// Folder "stdstuff", sRGB reads unless stated.
extern Texture* DebugFontTexture;     // "Font1.tga": debug text of the HUD
extern Texture* EngineFontTexture;    // "EngineFont1.tga": HUD engine-font text
extern Texture* ArrowsTexture;        // "Pfeile.tga": race HUD
extern Texture* FinishBannerTexture;  // "Ziel.tga": finish banner model
extern Texture* HudInfosTexture;      // "HUDInfos.tga": HUD info panels
extern Texture* ClusterTexture;       // "stdstuff\combi2.tga": instrument cluster and race frame
extern Texture* MapTexture;           // "map.tga": minimap
extern Texture* Map2Texture;          // "map2.tga": minimap
extern Texture* EventTexture;         // "event.tga": event messages
extern Texture* MapInfosTexture;      // "mapinfos.tga": map legend and info elements
extern Texture* BlurMaskTexture;      // "BlurMask.tga": motion blur masks
extern Texture* BlurMaskMhTexture;    // "BlurMask_MH.tga"
extern Texture* BlurMaskStTexture;    // "BlurMask_ST.tga"
extern Texture* EscapeTexture;        // "Escape.tga": race frame and replay playback
extern Texture* ActionTexture;        // "Action.tga": HUD action indicator
extern Texture* SkidMarkTexture;      // "skid1.tga": skid marks
extern Texture* DrivingLineTexture;   // "DrivingLine.tga": driving line
extern Texture* SmokeTexture;         // "particle3.tga": smoke and fire clouds, colour
extern Texture* SmokeNormalTexture;   // "particle3n.tga": their normal map (linear reads)
extern Texture* LensFlareTexture;     // "lensflare.tga": light flares
extern Texture* SparkTexture;         // "spark.tga": point-sprite particles
extern Texture* WaterDropTexture;     // "wdrop.tga": point-sprite particles
extern Texture* StoneTexture;         // "stone.tga": point-sprite particles
extern Texture* FilmStripTexture;     // "Filmstreifen.tga": replay playback
extern Texture* ReplayLogoTexture;    // "NVX_logo.tga": replay playback
extern Texture* ReplayUiTexture;      // "ReplayUI.tga": replay playback and replay frame
extern Texture* CarShadowTexture;     // "carshdw.tga": car, trailer and traffic-car loaders
extern Texture* HudElementsTexture;   // "Elemente.tga": HUD elements
extern Texture* HeadlightTexture;     // "ScheinWerf.tga": headlight cones
extern Texture* Headlight2Texture;    // "ScheinWerf2.tga": headlight cones
extern Texture* LightConeTexture;     // "LightCone.tga": light pass of cars and traffic cars
// Folder "Traffic": dirt and scratch overlays of models.
extern Texture* TrafficDirtTexture;     // "Dirt.tga"
extern Texture* TrafficScratchTexture;  // "Scratch.tga"

// 4 x 4 A8R8G8B8: opaque white, bound for a material's empty texture slot;
// and the neutral tint (alpha 128, red 128, green 128, blue 255) for an
// empty second slot.
extern Texture* SolidWhiteTexture;
extern Texture* SolidTintTexture;

// The set loads in four runs, because the HUD reads its layout descriptions
// between them: up to the cluster texture, the two map textures, the event
// texture, and the rest.
enum class StdTextureRun { UpToCluster, Maps, Event, Rest };
void LoadStdTextureRun(StdTextureRun run);

// Makes the white and the neutral texture on CurrentRenderDevice.
void CreateSolidTextures();

// Releases every texture of the set (each file texture gives back its place
// in the loaded-texture count) and the two solid textures; every pointer
// becomes null.
void ReleaseStdTextures();

}  // namespace bm
