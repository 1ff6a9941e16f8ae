/*
 * Reads and writes whole files, makes unique names and folders, and hashes text. RandomHex
 * supplies the random part of the names that WriteFile and MakeTempDir use, and hex() does the
 * digits for it and for the MD5.
 */
#include "support/Files.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace support {
namespace {

// Writes the high half of each byte first, so 0xAF becomes "af" or "AF", depending on `digits`.
std::string hex(const unsigned char* data, size_t n, const char* digits) {
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary file lies beside the target, so the rename stays within one file system. The
    // random suffix keeps two writers of one path apart.
    const std::string tmp = path + ".tmp-" + RandomHex(4);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered data may fail only when it is flushed, so the flush comes before the check.
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw std::runtime_error("cannot write " + path);
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot write " + path + ": " + ec.message());
    }
}

// Two digits per byte: RandomHex(4) is 8 characters long.
std::string RandomHex(int bytes) {
    std::random_device rd;
    std::string raw;
    for (int i = 0; i < bytes; ++i) raw += static_cast<char>(rd() & 0xff);
    return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), "0123456789abcdef");
}

std::string MakeTempDir(const std::string& prefix) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("TEST_TMPDIR");
    const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    for (;;) {
        fs::path dir = root / (prefix + "-" + std::to_string(::getpid()) + "-" + RandomHex(4));
        fs::create_directories(root);
        // Returns false when the name is already taken, and the loop then tries another; other
        // errors throw.
        if (fs::create_directory(dir)) return dir.string();
    }
}

std::string Md5UpperHex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Sets `n` to 16 for MD5, which makes 32 digits.
    EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
    return hex(md, n, "0123456789ABCDEF");
}

}  // namespace support
