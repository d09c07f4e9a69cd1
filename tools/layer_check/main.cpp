// layer_check --root <source root> [--table <layers.txt>] [--libraries <file>]
// Prints every include or library dependency against the folder rule and
// exits with 1 when there is any (2 for a usage or file error).

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/layer_check/layer_check.h"

namespace {

// Binary mode hands the bytes to the parsers unchanged. On a file that does not open, text keeps
// its old value and the caller prints the path.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    std::string table;
    std::string libraries;
    // Arguments are taken as pairs of option and value, so the condition i + 1 < argc guarantees
    // that argv[i + 1] exists in each branch.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--root") {
            root = argv[i + 1];
        } else if (option == "--table") {
            table = argv[i + 1];
        } else if (option == "--libraries") {
            libraries = argv[i + 1];
        } else {
            std::fprintf(stderr, "layer_check: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (root.empty()) {
        std::fprintf(stderr, "usage: layer_check --root DIR [--table FILE] [--libraries FILE]\n");
        return 2;
    }
    // The default table lies below the root, so it can be worked out only after the root is known
    // to be given.
    if (table.empty()) table = root + "/tools/layers.txt";

    std::vector<std::string> errors;
    std::string text;
    if (!ReadFile(table, text)) {
        std::fprintf(stderr, "layer_check: cannot read %s\n", table.c_str());
        return 2;
    }
    // The parsers and the tree check share one error list: a line the parser reports is printed
    // with the violations, is counted with them and gives exit status 1.
    const bm::layers::LayerTable layers = bm::layers::ParseLayerTable(text, errors);
    std::vector<bm::layers::DeclaredLibrary> declared;
    if (!libraries.empty()) {
        if (!ReadFile(libraries, text)) {
            std::fprintf(stderr, "layer_check: cannot read %s\n", libraries.c_str());
            return 2;
        }
        declared = bm::layers::ParseDeclaredLibraries(text, errors);
    }
    // A null pointer, not an empty list, stands for a run without --libraries, so a library file
    // that declares nothing stays distinct from no file.
    for (const std::string& e :
         bm::layers::CheckTree(root, layers, libraries.empty() ? nullptr : &declared)) {
        errors.push_back(e);
    }
    for (const std::string& e : errors)
        std::printf("%s\n", e.c_str());
    if (!errors.empty()) {
        std::printf("layer_check: %zu violation(s) of the folder rule (tools/layers.txt)\n", errors.size());
        return 1;
    }
    return 0;
}
