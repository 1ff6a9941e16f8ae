/*
 * Makes input for server tests and gives a reference verdict on JSON texts. GeneratedStreet builds
 * a random but repeatable street, Gzip compresses a text in memory, and LibraryAcceptsObject runs
 * nlohmann's event parser over a text with LibraryCheck as the receiver of its events. The three
 * functions share no state and can be called in any order.
 */
#include "support/StreetText.h"

#include <zlib.h>

#include <nlohmann/json.hpp>
#include <random>

namespace support {
namespace {

using json = nlohmann::json;

// The library's parser driven by a nesting counter.
struct LibraryCheck : nlohmann::json::json_sax_t {
    int depth = 0, maxDepth;
    // first holds until the first value begins, so objectFirst records the kind of the outermost
    // value only.
    bool first = true, objectFirst = false;
    explicit LibraryCheck(int m) : maxDepth(m) {}
    bool open(bool object) {
        if (first) objectFirst = object;
        first = false;
        // Returning false makes the parser stop. The outermost container has depth 1: with
        // maxDepth 2, {"a":[1]} passes and {"a":[[1]]} is refused at the second bracket.
        return ++depth <= maxDepth;
    }
    // A text that is a lone scalar, such as 7, clears first but leaves objectFirst false, so it is
    // refused although it is valid JSON.
    bool scalar() {
        first = false;
        return true;
    }
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return --depth, true; }
    // Broken text ends as a plain false verdict, without an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

}  // namespace

std::string GeneratedStreet(int cells, unsigned seed) {
    std::mt19937 rng(seed);
    auto hex = [&](int n) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < n; ++i) s += digits[rng() % 16];
        return s;
    };
    auto guid = [&] {
        // The fixed 4 and 8 give the ids the form of random (version 4) UUIDs.
        return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-8" + hex(3) + "-" + hex(12);
    };
    json street = json::object();
    int made = 0, x = 0, z = 0;
    while (made < cells) {
        const std::string group = guid();
        // The remainder is 0 to 26, so a group has 4 to 30 cells; the last one may get fewer, when
        // the inner loop reaches the total.
        const int size = 4 + static_cast<int>(rng() % 27);
        for (int i = 0; i < size && made < cells; ++i, ++made) {
            json block = nullptr;
            // made counts through all groups, so cells 0, 5, 10 and so on carry a block wherever
            // their group begins.
            if (made % 5 == 0)
                block = {{"id", guid()},
                         {"name", "糖块"},
                         {"link", "https://item.jd.com/100012043978.html"},
                         {"type", 1},
                         {"label", 0},
                         {"createTime", "2026/12/23 11:01:08"},
                         {"skin", 0},
                         {"dueTime", "2027/12/23 11:01:08"},
                         {"mapGroup", group}};
            // A new group starts as null and push_back turns it into an array. Rows are six wide:
            // cell 7 of a group lies at x + 1, z + 1.
            street[group].push_back({{"id", guid()},
                                     {"posX", x + i % 6},
                                     {"posY", 0},
                                     {"posZ", z + i / 6},
                                     {"girdType", 0},
                                     {"buildData", block},
                                     {"mapGroup", group},
                                     {"groupName", nullptr},
                                     {"shareMessageId", nullptr}});
        }
        // Groups start 8 apart and are at most 6 wide and 5 deep (30 cells), so they never touch.
        // The row ends after x = 1600, which makes 201 groups.
        x += 8;
        if (x > 1600) x = 0, z += 8;
    }
    return street.dump();
}

std::string Gzip(const std::string& text, int level) {
    z_stream s{};
    // 15 is the largest window; adding 16 asks zlib for a gzip header and trailer instead of its
    // own. A level it refuses gives "".
    if (deflateInit2(&s, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    // The bound covers the worst case, so the single deflate call with Z_FINISH below needs no
    // loop for more output space.
    std::string out(deflateBound(&s, static_cast<uLong>(text.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

bool LibraryAcceptsObject(const std::string& text, int maxDepth) {
    LibraryCheck sax(maxDepth);
    // The last argument makes the parser refuse anything but whitespace after the value.
    // objectFirst is read only after the parse has set it.
    return json::sax_parse(text, &sax, json::input_format_t::json, true) && sax.objectFirst;
}

}  // namespace support
