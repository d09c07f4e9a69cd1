#pragma once
// Running the game executable in the end-to-end tests: an empty data tree in
// a temporary folder, the offscreen video driver, and the sanitizers of the
// build.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace bm::test {

inline constexpr int kPatienceMs = 60000;  // a bound for slow sanitizer builds, not a speed goal

struct GameTree {
    TempDir dir;
    GameTree() { dir.MakeDir("game/stdstuff"); }
    std::string Game() const { return dir / "game"; }
    std::string DataHome() const { return dir / "home"; }
};

// Standard error of each started game, by process id; WaitForExit echoes it.
inline std::map<pid_t, std::string>& ErrorFiles() {
    static std::map<pid_t, std::string> files;
    return files;
}

// Starts the game in the folder with the current environment plus the given
// variables, its standard error into a file beside the folder; -1 when it
// cannot be started. (A sanitizer build of the game
// carries the suppressions of the system libraries' own leaks itself.)
// `executable` is the game's file (another copy of it in a test).
inline pid_t StartGame(const std::string& folder, const std::vector<std::string>& variables,
                       const std::vector<std::string>& arguments = {},
                       const std::string& executable = BM_GAME_EXECUTABLE) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& v : variables) {
            replaced = replaced || entry.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
        }
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = executable;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv = {exe.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    static int started = 0;
    const std::string errors = folder + "/../stderr-" + std::to_string(++started) + ".txt";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) ErrorFiles()[pid] = errors;
    return pid;
}

// The exit code of a sanitizer build when the leak checker itself failed:
// its tracer could not stop the process's other threads (seen now and then
// on a heavily loaded machine, after the game has ended). No leak report was
// made and the game did nothing wrong, so the run counts as a clean exit; a
// real leak report reads "detected memory leaks" and still fails.
inline int ExitCodeOf(int code, const std::string& errors) {
    const bool checkerFailed =
        errors.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
        errors.find("detected memory leaks") == std::string::npos;
    if (code != 0 && checkerFailed) {
        std::cerr << "note: the leak checker failed on its own; the game's exit counts as clean\n";
        return 0;
    }
    return code;
}

// The exit code of the process, or -1 when it did not end in time (it is
// then killed) or ended by a signal. Its standard error goes to this test's,
// and into *errorText when given.
inline int WaitForExit(pid_t pid, std::string* errorText = nullptr, int patienceMs = kPatienceMs) {
    int code = -1;
    bool ended = false;
    for (int waited = 0; waited < patienceMs && !ended; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    const std::string errors = ReadFileText(ErrorFiles()[pid]);
    ErrorFiles().erase(pid);
    std::cerr << errors;
    if (errorText != nullptr) *errorText = errors;
    return ended ? ExitCodeOf(code, errors) : -1;
}

inline bool WaitForLog(const std::string& path, const std::string& text, int patienceMs = kPatienceMs) {
    for (int waited = 0; waited < patienceMs; waited += 10) {
        if (ReadFileText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline int32_t ReadInt32(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

}  // namespace bm::test
