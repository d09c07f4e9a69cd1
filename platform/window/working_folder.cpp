/*
 * Picks the working folder and moves the process there. ChooseWorkingFolder passes the current and
 * the executable's folder to SelectWorkingFolder, which decides without changing anything, and
 * calls chdir only when the result differs. The filesystem lookups take an error_code, so a failed
 * one yields false or an empty path, not an exception.
 */
#include "platform/window/working_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/log.h"
#include "platform/strings.h"

namespace bm {

bool HoldsGameData(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!EqualsNoCase(it->path().filename().string(), "stdstuff")) continue;
        std::error_code typeError;
        // A plain file of that name does not end the search, since names differing only in case
        // can stand side by side.
        if (fs::is_directory(it->path(), typeError)) return true;  // follows links
    }
    return false;
}

std::string ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

std::string SelectWorkingFolder(const std::string& current, const std::string& executableFolder) {
    // The executable's folder is not tested for the data; it is the fallback either way.
    if (HoldsGameData(current) || executableFolder.empty()) return current;
    return executableFolder;
}

std::string ChooseWorkingFolder() {
    std::error_code ec;
    const std::string current = std::filesystem::current_path(ec).string();
    const std::string chosen = SelectWorkingFolder(current, ExecutableFolder());
    if (chosen != current && ::chdir(chosen.c_str()) != 0) {
        LogLine("WorkingFolder: cannot change to %s\n", chosen.c_str());
        return current;
    }
    return chosen;
}

}  // namespace bm
