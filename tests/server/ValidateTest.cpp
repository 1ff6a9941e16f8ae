// Unit checks of the input rules and tokens that every endpoint relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <random>

#include "server/Crypto.h"
#include "server/JsonText.h"
#include "server/Validate.h"
#include "support/StreetText.h"

using namespace server;

// The accepted numbers are eleven ASCII digits starting with 13 or 19. Each refused one departs
// from that in its own way: 12 or 23 at the start, ten digits, twelve digits, a letter at the end,
// a country prefix, nothing at all, and a full-width 1, which is three bytes in UTF-8 and not the
// digit it looks like.
TEST(ServerValidate, PhoneNumbers) {
    struct Case {
        const char* phone;
        bool ok;
    };
    const Case cases[] = {
        {"13800000001", true},   {"19912345678", true},     {"12800000001", false},
        {"23800000001", false},  {"1380000000", false},     {"138000000012", false},
        {"1380000000a", false},  {"+8613800000001", false}, {"", false},
        {"１3800000001", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isMobilePhone(c.phone), c.ok) << c.phone;
}

// Points count characters, while units charge one for ASCII and two for the other characters here,
// whatever their byte length. So 糖果街, nine bytes, gives 3 points and 6 units, and the four-byte
// emoji gives 1 and 2. Tab, DEL and the two-byte C1 character all count as control characters.
TEST(ServerValidate, TextRules) {
    struct Case {
        std::string text;
        long points;
        long units;
        bool control;
    };
    const Case cases[] = {
        {"abc", 3, 3, false},  {"糖果街", 3, 6, false},  {"a\tb", 3, 3, true},
        {"a\x7f", 2, 2, true}, {"\xc2\x85", 1, 2, true},  // C1 next line
        {"😀", 1, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codePoints(c.text), c.points) << c.text;
        EXPECT_EQ(nicknameUnits(c.text), c.units) << c.text;
        EXPECT_EQ(hasControlChars(c.text), c.control) << c.text;
    }
    // In order: a byte UTF-8 never uses, a lead byte with nothing after it, a three-byte sequence
    // cut after two, an overlong form of the slash, the surrogate U+D800, and U+110000, one past
    // the last code point.
    const char* broken[] = {"\xff",     "\xc3",         "\xe4\xb8",
                            "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
    for (const char* b : broken) {
        EXPECT_FALSE(isValidUtf8(b)) << "bytes of length " << std::string(b).size();
        EXPECT_EQ(codePoints(b), -1);
        // Malformed text also counts as having control characters, so a caller that asks only this
        // question still turns it away.
        EXPECT_TRUE(hasControlChars(b));
    }
}

TEST(ServerValidate, JsonObjectText) {
    struct Case {
        std::string text;
        bool ok;
    };
    // The object holding 100 nested arrays is well-formed and 101 levels deep, so only the default
    // depth limit can refuse it. The bare run of arrays fails already for not being an object. The
    // text with a NUL passes its length of 5, because the constructor would otherwise stop at the
    // NUL and leave a valid {}.
    const std::vector<Case> cases = {
        {"{}", true},
        {R"({"g":[{"id":"a","posX":1.0}]})", true},
        {"[]", false},
        {"\"{}\"", false},
        {"{", false},
        {"{} {}", false},
        {"", false},
        {std::string(100, '[') + std::string(100, ']'), false},
        {"{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}", false},
        // Bytes after a NUL would be stored unseen.
        {std::string("{}\0{\"", 5), false},
        {"\xef\xbb\xbf{}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isJsonObjectText(c.text), c.ok) << c.text.substr(0, 40);
}

// The one-pass parse accepts what the check accepts and builds what the library's parser builds.
TEST(ServerValidate, ParseJsonObjectBoundsDepthAndKeepsOrder) {
    using ordered = nlohmann::ordered_json;
    struct Case {
        std::string text;
        int depth;
        bool ok;
    };
    // The outermost object is level 1. In the second case m is level 2 and k level 3, so a limit
    // of 3 accepts the text and 2 refuses it. Likewise an object around 31 arrays just fits 32,
    // and one more array does not. A repeated key is no error; its outcome has to match the
    // library's.
    const std::vector<Case> cases = {
        {"{}", 1, true},
        {R"({"z":1,"a":[true,null,-2,3.5,"t\u00e9"],"m":{"k":{}}})", 3, true},
        {R"({"z":1,"a":[true,null,-2,3.5,"t\u00e9"],"m":{"k":{}}})", 2, false},
        {R"({"a":1,"a":2})", 1, true},
        {"{\"a\":" + std::string(31, '[') + std::string(31, ']') + "}", 32, true},
        {"{\"a\":" + std::string(32, '[') + std::string(32, ']') + "}", 32, false},
        {"[]", 32, false},
        {"7", 32, false},
        {"{} {}", 32, false},
        {R"({"a":)", 32, false},
        {"", 32, false},
        {std::string("{}\0{\"", 5), 32, false},
    };
    for (const auto& c : cases) {
        // A sentinel value: a refused parse must leave the caller's document as it was, with no
        // half-built result in it.
        ordered out = "untouched";
        ASSERT_EQ(parseJsonObject(c.text, c.depth, out), c.ok) << c.text.substr(0, 40);
        if (c.ok) {
            EXPECT_EQ(out, ordered::parse(c.text)) << c.text.substr(0, 40);
            // Equality alone is too weak for numbers, since the library treats 1 and 1.0 as equal;
            // their dumps differ, so this catches a number built as the wrong type.
            EXPECT_EQ(out.dump(), ordered::parse(c.text).dump()) << c.text.substr(0, 40);
        } else {
            EXPECT_EQ(out, "untouched") << c.text.substr(0, 40);
        }
    }
}

// The check and the parse are a scanner of their own; they must agree with the library's
// parser on well-formed streets and on every kind of damage to them, and build what it builds.
TEST(ServerValidate, JsonObjectTextAgreesWithTheLibraryParser) {
    // Between them the seeds hold escapes with a surrogate pair, loose whitespace, raw UTF-8 of
    // two to four bytes, repeated keys and numbers at the edges: the largest unsigned and smallest
    // signed 64-bit integers, each followed by its neighbour that no longer fits, and 1e400, which
    // is beyond a double.
    const std::vector<std::string> seeds = {
        R"({"g":[{"id":"a-1","posX":-6.5,"posY":0,"posZ":3E+2,"buildData":null,"ok":true,)"
        R"("name":"糖块\u7cfb\ud83d\ude00\n\"\\\/","n":[0,-0,1.25e-3,false,{}]}],"e":{}})",
        "{ \"a\" : [ 1 , 2 ] ,\n\t\"b\" : { \"c\" : \"\" } }\r\n",
        "{\"a\":\"\xf0\x9f\x8d\xac\xe7\xb3\x96\xc3\xa9\"}",
        R"({"n":[18446744073709551615,18446744073709551616,-9223372036854775808,)"
        R"(-9223372036854775809,1e400,-2.5E-7,0.1],"k":{"k":1,"k":{"x":[]}}})",
    };
    // NUL included: the library's parser stops at it, the check refuses it (see below).
    const std::string alphabet = std::string("{}[]\":,.-+eE0123456789tfnrul\\ /\t\nabuD8\x01") +
                                 std::string(1, '\0') + "\x80\xbf\xc2\xe0\xed\xf0\xf4\xff";
    // The standard fixes the sequence mt19937 yields for a given seed, so a failing text turns up
    // again on the next run.
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string t = seeds[rng() % seeds.size()];
        for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
            // The position may equal the length, which lets an insertion append. Erasing and
            // replacing do nothing there, so some texts come through unharmed.
            size_t at = rng() % (t.size() + 1);
            char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0:
                    t.insert(at, 1, c);
                    break;
                case 1:
                    if (at < t.size()) t.erase(at, 1);
                    break;
                default:
                    if (at < t.size()) t[at] = c;
            }
        }
        // A text with a NUL is only checked for refusal and skips the comparison, where the two
        // sides would differ on purpose.
        if (t.find('\0') != std::string::npos) {
            EXPECT_FALSE(isJsonObjectText(t)) << t;
            continue;
        }
        // Undamaged, the first seed is five levels deep (the object, g, its element, n and the
        // empty object in n), so 2 and 3 refuse it and 64 accepts it. The second is two deep and
        // passes at all three limits.
        for (int depth : {2, 3, 64}) {
            const bool expected = support::LibraryAcceptsObject(t, depth);
            ASSERT_EQ(isJsonObjectText(t, depth), expected) << "depth " << depth << ": " << t;
            nlohmann::ordered_json doc;
            ASSERT_EQ(parseJsonObject(t, depth, doc), expected) << "depth " << depth << ": " << t;
            if (expected) {
                const auto library = nlohmann::ordered_json::parse(t);
                ASSERT_EQ(doc.dump(), library.dump()) << t;
                ASSERT_EQ(doc, library) << t;
            }
            // Adds one for each limit that accepts the text, so a single text can count three
            // times.
            accepted += expected;
        }
    }
    EXPECT_GT(accepted, 1000);  // the damage left enough texts whole to compare both ways
}

// Dates are year.month.day, with or without leading zeros. 2000 is a leap year and 2001 is not,
// which decides the two 29 February cases. 1900 is accepted and 1800 refused, so real dates that
// lie too far back fail as well.
TEST(ServerValidate, Birthdays) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"1996.7.16", true},  {"2000.02.29", true}, {"1900.1.1", true},
                          {"2001.2.29", false}, {"1996.13.1", false}, {"1996.0.10", false},
                          {"1996-7-16", false}, {"1996.7", false},    {"1996.7.16.", false},
                          {"", false},          {"1800.1.1", false},  {"19960.7.1", false}};
    for (const auto& c : cases) EXPECT_EQ(isBirthday(c.text), c.ok) << c.text;
}

TEST(ServerToken, SignatureExpiryAndTampering) {
    Keys keys(std::string(64, 'k'));
    Keys other(std::string(64, 'x'));
    // The three numbers are the account, the generation and the expiry time. The signature follows
    // them in the token text.
    std::string token = issueToken(keys, {100001, 3, 2000});
    auto claims = verifyToken(keys, token, 1000);
    // Has to be an ASSERT: it leaves the test before the lines below dereference empty claims.
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->accountId, 100001);
    EXPECT_EQ(claims->generation, 3);

    // Swaps the account number at the front for another of the same length and keeps the
    // signature, which was made for 100001.
    std::string otherAccount = token;
    otherAccount.replace(0, 6, "100002");
    struct Case {
        std::string name, token;
        std::int64_t now;
        const Keys* keys;
    };
    // The expired case asks at exactly 2000, the expiry itself, so a token is valid only before
    // that moment. The other cases ask at 1000, when the untouched token passed, so time cannot be
    // what refuses them.
    const std::vector<Case> refused = {
        {"expired", token, 2000, &keys},
        {"other secret", token, 1000, &other},
        {"account changed", otherAccount, 1000, &keys},
        {"signature cut", token.substr(0, token.size() - 1), 1000, &keys},
        {"empty", "", 1000, &keys},
        {"no signature", "100001.3.2000", 1000, &keys},
    };
    for (const auto& c : refused) EXPECT_FALSE(verifyToken(*c.keys, c.token, c.now)) << c.name;
}

// The digest is compared as text, so lowercase hex digits would fail. The first value is the MD5
// of empty input.
TEST(ServerCrypto, PasswordDigestMatchesTheAppsForm) {
    EXPECT_EQ(md5UpperHex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(md5UpperHex("abc123"), "E99A18C428CB38D5F260853678922E03");
}

#include <filesystem>
#include <fstream>

#include "server/Config.h"

TEST(ServerSettings, FileThenCommandLine) {
    // The process id keeps test processes running side by side from sharing one file.
    auto file = std::filesystem::temp_directory_path() /
                ("street-settings-" + std::to_string(getpid()) + ".json");
    {
        // The enclosing block closes the stream, which flushes the text to disk before
        // parseSettings reads it.
        std::ofstream f(file);
        f << R"({"listen": "0.0.0.0:9000", "db": "sqlite:/tmp/a.db", "argon2-ops": 3, "data-dir": "/srv/street"})";
    }
    // Both spellings of an option are used, value as the next argument and value after an equals
    // sign. The db given here must win over the one in the file, while settings absent here keep
    // the file's values.
    Settings s = parseSettings(
        {"--settings", file.string(), "--db", "postgresql://x/y", "--public-url=https://a.b/"});
    std::filesystem::remove(file);
    EXPECT_EQ(s.host, "0.0.0.0");
    EXPECT_EQ(s.port, 9000);
    EXPECT_EQ(s.db, "postgresql://x/y");
    EXPECT_EQ(s.argon2Ops, 3u);
    // The trailing slash of the given address is dropped.
    EXPECT_EQ(s.publicUrl, "https://a.b");
    // Not set anywhere above: it is derived from data-dir.
    EXPECT_EQ(s.secretFile, "/srv/street/secret");

    Settings d = parseSettings({});
    EXPECT_EQ(d.argon2Ops, 2u);  // libsodium's interactive cost unless a setting lowers it
    EXPECT_EQ(d.argon2MemKib, 64u * 1024);

    // One mistake per row: no port, a port above 65535, an unknown option, a missing value, a
    // stray word, two SMS settings that exclude each other, a zero cost, a value that is no
    // number, and a settings file that cannot be read.
    const std::vector<std::vector<std::string>> bad = {
        {"--listen", "9000"},
        {"--listen", "host:99999"},
        {"--nope", "1"},
        {"--db"},
        {"stray"},
        {"--sms-outbox", "a", "--sms-gateway", "b"},
        {"--argon2-ops", "0"},
        {"--threads", "x"},
        {"--settings", "/no/such/file.json"},
    };
    for (const auto& args : bad) EXPECT_THROW(parseSettings(args), std::runtime_error) << args[0];
}

namespace {

// What the JSON text writer produces reads back as the same values.
TEST(JsonText, WrittenTextReadsBackAsTheSameValues) {
    // Covers what JSON must escape (quotes, backslashes and characters below 0x20, NUL included)
    // and what may stand as it is, such as raw UTF-8 and slashes.
    const std::vector<std::string> texts = {
        "",
        "plain",
        "quote \" and backslash \\",
        "tab\tnewline\ncarriage\r",
        std::string("nul\0x", 5),
        "\x01\x1f",
        "你好，一起逛街吧",
        "emoji \xF0\x9F\x8D\xAD",
        "/slash/ and </script>",
    };
    std::string out;
    server::JsonText w(out);
    w.beginArray();
    for (const auto& t : texts)
        w.beginObject()
            .key("text")
            .value(t)
            .key("n")
            .value(std::int64_t{-42})
            .key("b")
            .value(true)
            .key("id")
            .quoted(std::int64_t{100001})
            .endObject();
    // Appends an empty array after the objects and then closes the outer one, hence the size of
    // texts.size() + 1 and the array expected at the back.
    w.beginArray().endArray().endArray();
    auto parsed = nlohmann::json::parse(out);
    ASSERT_EQ(parsed.size(), texts.size() + 1) << out;
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(parsed[i]["text"], texts[i]) << i;
        EXPECT_EQ(parsed[i]["n"], -42);
        EXPECT_EQ(parsed[i]["b"], true);
        EXPECT_EQ(parsed[i]["id"], "100001");
    }
    EXPECT_TRUE(parsed.back().is_array());

    // Keys that need escaping or are long, and bare values first and after others.
    const std::string longKey(60, 'k');
    // Emptied first, because parse accepts only a single document in out.
    out.clear();
    server::JsonText m(out);
    m.beginObject().key("quo\"te").value(false).key(longKey).beginArray();
    m.quoted(std::int64_t{-12}).value(std::int64_t{7}).value(false).value("s").value(true);
    m.value(std::int64_t{-9}).quoted(std::int64_t{0});
    m.endArray().endObject();
    auto mixed = nlohmann::json::parse(out);
    EXPECT_EQ(mixed["quo\"te"], false) << out;
    // Numbers written with quoted must come back as strings and those written with value as
    // numbers, in the order written.
    EXPECT_EQ(mixed[longKey], nlohmann::json::parse(R"(["-12",7,false,"s",true,-9,"0"])")) << out;
}

}  // namespace
