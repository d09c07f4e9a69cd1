// The media module's loading: found next to the executable (the build links
// it there), refused when missing, not a module or of another version, the
// reason said each time.

#include "audio/media_module.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/window/working_folder.h"
#include "tests/support/temp_dir.h"

namespace bm::test {
namespace {

TEST(MediaModuleTest, LoadsFromTheExecutablesFolderAndRefusesWhatIsNoModuleOfThisVersion) {
    std::string why;
    media::Decoders* decoders =
        media::LoadMediaModule(ExecutableFolder(), media::kMediaInterfaceVersion, why);
    ASSERT_NE(decoders, nullptr) << why;
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_EQ(media::MediaDecoders(), decoders);
    // Files that are not there open nothing.
    EXPECT_EQ(decoders->OpenSound("/nonexistent/track.wma", 48000), nullptr);
    EXPECT_EQ(decoders->OpenVideo("/nonexistent/clip.wmv", 4096, true, 48000), nullptr);

    TempDir dir;
    dir.MakeDir("empty");
    dir.Write(std::string("text/") + media::kMediaModuleName, "not a shared module");
    struct Case {
        std::string folder;
        int32_t version;
        const char* reason;  // a part of what is said
    };
    for (const Case& c : {Case{dir / "empty", media::kMediaInterfaceVersion, media::kMediaModuleName},
                          Case{dir / "text", media::kMediaInterfaceVersion, media::kMediaModuleName},
                          Case{ExecutableFolder(), media::kMediaInterfaceVersion + 1, "another version"}}) {
        EXPECT_EQ(media::LoadMediaModule(c.folder, c.version, why), nullptr) << c.folder;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.folder << ": " << why;
    }
}

}  // namespace
}  // namespace bm::test
