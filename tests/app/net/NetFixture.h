// A headless engine for the app's network layer, driven frame by frame until a condition
// holds (real network time passes meanwhile), with the app's log captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/account/UserMgr.h"
#include "app/core/AppEngine.h"
#include "app/core/ConfigMgr.h"
#include "app/core/Log.h"
#include "app/net/HttpMgr.h"
#include "engine/core/Engine.h"
#include "engine/net/Http.h"
#include "support/AppFixture.h"

class NetFixture : public support::AppFixture {
protected:
    NetFixture() : support::AppFixture({.graphics = false, .appTypes = false}) {}
    void SetUp() override {
        support::AppFixture::SetUp();
        Log::SetSink([this](Log::Level, std::string_view text, std::string_view) {
            logLines.emplace_back(text);
        });
        Log::SetLevel(Log::Level::Verbose);  // every line the app writes
        http = HttpMgr::Instance();
        http->showWait = [this] { events.push_back("show"); };
        http->hideWait = [this] { events.push_back("hide"); };
    }

    // Frames until done() holds or the real-time limit passes; false on the limit.
    bool Pump(const std::function<bool()>& done, double limitSeconds = 15, double dt = 0.02) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(limitSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            eng.RunFrame(dt);
            eng.http().WaitForActivity(5);
        }
        return true;
    }

    // Which of an operation's two callbacks came, with what.
    struct Result {
        bool done = false, ok = false;
        JsonValue doc;
        std::string msg;
    };
    // Starts an operation with success and failure callbacks and waits for its answer.
    Result Run(const std::function<void(JsonAction, TextAction)>& start) {
        auto r = std::make_shared<Result>();
        start([r](const JsonValue& d) { r->done = r->ok = true, r->doc = d; },
              [r](const std::string& m) { r->done = true, r->msg = m; });
        EXPECT_TRUE(Pump([&] { return r->done; }));
        return *r;
    }

    bool Logged(const std::string& needle) const {
        for (const auto& l : logLines)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }

    HttpMgr* http = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> logLines;
};
