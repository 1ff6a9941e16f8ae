// street-server: the HTTP/JSON server of the street app.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "server/Api.h"
#include "server/Schema.h"

namespace {

thread_local std::chrono::steady_clock::time_point t_start;

int run(const server::Settings& settings) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(settings.dataDir) / "avatars");
    if (fs::path secretDir = fs::path(settings.secretFile).parent_path(); !secretDir.empty())
        fs::create_directories(secretDir);
    if (settings.db.rfind("sqlite:", 0) == 0)
        if (fs::path dbDir = fs::path(settings.db.substr(7)).parent_path(); !dbDir.empty())
            fs::create_directories(dbDir);

    auto db = server::openDatabase(settings.db, static_cast<size_t>(settings.dbPool));
    server::migrate(*db);
    server::PasswordHasher hasher(settings.argon2Ops,
                                  static_cast<size_t>(settings.argon2MemKib) * 1024);
    std::unique_ptr<server::SmsSender> sms;
    if (!settings.smsOutbox.empty())
        sms = std::make_unique<server::OutboxSender>(settings.smsOutbox);
    else if (!settings.smsGateway.empty())
        sms = std::make_unique<server::GatewaySender>(settings.smsGateway);
    else
        sms = std::make_unique<server::NoSender>();

    server::Services services{
        settings, *db, server::Keys(server::loadOrCreateSecret(settings.secretFile)), hasher, *sms};
    server::Api api(services);
    if (!settings.devSettings.empty())
        api.seedDevAccounts(server::loadDevSettings(settings.devSettings));

    httplib::Server http;
    int threads = settings.threads;
    http.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    http.set_payload_max_length(server::kMaxBodyBytes);
    http.set_keep_alive_max_count(100000);
    // Short idle time: an idle keep-alive connection holds one of the worker threads.
    http.set_keep_alive_timeout(2);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    http.set_tcp_nodelay(true);
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        t_start = std::chrono::steady_clock::now();
        server::Api::takeLastCode();
        // The payload cap only sees Content-Length: a chunked body is read whole and a gzip
        // body grows unchecked when decoded. The app sends neither, so refuse them unread.
        auto refuse = [&](int status, const char* msg) {
            res.status = status;
            res.set_header("Connection", "close");
            res.set_content(server::json{{"code", status}, {"msg", msg}, {"data", nullptr}}.dump(),
                            "application/json;charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        };
        std::string transfer = req.get_header_value("Transfer-Encoding");
        if (!transfer.empty() && transfer != "identity") return refuse(411, "请求需要注明长度");
        std::string encoding = req.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") return refuse(415, "不支持压缩的请求内容");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Failures outside the API routes (unknown path, oversized body) still answer an envelope.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                   httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* msg = res.status == 404   ? "接口不存在"
                          : res.status == 413 ? "请求内容过大"
                                              : "请求无法处理";
        res.set_content(server::json{{"code", res.status}, {"msg", msg}, {"data", nullptr}}.dump(),
                        "application/json;charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    static std::mutex logMutex;
    if (settings.requestLog)
        // Method, path, status, envelope code and time only: never a query, body or header.
        http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - t_start)
                          .count();
            int code = server::Api::takeLastCode();
            std::lock_guard lock(logMutex);
            std::fprintf(stderr, "%s %s %d %d %lldms\n", req.method.c_str(), req.path.c_str(),
                         res.status, code ? code : res.status, static_cast<long long>(ms));
        });

    int port = settings.port;
    if (port == 0) {
        port = http.bind_to_any_port(settings.host);
        if (port < 0) throw std::runtime_error("cannot listen on " + settings.host);
    } else if (!http.bind_to_port(settings.host, port)) {
        throw std::runtime_error("cannot listen on " + settings.host + ":" + std::to_string(port));
    }
    std::string hostText =
        settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
    std::string base = "http://" + hostText + ":" + std::to_string(port);
    if (services.settings.publicUrl.empty()) services.settings.publicUrl = base;
    api.install(http);

    // SIGTERM and SIGINT are taken by one thread; stop() lets requests in flight finish.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    std::thread watcher([&http, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (sig != 0) http.stop();
    });
    std::cout << "listening on " << base << std::endl;
    bool ok = http.listen_after_bind();
    pthread_kill(watcher.native_handle(),
                 SIGTERM);  // wakes the watcher when the server ended on its own
    watcher.join();
    std::fprintf(stderr, "street-server stopped\n");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Signals go to the watcher thread only; every thread started later inherits this mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    for (auto& a : args)
        if (a == "--help" || a == "-h") {
            std::cout << server::usage();
            return 0;
        }
    try {
        return run(server::parseSettings(args));
    } catch (const std::exception& e) {
        std::cerr << "street-server: " << e.what() << "\n";
        return 2;
    }
}
