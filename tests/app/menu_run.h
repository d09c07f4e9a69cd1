#pragma once
// The game's menu run in the end-to-end tests: the executable started at
// the main menu with an input file, its log read back and searched for the
// steps a run must pass and for the lines that say something went wrong.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/game_process.h"
#include "tests/app/pack_tree.h"

namespace bm::test {

// The lines of the log that say something went wrong.
inline std::vector<std::string> ErrorLines(const std::string& log) {
    const char* const marks[] = {"did not run",   "is damaged",     "is missing",
                                 "not published", "no race starts", "did not load",
                                 "failed",        "not saved",      "not stored"};
    std::vector<std::string> errors;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        for (const char* mark : marks) {
            if (line.find(mark) != std::string::npos) {
                errors.push_back(line);
                break;
            }
        }
        start = end + 1;
    }
    return errors;
}

// The steps in this order in the log; the first one missing is named.
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& steps) {
    size_t at = 0;
    for (const std::string& step : steps) {
        at = log.find(step, at);
        ASSERT_NE(at, std::string::npos) << "missing: " << step << "\n" << log;
    }
}

// The input file's lines that answer the main menu's quit question from the
// main menu: down to its last entry (six downs), confirm, then yes (left,
// confirm), the first key at frame `at` counted from the anchor ("left1",
// "ready2" ...; empty: the run's own frames).
inline std::string QuitFromMainMenu(const std::string& anchor, int at) {
    const struct {
        int after;
        const char* key;
    } keys[] = {{0, "down"},  {4, "down"},     {8, "down"},  {12, "down"},   {16, "down"},
                {20, "down"}, {30, "confirm"}, {36, "left"}, {40, "confirm"}};
    std::string lines;
    for (const auto& k : keys) {
        const std::string frame = std::to_string(at + k.after);
        lines += (anchor.empty() ? frame : anchor + "+" + frame) + " menu=" + k.key + "\n";
    }
    return lines;
}

// Runs the game's menu run through the input file for the frames, with the
// further arguments; its log. The game must end by itself without a
// sanitizer's report, within the patience (a bound for a hung game on a busy
// machine, not a speed goal).
inline std::string RunMenuGame(const PackTree& tree, const std::string& name, const std::string& input,
                               int frames, const std::vector<std::string>& more = {},
                               int patienceMs = kRacePatienceMs) {
    tree.dir.Write(name + ".txt", input);
    const std::string log = tree.dir / (name + ".log");
    std::vector<std::string> arguments = {"--menu-run", "--input-script", tree.dir / (name + ".txt"),
                                          "--frames", std::to_string(frames)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const pid_t game = StartGame(tree.Game(), tree.Environment(log), arguments);
    EXPECT_GT(game, 0);
    if (game <= 0) return {};
    std::string errors;
    EXPECT_EQ(WaitForExit(game, &errors, patienceMs), 0) << ReadFileText(log);
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    return ReadFileText(log);
}

}  // namespace bm::test
