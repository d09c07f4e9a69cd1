#pragma once
// The one path resolver of the program. Every file the game opens goes
// through it: paths arrive in the game's Windows form ("Scenarios\%s\V%i\x.trg",
// backslashes, any letter case) and leave as native paths whose components
// match what is on disk without regard to case.
//
// Rules:
//  - "\" becomes "/"; repeated separators and "." components are dropped.
//  - A ".." component is refused, always.
//  - A relative path resolves below the current folder.
//  - An absolute path is accepted only below an allowed root: the data
//    folder, the current folder at the time of the call, and roots added with
//    AllowPathRoot (tests). Anything else is refused, so names that data or
//    scripts put into a path can never reach outside the game's folders.

#include <optional>
#include <string>
#include <string_view>

namespace bm {

// "\" to "/", separators collapsed, "." dropped. No file system access.
std::string NormalizeGamePath(std::string_view path);

// True when the path may be used at all (see the rules above).
bool IsAllowedGamePath(std::string_view path);

// The native path of an existing file or directory, matched component by
// component without regard to case; nullopt when refused or not found.
std::optional<std::string> ResolveExistingPath(std::string_view path);

// The native path for creating or replacing a file: every directory must
// exist (matched without regard to case); the last component is matched when
// it exists and kept as given otherwise. nullopt when refused or when a
// directory is missing.
std::optional<std::string> ResolveCreatePath(std::string_view path);

// Adds an absolute folder below which absolute paths are accepted.
void AllowPathRoot(std::string_view nativeFolder);

// Forgets the cached directory listings (the cache also refreshes itself
// when a name is not found).
void InvalidatePathCache();

}  // namespace bm
