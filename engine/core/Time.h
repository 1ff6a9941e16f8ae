#pragma once
// Frame clocks. Times are kept in whole nanoseconds so that headless runs (the caller
// sets each frame's length) are exact; the float getters are views of those counters.

#include <cstdint>

namespace engine {

class Time {
public:
    // Scaled length of this frame; inside FixedUpdate it reads as fixedDeltaTime.
    float deltaTime() const {
        return inFixedStep_ ? fixedDeltaTime() : static_cast<float>(deltaNs_ * 1e-9);
    }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaNs_ * 1e-9); }
    // Scaled time since start, this frame included (fixed time inside FixedUpdate).
    double time() const { return (inFixedStep_ ? fixedTimeNs_ : timeNs_) * 1e-9; }
    double unscaledTime() const { return unscaledTimeNs_ * 1e-9; }
    // Real time since start: measured in real-time runs, the sum of frame lengths headless.
    double realtimeSinceStartup() const { return unscaledTimeNs_ * 1e-9; }
    float fixedDeltaTime() const { return static_cast<float>(fixedStepNs_ * 1e-9); }
    double fixedTime() const { return fixedTimeNs_ * 1e-9; }
    // Frames begun so far; 1 during the first frame.
    std::uint64_t frameCount() const { return frameCount_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    void SetFixedDeltaTime(double seconds);  // ignored unless > 0
    // Fixed steps beyond this many in one frame are dropped (no spiral after a stall).
    int maxFixedStepsPerFrame() const { return maxFixedSteps_; }
    void SetMaxFixedStepsPerFrame(int n) { maxFixedSteps_ = n < 1 ? 1 : n; }
    bool inFixedStep() const { return inFixedStep_; }

    std::int64_t timeNs() const { return timeNs_; }
    std::int64_t unscaledTimeNs() const { return unscaledTimeNs_; }
    std::int64_t fixedStepNs() const { return fixedStepNs_; }

private:
    friend class Engine;
    std::int64_t deltaNs_ = 0;
    std::int64_t unscaledDeltaNs_ = 0;
    std::int64_t timeNs_ = 0;
    std::int64_t unscaledTimeNs_ = 0;
    std::int64_t fixedTimeNs_ = 0;
    std::int64_t fixedAccumNs_ = 0;
    std::int64_t fixedStepNs_ = 20'000'000;
    std::uint64_t frameCount_ = 0;
    float timeScale_ = 1.0f;
    int maxFixedSteps_ = 8;
    bool inFixedStep_ = false;
};

}  // namespace engine
