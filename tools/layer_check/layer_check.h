#pragma once
// The folder rule of the source tree: the layer table (tools/layers.txt) and
// a check of the #include lines and the declared library dependencies
// against it. Used by the layer_check program, which CI runs as a test.

#include <filesystem>
#include <string>
#include <vector>

namespace bm::layers {

enum class LayerKind { Plain, Backend, Entry };

struct Layer {
    std::string path;  // folder relative to the source root, "/"-separated
    LayerKind kind = LayerKind::Plain;
};

// Who may include a device or media header with angle brackets: the headers
// (a name, or a prefix followed by "*") and the places that may include them
// (a library's folder, for the files of that library, or a single file).
struct HeaderRule {
    std::vector<std::string> headers;
    std::vector<std::string> places;
    int line = 0;  // in the table
};

struct LayerTable {
    std::vector<Layer> layers;  // lowest first
    std::vector<HeaderRule> headerRules;
    // The folders whose per-frame code takes the frame's records as
    // arguments: a "frame-arguments" line names them. Their files may call no
    // Current...() accessor of a global record and may not use CurrentView.
    std::vector<std::string> frameArgumentFolders;
    // The most library files that may include a header: an
    // "include-ceiling <header> <count>" line. A header that everything
    // includes couples everything; the ceiling keeps its includers from
    // growing back once they have been cut.
    struct IncludeCeiling {
        std::string header;  // as the #include line names it
        int limit = 0;
        int line = 0;  // in the table
    };
    std::vector<IncludeCeiling> includeCeilings;

    // Index of the layer a folder (relative, "/"-separated) belongs to: the
    // longest listed path that is the folder itself or one of its parents;
    // -1 when none is.
    int Find(const std::string& folder) const;
};

// Reads the table: one folder per line, optionally followed by "backend" or
// "entry"; or a header rule: one or more headers in angle brackets, then the
// places that may include them; or "frame-arguments" and listed folders; or "include-ceiling", a
// project header and the most files that may include it. "#" starts a comment. Errors
// (unknown words, a folder listed twice, a sub-folder listed apart from its top-level folder's band, a rule
// without places or with a place that is neither a listed folder nor a file name) are appended to errors.
LayerTable ParseLayerTable(const std::string& text, std::vector<std::string>& errors);

// The libraries as the build declares them: a library's folder and the
// folders of the libraries it links, and whether it links SDL or OpenGL
// itself. One line per library in the generated file:
//     <folder>: [<folder> ...] [!device]
struct DeclaredLibrary {
    std::string folder;
    std::vector<std::string> deps;
    bool linksDeviceApi = false;
};
std::vector<DeclaredLibrary> ParseDeclaredLibraries(const std::string& text,
                                                    std::vector<std::string>& errors);

// Whether a header included with angle brackets is one of the C++ or C
// standard library, POSIX or the Linux system (free to every file).
bool IsStandardOrSystemHeader(const std::string& name);

// The global frame records a line of code reaches: each call of an accessor
// named Current followed by a capital (CurrentRaceState() ...) and each use of
// CurrentView, by name; what follows "//" is a comment and not read.
std::vector<std::string> FrameGlobalReads(const std::string& line);

// Checks every .h, .c and .cpp file below the top-level folders of root
// (all but tests, bench, tools, cmake, docs, hidden folders and build*):
//  - each file lies in a listed folder (or below one);
//  - each "#include" of a project header (quoted, or in angle brackets)
//    names a listed folder that is the file's own layer or one listed above
//    it;
//  - a backend is included only from its own layer or the entry layer;
//  - no library file includes tests/, bench/ or tools/;
//  - any other header in angle brackets is a standard or system header, or
//    one that a header rule names and the file is a place of that rule;
//  - every file a header rule names exists;
//  - no file of a frame-arguments folder calls a Current...() accessor or
//    uses CurrentView outside a comment (FrameGlobalReads);
//  - no header with an include ceiling is included by more library files
//    than its ceiling allows (one message per header, naming the count).
// With libraries given, also:
//  - every library's declared dependencies are listed above it;
//  - the layers a library's files include are among its dependencies,
//    directly or through them;
//  - only backends link SDL or OpenGL.
// Returns one message per violation ("file:line: ..."), sorted.
std::vector<std::string> CheckTree(const std::filesystem::path& root, const LayerTable& table,
                                   const std::vector<DeclaredLibrary>* libraries);

}  // namespace bm::layers
