/*
 * Starts a program with posix_spawn and follows it until it is reaped. The constructor opens the
 * three files in the parent, hands them over as descriptors 0 to 2 and keeps only the pid. A
 * positive `pid_` means a child not yet reaped; running() and kill() set it to -1 once they have
 * collected the child, and `status_` then holds the result.
 */
#include "support/Child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace support {
namespace {

// An exit code stays as it is, and a signal is added to 128 as shells do: exit 3 gives 3, SIGKILL
// (9) gives 137.
int decode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildFiles& files) {
    if (argv.empty()) throw std::invalid_argument("a child needs a program");
    // posix_spawn cannot report a failed open in the child, so the files are opened here.
    const bool shared = files.err == files.out;
    // After a failed open the later ones are skipped, so errno still tells of the first failure.
    // O_CLOEXEC keeps these descriptors out of the child, while the copies made by dup2 stay open
    // there.
    const int in = ::open(files.in.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = in < 0 ? -1
                           : ::open(files.out.c_str(),
                                    O_WRONLY | O_CREAT | O_CLOEXEC |
                                        (shared && files.appendErr ? O_APPEND : O_TRUNC),
                                    0644);
    const int errFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (files.appendErr ? O_APPEND : O_TRUNC);
    const int err = out < 0 ? -1 : shared ? out : ::open(files.err.c_str(), errFlags, 0644);
    if (in < 0 || out < 0 || err < 0) {
        // Taken before the closes, which may change errno.
        const std::string why = std::strerror(errno);
        for (int fd : {in, out})
            if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot open the files of " + argv[0] + ": " + why);
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    // A test runner may ignore or block signals; the child starts with the defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // Returns the error number itself instead of setting errno, hence strerror(rc) below.
    const int rc = posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in);
    ::close(out);
    if (!shared) ::close(err);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    pid_ = pid;
}

Child::~Child() {
    kill();
}

// WNOHANG makes waitpid return 0 while the child lives. The call that finds it ended also reaps it
// and stores the status, so later calls need no system call.
bool Child::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = decode(status);
        pid_ = -1;
        return false;
    }
    return true;
}

// Polls every 10 ms. The child is checked before the clock, so one that has already ended reports
// its status even with a limit of zero.
int Child::wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() >= until) {
            kill();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int Child::terminate(std::chrono::milliseconds limit) {
    signal(SIGTERM);
    return wait(limit);
}

void Child::signal(int sig) {
    // The test matters: kill() with pid -1 would signal every process the user may signal.
    if (pid_ > 0) ::kill(pid_, sig);
}

// Waits without a limit, which is short as SIGKILL cannot be caught. The status becomes -1 and not
// 137, so a timeout differs from a child that others killed.
void Child::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    status_ = -1;
}

}  // namespace support
