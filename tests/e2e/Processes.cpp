/*
 * Runs the server and app binaries as child processes with their output in files, and gives tests
 * the means to judge the outcome. A Server starts its process through Child, polls the output file
 * for the announced address, and then answers login() and storedMap() over HTTP; login() comes
 * first, as its id and token address and authorise the map request. runApp() writes the steps to a
 * script file, waits for the app within a limit and returns its exit code and captured output.
 * Screenshots can then be decoded and compared by rows.
 */
#include "Processes.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that children
// inherit the environment.
extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Folds both ways of ending into one number, as shells do: exit code 3 stays 3, while death by
// SIGTERM (15) gives 143.
int decode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::unique_ptr<httplib::Client> client(const std::string& url) {
    auto c = std::make_unique<httplib::Client>(url);
    c->set_connection_timeout(10);
    c->set_read_timeout(30);
    return c;
}

// Success needs both the HTTP status and the body's own "code" to be 200; a body without "code"
// counts as 0 and is refused. Failures come back as a null json with *why filled, which callers
// test with is_null().
json envelope(const httplib::Result& r, std::string* why) {
    if (!r) {
        *why = "no answer: " + httplib::to_string(r.error());
        return nullptr;
    }
    // With exceptions off, malformed text yields a discarded value, which is_object() below
    // rejects.
    json body = json::parse(r->body, nullptr, false);
    if (r->status != 200 || !body.is_object() || body.value("code", 0) != 200) {
        *why = "HTTP " + std::to_string(r->status) + ": " + r->body;
        return nullptr;
    }
    return body;
}

const std::string kStreetLog = "*******************";

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::string& outPath,
             const std::string& errPath) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers refer to argv's own strings, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] has to be a path. It returns the error number
    // itself, which is why rc and not errno goes to strerror.
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    pid_ = pid;
}

Child::~Child() {
    if (pid_ > 0) terminate();
}

// Polls without blocking. waitpid returns 0 while the child lives and its pid once it has ended,
// which also reaps it. The status must be kept at that moment, and pid_ is cleared because the
// system may reuse the number for another process.
bool Child::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = decode(status);
        pid_ = -1;
        return false;
    }
    return true;
}

// Polls running() every 20 ms, which stores the exit status as soon as the child ends. For a child
// already reaped it returns the stored status at once.
int Child::wait(int limitSeconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this collects the child; its status is
            // dropped because -1 marks the timeout.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            status_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void Child::terminate() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = decode(status);
    pid_ = -1;
}

// A file that cannot be opened reads as an empty string, so callers can poll for output that has
// not appeared yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Gives two digits per byte, high half first: 0xa7 becomes "a7", and 16 bytes make 32 characters.
std::string randomHex(int bytes) {
    std::random_device rd;
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < bytes; ++i) {
        unsigned v = rd() & 0xff;
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// MD5 yields 16 bytes, so the result has 32 upper-case digits; login() sends this form in place of
// the password.
std::string md5UpperHex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += digits[md[i] >> 4];
        s += digits[md[i] & 15];
    }
    return s;
}

// Returns only when the server has announced its address, so url() is usable from then on. Port 0
// lets the system pick a free port, hence the address has to be read back from the output.
Server::Server(const std::string& dir, const std::string& devSettingsPath) : dir_(dir) {
    const std::string outPath = dir + "/server.out";
    // Cheap password hashing: the dev accounts are hashed at every start.
    proc_ =
        new Child({STREET_BIN_DIR "/street-server", "--listen", "127.0.0.1:0", "--db",
                   "sqlite:" + dir + "/street.db", "--sms-outbox", dir + "/sms-outbox.jsonl",
                   "--secret-file", dir + "/secret", "--data-dir", dir + "/files", "--dev-settings",
                   devSettingsPath, "--argon2-ops", "1", "--argon2-mem-kib", "64"},
                  outPath, dir + "/server.err");
    const std::string prefix = "listening on ";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        std::string out = readFile(outPath);
        size_t eol = out.find('\n');
        // The newline is required as well as the prefix: a read in the middle of a write could
        // otherwise yield a cut-off address.
        if (out.rfind(prefix, 0) == 0 && eol != std::string::npos) {
            url_ = out.substr(prefix.size(), eol - prefix.size());
            return;
        }
        // A server that has already exited will announce nothing more, so the rest of the 60
        // seconds is not waited out.
        if (!proc_->running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The destructor does not run when a constructor throws, so the child is released here. This
    // also ends a server that is still running before its log is read.
    delete proc_;
    proc_ = nullptr;
    throw std::runtime_error("street-server did not start:\n" + log());
}

Server::~Server() {
    delete proc_;
}

Account Server::login(const std::string& phone, const std::string& password,
                      std::string* why) const {
    json body = {{"phone", phone}, {"password", md5UpperHex(password)}};
    json reply = envelope(
        client(url_)->Post("/account/login", body.dump(), "application/json;charset=utf-8"), why);
    if (reply.is_null()) return {};
    // On a non-const json, a missing "data" key is inserted as null, so the object check below
    // turns it into an error.
    const json& data = reply["data"];
    if (!data.is_object() || !data["accountId"].is_string() || !data["token"].is_string()) {
        *why = "login result without accountId or token: " + reply.dump();
        return {};
    }
    return {data["accountId"].get<std::string>(), data["token"].get<std::string>()};
}

bool Server::storedMap(const Account& a, std::string* mapData, std::string* why) const {
    httplib::Headers h = {{"Authorization", "Bearer " + a.token}};
    json reply = envelope(client(url_)->Get("/map/getMap/" + a.id, h), why);
    if (reply.is_null()) return false;
    const json& data = reply["data"];
    // Cleared first so that an account without a map yields "" and not the caller's earlier text;
    // that case still returns true.
    mapData->clear();
    if (data.is_object() && data.contains("mapData") && data["mapData"].is_string())
        *mapData = data["mapData"].get<std::string>();
    return true;
}

std::vector<std::string> AppRun::loggedStreets() const {
    std::vector<std::string> streets;
    std::istringstream in(out);
    std::string line;
    // rfind with position 0 matches only at the start of the line, so a prefix further along does
    // not count.
    while (std::getline(in, line))
        if (line.rfind(kStreetLog, 0) == 0) streets.push_back(line.substr(kStreetLog.size()));
    return streets;
}

AppRun runApp(const std::string& dir, const std::string& name, const std::string& dataDir,
              const std::string& serverUrl, const std::string& devSettingsPath, const json& steps,
              const std::vector<std::string>& extra) {
    AppRun run;
    run.dataDir = dataDir;
    fs::create_directories(run.dataDir);
    const std::string script = dir + "/" + name + ".script.json";
    writeFile(script, steps.dump(1));
    std::vector<std::string> argv = {STREET_BIN_DIR "/street",
                                     "--headless",
                                     "--script",
                                     script,
                                     "--server",
                                     serverUrl,
                                     "--data-dir",
                                     run.dataDir,
                                     "--dev-settings",
                                     devSettingsPath,
                                     "--assets",
                                     STREET_SOURCE_DIR "/assets"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const std::string outPath = dir + "/" + name + ".out", errPath = dir + "/" + name + ".err";
    {
        Child app(argv, outPath, errPath);
        // A run past 240 seconds is killed and gives -1. Either way the app has been reaped before
        // its output files are read below.
        run.exitCode = app.wait(240);
    }
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

bool Image::load(const std::string& path, std::string* why) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) {
        *why = path + ": " + IMG_GetError();
        return false;
    }
    // RGBA32 names the byte order in memory, R, G, B, A on any machine, whatever format the file
    // was decoded to.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) {
        *why = path + ": " + SDL_GetError();
        return false;
    }
    w = s->w;
    h = s->h;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    SDL_LockSurface(s);
    // The source steps by pitch and the target by w * 4: with w 3 and a pitch of 16, row 1 is read
    // from byte 16 and stored at byte 12.
    for (int y = 0; y < h; ++y)
        std::memcpy(
            &rgba[static_cast<size_t>(y) * w * 4],
            static_cast<const unsigned char*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
            static_cast<size_t>(w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

Diff compareRows(const Image& a, const Image& b, int top, int bottom) {
    Diff d;
    if (a.w != b.w || a.h != b.h) {
        d.count = -1;
        return d;
    }
    d.left = a.w;
    d.top = a.h;
    // The band is clamped to the image, so top -5 starts at row 0 and a bottom beyond the height
    // stops at the last row. An empty band leaves count at 0.
    for (int y = std::max(0, top); y < std::min(bottom, a.h); ++y)
        for (int x = 0; x < a.w; ++x) {
            size_t i = (static_cast<size_t>(y) * a.w + x) * 4;
            if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) == 0) continue;
            ++d.count;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            // Right and bottom are exclusive: a single differing pixel at (3, 7) gives x 3..4 and
            // y 7..8.
            d.right = std::max(d.right, x + 1);
            d.bottom = std::max(d.bottom, y + 1);
        }
    return d;
}

std::string Diff::text() const {
    if (count < 0) return "images of different sizes";
    // Handled before the box is printed, because without a differing pixel its edges are still the
    // inverted starting values.
    if (count == 0) return "no pixel differs";
    return std::to_string(count) + " pixels differ within x " + std::to_string(left) + ".." +
           std::to_string(right) + ", y " + std::to_string(top) + ".." + std::to_string(bottom);
}

}  // namespace e2e
