// Fuzz target for the scripts of the form-version conversion: the input, split at its first
// NUL byte, becomes a history.xml and a versions.xml at the level its first byte chooses, and
// a fixed document of older revisions is converted along them. Nothing may crash or hang.

#include "fuzzconversion.h"

#include "foundation/orvaerror.h"
#include "legacy/convertfile.h"

#include <cstdint>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzz::ConversionRepository repository;
    static const QString input = [] {
        const QString path = repository.home.filePath(QStringLiteral("input.xml"));
        saveFileAtomically(path, fuzz::olderDocument());
        return path;
    }();
    if (size < 1)
        return 0;
    static const char *const levels[]
        = { "", "form_a/", "form_l/", "form_a/page_a/", "form_l/page_l/" };
    const QString level = QString::fromLatin1(levels[data[0] % 5]);
    const QByteArray scripts(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = scripts.indexOf('\0');
    const QByteArray history = split < 0 ? scripts : scripts.left(split);
    const QByteArray versions = split < 0 ? QByteArray() : scripts.mid(split + 1);
    // The other levels keep their fixed scripts; this one's are replaced for this input.
    const QString folder = QDir(repository.typeFolder).filePath(level);
    const QByteArray keptHistory = [&] {
        QFile file(folder + QStringLiteral("history.xml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    repository.write(level + QStringLiteral("history.xml"), history);
    repository.write(level + QStringLiteral("versions.xml"), versions);
    try {
        convertDocumentFile(
            *repository.store, input, repository.home.filePath(QStringLiteral("output.xml")));
    } catch (const OrvaError &) {
    }
    if (keptHistory.isEmpty())
        QFile::remove(folder + QStringLiteral("history.xml"));
    else
        repository.write(level + QStringLiteral("history.xml"), keptHistory);
    QFile::remove(folder + QStringLiteral("versions.xml"));
    return 0;
}
