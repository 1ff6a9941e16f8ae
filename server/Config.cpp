/*
 * Turns the command line and an optional JSON settings file into one Settings value, and reads the
 * separate development settings file. Both sources feed the same table of setters, so an option
 * gets the same range checks and error messages wherever it was written. File values are applied
 * first and command-line values second; defaults that depend on other options are filled in last.
 * Bad input is reported by throwing.
 */
#include "server/Config.h"

#include "server/Http.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace server {
namespace {

using Setter = void (*)(Settings&, const std::string&);

// The whole text must be a number within lo and hi, both inclusive. The bounds passed by callers
// are also what keeps their narrowing casts lossless.
long long number(const std::string& name, const std::string& v, long long lo, long long hi) {
    size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(v, &used);
    } catch (...) {
        // Zero characters used can't match a non-empty text, so a failed conversion falls into the
        // same refusal below.
        used = 0;
    }
    // stoll stops quietly at the first odd character: "8080x" gives 8080 with used 4 against a
    // size of 5, and is refused here. The empty text needs its own test because there used equals
    // the size.
    if (used != v.size() || v.empty() || n < lo || n > hi)
        throw std::runtime_error("--" + name + ": expected a number from " + std::to_string(lo) +
                                 " to " + std::to_string(hi));
    return n;
}

void setListen(Settings& s, const std::string& v) {
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8080"
    // splits into "[::1]" and "8080".
    size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw std::runtime_error("--listen: expected HOST:PORT");
    s.host = v.substr(0, colon);
    // Brackets only delimit an IPv6 address in HOST:PORT, so the stored host is the bare "::1".
    if (s.host.size() > 2 && s.host.front() == '[' && s.host.back() == ']')
        s.host = s.host.substr(1, s.host.size() - 2);
    s.port = static_cast<int>(number("listen", v.substr(colon + 1), 0, 65535));
}

// Keys are option names without the dashes, and equally the member names of a settings file. The
// table is built once, on first use; its lambdas capture nothing, which lets them convert to the
// plain function pointer Setter. "settings" is absent because parseSettings handles it itself, so
// a settings file can't name another one.
const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> m = {
        {"listen", setListen},
        {"db", [](Settings& s, const std::string& v) { s.db = v; }},
        {"sms-outbox", [](Settings& s, const std::string& v) { s.smsOutbox = v; }},
        {"sms-gateway", [](Settings& s, const std::string& v) { s.smsGateway = v; }},
        {"dev-settings", [](Settings& s, const std::string& v) { s.devSettings = v; }},
        {"secret-file", [](Settings& s, const std::string& v) { s.secretFile = v; }},
        {"public-url", [](Settings& s, const std::string& v) { s.publicUrl = v; }},
        {"data-dir", [](Settings& s, const std::string& v) { s.dataDir = v; }},
        {"threads",
         [](Settings& s, const std::string& v) {
             s.threads = static_cast<int>(number("threads", v, 1, 256));
         }},
        {"max-connections",
         [](Settings& s, const std::string& v) {
             s.maxConnections = static_cast<int>(number("max-connections", v, 1, 1000000));
         }},
        {"poll-state-cache",
         [](Settings& s, const std::string& v) {
             // Zero is a valid choice here and turns the cache off.
             s.pollStateCache = static_cast<int>(number("poll-state-cache", v, 0, 16777216));
         }},
        {"body-budget-mib",
         [](Settings& s, const std::string& v) {
             s.bodyBudgetMib = static_cast<int>(number("body-budget-mib", v, 8, 65536));
         }},
        {"trusted-proxy",
         [](Settings& s, const std::string& v) {
             // Parsing serves only as a check, so a typo stops the start; the text itself is what
             // gets stored.
             if (!Cidr::parse(v))
                 throw std::runtime_error("--trusted-proxy: expected an address or CIDR, got " + v);
             // Appends where the other setters overwrite, so proxies from the settings file and
             // from repeated command-line options add up.
             s.trustedProxies.push_back(v);
         }},
        {"file-store",
         [](Settings& s, const std::string& v) {
             if (v != "folder" && v != "database")
                 throw std::runtime_error("--file-store: expected folder or database");
             s.fileStore = v;
         }},
        {"sms-per-hour",
         [](Settings& s, const std::string& v) {
             s.smsPerHour = static_cast<int>(number("sms-per-hour", v, 1, 100000000));
         }},
        {"hash-per-ip-per-minute",
         [](Settings& s, const std::string& v) {
             s.hashPerIpPerMinute =
                 static_cast<int>(number("hash-per-ip-per-minute", v, 1, 1000000));
         }},
        {"lookups-per-minute",
         [](Settings& s, const std::string& v) {
             s.lookupsPerMinute = static_cast<int>(number("lookups-per-minute", v, 1, 1000000));
         }},
        {"searches-per-minute",
         [](Settings& s, const std::string& v) {
             s.searchesPerMinute = static_cast<int>(number("searches-per-minute", v, 1, 1000000));
         }},
        {"db-pool",
         [](Settings& s, const std::string& v) {
             // The lower bound is 1, so the 0 that means "pick by backend" is reached only by
             // leaving the option out.
             s.dbPool = static_cast<int>(number("db-pool", v, 1, 512));
         }},
        {"db-loop-connections",
         [](Settings& s, const std::string& v) {
             s.dbLoopConnections = static_cast<int>(number("db-loop-connections", v, 0, 64));
         }},
        {"argon2-ops",
         [](Settings& s, const std::string& v) {
             s.argon2Ops = static_cast<unsigned long long>(number("argon2-ops", v, 1, 100));
         }},
        {"argon2-mem-kib",
         [](Settings& s, const std::string& v) {
             // The upper bound is 4194304 KiB, which is 4 GiB per hash.
             s.argon2MemKib =
                 static_cast<std::uint64_t>(number("argon2-mem-kib", v, 8, 4 * 1024 * 1024));
         }},
        {"sms-per-ip-per-hour",
         [](Settings& s, const std::string& v) {
             s.smsPerIpPerHour = static_cast<int>(number("sms-per-ip-per-hour", v, 1, 1000000));
         }},
        {"sms-per-phone-per-day",
         [](Settings& s, const std::string& v) {
             s.smsPerPhonePerDay = static_cast<int>(number("sms-per-phone-per-day", v, 1, 1000));
         }},
        {"sms-resend-seconds",
         [](Settings& s, const std::string& v) {
             s.smsResendSeconds = static_cast<int>(number("sms-resend-seconds", v, 0, 3600));
         }},
        {"request-log",
         [](Settings& s, const std::string& v) {
             if (v != "on" && v != "off")
                 throw std::runtime_error("--request-log: expected on or off");
             s.requestLog = v == "on";
         }},
    };
    return m;
}

void apply(Settings& s, const std::string& name, const std::string& value) {
    auto it = setters().find(name);
    if (it == setters().end()) throw std::runtime_error("unknown option --" + name);
    it->second(s, value);
}

// The parser is told not to throw; on a syntax error it returns a discarded value, which is not an
// object either, so both cases end in the same message.
nlohmann::json readJsonFile(const std::string& path, const char* what) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + what + " " + path);
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object())
        throw std::runtime_error(std::string(what) + " " + path + " is not a JSON object");
    return j;
}

}  // namespace

// Nothing ties this text to setters(): a new option needs an entry in both.
std::string usage() {
    return "usage: street-server --listen HOST:PORT --db sqlite:PATH|postgresql://...\n"
           "         [--sms-outbox PATH | --sms-gateway URL] [--dev-settings PATH] [--secret-file "
           "PATH]\n"
           "         [--public-url URL] [--data-dir DIR] [--settings FILE] [--threads N] "
           "[--db-pool N]\n"
           "         [--db-loop-connections N]\n"
           "         [--argon2-ops N] [--argon2-mem-kib N] [--sms-per-ip-per-hour N]\n"
           "         [--sms-per-phone-per-day N] [--sms-resend-seconds N] [--sms-per-hour N]\n"
           "         [--hash-per-ip-per-minute N] [--lookups-per-minute N] "
           "[--searches-per-minute N]\n"
           "         [--trusted-proxy CIDR]... [--max-connections N] [--body-budget-mib N]\n"
           "         [--poll-state-cache N]\n"
           "         [--file-store folder|database] [--request-log on|off]\n"
           "A settings file is a JSON object whose member names are the option names without "
           "\"--\".\n";
}

// Accepts "--name=value" and "--name value". Command-line options are collected first and applied
// only after the file, so "--port-like" order on the line, before or after --settings, makes no
// difference to which source wins.
Settings parseSettings(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> given;
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) throw std::runtime_error("unexpected argument " + a);
        std::string name = a.substr(2), value;
        // Only the first '=' splits, so a database URL with "?a=b" in it keeps its later ones.
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            // The value must be taken before name is cut short on the next line.
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else {
            if (i + 1 >= args.size()) throw std::runtime_error("--" + name + " needs a value");
            value = args[++i];
        }
        // Held back instead of applied; if it is given more than once, the last path is used.
        if (name == "settings")
            file = value;
        else
            given.emplace_back(name, value);
    }
    Settings s;
    if (!file.empty()) {
        const nlohmann::json j = readJsonFile(file, "settings file");
        for (auto& [k, v] : j.items()) {
            // Each element goes through the setter in turn: a list adds up for trusted-proxy,
            // while for an overwriting option the last element stays. Values that aren't strings
            // pass as their JSON text, so 8080 arrives as "8080", and true arrives as "true",
            // which request-log refuses.
            if (v.is_array())  // a repeatable option
                for (auto& e : v) apply(s, k, e.is_string() ? e.get<std::string>() : e.dump());
            else
                apply(s, k, v.is_string() ? v.get<std::string>() : v.dump());
        }
    }
    for (auto& [k, v] : given) apply(s, k, v);
    // These two paths wait until here because data-dir may come from either source. With nothing
    // set, the database is "sqlite:street-data/street.db".
    if (s.db.empty()) s.db = "sqlite:" + s.dataDir + "/street.db";
    if (s.secretFile.empty()) s.secretFile = s.dataDir + "/secret";
    // Checked on the merged result, so one option in the file and the other on the command line
    // also conflict.
    if (!s.smsOutbox.empty() && !s.smsGateway.empty())
        throw std::runtime_error("--sms-outbox and --sms-gateway exclude each other");
    while (!s.publicUrl.empty() && s.publicUrl.back() == '/') s.publicUrl.pop_back();
    return s;
}

DevSettings loadDevSettings(const std::string& path) {
    auto j = readJsonFile(path, "development settings");
    DevSettings d;
    auto phones = j.find("testPhones");
    auto pw = j.find("developerPassword");
    // The order of the tests matters: each iterator is compared with end() before it is
    // dereferenced, and the type is checked before get.
    if (phones == j.end() || !phones->is_array() || pw == j.end() || !pw->is_string() ||
        pw->get<std::string>().empty())
        throw std::runtime_error(
            "development settings " + path +
            " need \"testPhones\" (array of texts) and \"developerPassword\" (text)");
    for (auto& p : *phones) {
        if (!p.is_string())
            throw std::runtime_error("development settings: every test phone must be a text");
        d.testPhones.push_back(p.get<std::string>());
    }
    d.developerPassword = pw->get<std::string>();
    return d;
}

}  // namespace server
