#pragma once
// The program entry: one running copy, the process set-up, the main window,
// the game main and the tear-down.

namespace bm {

inline constexpr char kWindowTitle[] = "Brindle March";

// The exit status of a start that failed: the window system, the window or
// the render device could not be made.
inline constexpr int kStartFailedExitCode = 1;

// Runs the whole program; returns the process exit code: 0 when the game ran
// (or handed over to the copy already running), kStartFailedExitCode when it
// could not start, after saying why on standard error, in the log and in a
// message box, and also when a scripted run finds another copy running for
// its data folder (after saying so); 2 on a bad command line
// (app/game_args.h), after the usage.
int WinMain(int argc, const char* const* argv);

}  // namespace bm
