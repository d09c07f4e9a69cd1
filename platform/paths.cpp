#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/data_folder.h"
#include "platform/strings.h"

namespace bm {
namespace {

namespace fs = std::filesystem;

struct DirEntry {
    std::string name;
    std::string folded;
};

struct PathCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<DirEntry>> listings;
    std::vector<std::string> roots;
};

PathCache& Cache() {
    static PathCache cache;
    return cache;
}

std::vector<DirEntry> ListDirectory(const std::string& dir) {
    std::vector<DirEntry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        entries.push_back({name, ToLowerAscii(name)});
    }
    // A stable order, so that two names differing only in case always
    // resolve the same way.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::string> SplitComponents(const std::string& normalized) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= normalized.size()) {
        size_t end = normalized.find('/', start);
        if (end == std::string::npos) end = normalized.size();
        if (end > start) parts.emplace_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string CurrentFolder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? std::string() : cwd.string();
}

bool IsBelow(const std::string& path, const std::string& root) {
    if (root.empty()) return false;
    std::string r = root;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    if (r == "/") return true;
    if (path.size() < r.size()) return false;
    // Roots are compared without regard to case, like the components below them.
    if (!EqualsNoCase(std::string_view(path).substr(0, r.size()), r)) return false;
    return path.size() == r.size() || path[r.size()] == '/';
}

// Finds the on-disk name of one component in dir; refreshes the listing once
// when the name is not in the cached one.
std::optional<std::string> MatchComponent(const std::string& dir, const std::string& component) {
    PathCache& cache = Cache();
    const std::string folded = ToLowerAscii(component);
    std::lock_guard lock(cache.mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = cache.listings.find(dir);
        if (it == cache.listings.end() || attempt == 1) {
            it = cache.listings.insert_or_assign(dir, ListDirectory(dir)).first;
        }
        const DirEntry* folded_match = nullptr;
        for (const DirEntry& e : it->second) {
            if (e.name == component) return e.name;
            if (folded_match == nullptr && e.folded == folded) folded_match = &e;
        }
        if (folded_match != nullptr) return folded_match->name;
    }
    return std::nullopt;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The rules of IsAllowedGamePath on a normalised path.
bool IsAllowedNormalized(const std::string& normalized) {
    for (const std::string& part : SplitComponents(normalized)) {
        if (part == "..") return false;
    }
    // A drive letter ("C:") has no meaning here and is refused too.
    if (normalized.size() >= 2 && normalized[1] == ':') return false;
    if (normalized.empty() || normalized[0] != '/') return true;

    if (IsBelow(normalized, GetDataFolder())) return true;
    if (IsBelow(normalized, CurrentFolder())) return true;
    PathCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    for (const std::string& root : cache.roots) {
        if (IsBelow(normalized, root)) return true;
    }
    return false;
}

std::optional<std::string> Resolve(std::string_view path, bool mustExist) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string normalized = NormalizeGamePath(path);
    if (normalized.empty() || !IsAllowedNormalized(normalized)) return std::nullopt;
    // Fast path: the path exists exactly as written.
    if (PathExists(normalized)) return normalized;

    const bool absolute = normalized[0] == '/';
    std::vector<std::string> parts = SplitComponents(normalized);
    if (parts.empty()) return absolute ? std::optional<std::string>("/") : std::nullopt;
    std::string current = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::optional<std::string> match = MatchComponent(current, parts[i]);
        if (!match) {
            if (last && !mustExist) return Join(current, parts[i]);
            return std::nullopt;
        }
        current = Join(current, *match);
    }
    return current;
}

}  // namespace

std::string NormalizeGamePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if (absolute) out.push_back('/');
    std::string component;
    auto flush = [&]() {
        if (component.empty() || component == ".") {
            component.clear();
            return;
        }
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out += component;
        component.clear();
    };
    for (char c : path) {
        if (c == '\\' || c == '/') {
            flush();
        } else {
            component.push_back(c);
        }
    }
    flush();
    return out;
}

bool IsAllowedGamePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    return IsAllowedNormalized(NormalizeGamePath(path));
}

std::optional<std::string> ResolveExistingPath(std::string_view path) {
    return Resolve(path, true);
}

std::optional<std::string> ResolveCreatePath(std::string_view path) {
    return Resolve(path, false);
}

void AllowPathRoot(std::string_view nativeFolder) {
    PathCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.roots.emplace_back(NormalizeGamePath(nativeFolder));
}

void InvalidatePathCache() {
    PathCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.listings.clear();
}

}  // namespace bm
