#pragma once
// The game folder of the race's end-to-end tests: the data pack, and a
// configuration of a small window without the opening videos.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/game_process.h"
#include "tests/support/shared_data_pack.h"
#include "tools/datapack/data_pack.h"

namespace bm::test {

// A race under the sanitizers on a busy machine draws a few frames a second.
inline constexpr int kRacePatienceMs = 400000;

// A game folder with the data pack, and a configuration of a small window
// without the opening videos.
struct PackTree : GameTree {
    PackTree() {
        pack = CopyDataPack(Game());
        dir.Write("home/Korvane/BrindleMarch/Config.ini",
                  "[Resolution]\r\nFullScreen=0\r\nWinXres=320\r\n[Videos]\r\nPlayVideos=0\r\n");
    }
    std::vector<std::string> Environment(const std::string& log) const {
        // The software renderer draws with two threads (the same pictures as
        // with more), so that parallel suites keep their cores.
        return {"XDG_DATA_HOME=" + DataHome(), "BM_LOG=" + log, "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2"};
    }
    bool pack = false;
};

// The number after "<label>: " in the text, or -1.
inline int64_t NumberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label + ": ");
    if (at == std::string::npos) return -1;
    return std::strtoll(text.c_str() + at + label.size() + 2, nullptr, 10);
}

}  // namespace bm::test
