#pragma once
// The process-wide log: one UTF-8 file per log name in the home folder's Log/, safe to call
// from any thread, and the per-day copies of exchanged messages.

#include <QByteArray>
#include <QString>

namespace orva {

// Log levels callers use.
enum LogLevel { LogError = 1, LogInfo = 3, LogWholeFile = 4 };

// Starts logging into `homeFolder` + "/Log" (created with parents when missing). Lines logged
// before the start are written now, in their order and with their original time. Answers an
// empty text on success, else the error text shown to the user before the program ends.
// Calling it again moves the log to the new folder.
QString StartLogging(const QString &homeFolder);

// Closes the log files and returns to the not-started state, in which lines are kept in
// memory until the next StartLogging.
void StopLogging();

// True between a successful StartLogging and StopLogging.
bool isLoggingStarted();

// The log folder ("<home>/Log"), empty before logging starts.
QString logFolder();

// Level 1 and 3: appends one line to `fileName` in the log folder (a bare file name; empty
// means the default log). Line breaks inside `text` are escaped, so one call is always one
// line. Before logging starts the line is kept and written once it starts.
// Level 4: `fileName` is a full path and `text` becomes that file's whole content (UTF-8).
// Answers 0 on success, non-zero on failure.
int AddLogMessage(const QString &text, const QString &fileName = {}, int level = LogInfo);

// Level 4 for content that is already bytes: writes `content` to `path` unchanged.
int AddLogFile(const QByteArray &content, const QString &path);

// The path of a new message copy: <log folder>/<yyyymmdd>/In (incoming) or Out, named by a
// fresh braced GUID + ".xml". Both folders of the day are created. With `pathOnly` unset, the
// body is written there; answers empty when anything fails or logging has not started.
QString MessageCopyPath(const QString &body, bool incoming, bool pathOnly = false);

// The name of the default log file.
inline constexpr const char *kDefaultLogName = "orva.log";

} // namespace orva
