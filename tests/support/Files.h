// Small file and text helpers shared by process-level tests.
#pragma once

#include <string>

namespace support {

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes through a temporary file and a rename, so a reader never sees half a file.
// Throws std::runtime_error when the file cannot be written.
void WriteFile(const std::string& path, const std::string& text);
// `bytes` random bytes as lower-case hex.
std::string RandomHex(int bytes);
// A new, empty folder under the test temp folder whose name starts with `prefix`.
std::string MakeTempDir(const std::string& prefix);
// Upper-case hex MD5 of the text: what the app sends as a password.
std::string Md5UpperHex(const std::string& text);

}  // namespace support
