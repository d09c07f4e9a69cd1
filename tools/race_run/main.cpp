// bm_race_run: a race of the game's content run headless, with a trace of
// every frame and a comparison with a golden trace (tools/race_run/race_run.h).
#include <cstdio>
#include <string>

#include "tools/race_run/race_run.h"

int main(int argc, char** argv) {
    using namespace bm::race_run;
    RaceRunOptions options;
    std::string error;
    if (!ParseRaceRunArgs(argc, argv, options, error)) {
        std::fprintf(stderr, "bm_race_run: %s\n%s", error.c_str(), RaceRunUsage());
        return 2;
    }
    std::string out;
    std::string err;
    const int code = RaceRunMain(options, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return code;
}
