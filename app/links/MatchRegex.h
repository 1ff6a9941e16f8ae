// MatchRegex: finds the one link in a text copied from a shopping or video app (a title, the
// address, a note), and says whether a scheme must be added before it can be requested.
#pragma once

#include <string>

class MatchRegex {
public:
    // An address with a scheme; the last character is never sentence punctuation.
    static const char* const URLStringCheck2;
    // A bare run of link characters, same ending rule.
    static const char* const URLStringCheck3;

    // The leftmost match of the pattern, or "" (also for a pattern that does not compile).
    static std::string MatchString(const std::string& content, const std::string& matchContent);
    static std::string MatchURLString(const std::string& content);
    // True when no "https://" needs adding.
    static bool CheckCompletion(const std::string& content);
    static std::string CompletionHttps(const std::string& content) { return "https://" + content; }
};
