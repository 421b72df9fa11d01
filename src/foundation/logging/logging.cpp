#include "foundation/logging/logging.h"

#include "foundation/atomicsave.h"
#include "foundation/guid.h"
#include "foundation/orvaerror.h"
#include "foundation/safepath.h"
#include "foundation/textnum.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orva {

namespace {

// Lines logged before the start are kept up to this many; the rest are counted and the count
// is logged, so a program that never starts logging cannot grow without bound.
constexpr std::size_t kMaxPendingLines = 10000;

struct PendingLine
{
    QString fileName;
    QByteArray line;
};

struct LogState
{
    std::mutex mutex;
    QString folder;
    bool started = false;
    std::map<QString, std::unique_ptr<QFile>> files;
    std::vector<PendingLine> pending;
    std::size_t droppedLines = 0;
};

LogState &state()
{
    static LogState instance;
    return instance;
}

// Backslash, CR and LF escaped, so that text taken from received messages cannot end a line
// and forge the next one.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QByteArray formatLine(const QString &text, int level)
{
    const char *tag = level == LogError ? "ERROR" : "INFO ";
    const QString stamp
        = Clock::current().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return (stamp + QLatin1Char(' ') + QLatin1String(tag) + QLatin1Char(' ') + escaped(text)
        + QLatin1Char('\n'))
        .toUtf8();
}

// A bare, safe file name, else the default log (a caller's bad name must not lose the line).
QString logFileName(const QString &fileName)
{
    if (fileName.isEmpty() || !isSafePathPart(fileName))
        return QString::fromLatin1(kDefaultLogName);
    return fileName;
}

// Called with the mutex held.
bool writeLine(LogState &s, const QString &fileName, const QByteArray &line)
{
    auto it = s.files.find(fileName);
    if (it == s.files.end()) {
        auto file = std::make_unique<QFile>(s.folder + QLatin1Char('/') + fileName);
        // Logs name taxpayers and logins: a new log is its owner's alone.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly)) {
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
                return false;
        } else {
            file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        it = s.files.emplace(fileName, std::move(file)).first;
    }
    QFile &file = *it->second;
    // One write per line on an O_APPEND descriptor: the line lands whole even if another
    // process appends to the same file.
    return file.write(line) == line.size() && file.flush();
}

int writeWholeFile(const QByteArray &content, const QString &path)
{
    try {
        saveFileAtomically(path, content);
        return 0;
    } catch (const OrvaError &) {
        return 1;
    }
}

} // namespace

QString StartLogging(const QString &homeFolder)
{
    static const QString failure = QStringLiteral(" Ошибка загрузки logs.dll ");
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    s.files.clear();
    s.started = false;

    const QString folder = QDir(homeFolder).absoluteFilePath(QStringLiteral("Log"));
    if (homeFolder.isEmpty() || !QDir().mkpath(folder))
        return failure;
    s.folder = QDir::cleanPath(folder);

    const QString defaultName = QString::fromLatin1(kDefaultLogName);
    if (!writeLine(s, defaultName,
            formatLine(QStringLiteral("Загружена билиотека работы с логами версии ")
                    + QStringLiteral(ORVA_VERSION),
                LogInfo)))
        return failure;
    s.started = true;

    for (const PendingLine &p : s.pending)
        writeLine(s, p.fileName, p.line);
    if (s.droppedLines > 0) {
        writeLine(s, defaultName,
            formatLine(
                QStringLiteral("[Log] До запуска журнала потеряно строк: %1").arg(s.droppedLines),
                LogError));
    }
    s.pending.clear();
    s.droppedLines = 0;
    return {};
}

void StopLogging()
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    s.files.clear();
    s.started = false;
    s.folder.clear();
}

bool isLoggingStarted()
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    return s.started;
}

QString logFolder()
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    return s.started ? s.folder : QString();
}

int AddLogMessage(const QString &text, const QString &fileName, int level)
{
    if (level == LogWholeFile)
        return writeWholeFile(text.toUtf8(), fileName);

    const QString name = logFileName(fileName);
    QByteArray line = formatLine(text, level);
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.started) {
        if (s.pending.size() < kMaxPendingLines)
            s.pending.push_back({ name, std::move(line) });
        else
            ++s.droppedLines;
        return 0;
    }
    return writeLine(s, name, line) ? 0 : 1;
}

int AddLogFile(const QByteArray &content, const QString &path)
{
    return writeWholeFile(content, path);
}

QString MessageCopyPath(const QString &body, bool incoming, bool pathOnly)
{
    const QString folder = logFolder();
    if (folder.isEmpty())
        return {};
    const QString day
        = folder + QLatin1Char('/') + Clock::current().today().toString(QStringLiteral("yyyyMMdd"));
    const QString in = day + QStringLiteral("/In");
    const QString out = day + QStringLiteral("/Out");
    if (!QDir().mkpath(in) || !QDir().mkpath(out))
        return {};
    const QString path
        = (incoming ? in : out) + QLatin1Char('/') + newGuidText() + QStringLiteral(".xml");
    if (pathOnly)
        return path;
    return AddLogMessage(body, path, LogWholeFile) == 0 ? path : QString();
}

} // namespace orva
