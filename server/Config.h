// Settings of one street-server process: command line over an optional settings file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db;  // sqlite:PATH or postgresql://...
    std::string smsOutbox;
    std::string smsGateway;
    std::string devSettings;
    std::string secretFile;
    std::string publicUrl;  // base of avatar URLs; defaults to the listening address
    std::string dataDir = "street-data";
    int threads = 2;  // I/O threads; handlers run on the database's workers
    // Database connections, and as many workers; 0 picks by backend: SQLite answers from
    // this process's CPUs (two per CPU), PostgreSQL waits on the network (16).
    int dbPool = 0;
    // PostgreSQL connections each I/O thread keeps for the polls it reads itself; 0 sends the
    // polls to the workers too.
    int dbLoopConnections = 4;
    int maxConnections = 20000;
    // PostgreSQL: accounts whose poll state each process remembers while it hears of every
    // change; 0 reads it for every poll.
    int pollStateCache = 65536;
    int bodyBudgetMib = 64;  // request bodies held at once, all connections together
    std::vector<std::string> trustedProxies;  // CIDRs whose X-Forwarded-For is believed
    std::string fileStore;                    // "folder" or "database"; empty: by backend
    unsigned long long argon2Ops = 2;         // libsodium's interactive cost
    std::uint64_t argon2MemKib = 64 * 1024;
    int smsPerIpPerHour = 30;
    int smsPerPhonePerDay = 10;
    int smsResendSeconds = 60;
    int smsPerHour = 1000;        // every phone and address together
    int hashPerIpPerMinute = 60;  // password checks and hashes per client address
    int lookupsPerMinute = 120;   // profile lookups per account
    int searchesPerMinute = 30;   // account searches per account
    bool requestLog = true;
};

// Throws std::runtime_error with a message for the user on a bad option or file.
Settings parseSettings(const std::vector<std::string>& args);
std::string usage();

struct DevSettings {
    std::vector<std::string> testPhones;
    std::string developerPassword;  // plain; the server hashes it the way the app does
};
DevSettings loadDevSettings(const std::string& path);

}  // namespace server
