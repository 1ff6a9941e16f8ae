/*
 * Holds the server's cryptography: the shared secret on disk, the keys derived from it, signed
 * session tokens, random values and password hashing. The secret feeds Keys, whose token key signs
 * in issueToken and is checked in verifyToken, with no stored state between the two.
 * PasswordHasher limits how many hashes run at once with a counter under a mutex.
 * loadOrCreateSecret and the PasswordHasher constructor both start libsodium, which has to happen
 * before its other functions are used.
 */
#include "server/Crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace server {
namespace {

// A missing file and an empty one both give an empty string; loadOrCreateSecret tells them apart
// with access().
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string toHex(const unsigned char* p, size_t n) {
    // sodium_bin2hex also writes a terminating NUL, hence the extra byte that is popped
    // afterwards: 32 bytes give 64 characters.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), p, n);
    out.pop_back();
    return out;
}

std::string b64url(const unsigned char* p, size_t n) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_ENCODED_LEN(n, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), p, n, variant);
    // The encoded length counts the NUL, so the text is cut back to its real end; 32 bytes give 43
    // characters.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// The init/update/final form takes a key of any length, where the one-shot call wants exactly 32
// bytes. The result is 32 raw bytes and may contain NULs.
std::string hmacRaw(const std::string& key, const std::string& message) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&st, mac);
    return std::string(reinterpret_cast<char*>(mac), sizeof mac);
}

bool parseInt(const std::string& s, std::int64_t& out) {
    // Eighteen digits stay below the 64-bit maximum of about 9.2e18, so the loop can't overflow.
    // Signs and spaces fail the digit test.
    if (s.empty() || s.size() > 18) return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

// Returns the file's text without trailing line ends or spaces, not decoded bytes. Each round
// reads first and creates only when the path doesn't exist; a file that exists but reads as empty
// is retried for about a second (50 rounds of 20 ms) before giving up.
std::string loadOrCreateSecret(const std::string& path) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string text = readFile(path);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (text.size() >= 32) return text;
        if (!text.empty())
            throw std::runtime_error("secret file " + path +
                                     " is too short (needs 32 characters or more)");
        if (access(path.c_str(), F_OK) != 0) {
            unsigned char raw[32];
            randombytes_buf(raw, sizeof raw);
            std::string secret = toHex(raw, sizeof raw) + "\n";
            // The process id keeps instances starting together in one directory from writing the
            // same temporary file.
            std::string tmp = path + ".tmp." + std::to_string(getpid());
            int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) throw std::runtime_error("cannot create secret file " + path);
            // The content is complete and synced before link() gives it the final name, so a
            // reader never finds a half-written secret there.
            bool ok =
                write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                fsync(fd) == 0;
            close(fd);
            // link() fails when another instance won the race; its secret is then read instead.
            if (ok) (void)link(tmp.c_str(), path.c_str());
            unlink(tmp.c_str());
            if (!ok) throw std::runtime_error("cannot write secret file " + path);
            // Reads the file back instead of returning the secret made here, because another
            // instance's file may be the one in place.
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("cannot read secret file " + path);
}

// Different labels give unrelated keys from one secret. Changing the token label would refuse
// every token already issued.
Keys::Keys(const std::string& secret)
    : token(hmacRaw(secret, "street-server token v1")),
      code(hmacRaw(secret, "street-server sms code v1")) {}

std::string hmacHex(const std::string& key, const std::string& message) {
    std::string raw = hmacRaw(key, message);
    return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string sha256Hex(const std::string& data) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return toHex(out, sizeof out);
}

std::string md5UpperHex(const std::string& text) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 failed");
    std::string hex = toHex(d, n);
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return hex;
}

// sodium_memcmp needs equal lengths, so the sizes are compared first; the time taken doesn't
// depend on where the contents differ.
bool equalConstantTime(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomDigits(int count) {
    std::string out;
    // randombytes_uniform avoids the bias of a plain remainder: a byte modulo 10 would favour 0 to
    // 5.
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + randombytes_uniform(10));
    return out;
}

std::string randomUrlToken(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    return b64url(raw.data(), raw.size());
}

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    return toHex(raw.data(), raw.size());
}

// Account 7, generation 2 and expiry 1700000000 give "7.2.1700000000." followed by the
// 43-character MAC. The MAC's alphabet has no dot, so verifyToken can split at the last one.
std::string issueToken(const Keys& keys, const TokenClaims& c) {
    std::string body = std::to_string(c.accountId) + "." + std::to_string(c.generation) + "." +
                       std::to_string(c.expiresAt);
    std::string mac = hmacRaw(keys.token, body);
    return body + "." + b64url(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
}

std::optional<TokenClaims> verifyToken(const Keys& keys, const std::string& token,
                                       std::int64_t now) {
    if (token.size() > 200) return std::nullopt;
    size_t cut = token.rfind('.');
    if (cut == std::string::npos) return std::nullopt;
    std::string body = token.substr(0, cut);
    std::string mac = hmacRaw(keys.token, body);
    // Encodes the expected MAC instead of decoding the given one, so only one spelling of a
    // signature matches. The fields are parsed only after this holds.
    if (!equalConstantTime(b64url(reinterpret_cast<const unsigned char*>(mac.data()), mac.size()),
                           token.substr(cut + 1)))
        return std::nullopt;
    TokenClaims c;
    size_t a = body.find('.'), b = body.find('.', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return std::nullopt;
    if (!parseInt(body.substr(0, a), c.accountId) ||
        !parseInt(body.substr(a + 1, b - a - 1), c.generation) ||
        !parseInt(body.substr(b + 1), c.expiresAt))
        return std::nullopt;
    // A token is already expired in the second its expiry names.
    if (c.expiresAt <= now) return std::nullopt;
    return c;
}

// parallel must be at least 1, since the constructor itself hashes and would otherwise wait
// forever for a slot. The dummy hash comes last because it needs the final costs, and using those
// same costs makes verifyDummy take as long as a check of a hash made here.
PasswordHasher::PasswordHasher(unsigned long long ops, size_t mem, int parallel)
    : ops_(ops), mem_(mem), slots_(parallel) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    if (ops_ < crypto_pwhash_OPSLIMIT_MIN) ops_ = crypto_pwhash_OPSLIMIT_MIN;
    if (mem_ < crypto_pwhash_MEMLIMIT_MIN) mem_ = crypto_pwhash_MEMLIMIT_MIN;
    dummy_ = hash(randomHex(16));
}

void PasswordHasher::enter() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return slots_ > 0; });
    --slots_;
}

void PasswordHasher::leave() {
    std::lock_guard lock(mutex_);
    ++slots_;
    cv_.notify_one();
}

std::string PasswordHasher::hash(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    // The slot covers just the hash itself, and is given back before a failure is thrown.
    enter();
    int rc = crypto_pwhash_str_alg(out, password.data(), password.size(), ops_, mem_,
                                   crypto_pwhash_ALG_ARGON2ID13);
    leave();
    if (rc != 0) throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordHasher::verify(const std::string& stored, const std::string& password) {
    // Refused before taking a slot, so a value that can't be a hash doesn't queue.
    if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
    enter();
    // The stored text carries its own salt and costs, so hashes made under earlier settings still
    // verify.
    int rc = crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size());
    leave();
    return rc == 0;
}

void PasswordHasher::verifyDummy(const std::string& password) {
    (void)verify(dummy_, password);
}

}  // namespace server
