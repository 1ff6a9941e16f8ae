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
    int threads = 128;  // an open keep-alive connection holds a thread
    int dbPool = 16;
    unsigned long long argon2Ops = 2;  // libsodium's interactive cost
    std::uint64_t argon2MemKib = 64 * 1024;
    int smsPerIpPerHour = 30;
    int smsPerPhonePerDay = 10;
    int smsResendSeconds = 60;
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
