#pragma once
// File helpers on std::filesystem paths (UTF-8 text). No call throws: failures return
// false / nullopt and, when error is given, say why.

#include <optional>
#include <string>
#include <string_view>

namespace engine::files {

std::optional<std::string> ReadFile(const std::string& path, std::string* error = nullptr);
// Writes to a temporary file beside path, flushes it to disk, then renames it over path,
// so readers see the old or the new content, never a half-written file.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
// Removes a file (not a folder). Removing a missing file succeeds.
bool RemoveFile(const std::string& path, std::string* error = nullptr);
// Makes the folder and its parents; an existing folder succeeds.
bool MakeDirs(const std::string& path, std::string* error = nullptr);
std::string Join(std::string_view a, std::string_view b);

}  // namespace engine::files
