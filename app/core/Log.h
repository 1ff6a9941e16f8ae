// Log: the app's logging front. Print writes an information line, PrintErr an error line;
// the text is the message's own, unchanged (no prefix, level or time stamp). IsLog silences
// both. Lines go to a sink: by default info and verbose lines to stdout, warnings and errors
// to stderr; the app points it at the engine's platform log at boot. WritePlatform is for
// the few lines that must not be silenced by IsLog.
//
// Levels: lines below the lowest level heard (Info unless set) are dropped, whichever way they
// are written. Verbose lines (whole streets, raw server answers) are for tracing a session;
// text that is costly to make is passed as a callable, or guarded by VerboseOn(), so it is
// only made when it is heard.
#pragma once

#include <atomic>
#include <charconv>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

class Log {
public:
    enum class Level { Verbose, Info, Warning, Error };
    // context: a label for the object the line is about (its name), empty when none.
    using Sink = std::function<void(Level, std::string_view text, std::string_view context)>;

    static inline bool IsLog = true;

    static void SetSink(Sink sink);  // an empty sink restores the default
    static void WritePlatform(Level level, std::string_view text, std::string_view context = {});

    static void SetLevel(Level lowest) { lowest_.store(lowest, std::memory_order_relaxed); }
    static Level GetLevel() { return lowest_.load(std::memory_order_relaxed); }
    static bool Heard(Level level) { return level >= GetLevel(); }
    static bool VerboseOn() { return IsLog && Heard(Level::Verbose); }

    template <typename T>
    static void Print(const T& message) {
        if (IsLog && Heard(Level::Info)) WritePlatform(Level::Info, ToText(message));
    }
    template <typename T, typename C>
    static void Print(const T& message, const C& context) {
        if (IsLog && Heard(Level::Info))
            WritePlatform(Level::Info, ToText(message), ContextText(context));
    }
    template <typename T>
    static void PrintWarn(const T& message) {
        if (IsLog && Heard(Level::Warning)) WritePlatform(Level::Warning, ToText(message));
    }
    template <typename T>
    static void PrintErr(const T& message) {
        if (IsLog) WritePlatform(Level::Error, ToText(message));
    }
    template <typename T, typename C>
    static void PrintErr(const T& message, const C& context) {
        if (IsLog) WritePlatform(Level::Error, ToText(message), ContextText(context));
    }
    // message: a value, or a callable returning one that is called only when the line is heard.
    template <typename T>
    static void Verbose(const T& message) {
        if (!VerboseOn()) return;
        if constexpr (std::is_invocable_v<const T&>)
            WritePlatform(Level::Verbose, ToText(message()));
        else
            WritePlatform(Level::Verbose, ToText(message));
    }

    // A value's log text: texts as they are, bools "True"/"False", floating point in the
    // shortest form that reads back exactly, anything else through operator<<.
    template <typename T>
    static std::string ToText(const T& v) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, bool>) {
            return v ? "True" : "False";
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            if constexpr (std::is_pointer_v<T>) {  // arrays (literals) are never null
                if (v == nullptr) return "Null";
            }
            return std::string(std::string_view(v));
        } else if constexpr (std::is_floating_point_v<D>) {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            return std::string(buf, r.ptr);
        } else {
            std::ostringstream os;
            os << v;
            return os.str();
        }
    }

private:
    static inline std::atomic<Level> lowest_{Level::Info};

    template <typename C>
    static std::string ContextText(const C& c) {
        if constexpr (std::is_convertible_v<const C&, std::string_view>) {
            return ToText(c);
        } else if constexpr (std::is_pointer_v<C>) {
            if (c == nullptr) return {};
            if constexpr (requires { c->name(); })
                return std::string(c->name());
            else
                return {};
        } else if constexpr (requires { c.name(); }) {
            return std::string(c.name());
        } else {
            return ToText(c);
        }
    }
};
