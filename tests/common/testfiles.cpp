/*
 * Reads whole files, giving a placeholder when a file cannot be opened, and writes them through
 * the atomic save after creating their folders.
 */
#include "testfiles.h"

#include "foundation/atomicsave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orva::test {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    // The atomic save needs the folder to exist already.
    QDir().mkpath(QFileInfo(path).absolutePath());
    saveFileAtomically(path, content);
}

} // namespace orva::test
