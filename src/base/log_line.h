// The bytes of one log line, apart from where the line is written.
#pragma once

#include <string>

#include "base/text.h"

struct LogTime {
    int year, month, day, hour, minute, second, millisecond;
};

// "[YYYY-MM-DD hh:mm:ss.mmm] " + message + CR LF, encoded as UTF-8.
std::string BuildLogLine(const LogTime& time, const wchar_t* format, FormatArgs& args);

// Appends one line to the log file; never reports a failure (defined by the platform layer).
void LogMessage(const wchar_t* format, ...);

// While one lives on a thread, that thread's log lines are kept in `lines` instead of written, so
// that work done on several threads can be logged in its own order (defined by the platform layer).
class LogCapture {
public:
    explicit LogCapture(std::string& lines);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

private:
    std::string* previous_;
};

// Appends lines kept by a LogCapture to the log file in one write.
void WriteLogLines(const std::string& lines);
