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

}  // namespace bm::test
