// bm_datapack: writes the generated data pack.
//
//   bm_datapack --game <folder of the game executable>
//       finds the game folder as the game does (the current folder when it
//       holds "stdstuff", else the executable's folder) and writes the pack
//       there when it holds no game data yet or an older pack;
//   bm_datapack --write <folder>
//       writes the pack into the folder, replacing the pack's files;
//   bm_datapack --replace <folder>
//       writes the pack into a new folder and renames it into the folder's
//       place (the build's copy for the tests, which readers may open
//       meanwhile).
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/window/working_folder.h"
#include "tools/datapack/data_pack.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: bm_datapack --game <executable folder> | --write <folder> | --replace <folder>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bm::datapack;
    if (argc != 3) return Usage();
    const std::string option = argv[1];
    const std::string folder = argv[2];
    if (option == "--write") {
        if (!WriteDataPack(folder)) {
            std::fprintf(stderr, "datapack: cannot write into %s\n", folder.c_str());
            return 1;
        }
        return 0;
    }
    if (option == "--replace") {
        if (!PlaceDataPackFolder(folder, true)) {
            std::fprintf(stderr, "datapack: cannot write into %s\n", folder.c_str());
            return 1;
        }
        return 0;
    }
    if (option != "--game") return Usage();

    std::error_code ec;
    const std::string current = std::filesystem::current_path(ec).string();
    const std::string gameFolder = bm::SelectWorkingFolder(current, folder);
    switch (UpdateDataPack(gameFolder)) {
        case UpdateResult::Written:
            std::printf("datapack: wrote the data pack (version %d) into %s\n", kDataPackVersion,
                        gameFolder.c_str());
            return 0;
        case UpdateResult::UpToDate:
            return 0;
        case UpdateResult::NotOurs:
            std::printf("datapack: %s holds game data the pack did not write; left as it is\n",
                        gameFolder.c_str());
            return 0;
        case UpdateResult::Failed:
            break;
    }
    std::fprintf(stderr, "datapack: cannot write into %s\n", gameFolder.c_str());
    return 1;
}
