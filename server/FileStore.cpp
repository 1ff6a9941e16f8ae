/*
 * Keeps named blobs of bytes behind one interface, either as files in a folder or as base64 text
 * in the files table. The two factories at the end pick the place, and callers see only put, get
 * and remove. In both stores a name that is not there reads as an empty optional, while a failed
 * put throws. The database store holds only a reference, so the Database must outlive it.
 */
#include "server/FileStore.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace server {
namespace {

class FolderStore final : public FileStore {
public:
    explicit FolderStore(std::string dir) : dir_(std::move(dir)) {}

    void put(const std::string& name, const std::string& bytes) override {
        // Written aside and renamed, so a reader never sees half a file.
        std::string tmp = dir_ + "/" + name + ".part";
        // The .part file lies in the same folder because a rename cannot cross file systems.
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot create " + tmp);
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first in the condition so that the file is closed even after a short write;
        // it also flushes the buffer, so a full disk may show only here.
        ok = std::fclose(f) == 0 && ok;
        if (!ok || std::rename(tmp.c_str(), (dir_ + "/" + name).c_str()) != 0) {
            std::remove(tmp.c_str());
            throw std::runtime_error("cannot write " + tmp);
        }
    }

    std::optional<std::string> get(const std::string& name) override {
        std::FILE* f = std::fopen((dir_ + "/" + name).c_str(), "rb");
        if (!f) return std::nullopt;
        std::string bytes;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
        return bytes;
    }

    void remove(const std::string& name) override { std::remove((dir_ + "/" + name).c_str()); }

private:
    std::string dir_;
};

// Bytes are kept as base64 text: every value crosses the storage interface as text.
class DatabaseStore final : public FileStore {
public:
    explicit DatabaseStore(Database& db) : db_(db) {}

    void put(const std::string& name, const std::string& bytes) override {
        const int variant = sodium_base64_VARIANT_ORIGINAL;
        std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
        sodium_bin2base64(text.data(), text.size(),
                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          variant);
        // The macro's length counts a closing zero byte: 5 bytes give 9, and 8 characters are
        // stored.
        text.resize(text.size() - 1);
        std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        db_.transact(true, [&](Connection& c) {
            c.query("INSERT INTO files (name, content, created_at) VALUES ($1, $2, $3)",
                    {name, text, static_cast<long long>(now)});
        });
    }

    std::optional<std::string> get(const std::string& name) override {
        Rows r = db_.read([&](Connection& c) {
            return c.query("SELECT content FROM files WHERE name = $1", {name});
        });
        if (r.empty()) return std::nullopt;
        const std::string& text = r[0].text(0);
        // Room for the longest possible result, rounded up: 8 characters get 9 bytes, and the
        // resize below cuts them to the 5 decoded.
        std::string bytes(text.size() / 4 * 3 + 3, '\0');
        size_t len = 0;
        // With no ignored characters and no end pointer, any stray character fails the whole
        // decoding, and the damaged content then reads like a missing file.
        if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                              text.data(), text.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0)
            return std::nullopt;
        bytes.resize(len);
        return bytes;
    }

    void remove(const std::string& name) override {
        db_.transact(true,
                     [&](Connection& c) { c.query("DELETE FROM files WHERE name = $1", {name}); });
    }

private:
    Database& db_;
};

}  // namespace

std::unique_ptr<FileStore> makeFolderStore(const std::string& dir) {
    return std::make_unique<FolderStore>(dir);
}

std::unique_ptr<FileStore> makeDatabaseStore(Database& db) {
    return std::make_unique<DatabaseStore>(db);
}

}  // namespace server
