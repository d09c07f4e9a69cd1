/*
 * Sends log text to an optional observer and to one stream chosen from the environment on first
 * use. LogLine and ReportLine format their arguments and pass the result to LogText, which calls
 * the observer first, outside the mutex, then writes and flushes under it.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/strings.h"

namespace bm {
namespace {

struct Sink {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool ownsFile = false;

    Sink() {
        const char* target = std::getenv("BM_LOG");
        if (target == nullptr || *target == '\0') return;
        if (std::strcmp(target, "stderr") == 0) {
            file = stderr;
        } else {
            file = std::fopen(target, "a");
            // A failed open leaves file null, so the sink stays silent; stderr is never owned and
            // so never closed.
            ownsFile = file != nullptr;
        }
    }
    ~Sink() {
        if (ownsFile) std::fclose(file);
    }
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

std::atomic<LogObserver*> g_logObserver{nullptr};

}  // namespace

bool LogEnabled() {
    return TheSink().file != nullptr || g_logObserver.load() != nullptr;
}

void LogText(std::string_view text) {
    Sink& sink = TheSink();
    if (LogObserver* observer = g_logObserver.load()) observer->OnLogText(text);
    if (sink.file == nullptr) return;
    std::lock_guard lock(sink.mutex);
    std::fwrite(text.data(), 1, text.size(), sink.file);
    std::fflush(sink.file);
}

void LogLine(const char* format, ...) {
    if (!LogEnabled()) return;
    char local[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass over a long line needs its own copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(copy);
        return;
    }
    // needed excludes the terminator: 1023 characters still fit in local, 1024 take the heap path.
    if (static_cast<size_t>(needed) < sizeof local) {
        va_end(copy);
        LogText(std::string_view(local, static_cast<size_t>(needed)));
        return;
    }
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    big.resize(static_cast<size_t>(needed));
    LogText(big);
}

void ReportLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = StrFormatV(format, args);
    va_end(args);
    Sink& sink = TheSink();
    // When the sink is stderr, LogText below already writes there; writing here too would print
    // the line twice.
    if (sink.file != stderr) {
        std::lock_guard lock(sink.mutex);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    LogText(text);
}

void SetLogObserver(LogObserver* observer) {
    g_logObserver.store(observer);
}

}  // namespace bm
