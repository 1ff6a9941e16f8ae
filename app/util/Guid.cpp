/*
 * Takes 16 bytes from OpenSSL's random generator, stamps the version and variant bits over them
 * and writes them out as hex text.
 */
#include "app/util/Guid.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

std::string NewGuid() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), int(b.size())) != 1)
        throw std::runtime_error("no random source for NewGuid");
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Breaks before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits plus 4
        // hyphens fill the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 0x0F];
    }
    return s;
}
