// A real street-server process for tests: 127.0.0.1, port 0 on the first start, its own
// database, SMS outbox, secret file and data folder in one test folder, cheap password
// hashing and development accounts. restart() brings it back on the port it reported, with
// the same files, so a client that kept the URL (and its session tokens) finds it again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/Child.h"

namespace support {

struct ServerOptions {
    std::string dir;  // made when missing; every file of the server lives here
    std::string db;   // "" = sqlite:<dir>/street.db; or a postgresql:// URL
    // Development accounts the server creates at start. An existing file wins; otherwise one
    // is written to <dir>/dev-settings.json from phones and a random password.
    bool devAccounts = true;
    std::string devSettingsPath;
    std::vector<std::string> devPhones = {"13800000001", "13800000002", "13800000003"};
    // Lifted SMS limits, so tests may ask for many codes; extra options can set them back.
    bool liftSmsLimits = true;
    std::vector<std::string> extra;  // more options, after the defaults (the last one wins)
    // A program the server runs under, with its options: {"/usr/bin/taskset", "-c", "0,1"}.
    std::vector<std::string> launcher;
    std::string program;  // "" = $STREET_TEST_SERVER, else the street-server of this build
};

class StreetServer {
public:
    // Starts the server; throws std::runtime_error with its log when it does not listen.
    explicit StreetServer(ServerOptions options);
    ~StreetServer();
    StreetServer(const StreetServer&) = delete;
    StreetServer& operator=(const StreetServer&) = delete;

    // SIGTERM, then waits for the requests in flight; exitStatus() holds how it ended.
    void stop();
    // SIGTERM without waiting (to see what happens to requests in flight).
    void signalStop();
    // Stops when running, then starts again on the same port.
    void restart();
    bool running();
    int exitStatus() const { return exitStatus_; }

    const std::string& url() const { return url_; }  // http://127.0.0.1:PORT
    int port() const { return port_; }
    const std::string& dir() const { return options_.dir; }
    const std::string& db() const { return options_.db; }
    // stderr of every start of this server, each start headed by a "--- start N" line.
    std::string log() const;
    const std::string& logPath() const { return logPath_; }
    std::string outboxPath() const { return options_.dir + "/sms-outbox.jsonl"; }
    // The latest SMS code the outbox holds for the phone ("" when none).
    std::string lastCode(const std::string& phone) const;

    // The development settings file and what it holds (empty when devAccounts is off).
    const std::string& devSettingsPath() const { return options_.devSettingsPath; }
    const std::vector<std::string>& devPhones() const { return devPhones_; }
    const std::string& devPassword() const { return devPassword_; }

private:
    void start(int port);

    ServerOptions options_;
    std::string name_, logPath_, outPath_, url_;
    std::vector<std::string> devPhones_;
    std::string devPassword_;
    std::unique_ptr<Child> child_;
    int port_ = 0, starts_ = 0, exitStatus_ = -1;
};

}  // namespace support
