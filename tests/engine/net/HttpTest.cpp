// The HTTP client against a real server on 127.0.0.1, driven by the engine's frames.

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/net/Http.h"
#include "support/FreePort.h"

using namespace engine;

namespace {

// The server listens on a thread of its own while the engine runs on the test's thread. Responses
// are delivered from inside RunFrame, so a test that waits for one has to keep running frames,
// which Pump and Exchange do.
class EngineNetHttp : public ::testing::Test {
public:
    void SetUp() override {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Date", "Mon, 06 Nov 2023 08:00:00 GMT");
            res.set_header("X-Test", "yes");
            res.set_content("hi there", "text/plain");
        });
        server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            // The flag is tested under the lock before and after each wake-up, so a notice sent
            // before the wait began is not missed. The ten seconds bound the handler if nobody
            // releases it.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            res.set_content("late", "text/plain");
        });
        server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        // Writes method, content type, token and body with one space between them. A missing
        // header leaves its place empty, so a bare DELETE comes back as the word followed by three
        // spaces.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string text = req.method + " " + req.get_header_value("Content-Type") + " " +
                               req.get_header_value("X-Token") + " " + req.body;
            res.set_content(text, "text/plain");
        };
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Delete("/echo", echo);
        server.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
            std::string out;
            // A part becomes name|filename|type|content; and a plain field leaves the middle two
            // empty, as in "note|||n;".
            for (const auto& [name, f] : req.files)
                out += name + "|" + f.filename + "|" + f.content_type + "|" + f.content + ";";
            res.set_content(out, "text/plain");
        });
        server.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 'a'), "text/plain");
        });
        // No length announced: only a check while streaming can stop it.
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // Four pieces of 250 make 1000 bytes, the same size as /sized, so both paths can be
            // tested with the same limits.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::string piece(250, 'b');
                for (int i = 0; i < 4; ++i) sink.write(piece.data(), piece.size());
                sink.done();
                return true;
            });
        });
        // The port is bound before the thread starts, so Url has the real number as soon as SetUp
        // returns.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits for the listener for about a second at most, 500 times 2 ms, as the new thread may
        // not have got there yet.
        for (int i = 0; i < 500 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void TearDown() override {
        enginePtr.reset();  // closes pooled connections so the server stops at once
        {
            std::lock_guard lock(mutex);
            // Changed under the mutex, otherwise a handler between its test of the flag and its
            // sleep could miss the notice and hold up the shutdown.
            release = true;
        }
        released.notify_all();
        server.stop();
        // Must come after stop(), which makes the listening call return; a std::thread still
        // joinable at destruction ends the program.
        thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Frames until done() holds; bounded so a broken client fails instead of hanging.
    bool Pump(const std::function<bool()>& done) {
        // done() runs before each round and once more for the return value, so a condition that
        // counts its own calls is counted one extra time.
        for (int i = 0; i < 2000 && !done(); ++i) {
            // Without this wait the 2000 frames could be over before the server had time to
            // answer.
            engine.http().WaitForActivity(10);
            engine.RunFrame(0.016);
        }
        return done();
    }
    // Turns the callback into a plain return value. If no answer comes, the expectation fails and
    // a default response is returned, so the caller never reads an empty optional.
    HttpResponse Exchange(HttpRequest request) {
        std::optional<HttpResponse> got;
        // The response is copied out, since the reference is handed over for the callback.
        // Capturing got by reference works because Pump runs before this method returns.
        engine.http().Send(std::move(request), [&](const HttpResponse& r) { got = r; });
        EXPECT_TRUE(Pump([&] { return got.has_value(); }));
        return got.value_or(HttpResponse{});
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::unique_ptr<Engine> enginePtr = std::make_unique<Engine>();
    Engine& engine = *enginePtr;
};

TEST_F(EngineNetHttp, ExchangesEndWithTheRightStatusBodyAndError) {
    struct Row {
        const char* name;
        std::function<HttpRequest(EngineNetHttp&)> request;
        // Zero where no HTTP answer arrived, as for a time-out or a refused connection.
        long status;
        // True when the exchange itself failed. A 404 or 500 is a proper answer: its error stays
        // empty, and the problem shows in the status and the description.
        bool transportError;
        std::string body;
        std::string description;  // ErrorDescription(), or a prefix of it
    };
    const std::vector<Row> rows = {
        {"200 with body", [](EngineNetHttp& f) { return HttpRequest::Get(f.Url("/hello")); }, 200,
         false, "hi there", ""},
        {"404 is a completed answer",
         [](EngineNetHttp& f) { return HttpRequest::Get(f.Url("/missing")); }, 404, false, "",
         "HTTP/1.1 404 Not Found"},
        {"500 keeps its body", [](EngineNetHttp& f) { return HttpRequest::Get(f.Url("/fail")); },
         500, false, "broken", "HTTP/1.1 500 Internal Server Error"},
        {"redirect is followed",
         [](EngineNetHttp& f) { return HttpRequest::Get(f.Url("/redirect")); }, 200, false,
         "hi there", ""},
        {"time-out",
         [](EngineNetHttp& f) {
             HttpRequest r = HttpRequest::Get(f.Url("/slow"));
             // Far shorter than the handler's hold, so the client gives up first.
             r.timeoutSeconds = 0.2;
             return r;
         },
         0, true, "", ""},
        {"refused connection",
         [](EngineNetHttp&) {
             // The port is asked for when this row runs, just before use, which leaves little time
             // for another process to take it.
             return HttpRequest::Get("http://127.0.0.1:" + std::to_string(support::FreePort()) +
                                     "/x");
         },
         0, true, "", ""},
        {"scheme other than http(s) is refused",
         [](EngineNetHttp&) { return HttpRequest::Get("file:///etc/passwd"); }, 0, true, "", ""},
        {"JSON POST",
         [](EngineNetHttp& f) {
             auto r =
                 HttpRequest::Post(f.Url("/echo"), R"({"a":1})", "application/json;charset=utf-8");
             r.headers.Set("X-Token", "t1");
             return r;
         },
         200, false, "POST application/json;charset=utf-8 t1 {\"a\":1}", ""},
        {"PUT",
         [](EngineNetHttp& f) {
             return HttpRequest::Put(f.Url("/echo"), R"({"id":7})", "application/json");
         },
         200, false, "PUT application/json  {\"id\":7}", ""},
        {"DELETE", [](EngineNetHttp& f) { return HttpRequest::Delete(f.Url("/echo")); }, 200, false,
         "DELETE   ", ""},
        {"multipart form",
         [](EngineNetHttp& f) {
             // The length 6 is spelled out because the content holds a zero byte, where a
             // conversion from a plain literal would stop. The echoed body shows that the zero and
             // the byte after it arrive.
             return HttpRequest::PostForm(f.Url("/upload"),
                                          {HttpFormPart::File("file", std::string("\x89PNG\0\1", 6),
                                                              "head.png", "image/png"),
                                           HttpFormPart::Field("note", "n")});
         },
         200, false, "file|head.png|image/png|" + std::string("\x89PNG\0\1", 6) + ";note|||n;", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpResponse r = Exchange(row.request(*this));
        // Completed means that the exchange is over, not that it succeeded: it holds for the
        // failing rows as well.
        EXPECT_TRUE(r.completed);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(!r.error.empty(), row.transportError) << r.error;
        if (row.transportError) {
            // The wording of a transport failure is left open; there just has to be some text.
            EXPECT_FALSE(r.ErrorDescription().empty());
        } else {
            EXPECT_EQ(r.body, row.body);
            EXPECT_EQ(r.ErrorDescription(), row.description);
        }
    }
}

TEST_F(EngineNetHttp, BodiesOverTheLimitFailTheExchange) {
    struct Row {
        const char* path;
        std::uint64_t limit;
        bool refused;
    };
    // Both bodies have 1000 bytes. A limit of 999 refuses them and 1000 lets them through, so the
    // limit is the largest size allowed; 0 switches the check off.
    const Row rows[] = {
        {"/sized", 999, true},   {"/sized", 1000, false},   {"/sized", 0, false},
        {"/chunked", 999, true}, {"/chunked", 1000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " limit " + std::to_string(row.limit));
        HttpRequest req = HttpRequest::Get(Url(row.path));
        req.maxBodyBytes = row.limit;
        HttpResponse r = Exchange(req);
        EXPECT_TRUE(r.completed);
        if (row.refused) {
            EXPECT_FALSE(r.ok());
            // Both refused rows use 999, which is why the number can stand in the expected text.
            EXPECT_NE(r.error.find("larger than the limit of 999 bytes"), std::string::npos)
                << r.error;
            // No partial body is handed over: in the chunked case the first 750 bytes fit the
            // limit, but they are not delivered either.
            EXPECT_TRUE(r.body.empty());
        } else {
            EXPECT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(r.body.size(), 1000u);
        }
    }
    // A request has a limit by default, since a value of 0 would mean none.
    EXPECT_GT(HttpRequest::Get("x").maxBodyBytes, 0u);
}

TEST_F(EngineNetHttp, HeaderLookupIgnoresCase) {
    HttpResponse r = Exchange(HttpRequest::Get(Url("/hello")));
    ASSERT_TRUE(r.ok());
    for (const char* name : {"Date", "DATE", "date", "x-test"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(r.headers.Has(name));
    }
    EXPECT_EQ(r.headers.Get("DATE"), "Mon, 06 Nov 2023 08:00:00 GMT");
    // A missing header reads as an empty string, so code that must tell missing from empty needs
    // Has.
    EXPECT_EQ(r.headers.Get("X-Missing"), "");
}

TEST_F(EngineNetHttp, CallbacksRunOnlyFromTheFramesHttpPhase) {
    std::thread::id mainThread = std::this_thread::get_id();
    int calls = 0;
    FramePhase phase = FramePhase::Idle;
    engine.http().Send(HttpRequest::Get(Url("/hello")), [&](const HttpResponse&) {
        ++calls;
        // Read inside the callback, because the phase moves on before RunFrame returns to the
        // test.
        phase = engine.phase();
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
    });
    ASSERT_TRUE(Pump([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(phase, FramePhase::Http);
    // The request is off the pending list once its callback has run.
    EXPECT_EQ(engine.http().pendingCount(), 0u);
}

// Adds nothing of its own; it serves as the owner of a request or the host of a routine.
class Holder : public Component {};

TEST_F(EngineNetHttp, CancelledOrOrphanedRequestsCallNothing) {
    int calls = 0;
    HttpRequestId id =
        engine.http().Send(HttpRequest::Get(Url("/hello")), [&](const HttpResponse&) { ++calls; });
    engine.http().Cancel(id);
    // No frame has run since Cancel, so the request must leave the pending list at once.
    EXPECT_FALSE(engine.http().IsPending(id));

    auto* owner = engine.CreateNode("o")->AddComponent<Holder>();
    engine.http().Send(
        HttpRequest::Get(Url("/hello")), [&](const HttpResponse&) { ++calls; }, owner);
    // The owner passed to Send ties the request to that component, so its destruction drops the
    // request without a call to Cancel.
    engine.Destroy(owner);
    int frames = 0;
    // Runs at least 20 frames even if nothing is pending earlier, which gives a stray callback
    // time to show up in calls.
    Pump([&] { return ++frames > 20 && engine.http().pendingCount() == 0; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(engine.http().pendingCount(), 0u);
}

// The routine keeps the pointers and the reference, not what they refer to, so the fixture, the
// engine and the list must outlive it. Each await suspends until its response is there, so the
// second request is not sent before the first has ended.
Routine FetchTwice(EngineNetHttp* f, Engine& e, std::vector<std::string>* out) {
    HttpResponse a = co_await e.http().Fetch(HttpRequest::Get(f->Url("/hello")));
    out->push_back(std::to_string(a.status) + " " + a.body);
    HttpResponse b = co_await e.http().Fetch(HttpRequest::Get(f->Url("/fail")));
    out->push_back(std::to_string(b.status) + " " + b.body);
}

TEST_F(EngineNetHttp, RoutinesAwaitExchanges) {
    std::vector<std::string> out;
    auto* host = engine.CreateNode("host")->AddComponent<Holder>();
    RoutineHandle h = host->StartRoutine(FetchTwice(this, engine, &out));
    // The handle tells when the routine has run to its end; the list is complete from then on.
    ASSERT_TRUE(Pump([&] { return !engine.routines().IsRunning(h); }));
    EXPECT_EQ(out, (std::vector<std::string>{"200 hi there", "500 broken"}));
}

Routine FetchSlow(EngineNetHttp* f, Engine& e, bool* resumed) {
    // The flag after this line is set just when the await hands control back, so it stays false if
    // the routine dies while suspended.
    co_await e.http().Fetch(HttpRequest::Get(f->Url("/slow")));
    *resumed = true;
}

TEST_F(EngineNetHttp, HostDeathCancelsTheAwaitedRequest) {
    bool resumed = false;
    auto* host = engine.CreateNode("host")->AddComponent<Holder>();
    host->StartRoutine(FetchSlow(this, engine, &resumed));
    engine.RunFrame(0.016);
    // Confirms that the request is under way before the host dies, otherwise the zero below would
    // prove nothing. The server holds /slow back, so it cannot have finished by itself.
    EXPECT_EQ(engine.http().pendingCount(), 1u);
    // Destroys the whole node, which takes the component and the routine it hosts along.
    engine.Destroy(&host->node());
    engine.RunFrame(0.016);
    EXPECT_EQ(engine.http().pendingCount(), 0u);
    EXPECT_FALSE(resumed);
}

}  // namespace
