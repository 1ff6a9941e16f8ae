#include "server/JsonText.h"

namespace server {

void JsonText::separate() {
    if (!first_) out_.push_back(',');
    first_ = false;
}

JsonText& JsonText::open(char c) {
    separate();
    out_.push_back(c);
    first_ = true;
    return *this;
}

JsonText& JsonText::close(char c) {
    out_.push_back(c);
    first_ = false;
    return *this;
}

JsonText& JsonText::key(std::string_view k) {
    value(k);
    out_.push_back(':');
    first_ = true;
    return *this;
}

JsonText& JsonText::value(std::string_view s) {
    separate();
    out_.push_back('"');
    static const char hex[] = "0123456789abcdef";
    size_t run = 0;  // start of the bytes that need no escape
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c != '"' && c != '\\' && c >= 0x20) continue;  // stored text is checked UTF-8
        out_.append(s.data() + run, i - run);
        run = i + 1;
        if (c == '"' || c == '\\') {
            out_.push_back('\\');
            out_.push_back(static_cast<char>(c));
        } else {
            out_ += "\\u00";
            out_.push_back(hex[c >> 4]);
            out_.push_back(hex[c & 15]);
        }
    }
    out_.append(s.data() + run, s.size() - run);
    out_.push_back('"');
    return *this;
}

JsonText& JsonText::value(std::int64_t n) {
    separate();
    out_ += std::to_string(n);
    return *this;
}

JsonText& JsonText::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

}  // namespace server
