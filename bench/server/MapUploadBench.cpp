// Cost of storing and reading back a whole street of 10,000 and 40,000 cells: the body check
// in process (the former three passes against the one-pass parse plus the street check), and
// upload and fetch against a real street-server, with the server's own logged time.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <zlib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "server/Validate.h"
#include "support/ApiClient.h"
#include "support/Files.h"
#include "support/StreetServer.h"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Groups of 4 to 30 cells, every fifth cell with a block: about 190 bytes per cell.
std::string Street(int cells) {
    std::mt19937 rng(7);
    auto guid = [&] {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20) s += '-';
            s += digits[rng() % 16];
        }
        return s;
    };
    json street = json::object();
    for (int made = 0, n = 0; made < cells; ++n) {
        const std::string group = guid();
        const int size = 4 + static_cast<int>(rng() % 27);
        for (int i = 0; i < size && made < cells; ++i, ++made) {
            json block = nullptr;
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
            street[group].push_back({{"id", guid()},
                                     {"posX", (n % 200) * 8 + i % 6},
                                     {"posY", 0},
                                     {"posZ", (n / 200) * 8 + i / 6},
                                     {"girdType", 0},
                                     {"buildData", block},
                                     {"mapGroup", group},
                                     {"groupName", nullptr},
                                     {"shareMessageId", nullptr}});
        }
    }
    return street.dump();
}

const std::string& StreetOf(int cells) {
    static std::string s10 = Street(10000), s40 = Street(40000);
    return cells == 10000 ? s10 : s40;
}

std::string Body(int cells) {
    return json{{"accountId", "100001"}, {"mapData", StreetOf(cells)}}.dump();
}

// The former check: the library's parser driven by a nesting counter.
struct LibraryCheck : nlohmann::json::json_sax_t {
    int depth = 0, maxDepth;
    bool first = true, objectFirst = false;
    explicit LibraryCheck(int m) : maxDepth(m) {}
    bool open(bool object) {
        if (first) objectFirst = object;
        first = false;
        return ++depth <= maxDepth;
    }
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
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

bool LibraryObjectText(const std::string& s, int maxDepth) {
    LibraryCheck sax(maxDepth);
    return json::sax_parse(s, &sax, json::input_format_t::json, true) && sax.objectFirst;
}

void BM_CheckThreePasses(benchmark::State& state) {
    const std::string body = Body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        bool ok = LibraryObjectText(body, 32);
        ordered doc = ordered::parse(body);
        ok = ok && LibraryObjectText(doc["mapData"].get_ref<const std::string&>(), 64);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The parts of the check: the body's parse, and the street's scan.
void BM_BodyParse(benchmark::State& state) {
    const std::string body = Body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ordered doc;
        benchmark::DoNotOptimize(server::parseJsonObject(body, 32, doc));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_StreetScan(benchmark::State& state) {
    const std::string& street = StreetOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(server::isJsonObjectText(street));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * street.size()));
}

void BM_CheckOnePass(benchmark::State& state) {
    const std::string body = Body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ordered doc;
        bool ok = server::parseJsonObject(body, 32, doc) &&
                  server::isJsonObjectText(doc["mapData"].get_ref<const std::string&>());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

struct Live {
    std::unique_ptr<support::StreetServer> server;
    std::unique_ptr<support::ApiClient> api;
    support::Account account;
};

Live& Server() {
    static Live live = [] {
        Live l;
        l.server = std::make_unique<support::StreetServer>(
            support::ServerOptions{.dir = support::MakeTempDir("street-map-bench")});
        l.api = std::make_unique<support::ApiClient>(l.server->url());
        std::string why;
        l.account = l.api->login(l.server->devPhones()[0], l.server->devPassword(), &why);
        if (l.account.id.empty()) throw std::runtime_error("sign-in failed: " + why);
        return l;
    }();
    return live;
}

// Mean of the times the server logged for `line` requests since `from` bytes of its log.
double LoggedMs(const std::string& log, size_t from, const std::string& line) {
    std::istringstream in(log.substr(from));
    double sum = 0;
    int n = 0;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind(line, 0) != 0 || l.size() < 3 || l.compare(l.size() - 2, 2, "ms") != 0)
            continue;
        size_t space = l.rfind(' ');
        sum += std::stod(l.substr(space + 1));
        ++n;
    }
    return n ? sum / n : 0;
}

void BM_UploadToServer(benchmark::State& state) {
    Live& live = Server();
    const std::string& street = StreetOf(static_cast<int>(state.range(0)));
    const json body = {{"accountId", live.account.id}, {"mapData", street}};
    const size_t from = live.server->log().size();
    for (auto _ : state) {
        support::Reply r = live.api->post("/map/update", body, live.account.token);
        if (r.code() != 200) state.SkipWithError(r.text().c_str());
    }
    state.counters["server_ms"] = LoggedMs(live.server->log(), from, "POST /map/update 200 200 ");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * street.size()));
}

std::string Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The body as the app sends a whole street: gzip-compressed (level 1, compressed once here).
void BM_UploadGzipToServer(benchmark::State& state) {
    Live& live = Server();
    const std::string& street = StreetOf(static_cast<int>(state.range(0)));
    const std::string body = Gzip(json{{"accountId", live.account.id}, {"mapData", street}}.dump());
    httplib::Client http(live.server->url());
    http.set_read_timeout(60);
    const size_t from = live.server->log().size();
    for (auto _ : state) {
        auto r = http.Post(
            "/map/update",
            {{"Authorization", "Bearer " + live.account.token}, {"Content-Encoding", "gzip"}}, body,
            "application/json");
        if (!r || json::parse(r->body, nullptr, false).value("code", 0) != 200)
            state.SkipWithError("the upload failed");
    }
    state.counters["server_ms"] = LoggedMs(live.server->log(), from, "POST /map/update 200 200 ");
    state.counters["sent_bytes"] = static_cast<double>(body.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * street.size()));
}

void BM_FetchFromServer(benchmark::State& state) {
    Live& live = Server();
    const std::string& street = StreetOf(static_cast<int>(state.range(0)));
    live.api->post("/map/update", {{"accountId", live.account.id}, {"mapData", street}},
                   live.account.token);
    const size_t from = live.server->log().size();
    for (auto _ : state) {
        std::string map, why;
        if (!live.api->storedMap(live.account, &map, &why) || map != street)
            state.SkipWithError("the fetched street differs");
    }
    const std::string line = "GET /map/getMap/" + live.account.id + " 200 200 ";
    state.counters["server_ms"] = LoggedMs(live.server->log(), from, line);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * street.size()));
}

}  // namespace

BENCHMARK(BM_CheckThreePasses)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyParse)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreetScan)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckOnePass)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadToServer)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadGzipToServer)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FetchFromServer)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
