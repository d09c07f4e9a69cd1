// The generated data pack's writer: the same bytes on every run, the stamp
// that lists its files, the rule of the play command, and every texture
// the pack's models and terrains name written beside them.
#include "tools/datapack/data_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/pages/scenery_selection_page.h"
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

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The texture file a material's or terrain's texture name loads: the name
// without its "~" or "|" mark, its extension replaced by "PTX", in the
// folder's "Textures" (the pack's folders: lower case, for comparing).
std::string TextureFileOf(const std::string& folder, std::string name) {
    if (!name.empty() && (name[0] == '~' || name[0] == '|')) name.erase(0, 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return Lower(folder + "/Textures/" + name + ".PTX");
}

// The texture names of a material file's "Tex1Name" ... "Tex3Name" lines.
std::vector<std::string> MaterialTextureNames(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> names;
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(text, line)) {
        for (char& c : line)
            if (c == ',' || c == '\t' || c == '\r' || c == '"') c = ' ';
        std::istringstream fields(line);
        std::string keyword, name;
        fields >> keyword >> name;
        const std::string key = Lower(keyword);
        if ((key == "tex1name" || key == "tex2name" || key == "tex3name") && !name.empty())
            names.push_back(name);
    }
    return names;
}

// The texture names of a terrain table file (".qad"): the header's count
// of 32-byte names after the header and, from version 0x10000 on, the
// extension header.
std::vector<std::string> TerrainTextureNames(const std::vector<uint8_t>& bytes) {
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    size_t at = 0;
    uint32_t version = 0;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "DAUQ", 4) == 0) {
        version = u32(4);
        at = 8;
    }
    const uint32_t count = u32(at + 24) & 0xFFFFu;
    at += 64 + (version >= 0x10000 ? 56 : 0);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count && at + 32 <= bytes.size(); ++i, at += 32)
        names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at),
                           strnlen(reinterpret_cast<const char*>(bytes.data() + at), 32));
    return names;
}

// Every texture a model's or tree's material file or a terrain names is a
// file of the pack in the "Textures" folder its loader reads (the model's
// folder's, the scenario variant's): a missing one leaves the material
// untextured in the game.
TEST(DataPackTest, EveryTextureAModelOrTerrainNamesIsInThePack) {
    const std::vector<datapack::PackFile>& pack = datapack::BuildDataPack();
    std::set<std::string> written;
    for (const datapack::PackFile& file : pack)
        written.insert(Lower(file.path));
    size_t checked = 0;
    std::vector<std::string> missing;
    for (const datapack::PackFile& file : pack) {
        const std::string path = Lower(file.path);
        std::vector<std::string> names;
        if (path.ends_with(".mtl"))
            names = MaterialTextureNames(file.bytes);
        else if (path.ends_with(".qad"))
            names = TerrainTextureNames(file.bytes);
        for (const std::string& name : names) {
            ++checked;
            if (!written.contains(TextureFileOf(Folder(file.path), name)))
                missing.push_back(file.path + ": " + name);
        }
    }
    EXPECT_GT(checked, 100u) << "the check saw the pack's texture names";
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// The alpha (0 ... 255) of a pixel of a 32-bit TGA the pack writes (no
// identifier, bottom row first), x and y from the top left corner.
uint8_t TgaAlpha(const std::vector<uint8_t>& tga, int x, int y) {
    const int width = tga[12] | (tga[13] << 8);
    const int height = tga[14] | (tga[15] << 8);
    const size_t at = 18 + (static_cast<size_t>(height - 1 - y) * width + x) * 4 + 3;
    return at < tga.size() ? tga[at] : 0;
}

// Every part of the two scenery icons, by day and by night, shows a piece
// of its picture that fills a good share of its texture rectangle and is
// clear along the rectangle's edge: a part whose rectangle held nothing
// would show nothing, and one whose piece ran to the edge would be cut or
// bring in its neighbour's pixels through the filtering.
TEST(DataPackTest, EveryPartOfTheSceneryIconsShowsAWholePieceOfItsPicture) {
    const std::vector<datapack::PackFile>& pack = datapack::BuildDataPack();
    const struct {
        int32_t scenery;
        const char* path;
    } icons[] = {{0, "FrontEnd2/Animations/Autobahn_Icon_rohgrafik.tga"},
                 {1, "FrontEnd2/Animations/City_Icon_rohgrafik.tga"}};
    for (const auto& icon : icons) {
        const auto file = std::find_if(pack.begin(), pack.end(),
                                       [&](const datapack::PackFile& f) { return f.path == icon.path; });
        ASSERT_NE(file, pack.end()) << icon.path;
        const std::vector<uint8_t>& tga = file->bytes;
        ASSERT_GE(tga.size(), 18u);
        ASSERT_EQ(tga[16], 32) << icon.path;
        const int width = tga[12] | (tga[13] << 8);
        const int height = tga[14] | (tga[15] << 8);
        ASSERT_EQ(tga.size(), 18u + static_cast<size_t>(width) * height * 4) << icon.path;
        for (const bool daytime : {true, false}) {
            const std::vector<SceneryIconPart> parts = SceneryIconParts(icon.scenery, daytime);
            ASSERT_FALSE(parts.empty());
            for (size_t k = 0; k < parts.size(); ++k) {
                const SceneryIconPart& part = parts[k];
                const int x0 = static_cast<int>(std::lround(part.uv[0] * static_cast<float>(width)));
                const int y0 = static_cast<int>(std::lround(part.uv[1] * static_cast<float>(height)));
                const int x1 = static_cast<int>(std::lround(part.uv[2] * static_cast<float>(width)));
                const int y1 = static_cast<int>(std::lround(part.uv[3] * static_cast<float>(height)));
                int solid = 0, edge = 0;
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        const uint8_t a = TgaAlpha(tga, x, y);
                        if (a >= 128) ++solid;
                        const bool onEdge = x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1;
                        if (onEdge && a >= 64) ++edge;
                    }
                }
                const int area = (x1 - x0) * (y1 - y0);
                EXPECT_GE(solid * 100, area * 12)
                    << icon.path << " part " << k << (daytime ? " day" : " night");
                EXPECT_EQ(edge, 0) << icon.path << " part " << k << (daytime ? " day" : " night");
            }
        }
    }
}

// Every sound file the HUD's layout tables name ("stdstuff/*.lc": the
// messages' five sounds, the info panels' timer tick) is a WAV file of the
// pack: a missing one leaves that sound silent in the game.
TEST(DataPackTest, EverySoundTheHudTablesNameIsInThePack) {
    const std::vector<datapack::PackFile>& pack = datapack::BuildDataPack();
    std::map<std::string, const datapack::PackFile*> written;
    for (const datapack::PackFile& file : pack)
        written[Lower(file.path)] = &file;
    std::vector<std::string> named, missing;
    for (const datapack::PackFile& file : pack) {
        if (!file.path.starts_with("stdstuff/") || !file.path.ends_with(".lc")) continue;
        const std::string text(file.bytes.begin(), file.bytes.end());
        // Lua source: "Sounds\\name.wav" is the file Sounds\name.wav.
        for (size_t at = text.find("\"Sounds\\\\"); at != std::string::npos;
             at = text.find("\"Sounds\\\\", at + 1)) {
            const size_t end = text.find('"', at + 1);
            if (end == std::string::npos) break;
            std::string name = text.substr(at + 1, end - at - 1);
            name.replace(name.find("\\\\"), 2, "/");
            named.push_back(name);
            const auto found = written.find(Lower(name));
            if (found == written.end() || found->second->bytes.size() < 44 ||
                std::memcmp(found->second->bytes.data(), "RIFF", 4) != 0 ||
                std::memcmp(found->second->bytes.data() + 8, "WAVE", 4) != 0)
                missing.push_back(file.path + ": " + name);
        }
    }
    EXPECT_GE(named.size(), 6u) << ::testing::PrintToString(named);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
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
