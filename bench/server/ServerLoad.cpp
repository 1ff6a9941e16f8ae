// Load benchmark: seeds accounts with friends and inbox messages straight into a fresh
// database, starts street-server on it pinned to the server CPUs, and in the same run nginx
// on the same CPUs serving a static JSON file, as the yardstick. Keep-alive clients poll the
// friend list and the inbox the way the app does; the load client is asynchronous, so a
// thousand connections cost it no thousand threads. Prints requests per second, p50/p99
// latency and the ratio to nginx; then a normal client's p99 beside 10,000 idle connections
// and beside 1,000 slowloris connections, and the server's peak memory after header, body and
// poll floods. On SQLite and, when STREET_TEST_PG_URL is set, on PostgreSQL.
//
//   street_server_load [--accounts N] [--clients 64,1000] [--seconds S] [--server-cpus 0,1]
//                      [--client-threads N] [--idle N] [--slow N] [--server-args "--db-pool 4"]
//                      [--online 10000,20000] [--backends sqlite,postgresql] [--polls-only on]
//
// --online: users polling as the app does (friend list and inbox every 5 s, one connection
// each) with the validator of their last answer, so nearly every poll is a 304; prints p99
// per number of users. With --online the other measurements are skipped.
#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <utility>  // before Asio 1.74, which uses std::exchange without it

#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Crypto.h"
#include "server/Db.h"
#include "server/Schema.h"
#include "support/StreetServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Defaults for one invocation. main overwrites them from the command line, then hands the same
// constant set to run for each backend, so both databases are measured under equal settings.
struct Options {
    int accounts = 10000;
    std::vector<int> clients = {64, 1000};
    double seconds = 10;
    std::string serverCpus = "0,1";
    int clientThreads = 4;
    int idle = 10000;
    int slow = 1000;
    std::vector<std::string> serverArgs;  // more street-server options, last one wins
    std::vector<int> online;              // users polling with validators; empty: not run
    std::string backends = "sqlite,postgresql";
    bool pollsOnly = false;  // skip the paced, idle, slowloris and flood measurements
};

// Each account befriends the next five in the list, in both directions, so everyone ends up with
// ten friends: five ahead and five behind.
constexpr int kFriendsEach = 5;

// Runs one statement that returns no rows, on a connection of its own. CREATE DATABASE and DROP
// DATABASE can't run inside a transaction block, and a single statement through PQexec commits by
// itself.
void pgAdmin(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // The message is copied before PQclear frees the result it belongs to. The throw comes last,
    // so that the result and the connection are released on failure too.
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(msg);
}

// Multi-row inserts in batches keep seeding a few seconds even on PostgreSQL.
void insertRows(server::Connection& c, const std::string& head, int columns,
                const std::vector<server::Param>& values) {
    // The widest table here has 6 columns, so a statement carries at most 400 x 6 = 2400
    // parameters. PostgreSQL accepts no more than 65535 per statement, which limits how far the
    // batch can grow.
    const size_t batch = 400;
    // values is a flat list, row after row, and its length must be a multiple of columns. An empty
    // list gives zero rows, and no statement is sent.
    size_t rows = values.size() / static_cast<size_t>(columns);
    for (size_t start = 0; start < rows; start += batch) {
        size_t n = std::min(batch, rows - start);
        std::string sql = head + " VALUES ";
        std::vector<server::Param> params;
        for (size_t r = 0; r < n; ++r) {
            sql += r ? ",(" : "(";
            for (int k = 0; k < columns; ++k) {
                // The placeholder number is taken before the push, so it matches the position the
                // value is about to get. With 4 columns the second row starts at $5. Numbering
                // restarts with each batch because params is new.
                sql += (k ? ",$" : "$") + std::to_string(params.size() + 1);
                params.push_back(
                    values[(start + r) * static_cast<size_t>(columns) + static_cast<size_t>(k)]);
            }
            sql += ")";
        }
        c.query(sql, params);
    }
}

// Builds the whole data set and returns the account ids in order. The position in this vector is
// the account's index everywhere else: tokens are issued in the same order, so ids[u] and
// tokens[u] belong together.
std::vector<std::int64_t> seed(const std::string& dbUrl, int accounts) {
    auto db = server::openDatabase(dbUrl, 1);
    server::migrate(*db);
    std::vector<std::int64_t> ids;
    db->transact(true, [&](server::Connection& c) {
        std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::vector<server::Param> acc;
        for (int i = 0; i < accounts; ++i) {
            // Ids are chosen here and not by the database, so the friend and message rows can be
            // built without reading anything back. With 10,000 accounts they run from 100001 to
            // 110000.
            acc.emplace_back(static_cast<long long>(100001 + i));
            // Adding to 100000000 keeps the number part nine digits wide, so each phone has 11
            // digits and is different: account 0 gets 13100000000, account 1 gets 13100000001.
            acc.emplace_back("13" + std::to_string(100000000 + i));
            acc.emplace_back("user" + std::to_string(i));
            acc.emplace_back(static_cast<long long>(now));
            ids.push_back(100001 + i);
        }
        insertRows(c, "INSERT INTO accounts (id, phone, user_name, created_at)", 4, acc);
        std::vector<server::Param> fr, msg;
        for (int i = 0; i < accounts; ++i)
            for (int k = 1; k <= kFriendsEach; ++k) {
                // The index wraps at the end of the list. With 10,000 accounts, account 100001 is
                // paired with 100002 to 100006 from its own turn and with 109996 to 110000 from
                // theirs. The pairs are all distinct only from 11 accounts up; with 10, accounts
                // five apart would be paired twice.
                std::int64_t a = ids[static_cast<size_t>(i)],
                             b = ids[static_cast<size_t>((i + k) % accounts)];
                // Both directions are written, so a friendship is two rows. For each of them y is
                // the sender and x the receiver, which puts two messages per friend, 20 in all,
                // into every inbox.
                for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
                    fr.insert(fr.end(), {static_cast<long long>(x), static_cast<long long>(y),
                                         static_cast<long long>(now)});
                    // The accepted request and one chat line in each inbox.
                    msg.insert(msg.end(), {static_cast<long long>(y), static_cast<long long>(x), "",
                                           1, 1, static_cast<long long>(now)});
                    msg.insert(msg.end(), {static_cast<long long>(y), static_cast<long long>(x),
                                           "你好，一起逛街吧", 0, -1, static_cast<long long>(now)});
                }
            }
        // The accounts were inserted first, so the ids these rows refer to already exist.
        insertRows(c, "INSERT INTO friends (account_id, friend_id, created_at)", 3, fr);
        insertRows(c,
                   "INSERT INTO messages (sender_id, receiver_id, content, message_type, agreed, "
                   "created_at)",
                   6, msg);
        // Inserting explicit ids doesn't move a PostgreSQL sequence. Setting it just past the
        // highest seeded id, 100000 + accounts, keeps accounts created later from colliding with
        // the seeded ones.
        if (c.dialect() == server::Dialect::Postgres)
            c.query("SELECT setval(pg_get_serial_sequence('accounts', 'id'), $1)",
                    {static_cast<long long>(100001 + accounts)});
        else
            c.query("UPDATE sqlite_sequence SET seq = $1 WHERE name = 'accounts'",
                    {static_cast<long long>(100001 + accounts)});
    });
    // A bulk load leaves the PostgreSQL planner without current statistics until autovacuum gets
    // round to the tables. Collecting them now keeps query plans from changing in the middle of a
    // measurement.
    if (db->dialect() == server::Dialect::Postgres)
        db->transact(true, [](server::Connection& c) { c.script("ANALYZE"); });
    return ids;
}

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// --- an asynchronous keep-alive load client ----------------------------------------------

struct LoadResult {
    // requests counts complete answers, whatever their status. errors counts unexpected answers
    // and also connections that failed, which add no request, so the two are not parts of one
    // total.
    long requests = 0, errors = 0, notModified = 0;
    double seconds = 0;
    std::vector<float> latencies;  // ms
    double rate() const { return seconds > 0 ? static_cast<double>(requests) / seconds : 0; }
    // Sorts the samples in place, which is why it isn't const. The index is rounded down: for 1000
    // samples and p = 0.99 it is 0.99 x 999 = 989.01, so entry 989. Without samples the result is
    // 0.
    double pct(double p) {
        if (latencies.empty()) return 0;
        std::sort(latencies.begin(), latencies.end());
        return latencies[static_cast<size_t>(p * static_cast<double>(latencies.size() - 1))];
    }
};

using MakeRequest = std::function<std::string(int conn, std::uint64_t n)>;

// One client connection, run as a chain of handlers: next writes a request, readHead and readBody
// take in the answer, and done goes back to next at once or after a pause. Only one operation is
// pending at a time, so the members need no lock or strand although several threads run the
// io_context. Starting a second operation in parallel would break that. Each handler holds a
// shared_ptr, which keeps the object alive until the chain ends.
class LoadConn : public std::enable_shared_from_this<LoadConn> {
public:
    LoadConn(asio::io_context& io, tcp::endpoint ep, int id, const MakeRequest& make,
             const std::atomic<bool>& stop, bool checkEnvelope, std::chrono::milliseconds pause)
        : socket_(io),
          timer_(io),
          ep_(ep),
          id_(id),
          make_(make),
          stop_(stop),
          check_(checkEnvelope),
          pause_(pause) {}
    // Only queues the connect; nothing happens until a thread runs the io_context. A failed
    // connect counts one error and ends this client, so the load then runs with one connection
    // fewer.
    void start() {
        socket_.async_connect(ep_, [self = shared_from_this()](boost::system::error_code ec) {
            if (ec) {
                ++self->errors;
                return;
            }
            // Without this, Nagle's algorithm could hold back a small request and add its wait to
            // the measured latency.
            self->socket_.set_option(tcp::no_delay(true));
            if (self->pause_.count() == 0) return self->next();
            // Paced clients begin at a random moment within one pause, in whole milliseconds and
            // both ends included, so that they don't all send their first request together.
            self->timer_.expires_after(
                std::chrono::milliseconds(self->rng_() % (self->pause_.count() + 1)));
            self->timer_.async_wait([self](boost::system::error_code) { self->next(); });
        });
    }
    std::vector<float> latencies;
    long errors = 0, notModified = 0;

private:
    void next() {
        // The stop flag is looked at only between requests, so an answer under way is still read
        // and counted. A paced client notices it when its timer fires, up to one and a half pauses
        // later.
        if (stop_.load(std::memory_order_relaxed)) {
            boost::system::error_code ec;
            socket_.close(ec);
            return;
        }
        // The request is kept in a member because async_write only refers to the bytes, which must
        // stay in place until its handler runs.
        request_ = make_(id_, n_++);
        t0_ = Clock::now();
        asio::async_write(socket_, asio::buffer(request_),
                          [self = shared_from_this()](boost::system::error_code ec, size_t) {
                              if (ec) return self->fail();
                              self->readHead();
                          });
    }
    void readHead() {
        // async_read_until may read beyond the blank line, so in_ can already hold part or all of
        // the body. headLen counts only the bytes up to and including the delimiter.
        asio::async_read_until(
            socket_, asio::dynamic_buffer(in_), "\r\n\r\n",
            [self = shared_from_this()](boost::system::error_code ec, size_t headLen) {
                if (ec) return self->fail();
                std::string_view head(self->in_.data(), headLen);
                size_t length = 0;
                // Only these two spellings are looked for. An answer without the header is taken
                // to have no body, which is the usual case for a 304. strtoul stops at the
                // carriage return after the digits.
                for (const char* name : {"Content-Length: ", "content-length: "})
                    if (size_t at = head.find(name); at != std::string_view::npos)
                        length = std::strtoul(head.data() + at + std::strlen(name), nullptr, 10);
                self->ok_ =
                    head.substr(0, 12) == "HTTP/1.1 200" || head.substr(0, 12) == "HTTP/1.1 304";
                if (head.substr(0, 12) == "HTTP/1.1 304") ++self->notModified;
                self->headLen_ = headLen;
                self->need_ = headLen + length;
                self->readBody();
            });
    }
    void readBody() {
        // The body may have arrived together with the head. Otherwise the buffer grows to the
        // exact size and only the missing bytes are read: with 150 head bytes, a 500-byte body and
        // 200 bytes already here, 450 remain.
        if (in_.size() >= need_) return done();
        size_t have = in_.size();
        in_.resize(need_);
        asio::async_read(socket_, asio::buffer(in_.data() + have, need_ - have),
                         [self = shared_from_this()](boost::system::error_code ec, size_t) {
                             if (ec) return self->fail();
                             self->done();
                         });
    }
    void done() {
        // Latency runs from just before the write to the last body byte. Answers with a bad status
        // are recorded too; they count as a request and as an error.
        latencies.push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0_).count());
        // With check_ set, a 200 status is not enough: the body must also contain "code":200,
        // written without spaces.
        if (!ok_ ||
            (check_ &&
             std::string_view(in_.data() + headLen_, need_ - headLen_).find("\"code\":200") ==
                 std::string_view::npos))
            ++errors;
        // Removes just this answer and keeps the string's capacity, so later answers of similar
        // size need no new allocation.
        in_.erase(0, need_);
        if (pause_.count() == 0) return next();
        // A paced client: the app polls on a timer, not as fast as it can; clients are not in
        // step with each other, so each pause is drawn from half to one and a half times it.
        timer_.expires_after(std::chrono::microseconds(
            pause_.count() * 500 + static_cast<long>(rng_() % (pause_.count() * 1000 + 1))));
        timer_.async_wait([self = shared_from_this()](boost::system::error_code) { self->next(); });
    }
    // Ends the chain for good. There is no reconnect, so a server that drops connections shows up
    // as errors and as a falling request rate.
    void fail() {
        ++errors;
        boost::system::error_code ec;
        socket_.close(ec);
    }
    tcp::socket socket_;
    asio::steady_timer timer_;
    tcp::endpoint ep_;
    int id_;
    // Held by reference, so the caller's function must outlive the load. The pool threads call it
    // for different connections at the same time, so it may only read shared data.
    const MakeRequest& make_;
    const std::atomic<bool>& stop_;
    bool check_;
    std::chrono::milliseconds pause_;
    // A fixed seed per connection makes the pauses differ between clients but repeat from run to
    // run. The initialiser reads id_, which therefore has to stay declared above it.
    std::minstd_rand rng_{static_cast<unsigned>(id_ + 1)};
    std::uint64_t n_ = 0;
    std::string request_, in_;
    size_t need_ = 0, headLen_ = 0;
    bool ok_ = false;
    Clock::time_point t0_;
};

// Takes what follows the last colon; stoi ignores anything after the digits, such as a trailing
// slash.
int portOf(const std::string& url) {
    return std::stoi(url.substr(url.rfind(':') + 1));
}

// Runs conns clients for about the given time and merges their counts. Each client keeps its own
// latencies, so nothing is shared or locked during the measurement; they are gathered after the
// threads have ended.
LoadResult load(int port, int conns, double seconds, const MakeRequest& make, int threads,
                bool checkEnvelope, std::chrono::milliseconds pause = {}) {
    asio::io_context io;
    std::atomic<bool> stop{false};
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    std::vector<std::shared_ptr<LoadConn>> all;
    for (int i = 0; i < conns; ++i) {
        all.push_back(std::make_shared<LoadConn>(io, ep, i, make, stop, checkEnvelope, pause));
        // The connects are queued before any thread starts. Otherwise io.run() would find no work
        // and return at once.
        all.back()->start();
    }
    auto start = Clock::now();
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (int t = 0; t < threads; ++t) pool.emplace_back([&] { io.run(); });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    // io is never stopped explicitly. run() returns in each thread once every client has seen the
    // flag or failed and no handler is left, so after the joins the results can be read without a
    // lock.
    for (auto& t : pool) t.join();
    LoadResult r;
    // Time is taken after the joins, because the answers finished after the stop flag are counted
    // as well. Using the requested seconds would make the rate too high.
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& c : all) {
        r.requests += static_cast<long>(c->latencies.size());
        r.errors += c->errors;
        r.notModified += c->notModified;
        r.latencies.insert(r.latencies.end(), c->latencies.begin(), c->latencies.end());
    }
    return r;
}

// --- processes --------------------------------------------------------------------------

void pinTo(const std::string& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream s(cpus);
    for (std::string cpu; std::getline(s, cpu, ',');) CPU_SET(std::stoi(cpu), &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Binding to port 0 lets the kernel pick a free port. The acceptor closes on return, so that nginx
// can bind the port itself.
int freePort() {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// nginx with two workers on the server's CPUs, serving `file` as /poll.json.
struct Nginx {
    int pid = -1, port = 0;
    Nginx(const std::string& dir, const std::string& content, const std::string& cpus) {
        std::string root = dir + "/nginx";
        std::filesystem::create_directories(root + "/www");
        std::ofstream(root + "/www/poll.json") << content;
        port = freePort();
        std::ofstream conf(root + "/nginx.conf");
        // With "daemon off" nginx doesn't fork away, so the pid from fork stays the master's,
        // which the CPU accounting and the destructor need. The very high keepalive_requests keeps
        // nginx from closing connections during a run, since the client doesn't reconnect.
        conf << "daemon off;\nuser root;\nworker_processes 2;\npid " << root << "/nginx.pid;\n"
             << "error_log " << root << "/error.log warn;\nworker_rlimit_nofile 65536;\n"
             << "events { worker_connections 16384; }\nhttp {\n  access_log off;\n"
             << "  keepalive_requests 100000000;\n  keepalive_timeout 120s;\n"
             << "  default_type application/json;\n  server {\n    listen 127.0.0.1:" << port
             << " backlog=4096;\n    root " << root << "/www;\n  }\n}\n";
        // The configuration has to be flushed to disk before nginx is started and reads it.
        conf.close();
        std::string confPath = root + "/nginx.conf";
        pid = fork();
        if (pid == 0) {
            pinTo(cpus);
            execl("/usr/sbin/nginx", "/usr/sbin/nginx", "-p", root.c_str(), "-c", confPath.c_str(),
                  nullptr);
            // Reached only when exec fails. _exit leaves without running the parent's destructors
            // or flushing its copied output buffers in the child.
            _exit(127);
        }
        // Waits for the first answer of any status, with 400 tries 25 ms apart: at least 10
        // seconds before giving up.
        for (int i = 0; i < 400; ++i) {
            httplib::Client c("127.0.0.1", port);
            if (c.Get("/poll.json")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        throw std::runtime_error("nginx did not start");
    }
    ~Nginx() {
        // SIGQUIT asks nginx for a graceful shutdown; waitpid then reaps the master, so no zombie
        // is left behind.
        kill(pid, SIGQUIT);
        waitpid(pid, nullptr, 0);
    }
};

// The street-server process started for `dir` (the launcher execs it, so it keeps its pid).
int serverPid(const std::string& dir) {
    for (auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "cmdline");
        std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The arguments in cmdline are separated by zero bytes, which std::string keeps, so find
        // sees all of them. Until its exec, taskset shows the same arguments, hence the last
        // condition.
        if (cmd.find("street-server") != std::string::npos && cmd.find(dir) != std::string::npos &&
            cmd.find("taskset") == std::string::npos)
            return std::stoi(name);
    }
    return -1;
}

// CPU time (user and system) of a process and of its children that are still running, in ms:
// nginx's workers are children of its master.
double cpuMs(int pid) {
    auto read = [](const std::filesystem::path& stat, int& ppid) {
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The process name in parentheses may itself contain spaces or parentheses, so parsing
        // starts after the last closing one. From there f[0] is the state, f[1] the parent, and
        // f[11] and f[12] are user and system time.
        size_t close = text.rfind(')');
        // A process may end while /proc is being walked. Its file then reads as empty and it adds
        // 0, so the parent id left over from the previous entry does no harm.
        if (close == std::string::npos) return 0.0;
        std::istringstream fields(text.substr(close + 2));
        std::string f[13];
        for (auto& x : f) fields >> x;  // state ... stime: fields 3 to 15 of the line
        ppid = std::atoi(f[1].c_str());
        // The times are in clock ticks. At 100 ticks per second, 250 ticks are 2500 ms, and one
        // tick of 10 ms is the finest step that can be seen.
        return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) * 1000.0 /
               static_cast<double>(sysconf(_SC_CLK_TCK));
    };
    int ppid = 0;
    double ms = read("/proc/" + std::to_string(pid) + "/stat", ppid);
    for (auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        double child = read(e.path() / "stat", ppid);
        if (ppid == pid) ms += child;
    }
    return ms;
}

// Returns the number behind a field such as "VmRSS:" in the process status, which the kernel gives
// in KiB, or -1 if the process or the field is absent. The field must include the colon, because
// only the start of the line is compared.
long statusKib(int pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Connections that only hold a socket open, or trickle a header a byte at a time.
struct Holders {
    std::vector<int> fds;
    Holders(int port, int count, const std::string& firstBytes) {
        for (int i = 0; i < count; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Non-blocking: -1 with EINPROGRESS is the normal start; holders only need the fd.
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
                errno != EINPROGRESS)
                perror("connect");
            fds.push_back(fd);
            // A short rest after every 500 connects gives the server time to accept them, so that
            // its listen queue doesn't overflow. For 10,000 connections that is 20 rests, 400 ms
            // in all.
            if (i % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The connects are still completing in the background, and a send before that would fail.
        // This wait applies to a single holder too.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!firstBytes.empty())
            for (int fd : fds) send(fd, firstBytes.data(), firstBytes.size(), MSG_NOSIGNAL);
    }
    void trickle() {
        // Results are ignored: a connection the server has already closed just fails, and
        // MSG_NOSIGNAL turns the signal into an error code.
        for (int fd : fds) send(fd, "X", 1, MSG_NOSIGNAL);
    }
    ~Holders() {
        for (int fd : fds) close(fd);
    }
};

std::string pollRequest(const std::vector<std::int64_t>& ids,
                        const std::vector<std::string>& tokens, std::uint64_t n, int conn) {
    // Even and odd n ask for the friend list and the inbox of the same account, then the
    // connection moves on to the next. With 10,000 accounts, connections 0, 1 and 2 start at
    // indexes 0, 7919 and 5838, so they don't walk the same accounts side by side.
    size_t u = static_cast<size_t>((static_cast<std::uint64_t>(conn) * 7919 + n / 2) % ids.size());
    const char* p = n % 2 ? "/friend/getMesaage" : "/friend/getFriends";
    return std::string("GET ") + p + "?accountId=" + std::to_string(ids[u]) +
           " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + tokens[u] + "\r\n\r\n";
}

// As pollRequest, one user per connection, with the validator the user's last answer carried
// (seeded accounts are at token generation 0 and change counter 0).
std::string conditionalPoll(const std::vector<std::int64_t>& ids,
                            const std::vector<std::string>& tokens, std::uint64_t n, int conn) {
    // Connections beyond the number of accounts share them: with 10,000 accounts, connection
    // 10,000 polls as account index 0 again. For id 100001 the inbox validator is "i-100001-0-0".
    size_t u = static_cast<size_t>(conn) % ids.size();
    const bool inbox = n % 2;
    const std::string id = std::to_string(ids[u]);
    return std::string("GET ") + (inbox ? "/friend/getMesaage" : "/friend/getFriends") +
           "?accountId=" + id + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + tokens[u] +
           "\r\nIf-None-Match: \"" + (inbox ? "i-" : "f-") + id + "-0-0\"\r\n\r\n";
}

// Measures one backend from seeding to cleanup. The order matters: the database is filled and the
// secret created before the server starts, and nginx comes after the server because it serves a
// copy of one of its answers.
void run(const std::string& label, const std::string& dbUrl, const Options& o) {
    namespace fs = std::filesystem;
    // Process id and label keep parallel runs and the two backends apart. serverPid also relies on
    // this path being unique.
    std::string dir =
        (fs::temp_directory_path() / ("street-load-" + std::to_string(getpid()) + "-" + label))
            .string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto t0 = Clock::now();
    std::string url = dbUrl.empty() ? "sqlite:" + dir + "/street.db" : dbUrl;
    std::vector<std::int64_t> ids = seed(url, o.accounts);
    double seedSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::string secret = server::loadOrCreateSecret(dir + "/secret");
    server::Keys keys(secret);
    // The tokens expire one hour after seeding, so all measurements on this backend have to fit
    // into that time.
    std::int64_t exp = std::time(nullptr) + 3600;
    std::vector<std::string> tokens;
    tokens.reserve(ids.size());
    for (auto id : ids) tokens.push_back(server::issueToken(keys, {id, 0, exp}));

    support::ServerOptions so{
        .dir = dir,
        .db = url,
        .devAccounts = false,
        .extra = {"--threads", "2", "--request-log", "off", "--max-connections", "30000"}};
    so.extra.insert(so.extra.end(), o.serverArgs.begin(), o.serverArgs.end());
    if (!o.serverCpus.empty()) so.launcher = {"/usr/bin/taskset", "-c", o.serverCpus};
    auto srv = std::make_unique<support::StreetServer>(std::move(so));
    int port = portOf(srv->url());
    int pid = serverPid(dir);

    // The yardstick answers the same bytes the friend-list poll does.
    httplib::Client probe(srv->url());
    auto sample = probe.Get("/friend/getFriends?accountId=" + std::to_string(ids[0]),
                            {{"Authorization", "Bearer " + tokens[0]}});
    // If the sample request got no answer, nginx serves "{}" instead, and the size printed below
    // is 0.
    Nginx nginx(dir, sample ? sample->body : "{}", o.serverCpus);
    std::printf(
        "%s: %d accounts seeded in %.1f s; server and nginx on cpus %s; response %zu bytes\n",
        label.c_str(), o.accounts, seedSeconds, o.serverCpus.c_str(),
        sample ? sample->body.size() : 0);

    if (!o.online.empty()) {
        MakeRequest cond = [&](int conn, std::uint64_t n) {
            return conditionalPoll(ids, tokens, n, conn);
        };
        // One poll is tried and printed first. A 304 with 0 bytes shows that the seeded validator
        // matches; any other status means that the figures below are not for short answers.
        auto check = probe.Get("/friend/getMesaage?accountId=" + std::to_string(ids[0]),
                               {{"Authorization", "Bearer " + tokens[0]},
                                {"If-None-Match", "\"i-" + std::to_string(ids[0]) + "-0-0\""}});
        std::printf("  a poll with the seeded validator answers %d with %zu body bytes\n",
                    check ? check->status : 0, check ? check->body.size() : 0);
        for (int users : o.online) {
            // Two polls every 5 s per user: one request every 2.5 s per connection.
            // A 304 has no envelope to check; the status alone is judged.
            LoadResult r = load(port, users, std::max(10.0, o.seconds), cond, o.clientThreads,
                                false, std::chrono::milliseconds(2500));
            std::printf(
                "  online %6d users, friends + inbox every 5 s with validators: %.0f req/s "
                "p50 %.2f ms p99 %.2f ms errors %ld\n",
                users, r.rate(), r.pct(0.5), r.pct(0.99), r.errors);
            std::fflush(stdout);
        }
        return;
    }
    MakeRequest staticGet = [](int, std::uint64_t) {
        return std::string("GET /poll.json HTTP/1.1\r\nHost: x\r\n\r\n");
    };
    MakeRequest poll = [&](int conn, std::uint64_t n) { return pollRequest(ids, tokens, n, conn); };
    // CPU time per answer tells the costs apart on a machine busy with other work, where
    // the rates swing from run to run.
    auto measured = [&](int target, int clients, const MakeRequest& make, bool check,
                        double& usPerRequest) {
        double before = cpuMs(target);
        LoadResult r = load(target == pid ? port : nginx.port, clients, o.seconds, make,
                            o.clientThreads, check);
        usPerRequest =
            r.requests ? (cpuMs(target) - before) * 1000.0 / static_cast<double>(r.requests) : 0;
        return r;
    };
    MakeRequest cond = [&](int conn, std::uint64_t n) {
        return conditionalPoll(ids, tokens, n, conn);
    };
    for (int clients : o.clients) {
        double ngCpu = 0, svCpu = 0, condCpu = 0;
        // nginx and the server are loaded one after the other and never together, because they
        // share the same CPUs and would take time from each other.
        LoadResult ng = measured(nginx.pid, clients, staticGet, false, ngCpu);
        LoadResult sv = measured(pid, clients, poll, true, svCpu);
        std::printf(
            "  poll   %5d conns: street-server %8.0f req/s p50 %6.2f ms p99 %7.2f ms errors %ld | "
            "nginx %8.0f req/s p99 %6.2f ms | ratio %.2f | cpu per answer %.1f us vs nginx "
            "%.1f us\n",
            clients, sv.rate(), sv.pct(0.5), sv.pct(0.99), sv.errors, ng.rate(), ng.pct(0.99),
            ng.rate() > 0 ? sv.rate() / ng.rate() : 0.0, svCpu, ngCpu);
        // The same polls sending the validator of the answer they hold: answered 304.
        LoadResult cv = measured(pid, clients, cond, false, condCpu);
        std::printf(
            "  304    %5d conns: street-server %8.0f req/s p50 %6.2f ms p99 %7.2f ms errors %ld, "
            "%ld of %ld answered 304 | ratio to nginx %.2f | cpu per answer %.1f us\n",
            clients, cv.rate(), cv.pct(0.5), cv.pct(0.99), cv.errors, cv.notModified, cv.requests,
            ng.rate() > 0 ? cv.rate() / ng.rate() : 0.0, condCpu);
        std::fflush(stdout);
    }
    if (o.pollsOnly) {
        srv->stop();
        fs::remove_all(dir);
        return;
    }
    // The side measurements take half the normal time but at least 3 seconds: 5 for the default of
    // 10.
    const double probeSeconds = std::max(3.0, o.seconds / 2);
    {
        // The app's own pattern: every connection polls on a timer (here every 250 ms).
        LoadResult r = load(port, 1000, probeSeconds, poll, o.clientThreads, true,
                            std::chrono::milliseconds(250));
        std::printf(
            "  paced  1000 conns, each every 250 ms: %.0f req/s p50 %.2f ms p99 %.2f ms "
            "errors %ld\n",
            r.rate(), r.pct(0.5), r.pct(0.99), r.errors);
        std::fflush(stdout);
    }
    {
        // The idle sockets stay open until the end of this block, so the load below runs with all
        // of them connected.
        Holders idle(port, o.idle, "");
        LoadResult r = load(port, 8, probeSeconds, poll, 1, true);
        std::printf(
            "  %d idle keep-alive connections: 8 polling clients p50 %.2f ms p99 %.2f ms "
            "errors %ld, %.0f req/s\n",
            o.idle, r.pct(0.5), r.pct(0.99), r.errors, r.rate());
        std::fflush(stdout);
    }
    {
        // The blank line that ends a header is missing on purpose. The bytes trickled later only
        // lengthen the next header line, so the request is never complete.
        Holders slow(port, o.slow, "GET /friend/getFriends HTTP/1.1\r\nHost: x\r\n");
        std::atomic<bool> stop{false};
        std::thread trickler([&] {
            while (!stop) {
                slow.trickle();
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
        LoadResult r = load(port, 8, probeSeconds, poll, 1, true);
        stop = true;
        // The thread uses slow and stop by reference and has to end before they go out of scope.
        // The join can take up to about a second, the length of its sleep.
        trickler.join();
        std::printf(
            "  %d slowloris connections: 8 polling clients p50 %.2f ms p99 %.2f ms "
            "errors %ld, %.0f req/s\n",
            o.slow, r.pct(0.5), r.pct(0.99), r.errors, r.rate());
        std::fflush(stdout);
    }
    // Floods: 32 connections with 13 MB of headers each, 128 posts of 7.9 MB without a token,
    // 128 with a valid one, and 1,000 clients polling the inbox.
    {
        std::string bigHeader = "GET /friend/getFriends HTTP/1.1\r\nHost: x\r\n";
        // 13 x 1024 = 13,312 headers of a little over 1,000 bytes each. The text is built once and
        // only read by the 32 threads.
        for (int i = 0; i < 13 * 1024; ++i)
            bigHeader += "X-F" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
        std::vector<std::thread> flood;
        flood.reserve(32);
        for (int i = 0; i < 32; ++i)
            flood.emplace_back([&] {
                Holders h(port, 1, "");
                send(h.fds[0], bigHeader.data(), bigHeader.size(), MSG_NOSIGNAL);
            });
        for (auto& t : flood) t.join();
        flood.clear();
        const size_t bodySize = 7900 * 1024;
        std::string pad(bodySize, ' ');
        // The first round sends no token and the second a valid one. All 128 threads of a round
        // are joined before the next begins.
        for (int withToken = 0; withToken < 2; ++withToken) {
            for (int i = 0; i < 128; ++i)
                flood.emplace_back([&, i, withToken] {
                    size_t u = static_cast<size_t>(i) % ids.size();
                    std::string head =
                        "POST /map/update HTTP/1.1\r\nHost: x\r\nContent-Type: "
                        "application/json\r\nContent-Length: " +
                        std::to_string(bodySize) + "\r\n" +
                        (withToken ? "Authorization: Bearer " + tokens[u] + "\r\n" : "") + "\r\n";
                    Holders h(port, 1, "");
                    int fd = h.fds[0];
                    int flags = 0;
                    // Clears the non-blocking flag that Holders sets. A non-blocking send would
                    // stop at what fits into the socket buffer, far less than the body.
                    fcntl(fd, F_SETFL, flags);
                    timeval tv{5, 0};
                    // Limits a blocked send to 5 seconds, so a server that stops reading the body
                    // can't hang the thread and with it the join.
                    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
                    send(fd, pad.data(), pad.size(), MSG_NOSIGNAL);
                });
            for (auto& t : flood) t.join();
            flood.clear();
        }
        LoadResult r = load(
            port, 1000, probeSeconds,
            [&](int conn, std::uint64_t n) { return pollRequest(ids, tokens, n * 2 + 1, conn); },
            o.clientThreads, true);
        std::printf(
            "  floods (32 x 13 MB headers, 2 x 128 x 7.9 MB posts, 1,000 inbox pollers at "
            "%.0f req/s): server peak memory %ld MiB, now %ld MiB\n",
            r.rate(), statusKib(pid, "VmHWM:") / 1024, statusKib(pid, "VmRSS:") / 1024);
        std::fflush(stdout);
    }
    // The server is stopped before its directory is deleted, as it may still have files open
    // there.
    srv->stop();
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Options come strictly as name and value, so a switch such as --polls-only needs a value too.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--accounts") {
            o.accounts = std::stoi(v);
        } else if (a == "--clients") {
            // The first --clients value replaces the defaults, while --online starts out empty and
            // is only added to.
            o.clients.clear();
            std::stringstream s(v);
            for (std::string n; std::getline(s, n, ',');) o.clients.push_back(std::stoi(n));
        } else if (a == "--seconds") {
            o.seconds = std::stod(v);
        } else if (a == "--server-cpus") {
            o.serverCpus = v;
        } else if (a == "--client-threads") {
            o.clientThreads = std::stoi(v);
        } else if (a == "--idle") {
            o.idle = std::stoi(v);
        } else if (a == "--slow") {
            o.slow = std::stoi(v);
        } else if (a == "--online") {
            std::stringstream s(v);
            for (std::string n; std::getline(s, n, ',');) o.online.push_back(std::stoi(n));
        } else if (a == "--polls-only") {
            o.pollsOnly = v == "1" || v == "on";
        } else if (a == "--backends") {
            o.backends = v;
        } else if (a == "--server-args") {
            std::stringstream s(v);
            // Splits at white space only; quotes inside the value have no special meaning.
            for (std::string w; s >> w;) o.serverArgs.push_back(w);
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // The load client holds tens of thousands of sockets.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // A process may raise its soft limit up to the hard one without privileges. Child
        // processes started later inherit it.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // Writing to a connection the peer has closed then returns an error instead of ending the
    // benchmark.
    signal(SIGPIPE, SIG_IGN);
    try {
        if (o.backends.find("sqlite") != std::string::npos) run("sqlite", "", o);
        // Matches "postgres" as well as "postgresql". When neither is asked for, nothing is
        // printed; the skip message is only for a backend that was requested but has no URL.
        if (o.backends.find("postgres") == std::string::npos) {
        } else if (const char* pg = std::getenv("STREET_TEST_PG_URL"); pg && *pg) {
            // The run gets a database of its own, named after the process id, so existing data on
            // that PostgreSQL server is left alone.
            std::string admin = pg, name = "street_load_" + std::to_string(getpid());
            pgAdmin(admin, "CREATE DATABASE " + name);
            // Everything after the last slash is replaced by the new name, so a URL ending in
            // /main ends in /street_load_4242 for process 4242.
            std::string url = admin.substr(0, admin.rfind('/') + 1) + name;
            try {
                run("postgresql", url, o);
            } catch (...) {
                // The database is dropped on failure as well, and the exception goes on to the
                // outer handler, which returns 1. FORCE ends sessions still connected, which would
                // otherwise make the drop fail.
                pgAdmin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
                throw;
            }
            pgAdmin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        } else {
            std::printf(
                "postgresql: skipped (STREET_TEST_PG_URL is not set; run under "
                "scripts/with-postgres)\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "street_server_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
