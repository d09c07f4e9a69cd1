#pragma once
// The working folder of the game: every relative asset path resolves against
// it. The current folder is kept when it holds a "stdstuff" directory (a game
// tree started from its own folder or a development tree); otherwise the
// folder of the executable becomes the working folder.

#include <string>

namespace bm {

// True when the folder holds a directory named "stdstuff" (matched without
// regard to case, as the path resolver matches; a plain file does not count).
bool HoldsGameData(const std::string& folder);

// The folder of the running executable (from /proc/self/exe); "" when unknown.
std::string ExecutableFolder();

// The folder to work in: current when it holds the game data, else the
// executable's folder (current again when that is unknown).
std::string SelectWorkingFolder(const std::string& current, const std::string& executableFolder);

// Applies the rule to the process; returns the working folder.
std::string ChooseWorkingFolder();

}  // namespace bm
