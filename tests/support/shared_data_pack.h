#pragma once
// The generated data pack, written once per build for the tests.
//
// The pack takes seconds to make (ten under the sanitizers), so the build
// writes it once into its own folder (build/<kind>/test-data-pack, the
// target test_data_pack, rewritten whenever bm_datapack changes) and a test
// that needs a game folder with the pack copies it from there:
//
//     test::TempDir dir;
//     ASSERT_TRUE(test::CopyDataPack(dir.path()));
//
// A test executable run on its own before the build wrote the folder (or
// after it was deleted) writes it first, into a new folder renamed into
// place, so that tests running side by side never see half a pack. Tests
// of the pack's writer, and tests that need a pack made otherwise, write
// their own with datapack::WriteDataPack.

#include <string>

namespace bm::test {

// The folder of the build's data pack, written first when it holds no pack
// of this version.
const std::string& SharedDataPack();

// Copies the build's data pack into a folder (a test's game folder), the
// same files and stamp as datapack::WriteDataPack writes; files of the same
// names are replaced.
[[nodiscard]] bool CopyDataPack(const std::string& folder);

}  // namespace bm::test
