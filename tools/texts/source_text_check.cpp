// source_text_check ROOT FOLDER...
// Fails when a C++ source below the folders (tests and test helpers aside)
// holds a string or character literal with text beyond ASCII: the program's
// interfaces take CP932 bytes, and a literal in the source would reach them
// as UTF-8. Such texts belong in a *_texts.def table.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/texts/text_table.h"

namespace fs = std::filesystem;

namespace {

bool IsCheckedSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".cc" && ext != ".hpp") return false;
    const std::string name = path.filename().string();
    if (name.size() > 9 && name.compare(name.size() - 9, 9, "_test.cpp") == 0) return false;
    for (const fs::path& part : path) {
        if (part == "testing") return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: source_text_check ROOT FOLDER...\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        const fs::path folder = root / argv[i];
        if (!fs::is_directory(folder)) continue;
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            const fs::path relative = fs::relative(item.path(), root);
            if (item.is_regular_file() && IsCheckedSource(relative)) files.push_back(relative);
        }
    }
    std::sort(files.begin(), files.end());
    int found = 0;
    for (const fs::path& file : files) {
        std::ifstream in(root / file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        for (const texts_tool::Problem& p : texts_tool::FindTextInLiterals(content.str())) {
            std::cerr << file.string() << ":" << p.line << ": error: " << p.message << "\n";
            ++found;
        }
    }
    std::cout << files.size() << " sources checked, " << found << " literal(s) with text\n";
    return found == 0 ? 0 : 1;
}
