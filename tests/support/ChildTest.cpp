/*
 * Runs small shell scripts through Child and checks exit codes, redirection, time limits and
 * clean-up, then checks that a port from FreePort can be bound. The child tests share a temp
 * folder made in SetUp, and files() points stdout and stderr into it. Tests that signal a script
 * first wait for its "ready" line.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/Child.h"
#include "support/Files.h"
#include "support/FreePort.h"

namespace {

using namespace std::chrono_literals;
using support::Child;
using support::ChildFiles;

class ChildTest : public testing::Test {
protected:
    void SetUp() override { dir = support::MakeTempDir("child-test"); }
    void TearDown() override {
        // A failed test keeps its folder, so its output can be looked at.
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    ChildFiles files() const { return {dir + "/out", dir + "/err", false}; }
    std::string dir;
};

// On Linux the two signal rows expect 143 and 137. The script signals its own shell, so 137 here
// is a real status, unlike the -1 of a child killed at the limit.
TEST_F(ChildTest, ReportsHowTheProgramEnded) {
    struct Case {
        const char* script;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        Child child({"/bin/sh", "-c", c.script}, files());
        EXPECT_EQ(child.wait(30s), c.status) << c.script;
        EXPECT_FALSE(child.running());
        // The status outlives the child: it can still be read after the process was reaped.
        EXPECT_EQ(child.exitStatus(), c.status) << c.script;
    }
}

// `cat` ends at once because stdin is /dev/null by default; an inherited terminal would leave it
// waiting until the limit.
TEST_F(ChildTest, OutputGoesToItsFilesAndStdinIsEmpty) {
    Child child({"/bin/sh", "-c", "echo out; echo err >&2; cat"}, files());
    ASSERT_EQ(child.wait(30s), 0);
    EXPECT_EQ(support::ReadFile(dir + "/out"), "out\n");
    EXPECT_EQ(support::ReadFile(dir + "/err"), "err\n");
}

TEST_F(ChildTest, StdinFromAFileAndBothOutputsIntoOne) {
    support::WriteFile(dir + "/in", "a b\n");
    // Equal paths make Child open the file once and use it for both outputs. They share one file
    // offset, so the lines stay in the order written and neither output overwrites the other.
    ChildFiles f{dir + "/both", dir + "/both", false, dir + "/in"};
    Child child({"/bin/sh", "-c", "read x; echo \"got $x\"; echo oops >&2; echo done"}, f);
    ASSERT_EQ(child.wait(30s), 0);
    EXPECT_EQ(support::ReadFile(dir + "/both"), "got a b\noops\ndone\n");
}

// Each round starts a new Child on the same file; with truncation only "two" would be left.
TEST_F(ChildTest, AppendedErrorsKeepEarlierRuns) {
    ChildFiles f = files();
    f.appendErr = true;
    for (const char* word : {"one", "two"}) {
        Child child({"/bin/sh", "-c", std::string("echo ") + word + " >&2"}, f);
        ASSERT_EQ(child.wait(30s), 0);
    }
    EXPECT_EQ(support::ReadFile(dir + "/err"), "one\ntwo\n");
}

TEST_F(ChildTest, AHangIsKilledAtTheLimit) {
    Child child({"/bin/sleep", "600"}, files());
    EXPECT_EQ(child.wait(50ms), -1);
    EXPECT_FALSE(child.running());
}

// Without the wait for "ready", SIGTERM could arrive before the trap is set and end the shell with
// 143 instead of 7.
TEST_F(ChildTest, TerminateAsksFirst) {
    // The trap shows the child got SIGTERM and could clean up.
    Child child(
        {"/bin/sh", "-c", "trap 'echo bye; exit 7' TERM; echo ready; while :; do sleep 0.01; done"},
        files());
    while (support::ReadFile(dir + "/out").empty()) usleep(1000);
    EXPECT_EQ(child.terminate(), 7);
    EXPECT_EQ(support::ReadFile(dir + "/out"), "ready\nbye\n");
}

// An ignored SIGTERM leaves the loop running, so terminate() falls through to SIGKILL and returns
// -1.
TEST_F(ChildTest, AChildThatIgnoresTerminateIsKilledAfterTheLimit) {
    Child child({"/bin/sh", "-c", "trap '' TERM; echo ready; while :; do sleep 0.01; done"},
                files());
    while (support::ReadFile(dir + "/out").empty()) usleep(1000);
    EXPECT_EQ(child.terminate(100ms), -1);
    EXPECT_FALSE(child.running());
}

TEST_F(ChildTest, DestructionKillsARunningChild) {
    int pid = -1;
    {
        // The inner scope runs the destructor while `sleep` is still going.
        Child child({"/bin/sleep", "600"}, files());
        pid = child.pid();
        ASSERT_GT(pid, 0);
    }
    // Killed and reaped: the pid names no process of ours any more.
    errno = 0;
    // Signal 0 only asks whether the pid exists. A killed child that nobody waited for would still
    // be found, so ESRCH shows it was reaped too.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// In turn: a missing program, an output folder that does not exist, a missing input file, and an
// empty argv. The last is the caller's mistake and has its own exception type.
TEST_F(ChildTest, BadStartsThrow) {
    EXPECT_THROW(Child({dir + "/no-such-program"}, files()), std::runtime_error);
    EXPECT_THROW(Child({"/bin/true"}, {dir + "/no-such-folder/out", dir + "/err", false}),
                 std::runtime_error);
    EXPECT_THROW(Child({"/bin/true"}, {dir + "/out", dir + "/err", false, dir + "/no-input"}),
                 std::runtime_error);
    EXPECT_THROW(Child({}, files()), std::invalid_argument);
}

// Binds the port again on the same loopback address, as a test server would.
TEST(FreePortTest, GivesABindablePort) {
    const int port = support::FreePort();
    ASSERT_GT(port, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
}

}  // namespace
