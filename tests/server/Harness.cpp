#include "Harness.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace streettest {
namespace {

std::string randomName() {
    std::random_device rd;
    std::ostringstream s;
    s << std::hex << rd() << rd();
    return s.str();
}

void pgExec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error(msg);
    }
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(msg);
}

Reply wrap(const httplib::Result& r) {
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.body = json::parse(r->body, nullptr, false);
    if (out.body.is_discarded()) out.body = nullptr;
    return out;
}

httplib::Headers auth(const std::string& token) {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return h;
}

std::unique_ptr<httplib::Client> client(const std::string& url) {
    auto c = std::make_unique<httplib::Client>(url);
    c->set_connection_timeout(10);
    c->set_read_timeout(30);
    return c;
}

}  // namespace

std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

TestDatabase::TestDatabase(Backend backend, const std::string& dir) {
    if (backend == Backend::Sqlite) {
        url_ = "sqlite:" + dir + "/street.db";
        return;
    }
    const char* pg = std::getenv("STREET_TEST_PG_URL");
    if (!pg || !*pg) return;
    adminUrl_ = pg;
    name_ = "street_test_" + randomName();
    pgExec(adminUrl_, "CREATE DATABASE " + name_);
    size_t slash = adminUrl_.rfind('/');
    size_t q = adminUrl_.find('?', slash);
    url_ = adminUrl_.substr(0, slash + 1) + name_ +
           (q == std::string::npos ? "" : adminUrl_.substr(q));
}

TestDatabase::~TestDatabase() {
    if (!name_.empty()) {
        try {
            pgExec(adminUrl_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
}

ServerProcess::ServerProcess(const std::string& dir, const std::string& dbUrl,
                             std::vector<std::string> extra)
    : dir_(dir) {
    logPath_ = dir + "/server-" + randomName() + ".log";
    std::vector<std::string> args = {STREET_BIN_DIR "/street-server",
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--db",
                                     dbUrl,
                                     "--sms-outbox",
                                     dir + "/outbox.jsonl",
                                     "--secret-file",
                                     dir + "/secret",
                                     "--data-dir",
                                     dir + "/data",
                                     "--argon2-ops",
                                     "1",
                                     "--argon2-mem-kib",
                                     "64",
                                     "--sms-per-ip-per-hour",
                                     "100000",
                                     "--sms-resend-seconds",
                                     "0",
                                     "--threads",
                                     "16",
                                     "--db-pool",
                                     "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        int logFd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(logFd, 2);
        close(out[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    // The one stdout line says where the server listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0 || line.find('\n') == std::string::npos) {
        stop();
        throw std::runtime_error("street-server did not start: " + line + "\n" + log());
    }
    url_ = line.substr(prefix.size(), line.find('\n') - prefix.size());
}

ServerProcess::~ServerProcess() {
    stop();
}

void ServerProcess::signalStop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
}

void ServerProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
}

std::string ServerProcess::log() const {
    std::ifstream in(logPath_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Reply ServerProcess::get(const std::string& p, const std::string& token) const {
    return wrap(client(url_)->Get(p, auth(token)));
}
Reply ServerProcess::post(const std::string& p, const json& body, const std::string& token) const {
    return postRaw(p, body.dump(), token);
}
Reply ServerProcess::postRaw(const std::string& p, const std::string& body,
                             const std::string& token) const {
    return wrap(client(url_)->Post(p, auth(token), body, "application/json;charset=utf-8"));
}
Reply ServerProcess::put(const std::string& p, const json& body, const std::string& token) const {
    return wrap(client(url_)->Put(p, auth(token), body.dump(), "application/json;charset=utf-8"));
}
Reply ServerProcess::del(const std::string& p, const std::string& token) const {
    return wrap(client(url_)->Delete(p, auth(token)));
}
Reply ServerProcess::upload(const std::string& bytes, const std::string& token) const {
    httplib::MultipartFormDataItems items = {{"file", bytes, "head.png", "image/png"}};
    return wrap(client(url_)->Post("/account/upload/avatar", auth(token), items));
}

std::string ServerProcess::lastCode(const std::string& phone) const {
    std::ifstream in(dir_ + "/outbox.jsonl");
    std::string line, code;
    while (std::getline(in, line)) {
        auto j = json::parse(line, nullptr, false);
        if (j.is_object() && j["phone"] == phone) code = j["code"].get<std::string>();
    }
    return code;
}

User ServerProcess::login(const std::string& phone) const {
    Reply r = get(path("/account/sms", {{"phone", phone}}));
    EXPECT_EQ(r.code(), 200) << r.msg();
    Reply l = post("/account/sms/login", {{"code", lastCode(phone)}, {"phone", phone}});
    EXPECT_EQ(l.code(), 200) << l.msg();
    if (l.code() != 200) return {};
    return {l.data()["accountId"].get<std::string>(), l.data()["token"].get<std::string>(), phone};
}

std::string path(const std::string& p,
                 const std::vector<std::pair<std::string, std::string>>& query) {
    std::string out = p;
    char sep = '?';
    for (auto& [k, v] : query) {
        out += sep + k + "=" + httplib::detail::encode_query_param(v);
        sep = '&';
    }
    return out;
}

void ServerTest::SetUp() {
    namespace fs = std::filesystem;
    dir = (fs::temp_directory_path() / ("street-server-test-" + randomName())).string();
    fs::create_directories(dir);
    db = std::make_unique<TestDatabase>(GetParam(), dir);
    if (!db->available()) GTEST_SKIP() << "STREET_TEST_PG_URL is not set; PostgreSQL tests skipped";
    server = start();
    std::random_device rd;
    base_ = static_cast<int>(rd() % 90000000);
}

void ServerTest::TearDown() {
    server.reset();
    db.reset();
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

std::unique_ptr<ServerProcess> ServerTest::start(std::vector<std::string> extra) {
    return std::make_unique<ServerProcess>(dir, db->url(), std::move(extra));
}

std::string ServerTest::phone(int n) const {
    std::string digits = std::to_string(100000000 + (base_ + n) % 900000000);
    return "13" + digits.substr(digits.size() - 9);
}

User ServerTest::friendsWith(const User& a, const User& b) const {
    Reply r = server->post("/friend/add", {{"accountId", a.id}, {"friendId", b.id}}, a.token);
    EXPECT_EQ(r.code(), 200) << r.msg();
    Reply ok = server->get(
        path("/friend/agreedFriend", {{"accountId", b.id}, {"friendId", a.id}, {"agreed", "True"}}),
        b.token);
    EXPECT_EQ(ok.code(), 200) << ok.msg();
    return b;
}

}  // namespace streettest
