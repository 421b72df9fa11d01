/*
 * Serves a file through QIODevice with each 0x06 turned into an apostrophe and each 0x07 into a
 * double quote, and can rewrite such a file on disk. open reads the whole file once and repairs it
 * into m_data; readData then copies from m_data at the current position, writes are refused and
 * close drops the buffer. RepairFile checks the repaired bytes before it writes a backup and then
 * the file.
 */
#include "foundation/xml/replacestream.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/saxreader.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace orva {

TReplaceStream::TReplaceStream(const QString &fileName, QObject *parent)
    : QIODevice(parent)
    , m_fileName(fileName)
{
}

bool TReplaceStream::open(OpenMode mode)
{
    // ReadWrite includes WriteOnly, so every mode that asks to write is refused before the file is
    // opened.
    if (mode & WriteOnly) {
        setErrorString(QStringLiteral("Файл \"%1\" открывается только для чтения").arg(m_fileName));
        return false;
    }
    QFile file;
    try {
        openRegularFile(file, m_fileName);
    } catch (const FileError &error) {
        setErrorString(error.message());
        return false;
    }
    const QByteArray original = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setErrorString(file.errorString());
        return false;
    }
    bool replaced = false;
    m_data = Repair(original, &replaced);
    m_clean = !replaced;
    // Only ReadOnly and the caller's Text flag reach QIODevice, whatever other flags were asked
    // for.
    return QIODevice::open(ReadOnly | (mode & Text));
}

void TReplaceStream::close()
{
    QIODevice::close();
    m_data.clear();
}

qint64 TReplaceStream::readData(char *data, qint64 maxSize)
{
    // After a seek past the end, pos() can exceed the size, so the count is clamped at zero.
    const qint64 available = std::max<qint64>(0, m_data.size() - pos());
    const qint64 count = std::min(maxSize, available);
    if (count > 0)
        std::memcpy(data, m_data.constData() + pos(), size_t(count));
    return count;
}

qint64 TReplaceStream::writeData(const char *, qint64)
{
    return -1;
}

QByteArray TReplaceStream::Repair(const QByteArray &bytes, bool *replaced)
{
    // Most files hold neither byte: two fast scans find that, and the bytes are then shared,
    // not copied.
    const char *begin = bytes.constData();
    const size_t size = size_t(bytes.size());
    // Example: for the bytes a, 0x07, b, 0x06 the first 0x06 is at 3, the 0x07 scan covers bytes 0
    // to 2 and finds one at 1, so replacing starts at 1.
    const char *first = static_cast<const char *>(size ? std::memchr(begin, '\x06', size) : nullptr);
    const size_t scan = first ? size_t(first - begin) : size;
    if (const void *quote = scan ? std::memchr(begin, '\x07', scan) : nullptr)
        first = static_cast<const char *>(quote);
    if (replaced)
        *replaced = first != nullptr;
    if (!first)
        return bytes;
    // The copy is made only here, when some byte needs replacing, and the loop starts at the first
    // such byte because nothing before it changes.
    QByteArray out = bytes;
    char *data = out.data();
    for (size_t at = size_t(first - begin); at < size; ++at) {
        if (data[at] == '\x06')
            data[at] = '\'';
        else if (data[at] == '\x07')
            data[at] = '"';
    }
    return out;
}

bool TReplaceStream::RepairFile(
    const QString &path, const std::function<void(const QByteArray &)> &check)
{
    QFile file;
    openRegularFile(file, path);
    const QByteArray original = file.readAll();
    file.close();
    bool replaced = false;
    const QByteArray repaired = Repair(original, &replaced);
    if (!replaced)
        return false;

    if (check) {
        check(repaired);
    } else {
        TSAXMSXmlReader reader;
        reader.parse(repaired, path);
    }

    QString backup = path + QStringLiteral(".bak");
    // With a.xml.bak and a.xml.1.bak already present, the backup becomes a.xml.2.bak.
    for (int n = 1; QFileInfo::exists(backup); ++n)
        backup = path + QLatin1Char('.') + QString::number(n) + QStringLiteral(".bak");
    // The backup is saved before the file, so if the second save fails the original bytes already
    // stand beside it.
    saveFileAtomically(backup, original);
    saveFileAtomically(path, repaired);
    return true;
}

} // namespace orva
