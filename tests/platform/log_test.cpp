#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace bm {
namespace {

// A line for the user reaches standard error and the log alike, however
// long it is.
TEST(Log, AReportedLineGoesToStandardErrorAndToTheLog) {
    for (const std::string& reason : {std::string("no window"), std::string(3000, 'x')}) {
        std::vector<std::string> lines;
        test::LogToVector capture(lines);
        SetLogObserver(&capture);
        testing::internal::CaptureStderr();
        ReportLine("%s: %s (%d)\n", "Start", reason.c_str(), 7);
        const std::string errors = testing::internal::GetCapturedStderr();
        SetLogObserver(nullptr);
        const std::string expected = "Start: " + reason + " (7)\n";
        EXPECT_EQ(errors, expected);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], expected);
    }
}

}  // namespace
}  // namespace bm
