/*
 * Sends log lines through one replaceable sink function, and lets a capture object act as that
 * sink while it lives. Captures can nest, but must then be destroyed in reverse order of creation,
 * because each puts back the sink it found.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace engine {

Logger::Logger() : sink_(&Logger::ConsoleSink) {}

void Logger::SetSink(Sink sink) {
    // Write calls the sink unchecked and an empty std::function throws when called, so sink_ must
    // never be empty.
    sink_ = sink ? std::move(sink) : Sink(&Logger::ConsoleSink);
}

void Logger::Write(LogLevel level, std::string_view text) const {
    sink_(level, text);
}

void Logger::ConsoleSink(LogLevel level, std::string_view text) {
    std::FILE* out = level == LogLevel::Info ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    std::fflush(out);  // keeps stdout and stderr lines in order when both go to one console
}

LogCapture::LogCapture(Logger& logger, bool alsoForward)
    : logger_(logger), previous_(logger.sink()) {
    // The lambda holds this, so the capture must stay at one address until its destructor removes
    // the lambda.
    logger_.SetSink([this, alsoForward](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
        if (alsoForward && previous_) previous_(level, text);
    });
}

LogCapture::~LogCapture() {
    logger_.SetSink(previous_);
}

bool LogCapture::Contains(std::string_view text) const {
    for (const auto& l : lines_)
        if (l.text == text) return true;
    return false;
}

bool LogCapture::ContainsSubstring(std::string_view text) const {
    for (const auto& l : lines_)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

std::size_t LogCapture::Count(LogLevel level) const {
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.level == level;
    return n;
}

}  // namespace engine
