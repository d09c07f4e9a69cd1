#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace bm {
namespace {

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
                                       "[sound]\r\n"
                                       "SampleRate=44100\r\n");
    EXPECT_EQ(ReadIniInt("resolution", "XRES", 800, path), 1024);
    EXPECT_EQ(ReadIniInt("Resolution", "Yres", 600, path), -1);
    EXPECT_EQ(ReadIniInt("Resolution", "Hex", 0, path), 31);
    EXPECT_EQ(ReadIniInt("Resolution", "Junk", 0, path), 12);
    EXPECT_EQ(ReadIniInt("Resolution", "Word", 5, path), 0);
    EXPECT_EQ(ReadIniInt("Resolution", "Missing", 7, path), 7);
    EXPECT_EQ(ReadIniInt("Sound", "SampleRate", 48000, path), 44100);
    EXPECT_EQ(ReadIniInt("Sound", "Xres", 9, path), 9) << "keys belong to their section";
    EXPECT_EQ(ReadIniString("Resolution", "Quoted", "?", path), "hello world");
    EXPECT_EQ(ReadIniString("Resolution", "None", "def  ", path), "def");
    EXPECT_EQ(ReadIniInt("Resolution", "Xres", 3, dir / "missing.ini"), 3);

    char small[6];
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
    ASSERT_TRUE(WriteIniString("resolution", "XRES", "1280", path));
    ASSERT_TRUE(WriteIniString("Resolution", "Yres", "720", path));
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

    ASSERT_TRUE(WriteIniString("Other", "A", nullptr, path));
    ASSERT_TRUE(WriteIniString("New", nullptr, nullptr, path));
    EXPECT_EQ(ReadIniInt("Other", "A", 5, path), 5);
    EXPECT_EQ(ReadIniString("New", "Key", "gone", path), "gone");
    EXPECT_EQ(ReadIniString("Resolution", "Foreign", "", path), "keep me");
}

TEST(IniFile, CreatesMissingFileAndKeepsCrLfEndings) {
    test::TempDir dir;
    ASSERT_TRUE(WriteIniString("Sound", "SoundEnable", "0", dir / "fresh.ini"));
    EXPECT_EQ(test::ReadFileText(dir / "fresh.ini"), "[Sound]\nSoundEnable=0\n");

    const std::string path = dir.Write("crlf.ini", "[A]\r\nx=1\r\n");
    ASSERT_TRUE(WriteIniString("A", "y", "2", path));
    EXPECT_EQ(test::ReadFileText(path), "[A]\r\nx=1\r\ny=2\r\n");
    EXPECT_FALSE(WriteIniString("A", "x", "1", dir / "no/such/folder.ini"));
}

TEST(IniFile, SectionNamesAndSeveralKeysInOneWrite) {
    test::TempDir dir;
    const std::string original = "[First]\na=1\n; [Commented]\n  [ Second ]  \nb=2\n[third]\n";
    const std::string path = dir.Write("several.ini", original);
    EXPECT_EQ(ReadIniSectionNames(path), (std::vector<std::string>{"First", "Second", "third"}));
    EXPECT_TRUE(ReadIniSectionNames(dir / "missing.ini").empty());

    // The batch gives the same file as one write per key.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"b", "3"}, {"c", "\"x y\""}, {"B", "4"}};
    ASSERT_TRUE(WriteIniStrings("second", values, path));
    const std::string batched = test::ReadFileText(path);
    const std::string single = dir.Write("single.ini", original);
    for (const auto& [key, value] : values)
        ASSERT_TRUE(WriteIniString("second", key.c_str(), value.c_str(), single));
    EXPECT_EQ(batched, test::ReadFileText(single));
    EXPECT_EQ(ReadIniInt("Second", "b", 0, path), 4);
    EXPECT_EQ(ReadIniString("Second", "c", "", path), "x y");
    ASSERT_TRUE(WriteIniStrings("New", {{"k", "v"}}, dir / "created.ini"));
    EXPECT_EQ(test::ReadFileText(dir / "created.ini"), "[New]\nk=v\n");
}

}  // namespace
}  // namespace bm
