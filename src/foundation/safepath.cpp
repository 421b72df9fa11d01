/*
 * Checks names taken from data before they become path components, builds child paths from checked
 * parts, and finds existing entries whose names differ only in case. problemWith holds the single
 * rule set: checkedPathPart turns its answer into an UnsafePathError and isSafePathPart into a
 * bool. The path builders pass every part through checkedPathPart, so one unsafe part aborts the
 * whole path. safeChildPath also confirms that the cleaned result stays under the cleaned absolute
 * folder.
 */
#include "foundation/safepath.h"

#include <QDir>
#include <QFileInfo>

namespace orva {

namespace {

// Answers an empty text when the name is acceptable, else the first problem found. Control
// characters here are UTF-16 code units below 0x20 plus 0x7f.
QString problemWith(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("значение пустое");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("значение указывает на текущую или родительскую папку");
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("значение содержит разделитель пути");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("значение содержит управляющий символ");
    }
    return {};
}

// Renders each control character as \xNN with two lowercase hex digits (a tab becomes \x09), so
// the error message stays on one readable line.
QString printable(const QString &name)
{
    QString shown;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

QString checkedPathPart(const QString &name, const QString &what)
{
    const QString problem = problemWith(name);
    if (!problem.isEmpty()) {
        throw UnsafePathError(QStringLiteral("Недопустимое значение (%1) \"%2\": %3.")
                                  .arg(what, printable(name), problem));
    }
    return name;
}

bool isSafePathPart(const QString &name)
{
    return problemWith(name).isEmpty();
}

QString safeChildPath(const QString &folder, const QStringList &parts, const QString &what)
{
    // The root is made absolute and cleaned, so the prefix test below compares two paths in the
    // same form.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    QString path = root;
    for (const QString &part : parts)
        path += QLatin1Char('/') + checkedPathPart(part, what);
    path = QDir::cleanPath(path);
    // Comparing against root plus "/" keeps a sibling such as /data/rootX from passing as inside
    // /data/root. A result equal to root itself is accepted.
    if (!path.startsWith(root + QLatin1Char('/')) && path != root) {
        throw UnsafePathError(QStringLiteral(
            "Недопустимое значение (%1) \"%2\": путь выходит за пределы папки \"%3\".")
                                  .arg(what, printable(parts.join(QLatin1Char('/'))), root));
    }
    return path;
}

QString resolveCaseInsensitive(const QString &folder, const QString &name)
{
    checkedPathPart(name, QStringLiteral("имя файла"));
    const QString exact = folder + QLatin1Char('/') + name;
    // An exact match wins, so when both "spr" and "Spr" exist the spelling asked for is used. When
    // nothing matches, the unchanged path is returned for the caller to create or report.
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + entry;
    }
    return exact;
}

QString resolveCaseInsensitivePath(const QString &folder, const QString &relativePath)
{
    QString path = folder;
    // Empty segments from doubled or trailing slashes are skipped. Each remaining segment is
    // checked and then resolved inside the folder found for the segment before it.
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        path = resolveCaseInsensitive(path, part);
    return path;
}

} // namespace orva
