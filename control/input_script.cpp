#include "control/input_script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/input/input.h"

namespace bm {
namespace {

bool ReadFloat(const std::string& text, float& out) {
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(out);
}

}  // namespace

bool ParseInputScript(const std::string& text, std::vector<InputRange>& ranges, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string range;
        if (!(words >> range)) continue;
        const std::string where = "input line " + std::to_string(number) + ": ";
        InputRange r;
        char* end = nullptr;
        r.first = static_cast<int32_t>(std::strtol(range.c_str(), &end, 10));
        if (end == range.c_str() || r.first < 0) {
            error = where + "no frame range";
            return false;
        }
        r.last = r.first;
        if (*end == '-') {
            const char* from = end + 1;
            r.last = static_cast<int32_t>(std::strtol(from, &end, 10));
            if (end == from) {
                error = where + "no end of the range";
                return false;
            }
        }
        if (*end != '\0' || r.last < r.first) {
            error = where + "a bad frame range";
            return false;
        }
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
            float v = 0.0f;
            if (key == "actions") {
                char* stop = nullptr;
                r.state.actions = static_cast<uint32_t>(std::strtoul(value.c_str(), &stop, 16));
                if (value.empty() || *stop != '\0') {
                    error = where + "bad action bits";
                    return false;
                }
            } else if (!ReadFloat(value, v)) {
                error = where + "a bad value of " + key;
                return false;
            } else if (key == "steer") {
                r.state.steering = std::clamp(v, -1.0f, 1.0f);
            } else if (key == "throttle") {
                r.state.throttle = std::clamp(v, 0.0f, 1.0f);
            } else if (key == "brake") {
                r.state.brake = std::clamp(v, 0.0f, 1.0f);
            } else {
                error = where + "unknown field " + key;
                return false;
            }
        }
        ranges.push_back(r);
    }
    return true;
}

InputState ScriptedInput(const std::vector<InputRange>& ranges, int32_t frame) {
    InputState state;
    for (const InputRange& r : ranges)
        if (frame >= r.first && frame <= r.last) state = r.state;
    return state;
}

void HoldInput(const InputState& state) {
    for (PlayerInput& input : PlayerInputs) {
        input.steering = state.steering;
        input.throttle = state.throttle;
        input.brake = state.brake;
        input.changedActionBits = input.actionBits ^ state.actions;
        input.actionBits = state.actions;
    }
}

}  // namespace bm
