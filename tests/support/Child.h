// A child process started from an argv (argv[0] is a path, no PATH lookup, no shell) with
// stdin from a file and stdout/stderr in files. A child still running when its owner goes
// away is killed, so a failing test never leaves a process behind.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace support {

struct ChildFiles {
    std::string out = "/dev/null";
    std::string err = "/dev/null";  // the same path as out: both into one file, in order
    bool appendErr = false;         // keep earlier runs' stderr (one log over restarts)
    std::string in = "/dev/null";
};

class Child {
public:
    // Throws std::runtime_error when the program cannot be started.
    Child(const std::vector<std::string>& argv, const ChildFiles& files);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pid() const { return pid_; }
    bool running();
    // Exit code, 128 + signal when a signal ended it, or -1 when the limit ran out (the
    // child is then killed: the limit only guards against a hang).
    int wait(std::chrono::milliseconds limit);
    // SIGTERM, then waits up to the limit, then SIGKILL. Returns as wait() does, except
    // that a child killed after the limit reads -1.
    int terminate(std::chrono::milliseconds limit = std::chrono::seconds(30));
    void signal(int sig);
    // Status of the ended child (as wait()), -1 while it runs or when it was killed.
    int exitStatus() const { return status_; }

private:
    void kill();
    int pid_ = -1;
    int status_ = -1;
};

}  // namespace support
