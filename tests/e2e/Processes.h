// Real street-server and street processes for end-to-end tests: a server on 127.0.0.1:0 with
// its own SQLite file, SMS outbox, secret and development accounts, and headless app runs
// replaying a script, each in its own data folder. Plus the HTTP and image helpers the
// checks need.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace e2e {

using json = nlohmann::json;

// A child process with stdout and stderr in files. The limit only guards against a hang:
// a process still running then is killed and reported as such.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& outPath,
          const std::string& errPath);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running();
    // Exit code, 128 + signal when killed by one, or -1 when the limit ran out.
    int wait(int limitSeconds);
    void terminate();  // SIGTERM, then wait

private:
    int pid_ = -1;
    int status_ = -1;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
std::string randomHex(int bytes);
std::string md5UpperHex(const std::string& text);

struct Account {
    std::string id, token;
};

class Server {
public:
    // Development accounts come from devSettingsPath; everything else lives under dir.
    Server(const std::string& dir, const std::string& devSettingsPath);
    ~Server();
    const std::string& url() const { return url_; }
    std::string log() const { return readFile(dir_ + "/server.err"); }

    // Password sign-in as the app's password form does it; empty id when refused.
    Account login(const std::string& phone, const std::string& password, std::string* why) const;
    // The stored street text of the account ("" when none), or why it could not be read.
    bool storedMap(const Account& a, std::string* mapData, std::string* why) const;

private:
    std::string dir_, url_;
    Child* proc_ = nullptr;
};

struct AppRun {
    int exitCode = -1;
    std::string out, err, dataDir;
    // The street texts the app logged, in order (it logs the whole map at every rebuild).
    std::vector<std::string> loggedStreets() const;
    // Index in `out` of a line, or npos.
    size_t find(const std::string& line) const { return out.find(line); }
};

// A headless app run of `steps` against the server; its files are dir/name.*, and its data
// folder is dataDir (made when missing).
AppRun runApp(const std::string& dir, const std::string& name, const std::string& dataDir,
              const std::string& serverUrl, const std::string& devSettingsPath, const json& steps,
              const std::vector<std::string>& extra = {});

// Decoded RGBA pixels of a PNG.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    bool load(const std::string& path, std::string* why);
};

// Pixels that differ between a and b in rows [top, bottom), and their bounding box;
// count -1 when the sizes differ.
struct Diff {
    long count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string text() const;
};
Diff compareRows(const Image& a, const Image& b, int top, int bottom);

}  // namespace e2e
