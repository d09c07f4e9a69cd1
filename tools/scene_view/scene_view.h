#pragma once
// The scene viewer: opens the main window on OpenGL with the game's graphics
// start-up, loads the "Demo" scenario with its road network, and draws it
// each frame from a camera circling the scene - the sun's shadow cascades,
// the world pass and the post-processing, as a race view is drawn - until
// Escape, a closed window or the frame limit. Everything is released again
// before it returns. Main thread only.

#include "tools/scene_view/scene_view_options.h"

namespace bm::sceneview {

// Exit codes of the viewer.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // the scenario did not load, or the screenshot was not written
inline constexpr int kExitUsage = 2;      // a bad command line
inline constexpr int kExitNoDisplay = 3;  // no window or OpenGL device could be made

int RunSceneView(const SceneViewOptions& options);

}  // namespace bm::sceneview
