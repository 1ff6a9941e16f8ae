// A headless engine wired as the app wires it (engine pointer, data folder, log sink), with
// the app's log lines captured, for tests of the app core.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Log.h"
#include "engine/core/Engine.h"

struct CapturedLog {
    std::vector<std::pair<Log::Level, std::string>> lines;
    bool Has(const std::string& text) const;
    bool HasSubstring(const std::string& text) const;
    std::size_t Count(Log::Level level) const;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Frames of exactly one fixed step (0.02 s).
    void Step(int frames = 1, double dt = 0.02);
    engine::Engine& eng() { return *engine_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    CapturedLog log;

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<engine::Engine> engine_;
};
