#pragma once
// The command line of the scene viewer (bm_scene_view): a developer tool that
// shows the data pack's "Demo" scenario through the game's renderer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bm::sceneview {

struct SceneViewOptions {
    int32_t variant = 1;     // the scenario variant: 1 by day, 2 by night, 3
    int64_t frames = 0;      // stop after this many frames; 0 runs until closed
    std::string screenshot;  // native path of the last frame's bitmap; empty for none
    int32_t width = 1024;    // window client size in pixels
    int32_t height = 768;
    // A fixed camera in place of the circle: where it stands and the point
    // it looks at (x, y, z each, game units).
    std::optional<std::array<float, 6>> camera;
    bool help = false;
};

// The usage text.
const char* SceneViewUsage();

// Reads the arguments after the program name. False with a message in error
// for an unknown option, a missing or malformed value, or one out of range.
[[nodiscard]] bool ParseSceneViewOptions(const std::vector<std::string>& args, SceneViewOptions& options,
                                         std::string& error);

}  // namespace bm::sceneview
