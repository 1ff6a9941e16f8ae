// Polls that the I/O threads read themselves, in fibers waiting for PostgreSQL on the event
// loop: the same answers as the workers give, each request its own answer however many share
// a loop's connections, and a connection lost in the middle of a read recovered.
#include <httplib.h>
#include <libpq-fe.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <thread>

#include "Harness.h"
#include "server/Db.h"
#include "server/Fiber.h"

namespace streettest {
namespace {

// The accounts table locked by one admin connection, so every read of it stalls until
// Release; a second connection watches the server's from outside the lock. Both close at the
// end of the scope, however the test leaves it.
class AccountsLocked {
public:
    explicit AccountsLocked(const std::string& url)
        : admin_(PQconnectdb(url.c_str())), watcher_(PQconnectdb(url.c_str())) {
        ok_ = PQstatus(admin_) == CONNECTION_OK && PQstatus(watcher_) == CONNECTION_OK;
        if (!ok_) return;
        pgRows(admin_, "BEGIN");
        pgRows(admin_, "LOCK TABLE accounts IN ACCESS EXCLUSIVE MODE");
    }
    ~AccountsLocked() {
        PQfinish(admin_);
        PQfinish(watcher_);
    }
    AccountsLocked(const AccountsLocked&) = delete;
    AccountsLocked& operator=(const AccountsLocked&) = delete;
    bool ok() const { return ok_; }
    void Release() { pgRows(admin_, "ROLLBACK"); }
    // Apart: a transaction sees the activity table as it was when it first looked.
    std::vector<std::vector<std::string>> Watch(const std::string& sql) {
        return pgRows(watcher_, sql);
    }

private:
    PGconn* admin_;
    PGconn* watcher_;
    bool ok_ = false;
};

class ServerLoopPoll : public PollingTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) return;
        server.reset();
        // One I/O thread with two connections of its own, so polls queue and share them.
        server = start({"--threads", "1", "--db-loop-connections", "2", "--sms-per-ip-per-hour",
                        "1000", "--sms-per-hour", "100000"});
    }
};

TEST_P(ServerLoopPoll, TheLoopAnswersAsTheWorkersDo) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "PostgreSQL only";
    User a = server->login(phone(1)), b = server->login(phone(2)), c = server->login(phone(3));
    friendsWith(a, b);
    friendsWith(a, c);
    for (int i = 0; i < 3; ++i) {
        send(b, a, "来自乙 " + std::to_string(i));
        send(a, b, "给乙 " + std::to_string(i));
    }
    send(c, a, "来自丙");
    // The same database through a server whose polls all go to the workers.
    auto workers = start({"--db-loop-connections", "0"});
    httplib::Client loop(server->url()), pooled(workers->url());
    struct Poll {
        const char* name;
        std::string path;
        const User& who;
    };
    const std::vector<Poll> polls = {
        {"friend list", friends(a), a},
        {"inbox", inbox(a), a},
        {"conversation", talk(a, b), a},
        {"empty conversation", talk(b, c), b},
        {"inbox, a page back", path("/friend/getMesaage", {{"accountId", a.id}, {"before", "3"}}),
         a},
        {"another's list", friends(b), b},
    };
    for (const auto& p : polls) {
        Answer fromLoop = fetch(loop, p.path, p.who);
        Answer fromWorker = fetch(pooled, p.path, p.who);
        ASSERT_EQ(fromLoop.status, 200) << p.name;
        EXPECT_FALSE(fromLoop.etag.empty()) << p.name;
        EXPECT_EQ(fromLoop, fromWorker) << p.name;
        Answer again = fetch(loop, p.path, p.who, fromLoop.etag);
        EXPECT_EQ(again.status, 304) << p.name;
        EXPECT_EQ(again.etag, fromLoop.etag) << p.name;
        EXPECT_TRUE(again.body.empty()) << p.name;
    }
    // Refusals too: another account's list, a forged token.
    User forged{a.id, a.token + "x", a.phone};
    for (const User& who : {b, forged}) {
        Answer fromLoop = fetch(loop, friends(a), who);
        EXPECT_EQ(fromLoop, fetch(pooled, friends(a), who));
        EXPECT_EQ(fromLoop.body.find("\"code\":200"), std::string::npos) << fromLoop;
    }
}

TEST_P(ServerLoopPoll, ConcurrentPollsOnOneLoopEachGetTheirOwnAnswer) {
    constexpr int kUsers = 10, kRounds = 30;
    User hub = server->login(phone(0));
    std::vector<User> users;
    for (int i = 1; i <= kUsers; ++i) {
        users.push_back(server->login(phone(i)));
        friendsWith(hub, users.back());
        // Each inbox and conversation a different length and text.
        for (int m = 0; m <= i % 4; ++m)
            send(hub, users.back(), "给" + std::to_string(i) + "号的第" + std::to_string(m) + "条");
    }
    struct Expected {
        std::string path;
        Answer answer;
    };
    std::vector<std::vector<Expected>> expected(kUsers);
    {
        httplib::Client cli(server->url());
        for (int i = 0; i < kUsers; ++i)
            for (const std::string& p : {friends(users[i]), inbox(users[i]), talk(users[i], hub)}) {
                Answer a = fetch(cli, p, users[i]);
                ASSERT_EQ(a.status, 200) << p;
                expected[i].push_back({p, a});
            }
    }
    // Per client: answers as expected, and the first one that was not.
    std::vector<int> right(kUsers, 0);
    std::vector<std::string> firstWrong(kUsers);
    std::vector<std::thread> clients;
    for (int i = 0; i < kUsers; ++i)
        clients.emplace_back([&, i] {
            httplib::Client cli(server->url());
            cli.set_keep_alive(true);
            for (int r = 0; r < kRounds; ++r) {
                const Expected& e = expected[i][static_cast<size_t>(r) % expected[i].size()];
                // Every other round sends the validator back: full answers and 304s interleave.
                bool conditional = r % 2 == 1;
                Answer got = fetch(cli, e.path, users[i], conditional ? e.answer.etag : "");
                Answer want = conditional ? Answer{304, e.answer.etag, ""} : e.answer;
                if (got == want)
                    ++right[i];
                else if (firstWrong[i].empty())
                    firstWrong[i] = e.path + " -> " + got.body.substr(0, 200);
            }
        });
    for (auto& t : clients) t.join();
    for (int i = 0; i < kUsers; ++i) {
        EXPECT_EQ(right[i], kRounds) << "client " << i;
        EXPECT_TRUE(firstWrong[i].empty()) << "client " << i << ": " << firstWrong[i];
    }
}

TEST_P(ServerLoopPoll, AWriteRightAfterAPollIsInTheNextPoll) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    httplib::Client cli(server->url());
    cli.set_keep_alive(true);
    for (const std::string& p : {inbox(b), talk(b, a)}) {
        Answer last = fetch(cli, p, b);
        ASSERT_EQ(last.status, 200);
        for (int i = 0; i < 5; ++i) {
            std::string text = "第" + std::to_string(i) + "句 " + p;
            ASSERT_EQ(send(a, b, text).code(), 200);
            Answer next = fetch(cli, p, b, last.etag);
            ASSERT_EQ(next.status, 200) << p << " after message " << i;
            EXPECT_NE(next.etag, last.etag);
            EXPECT_NE(next.body.find(text), std::string::npos) << next;
            last = next;
        }
    }
}

TEST_P(ServerLoopPoll, AConnectionLostInTheMiddleOfAPollIsReopenedAndTheReadRetried) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "PostgreSQL only";
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    // The poll's read waits behind the lock, in the middle of its round trip.
    AccountsLocked lock(db->url());
    ASSERT_TRUE(lock.ok());
    Answer polled;
    std::thread poll([&] {
        httplib::Client cli(server->url());
        cli.set_read_timeout(60);
        polled = fetch(cli, friends(a), a);
    });
    std::vector<std::vector<std::string>> waiting;
    for (int i = 0; i < 1000 && waiting.empty(); ++i) {
        waiting = lock.Watch(
            "SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
            "AND wait_event_type = 'Lock' AND application_name = '" +
            std::string(server::kLoopApplicationName) + "'");
        if (waiting.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(waiting.size(), 1u) << "the poll never waited on a loop connection";
    for (auto& row : waiting) lock.Watch("SELECT pg_terminate_backend(" + row[0] + ")");
    lock.Release();
    poll.join();
    ASSERT_EQ(polled.status, 200);
    auto body = json::parse(polled.body);
    EXPECT_EQ(body["code"], 200) << polled;
    ASSERT_EQ(body["data"].size(), 1u) << polled;
    EXPECT_EQ(body["data"][0]["accountId"], b.id);
}

TEST_P(ServerLoopPoll, PollsPilingUpOnASlowDatabaseKeepToTheLoopsConnections) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "PostgreSQL only";
    constexpr int kPollers = 24;
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    const std::string loopConnections =
        "SELECT count(*), count(*) FILTER (WHERE wait_event_type = 'Lock') FROM pg_stat_activity "
        "WHERE datname = current_database() AND application_name = '" +
        std::string(server::kLoopApplicationName) + "'";
    // The database stalls every read of the accounts until the lock goes.
    AccountsLocked lock(db->url());
    ASSERT_TRUE(lock.ok());
    std::vector<Answer> answers(kPollers);
    std::vector<std::thread> pollers;
    for (int i = 0; i < kPollers; ++i)
        pollers.emplace_back([&, i] {
            httplib::Client cli(server->url());
            cli.set_read_timeout(60);
            answers[static_cast<size_t>(i)] =
                fetch(cli, i % 2 ? friends(a) : inbox(b), i % 2 ? a : b);
        });
    // Both of the loop's connections end up waiting, and no more are opened however many
    // polls wait behind them.
    std::vector<std::vector<std::string>> seen;
    for (int i = 0; i < 1000; ++i) {
        seen = lock.Watch(loopConnections);
        if (seen.at(0).at(1) == "2") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen.at(0).at(0), "2");
    EXPECT_EQ(seen.at(0).at(1), "2");
    lock.Release();
    for (auto& t : pollers) t.join();
    EXPECT_EQ(lock.Watch(loopConnections).at(0).at(0), "2");
    for (int i = 0; i < kPollers; ++i) {
        const Answer& got = answers[static_cast<size_t>(i)];
        ASSERT_EQ(got.status, 200) << i;
        auto data = json::parse(got.body)["data"];
        if (i % 2) {
            ASSERT_EQ(data.size(), 1u) << got;
            EXPECT_EQ(data[0]["accountId"], b.id);
        } else {
            EXPECT_TRUE(data.is_array()) << got;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerLoopPoll,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

namespace asio = boost::asio;

// Fibers past the loop's limit wait their turn, in order, and every one runs to its end.
TEST(FiberLoop, FibersPastTheLimitWaitTheirTurnInOrder) {
    asio::io_context loop(1);
    auto& fibers = server::FiberLoop::of(loop);
    fibers.setLimit(2);
    std::vector<int> started, ended;
    size_t mostAlive = 0;
    asio::post(loop, [&] {
        for (int i = 0; i < 5; ++i)
            fibers.start([&, i] {
                started.push_back(i);
                mostAlive = std::max(mostAlive, fibers.alive());
                // Two suspensions each, woken from the loop's queue.
                for (int k = 0; k < 2; ++k) {
                    server::Fiber::current()->wake();
                    server::Fiber::current()->suspend();
                }
                ended.push_back(i);
            });
        EXPECT_EQ(fibers.alive(), 2u);
        EXPECT_EQ(fibers.waiting(), 3u);
    });
    loop.run();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ended.size(), 5u);
    EXPECT_EQ(mostAlive, 2u);
    EXPECT_EQ(fibers.alive(), 0u);
    EXPECT_EQ(server::Fiber::current(), nullptr);
}

// A suspended fiber's quick scope is its own: the code the thread runs meanwhile is outside.
TEST(FiberLoop, AQuickScopeStaysWithItsFiber) {
    asio::io_context loop(1);
    std::vector<bool> seen;
    asio::post(loop, [&] {
        server::FiberLoop::of(loop).start([&] {
            server::Database::QuickScope scope;
            server::Fiber* self = server::Fiber::current();
            asio::post(loop, [&] { seen.push_back(server::Database::inQuickScope()); });
            self->wake();
            {
                server::Database::QuickScope::Pause pause;
                self->suspend();
            }
            seen.push_back(server::Database::inQuickScope());
        });
    });
    loop.run();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(server::Database::inQuickScope());
}

}  // namespace
}  // namespace streettest
