#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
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

// A folder's names as listed, with the folder's modification time then and
// the time of the listing.
struct Listing {
    std::vector<DirEntry> entries;
    timespec modified{};
    timespec listedAt{};
    bool statted = false;
};

struct PathCache {
    std::mutex mutex;
    std::unordered_map<std::string, Listing> listings;
    std::vector<std::string> roots;
};

PathCache& Cache() {
    static PathCache cache;
    return cache;
}

bool FolderModified(const std::string& dir, timespec* modified) {
    struct stat st;
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
    *modified = st.st_mtim;
    return true;
}

std::vector<DirEntry> ListEntries(const std::string& dir) {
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

Listing ListDirectory(const std::string& dir) {
    Listing listing;
    // The time is taken before the listing, so that a change made while it
    // runs counts as newer than it.
    listing.statted = FolderModified(dir, &listing.modified);
    clock_gettime(CLOCK_REALTIME, &listing.listedAt);
    listing.entries = ListEntries(dir);
    return listing;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a name missing from the listing is missing from the folder: its
// modification time has not changed since the listing, and the listing was
// taken well after that time (a file system keeps times in coarse ticks, so
// a change within the same tick as the listing would not show).
bool ListingStillHolds(const std::string& dir, const Listing& listing) {
    constexpr time_t kSettledSeconds = 2;
    timespec now{};
    if (!listing.statted || !FolderModified(dir, &now) || !SameTime(now, listing.modified)) return false;
    return listing.listedAt.tv_sec - listing.modified.tv_sec >= kSettledSeconds;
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

// Finds the on-disk name of one component in dir; when the name is not in
// the cached listing, lists the folder again unless it has not changed
// since (a name looked for again and again, such as the optional files of
// a scenario load, then costs no new listing).
std::optional<std::string> MatchComponent(const std::string& dir, const std::string& component) {
    PathCache& cache = Cache();
    const std::string folded = ToLowerAscii(component);
    std::lock_guard lock(cache.mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = cache.listings.find(dir);
        if (it == cache.listings.end()) {
            it = cache.listings.insert_or_assign(dir, ListDirectory(dir)).first;
        } else if (attempt == 1) {
            if (ListingStillHolds(dir, it->second)) return std::nullopt;
            it->second = ListDirectory(dir);
        }
        const DirEntry* foldedMatch = nullptr;
        for (const DirEntry& e : it->second.entries) {
            if (e.name == component) return e.name;
            if (foldedMatch == nullptr && e.folded == folded) foldedMatch = &e;
        }
        if (foldedMatch != nullptr) return foldedMatch->name;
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
