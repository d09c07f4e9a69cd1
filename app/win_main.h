#pragma once
// The program entry: one running copy, the process set-up, the main window,
// the game main and the tear-down.

namespace bm {

inline constexpr char kWindowTitle[] = "Brindle March";

// Runs the whole program; returns the process exit code, 0 in every case.
int WinMain();

}  // namespace bm
