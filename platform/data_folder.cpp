/*
 * Works out the data folder on the first request and keeps it under a mutex, so later changes to
 * the environment have no effect until a reset. The overload that copies into a buffer goes
 * through the same lookup.
 */
#include "platform/data_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace bm {
namespace {

std::mutex g_mutex;
std::string g_folder;
bool g_known = false;

std::string ComputeDataFolder() {
    namespace fs = std::filesystem;
    std::string base;
    // An empty or relative value fails the leading slash test, and HOME is then tried under the
    // same rule.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    }
    if (!base.empty()) {
        fs::path folder = fs::path(base) / "Korvane" / "BrindleMarch";
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!ec && fs::is_directory(folder, ec)) return folder.string();
    }
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

}  // namespace

const std::string& GetDataFolder() {
    std::lock_guard lock(g_mutex);
    if (!g_known) {
        g_folder = ComputeDataFolder();
        g_known = true;
    }
    return g_folder;
}

bool GetDataFolder(size_t size, char* buffer) {
    if (buffer == nullptr || size == 0) return false;
    const std::string& folder = GetDataFolder();
    // The terminator needs a byte too: a path of 255 characters is refused by a 255-byte buffer
    // and fits one of 256.
    if (folder.size() >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

void ResetDataFolderForTesting() {
    std::lock_guard lock(g_mutex);
    g_known = false;
    g_folder.clear();
}

}  // namespace bm
