// street-server: the HTTP/JSON server of the street app.
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "server/Api.h"
#include "server/Schema.h"

namespace {

// Password hashes run on their own few workers so a flood of sign-ins cannot take the
// workers that answer everything else.
constexpr size_t kHashWorkers = 4;

int run(const server::Settings& settings) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(settings.dataDir) / "avatars");
    if (fs::path secretDir = fs::path(settings.secretFile).parent_path(); !secretDir.empty())
        fs::create_directories(secretDir);
    if (settings.db.rfind("sqlite:", 0) == 0)
        if (fs::path dbDir = fs::path(settings.db.substr(7)).parent_path(); !dbDir.empty())
            fs::create_directories(dbDir);

    size_t workers = static_cast<size_t>(settings.dbPool);
    if (workers == 0) {
        cpu_set_t cpus;
        size_t usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                            ? static_cast<size_t>(CPU_COUNT(&cpus))
                            : std::thread::hardware_concurrency();
        // Past two per CPU more workers only contend for the CPUs, even while they wait on
        // PostgreSQL; at least four keep queries to a remote server overlapping.
        workers = settings.db.rfind("sqlite:", 0) == 0 ? std::clamp<size_t>(2 * usable, 2, 16)
                                                       : std::clamp<size_t>(2 * usable, 4, 16);
    }
    // Every worker, including the hashing ones, can hold a connection without waiting.
    auto db = server::openDatabase(settings.db, workers + kHashWorkers);
    db->setLoopConnections(static_cast<size_t>(settings.dbLoopConnections));
    server::migrate(*db);
    db->keepPollStates(static_cast<size_t>(settings.pollStateCache));
    server::PasswordHasher hasher(settings.argon2Ops,
                                  static_cast<size_t>(settings.argon2MemKib) * 1024,
                                  static_cast<int>(kHashWorkers));
    std::unique_ptr<server::SmsSender> sms;
    if (!settings.smsOutbox.empty())
        sms = std::make_unique<server::OutboxSender>(settings.smsOutbox);
    else if (!settings.smsGateway.empty())
        sms = std::make_unique<server::GatewaySender>(settings.smsGateway);
    else
        sms = std::make_unique<server::NoSender>();

    // On PostgreSQL files go to the database by default, so instances share nothing else.
    std::string store = settings.fileStore;
    if (store.empty()) store = db->dialect() == server::Dialect::Postgres ? "database" : "folder";
    auto files = store == "database"
                     ? server::makeDatabaseStore(*db)
                     : server::makeFolderStore((fs::path(settings.dataDir) / "avatars").string());
    server::Services services{
        settings, *db,  server::Keys(server::loadOrCreateSecret(settings.secretFile)),
        hasher,   *sms, *files};
    server::Api api(services);
    if (!settings.devSettings.empty())
        api.seedDevAccounts(server::loadDevSettings(settings.devSettings));

    server::Router router;
    api.install(router);
    server::HttpOptions options;
    options.limits.maxBody = server::kMaxBodyBytes;
    options.limits.maxConnections = static_cast<size_t>(settings.maxConnections);
    options.limits.bodyBudget = static_cast<size_t>(settings.bodyBudgetMib) * 1024 * 1024;
    options.ioThreads = settings.threads;
    options.dbWorkers = workers;
    options.hashWorkers = kHashWorkers;
    options.requestLog = settings.requestLog;
    for (const auto& cidr : settings.trustedProxies)
        options.trustedProxies.push_back(*server::Cidr::parse(cidr));
    server::HttpHooks hooks{[&api](const server::HttpRequest& r) { return api.tokenSigned(r); },
                            [&api](const server::HttpRequest& r) { return api.authenticate(r); },
                            &server::Api::envelopeText,
                            [&db](boost::asio::io_context& loop) { db->hearPollStates(loop); }};
    server::HttpServer http(std::move(router), std::move(hooks), std::move(options));
    int port = http.listen(settings.host, settings.port);
    std::string hostText =
        settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
    std::string base = "http://" + hostText + ":" + std::to_string(port);
    if (services.settings.publicUrl.empty()) services.settings.publicUrl = base;
    std::cout << "listening on " << base << std::endl;
    http.run();
    std::fprintf(stderr, "street-server stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    // A file over the size limit must fail its write, not end the process.
    signal(SIGXFSZ, SIG_IGN);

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
