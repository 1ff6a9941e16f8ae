// street-nodefmt: keeps every *.node.json in the one layout of NodeFormat.h.
//   street-nodefmt [--check] <file or folder>...
// Rewrites files in place (through a temporary file, so a failure never leaves half a file);
// --check only lists the files that differ and exits with 1 when there are any.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "tools/nodefmt/NodeFormat.h"

namespace fs = std::filesystem;

namespace {

// The name must be longer than the suffix: a file called just ".node.json" is not taken, and the
// subtraction cannot wrap round.
bool IsNodeJson(const fs::path& p) {
    const std::string name = p.filename().string();
    const std::string ext = ".node.json";
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

// Read as binary, so the comparison with the formatted text sees the real line endings. out is
// left alone when the file cannot be opened.
bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// The temporary file stands beside the target, so the rename stays within one file system and
// replaces the file in one step. Its name does not end in .node.json, so a later run over the
// folder passes over one left behind.
bool WriteFile(const fs::path& p, const std::string& text) {
    fs::path tmp = p;
    tmp += ".fmt-tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        // The flush brings out write errors, such as a full disk, while the target is still
        // untouched.
        if (!(out << text) || !out.flush()) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

}  // namespace

// All arguments are looked at before the first file is opened, so a mistyped path ends with 2 and
// nothing rewritten. For the same reason --check may stand anywhere among the paths.
int main(int argc, char** argv) {
    bool check = false;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--check") {
            check = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::cout << "usage: street-nodefmt [--check] <file or folder>...\n";
            return 0;
        }
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            for (const auto& e : fs::recursive_directory_iterator(arg, ec))
                if (e.is_regular_file() && IsNodeJson(e.path())) files.push_back(e.path());
        } else if (fs::is_regular_file(arg, ec)) {
            // A file named outright is taken whatever its name; the suffix only picks files inside
            // folders.
            files.emplace_back(arg);
        } else {
            std::cerr << arg << ": no such file or folder\n";
            return 2;
        }
    }
    if (files.empty()) {
        std::cerr << "usage: street-nodefmt [--check] <file or folder>...\n";
        return 2;
    }
    // Folders are walked in no fixed order; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    int differ = 0, broken = 0;
    for (const auto& f : files) {
        std::string text, error;
        if (!ReadFile(f, text)) {
            std::cerr << f.string() << ": cannot be read\n";
            // A file that fails is counted and the rest are still handled.
            ++broken;
            continue;
        }
        auto formatted = nodefmt::Format(text, &error);
        if (!formatted) {
            std::cerr << f.string() << ": " << error << "\n";
            ++broken;
            continue;
        }
        // A file already in the layout is not written again, so its modification time stays.
        if (*formatted == text) continue;
        ++differ;
        if (check) {
            std::cout << f.string() << ": not formatted (run street-nodefmt on it)\n";
        } else if (!WriteFile(f, *formatted)) {
            std::cerr << f.string() << ": cannot be written\n";
            ++broken;
        }
    }
    // Errors outrank differences: with --check, one broken and one unformatted file give 2, not 1.
    // Without --check, files that were rewritten count as success.
    if (broken) return 2;
    return check && differ ? 1 : 0;
}
