#include "tools/layer_check/layer_check.h"

#include <gtest/gtest.h>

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
    "top          entry\n";

class LayerCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        table = ParseLayerTable(kTable, errors);
        ASSERT_TRUE(errors.empty());
        dir.Write("base/files.h", "#pragma once\n#include <vector>\n");
        dir.Write("base/files.cpp", "#include \"base/files.h\"\n#include \"files.h\"\n");
        dir.Write("base/device/window.h", "#include \"base/files.h\"\n");
        dir.Write("middle/world.h", "#include \"base/files.h\"\n");
        dir.Write("middle/deep/part.cpp", "#include \"middle/world.h\"\n");
        dir.Write("top/main.cpp", "#include \"middle/world.h\"\n#include \"base/device/window.h\"\n");
    }

    std::vector<std::string> Check(const std::vector<DeclaredLibrary>* libraries = nullptr) {
        return CheckTree(dir.path(), table, libraries);
    }

    test::TempDir dir;
    LayerTable table;
};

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

    std::vector<std::string> errors;
    ParseLayerTable("a\na\nb frontend\nc backend extra\n", errors);
    EXPECT_EQ(errors.size(), 3u);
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
    const Case cases[] = {
        {"base/up.cpp", "#include \"middle/world.h\"\n", "base may not include middle"},
        {"middle/backend.cpp", "  #  include \"base/device/window.h\"\n", "the backend base/device"},
        {"middle/support.cpp", "#include \"tests/support/temp_dir.h\"\n", "may not include tests/"},
        {"middle/unlisted.cpp", "#include \"nowhere/x.h\"\n", "not in the layer table"},
        {"other/file.cpp", "", "its folder is not in the layer table"},
    };
    for (const Case& c : cases) {
        dir.Write(c.file, c.text);
        const std::vector<std::string> errors = Check();
        ASSERT_EQ(errors.size(), 1u) << c.file;
        EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].rfind(c.file, 0), 0u) << "the message starts with the file: " << errors[0];
        std::remove((dir.path() + "/" + c.file).c_str());
    }
}

TEST_F(LayerCheckTest, DeclaredLibrariesMustCoverTheirIncludes) {
    std::vector<std::string> errors;
    const std::vector<DeclaredLibrary> good = ParseDeclaredLibraries(
        "base:\nbase/device: base !device\nmiddle: base\ntop: middle base/device\n", errors);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(Check(&good), std::vector<std::string>{});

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
