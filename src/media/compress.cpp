/*
 * Streams a whole file through zlib deflate at its best compression level into a new file, and
 * back through inflate under size and ratio caps. Both directions open the source through
 * openRegularFile, turning its FileError into a CompressError. They create the target truncated
 * and cover it with OutputGuard, which deletes it on any exception until keep() is called after
 * flush and close. A unique_ptr whose deleter is deflateEnd or inflateEnd frees the zlib state on
 * every exit. Compress and Decompress choose a GUID-named target in a folder and delegate.
 */
#include "media/compress.h"

#include "foundation/cappedread.h"
#include "foundation/guid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <memory>
#include <vector>

namespace orva {

namespace {

constexpr qint64 kOutChunk = 256 * 1024;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Removes the output unless told it is complete.
class OutputGuard
{
public:
    explicit OutputGuard(QFile &file)
        : m_file(file)
    {
    }
    ~OutputGuard()
    {
        // Runs during unwinding after any throw past the guard. The file is closed first so that
        // it can be removed.
        if (!m_kept) {
            m_file.close();
            m_file.remove();
        }
    }
    void keep() { m_kept = true; }

private:
    QFile &m_file;
    bool m_kept = false;
};

void openOutput(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw CompressError(QStringLiteral("Не удалось создать файл %1: %2").arg(native(file.fileName()), file.errorString()));
}

void writeAll(QFile &file, const char *data, qint64 size)
{
    // A short write counts as a failure, just like -1.
    if (file.write(data, size) != size)
        throw CompressError(QStringLiteral("Не удалось записать файл %1: %2").arg(native(file.fileName()), file.errorString()));
}

QByteArray readSlice(QFile &file)
{
    QByteArray slice = file.read(TCompress::kSliceBytes);
    // An empty slice with no error is the end of the file and is returned for the caller to
    // detect.
    if (slice.isEmpty() && file.error() != QFileDevice::NoError)
        throw CompressError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(file.fileName()), file.errorString()));
    return slice;
}

void finish(QFile &file)
{
    // Flushing before close makes buffered write errors throw here, rather than being lost in
    // close.
    if (!file.flush())
        throw CompressError(QStringLiteral("Не удалось записать файл %1: %2").arg(native(file.fileName()), file.errorString()));
    file.close();
}

} // namespace

QString newGuidFileIn(const QString &folder, const QString &like)
{
    // Only the last suffix is kept: for "scan.tar.gz" the name becomes the GUID text plus ".gz". A
    // suffix-less `like` gives a bare GUID name.
    const QString suffix = QFileInfo(like).suffix();
    const QString name = newGuidText() + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return QDir(folder).filePath(name);
}

void TCompress::deflateFile(const QString &source, const QString &target)
{
    QFile in;
    try {
        openRegularFile(in, source);
    } catch (const FileError &error) {
        throw CompressError(error.message());
    }
    QFile out(target);
    openOutput(out);
    // The guard is built only after the open succeeded, so a failed open never removes a file.
    OutputGuard guard(out);

    z_stream stream {};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        throw CompressError(QStringLiteral("Не удалось начать сжатие файла %1").arg(native(source)));
    std::unique_ptr<z_stream, int (*)(z_stream *)> end(&stream, deflateEnd);
    std::vector<char> buffer(kOutChunk);
    bool last = false;
    while (!last) {
        QByteArray slice = readSlice(in);
        // An empty source reads one empty slice and goes straight to Z_FINISH, giving a stream
        // with no data.
        last = in.atEnd() || slice.isEmpty();
        stream.next_in = reinterpret_cast<Bytef *>(slice.data());
        stream.avail_in = uInt(slice.size());
        int status = Z_OK;
        // After a Z_NO_FLUSH call, the loop stops once the output buffer is not full, meaning the
        // whole slice was consumed and the slice may be dropped. On the last slice it keeps going
        // until deflate reports Z_STREAM_END.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR)
                throw CompressError(QStringLiteral("Ошибка сжатия файла %1").arg(native(source)));
            // Writes only the bytes produced by this call, which may be none.
            writeAll(out, buffer.data(), qint64(buffer.size()) - stream.avail_out);
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    finish(out);
    guard.keep();
}

void TCompress::inflateFile(const QString &source, const QString &target, const InflateLimits &limits)
{
    QFile in;
    try {
        openRegularFile(in, source);
    } catch (const FileError &error) {
        throw CompressError(error.message());
    }
    QFile out(target);
    openOutput(out);
    OutputGuard guard(out);

    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        throw CompressError(QStringLiteral("Не удалось начать распаковку файла %1").arg(native(source)));
    std::unique_ptr<z_stream, int (*)(z_stream *)> end(&stream, inflateEnd);
    const auto refuse = [&source](const QString &why) {
        return CompressError(QStringLiteral("Сжатые данные %1 не приняты: %2").arg(native(source), why));
    };
    std::vector<char> buffer(kOutChunk);
    bool ended = false;
    while (!ended) {
        QByteArray slice = readSlice(in);
        // Running out of input before Z_STREAM_END, including an empty source, is a truncated
        // stream.
        if (slice.isEmpty())
            throw refuse(QStringLiteral("поток обрывается до конца"));
        stream.next_in = reinterpret_cast<Bytef *>(slice.data());
        stream.avail_in = uInt(slice.size());
        while (stream.avail_in > 0 || !ended) {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR is not fatal here; it only means inflate needs more input, and is
            // handled below.
            if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR)
                throw refuse(stream.msg ? QString::fromLatin1(stream.msg) : QStringLiteral("ошибка данных"));
            const qint64 produced = qint64(buffer.size()) - stream.avail_out;
            const qint64 total = qint64(stream.total_out);
            // Both caps test the cumulative totals before the chunk is written, so nothing beyond
            // them reaches the target. Example with the defaults: 5 MiB out of 20 KiB in exceeds
            // the 4 MiB floor and 20 KiB × 200 = 4000 KiB, so it is refused.
            if (total > limits.maxOutputBytes)
                throw refuse(QStringLiteral("больше %1 байт после распаковки").arg(limits.maxOutputBytes));
            if (total > limits.ratioFloorBytes && total > qint64(stream.total_in) * limits.maxRatio)
                throw refuse(QStringLiteral("сжаты более чем в %1 раз").arg(limits.maxRatio));
            writeAll(out, buffer.data(), produced);
            if (status == Z_STREAM_END) {
                ended = true;
                break;
            }
            // No progress is possible on Z_BUF_ERROR, and with an empty input and no output the
            // slice is used up; either way the next slice is read.
            if (status == Z_BUF_ERROR || (produced == 0 && stream.avail_in == 0))
                break; // needs more input
        }
        // Bytes left in this slice or in the file after the stream's end are refused.
        if (ended && (stream.avail_in > 0 || !in.atEnd()))
            throw refuse(QStringLiteral("лишние данные после конца потока"));
    }
    finish(out);
    guard.keep();
}

QString TCompress::Compress(const QString &source, const QString &folder)
{
    // The target takes the source's extension, not a compression suffix.
    const QString target = newGuidFileIn(folder, source);
    deflateFile(source, target);
    return target;
}

QString TCompress::Decompress(const QString &compressed, const QString &folder, const InflateLimits &limits)
{
    const QString target = newGuidFileIn(folder, compressed);
    inflateFile(compressed, target, limits);
    return target;
}

} // namespace orva
