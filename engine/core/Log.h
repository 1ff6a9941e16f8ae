#pragma once
// The engine's log: info, warning and error lines to a sink. The text is passed on
// unchanged (no prefix, tag or time stamp). Default sink: info to stdout, warnings and
// errors to stderr. Tests swap the sink or use LogCapture.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Logger {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    Logger();
    void SetSink(Sink sink);  // an empty sink restores the console sink
    const Sink& sink() const { return sink_; }

    void Write(LogLevel level, std::string_view text) const;
    void Info(std::string_view text) const { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) const { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) const { Write(LogLevel::Error, text); }

    static void ConsoleSink(LogLevel level, std::string_view text);

private:
    Sink sink_;
};

// Records every line written to a logger while alive, then restores its sink.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    explicit LogCapture(Logger& logger, bool alsoForward = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    bool Contains(std::string_view text) const;  // any line equal to text
    bool ContainsSubstring(std::string_view text) const;
    std::size_t Count(LogLevel level) const;
    void Clear() { lines_.clear(); }

private:
    Logger& logger_;
    Logger::Sink previous_;
    std::vector<Line> lines_;
};

}  // namespace engine
