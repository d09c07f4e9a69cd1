// The generated data pack's writer: the same bytes on every run, the stamp
// that lists its files, and the rule of the play command.
#include "tools/datapack/data_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its bytes, by relative path.
std::map<std::string, std::string> ReadTree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), folder).string()] = test::ReadFileText(entry.path().string());
    }
    return files;
}

// Two builds make the same files, also in another process (the build's pack
// for the tests); a written pack holds them and the stamp, which lists every
// file with its size and hash, and stays within 64 MB.
TEST(DataPackTest, TwoRunsWriteTheSameBytes) {
    // The first is the one WriteDataPack writes below.
    const std::vector<datapack::PackFile>& first = datapack::BuildDataPack();
    const std::vector<datapack::PackFile> second = datapack::MakeDataPack();
    ASSERT_EQ(first.size(), second.size());
    uint64_t total = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].path, second[i].path);
        EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].path;
        total += first[i].bytes.size();
    }
    EXPECT_LE(total, 64u << 20) << "the pack's bytes";

    test::TempDir dir;
    ASSERT_TRUE(datapack::WriteDataPack(dir.path()));
    const auto written = ReadTree(dir.path());
    EXPECT_EQ(written.size(), first.size() + 1) << "the pack's files and the stamp";
    for (const datapack::PackFile& file : first) {
        const auto found = written.find(file.path);
        ASSERT_NE(found, written.end()) << file.path;
        EXPECT_TRUE(found->second == std::string(file.bytes.begin(), file.bytes.end())) << file.path;
    }
    const std::string stamp = written.at("stdstuff/DataPack.txt");
    EXPECT_EQ(stamp, datapack::StampText(datapack::kDataPackVersion, first));
    EXPECT_EQ(stamp.rfind("BrindleMarch data pack " + std::to_string(datapack::kDataPackVersion) + "\r\n", 0),
              0u);
    char line[128];
    std::snprintf(line, sizeof line, "%zu %016llx Scenarios/Demo/V2/Demo.lvl\r\n",
                  written.at("Scenarios/Demo/V2/Demo.lvl").size(),
                  static_cast<unsigned long long>(datapack::PackHash(
                      std::vector<uint8_t>(written.at("Scenarios/Demo/V2/Demo.lvl").begin(),
                                           written.at("Scenarios/Demo/V2/Demo.lvl").end()))));
    EXPECT_NE(stamp.find(line), std::string::npos) << "every file listed with its size and hash";
    EXPECT_TRUE(datapack::DamagedPackFiles(dir.path()).empty());
    EXPECT_EQ(test::ReadFileText(test::SharedDataPack() + "/stdstuff/DataPack.txt"), stamp)
        << "the build's pack for the tests";
    // The sky tables end their lines with carriage returns and line feeds.
    EXPECT_NE(written.at("Scenarios/Demo/V1/Demo.sky").find("\r\n"), std::string::npos);
}

TEST(DataPackTest, ThePlayRuleWritesOnlyWhatThePackOwns) {
    using datapack::UpdateResult;
    {
        test::TempDir empty;
        EXPECT_EQ(datapack::UpdateDataPack(empty.path()), UpdateResult::Written);
        EXPECT_EQ(datapack::ReadStamp(empty.path()), datapack::kDataPackVersion);
        EXPECT_EQ(datapack::UpdateDataPack(empty.path()), UpdateResult::UpToDate);
    }
    {
        // An older (or unfinished) pack is replaced.
        test::TempDir older;
        ASSERT_TRUE(datapack::WriteDataPack(older.path()));
        older.Write("stdstuff/DataPack.txt", datapack::StampText(0, {}));
        older.Write("Scenarios/Demo/V1/Demo.sky", std::string("stale"));
        EXPECT_EQ(datapack::UpdateDataPack(older.path()), UpdateResult::Written);
        EXPECT_NE(test::ReadFileText(older / "Scenarios/Demo/V1/Demo.sky"), "stale");
    }
    {
        // This version of the pack with a file deleted, or one damaged, is
        // written again.
        test::TempDir deleted;
        ASSERT_TRUE(datapack::WriteDataPack(deleted.path()));
        const std::string track = deleted / "Scenarios/Demo/V1/Tracks/Demo_00.trk";
        const std::string bytes = test::ReadFileText(track);
        fs::remove(track);
        EXPECT_EQ(datapack::DamagedPackFiles(deleted.path()),
                  std::vector<std::string>{"Scenarios/Demo/V1/Tracks/Demo_00.trk"});
        EXPECT_EQ(datapack::UpdateDataPack(deleted.path()), UpdateResult::Written);
        EXPECT_EQ(test::ReadFileText(track), bytes);

        std::string damaged = test::ReadFileText(deleted / "Scenarios/Demo/V2/Demo.geo");
        damaged[damaged.size() / 2] ^= 0x40;  // same size, other bytes
        deleted.Write("Scenarios/Demo/V2/Demo.geo", damaged);
        EXPECT_EQ(datapack::DamagedPackFiles(deleted.path()),
                  std::vector<std::string>{"Scenarios/Demo/V2/Demo.geo"});
        EXPECT_EQ(datapack::UpdateDataPack(deleted.path()), UpdateResult::Written);
        EXPECT_TRUE(datapack::DamagedPackFiles(deleted.path()).empty());
        EXPECT_EQ(datapack::UpdateDataPack(deleted.path()), UpdateResult::UpToDate);
    }
    {
        // Game data of someone else is left alone.
        test::TempDir foreign;
        foreign.Write("STDSTUFF/ObjViewDists.lc", std::string("theirs"));
        EXPECT_EQ(datapack::UpdateDataPack(foreign.path()), UpdateResult::NotOurs);
        EXPECT_EQ(test::ReadFileText(foreign / "STDSTUFF/ObjViewDists.lc"), "theirs");
        EXPECT_FALSE(datapack::ReadStamp(foreign.path()).has_value());

        test::TempDir scenarioOnly;
        scenarioOnly.Write("scenarios/demo/v1/demo.lvl", std::string("theirs"));
        EXPECT_EQ(datapack::UpdateDataPack(scenarioOnly.path()), UpdateResult::NotOurs);
        EXPECT_EQ(test::ReadFileText(scenarioOnly / "scenarios/demo/v1/demo.lvl"), "theirs");
    }
    {
        // A pack written over folders of another letter case uses them.
        test::TempDir cased;
        cased.MakeDir("SCENARIOS/demo");
        ASSERT_TRUE(datapack::WriteDataPack(cased.path()));
        EXPECT_TRUE(fs::exists(cased / "SCENARIOS/demo/V1/Demo.lvl"));
        EXPECT_FALSE(fs::exists(cased / "Scenarios"));
    }
}

}  // namespace
}  // namespace bm
