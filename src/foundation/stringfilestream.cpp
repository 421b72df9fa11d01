/*
 * Keeps a growing byte buffer in memory and mirrors each written chunk to a new owner-only file
 * named by a GUID. The mirror file is removed on destruction unless m_keep is set. The initial
 * data lives only in memory; the mirror receives just what Write adds. SaveToFile writes the whole
 * buffer atomically to another path, and LoadFromFile appends a file's content to the buffer
 * alone.
 */
#include "foundation/stringfilestream.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/orvaerror.h"

#include <QFileInfo>

namespace orva {

TStringFileStream::TStringFileStream(
    const QByteArray &initialData, const QString &folder, const QString &fallbackFolder)
    : m_data(initialData)
{
    // A `folder` that is empty or not a folder falls back to `fallbackFolder`. NewOnly makes open
    // fail rather than reuse an existing file.
    const QString target = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallbackFolder;
    m_mirror.setFileName(target + QLatin1Char('/') + newGuidText() + QLatin1String(".txt"));
    if (!m_mirror.open(QIODevice::WriteOnly | QIODevice::NewOnly,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw FileError(QStringLiteral("Не удалось создать файл \"%1\": %2")
                            .arg(m_mirror.fileName(), m_mirror.errorString()));
    }
}

TStringFileStream::~TStringFileStream()
{
    m_mirror.close();
    if (!m_keep)
        m_mirror.remove();
}

void TStringFileStream::Write(const QByteArray &data)
{
    m_data += data;
    // The buffer and count change before the mirror write, so after a thrown FileError the buffer
    // already holds the chunk.
    ++m_writeCount;
    if (m_mirror.write(data) != data.size() || !m_mirror.flush()) {
        throw FileError(QStringLiteral("Не удалось записать в файл \"%1\": %2")
                            .arg(m_mirror.fileName(), m_mirror.errorString()));
    }
}

void TStringFileStream::SaveToFile(const QString &path) const
{
    saveFileAtomically(path, m_data);
}

void TStringFileStream::LoadFromFile(const QString &path)
{
    QFile file;
    openRegularFile(file, path);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        // Nothing is appended: half a message body must not pass for the whole.
        throw FileError(
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()));
    }
    // Loaded content goes into the buffer only, never into the mirror.
    m_data += content;
}

} // namespace orva
