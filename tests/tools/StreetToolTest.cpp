// street-tool as a user runs it: a street on standard input, results on standard output,
// decisions and errors on standard error, and the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "app/street/model/StreetJson.h"
#include "support/Child.h"

namespace fs = std::filesystem;

namespace {

// code stays -1 until the tool has ended, so a run that never finished does not look like a
// success.
struct Result {
    int code = -1;
    std::string out, err;
};

class StreetTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("street-tool-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes a file into the test's folder and returns its path. The stream is a temporary, closed
    // at the end of its statement, so the text is written out before anyone gets the path.
    std::string File(const std::string& name, const std::string& text) const {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A file that cannot be opened reads as "", so a check for empty output cannot tell the two
    // apart.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // args: words separated by single spaces (no quoting: the tests' paths have no spaces).
    Result Run(const std::string& args, const std::string& input) const {
        std::vector<std::string> argv = {STREET_BIN_DIR "/street-tool"};
        std::istringstream words(args);
        // Reading by words means that empty args add no argument, which is what the "no command"
        // case relies on.
        for (std::string w; words >> w;) argv.push_back(w);
        const std::string out = (dir / "out").string(), err = (dir / "err").string();
        Result r;
        {
            // Input and both outputs are files, so the tool cannot stall on a full pipe while the
            // test waits for it. The block ends the child's lifetime before the outputs are read.
            support::Child tool(argv, {out, err, false, File("stdin", input)});
            r.code = tool.wait(std::chrono::seconds(60));
        }
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    fs::path dir;
};

// One group with one cell, written by the app's own StreetJson, so fields not set here get the
// model's defaults. The outer braces are cut off: {"a":[...]} becomes "a":[...], ready for
// Street().
std::string Cell(const char* group, double x, double z) {
    GirdDic d;
    auto c = std::make_shared<GirdData>();
    c->posX = x;
    c->posZ = z;
    c->mapGroup = group;
    d.insert(group, {c});
    const std::string one = StreetJson::ToJson(d);
    return one.substr(1, one.size() - 2);  // the member, to join with others
}

// Joins members into one object. The size is above 1 once a member is in, so no comma precedes the
// first, and no members give {}.
std::string Street(std::initializer_list<std::string> members) {
    std::string s = "{";
    for (const std::string& m : members) s += (s.size() > 1 ? "," : "") + m;
    return s + "}";
}

// Counts line breaks, so a last line without one is not counted.
int Lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST_F(StreetTool, BadInputAndUsage) {
    const std::string ok = Street({Cell("g", 0, 0)});
    const std::string missing = (dir / "none.json").string();
    // Code 2 stands for a command line the tool cannot use, code 1 for input or a received file
    // that is no street. The cases with 2 are given a good street, so only their arguments can be
    // at fault.
    const struct {
        const char* name;
        std::string args, input;
        int code;
    } cases[] = {
        {"no command", "", ok, 2},
        {"unknown command", "draw", ok, 2},
        {"unknown option", "format --fast", ok, 2},
        {"place without kind", "place --x 1 --z 1", ok, 2},
        {"place with kind 2", "place --type 2 --x 1 --z 1", ok, 2},
        {"place with a word for x", "place --type 0 --x one --z 1", ok, 2},
        {"place with infinite z", "place --type 0 --x 1 --z inf", ok, 2},
        {"option given twice", "place --type 0 --x 1 --x 2 --z 1", ok, 2},
        {"value missing", "place --type 0 --x 1 --z", ok, 2},
        {"at needs two numbers", "receive --street x --at 1", ok, 2},
        {"receive without a street", "receive", ok, 2},
        {"junk", "format", "hello", 1},
        {"empty input", "roads", "", 1},
        {"array", "plane", "[1,2]", 1},
        {"wrong member type", "format", R"({"g":[{"posX":"0"}]})", 1},
        {"line break in a group id", "format", "{\"a\\nb\":7}", 1},
        {"place into junk", "place --type 0 --x 0 --z 0", "{", 1},
        {"missing received file", "receive --street " + missing, ok, 1},
        {"received file not a street", "receive --street " + File("bad.json", "{\"g\":1}"), ok, 1},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        // Nothing may reach standard output on failure, or a caller that stores it would keep a
        // partial street.
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(r.err.empty()) << c.name;
        // Bad input is told in exactly one line; a usage error may take more.
        if (c.code == 1) {
            EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err;
        }
    }
}

TEST_F(StreetTool, FormatWritesTheStreetBack) {
    // "b" stands before "a" on purpose: the groups must keep their order and not be sorted. The
    // loose form also leaves out a's zero coordinates, which must be filled in, and has an unknown
    // key, which must go.
    const std::string canonical = Street({Cell("b", -6.5, 3), Cell("a", 0, 0)});
    const std::string loose =
        " { \"b\" : [ { \"posX\" : -6.5 , \"posZ\" : 3, \"mapGroup\":\"b\" } ] ,"
        " \"a\":[{\"mapGroup\":\"a\",\"unknown\":true}] } ";
    for (const std::string& input : {canonical, loose}) {
        const Result r = Run("format", input);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, canonical + "\n");
    }
}

// Cells at x = 0 and x = 2 with one lane between them. Each has eight tiles around it and the
// three at x = 1 belong to both, so 8 + 8 - 3 = 13 tiles are expected.
TEST_F(StreetTool, RoadsOfARebuild) {
    const Result r = Run("roads", Street({Cell("a", 0, 0), Cell("b", 2, 0)}));
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json roads = nlohmann::json::parse(r.out);
    ASSERT_EQ(roads.size(), 13u);
    // The tile above a's cell has the junction above the shared lane on its right.
    EXPECT_EQ(roads[0],
              nlohmann::json::parse(R"({"x":0.0,"z":1.0,"roadDirc":0,"shape":9,"look":27})"));
    int lane = 0;
    for (const auto& road : roads)
        if (road["x"] == 1.0) {
            ++lane;
            if (road["z"] == 0.0) {
                EXPECT_EQ(road["roadDirc"], 3);  // the first group's tag
            }
        }
    // Exactly three, at z = -1, 0 and 1: a shared tile must not be listed once for each group.
    EXPECT_EQ(lane, 3);
    // An empty street is valid and has no roads, while empty input is an error.
    EXPECT_EQ(Run("roads", "{}").out, "[]\n");
}

TEST_F(StreetTool, PlaceLogsTheDecisionAndWritesTheStreet) {
    // Builds one group of four cells at x = 0 to 3. Joining whole Cell() members would repeat the
    // key "a", so only what stands between the brackets of each is taken.
    const std::string row = Street({"\"a\":" + [] {
        std::string cells = "[";
        for (int x = 0; x < 4; ++x) {
            const std::string one = Cell("a", x, 0);
            cells +=
                (x ? "," : "") + one.substr(one.find('[') + 1, one.rfind(']') - one.find('[') - 1);
        }
        return cells + "]";
    }()});
    // xs follows the order in the file, where a new cell comes last. In "into a row" the new cell
    // takes x = 2 and the old cells at 2 and 3 move to 3 and 4. On open ground the first group
    // stays as it was, since the new cell is not part of it.
    const struct {
        const char* name;
        std::string input, args;
        const char* log;
        std::vector<double> xs;  // x of the cells of the first group afterwards
    } cases[] = {
        {"first drop", "{}", "place --type 1 --x 2.4 --z -0.6", "第一次生成\n", {2}},
        {"into a row", row, "place --type 0 --x 1.4 --z 0", "需要挤开\n", {0, 1, 3, 4, 2}},
        {"at the end",
         row,
         "place --type 0 --x 3.4 --z 0.1 --y 0",
         "不需要挤开\n",
         {0, 1, 2, 3, 4}},
        {"open ground", row, "place --type 0 --x 9 --z 9", "", {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args, c.input);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, c.log) << c.name;
        // Ordered, so that begin() is the first group as written; plain json would sort the groups
        // by key.
        const nlohmann::ordered_json out = nlohmann::ordered_json::parse(r.out);
        std::vector<double> xs;
        for (const auto& cell : out.begin().value()) xs.push_back(cell["posX"]);
        EXPECT_EQ(xs, c.xs) << c.name;
    }
}

TEST_F(StreetTool, ReceivePlacesBesideOrAtAPoint) {
    const std::string map = Street({Cell("m", 0, 0)});
    const std::string received = File("r.json", Street({Cell("r", 0, 0)}));
    // Code 3 is kept for a place that is refused, apart from bad input (1) and bad usage (2); rx
    // and rz are not looked at then.
    const struct {
        const char* name;
        std::string args;
        int code;
        double rx, rz;
    } cases[] = {
        // Overlapping: below the street, by a whole shift (-4.5 rounded up).
        {"automatic", "receive --street " + received, 0, 0, -4},
        {"at open ground", "receive --street " + received + " --at 10 -7", 0, 10, -7},
        {"too close", "receive --street " + received + " --at 3 0", 3, 0, 0},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args, map);
        ASSERT_EQ(r.code, c.code) << c.name << ": " << r.err;
        if (c.code != 0) {
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_EQ(Lines(r.err), 1) << c.name;
            continue;
        }
        const nlohmann::ordered_json out = nlohmann::ordered_json::parse(r.out);
        ASSERT_EQ(out.size(), 2u) << c.name;
        // The street on standard input must stay where it is; only the received one moves.
        EXPECT_EQ(out["m"][0]["posX"], 0.0);
        // Taken by position and not by the key "r", so the test does not depend on the id the
        // received group ends up with.
        const auto& placed = std::next(out.begin()).value()[0];
        EXPECT_EQ(placed["posX"], c.rx) << c.name;
        EXPECT_EQ(placed["posZ"], c.rz) << c.name;
    }
}

TEST_F(StreetTool, PlaneSize) {
    // An empty street still gets a plane, of the same size as a cell at the origin; a cell farther
    // out, at x = 12, gets 20.
    const struct {
        std::string input;
        const char* out;
    } cases[] = {
        {"{}", "10\n"}, {Street({Cell("a", 0, 0)}), "10\n"}, {Street({Cell("a", 12, -3)}), "20\n"}};
    for (const auto& c : cases) {
        const Result r = Run("plane", c.input);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.out) << c.input;
    }
}

}  // namespace
