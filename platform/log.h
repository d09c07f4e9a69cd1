#pragma once
// The one log sink of the program. Diagnostic lines are printf-style texts;
// the sink writes nothing unless the environment variable BM_LOG names a
// target: "stderr" or a file path (appended to).

#include <string_view>

namespace bm {

// Formats a line and hands it to the sink. The text is written as given (the
// callers end their lines with "\n" themselves).
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands a ready text to the sink.
void LogText(std::string_view text);

// A line for the user, such as why the game cannot start: formatted like
// LogLine, written to standard error and handed to the sink (once, when the
// sink is standard error itself).
void ReportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when the sink writes somewhere; callers may skip costly formatting.
bool LogEnabled();

// Test seam: receives every line as well.
class LogObserver {
public:
    virtual ~LogObserver() = default;
    virtual void OnLogText(std::string_view text) = 0;
};
// Routes every line to the observer as well (nullptr ends it). The observer
// may be called from any thread that logs.
void SetLogObserver(LogObserver* observer);

}  // namespace bm
