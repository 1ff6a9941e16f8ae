// Streets of tens of thousands of cells stored and read back through a real server.
#include <zlib.h>

#include "Harness.h"
#include "engine/core/Log.h"
#include "engine/net/Http.h"
#include "support/StreetText.h"

namespace streettest {
namespace {

// Sends generated streets of megabytes through the map routes, plain and gzip-compressed, and
// compares what comes back byte for byte. A test signs in, uploads through the harness, a raw HTTP
// client or the engine's client, and then reads the street back with the same token. Where an
// upload must be refused, a good street is stored first, so that reading it again shows the
// refusal changed nothing. Gunzip unpacks an answer by hand and returns an empty string unless the
// gzip stream is complete.
std::string Gunzip(const std::string& z) {
    z_stream s{};
    // 15 is the largest window size, and adding 16 makes zlib expect a gzip header and trailer
    // instead of its own format.
    if (inflateInit2(&s, 15 + 16) != Z_OK) return "";
    std::string out;
    char buf[1 << 16];
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    int rc = Z_OK;
    // Each pass offers an empty 64 KiB buffer. The loop ends at the end of the stream or on an
    // error; input that is cut off also ends it, since inflate reports an error once it can make
    // no progress.
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        // Appends before the result is tested, because the call that reports the end of the stream
        // may also deliver the last bytes.
        out.append(buf, sizeof buf - s.avail_out);
    }
    inflateEnd(&s);
    return rc == Z_STREAM_END ? out : "";
}

class ServerBigMap : public ServerTest {
protected:
    Reply upload(const User& u, const std::string& map) const {
        return server->post("/map/update", {{"accountId", u.id}, {"mapData", map}}, u.token);
    }
    // Sends the bytes untouched but labelled as gzip, so a test can pass broken data too. A failed
    // connection comes back as a Reply with error set.
    Reply postGzip(const User& u, const std::string& bytes) const {
        httplib::Client http(server->url());
        http.set_read_timeout(30);
        auto r = http.Post("/map/update",
                           {{"Authorization", "Bearer " + u.token}, {"Content-Encoding", "gzip"}},
                           bytes, "application/json");
        Reply out{};
        if (!r) {
            out.error = "no answer";
            return out;
        }
        out.status = r->status;
        // With exceptions turned off, an answer that is not JSON gives a discarded value instead
        // of throwing.
        out.body = json::parse(r->body, nullptr, false);
        return out;
    }
    // Gives an empty string when mapData is missing or not a string, so a comparison with a real
    // street fails without an exception.
    std::string stored(const User& u) const {
        Reply r = server->get("/map/getMap/" + u.id, u.token);
        EXPECT_EQ(r.code(), 200) << r.text();
        const json m = r.data().value("mapData", json());
        return m.is_string() ? m.get<std::string>() : "";
    }
};

TEST_P(ServerBigMap, AFortyThousandCellStreetIsStoredAndReadBackExactly) {
    User a = server->login(phone(1));
    const std::string street = support::GeneratedStreet(40000);
    // Checks the generator first: at 7 MiB or less the street would not test what this case is
    // for.
    ASSERT_GT(street.size(), 7u << 20);
    Reply saved = upload(a, street);
    ASSERT_EQ(saved.code(), 200) << saved.text();
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text, as
    // EXPECT_EQ would.
    EXPECT_TRUE(stored(a) == street);

    // A friend who may look reads the same text.
    User b = server->login(phone(2));
    // The friendship has to exist before b asks, since the street is read with b's token and not
    // the owner's.
    friendsWith(a, b);
    Reply seen = server->get("/map/getMap/" + a.id, b.token);
    ASSERT_EQ(seen.code(), 200) << seen.text();
    EXPECT_TRUE(seen.data()["mapData"] == street);
}

TEST_P(ServerBigMap, AStreetOverTheCapIsRefusedAsTooLargeAndTheStoredOneStays) {
    User a = server->login(phone(1));
    const std::string street = support::GeneratedStreet(40000);
    ASSERT_EQ(upload(a, street).code(), 200);

    // Twice the cells is still a sound street, just over 16 MB.
    const std::string huge = support::GeneratedStreet(90000, 8);
    // Makes sure the street really exceeds 16777216 bytes, so that the 413 below is put to the
    // test.
    ASSERT_GT(huge.size(), 16u << 20);
    Reply r = upload(a, huge);
    EXPECT_EQ(r.code(), 413) << r.text();
    EXPECT_EQ(r.msg(), "街区数据过大，最多16MB");
    EXPECT_TRUE(stored(a) == street);
}

// A gzip body is taken in at its sent size and inflated at most to the body cap: a street
// arrives whole, a bomb is refused as too large, and broken gzip as unreadable.
TEST_P(ServerBigMap, AGzipUploadIsInflatedWithinTheBodyCap) {
    User a = server->login(phone(1));
    const std::string street = support::GeneratedStreet(40000);
    auto post = [&](const std::string& bytes) { return postGzip(a, bytes); };
    const std::string body = json{{"accountId", a.id}, {"mapData", street}}.dump();
    const std::string zipped = support::Gzip(body);
    // Shows that compression shrinks the body to less than a third, so the upload differs clearly
    // from a plain one.
    ASSERT_LT(zipped.size(), body.size() / 3);
    Reply saved = post(zipped);
    ASSERT_EQ(saved.code(), 200) << saved.text();
    EXPECT_TRUE(stored(a) == street);

    struct Case {
        const char* name;
        std::string bytes;
        int code;
    };
    // The spaces go in right after the opening brace, where JSON allows them. The inflated text is
    // therefore still valid, and only its 40 MiB can be the reason for refusal.
    std::string bomb = json{{"accountId", a.id}, {"mapData", "{}"}}.dump();
    bomb.insert(1, std::string(40 << 20, ' '));  // about 40 KB once compressed
    // Half of a good stream: it starts as valid gzip but its end is missing.
    std::string cut = support::Gzip(body);
    cut.resize(cut.size() / 2);
    const std::vector<Case> refused = {
        {"inflates past the cap", support::Gzip(bomb), 413},
        {"cut off", cut, 400},
        {"not gzip", body.substr(0, 1000), 400},
    };
    for (const auto& c : refused) {
        // Every body is under 1 MiB as sent, so the 413 must come from the inflated size.
        ASSERT_LT(c.bytes.size(), 1u << 20) << c.name;
        EXPECT_EQ(post(c.bytes).code(), c.code) << c.name;
    }
    EXPECT_TRUE(stored(a) == street);
}

// A client that takes gzip gets the street compressed; one that refuses it, or says
// nothing, gets the same bytes plain.
TEST_P(ServerBigMap, AFetchedStreetIsCompressedForAClientThatTakesGzip) {
    User a = server->login(phone(1));
    const std::string street = support::GeneratedStreet(40000);
    ASSERT_EQ(upload(a, street).code(), 200);
    httplib::Client http(server->url());
    // Keeps the client from unpacking the answer, so the test sees the bytes as they were sent.
    http.set_decompress(false);
    http.set_read_timeout(30);
    // An empty argument sends no Accept-Encoding from here, which is the case of a client that
    // says nothing.
    auto fetch = [&](const std::string& accept) {
        httplib::Headers h = {{"Authorization", "Bearer " + a.token}};
        if (!accept.empty()) h.emplace("Accept-Encoding", accept);
        return http.Get("/map/getMap/" + a.id, h);
    };
    auto plain = fetch("");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_TRUE(json::parse(plain->body)["data"]["mapData"] == street);

    // Gzip ranks below br in this header and must still be picked.
    auto zipped = fetch("br;q=1.0, gzip;q=0.8");
    ASSERT_TRUE(zipped);
    EXPECT_EQ(zipped->get_header_value("Content-Encoding"), "gzip");
    // Vary tells caches that the answer depends on this request header, so a compressed copy is
    // not handed to a client that cannot read it.
    EXPECT_EQ(zipped->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_LT(zipped->body.size(), plain->body.size() / 3);
    EXPECT_TRUE(Gunzip(zipped->body) == plain->body);

    // A weight of q=0 means the coding is not acceptable, "*;q=0" rules out every coding not
    // named, and deflate alone does not offer gzip.
    for (const std::string accept : {"gzip;q=0", "identity", "*;q=0", "deflate"}) {
        auto r = fetch(accept);
        ASSERT_TRUE(r) << accept;
        EXPECT_FALSE(r->has_header("Content-Encoding")) << accept;
        EXPECT_TRUE(r->body == plain->body) << accept;
    }
    // Small answers stay plain whatever the client takes.
    auto small = http.Get(path("/friend/getAccountInfo", {{"accountId", a.id}}),
                          {{"Authorization", "Bearer " + a.token}, {"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->has_header("Content-Encoding"));
}

// The app's HTTP client sends the street compressed, asks for gzip, and hands on the decoded
// answer.
TEST_P(ServerBigMap, TheEngineClientSendsAndReadsTheStreetCompressed) {
    User a = server->login(phone(1));
    const std::string street = support::GeneratedStreet(40000);
    engine::Logger log;
    engine::HttpClient http(log);
    // Turns the callback-based client into a blocking call: it waits and polls for up to 3000
    // rounds until the callback has stored an answer. If none arrives, the caller gets a
    // default-constructed response.
    auto exchange = [&](engine::HttpRequest request) {
        request.headers.Set("Authorization", "Bearer " + a.token);
        std::optional<engine::HttpResponse> answer;
        http.Send(std::move(request), [&](const engine::HttpResponse& r) { answer = r; });
        for (int i = 0; i < 3000 && !answer; ++i) {
            http.WaitForActivity(10);
            http.Poll();
        }
        return answer.value_or(engine::HttpResponse{});
    };
    engine::HttpRequest up = engine::HttpRequest::Post(
        server->url() + "/map/update", json{{"accountId", a.id}, {"mapData", street}}.dump(),
        "application/json");
    // The body is handed over as plain JSON, and this flag asks the client to compress it.
    up.gzipBody = true;
    engine::HttpResponse saved = exchange(std::move(up));
    ASSERT_TRUE(saved.ok()) << saved.ErrorDescription();
    EXPECT_EQ(json::parse(saved.body).value("code", 0), 200) << saved.body;

    engine::HttpResponse got =
        exchange(engine::HttpRequest::Get(server->url() + "/map/getMap/" + a.id));
    ASSERT_TRUE(got.ok()) << got.ErrorDescription();
    // The header still names gzip although the body is already unpacked, which is why it can be
    // parsed directly below.
    EXPECT_EQ(got.headers.Get("Content-Encoding"), "gzip");
    EXPECT_TRUE(json::parse(got.body)["data"]["mapData"] == street);
}

// Large streets are stored and read on both databases, so a size limit in either one would show.
INSTANTIATE_TEST_SUITE_P(Backends, ServerBigMap,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace streettest
