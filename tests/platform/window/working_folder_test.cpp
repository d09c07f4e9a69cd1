/*
 * Checks how the working folder is picked: the current folder stays if it holds the game data
 * directory, otherwise the executable's folder is taken. The first test passes both folders in and
 * changes nothing in the process; the second really changes the current directory.
 */
#include "platform/window/working_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(WorkingFolder, KeepsTheCurrentFolderOnlyWhenItHoldsAStdstuffDirectory) {
    test::TempDir game;
    test::TempDir withDir;
    withDir.MakeDir("stdstuff");
    test::TempDir withFile;
    withFile.Write("stdstuff", "not a folder");
    test::TempDir otherCase;
    otherCase.MakeDir("StdStuff");
    test::TempDir withLink;
    std::filesystem::create_directory_symlink(game.path(), withLink / "stdstuff");
    test::TempDir empty;

    struct Case {
        const char* what;
        // A reference, so the folders above must outlive the table.
        const test::TempDir& current;
        bool keeps;
    };
    const Case cases[] = {
        {"directory", withDir, true},
        {"plain file", withFile, false},
        {"other letter case", otherCase, true},
        {"link to a directory", withLink, true},
        {"nothing", empty, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoldsGameData(c.current.path()), c.keeps) << c.what;
        // The game folder has no stdstuff of its own, so the fallback is expected without the data
        // being looked for there.
        EXPECT_EQ(SelectWorkingFolder(c.current.path(), game.path()),
                  c.keeps ? c.current.path() : game.path())
            << c.what;
    }
    // Without a known executable folder the current folder stays.
    EXPECT_EQ(SelectWorkingFolder(empty.path(), ""), empty.path());
}

TEST(WorkingFolder, ChangesToTheExecutablesFolder) {
    test::TempDir dir;
    // Declared after dir, so it is destroyed first, while the folder still exists.
    test::ScopedCurrentDir cwd(dir.path());
    const std::string exeFolder = ExecutableFolder();
    ASSERT_FALSE(exeFolder.empty());
    EXPECT_EQ(ChooseWorkingFolder(), exeFolder);
    EXPECT_EQ(std::filesystem::current_path().string(), exeFolder);
}

}  // namespace
}  // namespace bm
