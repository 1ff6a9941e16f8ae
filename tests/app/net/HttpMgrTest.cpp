// HttpMgr against a scripted local responder: the judging rules per request kind, the
// overlay around requests, what each endpoint puts on the wire, and what reaches the log.

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "NetFixture.h"
#include "app/account/MD5Tool.h"
#include "app/net/Envelope.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/MapMgr.h"
#include "support/FreePort.h"

namespace {

// Holds copies of what the responder got, because the request object does not outlive its handler.
// There is one slot, so a newer request replaces the older one.
struct Seen {
    std::string method, target, body, contentType, auth;
    // These stay empty unless the request carries a multipart part named "file".
    std::string fileName, fileType, fileBytes;
};

// The responder answers on its own threads while the test thread drives the engine's frames, so
// `seen` is the one thing both sides touch and goes through `mutex`. Server, port and base address
// are new for each test.
class HttpMgrTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // Runs on a server thread, hence the lock. It captures `this`, so the server has to be
        // stopped before the fixture goes away.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex);
            // `target` is the address as sent, with the query and its percent signs, whereas
            // `path` is decoded and has no query. The endpoint checks need the former.
            Seen s{req.method,
                   req.target,
                   req.body,
                   req.get_header_value("Content-Type"),
                   req.get_header_value("Authorization"),
                   {},
                   {},
                   {}};
            if (req.has_file("file")) {
                const auto f = req.get_file_value("file");
                s.fileName = f.filename;
                s.fileType = f.content_type;
                s.fileBytes = f.content;
            }
            // The whole record is replaced, so file fields of an earlier upload cannot linger
            // beside a later request.
            seen = s;
        };
        // `record` is captured by value because it is a local of SetUp, and the handlers go on
        // running after SetUp has returned.
        auto scripted = [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            const std::string p = req.path;
            // True when the path starts with the prefix. Whatever follows is ignored, so
            // "/s/404/friend/send/message" is answered like "/s/404", which lets a base address
            // choose the status for endpoints with fixed paths.
            auto at = [&p](const char* prefix) { return p.rfind(prefix, 0) == 0; };
            if (at("/s/404"))
                res.status = 404;
            else if (at("/s/500"))
                res.status = 500;
            else if (at("/s/204"))
                res.status = 204;
            else if (at("/s/slow"))
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            else if (at("/s/text"))
                return res.set_content("<html>not json</html>", "text/html");
            // A 204 answer has no body. The 404 and 500 answers do carry the code 200 envelope, so
            // a request that judged by the body instead of the HTTP status would wrongly succeed.
            // The text branch has already returned, and the slow one lands here after its sleep.
            if (res.status != 204)
                res.set_content(R"({"code":200,"msg":"ok","data":null})", "application/json");
        };
        const std::string any = R"(/.*)";
        // One handler serves all four verbs, and paths outside "/s/" get status 200 with the
        // envelope. That is why endpoint tests need no script of their own.
        server.Get(any, scripted);
        server.Post(any, scripted);
        server.Put(any, scripted);
        server.Delete(any, scripted);
        server.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        // Binding comes before the thread starts, so the port is known here and already taken. The
        // loop below then waits until the server really runs, since a stop() that came earlier
        // would have nothing to end.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The numeric host matters: the token test reaches this same responder as "localhost" to
        // play a different host.
        base = "http://127.0.0.1:" + std::to_string(port);
        AppSettings::Instance().serverBaseUrl = base;
    }
    void TearDown() override {
        // stop() makes listen_after_bind return, which lets join() finish. Without the join,
        // destroying the running thread object would end the process.
        server.stop();
        thread.join();
        NetFixture::TearDown();
    }

    // Returns a copy taken under the lock, so the caller can compare fields while the server
    // threads go on.
    Seen LastSeen() {
        std::lock_guard lock(mutex);
        return seen;
    }

    // Runs one request and waits for its one callback.
    struct Outcome {
        bool done = false, ok = false;
        std::string text;
        int calls = 0;
    };
    // Hands `start` two callbacks that write to one shared Outcome and add their name to `events`,
    // where they line up with the overlay's entries. The Outcome is held by shared_ptr so that a
    // callback arriving after the wait was given up still writes to live memory. Each callback
    // carries the count on from the previous value, so a second call gives 2.
    Outcome Await(const std::function<void(TextAction ok, TextAction fail)>& start) {
        auto out = std::make_shared<Outcome>();
        start(
            [this, out](const std::string& t) {
                events.push_back("success");
                *out = {true, true, t, out->calls + 1};
            },
            [this, out](const std::string& t) {
                events.push_back("failure");
                *out = {true, false, t, out->calls + 1};
            });
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // On a time-out the default Outcome comes back, with ok false and calls 0.
        EXPECT_TRUE(Pump([&] { return out->done; }));
        // One more frame: a second callback would show here.
        eng.RunFrame(0.02);
        return *out;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string base;
    std::mutex mutex;
    Seen seen;
};

TEST_F(HttpMgrTest, JudgesEachOutcomeByRequestKind) {
    struct Case {
        const char* name;
        HttpMgr::Kind kind;
        std::string url;  // relative to the responder unless absolute
        bool ok;
        // For a delete that succeeds this is empty, because its success callback carries no text.
        std::string text;  // the exact text, or a prefix when prefixOnly
        bool prefixOnly;
    };
    // Nothing is expected to listen on a port that was just found free, so the connection is
    // refused and no HTTP status exists.
    const std::string refused = "http://127.0.0.1:" + std::to_string(support::FreePort()) + "/x";
    // Deletes are stricter than their status class suggests: 204 is a failure with the bare number
    // in its text, while 404 fails with the client's own description. A body that is not JSON is
    // still a success at this level, since only Envelope looks inside it.
    const std::vector<Case> cases = {
        {"get 200", HttpMgr::Kind::Get, "/s/ok", true, R"({"code":200,"msg":"ok","data":null})",
         false},
        {"get non-json", HttpMgr::Kind::Get, "/s/text", true, "<html>not json</html>", false},
        {"get 404", HttpMgr::Kind::Get, "/s/404", false, "未知错误！HTTP/1.1 404", true},
        {"get 500", HttpMgr::Kind::Get, "/s/500", false, "未知错误！HTTP/1.1 500", true},
        {"get refused", HttpMgr::Kind::Get, refused, false, "未知错误！", true},
        {"delete 200", HttpMgr::Kind::Delete, "/s/ok", true, "", false},
        {"delete 204", HttpMgr::Kind::Delete, "/s/204", false, "未知错误！204", false},
        {"delete 404", HttpMgr::Kind::Delete, "/s/404", false, "未知错误！HTTP/1.1 404", true},
        {"download 200", HttpMgr::Kind::Download, "/s/text", true, "<html>not json</html>", false},
        {"download 500", HttpMgr::Kind::Download, "/s/500", false, "未知错误！HTTP/1.1 500", true},
        {"upload 200", HttpMgr::Kind::Upload, "/s/ok", true,
         R"({"code":200,"msg":"ok","data":null})", false},
        {"upload refused", HttpMgr::Kind::Upload, refused, false, "未知错误！", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An address starting with "http" is used as it stands and the others are put behind
        // `base`, so "/s/ok" goes to the responder and `refused` stays untouched.
        const std::string url = c.url.rfind("http", 0) == 0 ? c.url : base + c.url;
        const Outcome out = Await([&](TextAction ok, TextAction fail) {
            switch (c.kind) {
                case HttpMgr::Kind::Get:
                    http->Request(url, ok, fail, false);
                    break;
                case HttpMgr::Kind::Delete:
                    // The delete callback takes no argument, so it is adapted to the common text
                    // callback with an empty string.
                    http->DeleteRequest(
                        url, [ok] { ok(""); }, fail, false);
                    break;
                case HttpMgr::Kind::Download:
                    http->DownLoad(url, ok, fail);
                    break;
                case HttpMgr::Kind::Upload:
                    http->UpLoad(url, "PNG", ok, fail);
                    break;
                // The remaining kinds belong to the next test. A row with one of them would start
                // nothing here, and Await would run into its time limit.
                default:
                    break;
            }
        });
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.ok, c.ok);
        // Only the start is compared where the rest of the message is the client's own wording.
        if (c.prefixOnly) {
            EXPECT_EQ(out.text.rfind(c.text, 0), 0u) << out.text;
        } else {
            EXPECT_EQ(out.text, c.text);
        }
    }
}

// JSON posts and puts go to fixed paths: the base URL is pointed at the scripted status.
TEST_F(HttpMgrTest, JudgesJsonPostsAndPuts) {
    struct Case {
        const char* name;
        std::string baseUrl;
        bool ok;
        std::string prefix;
    };
    // The endpoint path is put behind the status path: with base "/s/500" a message goes to
    // "/s/500/friend/send/message", which the responder matches by its start.
    const std::vector<Case> cases = {
        {"post 200", base + "/s/ok", true, R"({"code":200)"},
        {"post 404", base + "/s/404", false, "未知错误！HTTP/1.1 404"},
        {"post 500", base + "/s/500", false, "未知错误！HTTP/1.1 500"},
        {"post refused", "http://127.0.0.1:" + std::to_string(support::FreePort()), false,
         "未知错误！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::Instance().serverBaseUrl = c.baseUrl;
        // The first pass posts through SendMessage and the second puts through UpdateStatus, so
        // both verbs face the same status.
        for (int put = 0; put < 2; ++put) {
            const Outcome out = Await([&](TextAction ok, TextAction fail) {
                if (put)
                    http->UpdateStatus("42", ok, fail);
                else
                    http->SendMessage("1", "2", "hi", ok, fail);
            });
            EXPECT_EQ(out.calls, 1);
            EXPECT_EQ(out.ok, c.ok);
            EXPECT_EQ(out.text.rfind(c.prefix, 0), 0u) << out.text;
        }
    }
}

// `events` collects overlay calls and callbacks in one list, so its order proves that "hide" comes
// before the result. A callback may therefore open something of its own without the overlay
// closing over it.
TEST_F(HttpMgrTest, OverlayClosesBeforeTheCallback) {
    struct Case {
        const char* name;
        std::function<void(TextAction, TextAction)> start;
        std::vector<std::string> expected;
    };
    // Shorter than the 2500 ms the slow path takes, so that row ends in a time-out. It holds for
    // the other rows too, but they are answered at once.
    http->timeOut = 1;
    const std::vector<Case> cases = {
        {"get shown",
         [&](TextAction ok, TextAction fail) { http->Request(base + "/s/ok", ok, fail, true); },
         {"show", "hide", "success"}},
        {"get failing",
         [&](TextAction ok, TextAction fail) { http->Request(base + "/s/404", ok, fail, true); },
         {"show", "hide", "failure"}},
        {"time-out",
         [&](TextAction ok, TextAction fail) { http->Request(base + "/s/slow", ok, fail, true); },
         {"show", "hide", "failure"}},
        {"get not shown",
         [&](TextAction ok, TextAction fail) { http->Request(base + "/s/ok", ok, fail, false); },
         {"success"}},
        {"map upload never shows",
         [&](TextAction ok, TextAction fail) { http->UpdateMap("{}", "1", ok, fail); },
         {"success"}},
        {"delete shown",
         [&](TextAction ok, TextAction fail) {
             // No overlay flag is passed here, yet the overlay is expected: for this endpoint
             // showing it is built in, just as never showing it is for the map upload.
             http->DeleteShareRecord(
                 7, [ok] { ok(""); }, fail);
         },
         {"show", "hide", "success"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows across requests, so it is emptied to leave only this row's entries.
        events.clear();
        Await(c.start);
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(HttpMgrTest, WithoutAnOverlayOfItsOwnTheProcessOneServes) {
    // waitOverlay is static and would carry over into later tests, with lambdas that point to a
    // fixture already gone. The destructor puts the old value back on every way out of the test.
    // `saved` is filled when `restore` is declared, so that has to come before the assignment
    // below.
    struct Restore {
        HttpMgr::WaitOverlay saved = HttpMgr::waitOverlay;
        ~Restore() { HttpMgr::waitOverlay = saved; }
    } restore;
    HttpMgr::waitOverlay = {[this] { events.push_back("process show"); },
                            [this] { events.push_back("process hide"); }};
    // The instance's own hooks take precedence, so they must be emptied before the process-wide
    // ones get their turn.
    http->showWait = {};
    http->hideWait = {};
    Await([&](TextAction ok, TextAction fail) { http->Request(base + "/s/ok", ok, fail, true); });
    EXPECT_EQ(events, (std::vector<std::string>{"process show", "process hide", "success"}));

    // With none at all a shown request still completes.
    HttpMgr::waitOverlay = {};
    // Drops the entries of the first request, so the single "success" below belongs to the second.
    events.clear();
    EXPECT_TRUE(Await([&](TextAction ok, TextAction fail) {
                    http->Request(base + "/s/ok", ok, fail, true);
                }).ok);
    EXPECT_EQ(events, std::vector<std::string>{"success"});
}

TEST_F(HttpMgrTest, TimeOutFailsWithTheClientsDescription) {
    // The default is checked before the next line changes the limit for this test.
    EXPECT_EQ(HttpMgr::Instance()->timeOut, 3);
    http->timeOut = 1;
    const Outcome slow = Await(
        [&](TextAction ok, TextAction fail) { http->Request(base + "/s/slow", ok, fail, false); });
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.text.rfind("未知错误！", 0), 0u);
    // Compares sizes to show that some description follows the fixed prefix, without tying the
    // test to the client's wording.
    EXPECT_GT(slow.text.size(), std::string("未知错误！").size());
}

// Targets and bodies are compared as exact text, so the order of JSON keys, the type of each value
// and the escaping are all part of the check. An id may change type on its way: UpdateStatus gets
// "42" as text, puts it in the query and sends the number 42 in the body.
TEST_F(HttpMgrTest, EndpointsPutTheirValuesOnTheWire) {
    // The profile save takes no account id as an argument. The "1001" in its expected body comes
    // from here.
    UserMgr::Instance().userData.accountId = "1001";
    struct Case {
        const char* name;
        std::function<void(TextAction, TextAction)> start;
        std::string method, target, body;
    };
    // Made with the same tool the client side uses, so the rows show that a hash goes out instead
    // of the password, not that the hash itself is right.
    const std::string md5 = MD5Tool::EncryptMD5_32("abc123");
    const std::vector<Case> cases = {
        {"search key with & and space",
         [&](TextAction ok, TextAction fail) { http->SelectAccounts("a&b c", ok, fail); }, "GET",
         "/friend/selectAccounts?key=a%26b%20c", ""},
        {"search key in Chinese",
         [&](TextAction ok, TextAction fail) { http->SelectAccounts("中文", ok, fail); }, "GET",
         "/friend/selectAccounts?key=%E4%B8%AD%E6%96%87", ""},
        {"accept friend",
         [&](TextAction ok, TextAction fail) { http->AgreedFriend("1", "2", true, ok, fail); },
         "GET", "/friend/agreedFriend?accountId=1&friendId=2&agreed=True", ""},
        {"refuse share",
         [&](TextAction ok, TextAction fail) { http->AgreedShare("9", false, ok, fail); }, "GET",
         "/friend/agreedShare?messageId=9&agreed=False", ""},
        {"inbox path spelling",
         [&](TextAction ok, TextAction fail) { http->GetMessage("1", ok, fail, false); }, "GET",
         "/friend/getMesaage?accountId=1", ""},
        {"mark read", [&](TextAction ok, TextAction fail) { http->UpdateStatus("42", ok, fail); },
         "PUT", "/friend/updateStatus?id=42", R"({"id":42})"},
        {"hide map",
         [&](TextAction ok, TextAction fail) { http->ViewMap("1001", false, ok, fail); }, "PUT",
         "/map/view/?accountId=1001&viewed=False", R"({"accountId":"1001","viewed":false})"},
        {"get map", [&](TextAction ok, TextAction fail) { http->GetMap("1001", ok, fail); }, "GET",
         "/map/getMap/1001", ""},
        {"delete share record",
         [&](TextAction ok, TextAction fail) {
             http->DeleteShareRecord(
                 7, [ok] { ok(""); }, fail);
         },
         "DELETE", "/map/delete/7", ""},
        {"delete friend",
         [&](TextAction ok, TextAction fail) {
             http->DeleteFriend(
                 "1", "2", [ok] { ok(""); }, fail);
         },
         "DELETE", "/friend/delete?accountId=1&friendId=2", ""},
        {"add friend without extras",
         [&](TextAction ok, TextAction fail) { http->AddFriend("1", "2", ok, fail); }, "POST",
         "/friend/add", R"({"accountId":"1","friendId":"2"})"},
        {"send message",
         [&](TextAction ok, TextAction fail) { http->SendMessage("1", "2", "你好\"", ok, fail); },
         "POST", "/friend/send/message", R"({"accountId":"1","content":"你好\"","friendId":"2"})"},
        {"share street as a string",
         [&](TextAction ok, TextAction fail) {
             // The street travels as a JSON string inside the JSON body, not as a nested object,
             // so its quotes are escaped: {"g":[]} becomes "{\"g\":[]}".
             http->ShareStreet("1", "2", R"({"g":[]})", ok, fail);
         },
         "POST", "/friend/share/street",
         R"({"accountId":"1","friendId":"2","streetData":"{\"g\":[]}"})"},
        {"map upload as a string",
         [&](TextAction ok, TextAction fail) { http->UpdateMap(R"({"g":[]})", "1001", ok, fail); },
         "POST", "/map/update", R"({"accountId":"1001","mapData":"{\"g\":[]}"})"},
        {"add sugar in order",
         [&](TextAction ok, TextAction fail) {
             // The arguments and the body differ in order: the second argument, 2, ends up as
             // "label" and the fifth, 1, as "type". Two different numbers are used so that a swap
             // would show.
             http->AddSugar("1", 2, "n", "u", 1, "2026/1/2 3:04:05", "s", ok, fail);
         },
         "POST", "/map/addSugar",
         R"({"accountId":"1","sugarName":"n","sugarUrl":"u","type":1,"label":2,"overtime":"2026/1/2 3:04:05","sugarId":"s"})"},
        {"password login hashes",
         [&](TextAction ok, TextAction fail) {
             http->AccountLogin("13800000001", "abc123", ok, fail);
         },
         "POST", "/account/login", R"({"phone":"13800000001","password":")" + md5 + R"("})"},
        {"code login",
         [&](TextAction ok, TextAction fail) {
             http->AuthCodeLogin("123456", "13800000001", ok, fail);
         },
         "POST", "/account/sms/login", R"({"code":"123456","phone":"13800000001"})"},
        {"forgot-password check in the body",
         [&](TextAction ok, TextAction fail) {
             http->FogetPasswardCheck("123456", "13800000001", ok, fail);
         },
         "POST", "/account/forget/password", R"({"checkCode":"123456","phone":"13800000001"})"},
        {"password change in the body",
         [&](TextAction ok, TextAction fail) {
             // The empty old password is sent as null, not as the hash of an empty string, while
             // the new one is hashed.
             http->ChangePassWard("abc123", "13800000001", "", "T", ok, fail);
         },
         "POST", "/account/update/password",
         R"({"phone":"13800000001","password":")" + md5 +
             R"(","oldPassword":null,"resetTicket":"T"})"},
        {"profile save nulls",
         [&](TextAction ok, TextAction fail) {
             // A value that is not given is still sent, as null, so the body has the same keys
             // whichever fields are being saved.
             http->EditorUserInfo(std::string("小明"), std::nullopt, std::string("2000.1.2"),
                                  std::nullopt, 3, ok, fail);
         },
         "POST", "/account/update",
         R"({"accountId":"1001","userName":"小明","age":null,"avatar":null,"birthday":"2000.1.2","gender":null,"password":null,"skin":3})"},
        {"sms request",
         [&](TextAction ok, TextAction fail) { http->GetAuthCodeRequest("13800000001", ok, fail); },
         "GET", "/account/sms?phone=13800000001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Await(c.start);
        EXPECT_TRUE(out.ok) << out.text;
        // The responder records a request before it answers, so once Await has returned a success
        // the record is that of this row.
        const Seen s = LastSeen();
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.target, c.target);
        EXPECT_EQ(s.body, c.body);
        // Rows without a body have no content type to check.
        if (!c.body.empty()) {
            EXPECT_EQ(s.contentType, "application/json;charset=utf-8");
        }
    }
}

TEST_F(HttpMgrTest, AvatarUploadIsOneFilePartWithoutTimeOut) {
    const Outcome out = Await([&](TextAction ok, TextAction fail) {
        // The length is given because the data holds a zero byte after the fourth byte. Built from
        // the literal alone, the string would end there with 4 bytes instead of 6, and the test
        // would miss an upload that cuts at zero.
        http->UpLoadHead(std::string("\x89PNG\0\1", 6), ok, fail);
    });
    EXPECT_TRUE(out.ok);
    const Seen s = LastSeen();
    EXPECT_EQ(s.target, "/account/upload/avatar");
    EXPECT_EQ(s.fileName, "head.png");
    EXPECT_EQ(s.fileType, "image/png");
    EXPECT_EQ(s.fileBytes, std::string("\x89PNG\0\1", 6));
}

TEST_F(HttpMgrTest, TokenGoesOnlyToTheApiServer) {
    UserMgr::Instance().userData.token = "tok-1";
    struct Case {
        const char* name;
        std::string url;
        std::string auth;
    };
    // Both rows reach the same responder on the same port and differ in the host name, so it is
    // the address that decides whether the token goes along.
    const std::vector<Case> cases = {
        {"api server", base + "/friend/getFriends?accountId=1", "Bearer tok-1"},
        {"another host", "http://localhost:" + std::to_string(port) + "/page", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Await([&](TextAction ok, TextAction fail) { http->Request(c.url, ok, fail, false); });
        // A missing header reads as an empty string. If the second request never arrived, the
        // record would still hold the first row's token and the comparison would fail, so the
        // order of the rows helps the test.
        EXPECT_EQ(LastSeen().auth, c.auth);
    }
}

TEST_F(HttpMgrTest, SecretsNeverReachTheLog) {
    UserMgr::Instance().userData.token = "tok-secret";
    const std::string md5 = MD5Tool::EncryptMD5_32("abc123");
    const std::vector<std::function<void(TextAction, TextAction)>> starts = {
        [&](TextAction ok, TextAction fail) {
            http->AccountLogin("13800000001", "abc123", ok, fail);
        },
        [&](TextAction ok, TextAction fail) {
            http->AuthCodeLogin("654321", "13800000001", ok, fail);
        },
        [&](TextAction ok, TextAction fail) {
            http->FogetPasswardCheck("654321", "13800000001", ok, fail);
        },
        [&](TextAction ok, TextAction fail) {
            http->ChangePassWard("abc123", "13800000001", "abc123", "TICKET", ok, fail);
        },
    };
    // All requests run first, then every line gathered so far is searched, which also covers lines
    // written after an answer came in.
    for (const auto& start : starts) Await(start);
    for (const std::string& line : logLines) {
        for (const std::string& secret : {md5, std::string("654321"), std::string("TICKET"),
                                          std::string("tok-secret"), std::string("13800000001")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // These two keep the search above from passing merely because nothing was logged: the requests
    // must appear, just without their secrets.
    EXPECT_TRUE(Logged("Post:/account/login"));
    EXPECT_TRUE(Logged("Post:/account/sms/login"));
}

// At the default level a request is one line: verb, path without the query, status, time.
TEST_F(HttpMgrTest, EachExchangeIsOneLineAtTheDefaultLevel) {
    // Keeps the level beside the text, because the rows tell a warning from an ordinary line. The
    // text is copied, as the view need not outlive the sink call.
    std::vector<std::pair<Log::Level, std::string>> heard;
    Log::SetSink([&](Log::Level level, std::string_view text, std::string_view) {
        heard.emplace_back(level, std::string(text));
    });
    Log::SetLevel(Log::Level::Info);
    const std::string refused = "http://127.0.0.1:" + std::to_string(support::FreePort()) + "/x";
    struct Case {
        const char* name;
        std::function<void(TextAction, TextAction)> start;
        Log::Level level;
        std::string prefix;
    };
    // An answered request is named by its path and status. The refused one has no status and is
    // expected with its full address, followed by a blank.
    const std::vector<Case> cases = {
        {"get",
         [&](TextAction ok, TextAction fail) {
             // The phone number sits in the query so that a line which kept the query would be
             // caught twice, by the prefix with its blank right after the path and by the search
             // for the number.
             http->Request(base + "/s/ok?phone=13800000001", ok, fail, false);
         },
         Log::Level::Info, "GET /s/ok 200 "},
        {"get refused by status",
         [&](TextAction ok, TextAction fail) { http->Request(base + "/s/404", ok, fail, false); },
         Log::Level::Warning, "GET /s/404 404 "},
        {"no answer",
         [&](TextAction ok, TextAction fail) { http->Request(refused, ok, fail, false); },
         Log::Level::Warning, "GET " + refused + " "},
        {"delete",
         [&](TextAction ok, TextAction fail) {
             http->DeleteRequest(
                 base + "/s/ok", [ok] { ok(""); }, fail, false);
         },
         Log::Level::Info, "DELETE /s/ok 200 "},
        {"post",
         [&](TextAction ok, TextAction fail) { http->SendMessage("1", "2", "x", ok, fail); },
         Log::Level::Info, "POST /"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        Await(c.start);
        // Joins all lines for the failure message, since a bare count would not show which line
        // was too many.
        std::string all;
        for (const auto& h : heard) all += h.second + "\n";
        // ASSERT, because heard[0] is read next and must exist.
        ASSERT_EQ(heard.size(), 1u) << all;
        EXPECT_EQ(heard[0].first, c.level);
        const std::string& line = heard[0].second;
        EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
        EXPECT_NE(line.find(" ms"), std::string::npos) << line;
        EXPECT_EQ(line.find("13800000001"), std::string::npos) << line;
    }
}

TEST_F(HttpMgrTest, ConsoleBodiesIgnoreTheLogSwitch) {
    // With the switch off, only what goes straight to the console can still reach `logLines`.
    Log::IsLog = false;
    logLines.clear();
    Await([&](TextAction ok, TextAction fail) { http->SendMessage("1", "2", "x", ok, fail); });
    EXPECT_TRUE(Logged(R"({"code":200)"));  // the send-message answer goes to the console
    // Emptied again so that the lines of the message request do not count against the friends
    // request.
    logLines.clear();
    Await([&](TextAction ok, TextAction fail) { http->GetFriends("1", ok, fail, false); });
    EXPECT_TRUE(logLines.empty());  // an ordinary answer goes through the switchable log
}

// Works on the bytes of the UTF-8 text, so one Chinese character becomes three escapes. A space
// turns into %20 and not into a plus, and a real plus becomes %2B, so the two stay apart in a
// query.
TEST(EscapeURLTest, EncodesEverythingButUnreserved) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abcXYZ019-_.~", "abcXYZ019-_.~"},
        {"a b&c=d?e/f+g", "a%20b%26c%3Dd%3Fe%2Ff%2Bg"},
        {"中", "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(HttpMgr::EscapeURL(in), out) << in;
}

TEST(EnvelopeTest, AppliesTheCodeRule) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        // Compared as a prefix, so Apply may add detail after the fixed words, whereas the text
        // from ApplyOr has to match in full.
        std::string failText;  // for Apply; fallback cases use "FB"
        std::string fallbackText;
    };
    const std::vector<Case> cases = {
        {"number 200", R"({"code":200,"msg":"","data":1})", true, "", ""},
        {"text 200", R"({"code":"200","msg":"","data":1})", true, "", ""},
        {"refusal", R"({"code":500,"msg":"已经是好友","data":null})", false, "已经是好友",
         "已经是好友"},
        {"not json", "<html>", false, "未知错误！", "FB"},
        {"no code", R"({"msg":"x"})", false, "未知错误！", "FB"},
        {"refusal without msg", R"({"code":401})", false, "未知错误！", "FB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both callbacks raise the same counter, so 1 means that exactly one of them ran,
        // whichever it was.
        int calls = 0;
        bool ok = false;
        std::string text;
        Envelope::Apply(
            c.text, [&](const JsonValue& doc) { ++calls, ok = true, text = doc.dump(); },
            [&](const std::string& m) { ++calls, text = m; });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(text.rfind(c.failText, 0), 0u) << text;
        }
        calls = 0;
        // The fallback only stands in where the answer has no message of its own: the refusal with
        // a "msg" keeps that text, while bad JSON, a missing code and a refusal without "msg" all
        // give "FB".
        Envelope::ApplyOr(
            c.text, [&](const JsonValue&) { ++calls; },
            [&](const std::string& m) { ++calls, text = m; }, "FB");
        EXPECT_EQ(calls, 1);
        if (!c.ok) {
            EXPECT_EQ(text, c.fallbackText);
        }
    }
    // A success handler that fails turns into the fallback text, once.
    int fails = 0;
    std::string text;
    // The envelope itself is fine, so the failure starts inside the handler. The exception must
    // not get out of ApplyOr, and its own text, "boom", is not passed on.
    Envelope::ApplyOr(R"({"code":200,"msg":""})",
                      [](const JsonValue&) { throw std::runtime_error("boom"); },
                      [&](const std::string& m) { ++fails, text = m; }, "分享街区失败");
    EXPECT_EQ(fails, 1);
    EXPECT_EQ(text, "分享街区失败");
}

TEST_F(HttpMgrTest, WrappersHandOnTheWholeEnvelope) {
    // Stays empty until the success callback runs, so no answer can be told from a document that
    // is null.
    std::optional<JsonValue> got;
    std::string failed;
    MapMgr::Instance().GetMap(
        "1", [&](const JsonValue& doc) { got = doc; }, [&](const std::string& m) { failed = m; });
    // Waits for either callback, so a failure ends the wait at once and its text appears in the
    // next assertion.
    ASSERT_TRUE(Pump([&] { return got || !failed.empty(); }));
    ASSERT_TRUE(got) << failed;
    EXPECT_EQ((*got)["msg"], "ok");  // the envelope, not just "data"

    // An answer that is not an envelope still ends in exactly one callback.
    AppSettings::Instance().serverBaseUrl = base + "/s/text";
    // The HTML comes with status 200, so the request itself succeeds and only the envelope step
    // fails. The wrapper then reports its own fallback text.
    int calls = 0;
    std::string msg;
    FriendMgr::Instance().GetFriends(
        "1", [&](const JsonValue&) { ++calls; }, [&](const std::string& m) { ++calls, msg = m; },
        false);
    ASSERT_TRUE(Pump([&] { return calls > 0; }));
    // The wait ends at the first callback, so one more frame gives a second one the chance to show
    // in `calls`.
    eng.RunFrame(0.02);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(msg, "获取好友列表失败");
}

}  // namespace
