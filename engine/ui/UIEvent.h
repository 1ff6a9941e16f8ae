#pragma once
// Widget events (click, value changed, end edit ...): listeners added in code or bound by
// templates to a named method. Listeners added or removed while the event is raised take
// effect on the next raise.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class UIEventBase {
public:
    virtual ~UIEventBase() = default;
    // For template bindings: the event's arguments turned into one text ("" for none,
    // "true"/"false", numbers, the text itself, "x,y" for a position).
    virtual void AddTextListener(std::function<void(const std::string&)> fn) = 0;
    virtual void RemoveAllListeners() = 0;
    virtual size_t ListenerCount() const = 0;

    // What templates bound to this event, by name, so a script or test can find the control
    // that runs a given operation.
    struct Binding {
        Handle<Component> receiver;
        std::string method;
    };
    std::vector<Binding> bindings;
};

namespace detail {
inline std::string EventArgText() {
    return {};
}
inline std::string EventArgText(bool b) {
    return b ? "true" : "false";
}
inline std::string EventArgText(const std::string& s) {
    return s;
}
inline std::string EventArgText(Vec2 v) {
    std::ostringstream o;
    o << v.x << "," << v.y;
    return o.str();
}
template <class N>
requires std::is_arithmetic_v<N> std::string EventArgText(N n) {
    std::ostringstream o;
    o << n;
    return o.str();
}
}  // namespace detail

template <class... Args>
class UIEvent : public UIEventBase {
public:
    using Fn = std::function<void(Args...)>;

    int AddListener(Fn fn) {
        listeners_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void RemoveAllListeners() override { listeners_.clear(); }
    size_t ListenerCount() const override { return listeners_.size(); }

    void Invoke(Args... args) {
        auto snapshot = listeners_;
        for (auto& l : snapshot) l.second(args...);
    }

    void AddTextListener(std::function<void(const std::string&)> fn) override {
        AddListener([fn = std::move(fn)](Args... args) { fn(detail::EventArgText(args...)); });
    }

private:
    std::vector<std::pair<int, Fn>> listeners_;
    int nextId_ = 1;
};

// Components with events that templates can bind by name ("onClick", "onValueChanged" ...).
class EventSource {
public:
    virtual ~EventSource() = default;
    virtual UIEventBase* FindEvent(std::string_view name) = 0;
};

}  // namespace engine
