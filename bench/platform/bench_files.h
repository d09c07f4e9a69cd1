#pragma once
// A scratch folder for the benchmark files, made once per run and removed at
// exit. Its path is an allowed root of the path resolver.

#include <string>
#include <string_view>

namespace bm::bench {

// The folder (created at the first call).
const std::string& ScratchFolder();

// Writes a file below the scratch folder; returns its native path.
std::string WriteScratchFile(std::string_view name, std::string_view contents);

}  // namespace bm::bench
