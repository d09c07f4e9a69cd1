#pragma once
// The render targets that the passes share. The race views render into
// screen-size scene targets, the post-processing turns them into the picture
// in the back buffer, and the shadow, mirror and environment passes have
// targets of their own. All are device resources in the default pool, so a
// device reset recreates them without help from here.

#include "gfx/render_device.h"

namespace bm {

// The dynamic environment cube (edge "CubeMapSize", one level, half-float
// colour, render target) and its depth surface of the same edge without
// multisampling: rendered by the environment pass, sampled by the model
// passes for reflections. Null when they cannot be made.
extern CubeTexture* EnvironmentCubeTexture;
extern DepthSurface* EnvironmentCubeDepthSurface;

// Makes the environment cube and its depth surface on CurrentRenderDevice
// (once, at graphics start-up).
void CreateEnvironmentCube();
// Releases the depth surface, then the cube.
void ReleaseEnvironmentCube();

}  // namespace bm
