// Writes JSON text straight into a string, for the answers polled most often: no document
// is built and freed per request.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace server {

class JsonText {
public:
    explicit JsonText(std::string& out) : out_(out) {}
    JsonText& beginObject() { return open('{'); }
    JsonText& endObject() { return close('}'); }
    JsonText& beginArray() { return open('['); }
    JsonText& endArray() { return close(']'); }
    // A key spelled in the code: its length is known. (An array filled at run time goes
    // through the string_view form.)
    template <size_t N>
    JsonText& key(const char (&k)[N]) {
        // Sized at compile time, and the check folds away for a literal: the answers polled
        // most often are mostly these.
        for (size_t i = 0; i + 1 < N; ++i)
            if (k[i] == '"' || k[i] == '\\' || static_cast<unsigned char>(k[i]) < 0x20)
                return key(std::string_view(k, N - 1));
        char buf[N + 3];
        size_t at = 0;
        if (!first_) buf[at++] = ',';
        buf[at++] = '"';
        std::memcpy(buf + at, k, N - 1);
        at += N - 1;
        buf[at++] = '"';
        buf[at++] = ':';
        out_.append(buf, at);
        first_ = true;
        return *this;
    }
    JsonText& key(std::string_view k);
    JsonText& value(std::string_view s);
    JsonText& value(const char* s) { return value(std::string_view(s)); }
    JsonText& value(std::int64_t n);
    JsonText& value(bool b);
    // An integer as a JSON string ("42"): how ids travel.
    JsonText& quoted(std::int64_t n);

private:
    JsonText& open(char c);
    JsonText& close(char c);
    void separate();
    std::string& out_;
    bool first_ = true;  // no comma before the next member or element
};

}  // namespace server
