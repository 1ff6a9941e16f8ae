/*
 * Reads and replaces whole files and wraps a few path operations, turning system errors into a
 * return value plus optional text. The std::filesystem calls that query or change the disk take an
 * error_code, the form that reports failures instead of throwing. Writing uses POSIX calls
 * directly, because streams offer no way to flush to disk.
 */
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace engine::files {

namespace fs = std::filesystem;

namespace {
// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}
std::string Errno() {
    return std::strerror(errno);
}
}  // namespace

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
    std::error_code ec;
    // Checked first because on Linux a folder can be opened for reading and fails only later, with
    // a less clear message.
    if (fs::is_directory(path, ec)) {
        Fail(error, path + " is a folder");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, "cannot open " + path + ": " + Errno());
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // Only a read error on the input counts. An empty file gives an empty string, not nullopt.
    if (in.bad()) {
        Fail(error, "cannot read " + path);
        return std::nullopt;
    }
    return std::move(ss).str();
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error) {
    fs::path target(path);
    fs::path dir = target.parent_path();
    std::error_code ec;
    // A bare file name has no parent part, so the check is skipped and the current folder is used.
    if (!dir.empty() && !fs::is_directory(dir, ec))
        return Fail(error, "folder " + dir.string() + " does not exist");
    std::random_device rd;
    fs::path tmp = target;
    // Kept in the same folder because rename replaces a file in one step only within one file
    // system.
    tmp += ".tmp" + std::to_string(rd() % 1000000);
    // O_EXCL makes a name clash an error instead of overwriting another writer's file. The result
    // gets mode 0644 less the umask, not the mode of the file it replaces.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, "cannot create " + tmp.string() + ": " + Errno());
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before the cleanup, since close and unlink can change errno.
            std::string why = Errno();
            ::close(fd);
            ::unlink(tmp.c_str());
            return Fail(error, "cannot write " + tmp.string() + ": " + why);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Must come before the rename, or a crash could leave the final name pointing at data that
    // never reached the disk.
    if (::fsync(fd) != 0) {
        std::string why = Errno();
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(error, "cannot flush " + tmp.string() + ": " + why);
    }
    ::close(fd);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        std::string why = Errno();
        ::unlink(tmp.c_str());
        return Fail(error, "cannot replace " + path + ": " + why);
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new content is already in place, so a failure here is not reported.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // With an error_code, a path that cannot be examined counts as not existing.
    return fs::exists(path, ec);
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool RemoveFile(const std::string& path, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return Fail(error, path + " is a folder");
    fs::remove(path, ec);
    if (ec) return Fail(error, "cannot remove " + path + ": " + ec.message());
    return true;
}

bool MakeDirs(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return Fail(error, "cannot make " + path + ": " + ec.message());
    if (!fs::is_directory(path, ec)) return Fail(error, path + " exists and is not a folder");
    return true;
}

// An absolute b replaces a, as with the path operator: "data" and "x" give "data/x", but "data"
// and "/x" give "/x".
std::string Join(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    return (fs::path(a) / fs::path(b)).string();
}

}  // namespace engine::files
