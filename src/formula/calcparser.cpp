#include "formula/calcparser.h"

#include "formula/calcrunner.h"

namespace orva {

namespace {

// One text per list of lines: each line with its length in front, so no two lists meet.
QString cacheKey(const QStringList &lines)
{
    if (lines.size() == 1)
        return lines.front();
    QString key;
    for (const QString &line : lines) {
        key += QString::number(line.size());
        key += QLatin1Char(':');
        key += line;
    }
    return key;
}

} // namespace

QString TCalcParser::Run(const QStringList &lines)
{
    return execute(lines).value_or(QString());
}

std::optional<QString> TCalcParser::execute(const QStringList &lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    const std::shared_ptr<const CalcProgram> parsed = program(lines);
    return execute(*parsed);
}

std::optional<QString> TCalcParser::execute(const CalcProgram &program)
{
    CalcRunner runner(program, m_host);
    runner.execute();
    return runner.result();
}

std::shared_ptr<const CalcProgram> TCalcParser::program(const QStringList &lines)
{
    // A single line "n:..." could equal the key of several lines; mark the two kinds apart.
    const QString key
        = (lines.size() == 1 ? QStringLiteral("1") : QStringLiteral("n")) + cacheKey(lines);
    auto found = m_cache.constFind(key);
    if (found != m_cache.constEnd())
        return found.value();
    if (m_cache.size() >= kCacheSize)
        m_cache.clear();
    auto parsed = std::make_shared<const CalcProgram>(lines);
    m_cache.insert(key, parsed);
    return parsed;
}

} // namespace orva
