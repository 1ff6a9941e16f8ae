// The calls the composition root fills in for the lower layers, seen from the app: the
// transport's wait overlay is the UI's request wait.

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/net/HttpMgr.h"
#include "engine/net/Http.h"
#include "tests/app/ui/AppUiFixture.h"

namespace {

using apptest::AppUiFixture;

class Wiring : public AppUiFixture {
protected:
    void SetUp() override {
        AppUiFixture::SetUp();
        // Holds each answer until the test lets it go.
        server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return release; });
            res.set_content(R"({"code":200,"msg":"ok","data":null})", "application/json");
        });
        server.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        Release();
        server.stop();
        thread.join();
        AppUiFixture::TearDown();
    }
    void Release() {
        std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};

TEST_F(Wiring, TheTransportWaitsBehindTheUisRequestWait) {
    HttpMgr* http = HttpMgr::Instance();
    ASSERT_FALSE(http->showWait);  // nothing of its own: the process-wide overlay serves
    bool answered = false;
    auto done = [&](const std::string&) { answered = true; };
    http->Request("http://127.0.0.1:" + std::to_string(port) + "/held", done, done, true);
    Frames(3);
    ASSERT_FALSE(answered);
    EXPECT_EQ(mgr().GetUIState<RequestWaitPanel>(), UIState::Show);

    Release();
    for (int i = 0; i < 600 && !answered; ++i) {
        Frame();
        eng.http().WaitForActivity(5);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(mgr().GetUIState<RequestWaitPanel>(), UIState::Hide);
}

}  // namespace
