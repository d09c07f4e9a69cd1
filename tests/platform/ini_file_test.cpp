/*
 * Pins down how ini files are read and rewritten, down to the bytes left on disk. The usual path
 * is a file with known text in a temporary folder, reads through the free functions or a parsed
 * IniFile, one or more writes, then a comparison of the whole file text and a second read.
 * Rewriting must leave foreign lines, comments, the byte-order mark and existing line ends as they
 * were. The last two tests cover failure: what is logged when a file cannot be written, and what
 * is on disk when an atomic write stops partway.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/faulty_write_steps.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Section and key names match without regard to case, and blanks around keys and values are
// dropped. A number is read from the front of the text, so "12abc" gives 12. Text without a number
// gives 0 and not the default; the default is for a missing key or an empty value.
TEST(IniFile, ReadsWithWindowsProfileSemantics) {
    test::TempDir dir;
    const std::string path = dir.Write("Config.ini",
                                       "; comment\r\n"
                                       "[Resolution]\r\n"
                                       "  Xres = 1024 \r\n"
                                       "Yres=-1\r\n"
                                       "Hex=0x1F\r\n"
                                       "Junk=12abc\r\n"
                                       "Word=abc\r\n"
                                       "Quoted=\"hello world\"\r\n"
                                       "Empty=\r\n"
                                       "Blank=   \r\n"
                                       "EmptyQuoted=\"\"\r\n"
                                       "Bare\r\n"
                                       "[sound]\r\n"
                                       "SampleRate=44100\r\n");
    EXPECT_EQ(ReadIniInt("resolution", "XRES", 800, path), 1024);
    EXPECT_EQ(ReadIniInt("Resolution", "Yres", 600, path), -1);
    EXPECT_EQ(ReadIniInt("Resolution", "Hex", 0, path), 31);
    EXPECT_EQ(ReadIniInt("Resolution", "Junk", 0, path), 12);
    EXPECT_EQ(ReadIniInt("Resolution", "Word", 5, path), 0);
    EXPECT_EQ(ReadIniInt("Resolution", "Missing", 7, path), 7);
    // An empty value is read as the default, not as 0; as a string it stays empty.
    EXPECT_EQ(ReadIniInt("Resolution", "Empty", 7, path), 7);
    EXPECT_EQ(ReadIniInt("Resolution", "Blank", -3, path), -3);
    EXPECT_EQ(ReadIniInt("Resolution", "EmptyQuoted", 7, path), 7);
    // The parsed object must follow the same rule for empty values as the free function.
    EXPECT_EQ(IniFile::Read(path).GetInt("Resolution", "Empty", 9), 9);
    EXPECT_EQ(ReadIniString("Resolution", "Empty", "def", path), "");
    // A key without "=" has no value.
    EXPECT_EQ(ReadIniInt("Resolution", "Bare", 7, path), 7);
    EXPECT_EQ(ReadIniString("Resolution", "Bare", "def", path), "def");
    EXPECT_EQ(ReadIniInt("Sound", "SampleRate", 48000, path), 44100);
    EXPECT_EQ(ReadIniInt("Sound", "Xres", 9, path), 9) << "keys belong to their section";
    EXPECT_EQ(ReadIniString("Resolution", "Quoted", "?", path), "hello world");
    // The default goes through the same trimming as a value: its trailing blanks are gone from the
    // result.
    EXPECT_EQ(ReadIniString("Resolution", "None", "def  ", path), "def");
    EXPECT_EQ(ReadIniInt("Resolution", "Xres", 3, dir / "missing.ini"), 3);

    char small[6];
    // The buffer form cuts the text to fit: 6 bytes hold five characters and the terminating null.
    // The returned count leaves out the null.
    EXPECT_EQ(ReadIniString("Resolution", "Quoted", "?", small, sizeof small, path), 5u);
    EXPECT_STREQ(small, "hello");
}

TEST(IniFile, WritingAKeyKeepsEveryOtherLine) {
    test::TempDir dir;
    const std::string original =
        "; written by hand\n"
        "[Resolution]\n"
        "Xres=800\n"
        "Foreign = keep me\n"
        "\n"
        "[Other]\n"
        "A=1\n";
    const std::string path = dir.Write("Config.ini", original);
    // The key is found without regard to case, and its line is replaced where it stands with the
    // caller's spelling, so "Xres=800" becomes "XRES=1280".
    ASSERT_TRUE(WriteIniString("resolution", "XRES", "1280", path));
    // A new key goes after the last line of its section that is not blank, so the empty line
    // before [Other] still separates the two sections.
    ASSERT_TRUE(WriteIniString("Resolution", "Yres", "720", path));
    // A new section goes to the end of the file with an empty line in front of it.
    ASSERT_TRUE(WriteIniString("New", "Key", "v", path));
    EXPECT_EQ(test::ReadFileText(path),
              "; written by hand\n"
              "[Resolution]\n"
              "XRES=1280\n"
              "Foreign = keep me\n"
              "Yres=720\n"
              "\n"
              "[Other]\n"
              "A=1\n"
              "\n"
              "[New]\n"
              "Key=v\n");
    EXPECT_EQ(ReadIniInt("Resolution", "Xres", 0, path), 1280);

    // A null value removes the key. A null key, as in the next call, removes the whole section
    // with its header.
    ASSERT_TRUE(WriteIniString("Other", "A", nullptr, path));
    ASSERT_TRUE(WriteIniString("New", nullptr, nullptr, path));
    EXPECT_EQ(ReadIniInt("Other", "A", 5, path), 5);
    EXPECT_EQ(ReadIniString("New", "Key", "gone", path), "gone");
    EXPECT_EQ(ReadIniString("Resolution", "Foreign", "", path), "keep me");
}

// A file created by the write gets CR LF line ends and no empty line before its first section. An
// existing file keeps the line ends it has.
TEST(IniFile, CreatesMissingFileAndKeepsCrLfEndings) {
    test::TempDir dir;
    ASSERT_TRUE(WriteIniString("Sound", "SoundEnable", "0", dir / "fresh.ini"));
    EXPECT_EQ(test::ReadFileText(dir / "fresh.ini"), "[Sound]\r\nSoundEnable=0\r\n");

    const std::string path = dir.Write("crlf.ini", "[A]\r\nx=1\r\n");
    ASSERT_TRUE(WriteIniString("A", "y", "2", path));
    EXPECT_EQ(test::ReadFileText(path), "[A]\r\nx=1\r\ny=2\r\n");
    // The write creates a missing file but not missing folders, and reports the failure through
    // its result.
    EXPECT_FALSE(WriteIniString("A", "x", "1", dir / "no/such/folder.ini"));
}

// Section names come back in file order with the file's own spelling. Blanks around and inside the
// brackets are dropped, and a header behind ";" is not a section.
TEST(IniFile, SectionNamesAndSeveralKeysInOneWrite) {
    test::TempDir dir;
    const std::string original = "[First]\na=1\n; [Commented]\n  [ Second ]  \nb=2\n[third]\n";
    const std::string path = dir.Write("several.ini", original);
    EXPECT_EQ(ReadIniSectionNames(path), (std::vector<std::string>{"First", "Second", "third"}));
    EXPECT_TRUE(ReadIniSectionNames(dir / "missing.ini").empty());

    // The batch gives the same file as one write per key.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"b", "3"}, {"c", "\"x y\""}, {"B", "4"}};
    // The list is applied in order, and "b" and "B" name the same key, so b becomes 3 and then 4.
    // The quotes around "x y" are written to the file and come off again on reading.
    ASSERT_TRUE(WriteIniStrings("second", values, path));
    const std::string batched = test::ReadFileText(path);
    // A second file with the same starting text takes the keys one write at a time and serves as
    // the reference for the batch.
    const std::string single = dir.Write("single.ini", original);
    for (const auto& [key, value] : values)
        ASSERT_TRUE(WriteIniString("second", key.c_str(), value.c_str(), single));
    EXPECT_EQ(batched, test::ReadFileText(single));
    EXPECT_EQ(ReadIniInt("Second", "b", 0, path), 4);
    EXPECT_EQ(ReadIniString("Second", "c", "", path), "x y");
    ASSERT_TRUE(WriteIniStrings("New", {{"k", "v"}}, dir / "created.ini"));
    EXPECT_EQ(test::ReadFileText(dir / "created.ini"), "[New]\r\nk=v\r\n");
}

// Files as editors and the Windows profile functions leave them: a UTF-8
// byte-order mark, CR-only line ends, a lone CR in a CR LF file, a section
// that appears twice, files without line ends. Each case reads keys, writes
// once and compares the bytes of the file afterwards.
TEST(IniFile, ReadsAndWritesFilesAsTheWindowsProfileFunctionsDo) {
    struct Query {
        const char* section;
        const char* key;
        const char* value;  // null: not found
    };
    // One case runs in the order of its fields: reads of the untouched file, its section names, a
    // single write, the exact bytes expected after it, and reads of the result.
    struct Case {
        const char* name;
        const char* file;  // null: no file
        std::vector<Query> before;
        // Lists a repeated section once per header, in file order and with the spelling of each.
        std::vector<std::string> sections;
        const char* section;  // the write: key null removes the section,
        const char* key;      // value null removes the key
        const char* value;
        // A new line takes the first line end found in the file, so "[A]\nx=1\r\n" gets "y=2\n". A
        // last line without an end receives one when a line is added after it, but stays without
        // one when only its value is replaced.
        const char* after;
        // For repeated sections these reads show which one counts. Once the first [A] has been
        // removed, the second one becomes visible and its z reads as 3.
        std::vector<Query> afterwards;
    };
    // With a repeated section, reading, setting a key and removing the section act on the first
    // one: z of the second [a] is not found, and writing z adds it to the first. Removing a key
    // reaches further and takes z out of the second [A]. A line that holds just a key name has no
    // value when read, yet a write or removal of that key treats it as the key's line. So in "k",
    // "k=1" the read gives 1, while the write replaces the bare "k".
    const Case cases[] = {
        {"UTF-8 mark",
         "\xEF\xBB\xBF[Resolution]\r\nXres=1024\r\n",
         {{"Resolution", "Xres", "1024"}},
         {"Resolution"},
         "Resolution",
         "Yres",
         "768",
         "\xEF\xBB\xBF[Resolution]\r\nXres=1024\r\nYres=768\r\n",
         {{"Resolution", "Yres", "768"}, {"Resolution", "Xres", "1024"}}},
        {"UTF-8 mark, new section",
         "\xEF\xBB\xBF[A]\nx=1\n",
         {{"A", "x", "1"}},
         {"A"},
         "B",
         "y",
         "2",
         "\xEF\xBB\xBF[A]\nx=1\n\n[B]\ny=2\n",
         {{"B", "y", "2"}}},
        {"CR only",
         "[A]\rx=1\r[B]\ry=2\r",
         {{"A", "x", "1"}, {"B", "y", "2"}, {"A", "y", nullptr}},
         {"A", "B"},
         "A",
         "x",
         "5",
         "[A]\rx=5\r[B]\ry=2\r",
         {{"A", "x", "5"}, {"B", "y", "2"}}},
        {"CR only, new key",
         "[A]\rx=1\r[B]\ry=2\r",
         {},
         {"A", "B"},
         "B",
         "z",
         "3",
         "[A]\rx=1\r[B]\ry=2\rz=3\r",
         {{"B", "z", "3"}}},
        {"lone CR in a CR LF file",
         "[A]\r\nk=v2\r[B]\r\nm=1\r\n",
         {{"A", "k", "v2"}, {"B", "m", "1"}},
         {"A", "B"},
         "B",
         "n",
         "2",
         "[A]\r\nk=v2\r[B]\r\nm=1\r\nn=2\r\n",
         {{"B", "n", "2"}, {"A", "k", "v2"}}},
        {"section twice",
         "[A]\r\nx=1\r\n[B]\r\ny=1\r\n[a]\r\nx=2\r\nz=3\r\n",
         {{"A", "x", "1"}, {"A", "z", nullptr}, {"B", "y", "1"}},
         {"A", "B", "a"},
         "A",
         "z",
         "4",
         "[A]\r\nx=1\r\nz=4\r\n[B]\r\ny=1\r\n[a]\r\nx=2\r\nz=3\r\n",
         {{"A", "z", "4"}}},
        {"section twice, a key of both",
         "[A]\r\nx=1\r\n[B]\r\n[a]\r\nx=2\r\n",
         {},
         {"A", "B", "a"},
         "a",
         "X",
         "9",
         "[A]\r\nX=9\r\n[B]\r\n[a]\r\nx=2\r\n",
         {{"A", "x", "9"}}},
        {"section twice, removing a key of the second",
         "[A]\r\nx=1\r\n[A]\r\nz=3\r\n",
         {{"A", "z", nullptr}},
         {"A", "A"},
         "A",
         "z",
         nullptr,
         "[A]\r\nx=1\r\n[A]\r\n",
         {{"A", "x", "1"}}},
        {"section twice, removing the section",
         "[A]\r\nx=1\r\n[B]\r\n[A]\r\nz=3\r\n",
         {},
         {"A", "B", "A"},
         "A",
         nullptr,
         nullptr,
         "[B]\r\n[A]\r\nz=3\r\n",
         {{"A", "z", "3"}, {"A", "x", nullptr}}},
        {"new file",
         nullptr,
         {{"Sound", "SoundEnable", nullptr}},
         {},
         "Sound",
         "SoundEnable",
         "0",
         "[Sound]\r\nSoundEnable=0\r\n",
         {{"Sound", "SoundEnable", "0"}}},
        {"no line end at all", "[A]", {}, {"A"}, "A", "x", "1", "[A]\r\nx=1\r\n", {{"A", "x", "1"}}},
        {"LF file without a last line end",
         "[A]\nx=1",
         {{"A", "x", "1"}},
         {"A"},
         "A",
         "y",
         "2",
         "[A]\nx=1\ny=2\n",
         {{"A", "y", "2"}}},
        {"last line set in place keeps having no end",
         "[A]\nx=1",
         {},
         {"A"},
         "A",
         "x",
         "2",
         "[A]\nx=2",
         {{"A", "x", "2"}}},
        {"mixed ends: the first is the file's",
         "[A]\nx=1\r\n",
         {},
         {"A"},
         "A",
         "y",
         "2",
         "[A]\nx=1\r\ny=2\n",
         {{"A", "y", "2"}}},
        {"a bare key line is replaced by the written key",
         "[A]\r\nx=1\r\n  Bare  \r\ny=2\r\n",
         {{"A", "Bare", nullptr}},
         {"A"},
         "a",
         "BARE",
         "5",
         "[A]\r\nx=1\r\nBARE=5\r\ny=2\r\n",
         {{"A", "bare", "5"}, {"A", "y", "2"}}},
        {"a bare key line before a key line of the same name: the first is replaced",
         "[A]\nk\nk=1\n",
         {{"A", "k", "1"}},
         {"A"},
         "A",
         "k",
         "2",
         "[A]\nk=2\nk=1\n",
         {{"A", "k", "2"}}},
        {"a bare key line is removed with its key",
         "[A]\r\nBare\r\nz=3\r\n",
         {},
         {"A"},
         "A",
         "bare",
         nullptr,
         "[A]\r\nz=3\r\n",
         {{"A", "z", "3"}}},
        {"bare lines of other keys, comments and other sections stay",
         "[A]\r\n;k\r\nkk\r\n[B]\r\nk\r\n",
         {},
         {"A", "B"},
         "A",
         "k",
         "1",
         "[A]\r\n;k\r\nkk\r\nk=1\r\n[B]\r\nk\r\n",
         {{"A", "k", "1"}, {"B", "k", nullptr}}},
        {"blank lines stay",
         "[A]\r\n\r\nx=1\r\n\r\n[B]\r\n",
         {},
         {"A", "B"},
         "A",
         "y",
         "2",
         "[A]\r\n\r\nx=1\r\ny=2\r\n\r\n[B]\r\n",
         {{"A", "y", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // A null file text means the case starts without a file: the path is only put together,
        // and the write has to create it.
        const std::string path =
            c.file != nullptr ? dir.Write("case.ini", std::string(c.file)) : dir / "case.ini";
        for (const Query& q : c.before)
            EXPECT_EQ(ReadIniString(q.section, q.key, "<none>", path),
                      q.value != nullptr ? q.value : "<none>")
                << q.section << "/" << q.key;
        EXPECT_EQ(ReadIniSectionNames(path), c.sections);
        // A failed write ends the test here, since the comparisons below would only repeat the
        // failure.
        ASSERT_TRUE(WriteIniString(c.section, c.key, c.value, path));
        EXPECT_EQ(test::ReadFileText(path), c.after);
        for (const Query& q : c.afterwards)
            EXPECT_EQ(ReadIniString(q.section, q.key, "<none>", path),
                      q.value != nullptr ? q.value : "<none>")
                << "after the write: " << q.section << "/" << q.key;
        // Repeats the reads on one parsed copy, so IniFile and the free functions cannot drift
        // apart on marks, line ends or repeated sections.
        const IniFile file = IniFile::Read(path);
        for (const Query& q : c.afterwards)
            EXPECT_EQ(file.GetString(q.section, q.key, "<none>"), q.value != nullptr ? q.value : "<none>")
                << "IniFile: " << q.section << "/" << q.key;
    }
}

TEST(IniFile, SeveralKeysInOneWriteKeepTheMarkAndTheLineEnds) {
    test::TempDir dir;
    const std::string path = dir.Write("marked.ini", std::string("\xEF\xBB\xBF[A]\rx=1\r[A]\ry=2\r"));
    ASSERT_TRUE(WriteIniStrings("a", {{"y", "3"}, {"x", "4"}}, path));
    // x is replaced in place and y is added behind it, so the file's order and not the list's
    // decides. The y=2 of the second [A] stays, because y was missing from the first one. The
    // added line ends in CR like the others.
    EXPECT_EQ(test::ReadFileText(path), "\xEF\xBB\xBF[A]\rx=4\ry=3\r[A]\ry=2\r");
    EXPECT_EQ(ReadIniInt("A", "y", 0, path), 3);
}

// A settings file that cannot be written (here: its folder is a file, which
// stops root as well as a read-only folder stops a player) is logged once per
// file, however often it is written.
TEST(IniFile, AFileThatCannotBeWrittenIsLoggedOnce) {
    test::TempDir dir;
    // Blocked is a plain file, so a path below it cannot be opened and the writes to both files
    // fail.
    dir.Write("Blocked", std::string("a file, not a folder"));
    const std::string first = dir / "Blocked/Config.ini";
    const std::string second = dir / "Blocked/CtrlMappings.ini";
    std::vector<std::string> lines;
    test::LogToVector log(lines);
    SetLogObserver(&log);
    // Five writes fail on two files. Single writes, batches and a removal share the count, so a
    // second function or another section does not bring a second message for the same file.
    EXPECT_FALSE(WriteIniString("A", "x", "1", first));
    EXPECT_FALSE(WriteIniString("A", "x", "2", first));
    EXPECT_FALSE(WriteIniStrings("A", {{"y", "3"}}, first));
    EXPECT_FALSE(WriteIniStrings("B", {{"z", "4"}}, second));
    EXPECT_FALSE(WriteIniString("B", "z", nullptr, second));
    // Detached before the first ASSERT, which can leave the test early: the observer and its
    // vector are locals and must not be called once they are gone.
    SetLogObserver(nullptr);
    // An ASSERT and not an EXPECT, since the next lines index both entries.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Settings: cannot write " + first + "; the changes are not kept\n");
    EXPECT_EQ(lines[1], "Settings: cannot write " + second + "; the changes are not kept\n");
    // A file that can be written logs nothing.
    SetLogObserver(&log);
    EXPECT_TRUE(WriteIniString("A", "x", "1", dir / "Config.ini"));
    SetLogObserver(nullptr);
    EXPECT_EQ(lines.size(), 2u);
}

// A whole-file write that fails or stops at any one of its steps leaves the
// old file or the new one, never a torn one; a failed write reports it and
// leaves no temporary file behind.
TEST(IniFile, AWholeFileWriteFailingAtAnyStepLeavesTheOldFileOrTheNew) {
    using Mode = test::FaultyWriteSteps::Mode;
    const std::string newContents = "Language=3\r\nName=new\r\n";
    int stepCount = 0;
    {
        test::TempDir dir;
        // Step 1000 is never reached, so this run succeeds and only counts how many steps a
        // complete write takes.
        test::FaultyWriteSteps counting(1000, Mode::Fail);
        ASSERT_TRUE(WriteFileAtomically(dir / "Global.ini", newContents, FileFlush::ToDisk, counting));
        stepCount = counting.Steps();
    }
    // Fixes the number and order of the steps that kRenameStep and the loop below rely on. A step
    // added to the write has to be reflected here first.
    ASSERT_EQ(stepCount, 6) << "create, write, flush, close, rename, flush the folder";
    // The rename is what puts the new text in place. A stop at steps 1 to 5 leaves the old file
    // and returns false. Step 6 only flushes the folder, after the rename, so the new text is
    // there and the write counts as done even if that step fails.
    constexpr int kRenameStep = 5;
    for (const Mode mode : {Mode::Fail, Mode::Crash}) {
        for (int step = 1; step <= stepCount; ++step) {
            SCOPED_TRACE(testing::Message()
                         << (mode == Mode::Fail ? "fail" : "crash") << " at step " << step);
            // A new folder for each run, so a temporary file left by a simulated crash cannot
            // enter the next run's count.
            test::TempDir dir;
            const std::string path = dir.Write("Global.ini", std::string("Language=2\r\n"));
            test::FaultyWriteSteps steps(step, mode);
            const bool written = WriteFileAtomically(path, newContents, FileFlush::ToDisk, steps);
            const std::string now = test::ReadFileText(path);
            if (step <= kRenameStep) {
                EXPECT_FALSE(written);
                EXPECT_EQ(now, "Language=2\r\n");
            } else {
                EXPECT_TRUE(written) << "the new file is in place";
                EXPECT_EQ(now, newContents);
            }
            // Counts what is in the folder; the one entry allowed is Global.ini itself.
            size_t files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                (void)entry;
                ++files;
            }
            // Checked for failures only: after a crash the writer gets no chance to clean up, so a
            // leftover temporary file is acceptable there.
            if (mode == Mode::Fail) {
                EXPECT_EQ(files, 1u) << "no temporary file is left";
            }
        }
    }
}

}  // namespace
}  // namespace bm
