// street-tool: the street model on the command line, for debugging, scripting and checks.
// Reads a street JSON text on standard input and writes to standard output.
// Exit codes: 0 done, 1 input that is not a street, 2 usage error, 3 placement refused.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Log.h"
#include "app/street/model/MapData.h"
#include "app/street/model/StreetJson.h"
#include "app/street/model/StreetRules.h"

namespace {

// Goes to standard output when help is asked for, and to standard error after the message of a
// usage error.
constexpr const char* kUsage =
    "usage: street-tool <command> [options] < street.json\n"
    "  format                              write the street back in street JSON\n"
    "  roads                               the road tiles of a rebuild as a JSON array\n"
    "  place --type K --x X --z Z [--y Y]  drop a new cell of kind K (0 or 1) at (X, Y, Z)\n"
    "  receive --street FILE [--at X Z]    place the street in FILE, beside the street or\n"
    "                                      centred on (X, 0, Z)\n"
    "  plane                               the ground-plane size\n";

// Thrown by the option parsing and by Run, and turned into exit code 2 in main. It does not derive
// from std::exception, so it needs its own catch clause there.
struct UsageError {
    std::string what;
};

// Messages end up on one line even when they quote texts with line breaks.
std::string OneLine(std::string s) {
    // The cast matters where char is signed: bytes of 128 and up, as in UTF-8 text, would compare
    // as negative and be blanked too.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return s;
}

// Hands the code back so that a caller can report and leave in one statement, as in "return
// Fail(1, ...)".
int Fail(int code, const std::string& what) {
    std::cerr << "street-tool: " << OneLine(what) << '\n';
    return code;
}

float ParseNumber(const std::string& option, const std::string& text) {
    float v = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, v);
    // The whole text must be consumed: "1.5m" parses as 1.5 but stops at the "m", so it is
    // refused. from_chars also accepts "inf" and "nan", hence the isfinite test.
    if (text.empty() || res.ec != std::errc() || res.ptr != end || !std::isfinite(v))
        throw UsageError{option + " needs a number, not \"" + text + "\""};
    return v;
}

// Options of the form --name value [value]; each at most once.
class Options {
public:
    // arity maps each allowed option to the number of values that follow it. An option outside the
    // map, a repeated one or one cut short by the end of the arguments throws UsageError.
    Options(const std::vector<std::string>& args, const std::map<std::string, int>& arity) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const auto it = arity.find(args[i]);
            if (it == arity.end()) throw UsageError{"unknown option \"" + args[i] + "\""};
            if (values_.count(args[i])) throw UsageError{args[i] + " given twice"};
            std::vector<std::string> v;
            for (int k = 0; k < it->second; ++k) {
                // Advances the outer index, so values are never looked up as options. They are
                // taken as they come, which lets "--x -5" work, but "--type --x" makes "--x" the
                // value of --type. The message uses it->first because i has already moved past the
                // option name.
                if (++i >= args.size()) throw UsageError{it->first + " needs a value"};
                v.push_back(args[i]);
            }
            values_[it->first] = v;
        }
    }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // The vector has exactly as many entries as the arity given for that option, so callers index
    // it without a size check. The reference lives as long as this object.
    const std::vector<std::string>& Get(const std::string& name) const {
        const auto it = values_.find(name);
        if (it == values_.end()) throw UsageError{name + " is required"};
        return it->second;
    }

private:
    std::map<std::string, std::vector<std::string>> values_;
};

// Whole-stream reads in large blocks; character-wise stream reads cost more than the rules.
bool ReadAll(std::FILE* f, std::string& out) {
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end of the stream and on an error; only ferror tells them apart.
    // On failure, out may already hold part of the data.
    return !std::ferror(f);
}

void WriteOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string RoadsJson(const MapData& map) {
    const std::vector<RoadTile> tiles = StreetRules::GetStreetRoadTiles(map.girdDic);
    std::string out;
    // 64 bytes per tile is only an estimate; the string still grows if the numbers run longer.
    out.reserve(tiles.size() * 64 + 2);
    out += '[';
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const RoadTile& t = tiles[i];
        // The comma goes before every tile but the first, so a street without road tiles gives
        // "[]".
        if (i) out += ',';
        out += "{\"x\":";
        StreetJson::WriteNumber(t.info.position.x, out);
        out += ",\"z\":";
        StreetJson::WriteNumber(t.info.position.z, out);
        out += ",\"roadDirc\":" + std::to_string(static_cast<int>(t.info.roadDirc));
        out += ",\"shape\":" + std::to_string(static_cast<int>(t.shape));
        out += ",\"look\":" + std::to_string(t.look) + "}";
    }
    out += "]\n";
    return out;
}

// Runs one command in a fixed order: check the options, read and parse the street from standard
// input, apply the command, write the result. Bad usage leaves by exception, other failures by the
// returned code.
int Run(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError{"no command"};
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Stays empty for format, roads and plane, so Options refuses any argument after them.
    std::map<std::string, int> arity;
    if (command == "place")
        arity = {{"--type", 1}, {"--x", 1}, {"--z", 1}, {"--y", 1}};
    else if (command == "receive")
        arity = {{"--street", 1}, {"--at", 2}};
    else if (command != "format" && command != "roads" && command != "plane")
        throw UsageError{"unknown command \"" + command + "\""};
    const Options options(rest, arity);

    // Options are checked before the input is read, so a usage error never waits on stdin.
    Vec3 drop{};
    int kind = 0;
    if (command == "place") {
        const std::string& k = options.Get("--type")[0];
        if (k != "0" && k != "1") throw UsageError{"--type needs 0 or 1, not \"" + k + "\""};
        kind = k == "1" ? 1 : 0;
        drop.x = ParseNumber("--x", options.Get("--x")[0]);
        drop.z = ParseNumber("--z", options.Get("--z")[0]);
        if (options.Has("--y")) drop.y = ParseNumber("--y", options.Get("--y")[0]);
    }
    // Left empty without --at, which later selects the placement beside the street.
    std::optional<Vec3> at;
    std::string receivedPath;
    if (command == "receive") {
        receivedPath = options.Get("--street")[0];
        if (options.Has("--at")) {
            const auto& v = options.Get("--at");
            at = Vec3{ParseNumber("--at", v[0]), 0.0f, ParseNumber("--at", v[1])};
        }
    }

    std::string error, input;
    if (!ReadAll(stdin, input)) return Fail(1, "standard input cannot be read");
    StreetPtr street = StreetJson::Parse(input, &error);
    if (!street) return Fail(1, "standard input: " + error);
    MapData map;
    // The rules work on a MapData, so the parsed street is moved into one; street must not be read
    // after this.
    map.girdDic = std::move(*street);

    if (command == "format") {
        WriteOut(StreetJson::ToJson(map.girdDic) + "\n");
    } else if (command == "roads") {
        WriteOut(RoadsJson(map));
    } else if (command == "plane") {
        char buf[32];
        // to_chars writes no terminating zero, so the text is built from the range ending at
        // res.ptr.
        const auto res =
            std::to_chars(buf, buf + sizeof buf, StreetRules::GetMapPlaneSize(map.girdDic));
        WriteOut(std::string(buf, res.ptr) + "\n");
    } else if (command == "place") {
        // Changes map in place; the whole street is then written, not just the new cell.
        StreetRules::PushGird(map, kind, drop);
        WriteOut(StreetJson::ToJson(map.girdDic) + "\n");
    } else {
        // Only receive gets here, as unknown commands were refused before any input was read.
        std::string text;
        std::FILE* file = std::fopen(receivedPath.c_str(), "rb");
        const bool read = file && ReadAll(file, text);
        // Saved before fclose, which may overwrite errno.
        const int err = errno;
        if (file) std::fclose(file);
        if (!read) return Fail(1, receivedPath + ": cannot be read: " + std::strerror(err));
        const StreetPtr received = StreetJson::Parse(text, &error);
        if (!received) return Fail(1, receivedPath + ": " + error);
        if (at) {
            // A refused placement returns before WriteOut, so standard output stays empty and the
            // caller sees only the message and code 3.
            if (!StreetRules::FillShareData(map, *at, *received))
                return Fail(3,
                            "the received street comes too close to the street when centred there");
        } else {
            StreetRules::FillShareData(map, *received);
        }
        WriteOut(StreetJson::ToJson(map.girdDic) + "\n");
    }
    return 0;
}

}  // namespace

// Standard output is kept for results, so it can be piped into another program even when rules log
// something.
int main(int argc, char** argv) {
    // The placement rule reports its decisions as log lines; they belong on stderr.
    Log::SetSink(
        [](Log::Level, std::string_view line, std::string_view) { std::cerr << line << '\n'; });
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "street-tool: " << OneLine(e.what) << '\n' << kUsage;
        return 2;
    } catch (const std::exception& e) {
        // Catches library exceptions such as a failed allocation, so they end with a message and
        // code 1 instead of terminating the program.
        return Fail(1, e.what());
    }
}
