// The one form in which a password leaves the app: the MD5 digest of its UTF-8 bytes as 32
// upper-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

struct MD5Tool {
    static std::string EncryptMD5_32(std::string_view text);
};
