/*
 * Runs a street-server process for a test and keeps it reachable over restarts. The constructor
 * fills in missing options, prepares the developer accounts and calls start(), which returns only
 * once the server has printed its URL. stop() ends the process and restart() brings it back on the
 * same port with the same database and folders. The log grows over all starts, while the stdout
 * file is emptied at each one, so a URL found there belongs to the current process.
 */
#include "support/StreetServer.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "support/ApiClient.h"
#include "support/Files.h"

namespace support {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

const std::string kListening = "listening on ";

// The pid separates test processes and the counter separates servers within one: the first in
// process 4711 is "server-4711-1".
std::string uniqueName() {
    static std::atomic<int> next{0};
    return "server-" + std::to_string(::getpid()) + "-" + std::to_string(++next);
}

// The URL once the server printed its line; "" while it has not.
std::string listeningUrl(const std::string& outPath) {
    // The line counts only once its newline is there, since a read may catch it half written and
    // cut the port short.
    const std::string out = ReadFile(outPath);
    const size_t eol = out.find('\n');
    if (eol == std::string::npos || out.rfind(kListening, 0) != 0) return "";
    return out.substr(kListening.size(), eol - kListening.size());
}

int portOf(const std::string& url) {
    // The last colon, because the one after the URL's scheme comes first.
    const size_t colon = url.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("no port in " + url);
    return std::stoi(url.substr(colon + 1));
}

}  // namespace

StreetServer::StreetServer(ServerOptions options) : options_(std::move(options)) {
    namespace fs = std::filesystem;
    if (options_.dir.empty()) throw std::invalid_argument("a test server needs a folder");
    fs::create_directories(options_.dir);
    if (options_.db.empty()) options_.db = "sqlite:" + options_.dir + "/street.db";
    // STREET_TEST_SERVER runs the tests against another build (a sanitizer one, say).
    if (options_.program.empty()) {
        const char* other = std::getenv("STREET_TEST_SERVER");
        options_.program = other && *other ? other : STREET_BIN_DIR "/street-server";
    }
    name_ = uniqueName();
    logPath_ = options_.dir + "/" + name_ + ".log";
    outPath_ = options_.dir + "/" + name_ + ".out";

    if (options_.devAccounts) {
        if (options_.devSettingsPath.empty())
            options_.devSettingsPath = options_.dir + "/dev-settings.json";
        // An existing file is kept, so servers given the same folder or path share their accounts.
        if (!fs::exists(options_.devSettingsPath)) {
            const json dev = {{"testPhones", options_.devPhones},
                              {"developerPassword", "dev" + RandomHex(6) + "7"}};
            WriteFile(options_.devSettingsPath, dev.dump(2));
        }
        // Read back even when just written, so an existing file's values win over the options. The
        // `false` makes broken JSON yield a value that is no object instead of throwing, and no
        // accounts are then taken from it.
        const json dev = json::parse(ReadFile(options_.devSettingsPath), nullptr, false);
        if (dev.is_object() && dev.contains("testPhones") && dev["testPhones"].is_array())
            for (const auto& p : dev["testPhones"])
                if (p.is_string()) devPhones_.push_back(p.get<std::string>());
        if (dev.is_object() && dev.contains("developerPassword") &&
            dev["developerPassword"].is_string())
            devPassword_ = dev["developerPassword"].get<std::string>();
    } else {
        options_.devSettingsPath.clear();
    }
    // Port 0 lets the system choose; start() learns the number from the printed URL.
    start(0);
}

StreetServer::~StreetServer() {
    stop();
}

void StreetServer::start(int port) {
    const std::string& d = options_.dir;
    // A launcher goes in front and is then the program Child starts, so its first entry must be a
    // path.
    std::vector<std::string> args = options_.launcher;
    args.insert(args.end(), {options_.program, "--listen", "127.0.0.1:" + std::to_string(port),
                             "--db", options_.db, "--sms-outbox", outboxPath(), "--secret-file",
                             d + "/secret", "--data-dir", d + "/data",
                             // Cheap hashing: accounts are hashed at every start.
                             "--argon2-ops", "1", "--argon2-mem-kib", "64"});
    if (options_.liftSmsLimits)
        args.insert(args.end(), {"--sms-per-ip-per-hour", "100000", "--sms-resend-seconds", "0"});
    if (options_.devAccounts) args.insert(args.end(), {"--dev-settings", options_.devSettingsPath});
    args.insert(args.end(), options_.extra.begin(), options_.extra.end());

    // A port just given up can take a moment to be free again, so a restart tries again
    // while the server cannot listen on it.
    const auto until = std::chrono::steady_clock::now() + (port == 0 ? 60s : 20s);
    for (;;) {
        {
            std::ofstream(logPath_, std::ios::app)
                << "--- start " << ++starts_ << " on port " << port << "\n";
        }
        // Measured after the marker line is written, so the search below sees only what this try
        // logged, not an earlier "cannot listen".
        const size_t logStart = ReadFile(logPath_).size();
        child_ = std::make_unique<Child>(args, ChildFiles{outPath_, logPath_, true});
        exitStatus_ = -1;
        while (std::chrono::steady_clock::now() < until) {
            const std::string url = listeningUrl(outPath_);
            if (!url.empty()) {
                url_ = url;
                port_ = portOf(url);
                return;
            }
            // Leaves the wait early when the server has ended, as no URL will come any more.
            if (!child_->running()) break;
            std::this_thread::sleep_for(10ms);
        }
        const bool exited = !child_->running();
        // Saved before the reset. A server that is still running at the deadline reads -1 here,
        // and the reset then kills it.
        exitStatus_ = child_->exitStatus();
        child_.reset();
        const bool portBusy = log().find("cannot listen", logStart) != std::string::npos;
        // Another try needs all of these: the server ended by itself, a fixed port was asked for,
        // this try logged that it could not listen, and time is left. Otherwise the exception
        // carries the whole log.
        if (!exited || port == 0 || !portBusy || std::chrono::steady_clock::now() >= until)
            throw std::runtime_error("street-server did not start:\n" + log());
        std::this_thread::sleep_for(100ms);
    }
}

// Does nothing when already stopped, so the destructor may follow an explicit stop(). The status
// is kept in `exitStatus_`, as the Child is gone afterwards.
void StreetServer::stop() {
    if (!child_) return;
    exitStatus_ = child_->terminate(60s);
    child_.reset();
}

// Only sends the signal and does not wait. The Child stays, so running() can watch it end and
// stop() can still collect it.
void StreetServer::signalStop() {
    if (child_) child_->signal(SIGTERM);
}

// `port_` holds the number parsed at the last start, so clients can go on using the same URL.
void StreetServer::restart() {
    stop();
    start(port_);
}

bool StreetServer::running() {
    return child_ && child_->running();
}

std::string StreetServer::log() const {
    return ReadFile(logPath_);
}

std::string StreetServer::lastCode(const std::string& phone) const {
    return LastSmsCode(outboxPath(), phone);
}

}  // namespace support
