/*
 * Converts a street, groups of cells keyed by id, to JSON text and back. Writing appends to one
 * string from the groups down to the cells and their nested block; ForEachField supplies the
 * member names and the type of each member picks its writer. Reading walks the simdjson tree with
 * the same ForEachField, so both directions agree on the names. Read helpers throw ReadError at
 * the first bad value, and Parse turns that into null and a message naming the group and, inside
 * one, the cell.
 */
#include "app/street/model/StreetJson.h"

#include <simdjson.h>

#include "common/Utf8.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

template <typename F>
void WriteFloating(F v, std::string& out) {
    if (!std::isfinite(v)) {
        // No JSON form exists; a reader then refuses the cell instead of taking a wrong value.
        out += "null";
        return;
    }
    // to_chars gives the shortest text that reads back to the same value, at most 24 characters
    // for a double, so the buffer cannot run out.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    out += s;
    // Keeps a whole value recognisable as floating point: 3 becomes 3.0, while 1e+30 stays as it
    // is.
    if (s.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void WriteInt(int v, std::string& out) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

constexpr char kHex[] = "0123456789ABCDEF";

void WriteUnit(uint32_t u, std::string& out) {
    const char esc[6] = {
        '\\', 'u', kHex[(u >> 12) & 15], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
    out.append(esc, 6);
}

}  // namespace

void StreetJson::WriteNumber(double v, std::string& out) {
    WriteFloating(v, out);
}
void StreetJson::WriteNumber(float v, std::string& out) {
    WriteFloating(v, out);
}

// Copies plain characters in whole runs and escapes the rest, so the result is pure ASCII. Each
// branch of the switch must move i past what it handled, because the next run starts there and the
// loop has no other step.
void StreetJson::WriteString(std::string_view s, std::string& out) {
    out += '"';
    std::size_t plain = 0;  // start of the run of characters copied as they are
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 32 && c <= 126 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(s.data() + plain, i - plain);
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                break;
            case '\\':
                out += "\\\\";
                ++i;
                break;
            case '\n':
                out += "\\n";
                ++i;
                break;
            case '\r':
                out += "\\r";
                ++i;
                break;
            case '\t':
                out += "\\t";
                ++i;
                break;
            case '\f':
                out += "\\f";
                ++i;
                break;
            case '\b':
                out += "\\b";
                ++i;
                break;
            default: {
                const uint32_t cp = c < 0x80 ? (++i, c) : utf8::DecodeOrReplace(s, i);
                if (cp >= 0x10000) {
                    // Beyond 0xFFFF a character needs a surrogate pair: 0x1F600 less 0x10000 is
                    // 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
                    WriteUnit(0xD800 + ((cp - 0x10000) >> 10), out);
                    WriteUnit(0xDC00 + ((cp - 0x10000) & 0x3FF), out);
                } else {
                    WriteUnit(cp, out);
                }
            }
        }
        plain = i;
    }
    out.append(s.data() + plain, s.size() - plain);
    out += '"';
}

void StreetJson::WriteText(const NullableText& t, std::string& out) {
    // Missing text and empty text stay distinct: null for the first, a pair of quotes for the
    // second.
    if (t)
        WriteString(*t, out);
    else
        out += "null";
}

namespace {

template <class Rec>
void WriteRecord(const Rec& r, std::string& out) {
    // The first member is preceded by the opening brace and later ones by a comma, so a record
    // needs at least one field to come out as valid JSON.
    char sep = '{';
    ForEachField(r, [&](const char* name, const auto& v) {
        using T = std::decay_t<decltype(v)>;
        out += sep;
        sep = ',';
        out += '"';
        out += name;
        out += "\":";
        // A member of another type falls through to the last branch and is taken for a pointer to
        // a nested record. A new kind of member needs a branch here and in ReadFields.
        if constexpr (std::is_same_v<T, NullableText>)
            StreetJson::WriteText(v, out);
        else if constexpr (std::is_same_v<T, int>)
            WriteInt(v, out);
        else if constexpr (std::is_same_v<T, double>)
            StreetJson::WriteNumber(v, out);
        else if (v)
            WriteRecord(*v, out);
        else
            out += "null";
    });
    out += '}';
}

}  // namespace

// Appends without clearing out. Groups come in insertion order, and no cell pointer may be null,
// as each is dereferenced.
void StreetJson::Write(const GirdDic& street, std::string& out) {
    out += '{';
    bool firstGroup = true;
    for (const auto& [id, cells] : street) {
        if (!firstGroup) out += ',';
        firstGroup = false;
        WriteString(id, out);
        out += ":[";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) out += ',';
            WriteRecord(*cells[i], out);
        }
        out += ']';
    }
    out += '}';
}

std::string StreetJson::UploadBody(std::string_view accountId, std::string_view mapData) {
    std::string out;
    out.reserve(mapData.size() + mapData.size() / 4 + accountId.size() + 32);
    out += "{\"accountId\":";
    WriteString(accountId, out);
    out += ",\"mapData\":";
    // The map goes in as a JSON string, not as nested JSON, so each quote inside it gains a
    // backslash. The extra quarter reserved above leaves room for that.
    WriteString(mapData, out);
    out += '}';
    return out;
}

std::string StreetJson::ToJson(const GirdDic& street) {
    std::string out;
    std::size_t cells = 0;
    for (const auto& [id, list] : street) cells += list.size();
    // An estimate that spares regrowth; a longer text still fits, at the cost of a reallocation.
    out.reserve(64 + cells * 200);
    Write(street, out);
    return out;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct ReadError {
    std::string what;
};

[[noreturn]] void Fail(std::string what) {
    throw ReadError{std::move(what)};
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

NullableText ReadText(element v, std::string_view member) {
    if (v.is_null()) return std::nullopt;
    std::string_view s;
    if (v.get_string().get(s)) Fail(Quote(member) + " is neither a string nor null");
    return std::string(s);
}

int ReadInt(element v, std::string_view member) {
    int64_t n = 0;
    // The type test refuses 3.0, which simdjson holds as a double, and the range test refuses
    // 2147483648, which would not survive the cast.
    if (v.type() != element_type::INT64 || v.get_int64().get(n) ||
        n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        Fail(Quote(member) + " is not a 32-bit integer");
    return static_cast<int>(n);
}

double ReadCoordinate(element v, std::string_view member) {
    double d = 0;
    if (!v.is_number() || v.get_double().get(d)) Fail(Quote(member) + " is not a number");
    // The value must also be finite as a float: 1e39 is a valid double but too large, so it is
    // refused.
    if (!std::isfinite(static_cast<float>(d))) Fail(Quote(member) + " is out of range");
    return d;
}

std::shared_ptr<BuildData> ReadBlock(element v);

// Reads the members a record knows; others are ignored, missing ones keep their defaults.
template <class Rec>
void ReadFields(simdjson::dom::object obj, Rec& r) {
    for (auto field : obj) {
        const std::string_view k = field.key;
        bool done = false;
        ForEachField(r, [&](const char* name, auto& v) {
            // ForEachField visits the remaining fields after a match, and done turns those visits
            // into nothing. When a member appears twice in the text, the later value replaces the
            // earlier one.
            if (done || k != name) return;
            done = true;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullableText>)
                v = ReadText(field.value, k);
            else if constexpr (std::is_same_v<T, int>)
                v = ReadInt(field.value, k);
            else if constexpr (std::is_same_v<T, double>)
                v = ReadCoordinate(field.value, k);
            else
                v = ReadBlock(field.value);
        });
    }
}

std::shared_ptr<BuildData> ReadBlock(element v) {
    if (v.is_null()) return nullptr;
    simdjson::dom::object obj;
    if (v.get_object().get(obj)) Fail("\"buildData\" is neither an object nor null");
    auto b = std::make_shared<BuildData>();
    ReadFields(obj, *b);
    return b;
}

GirdPtr ReadCell(element v) {
    simdjson::dom::object obj;
    // Only the end of a sentence; Parse puts the group and cell in front.
    if (v.get_object().get(obj)) Fail("is not an object");
    auto g = std::make_shared<GirdData>();
    ReadFields(obj, *g);
    return g;
}

}  // namespace

StreetPtr StreetJson::Parse(std::string_view text, std::string* error) {
    // One parser per thread keeps its buffers between calls.
    thread_local simdjson::dom::parser parser;
    element root;
    // simdjson copies the text into its own padded buffer, so the caller's view needs no padding.
    // The tree lives in the parser until this thread's next parse, which is why the readers copy
    // strings out.
    if (auto err = parser.parse(text.data(), text.size()).get(root)) {
        if (error) *error = std::string("not JSON: ") + simdjson::error_message(err);
        return nullptr;
    }
    simdjson::dom::object groups;
    if (root.get_object().get(groups)) {
        if (error) *error = "not a street: the text is not a JSON object";
        return nullptr;
    }
    auto street = std::make_shared<GirdDic>();
    // Declared outside the try so the catch can say where reading stopped. A bad third cell gives:
    // group "7", cell 2: and then the reason. With inCell false the reason follows the group
    // directly.
    std::string_view group;
    std::size_t index = 0;
    bool inCell = false;
    try {
        for (auto field : groups) {
            group = field.key;
            inCell = false;
            simdjson::dom::array cells;
            if (field.value.get_array().get(cells)) Fail("is not an array");
            GirdList list;
            list.reserve(cells.size());
            inCell = true;
            index = 0;
            for (element cell : cells) {
                list.push_back(ReadCell(cell));
                // Counted only after a cell is read, so on a throw index still names the cell at
                // fault, from 0.
                ++index;
            }
            inCell = false;
            // Unlike a repeated member, a repeated group is refused, since insert keeps the first
            // list and would drop this one.
            if (!street->insert(std::string(group), std::move(list))) Fail("appears twice");
        }
    } catch (const ReadError& e) {
        if (error) {
            *error = "not a street: group " + Quote(group);
            if (inCell) *error += ", cell " + std::to_string(index) + ":";
            *error += " " + e.what;
        }
        return nullptr;
    }
    return street;
}
