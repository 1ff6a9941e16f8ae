// A street-server of the test's own, in a fresh folder named after the test, with the app
// pointed at it and an API client for it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/ConfigMgr.h"
#include "support/ApiClient.h"
#include "support/StreetServer.h"

inline void StartOwnServer(const std::string& prefix, std::string& dir,
                           std::unique_ptr<support::StreetServer>& server,
                           std::unique_ptr<support::ApiClient>& api) {
    dir = ::testing::TempDir() + "/" + prefix + "-" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    server = std::make_unique<support::StreetServer>(
        support::ServerOptions{.dir = dir, .devAccounts = false});
    AppSettings::Instance().serverBaseUrl = server->url();
    api = std::make_unique<support::ApiClient>(server->url());
}
