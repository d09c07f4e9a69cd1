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

// True when the sink writes somewhere; callers may skip costly formatting.
bool LogEnabled();

// Test seam: routes every line to the given function as well (nullptr ends it).
using LogObserver = void (*)(std::string_view text);
void SetLogObserver(LogObserver observer);

}  // namespace bm
