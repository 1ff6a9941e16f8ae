/*
 * Passes each heard line to the one shared sink, or to stdout or stderr when none is set.
 */
#include "app/core/Log.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex gSinkLock;
Log::Sink gSink;

void DefaultSink(Log::Level level, std::string_view text) {
    std::FILE* out = level <= Log::Level::Info ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace

void Log::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(gSinkLock);
    gSink = std::move(sink);
}

void Log::WritePlatform(Level level, std::string_view text, std::string_view context) {
    if (!Heard(level)) return;
    // Held during the sink call, so lines cannot interleave; a sink must therefore not log or call
    // SetSink itself.
    std::lock_guard<std::mutex> lock(gSinkLock);
    if (gSink)
        gSink(level, text, context);
    else
        DefaultSink(level, text);
}
