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
    JsonText& key(std::string_view k);
    JsonText& value(std::string_view s);
    JsonText& value(const char* s) { return value(std::string_view(s)); }
    JsonText& value(std::int64_t n);
    JsonText& value(bool b);

private:
    JsonText& open(char c);
    JsonText& close(char c);
    void separate();
    std::string& out_;
    bool first_ = true;  // no comma before the next member or element
};

}  // namespace server
