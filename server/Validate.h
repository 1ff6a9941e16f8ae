// Input checks shared by the endpoints. Everything that comes from outside passes one of
// these before it is stored or echoed.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace server {

// An 11-digit mainland mobile number: "1", then 3-9, then nine digits.
bool isMobilePhone(const std::string& s);
bool isValidUtf8(const std::string& s);
// Code points; -1 when the text is not UTF-8.
long codePoints(const std::string& s);
// C0 and C1 controls and DEL.
bool hasControlChars(const std::string& s);
// Nickname length: code points above 127 count 2.
long nicknameUnits(const std::string& s);
// The text is one JSON object, nested at most maxDepth levels.
bool isJsonObjectText(const std::string& s, int maxDepth = 64);
// Parses `s` into `out` when it is one JSON object nested at most maxDepth levels: the check
// and the document come from the same pass, and strings are moved, not copied, into place.
bool parseJsonObject(const std::string& s, int maxDepth, nlohmann::ordered_json& out);
// "y.m.d" with a real calendar date, year 1900-2100, no leading zeros required.
bool isBirthday(const std::string& s);
// "True"/"False" in any letter case.
std::optional<bool> parseBool(const std::string& s);
// A positive decimal id of at most 18 digits.
std::optional<std::int64_t> parseId(const std::string& s);
bool isHex32(const std::string& s);

}  // namespace server
