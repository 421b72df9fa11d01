#include "temphome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace orva::test {

TempHome::TempHome(bool empty)
{
    m_valid = m_dir.isValid() && (empty || copyFolderTree(bundledHome(), m_dir.path()));
}

QString TempHome::bundledHome()
{
    const QByteArray overridden = qgetenv("ORVA_BUNDLED_HOME");
    return overridden.isEmpty() ? QStringLiteral(ORVA_BUNDLED_HOME) : QString::fromLocal8Bit(overridden);
}

bool copyFolderTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(entry.filePath());
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target))
                return false;
        } else if (entry.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(entry.filePath(), target)
                   || !QFile::setPermissions(target, entry.permissions() | QFile::WriteOwner)) {
            return false;
        }
    }
    return true;
}

} // namespace orva::test
