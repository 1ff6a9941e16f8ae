/*
 * Lets a test check the order of engine hooks by comparing a single string. Recorders append to a
 * journal they hold by reference, so components given the same journal interleave their entries in
 * call order, and the journal must outlive them. A second component runs a callable supplied by
 * the test from inside a frame's update, where a test can act in the middle of a frame.
 */
#pragma once
// Components that write each hook they receive into a shared journal.

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace enginetest {

struct Journal {
    std::vector<std::string> events;
    // Events "Awake" and "Start" give "Awake Start"; an empty journal gives an empty string.
    std::string Joined() const {
        std::string s;
        for (const auto& e : events) s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

class Recorder : public engine::Component {
public:
    explicit Recorder(Journal& j, std::string tag = "") : journal_(j), tag_(std::move(tag)) {}
    // Set to false to keep the three per-frame hooks out of the journal; the other hooks are still
    // written.
    bool recordTicks = true;

protected:
    void Awake() override { Put("Awake"); }
    void OnEnable() override { Put("OnEnable"); }
    void Start() override { Put("Start"); }
    void FixedUpdate() override {
        if (recordTicks) Put("FixedUpdate");
    }
    void Update() override {
        if (recordTicks) Put("Update");
    }
    void LateUpdate() override {
        if (recordTicks) Put("LateUpdate");
    }
    void OnDisable() override { Put("OnDisable"); }
    void OnDestroy() override { Put("OnDestroy"); }
    void OnApplicationPause(bool p) override { Put(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Put("Quit"); }

private:
    // With tag "a" the hook Start is written as "a:Start", which tells recorders apart in one
    // journal.
    void Put(const std::string& e) { journal_.events.push_back(tag_.empty() ? e : tag_ + ":" + e); }
    Journal& journal_;
    std::string tag_;
};

// Runs an action from its Update, once.
class OnUpdate : public engine::Component {
public:
    // Runs fn in the first Update of frame `frame` or later.
    explicit OnUpdate(std::function<void(OnUpdate&)> fn, std::uint64_t frame = 0)
        : fn_(std::move(fn)), frame_(frame) {}

protected:
    void Update() override {
        if (fn_ && engine().time().frameCount() >= frame_) {
            // The callable is moved to a local and the member cleared before the call, so a nested
            // Update cannot run it again, and it stays alive even if it destroys this component.
            auto fn = std::move(fn_);
            fn_ = nullptr;
            fn(*this);
        }
    }

private:
    std::function<void(OnUpdate&)> fn_;
    std::uint64_t frame_;
};

}  // namespace enginetest
