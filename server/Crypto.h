// Secrets, session tokens and password hashing (libsodium).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace server {

// Reads the shared secret, creating it (mode 0600) when the file does not exist yet. Several
// instances may start at once: the file appears atomically, so all of them read one secret.
std::string loadOrCreateSecret(const std::string& path);

// Keys derived from the shared secret, one per use.
struct Keys {
    std::string token;  // signs session tokens
    std::string code;   // keys the stored hashes of SMS codes
    explicit Keys(const std::string& secret);
};

std::string hmacHex(const std::string& key, const std::string& message);
std::string sha256Hex(const std::string& data);
// The app's password digest: MD5 of the UTF-8 bytes as 32 upper-case hex digits.
std::string md5UpperHex(const std::string& text);
bool equalConstantTime(const std::string& a, const std::string& b);
std::string randomDigits(int count);
std::string randomUrlToken(size_t bytes);
std::string randomHex(size_t bytes);

struct TokenClaims {
    std::int64_t accountId = 0;
    std::int64_t generation = 0;
    std::int64_t expiresAt = 0;  // unix seconds
};

std::string issueToken(const Keys& keys, const TokenClaims& claims);
// Checks signature and expiry only; the caller checks the generation against the account.
std::optional<TokenClaims> verifyToken(const Keys& keys, const std::string& token,
                                       std::int64_t nowSeconds);

// argon2id over the client's password digest. Hashes are memory-hungry, so only a few run at
// once; the rest queue.
class PasswordHasher {
public:
    PasswordHasher(unsigned long long opsLimit, size_t memLimitBytes, int parallel = 4);
    std::string hash(const std::string& password);
    bool verify(const std::string& stored, const std::string& password);
    // Spends the same time as a real check, for logins without a stored hash.
    void verifyDummy(const std::string& password);

private:
    void enter();
    void leave();
    unsigned long long ops_;
    size_t mem_;
    int slots_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string dummy_;
};

}  // namespace server
