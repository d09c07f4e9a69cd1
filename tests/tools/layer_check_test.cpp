/*
 * Checks the layer rules of a source tree on small trees written to a temporary folder. A table
 * text goes through ParseLayerTable, the resulting LayerTable and the folder go to CheckTree, and
 * the tests compare the returned messages, which depend on exact wording and line numbers. The
 * fixture's tree passes as it stands, so a test adds one file, table line or library list and
 * expects just the messages which that addition causes. Further tests look at the header and
 * frame-record helpers alone and at the game's own table.
 */
#include "tools/layer_check/layer_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace bm::layers {
namespace {

constexpr const char* kTable =
    "# lowest first\n"
    "base\n"
    "base/device  backend\n"
    "middle       # with a comment\n"
    "top          entry\n"
    "<dev*>  <other/dev.h>  base/device   # device headers\n"
    "<media/*>    middle/player.cpp\n";

// Gives its tests a parsed table and a tree that obeys it. GoogleTest builds a new fixture object
// for each test, so files planted by one test are not seen by the next.
class LayerCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        table = ParseLayerTable(kTable, errors);
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // half-read table.
        ASSERT_TRUE(errors.empty());
        dir.Write("base/files.h",
                  "#pragma once\n#include <vector>\n#include <sys/stat.h>\n#include <unistd.h>\n");
        // The second include names the header without its folder. It must neither be refused as an
        // unlisted folder nor counted as an include of base/files.h by the ceiling test.
        dir.Write("base/files.cpp", "#include \"base/files.h\"\n#include \"files.h\"\n");
        dir.Write("base/device/window.h",
                  "#include \"base/files.h\"\n#include <dev.h>\n#include <other/dev.h>\n");
        // A header of the tree in angle brackets is checked like a quoted one; here middle
        // includes base, which is below it.
        dir.Write("middle/world.h", "#include <base/files.h>\n");
        dir.Write("middle/player.cpp", "#include <media/decoder.h>\n#include <cstdint>\n");
        dir.Write("middle/deep/part.cpp", "#include \"middle/world.h\"\n");
        // The backend's header is accepted here since top is marked as an entry; the same include
        // from middle is an error in EveryWrongIncludeIsReported.
        dir.Write("top/main.cpp", "#include \"middle/world.h\"\n#include \"base/device/window.h\"\n");
    }

    // Runs the check on the tree as it is at the moment of the call, so files written or removed
    // between calls count. Without a list of libraries the tests expect messages about includes
    // and folders only.
    std::vector<std::string> Check(const std::vector<DeclaredLibrary>* libraries = nullptr) {
        return CheckTree(dir.path(), table, libraries);
    }

    test::TempDir dir;
    LayerTable table;
};

// Find returns the index of the longest listed folder that holds the path, or -1. "base/device"
// gives 1 and not 0, "base/other" falls back to 0, and "basement" gives -1 because a prefix must
// end at a folder boundary.
TEST_F(LayerCheckTest, TableOrderAndLongestPrefix) {
    ASSERT_EQ(table.layers.size(), 4u);
    EXPECT_EQ(table.layers[1].kind, LayerKind::Backend);
    EXPECT_EQ(table.layers[3].kind, LayerKind::Entry);
    EXPECT_EQ(table.Find("base"), 0);
    EXPECT_EQ(table.Find("base/device"), 1);
    EXPECT_EQ(table.Find("base/other"), 0);
    EXPECT_EQ(table.Find("middle/deep/deeper"), 2);
    EXPECT_EQ(table.Find("basement"), -1);
    EXPECT_EQ(table.Find("unknown"), -1);

    ASSERT_EQ(table.headerRules.size(), 2u);
    EXPECT_EQ(table.headerRules[0].headers, (std::vector<std::string>{"dev*", "other/dev.h"}));
    EXPECT_EQ(table.headerRules[0].places, std::vector<std::string>{"base/device"});

    // The first line is good and the other three are wrong: a repeated folder, an unknown kind,
    // and a word after the kind.
    std::vector<std::string> errors;
    ParseLayerTable("a\na\nb frontend\nc backend extra\n", errors);
    EXPECT_EQ(errors.size(), 3u);
    errors.clear();
    // A rule without places, a place after which a header follows, a folder
    // place that is not listed.
    ParseLayerTable("a\n<x.h>\n<x.h> a <y.h>\n<x.h> a b\n<x.h> a/file.cpp\n", errors);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"layers:2: expected '<header> [<header> ...] <place> [<place> ...]'",
                                        "layers:3: expected '<header> [<header> ...] <place> [<place> ...]'",
                                        "layers:4: 'b' is neither a listed folder nor a file"}));
    errors.clear();
    // A sub-folder listed apart from its top-level folder's band: the folders
    // would no longer read in layer order.
    ParseLayerTable("a\na/low\nb\na/high\nb/x\n", errors);
    // Only a/high is reported. The line b/x passes although a/high stands between it and b, so a
    // refused line does not break the band of its neighbours.
    EXPECT_EQ(errors,
              (std::vector<std::string>{"layers:4: 'a/high' belongs to the top-level folder 'a' listed "
                                        "further up; a top-level folder holds one band"}));
}

// Headers that pass here need no rule in the table; others need one or are reported, as <png.h> is
// in EveryWrongIncludeIsReported. The empty name counts as not standard.
TEST(HeaderKindTest, StandardAndSystemHeadersAreFree) {
    for (const char* name : {"vector", "cstdint", "unistd.h", "sys/stat.h", "pthread.h", "stdio.h",
                             "immintrin.h", "linux/input.h"})
        EXPECT_TRUE(IsStandardOrSystemHeader(name)) << name;
    for (const char* name :
         {"SDL.h", "epoxy/gl.h", "lua.h", "libavcodec/avcodec.h", "png.h", "", "gtest/gtest.h"})
        EXPECT_FALSE(IsStandardOrSystemHeader(name)) << name;
}

TEST_F(LayerCheckTest, AOneWayTreePasses) {
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

TEST_F(LayerCheckTest, EveryWrongIncludeIsReported) {
    struct Case {
        const char* file;
        const char* text;
        const char* expected;  // a part of the message
    };
    // The backend case breaks no order, as middle is above base/device; it fails because middle is
    // not an entry. Its spaces around the "#" must not hide the include. The file in "other" is
    // empty and still reported, for its folder alone. <devices/x.h> shows that "dev*" matches
    // beyond a slash, and that an entry is bound by header rules too.
    const Case cases[] = {
        {"base/up.cpp", "#include \"middle/world.h\"\n", "base may not include middle"},
        {"middle/backend.cpp", "  #  include \"base/device/window.h\"\n", "the backend base/device"},
        {"middle/support.cpp", "#include \"tests/support/temp_dir.h\"\n", "may not include tests/"},
        {"middle/unlisted.cpp", "#include \"nowhere/x.h\"\n", "not in the layer table"},
        {"other/file.cpp", "", "its folder is not in the layer table"},
        {"base/angle.cpp", "#include <middle/world.h>\n", "base may not include middle"},
        {"middle/angle.cpp", "#include <tests/support/temp_dir.h>\n", "may not include tests/"},
        {"middle/device.cpp", "#include <dev.h>\n", "includes <dev.h>, which only base/device may include"},
        {"top/device.cpp", "#include <devices/x.h>\n", "which only base/device may include"},
        {"middle/decoder.cpp", "#include <media/decoder.h>\n", "which only middle/player.cpp may include"},
        {"middle/library.cpp", "#include <png.h>\n", "<png.h>, which is no standard or system header"},
    };
    for (const Case& c : cases) {
        dir.Write(c.file, c.text);
        const std::vector<std::string> errors = Check();
        ASSERT_EQ(errors.size(), 1u) << c.file;
        EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].rfind(c.file, 0), 0u) << "the message starts with the file: " << errors[0];
        // The planted file has to go before the next case, or its message would be a second one
        // and break the count of one.
        std::remove((dir.path() + "/" + c.file).c_str());
    }
}

// Parsing accepts the missing file without an error, since only the table's text is read then; the
// message comes from the check of the tree and carries the number of the rule's line.
TEST_F(LayerCheckTest, FilesOfHeaderRulesMustExist) {
    std::vector<std::string> errors;
    const LayerTable moved = ParseLayerTable(std::string(kTable) + "<codec.h> middle/gone.cpp\n", errors);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(CheckTree(dir.path(), moved, nullptr),
              std::vector<std::string>{"layers:8: 'middle/gone.cpp' is no file of the tree"});
}

// The game's own table: SDL planted in the physics is reported, SDL in the
// SDL backend is not.
TEST(GameLayerTableTest, PlantedSdlInPhysicsIsReported) {
    // The real table is read from the source tree, so a change to its places for SDL, epoxy or Lua
    // also needs the expected messages below changed.
    const std::string table =
        test::ReadFileText(std::string(std::getenv("BM_SOURCE_DIR")) + "/tools/layers.txt");
    ASSERT_FALSE(table.empty());
    std::vector<std::string> errors;
    const LayerTable layers = ParseLayerTable(table, errors);
    ASSERT_EQ(errors, std::vector<std::string>{});

    test::TempDir dir;
    dir.Write("physics/planted.cpp", "#include <cmath>\n#include <SDL.h>\n");
    dir.Write("platform/sdl/window.cpp", "#include <SDL.h>\n");
    dir.Write("gfx/gl/context.cpp", "#include <SDL.h>\n#include <epoxy/gl.h>\n");
    dir.Write("render/program.cpp", "#include <epoxy/gl.h>\n");
    dir.Write("world/script.cpp", "#include <lua.h>\n");
    std::vector<std::string> found;
    for (const std::string& e : CheckTree(dir.path(), layers, nullptr)) {
        // Searching backwards from position 0 can match only at the start, so this drops messages
        // about the table itself and keeps those that begin with a file's path.
        if (e.rfind("layers:", 0) != 0) found.push_back(e);  // not the file rules: the tree is partial
    }
    const std::vector<std::string> expected = {
        "physics/planted.cpp:2: includes <SDL.h>, which only platform/sdl, audio/sdl, gfx/gl may include",
        "render/program.cpp:1: includes <epoxy/gl.h>, which only gfx/gl may include",
        "world/script.cpp:1: includes <lua.h>, which only scriptvm may include",
    };
    EXPECT_EQ(found, expected);
}

// The reads of global frame records in a line: accessor calls named
// Current and a capital, and CurrentView; not in a comment, not a longer
// name, not a member, not a name without a call.
TEST(FrameGlobalReadsTest, AccessorCallsAndTheCurrentViewAreFound) {
    struct Case {
        const char* line;
        std::vector<std::string> reads;
    };
    // A read is reported as the bare name and "()", whatever the arguments, the qualifier or the
    // space before the bracket; CurrentView is reported without brackets. Two reads come in the
    // order of the line, and the definition of an accessor counts as well.
    const Case cases[] = {
        {"    const float t = CurrentReplayState().RaceClock;", {"CurrentReplayState()"}},
        {"    x = bm::CurrentRaceState ().RaceMode + CurrentDamageParams().TireTemp;",
         {"CurrentRaceState()", "CurrentDamageParams()"}},
        {"    const RenderView& view = *CurrentView;", {"CurrentView"}},
        {"DamageParams& CurrentDamageParams() {", {"CurrentDamageParams()"}},
        {"    run(); // CurrentRaceState() is read by the caller", {}},
        {"    RecurrentTimer(); MyCurrentState(); car.CurrentGear(); p->CurrentLap();", {}},
        {"    int32_t CurrentGear = 0; Currently(); Current();", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameGlobalReads(c.line), c.reads) << c.line;
}

TEST_F(LayerCheckTest, AFrameArgumentsFolderRefusesReadsOfGlobalFrameRecords) {
    std::vector<std::string> errors;
    LayerTable framed = ParseLayerTable(std::string(kTable) + "frame-arguments middle\n", errors);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(framed.frameArgumentFolders, (std::vector<std::string>{"middle"}));
    dir.Write("middle/deep/step.cpp",
              "// CurrentView is the caller's\nvoid Step() { Use(CurrentRaceTime()); }\n");
    dir.Write("top/frame.cpp", "void Frame() { Use(CurrentRaceTime()); }\n");
    EXPECT_EQ(
        CheckTree(dir.path(), framed, nullptr),
        (std::vector<std::string>{"middle/deep/step.cpp:2: reads CurrentRaceTime(): the frame's records "
                                  "arrive here as arguments (frame-arguments)"}));
    // Only listed folders can be named.
    ParseLayerTable(std::string(kTable) + "frame-arguments nowhere\n", errors);
    // This message has no line number, unlike those for other bad lines of the table.
    EXPECT_EQ(errors,
              (std::vector<std::string>{"layers: frame-arguments: 'nowhere' is not a listed folder"}));
}

TEST_F(LayerCheckTest, AHeaderWithACeilingIsIncludedByNoMoreFilesThanItAllows) {
    // base/files.h is included by base/files.cpp, middle/world.h (in angle
    // brackets) and base/device/window.h; "files.h" of its own folder is
    // another name.
    struct Case {
        const char* line;
        std::vector<std::string> errors;
    };
    // Three files include the header, so a ceiling of 3 is still met and 2 is exceeded. A header
    // that nothing includes stays within a ceiling of 0, even if the tree has no such file.
    const Case cases[] = {
        {"include-ceiling base/files.h 3\n", {}},
        {"include-ceiling base/files.h 2\n",
         {"layers:8: base/files.h is included by 3 files, more than its ceiling of 2 (include-ceiling): hand "
          "the steps the part of it they use"}},
        {"include-ceiling middle/none.h 0\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        const LayerTable capped = ParseLayerTable(std::string(kTable) + c.line, errors);
        ASSERT_TRUE(errors.empty()) << c.line;
        EXPECT_EQ(CheckTree(dir.path(), capped, nullptr), c.errors) << c.line;
    }
    // A missing count, a word and a negative number are refused while the table is parsed, with
    // one common message.
    for (const char* bad : {"include-ceiling base/files.h\n", "include-ceiling base/files.h many\n",
                            "include-ceiling base/files.h -1\n"}) {
        std::vector<std::string> errors;
        ParseLayerTable(std::string(kTable) + bad, errors);
        EXPECT_EQ(errors, (std::vector<std::string>{"layers:8: expected 'include-ceiling <header> <count>'"}))
            << bad;
    }
}

TEST_F(LayerCheckTest, DeclaredLibrariesMustCoverTheirIncludes) {
    std::vector<std::string> errors;
    // A line gives a library, then what it links; "!device" stands for SDL or OpenGL, which only a
    // backend such as base/device may link.
    const std::vector<DeclaredLibrary> good = ParseDeclaredLibraries(
        "base:\nbase/device: base !device\nmiddle: base\ntop: middle base/device\n", errors);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(Check(&good), std::vector<std::string>{});

    // Two lines are wrong. base links middle, which comes later in the list. middle links
    // "!device" without being a backend and no longer links base, whose header middle/world.h
    // includes, so it gets two messages.
    const std::vector<DeclaredLibrary> bad = ParseDeclaredLibraries(
        "base: middle\nbase/device: base\nmiddle: !device\ntop: middle base/device\n", errors);
    const std::vector<std::string> found = Check(&bad);
    const std::vector<std::string> expected = {
        "library base: links middle, which is not listed above it",
        "library middle: includes headers of base but does not link it (directly or through its "
        "dependencies)",
        "library middle: links SDL or OpenGL but is not a backend",
    };
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace bm::layers
