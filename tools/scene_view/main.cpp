// bm_scene_view: the "Demo" scenario of the game data through the renderer
// (tools/scene_view.sh builds it, writes the data pack and starts it).

#include <cstdio>
#include <string>
#include <vector>

#include "tools/scene_view/scene_view.h"
#include "tools/scene_view/scene_view_options.h"

#if defined(BM_LSAN_DEFAULT_SUPPRESSIONS)
// Sanitizer builds: the GL drivers and SDL keep allocations until the process
// ends; they are not the program's leaks (cmake/lsan.supp).
extern "C" const char* __lsan_default_suppressions() {
    return BM_LSAN_DEFAULT_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
    using namespace bm::sceneview;
    const std::vector<std::string> args(argv + 1, argv + argc);
    SceneViewOptions options;
    std::string error;
    if (!ParseSceneViewOptions(args, options, error)) {
        std::fprintf(stderr, "bm_scene_view: %s\n%s", error.c_str(), SceneViewUsage());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(SceneViewUsage(), stdout);
        return kExitOk;
    }
    return RunSceneView(options);
}
