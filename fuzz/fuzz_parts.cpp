// Fuzz target for part files from removable media: any bytes, cut into a few files of one
// folder, are scanned and every set found is assembled. Nothing crashes, every output stays
// within the inflate limit, and nothing but the produced files is left in Temp.

#include "media/partfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    const QString temp = dir.filePath(QStringLiteral("Temp"));
    QDir(media).removeRecursively();
    QDir(temp).removeRecursively();
    QDir().mkpath(media);
    QDir().mkpath(temp);

    // The first byte says how many files the rest is cut into.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int files = bytes.isEmpty() ? 1 : 1 + quint8(bytes.at(0)) % 6;
    const QByteArray rest = bytes.mid(1);
    const qsizetype slice = rest.size() / files + 1;
    for (int i = 0; i < files; ++i) {
        QFile file(media + QStringLiteral("/decl.ovz.part%1").arg(i + 1));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(rest.mid(i * slice, slice));
    }

    TDevideFileManager manager(kOwnPartSignature, temp);
    manager.limits.maxOutputBytes = 1 << 20;
    manager.limits.ratioFloorBytes = 64 * 1024;
    const AssembleOutcome outcome = manager.Assemble(media);
    for (const QString &file : outcome.files) {
        if (QFileInfo(file).size() > manager.limits.maxOutputBytes || !file.startsWith(temp))
            std::abort();
    }
    if (QDir(temp).entryList(QDir::Files).size() != outcome.files.size())
        std::abort();
    return 0;
}
