/*
 * Turns the command line into a GameArgs and loads the input file it names. ParseGameArgs walks
 * the arguments once, storing each value as it goes, and only then checks which options may stand
 * together, so their order on the command line does not matter. LoadInputScript works from the
 * path stored by that pass and so has to run after it. Both report failure by returning false with
 * a message in error, and args may by then be partly changed.
 */
#include "app/game_args.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bm {
namespace {

// Accepts a decimal number only when it fills the whole text, so "12x" fails because end stops at
// the x. On failure out keeps its old value.
bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

// The ranges shown here are plain text repeating the limits in ParseGameArgs; change both
// together.
const char* GameArgsUsage() {
    return "usage: brindlemarch [--race <scenario>] [--car <folder>] [--opponents <0-15>] [--hour <0-23>]\n"
           "                    [--no-race] [--mission <n>]\n"
           "                    [--input-script <file>] [--seed <n>] [--frames <n>] [--screenshot <file>]\n"
           "                    [--menu-run [--draw-for-pictures]] [--pilot [--pilot-speed <m/s>] "
           "[--pilot-traffic]]\n";
}

bool ParseGameArgs(int argc, const char* const* argv, GameArgs& args, std::string& error) {
    // Only noted during the loop, because a later --no-race or --menu-run still decides whether a
    // race starts.
    bool raceAsked = false;
    bool noRace = false;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty string and ends as an unknown argument.
        const std::string a = argv[i] != nullptr ? argv[i] : "";
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto text = [&](std::string& out) {
            if (value == nullptr || *value == '\0') {
                error = a + " needs a value";
                return false;
            }
            out = value;
            // Steps over the value so that the loop does not read it as an option.
            ++i;
            return true;
        };
        auto number = [&](int64_t low, int64_t high, int64_t& out) {
            if (!ParseNumber(value, low, high, out)) {
                error = a + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            ++i;
            return true;
        };
        int64_t n = 0;
        if (a == "--race") {
            raceAsked = true;
            if (!text(args.Race.Scenario)) return false;
        } else if (a == "--car") {
            raceAsked = true;
            if (!text(args.Race.CarFolder)) return false;
        } else if (a == "--opponents") {
            raceAsked = true;
            if (!number(0, 15, n)) return false;
            args.Race.Opponents = static_cast<int32_t>(n);
        } else if (a == "--hour") {
            raceAsked = true;
            if (!number(0, 23, n)) return false;
            args.Race.Hour = static_cast<int32_t>(n);
        } else if (a == "--no-race") {
            noRace = true;
        } else if (a.rfind("--mission=", 0) == 0) {
            raceAsked = true;
            // The value sits in the same argument, after the 10 characters of "--mission=", so i
            // must not advance: "--mission=12" parses "12".
            if (!ParseNumber(a.c_str() + 10, 1, 9999, n)) {
                error = "--mission needs a mission number from 1 to 9999";
                return false;
            }
            args.Race.Mission = static_cast<int32_t>(n);
        } else if (a == "--mission") {
            raceAsked = true;
            if (!number(1, 9999, n)) return false;
            args.Race.Mission = static_cast<int32_t>(n);
        } else if (a == "--input-script") {
            if (!text(args.InputScript)) return false;
        } else if (a == "--seed") {
            // The 64-bit n holds the full range up to 4294967295 before it is narrowed.
            if (!number(0, UINT32_MAX, n)) return false;
            args.Seed = static_cast<uint32_t>(n);
        } else if (a == "--frames") {
            if (!number(1, 1000000, n)) return false;
            args.Frames = static_cast<int32_t>(n);
        } else if (a == "--menu-run") {
            args.MenuRun = true;
        } else if (a == "--draw-for-pictures") {
            args.DrawForPictures = true;
        } else if (a == "--pilot") {
            args.Pilot = true;
        } else if (a == "--pilot-speed") {
            if (!number(1, 80, n)) return false;
            args.PilotSpeed = static_cast<float>(n);
        } else if (a == "--pilot-traffic") {
            args.PilotTraffic = true;
        } else if (a == "--screenshot") {
            if (!text(args.Screenshot)) return false;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (!args.Scripted() && (!args.InputScript.empty() || !args.Screenshot.empty() || args.Pilot)) {
        error = "--input-script, --screenshot and --pilot need --frames";
        return false;
    }
    // A race of the command line, or the scripted run's, starts directly;
    // without one the main menu opens.
    args.Race.Enabled = !noRace && !args.MenuRun && (raceAsked || args.Scripted());
    if (args.DrawForPictures && !args.MenuRun) {
        error = "--draw-for-pictures needs --menu-run";
        return false;
    }
    // --no-race is allowed here, since it does not set raceAsked.
    if (args.MenuRun && (!args.Scripted() || raceAsked)) {
        error = "--menu-run needs --frames and no race option";
        return false;
    }
    // Only --no-race can lead here: a scripted run outside the menus has its race enabled
    // otherwise.
    if (args.Scripted() && !args.MenuRun && !args.Race.Enabled) {
        error = "--frames needs a race (not --no-race)";
        return false;
    }
    return true;
}

bool LoadInputScript(GameArgs& args, std::string& error) {
    // Cleared first, so that no earlier ranges remain when there is no file or it cannot be
    // opened.
    args.Input.clear();
    if (args.InputScript.empty()) return true;
    std::ifstream in(args.InputScript, std::ios::binary);
    if (!in) {
        error = "cannot read the input file " + args.InputScript;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseInputScript(text.str(), args.Input, error);
}

}  // namespace bm
