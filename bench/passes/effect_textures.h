#pragma once
// The effect textures of the data pack (smoke, lens flare, skid marks and
// the rest of the "stdstuff" effect files) in a folder that is the current
// folder while the object lives, so that the graphics start-up finds them.

#include <memory>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/datapack/effects_pack.h"

namespace bm::bench {

struct EffectTextureFolder {
    test::TempDir dir;
    std::unique_ptr<test::ScopedCurrentDir> current;
    EffectTextureFolder() {
        std::vector<datapack::PackFile> files;
        datapack::AddEffectFiles(files);
        for (const datapack::PackFile& f : files)
            dir.Write(f.path, f.bytes);
        current = std::make_unique<test::ScopedCurrentDir>(dir.path());
    }
};

}  // namespace bm::bench
