/*
 * Gives tests a folder, a current directory and a data home of their own, and undoes each in a
 * destructor. The current directory and XDG_DATA_HOME belong to the whole process, so their
 * changes are followed by InvalidatePathCache or ResetDataFolderForTesting. Nested scopes must end
 * in reverse order, since each restores the value it found.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/data_folder.h"
#include "platform/paths.h"

namespace bm::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "bm_test_XXXXXX").string();
    // mkdtemp replaces the six X in place and creates the folder, so pattern holds the real path
    // only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    AllowPathRoot(path_);
}

TempDir::~TempDir() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

std::string TempDir::Write(std::string_view relative, std::string_view contents) const {
    fs::path p = fs::path(path_) / fs::path(std::string(relative));
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    InvalidatePathCache();
    return p.string();
}

std::string TempDir::Write(std::string_view relative, const std::vector<uint8_t>& contents) const {
    return Write(relative, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

std::string TempDir::MakeDir(std::string_view relative) const {
    fs::path p = fs::path(path_) / fs::path(std::string(relative));
    fs::create_directories(p);
    InvalidatePathCache();
    return p.string();
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& path) {
    previous_ = fs::current_path().string();
    fs::current_path(path);
    InvalidatePathCache();
}

ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    InvalidatePathCache();
}

ScopedDataHome::ScopedDataHome() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    ResetDataFolderForTesting();
}

ScopedDataHome::~ScopedDataHome() {
    // The flag tells a variable that was unset from one that was empty. home_ is destroyed after
    // this body, so the variable no longer names the folder when it is removed.
    if (hadPrevious_) {
        setenv("XDG_DATA_HOME", previous_.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    ResetDataFolderForTesting();
}

}  // namespace bm::test
