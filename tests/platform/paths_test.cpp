#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/data_folder.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(Paths, NormalizeTurnsBackslashesAndDropsEmptyAndDotComponents) {
    EXPECT_EQ(NormalizeGamePath("Scenarios\\City\\V1\\a.trg"), "Scenarios/City/V1/a.trg");
    EXPECT_EQ(NormalizeGamePath(".\\a\\\\b\\.\\c"), "a/b/c");
    EXPECT_EQ(NormalizeGamePath("\\x\\y"), "/x/y");
}

TEST(Paths, ResolvesEveryComponentWithoutRegardToCase) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    dir.Write("foo/Bar.ptx", "x");
    dir.Write("Scenarios/City/V1/Start.trg", "y");
    EXPECT_EQ(ResolveExistingPath("FOO\\bar.PTX"), "foo/Bar.ptx");
    EXPECT_EQ(ResolveExistingPath("scenarios\\CITY\\v1\\start.TRG"), "Scenarios/City/V1/Start.trg");
    EXPECT_EQ(ResolveExistingPath("foo\\missing.ptx"), std::nullopt);
    // Creating keeps the new leaf name as given but matches the folders.
    EXPECT_EQ(ResolveCreatePath("FOO\\New.txt"), "foo/New.txt");
    EXPECT_EQ(ResolveCreatePath("nofolder\\New.txt"), std::nullopt);
}

TEST(Paths, FindsFilesCreatedAfterTheFolderWasListed) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    dir.Write("data/a.txt", "a");
    ASSERT_TRUE(ResolveExistingPath("DATA\\A.TXT"));
    // Written behind the resolver's back: the stale listing refreshes itself.
    {
        std::FILE* f = std::fopen((dir / "data/Late.txt").c_str(), "w");
        std::fclose(f);
    }
    EXPECT_EQ(ResolveExistingPath("data\\LATE.TXT"), "data/Late.txt");
}

TEST(Paths, AMissTrustsAListingOfAFolderThatHasNotChangedSince) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    dir.Write("Objects/a.mox", "a");
    // The folder was last changed well before it is listed.
    const std::string folder = dir / "Objects";
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
    InvalidatePathCache();
    ASSERT_TRUE(ResolveExistingPath("objects\\A.MOX"));

    // A file appears while the folder keeps its old time (as if written
    // within the same tick): the trusted listing answers the miss without a
    // new listing...
    std::FILE* f = std::fopen((dir / "Objects/Late.mox").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
    EXPECT_EQ(ResolveExistingPath("objects\\late.MOX"), std::nullopt);
    // ...and once the folder's time moves, the next miss lists it again.
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ResolveExistingPath("objects\\late.MOX"), "Objects/Late.mox");
}

TEST(Paths, RefusesParentComponentsAndForeignAbsolutePaths) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    dir.Write("a/b.txt", "b");
    const char* refused[] = {"..\\a\\b.txt",
                             "a\\..\\a\\b.txt",
                             "a/../../etc/passwd",
                             "\\etc\\passwd",
                             "/etc/passwd",
                             "C:\\Windows\\win.ini",
                             ""};
    for (const char* p : refused) {
        EXPECT_FALSE(IsAllowedGamePath(p)) << p;
        EXPECT_EQ(ResolveExistingPath(p), std::nullopt) << p;
    }
    // Absolute paths below the current folder and the data folder are fine.
    EXPECT_TRUE(ResolveExistingPath(dir.path() + "\\A\\B.TXT"));
    EXPECT_TRUE(IsAllowedGamePath(GetDataFolder() + "\\Config.ini"));
}

}  // namespace
}  // namespace bm
