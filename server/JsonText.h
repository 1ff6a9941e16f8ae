// Writes JSON text straight into a string, for the answers polled most often: no document
// is built and freed per request.
#pragma once

#include <cstdint>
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
    // A key spelled in the code: its length is known and it needs no escape. (An array
    // filled at run time goes through the string_view form.)
    template <size_t N>
    JsonText& key(const char (&k)[N]) {
        return literalKey(k, N - 1);
    }
    JsonText& key(std::string_view k);
    JsonText& value(std::string_view s);
    JsonText& value(const char* s) { return value(std::string_view(s)); }
    JsonText& value(std::int64_t n);
    JsonText& value(bool b);
    // An integer as a JSON string ("42"): how ids travel.
    JsonText& quoted(std::int64_t n);

private:
    JsonText& literalKey(const char* k, size_t n);
    JsonText& open(char c);
    JsonText& close(char c);
    void separate();
    std::string& out_;
    bool first_ = true;  // no comma before the next member or element
};

}  // namespace server
