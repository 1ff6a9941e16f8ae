/*
 * Checks the conversion of HTTP date text to local time and the game clock built on it, which
 * either reads the device clock or takes the Date header of a web server. ZoneGuard pins the time
 * zone so that expected local times can be written as constants, and ProbeServer answers on the
 * loopback address from its own thread. A clock test stores the mode and address in AppSettings,
 * creates the clock, and then runs frames until the answer has been handled. Pausing and resuming
 * the engine is what triggers a second probe.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "AppFixture.h"
#include "app/core/SeverTime.h"
#include "engine/net/Http.h"
#include "support/FreePort.h"

namespace {

// A fixed UTC+8 zone (no daylight saving), restored afterwards.
class ZoneGuard {
public:
    // In a POSIX TZ string the sign counts hours west of Greenwich, so "CST-8" means UTC+8. The
    // old value is copied before setenv, which may invalidate the pointer from getenv, and tzset
    // makes the C library read the new zone.
    explicit ZoneGuard(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", tz, 1);
        tzset();
    }
    // An unset TZ and an empty one can mean different zones, so had_ decides between restoring the
    // text and removing the variable.
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(GMT2LocalTest, ConvertsHttpDatesToLocalTime) {
    ZoneGuard zone("CST-8");
    struct Case {
        const char* header;
        DateTime expected;
    };
    // Eight hours are added to GMT: 08:00 becomes 16:00, and 20:30:05 passes midnight to 04:30:05
    // on the 7th. An offset of +08:00 equals the local zone, so that time stays as it is.
    const std::vector<Case> cases = {
        {"Mon, 06 Nov 2023 08:00:00 GMT", DateTime(2023, 11, 6, 16, 0, 0)},
        {"Mon, 06 Nov 2023 20:30:05 GMT", DateTime(2023, 11, 7, 4, 30, 5)},
        {"Mon, 06 Nov 2023 08:00:00 +0000", DateTime(2023, 11, 6, 16, 0, 0)},
        {"Mon, 06 Nov 2023 08:00:00 +08:00", DateTime(2023, 11, 6, 8, 0, 0)},
        {"Mon, 06 Nov 2023 08:00:00 GMT+0000", DateTime(2023, 11, 6, 16, 0, 0)},
        {"2023/11/6 9:00:00", DateTime(2023, 11, 6, 9, 0, 0)},  // no format: read as written
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeverTime::GMT2Local(c.header).ToString(), c.expected.ToString()) << c.header;
}

TEST(GMT2LocalTest, UnreadableTextGivesTheDeviceTime) {
    CapturedLog log;
    Log::SetSink([&](Log::Level l, std::string_view t, std::string_view) {
        log.lines.emplace_back(l, std::string(t));
    });
    // 6 November 2023 was a Monday, so the first text is refused for its weekday alone, although
    // the rest of it is well formed.
    for (const char* bad : {"Tue, 06 Nov 2023 08:00:00 GMT", "garbage GMT", "not a date"}) {
        log.lines.clear();
        const DateTime before = DateTime::Now();
        const DateTime got = SeverTime::GMT2Local(bad);
        // The second of slack lets a result that was cut to whole seconds pass.
        EXPECT_GE(got, before.AddSeconds(-1)) << bad;
        EXPECT_LE(got, DateTime::Now()) << bad;
        EXPECT_TRUE(log.HasSubstring("GMT时间转成本地时间失败 使用本地时间：")) << bad;
    }
    // The sink holds a reference to the local log, so it has to be removed before that object goes
    // out of scope.
    Log::SetSink({});
}

// A local HTTP server standing in for the time-probe address.
class ProbeServer {
public:
    ProbeServer() {
        server_.set_keep_alive_max_count(1);  // close after each answer so stop() need not wait
        server_.Get("/date", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Date", "Mon, 06 Nov 2023 08:00:00 GMT");
            res.set_content("ok", "text/plain");
        });
        server_.Get("/nodate", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        // Sends a good Date header along with the 404, so a clock that looked at the header
        // without the status would take the wrong time.
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_header("Date", "Mon, 06 Nov 2023 08:00:00 GMT");
        });
        // Binding is done here rather than on the thread, so the port is known before anyone can
        // call Url().
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes the listening call return, and the join must follow before the members go:
    // destroying a running thread object ends the program, and the thread still uses server_.
    ~ProbeServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A port that refuses connections: free a moment ago, nothing listens there.
std::string RefusedUrl() {
    return "http://127.0.0.1:" + std::to_string(support::FreePort()) + "/date";
}

class SeverTimeTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        zone = std::make_unique<ZoneGuard>("CST-8");
    }
    // Undoes SetUp in reverse, so the engine and the clock are torn down while the pinned zone is
    // still in force.
    void TearDown() override {
        AppFixture::TearDown();
        zone.reset();
    }
    // The settings are written first because the Instance() call that creates the clock starts it
    // with this mode and address.
    SeverTime* Start(TimeType type, const std::string& url) {
        AppSettings::Instance().config.timeType = type;
        AppSettings::Instance().timeProbeUrl = url;
        return SeverTime::Instance();
    }
    // Frames until the clock has settled; bounded so a broken probe fails instead of hanging.
    bool Settle(SeverTime* clock) {
        for (int i = 0; i < 2000 && !clock->isSuccess; ++i) {
            eng.http().WaitForActivity(5);
            Step();
        }
        return clock->isSuccess;
    }
    std::unique_ptr<ZoneGuard> zone;
};

TEST_F(SeverTimeTest, LocalModeReadsTheDeviceClock) {
    int completes = 0;
    SeverTime* clock = Start(TimeType::Local, "http://127.0.0.1:1/unused");
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isSuccess);
    // The clock has already settled at this point, so Complete has no reason to run and its count
    // stays at zero.
    clock->Complete = [&] { ++completes; };
    const DateTime before = DateTime::Now();
    const DateTime now = clock->CurrTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, DateTime::Now());
    // Local mode probes nothing, on resume it runs the offline hook instead.
    int offline = 0;
    clock->OfflineComplete = [&] { ++offline; };
    eng.SetApplicationPaused(true);
    eng.SetApplicationPaused(false);
    EXPECT_EQ(offline, 1);
    EXPECT_TRUE(clock->isPause);
    EXPECT_EQ(completes, 0);
}

TEST_F(SeverTimeTest, ProbeTakesTheDateHeaderAndAdvancesInWholeSeconds) {
    ProbeServer server;
    SeverTime* clock = Start(TimeType::NetWork, server.Url("/date"));
    // Until the server has answered, the clock reports MinValue, which callers can tell from a
    // real time.
    EXPECT_EQ(clock->CurrTime(), DateTime::MinValue());
    EXPECT_TRUE(log.Has("开始获取“+url+”的服务器时间（GMT DATE）"));
    ASSERT_TRUE(Settle(clock));
    EXPECT_EQ(clock->currTime, DateTime(2023, 11, 6, 16, 0, 0));
    EXPECT_EQ(clock->CurrTime(), DateTime(2023, 11, 6, 16, 0, 0));
    EXPECT_TRUE(log.Has(server.Url("/date") + " 的 GMT DATE : Mon, 06 Nov 2023 08:00:00 GMT"));
    EXPECT_TRUE(log.Has(server.Url("/date") + " 的 北京时间：2023/11/6 16:00:00"));

    // 2.5 s of frames at 60 per second: two whole seconds, the excess of each dropped.
    Step(150, 1.0 / 60.0);
    EXPECT_EQ(clock->CurrTime(), DateTime(2023, 11, 6, 16, 0, 2));
}

TEST_F(SeverTimeTest, ProbeFallsBackToTheDeviceTime) {
    ProbeServer server;
    struct Case {
        std::string url;
        const char* logged;
    };
    // The three cases fail differently: a good answer without a Date header, an error status, and
    // no connection at all. All must end with the clock settled on the device time.
    const std::vector<Case> cases = {
        {server.Url("/nodate"), "DATE is null"},
        {server.Url("/missing"), "使用本地时间："},
        {RefusedUrl(), "使用本地时间："},
    };
    for (const auto& c : cases) {
        // A new fixture state is needed for each address, since a clock that has settled would not
        // start over with the changed settings.
        TearDown();
        SetUp();
        int completes = 0;
        SeverTime* clock = Start(TimeType::NetWork, c.url);
        clock->Complete = [&] { ++completes; };
        // A second on either side allows for a clock that moves in whole seconds of frame time
        // while the device clock runs on its own.
        const DateTime before = DateTime::Now().AddSeconds(-1);
        ASSERT_TRUE(Settle(clock)) << c.url;
        EXPECT_GE(clock->CurrTime(), before) << c.url;
        EXPECT_LE(clock->CurrTime(), DateTime::Now().AddSeconds(1)) << c.url;
        EXPECT_EQ(completes, 1) << c.url;
        EXPECT_TRUE(log.HasSubstring(c.logged)) << c.url;
    }
}

TEST_F(SeverTimeTest, ResumeProbesAgainAndRunsTheOfflineHook) {
    ProbeServer server;
    SeverTime* clock = Start(TimeType::NetWork, server.Url("/date"));
    ASSERT_TRUE(Settle(clock));
    int completes = 0, offline = 0;
    // Both hooks are set after the first probe has finished, so they count only what the resume
    // causes: OfflineComplete once, Complete not at all.
    clock->Complete = [&] { ++completes; };
    clock->OfflineComplete = [&] { ++offline; };
    Step(120);  // the clock runs two seconds ahead of the server's answer
    eng.SetApplicationPaused(true);
    eng.SetApplicationPaused(false);
    // isSuccess was already true before the pause, so the loop waits for the hook instead, with a
    // limit to avoid hanging.
    for (int i = 0; i < 2000 && offline == 0; ++i) {
        eng.http().WaitForActivity(5);
        Step();
    }
    EXPECT_EQ(offline, 1);
    EXPECT_EQ(completes, 0);
    // The server repeats the same date, so the clock goes back from its two-second lead to
    // 16:00:00: a new answer replaces the time instead of adding to it.
    EXPECT_EQ(clock->currTime, DateTime(2023, 11, 6, 16, 0, 0));
}

}  // namespace
