// street-server on 127.0.0.1 at a fixed port, so a restarted one is found at the same
// address; SQLite and the SMS outbox in the given folder.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace flowtest {

// Finds a loopback port and runs street-server on it as a child process. The caller takes a port
// from FreePort and passes it to Server with a folder; the constructor returns once the child has
// announced that it is listening, and Stop or the destructor ends it. Giving a later Server the
// same folder and port brings back the same data at the same address.
inline int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 here, which asks the kernel to pick a free one; getsockname then reads back
    // which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class Server {
public:
    Server(const std::string& dir, int port, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {STREET_BIN_DIR "/street-server",
                                         "--listen",
                                         "127.0.0.1:" + std::to_string(port),
                                         "--db",
                                         "sqlite:" + dir + "/street.db",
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
                                         "0"};
        // Extra options go after the built-in ones.
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the pipe the parent reads, while its errors are
            // appended to server.log.
            dup2(out[1], 1);
            int logFd = open((dir + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(logFd, 2);
            close(out[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // execv needs a null pointer at the end; the others point into args, which lives until
            // the call.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and buffers copied from
            // the test process.
            _exit(127);
        }
        // With the parent's write end closed, a child that dies early gives end of file instead of
        // a silent wait.
        close(out[1]);
        std::string line;
        // At most 150 polls of 200 ms, so a silent child is given up after about 30 s.
        for (int i = 0; i < 150 && line.find('\n') == std::string::npos; ++i) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) > 0) {
                char buf[256];
                ssize_t n = read(out[0], buf, sizeof buf);
                if (n <= 0) break;
                line.append(buf, static_cast<size_t>(n));
            }
        }
        close(out[0]);
        if (line.rfind("listening on ", 0) != 0) {
            Stop();
            throw std::runtime_error("street-server did not start: " + line);
        }
    }
    ~Server() { Stop(); }
    void Stop() {
        // Makes a second Stop harmless, and keeps kill from getting -1, which would signal every
        // process it may reach.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waits until the child is gone, so a successor can take over its port and database.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace flowtest
