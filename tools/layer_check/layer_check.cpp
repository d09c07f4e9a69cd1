/*
 * Checks a source tree against a table of folders listed from the lowest layer to the highest,
 * where a position in the list is the layer's rank. The table text is parsed first, then the tree
 * check reads each library file line by line, maps the file and the headers it includes to ranks
 * and compares the two numbers. Includes that pass are kept per layer and later compared with what
 * the build says each library links. Problems never stop the work: each becomes a message in a
 * list and the offending line or entry is skipped, so one run shows as many as possible.
 */
#include "tools/layer_check/layer_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace bm::layers {
namespace {

namespace fs = std::filesystem;

// Cuts at the first '#', even in the middle of a word; a line that is all comment becomes empty
// and the parser then skips it.
std::string StripComment(const std::string& line) {
    const size_t hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
}

// Splits on runs of white space, so indentation, tabs and a carriage return at the end of a line
// leave no trace in the words. A blank line gives an empty list.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "core/math/vec.h" gives "core/math". A path without a slash gives an empty string, which
// LayerTable::Find matches to no parsed layer, as the parser never stores an empty path.
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The extension is compared exactly, so case matters; files with other extensions are neither
// placed in a layer nor read.
bool IsSourceFile(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c";
}

// The header an #include line names and whether it is in angle brackets;
// an empty name for any other line.
struct Include {
    std::string name;
    bool angle = false;
};

// Works on a single line without a preprocessor, so includes inside an inactive #if branch count
// too. Blanks are allowed around the '#' and before the name: '  #  include "core/a.h"  // x'
// gives core/a.h with angle false.
Include ParseInclude(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
    // Only blanks may stand between the word and the opening mark, which also turns away longer
    // directives that merely begin with "include".
    const size_t open = line.find_first_not_of(" \t", i + 7);
    if (open == std::string::npos || (line[open] != '"' && line[open] != '<')) return {};
    const bool angle = line[open] == '<';
    // The closing mark must be of the same sort as the opening one; without it the line counts as
    // no include.
    const size_t close = line.find(angle ? '>' : '"', open + 1);
    if (close == std::string::npos) return {};
    return {line.substr(open + 1, close - open - 1), angle};
}

// Whether a place of a header rule names a file (its last part has an
// extension) rather than a folder.
bool IsFilePlace(const std::string& place) {
    // Only the part after the last slash is searched, so a dot in a parent folder's name does not
    // make a folder look like a file.
    const size_t slash = place.rfind('/');
    return place.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

bool HeaderMatches(const std::string& pattern, const std::string& name) {
    if (!pattern.empty() && pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return name == pattern;
}

// Lists the places of all given rules in table order for an error message; a place that two rules
// name appears twice.
std::string JoinPlaces(const std::vector<const HeaderRule*>& rules) {
    std::string text;
    for (const HeaderRule* rule : rules) {
        for (const std::string& place : rule->places)
            text += (text.empty() ? "" : ", ") + place;
    }
    return text;
}

// True only for something strictly below the folder: "core/math" is below "core", while "core"
// itself and "corelib" are not. The size test comes first because it also keeps
// path[folder.size()] within the string.
bool StartsWithFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// A header in angle brackets that is no project header: free when it is a
// standard or system header that no rule names; otherwise a rule must name
// it with the file among its places.
void CheckAngleInclude(const LayerTable& table, const std::string& file, int own, const std::string& name,
                       const std::string& where, std::vector<std::string>& errors) {
    // All matching rules are gathered before judging, because their places add up: a file needs to
    // be a place of just one of them, and the message names the places of all.
    std::vector<const HeaderRule*> rules;
    for (const HeaderRule& rule : table.headerRules) {
        if (std::any_of(rule.headers.begin(), rule.headers.end(),
                        [&](const std::string& pattern) { return HeaderMatches(pattern, name); }))
            rules.push_back(&rule);
    }
    // Rules are looked up before the standard list, so a rule that names a standard header
    // restricts that header as well.
    if (rules.empty()) {
        if (!IsStandardOrSystemHeader(name)) {
            errors.push_back(where + "includes <" + name +
                             ">, which is no standard or system header and has no rule in the layer table");
        }
        return;
    }
    for (const HeaderRule* rule : rules) {
        for (const std::string& place : rule->places) {
            // A folder place covers the files whose own layer is exactly that folder. With "gfx"
            // as place, a file in an unlisted "gfx/util" passes, since it belongs to the layer
            // "gfx"; a file in "gfx/gl" does not once that folder is listed itself. The index own
            // must be valid here, which CheckTree ensures by skipping files without a layer.
            if (IsFilePlace(place)
                    ? place == file
                    : table.Find(place) == own && table.layers[static_cast<size_t>(own)].path == place)
                return;
        }
    }
    errors.push_back(where + "includes <" + name + ">, which only " + JoinPlaces(rules) + " may include");
}

}  // namespace

// Scans the whole table, as a parent may be listed before or after its sub-folder. With "core" and
// "core/math" listed, "core/math/simd" belongs to "core/math" and "core/io" to "core". Callers
// that need the folder itself to be listed must also compare the found layer's path.
int LayerTable::Find(const std::string& folder) const {
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string& p = layers[i].path;
        if ((folder == p || StartsWithFolder(folder, p)) && (best < 0 || p.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = p.size();
        }
    }
    return best;
}

// Goes through the text once and tells the kind of a line by its first word; the keywords are
// tested before folders, so no folder can bear their names. A rejected line adds a message and is
// left out of the table, so the result is usable but partial when errors grew.
LayerTable ParseLayerTable(const std::string& text, std::vector<std::string>& errors) {
    LayerTable table;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so that the numbers in messages
        // agree with the text.
        ++number;
        const std::vector<std::string> words = Words(StripComment(line));
        if (words.empty()) continue;
        const std::string where = "layers:" + std::to_string(number) + ": ";
        if (words[0] == "frame-arguments") {
            if (words.size() < 2)
                errors.push_back(where + "expected 'frame-arguments <folder> [<folder> ...]'");
            // Several such lines add up. The names are checked after the loop, because a folder
            // may be listed further down than the line that names it.
            for (size_t w = 1; w < words.size(); ++w)
                table.frameArgumentFolders.push_back(words[w]);
            continue;
        }
        if (words[0] == "include-ceiling") {
            LayerTable::IncludeCeiling ceiling;
            ceiling.line = number;
            char* end = nullptr;
            // With the wrong number of words strtol is not called and end stays null, which the
            // next test relies on before it reads *end.
            const long limit = words.size() == 3 ? std::strtol(words[2].c_str(), &end, 10) : -1;
            // The whole word must be a number: "12x" stops at the 'x' and is refused. Zero is
            // allowed and means that no library file may include the header. The upper bound keeps
            // the value within int for the cast below.
            if (words.size() != 3 || end == nullptr || *end != '\0' || limit < 0 || limit > 1000000) {
                errors.push_back(where + "expected 'include-ceiling <header> <count>'");
                continue;
            }
            ceiling.header = words[1];
            ceiling.limit = static_cast<int>(limit);
            table.includeCeilings.push_back(ceiling);
            continue;
        }
        if (words[0][0] == '<') {
            HeaderRule rule;
            rule.line = number;
            bool ok = true;
            for (const std::string& word : words) {
                const bool header = word.size() > 2 && word.front() == '<' && word.back() == '>';
                // Headers must all come before the first place; a header after a place, an empty
                // "<>" or a word with only the opening bracket spoils the whole line.
                if (header && rule.places.empty()) {
                    rule.headers.push_back(word.substr(1, word.size() - 2));
                } else if (!header && word[0] != '<') {
                    rule.places.push_back(word);
                } else {
                    ok = false;
                }
            }
            // A rule without headers cannot get here, since the line's first word begins with '<'
            // and is either taken as a header or clears ok.
            if (!ok || rule.places.empty()) {
                errors.push_back(where + "expected '<header> [<header> ...] <place> [<place> ...]'");
                continue;
            }
            table.headerRules.push_back(rule);
            continue;
        }
        Layer layer{words[0], LayerKind::Plain};
        if (words.size() > 2 || (words.size() == 2 && words[1] != "backend" && words[1] != "entry")) {
            errors.push_back(where + "expected '<folder> [backend|entry]'");
            continue;
        }
        // The test above let through only "backend" and "entry", so whatever is not the first must
        // be the second.
        if (words.size() == 2) layer.kind = words[1] == "backend" ? LayerKind::Backend : LayerKind::Entry;
        const bool listed = std::any_of(table.layers.begin(), table.layers.end(),
                                        [&](const Layer& l) { return l.path == layer.path; });
        if (listed) {
            errors.push_back(where + "'" + layer.path + "' is listed twice");
            continue;
        }
        // Each top-level folder is one band of the table: its sub-folders
        // follow it directly, so that the folders read in layer order.
        const std::string top = layer.path.substr(0, layer.path.find('/'));
        // The comparison is with the last folder accepted. After "core", "core/math", "game", a
        // further "core/io" is refused: "core" has been seen, but the band now open is "game".
        if (!table.layers.empty()) {
            const std::string& previous = table.layers.back().path;
            const std::string previousTop = previous.substr(0, previous.find('/'));
            const bool seen = std::any_of(table.layers.begin(), table.layers.end(), [&](const Layer& l) {
                return l.path.substr(0, l.path.find('/')) == top;
            });
            if (seen && previousTop != top) {
                errors.push_back(where + "'" + layer.path + "' belongs to the top-level folder '" + top +
                                 "' listed further up; a top-level folder holds one band");
                continue;
            }
        }
        table.layers.push_back(layer);
    }
    // An exact match is needed here, not a listed parent. The message carries no line number
    // because only the folder names were kept.
    for (const std::string& folder : table.frameArgumentFolders) {
        const bool listed = std::any_of(table.layers.begin(), table.layers.end(),
                                        [&](const Layer& l) { return l.path == folder; });
        if (!listed) errors.push_back("layers: frame-arguments: '" + folder + "' is not a listed folder");
    }
    // A folder place must be a library; file places are checked against the
    // tree.
    for (const HeaderRule& rule : table.headerRules) {
        for (const std::string& place : rule.places) {
            const bool listed = std::any_of(table.layers.begin(), table.layers.end(),
                                            [&](const Layer& l) { return l.path == place; });
            // A place with a dot in its last part passes here as a file; CheckTree later looks for
            // it on disk.
            if (!IsFilePlace(place) && !listed) {
                errors.push_back("layers:" + std::to_string(rule.line) + ": '" + place +
                                 "' is neither a listed folder nor a file");
            }
        }
    }
    return table;
}

// A text search, not a parser: each line is judged alone, and an accessor used twice on a line is
// returned twice.
std::vector<std::string> FrameGlobalReads(const std::string& line) {
    std::vector<std::string> reads;
    const std::string code = line.substr(0, line.find("//"));
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    const auto isWordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    // Resuming one character further on is enough, as a second "Current" inside the same word is
    // turned away by the character before it. A namespace prefix is no obstacle:
    // "sim::CurrentRaceState()" is found, "car.CurrentGear()" is not.
    for (size_t at = code.find("Current"); at != std::string::npos; at = code.find("Current", at + 1)) {
        if (at > 0 && (isWordChar(code[at - 1]) || code[at - 1] == '.' || code[at - 1] == '>'))
            continue;  // part of a longer name, or a member
        size_t end = at + 7;
        while (end < code.size() && isWordChar(code[end]))
            ++end;
        const std::string name = code.substr(at, end - at);
        // Counts without a call, unlike the accessors below; a longer name such as
        // "CurrentViewport" goes on to the general test.
        if (name == "CurrentView") {
            reads.push_back(name);
            continue;
        }
        // The 7 is the length of "Current". The bare word and names such as "Currently", with a
        // small letter at index 7, are dropped.
        if (name.size() <= 7 || !std::isupper(static_cast<unsigned char>(name[7]))) continue;
        size_t next = end;
        while (next < code.size() && (code[next] == ' ' || code[next] == '\t'))
            ++next;
        // A name without a parenthesis after it on the same line is no call and is not reported.
        if (next < code.size() && code[next] == '(') reads.push_back(name + "()");
    }
    return reads;
}

// Tries the cheap form test first, then the fixed list, folder prefixes and a suffix. Any name
// with neither dot nor slash passes, whether or not such a header exists.
bool IsStandardOrSystemHeader(const std::string& name) {
    // The C++ standard library: names without an extension or a folder.
    if (name.find('.') == std::string::npos && name.find('/') == std::string::npos) return !name.empty();
    // The C standard library, POSIX and Linux headers, and the compiler's
    // own (intrinsics).
    static const std::set<std::string> kHeaders = {
        "aio.h",       "alloca.h",    "assert.h",   "byteswap.h", "complex.h", "cpio.h",     "cpuid.h",
        "ctype.h",     "dirent.h",    "dlfcn.h",    "elf.h",      "endian.h",  "err.h",      "errno.h",
        "error.h",     "execinfo.h",  "fcntl.h",    "features.h", "fenv.h",    "float.h",    "fnmatch.h",
        "ftw.h",       "getopt.h",    "glob.h",     "grp.h",      "iconv.h",   "ifaddrs.h",  "inttypes.h",
        "iso646.h",    "langinfo.h",  "libgen.h",   "limits.h",   "link.h",    "locale.h",   "malloc.h",
        "math.h",      "memory.h",    "mntent.h",   "monetary.h", "mqueue.h",  "netdb.h",    "nl_types.h",
        "paths.h",     "poll.h",      "pthread.h",  "pty.h",      "pwd.h",     "regex.h",    "sched.h",
        "search.h",    "semaphore.h", "setjmp.h",   "signal.h",   "spawn.h",   "stdalign.h", "stdarg.h",
        "stdatomic.h", "stdbool.h",   "stddef.h",   "stdint.h",   "stdio.h",   "stdlib.h",   "stdnoreturn.h",
        "string.h",    "strings.h",   "syslog.h",   "tar.h",      "termios.h", "tgmath.h",   "threads.h",
        "time.h",      "uchar.h",     "ucontext.h", "ulimit.h",   "unistd.h",  "utime.h",    "utmp.h",
        "utmpx.h",     "wchar.h",     "wctype.h",   "wordexp.h",
    };
    if (kHeaders.count(name)) return true;
    for (const char* folder : {"sys/", "arpa/", "net/", "netinet/", "linux/", "asm/", "bits/"}) {
        if (name.rfind(folder, 0) == 0) return true;
    }
    // Accepts compiler headers by their ending, such as "immintrin.h"; at least one character must
    // stand before the ending.
    return name.size() > 8 && name.compare(name.size() - 8, 8, "intrin.h") == 0;
}

// "gfx: core core/math !device" gives the folder "gfx" with two dependencies and the device flag
// set. Folder names are not checked here; CheckTree compares them with the table.
std::vector<DeclaredLibrary> ParseDeclaredLibraries(const std::string& text,
                                                    std::vector<std::string>& errors) {
    std::vector<DeclaredLibrary> libraries;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (Words(line).empty()) continue;
        if (colon == std::string::npos) {
            errors.push_back("libraries: malformed line '" + line + "'");
            continue;
        }
        DeclaredLibrary library;
        // Taken as it stands, blanks included, so the name must start the line and touch the colon
        // to equal a path of the table.
        library.folder = line.substr(0, colon);
        for (const std::string& word : Words(line.substr(colon + 1))) {
            if (word == "!device") {
                library.linksDeviceApi = true;
            } else {
                library.deps.push_back(word);
            }
        }
        libraries.push_back(library);
    }
    return libraries;
}

// Runs in four steps: collect the top-level folders, read their files, judge the ceilings and file
// places, then compare the includes with the declared links. The last step depends on the includes
// gathered by the second and is left out when libraries is null.
std::vector<std::string> CheckTree(const fs::path& root, const LayerTable& table,
                                   const std::vector<DeclaredLibrary>* libraries) {
    std::vector<std::string> errors;
    const auto& layers = table.layers;

    // The layers each layer's files include, for the dependency check.
    std::map<int, std::set<int>> included;
    // The library files that include each header with a ceiling.
    std::map<std::string, std::set<std::string>> ceilingIncluders;

    // Every top-level folder holds game libraries except these (and hidden
    // folders and build trees); a new folder must join the table.
    static const std::set<std::string> kNotLibraries = {"tests", "bench", "tools", "cmake", "docs"};
    std::set<std::string> tops;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // Files directly in the root are not examined, only folders; any name that begins with
        // "build" counts as a build tree.
        if (!entry.is_directory() || name.empty() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
        if (!kNotLibraries.count(name)) tops.insert(name);
    }

    for (const std::string& top : tops) {
        const fs::path start = root / top;
        if (!fs::is_directory(start)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(start)) {
            if (entry.is_regular_file() && IsSourceFile(entry.path())) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // Made relative to the root with forward slashes, the form the table uses, so the path
            // can be compared as text.
            const std::string relative = fs::relative(file, root).generic_string();
            const int own = table.Find(ParentFolder(relative));
            // Without a rank nothing in the file can be judged, so its lines are not read; past
            // this point own is a valid index.
            if (own < 0) {
                errors.push_back(relative + ": its folder is not in the layer table");
                continue;
            }
            // Covers the files in all sub-folders too, even those listed as layers of their own.
            const bool frameArguments =
                std::any_of(table.frameArgumentFolders.begin(), table.frameArgumentFolders.end(),
                            [&](const std::string& folder) { return StartsWithFolder(relative, folder); });
            std::ifstream in(file);
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                if (frameArguments) {
                    for (const std::string& read : FrameGlobalReads(line)) {
                        errors.push_back(relative + ":" + std::to_string(number) + ": reads " + read +
                                         ": the frame's records arrive here as arguments (frame-arguments)");
                    }
                }
                const Include include = ParseInclude(line);
                const std::string& name = include.name;
                if (name.empty()) continue;
                for (const LayerTable::IncludeCeiling& ceiling : table.includeCeilings) {
                    // Stored as a set of files, so a file that includes the header twice counts
                    // once. This comes before the rules below, so a forbidden include counts
                    // towards the ceiling as well.
                    if (ceiling.header == name) ceilingIncluders[name].insert(relative);
                }
                const std::string where = relative + ":" + std::to_string(number) + ": ";
                const std::string shown = include.angle ? "<" + name + ">" : "\"" + name + "\"";
                const std::string first = name.substr(0, name.find('/'));
                // Separates project headers from outside ones that also have a folder, such as
                // <sys/stat.h>: the folder must belong to the table or be one of the three that
                // libraries may not use.
                const bool project = name.find('/') != std::string::npos &&
                                     (first == "tests" || first == "bench" || first == "tools" ||
                                      table.Find(ParentFolder(name)) >= 0);
                if (include.angle && !project) {
                    CheckAngleInclude(table, relative, own, name, where, errors);
                    continue;
                }
                if (name.find('/') == std::string::npos) continue;  // own folder
                if (first == "tests" || first == "bench" || first == "tools") {
                    errors.push_back(where + "includes " + shown + ": library code may not include " + first +
                                     "/");
                    continue;
                }
                // Only a quoted include can fail here; one in angle brackets with an unknown
                // folder was handled as an outside header above.
                const int target = table.Find(ParentFolder(name));
                if (target < 0) {
                    errors.push_back(where + "includes " + shown +
                                     ", whose folder is not in the layer table");
                    continue;
                }
                // Files of one layer may include each other freely, and this comes before the
                // backend test so that a backend can use its own headers.
                if (target == own) continue;
                const Layer& a = layers[static_cast<size_t>(own)];
                const Layer& b = layers[static_cast<size_t>(target)];
                // The table runs from lowest to highest, so a larger index is a higher layer. This
                // also holds for an entry layer: it must be listed after a backend to include it.
                if (target > own) {
                    errors.push_back(where + "includes " + shown + ": " + a.path + " may not include " +
                                     b.path + ", which is listed after it");
                } else if (b.kind == LayerKind::Backend && a.kind != LayerKind::Entry) {
                    errors.push_back(where + "includes " + shown + ": the backend " + b.path +
                                     " is included only by the program entry, tests, bench and tools");
                } else {
                    // Only permitted includes are recorded, so one already reported does not cause
                    // a second message in the link check.
                    included[own].insert(target);
                }
            }
        }
    }

    for (const LayerTable::IncludeCeiling& ceiling : table.includeCeilings) {
        // A header nobody included gets an empty set here and counts as zero. Exactly as many
        // files as the limit are still allowed.
        const size_t count = ceilingIncluders[ceiling.header].size();
        if (count > static_cast<size_t>(ceiling.limit)) {
            errors.push_back("layers:" + std::to_string(ceiling.line) + ": " + ceiling.header +
                             " is included by " + std::to_string(count) +
                             " files, more than its ceiling of " + std::to_string(ceiling.limit) +
                             " (include-ceiling): hand the steps the part of it they use");
        }
    }

    for (const HeaderRule& rule : table.headerRules) {
        for (const std::string& place : rule.places) {
            // Needs the tree, which the table parser does not have; a renamed or deleted file
            // would otherwise leave a rule that grants nothing.
            if (IsFilePlace(place) && !fs::is_regular_file(root / place)) {
                errors.push_back("layers:" + std::to_string(rule.line) + ": '" + place +
                                 "' is no file of the tree");
            }
        }
    }

    if (libraries != nullptr) {
        std::map<int, std::set<int>> deps;
        for (const DeclaredLibrary& library : *libraries) {
            const int own = table.Find(library.folder);
            // Find also answers with a listed parent, so the paths are compared to make sure that
            // the library's own folder is listed.
            if (own < 0 || layers[static_cast<size_t>(own)].path != library.folder) {
                errors.push_back("library " + library.folder + ": not in the layer table");
                continue;
            }
            if (library.linksDeviceApi && layers[static_cast<size_t>(own)].kind != LayerKind::Backend) {
                errors.push_back("library " + library.folder + ": links SDL or OpenGL but is not a backend");
            }
            for (const std::string& dep : library.deps) {
                const int target = table.Find(dep);
                if (target < 0 || layers[static_cast<size_t>(target)].path != dep) {
                    errors.push_back("library " + library.folder + ": links " + dep +
                                     ", which is not in the layer table");
                } else if (target >= own) {
                    errors.push_back("library " + library.folder + ": links " + dep +
                                     ", which is not listed above it");
                } else {
                    deps[own].insert(target);
                }
            }
        }
        // Transitive closure, lowest first (dependencies always lie below).
        std::map<int, std::set<int>> reach;
        // When layer i is reached, the sets of all lower layers are complete. If 1 links 0 and 2
        // links 1, reach[1] is {0} and reach[2] becomes {1, 0}. Keeping the reference r is fine,
        // as std::map does not move its elements on insertion.
        for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
            std::set<int>& r = reach[i];
            for (int d : deps[i]) {
                r.insert(d);
                r.insert(reach[d].begin(), reach[d].end());
            }
        }
        // An unlisted library adds -1 here, which does no harm because the keys of included are
        // real layer indexes.
        std::set<int> declared;
        for (const DeclaredLibrary& library : *libraries)
            declared.insert(table.Find(library.folder));
        for (const auto& [own, targets] : included) {
            if (!declared.count(own)) continue;  // a folder without a library of its own yet
            for (int target : targets) {
                // An indirect link is enough: with the links 2 to 1 and 1 to 0, layer 2 may
                // include headers of layer 0.
                if (!reach[own].count(target)) {
                    errors.push_back("library " + layers[static_cast<size_t>(own)].path +
                                     ": includes headers of " + layers[static_cast<size_t>(target)].path +
                                     " but does not link it (directly or through its dependencies)");
                }
            }
        }
    }

    std::sort(errors.begin(), errors.end());
    return errors;
}

}  // namespace bm::layers
