#pragma once
// The per-machine data folder: configuration, savegames, playlist and
// screenshots. On Linux it is $XDG_DATA_HOME (default ~/.local/share) plus
// "Korvane/BrindleMarch", created when missing; when that fails the current
// folder is used. It is computed at the first request and then kept.

#include <cstddef>
#include <string>

namespace bm {

// The data folder path without a trailing separator.
const std::string& GetDataFolder();

// Copies the data folder path into buffer. False, with an empty text, when
// the path does not fit (callers pass 255 or 260 bytes).
[[nodiscard]] bool GetDataFolder(size_t size, char* buffer);

// Test seam: forgets the kept path so that the next request computes it anew
// (from the environment as it is then).
void ResetDataFolderForTesting();

}  // namespace bm
