#pragma once
// A temporary folder for one test, removed with everything in it at the end.
// It is registered as an allowed root of the path resolver.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bm::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative (relative uses "/" separators).
    std::string operator/(std::string_view relative) const;

    // Writes a file below the folder, creating its folders; returns its path.
    std::string Write(std::string_view relative, std::string_view contents) const;
    std::string Write(std::string_view relative, const std::vector<uint8_t>& contents) const;
    // Creates a folder (and its parents) below the folder.
    std::string MakeDir(std::string_view relative) const;

private:
    std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

// Runs the current folder change for the life of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::string& path);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::string previous_;
};

// A data folder of its own for the life of the object: XDG_DATA_HOME points
// to a temporary folder (the data folder lies below it) and is restored
// afterwards; the data folder is looked up anew both times.
class ScopedDataHome {
public:
    ScopedDataHome();
    ~ScopedDataHome();
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    const TempDir& home() const { return home_; }

private:
    TempDir home_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace bm::test
