// Poll states a PostgreSQL server remembers between polls: exact whoever writes, dropped and
// bypassed while the server cannot hear of changes, and bounded.
#include <httplib.h>
#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Harness.h"
#include "server/Db.h"
#include "server/PollStates.h"

namespace streettest {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    for (auto until = std::chrono::steady_clock::now() + limit;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// Plain SQL on the test's database, as another instance, a tool or psql would send it.
class Sql {
public:
    explicit Sql(const std::string& url) : c_(PQconnectdb(url.c_str())) {}
    ~Sql() { PQfinish(c_); }
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;
    bool ok() const { return PQstatus(c_) == CONNECTION_OK; }
    // The first column of each row of the last statement.
    std::vector<std::string> run(const std::string& sql) {
        std::vector<std::string> out;
        for (auto& row : pgRows(c_, sql)) out.push_back(row.empty() ? "" : std::move(row[0]));
        return out;
    }
    // A change to the account's counter that nobody is told of (triggers off in this session):
    // what a server remembers of it goes stale, and shows whether it is remembered.
    void unannouncedChange(const std::string& account, int by = 1) {
        run("SET session_replication_role = replica; UPDATE accounts SET social_rev = social_rev "
            "+ (" +
            std::to_string(by) + ") WHERE id = " + account +
            "; SET session_replication_role = "
            "origin");
    }

private:
    PGconn* c_;
};

class ServerPollStates : public PollingTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) return;
        sql = std::make_unique<Sql>(db->url());
        ASSERT_TRUE(sql->ok());
    }
    void TearDown() override {
        sql.reset();
        ServerTest::TearDown();
    }
    std::unique_ptr<ServerProcess> restart(std::vector<std::string> extra) {
        server.reset();
        extra.insert(extra.end(), {"--sms-per-ip-per-hour", "1000"});
        return start(std::move(extra));
    }

    static Answer poll(httplib::Client& cli, const std::string& p, const User& u,
                       const std::string& etag = "") {
        return fetch(cli, p, u, etag);
    }
    Answer poll(const std::string& p, const User& u, const std::string& etag = "") const {
        httplib::Client cli(server->url());
        return poll(cli, p, u, etag);
    }

    // Until the server has told `times` times that it hears of every change.
    static bool hearing(const ServerProcess& s, size_t times = 1) {
        return eventually([&] {
            const std::string log = s.log(), line = "poll states remembered";
            size_t n = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++n;
            return n >= times;
        });
    }

    // Whether the user's inbox poll is answered from what the server remembers: after a
    // change nobody announces it still answers 304. The change is undone after.
    bool remembered(httplib::Client& cli, const User& u) {
        Answer full = poll(cli, inbox(u), u);
        if (full.status != 200 || poll(cli, inbox(u), u, full.etag).status != 304) return false;
        sql->unannouncedChange(u.id);
        bool fromMemory = poll(cli, inbox(u), u, full.etag).status == 304;
        sql->unannouncedChange(u.id, -1);
        return fromMemory;
    }

    // The user's full inbox answer, once polls of it answer 304 from what the server
    // remembers; false when they do not.
    bool holds(httplib::Client& cli, const User& u, Answer& held) {
        if (!remembered(cli, u)) return false;
        held = poll(cli, inbox(u), u);
        return poll(cli, inbox(u), u, held.etag).status == 304;
    }

    std::unique_ptr<Sql> sql;
};

TEST_P(ServerPollStates, EveryWritersChangeEndsTheRememberedAnswer) {
    server = restart({});
    ASSERT_TRUE(hearing(*server));
    struct Case {
        const char* name;
        std::function<void(const User& a, const User& b)> change;
        bool atOnce;  // seen by the very next poll, else once the notification came
        std::function<bool(const Answer&)> seen;
    };
    std::unique_ptr<ServerProcess> other;
    const std::vector<Case> cases = {
        // Unannounced, so only the server's own forgetting can show it at once.
        {"a message sent through this server",
         [&](const User& a, const User& b) {
             sql->run("ALTER TABLE accounts DISABLE TRIGGER accounts_poll_state_update");
             EXPECT_EQ(send(a, b, "这里").code(), 200);
             sql->run("ALTER TABLE accounts ENABLE TRIGGER accounts_poll_state_update");
         },
         true,
         [](const Answer& r) {
             return r.status == 200 && r.body.find("这里") != std::string::npos;
         }},
        {"a message sent through another instance",
         [&](const User& a, const User& b) {
             other = start({});
             Reply sent = other->post(
                 "/friend/send/message",
                 {{"accountId", a.id}, {"content", "那里"}, {"friendId", b.id}}, a.token);
             EXPECT_EQ(sent.code(), 200) << sent.msg();
         },
         false,
         [](const Answer& r) {
             return r.status == 200 && r.body.find("那里") != std::string::npos;
         }},
        {"the counter raised by plain SQL",
         [&](const User&, const User& b) {
             sql->run("UPDATE accounts SET social_rev = social_rev + 1 WHERE id = " + b.id);
         },
         false, [](const Answer& r) { return r.status == 200; }},
        {"the token revoked by plain SQL",
         [&](const User&, const User& b) {
             sql->run("UPDATE accounts SET token_gen = token_gen + 1 WHERE id = " + b.id);
         },
         false, [](const Answer& r) { return r.status != 304 && r.code() == 401; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        User a = server->login(phone(++n)), b = server->login(phone(++n));
        friendsWith(a, b);
        httplib::Client cli(server->url());
        cli.set_keep_alive(true);
        Answer held;
        ASSERT_TRUE(holds(cli, b, held));
        c.change(a, b);
        Answer next = poll(cli, inbox(b), b, held.etag);
        if (!c.atOnce) eventually([&] { return c.seen(next = poll(cli, inbox(b), b, held.etag)); });
        EXPECT_TRUE(c.seen(next)) << next;
        if (next.status == 200) {
            EXPECT_NE(next.etag, held.etag);
        }
    }
}

TEST_P(ServerPollStates, WithoutItsListenerTheServerReadsEveryPollUntilItIsBack) {
    server = restart({});
    ASSERT_TRUE(hearing(*server));
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    // One connection throughout: its loop keeps the database connection it opened while new
    // ones were still allowed.
    httplib::Client cli(server->url());
    cli.set_keep_alive(true);
    Answer held;
    ASSERT_TRUE(holds(cli, b, held));

    // A change nobody announces, then the listener gone and kept from coming back: what was
    // remembered may have missed changes and must go.
    const std::string name = sql->run("SELECT current_database()").at(0);
    Sql admin(std::getenv("STREET_TEST_PG_URL"));  // a database cannot shut itself
    ASSERT_TRUE(admin.ok());
    admin.run("ALTER DATABASE " + name + " WITH ALLOW_CONNECTIONS false");
    sql->unannouncedChange(b.id);
    const std::string listener =
        "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE datname = "
        "current_database() AND application_name = '" +
        std::string(server::kListenerApplicationName) + "'";
    ASSERT_EQ(sql->run(listener), std::vector<std::string>{"t"});
    Answer fresh;
    EXPECT_TRUE(eventually([&] {
        return (fresh = poll(cli, inbox(b), b, held.etag)).status == 200;
    })) << fresh;
    // While it is away nothing is remembered: each poll reads the database.
    for (int i = 0; i < 3; ++i) {
        sql->unannouncedChange(b.id);
        Answer next = poll(cli, inbox(b), b, fresh.etag);
        EXPECT_EQ(next.status, 200) << i << ": " << next;
        EXPECT_NE(next.etag, fresh.etag) << i;
        fresh = next;
    }
    EXPECT_NE(server->log().find("PostgreSQL listener"), std::string::npos);

    admin.run("ALTER DATABASE " + name + " WITH ALLOW_CONNECTIONS true");
    ASSERT_TRUE(hearing(*server, 2)) << server->log();
    EXPECT_TRUE(remembered(cli, b));
}

// With room for two accounts, polls of more still answer each one's own changes: those pushed
// out are read again, and those still kept hear their changes wherever they are kept.
TEST_P(ServerPollStates, TheCapBoundsWhatIsRememberedAndZeroTurnsItOff) {
    struct Case {
        const char* cap;
        bool remembers;
    };
    int n = 0;
    for (const Case& c : {Case{"2", true}, Case{"0", false}}) {
        SCOPED_TRACE(std::string("cap ") + c.cap);
        server = restart({"--poll-state-cache", c.cap});
        if (c.remembers) {
            ASSERT_TRUE(hearing(*server));
        }
        User hub = server->login(phone(++n));
        std::vector<User> users;
        for (int i = 0; i < 5; ++i) {
            users.push_back(server->login(phone(++n)));
            friendsWith(hub, users.back());
        }
        httplib::Client cli(server->url());
        cli.set_keep_alive(true);
        std::vector<std::string> held;
        for (const User& u : users) {
            held.push_back(poll(cli, inbox(u), u).etag);
            ASSERT_EQ(poll(cli, inbox(u), u, held.back()).status, 304);
        }
        std::string ids;
        for (const User& u : users) ids += (ids.empty() ? "" : ",") + u.id;
        sql->run("UPDATE accounts SET social_rev = social_rev + 1 WHERE id IN (" + ids + ")");
        // The most recent first: the others are still kept when their turn comes.
        for (size_t i = users.size(); i-- > 0;) {
            Answer got;
            EXPECT_TRUE(eventually([&] {
                return (got = poll(cli, inbox(users[i]), users[i], held[i])).status == 200;
            })) << i
                << ": " << got;
            EXPECT_NE(got.etag, held[i]) << i;
        }
        EXPECT_EQ(remembered(cli, users.back()), c.remembers);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerPollStates, testing::Values(Backend::Postgres),
                         backendName);

// The states themselves: a read that overlapped a change is never kept, and the bound holds.
TEST(PollStates, AReadThatOverlappedAChangeIsNotKept) {
    using server::PollState;
    using server::PollStates;
    using Step = std::function<void(PollStates&)>;
    const Step nothing = [](PollStates&) {};
    const Step change = [](PollStates& s) { s.forget(7); };
    const Step otherChange = [](PollStates& s) { s.forget(8); };
    const Step relisten = [](PollStates& s) {
        s.hearing(false);
        s.hearing(true);
    };
    struct Case {
        const char* name;
        Step between;  // after the stamp, before the keep
        Step after;    // after the keep
        bool kept;
    };
    const std::vector<Case> cases = {
        {"nothing happened", nothing, nothing, true},
        {"another account changed after the keep", nothing, otherChange, true},
        {"a change heard before the keep", change, nothing, false},
        {"a change heard after the keep", nothing, change, false},
        {"hearing lost and back before the keep", relisten, nothing, false},
        {"hearing lost and back after the keep", nothing, relisten, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PollStates s(1024);
        s.hearing(true);
        std::uint64_t stamp = s.stamp(7);
        c.between(s);
        s.keep(7, PollState{3, 9}, stamp);
        c.after(s);
        auto found = s.find(7);
        ASSERT_EQ(found.has_value(), c.kept);
        if (found) {
            EXPECT_EQ(found->changes, 9);
        }
    }
    // Not hearing: nothing is kept or found.
    PollStates deaf(1024);
    deaf.keep(7, PollState{3, 9}, deaf.stamp(7));
    deaf.hearing(true);
    EXPECT_FALSE(deaf.find(7));
}

TEST(PollStates, PastTheCapTheLeastRecentlyUsedGo) {
    server::PollStates s(4);
    s.hearing(true);
    auto keep = [&](std::int64_t a) { s.keep(a, {0, a}, s.stamp(a)); };
    for (std::int64_t a = 1; a <= 3; ++a) keep(a);
    ASSERT_TRUE(s.find(1));
    keep(4);
    EXPECT_TRUE(s.find(1));  // used again: kept over 2
    EXPECT_FALSE(s.find(2));
    s.forget(3);  // wherever it is kept
    EXPECT_FALSE(s.find(3));
    for (std::int64_t a = 5; a <= 40; ++a) keep(a);
    int found = 0;
    for (std::int64_t a = 1; a <= 40; ++a) found += s.find(a).has_value();
    EXPECT_LE(found, 4);
    EXPECT_TRUE(s.find(40));
}

}  // namespace
}  // namespace streettest
