/*
 * Lists and reads asset files from a folder or a zip archive behind one interface, and derives
 * asset names and extensions from paths. Both sources filter with UnderPrefix and sort their
 * lists, so the same files come out in the same order from either. Paths returned by List are the
 * ones to pass to Read, which answers nullopt on failure. The zip source keeps one archive handle
 * from Open until its destructor.
 */
#include "engine/assets/AssetSource.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace engine {

namespace {
std::string FileName(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The prefix matches whole folder names: "ui" becomes "ui/", so "ui/a.png" passes and
// "uikit/a.png" does not. Leading slashes are dropped because listed paths have none, which makes
// "/" match everything.
bool UnderPrefix(const std::string& path, const std::string& prefix) {
    if (prefix.empty()) return true;
    std::string p = prefix;
    while (!p.empty() && p.front() == '/') p.erase(p.begin());
    if (!p.empty() && p.back() != '/') {
        if (path == p) return true;  // a single file
        p += '/';
    }
    return path.compare(0, p.size(), p) == 0;
}
}  // namespace

std::string AssetStem(const std::string& path) {
    std::string name = FileName(path);
    // A name that begins with a dot, such as ".png", has an empty stem, and LoadAsset skips it.
    auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string AssetExtension(const std::string& path) {
    std::string name = FileName(path);
    auto dot = name.find('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    // std::tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

FolderSource::FolderSource(std::string root) : root_(std::move(root)) {}

std::vector<std::string> FolderSource::List(const std::string& prefix) const {
    std::vector<std::string> out;
    std::error_code ec;
    fs::path base(root_);
    if (!fs::is_directory(base, ec)) return out;
    // The error_code forms keep the walk from throwing: a missing root gives an empty list, and a
    // failed step ends the walk with what was found so far.
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // generic_string uses '/' on Windows too, as prefixes and the atlas lookup expect.
        std::string rel = fs::relative(it->path(), base, ec).generic_string();
        if (ec) continue;
        if (UnderPrefix(rel, prefix)) out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::vector<uint8_t>> FolderSource::Read(const std::string& path) const {
    // Assets never come from outside the root.
    fs::path rel(path);
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    std::ifstream in(fs::path(root_) / rel, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty vector, which differs from the nullopt of a file that cannot be
    // opened.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::unique_ptr<ZipSource> ZipSource::Open(const std::string& file, std::string* error) {
    int code = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!z) {
        if (error) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, code);
            *error = zip_error_strerror(&ze);
            zip_error_fini(&ze);
        }
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it. From here the ZipSource
    // owns z.
    return std::unique_ptr<ZipSource>(new ZipSource(file, z));
}

ZipSource::~ZipSource() {
    // Discard closes the archive without writing anything back, which suits a read-only handle.
    if (zip_) zip_discard(static_cast<zip_t*>(zip_));
}

std::vector<std::string> ZipSource::List(const std::string& prefix) const {
    std::vector<std::string> out;
    auto* z = static_cast<zip_t*>(zip_);
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        std::string s(name);
        if (s.empty() || s.back() == '/') continue;  // folder entries
        if (UnderPrefix(s, prefix)) out.push_back(s);
    }
    // Archive order depends on how the zip was packed; sorting makes it path order.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::vector<uint8_t>> ZipSource::Read(const std::string& path) const {
    auto* z = static_cast<zip_t*>(zip_);
    zip_stat_t st;
    zip_stat_init(&st);
    // The buffer is sized from st.size, so an entry whose size libzip does not report as valid is
    // refused.
    if (zip_stat(z, path.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    zip_file_t* f = zip_fopen(z, path.c_str(), 0);
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.size));
    zip_int64_t got = bytes.empty() ? 0 : zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    // A negative count is a read error and a smaller one a truncated entry; neither returns
    // partial bytes. An empty entry has got and size both 0 and passes.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::nullopt;
    return bytes;
}

}  // namespace engine
