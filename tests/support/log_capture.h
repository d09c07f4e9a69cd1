#pragma once
// A log observer that appends every logged text to a vector (tests).

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace bm::test {

class LogToVector final : public LogObserver {
public:
    explicit LogToVector(std::vector<std::string>& lines) : lines_(lines) {}
    void OnLogText(std::string_view text) override { lines_.emplace_back(text); }

private:
    std::vector<std::string>& lines_;
};

// Captures every logged text while it lives.
class LogCapture {
public:
    LogCapture() { SetLogObserver(&observer_); }
    ~LogCapture() { SetLogObserver(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines_)
            text += line;
        return text;
    }

private:
    std::vector<std::string> lines_;
    LogToVector observer_{lines_};
};

}  // namespace bm::test
