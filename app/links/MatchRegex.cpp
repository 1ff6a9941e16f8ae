/*
 * Finds a link in copied text by regular expression, using the pattern with a scheme when the text
 * contains "http" and the bare run of link characters otherwise.
 */
#include "app/links/MatchRegex.h"

#include <regex>

const char* const MatchRegex::URLStringCheck2 =
    "(https?|http|ftp|file)://[-A-Za-z0-9+&@#/%?=~_|!:,.;]+[-A-Za-z0-9+&@#/%=~_|]";
const char* const MatchRegex::URLStringCheck3 =
    "[-A-Za-z0-9+&@#/%?=~_|!:,.;]+[-A-Za-z0-9+&@#/%=~_|]";

std::string MatchRegex::MatchString(const std::string& content, const std::string& matchContent) {
    try {
        // Bytes, not characters: the link alphabet is ASCII, so UTF-8 text around it never
        // matches and never splits.
        const std::regex re(matchContent, std::regex::ECMAScript);
        std::smatch m;
        // str(0) is the whole match; the group around the scheme is not used.
        if (std::regex_search(content, m, re)) return m.str(0);
    } catch (const std::regex_error&) {
    }
    return {};
}

std::string MatchRegex::MatchURLString(const std::string& content) {
    if (content.find("http") != std::string::npos) return MatchString(content, URLStringCheck2);
    return MatchString(content, URLStringCheck3);
}

bool MatchRegex::CheckCompletion(const std::string& content) {
    return content.empty() || content.find("http") != std::string::npos;
}
