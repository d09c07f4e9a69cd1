/*
 * Finds or makes the shared pack once per process and copies it into test folders; its stamp
 * decides both whether it must be written and whether it may be copied.
 */
#include "tests/support/shared_data_pack.h"

#include <filesystem>

#include "tools/datapack/data_pack.h"

namespace bm::test {

const std::string& SharedDataPack() {
    static const std::string folder = [] {
        const std::string path = BM_TEST_DATA_PACK;
        if (datapack::ReadStamp(path) != datapack::kDataPackVersion)
            static_cast<void>(datapack::PlaceDataPackFolder(path, false));
        return path;
    }();
    return folder;
}

bool CopyDataPack(const std::string& folder) {
    const std::string& from = SharedDataPack();
    // The result of placing the pack was discarded, so a failed write shows up here.
    if (datapack::ReadStamp(from) != datapack::kDataPackVersion) return false;
    std::error_code ec;
    std::filesystem::copy(
        from, folder,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace bm::test
