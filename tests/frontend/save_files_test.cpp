/*
 * Checks how the options file and the savegames are laid out, named, listed and replaced on disk.
 * The tests either save through the folder functions and look at the result, or build a file by
 * hand with ChunkedFile, whose chunk sizes may be false on purpose, and give it to the loaders or
 * straight to a SaveReader. A reader must be opened before NextChunk, and its reads then belong to
 * the chunk last returned.
 */
#include "frontend/save_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"
#include "tests/support/faulty_write_steps.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = test::ReadFileText(path);
    return {text.begin(), text.end()};
}

// The header and chunks {size, name, payload words}.
struct ChunkSpec {
    // Counts the whole chunk: 4 bytes of size, 32 of name and 4 for each payload word, so two
    // words make 44. It is written as given, not worked out from the words, which lets a case
    // claim a wrong size.
    uint32_t size;
    const char* name;
    std::vector<uint32_t> words;
};
std::vector<uint8_t> ChunkedFile(const std::vector<ChunkSpec>& chunks) {
    test::ByteWriter w;
    w.U8(0x47).U8(0x56).U8(0x41).U8(0x53).U32(0x00010000).U32(0).U32(0);
    for (const ChunkSpec& chunk : chunks) {
        w.U32(chunk.size);
        char name[32] = {};
        std::snprintf(name, sizeof name, "%s", chunk.name);
        for (const char c : name)
            w.U8(static_cast<uint8_t>(c));
        for (const uint32_t word : chunk.words)
            w.U32(word);
    }
    return w.bytes();
}

TEST(SaveFiles, GlobalOptionsFileIsSixtyBytes) {
    test::TempDir dir;
    const SaveFolder folder(dir.path());
    ASSERT_TRUE(SaveGlobalOptions(folder, 3));
    std::vector<uint8_t> expected = {'G', 'V', 'A', 'S', 0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t chunk[] = {44, 0, 0, 0, 'D', 'a', 't', 'a', 'I', 'n', 't'};  // size 44, the name
    expected.insert(expected.end(), std::begin(chunk), std::end(chunk));
    // 16 bytes of header plus 36 of size and name make 52: the 27 bytes so far gain 25 zeros, and
    // the 8-byte pair then brings the file to 60.
    expected.resize(16 + 36, 0);                      // the name padded to 32 bytes
    const uint8_t pair[] = {0, 0, 0, 0, 3, 0, 0, 0};  // {key 0, language 3}
    expected.insert(expected.end(), std::begin(pair), std::end(pair));
    ASSERT_EQ(expected.size(), 60u);
    EXPECT_EQ(ReadBytes(dir / "SavedGame/Global.opt"), expected);
    int32_t language = 2;
    ASSERT_TRUE(LoadGlobalOptions(folder, language));
    EXPECT_EQ(language, 3);
}

TEST(SaveFiles, GlobalOptionsTakeOnlyKeyZero) {
    const struct {
        const char* what;
        std::vector<ChunkSpec> chunks;
        bool loads;
        int32_t language;
    } cases[] = {
        {"key 0", {{44, "DataInt", {0, 4}}}, true, 4},
        {"another key", {{44, "DataInt", {1, 4}}}, true, 2},
        {"any letter case", {{44, "DATAINT", {0, 3}}}, true, 3},
        {"another chunk", {{44, "Other", {0, 4}}}, true, 2},
        {"a key without value", {{40, "DataInt", {0}}}, true, 2},
        {"no chunks", {}, true, 2},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.Write("SavedGame/Global.opt", ChunkedFile(c.chunks));
        // No case stores 2, so a 2 afterwards means the loader left the variable alone, even where
        // it returns true.
        int32_t language = 2;
        EXPECT_EQ(LoadGlobalOptions(SaveFolder(dir.path()), language), c.loads) << c.what;
        EXPECT_EQ(language, c.language) << c.what;
    }
    test::TempDir empty;
    int32_t language = 2;
    EXPECT_FALSE(LoadGlobalOptions(SaveFolder(empty.path()), language)) << "no file";
    // Long enough for the 16-byte header, so the wrong fourth letter refuses it and not the
    // length.
    empty.Write("SavedGame/Global.opt", std::string("GVAx0000000000000000"));
    EXPECT_FALSE(LoadGlobalOptions(SaveFolder(empty.path()), language)) << "no magic";
    EXPECT_EQ(language, 2);
}

// A size must be at least 36, a multiple of 4 and no larger than what the file still holds. 38
// fails on the multiple alone, as 40 bytes are there. 0x80000000 and 0xFFFFFFFC are multiples of 4
// and must fail against the remaining bytes: added to the offset 16 in 32 bits, the latter would
// wrap to 12 and seem to fit.
TEST(SaveFiles, ChunkSizes) {
    const struct {
        uint32_t size;
        size_t payload;  // words present after the name
        bool accepted;
    } cases[] = {
        {35, 0, false}, {36, 0, true},           {40, 1, true},
        {38, 1, false}, {44, 1, false},  // beyond the end of the file
        {0, 0, false},  {0x80000000u, 0, false}, {0xFFFFFFFCu, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> file = ChunkedFile({{c.size, "Chunk", std::vector<uint32_t>(c.payload, 7)}});
        SaveReader reader;
        ASSERT_TRUE(reader.OpenBytes(file));
        const char* name = reader.NextChunk();
        EXPECT_EQ(name != nullptr, c.accepted);
        EXPECT_EQ(reader.IsOpen(), c.accepted) << "a damaged chunk closes the file";
        EXPECT_EQ(reader.ChunksWhole(), c.accepted);
        if (!c.accepted) continue;
        EXPECT_STREQ(name, "Chunk");
        EXPECT_EQ(reader.HasData(), c.payload > 0);
        uint32_t value = 0;
        EXPECT_EQ(reader.ReadU32(value), c.payload > 0);
        // Where a word is present the first read has put 7 into value; the failed second read
        // clears it, so a caller does not go on with an old number.
        EXPECT_FALSE(reader.ReadU32(value)) << "nothing past the chunk";
        EXPECT_EQ(value, 0u);
        // A null name stands for the end of the file as well as for damage; IsOpen tells them
        // apart.
        EXPECT_EQ(reader.NextChunk(), nullptr) << "the last chunk";
        EXPECT_TRUE(reader.IsOpen());
    }
}

TEST(SaveFiles, ReadsStopAtTheChunkEnd) {
    std::vector<uint8_t> file = ChunkedFile({{44, "A", {1, 2}}, {40, "b", {3}}});
    SaveReader reader;
    ASSERT_TRUE(reader.OpenBytes(file));
    ASSERT_STREQ(reader.NextChunk(), "A");
    uint64_t wide = 0;
    ASSERT_TRUE(reader.ReadU64(wide));
    EXPECT_EQ(wide, 0x0000000200000001u);
    EXPECT_FALSE(reader.HasData());
    ASSERT_STREQ(reader.NextChunk(), "b");
    // A read that does not fit uses up the rest of the chunk and zeroes its result, so the word 3
    // is gone for a smaller read too.
    EXPECT_FALSE(reader.ReadU64(wide)) << "4 bytes left, 8 wanted";
    EXPECT_EQ(wide, 0u);
    EXPECT_FALSE(reader.HasData());
    EXPECT_TRUE(reader.HasChunk("B"));
    EXPECT_FALSE(reader.HasChunk("C"));
}

TEST(SaveFiles, NamesAreStoredAsUpperCaseHex) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {nullptr, "Grenz84v7.sav"},
        {"", "Grenz84v7.sav"},
        {"*UnnamedSavegame*", "Grenz84v7.sav"},
        {"Zone", "Grenz84v7_5A6F6E65.sav"},
        {"a/b\\..", "Grenz84v7_612F625C2E2E.sav"},
        {"\xE9t\xFF", "Grenz84v7_E974FF.sav"},
    };
    for (const auto& c : cases) {
        // Each byte becomes two digits, Z being 5A, so slashes and dots in a name do not reach the
        // path. Bytes above 0x7F must not be sign-extended: 0xE9 is E9.
        EXPECT_EQ(SaveFileName(c.name), c.file);
        std::string back;
        ASSERT_TRUE(SaveNameOfFile(c.file, back));
        const std::string expected = c.name == nullptr || c.name[0] == '\0' ? "*UnnamedSavegame*" : c.name;
        EXPECT_EQ(back, expected);
    }
    // Decoding takes pairs of digits until one is not upper-case hex: 5A6F6e65 gives Zo and stops
    // at 6e, 5A6 gives Z and drops the lone 6. Such files still count as savegames.
    const struct {
        const char* file;
        bool savegame;
        const char* name;
    } files[] = {
        {"Grenz84v7_5a6F6E65.sav", true, ""},  // lower-case hex ends the name at once
        {"Grenz84v7_5A6F6e65.sav", true, "Zo"}, {"Grenz84v7_5A6.sav", true, "Z"},
        {"Grenz84v7_.sav", true, ""},           {"Grenz84v7X.sav", false, ""},
        {"Grenz84v7.sav.tmp12", false, ""},     {"Other.sav", false, ""},
    };
    for (const auto& f : files) {
        std::string name;
        EXPECT_EQ(SaveNameOfFile(f.file, name), f.savegame) << f.file;
        if (f.savegame) {
            EXPECT_EQ(name, f.name) << f.file;
        }
    }
    // 120 bytes give 240 digits, and with the 10-character prefix and .sav a file name of 254; 121
    // would give 256, past the 255 that common file systems allow.
    EXPECT_TRUE(SaveNameFits(std::string(120, 'x')));
    EXPECT_FALSE(SaveNameFits(std::string(121, 'x')));
}

TEST(SaveFiles, ListingRunsFromTheNewestFile) {
    test::TempDir dir;
    const SaveFolder folder(dir.path());
    const auto now = std::filesystem::file_time_type::clock::now();
    const struct {
        const char* name;
        int age;  // seconds
    } saves[] = {{"Old", 300}, {nullptr, 100}, {"Newest", 0}, {"Middle", 200}};
    for (const auto& save : saves) {
        const std::string path = dir.Write("SavedGame/" + SaveFileName(save.name), std::string("GVAS"));
        // Set by hand, since files written in one loop may get the same time and would then have
        // no certain order.
        std::filesystem::last_write_time(path, now - std::chrono::seconds(save.age));
    }
    dir.Write("SavedGame/Global.opt", std::string("x"));
    dir.Write("SavedGame/Notes.sav", std::string("x"));
    std::vector<std::string> names = {"stale"};
    ListSavegames(folder, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Newest", "*UnnamedSavegame*", "Middle", "Old"}));
    EXPECT_EQ(CountSavegames(folder), 4);
    DeleteSavegame(folder, "Middle");
    DeleteSavegame(folder, "*UnnamedSavegame*");
    DeleteSavegame(folder, "Missing");
    ListSavegames(folder, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Newest", "Old"}));
    EXPECT_EQ(CountSavegames(SaveFolder(dir / "Nowhere")), 0);
}

TEST(SaveFiles, PreviewTakesKeysZeroToThree) {
    test::TempDir dir;
    const SaveFolder folder(dir.path());
    // An entry is a key, a low word and a high word: {0, 45, 0}, {9, 1, 0}, {3, 0, 1}, {1, 2, 0}.
    // The values come out in file order, not key order, which puts 0x100000000 before 2.
    dir.Write("SavedGame/" + SaveFileName("Zone"),
              ChunkedFile({{36, "GameOptions", {}},
                           {36 + 4 * 12, "PreviewData", {0, 45, 0, 9, 1, 0, 3, 0, 1, 1, 2, 0}}}));
    std::vector<uint64_t> values = {99};
    ASSERT_TRUE(ReadSavePreview(folder, "Zone", values));
    EXPECT_EQ(values, (std::vector<uint64_t>{45, 0x0000000100000000u, 2})) << "key 9 is skipped";
    dir.Write("SavedGame/" + SaveFileName(nullptr), ChunkedFile({{36, "GameOptions", {}}}));
    EXPECT_FALSE(ReadSavePreview(folder, "*UnnamedSavegame*", values)) << "no preview chunk";
    EXPECT_FALSE(ReadSavePreview(folder, "Missing", values));
    EXPECT_TRUE(values.empty());
}

// A writer whose file fails at any step keeps the old file as it was.
TEST(SaveFiles, AFailedWriteKeepsTheOldFile) {
    using Mode = test::FaultyWriteSteps::Mode;
    for (const Mode mode : {Mode::Fail, Mode::Crash}) {
        for (int step = 1; step <= 5; ++step) {
            SCOPED_TRACE(step);
            test::TempDir dir;
            ASSERT_TRUE(SaveGlobalOptions(SaveFolder(dir.path()), 4));
            const std::vector<uint8_t> before = ReadBytes(dir / "SavedGame/Global.opt");
            // Made anew in each round and handed only to the save that has to fail; the load below
            // goes through a plain folder.
            test::FaultyWriteSteps steps(step, mode);
            EXPECT_FALSE(SaveGlobalOptions(SaveFolder(dir.path(), &steps), 3));
            EXPECT_EQ(ReadBytes(dir / "SavedGame/Global.opt"), before);
            int32_t language = 0;
            ASSERT_TRUE(LoadGlobalOptions(SaveFolder(dir.path()), language));
            EXPECT_EQ(language, 4);
        }
    }
}

}  // namespace
}  // namespace bm
