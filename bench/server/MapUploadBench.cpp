// Cost of storing and reading back a whole street of 10,000 and 40,000 cells: the body check
// in process (the former three passes against the one-pass parse plus the street check), and
// upload and fetch against a real street-server, with the server's own logged time.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "server/Validate.h"
#include "support/ApiClient.h"
#include "support/Files.h"
#include "support/StreetServer.h"
#include "support/StreetText.h"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Any count but 10000 gets the 40,000 cell street, so a new size needs its own string here. The
// first call generates both; callers make it before their timed loop. The strings are static, so
// the reference stays valid after the return.
const std::string& StreetOf(int cells) {
    static std::string s10 = support::GeneratedStreet(10000), s40 = support::GeneratedStreet(40000);
    return cells == 10000 ? s10 : s40;
}

// The street is JSON text held as a string inside the body, so dump() escapes its quotes. That is
// why the checks below have two layers: the body, then the text found in mapData.
std::string Body(int cells) {
    return json{{"accountId", "100001"}, {"mapData", StreetOf(cells)}}.dump();
}

// Reads the text three times: a check of the body, a parse of the body into `doc`, and a check of
// the street taken from it. Compare with BM_CheckOnePass, which gets the same body.
void BM_CheckThreePasses(benchmark::State& state) {
    const std::string body = Body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        bool ok = support::LibraryAcceptsObject(body, 32);
        ordered doc = ordered::parse(body);
        ok = ok && support::LibraryAcceptsObject(doc["mapData"].get_ref<const std::string&>(), 64);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The parts of the check: the body's parse, and the street's scan.
void BM_BodyParse(benchmark::State& state) {
    const std::string body = Body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new document for each pass, so no parse reuses an earlier result; freeing it is part
        // of the measured time.
        ordered doc;
        benchmark::DoNotOptimize(server::parseJsonObject(body, 32, doc));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_StreetScan(benchmark::State& state) {
    // The street's plain text without the body's escaping, so the byte rate below refers to fewer
    // bytes than that of BM_BodyParse.
    const std::string& street = StreetOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(server::isJsonObjectText(street));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * street.size()));
}

void BM_CheckOnePass(benchmark::State& state) {
    const std::string body = Body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ordered doc;
        // The order matters: mapData is looked up only once the body has parsed as an object.
        // get_ref hands out the string inside `doc` without copying it, and throws if the value is
        // not a string.
        bool ok = server::parseJsonObject(body, 32, doc) &&
                  server::isJsonObjectText(doc["mapData"].get_ref<const std::string&>());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// Members are destroyed in reverse order, so the client goes before the server it talks to.
struct Live {
    std::unique_ptr<support::StreetServer> server;
    std::unique_ptr<support::ApiClient> api;
    support::Account account;
};

// Starts the server and signs in on the first call; later calls share that server and account, so
// a stored street carries over from one benchmark to the next. If the set-up throws, the static
// stays unset and the next call tries again.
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
    // `from` must not exceed the log's length, or substr throws. Callers take it from the log's
    // size before their loop, which leaves out the requests of earlier benchmarks.
    std::istringstream in(log.substr(from));
    double sum = 0;
    int n = 0;
    for (std::string l; std::getline(in, l);) {
        // The length is tested before compare(), which would throw on a line shorter than two
        // characters. A line without the closing "ms" has no time to read and is passed over.
        if (l.rfind(line, 0) != 0 || l.size() < 3 || l.compare(l.size() - 2, 2, "ms") != 0)
            continue;
        size_t space = l.rfind(' ');
        // The time is the last word with its unit attached: for a line ending in " 12.5ms", stod
        // reads 12.5 and stops at the "m".
        sum += std::stod(l.substr(space + 1));
        ++n;
    }
    // No matching line gives 0 rather than a division by zero.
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
    // Counts the street's own bytes, not the escaped or compressed body, so the rates of both
    // uploads and the fetch can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * street.size()));
}

// The body as the app sends a whole street: gzip-compressed (level 1, compressed once here).
void BM_UploadGzipToServer(benchmark::State& state) {
    Live& live = Server();
    const std::string& street = StreetOf(static_cast<int>(state.range(0)));
    const std::string body =
        support::Gzip(json{{"accountId", live.account.id}, {"mapData", street}}.dump());
    // A client of its own, because the body goes out as ready-made gzip bytes with a matching
    // Content-Encoding header.
    httplib::Client http(live.server->url());
    http.set_read_timeout(60);
    const size_t from = live.server->log().size();
    for (auto _ : state) {
        auto r = http.Post(
            "/map/update",
            {{"Authorization", "Bearer " + live.account.token}, {"Content-Encoding", "gzip"}}, body,
            "application/json");
        // `r` is empty when no reply arrived, so it is tested before its body is read. A reply
        // without a "code" counts as 0 and therefore as failed.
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
    // Stores the street of this size first, since the account may still hold another one. It comes
    // before `from` is taken and before the loop, so it enters neither time. Its reply is not
    // looked at: a failed upload shows up as a difference below.
    live.api->post("/map/update", {{"accountId", live.account.id}, {"mapData", street}},
                   live.account.token);
    const size_t from = live.server->log().size();
    for (auto _ : state) {
        std::string map, why;
        // Comparing the whole text is part of each timed pass.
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
// Real time, because much of the work happens in the server while this thread waits, and its CPU
// time would leave that out.
BENCHMARK(BM_UploadToServer)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadGzipToServer)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FetchFromServer)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
