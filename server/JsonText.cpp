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
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out_.push_back('\\');
            out_.push_back(ch);
        } else if (c < 0x20) {
            out_ += "\\u00";
            out_.push_back(hex[c >> 4]);
            out_.push_back(hex[c & 15]);
        } else {
            out_.push_back(ch);  // stored text was checked to be UTF-8 when it came in
        }
    }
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
