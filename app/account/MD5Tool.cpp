/*
 * Hashes a text with OpenSSL's MD5 and throws if the digest call fails.
 */
#include "app/account/MD5Tool.h"

#include <openssl/evp.h>

#include <stdexcept>

std::string MD5Tool::EncryptMD5_32(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // The high four bits go first, so byte 0x0A gives "0A" and keeps its zero.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}
