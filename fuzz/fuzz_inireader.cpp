// Fuzz target for settings files: any bytes (invalid UTF-8, UTF-16, stray line breaks) read
// without failing, and what reads survives a save: after a write elsewhere in the file, and
// after writing a value back unchanged, a fresh reader sees the same sections, keys and values.
// The settings object, which writes its defaults at construction, runs over the same bytes.

#include "foundation/inifile.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <tuple>

using namespace orva;

namespace {

const QString kProbe = QStringLiteral("fuzz probe section");

struct Folder
{
    // Every save syncs the file; on tmpfs that costs next to nothing.
    QTemporaryDir dir { QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/orva-fuzz-XXXXXX")
                                                  : QDir::tempPath() + "/orva-fuzz-XXXXXX" };
    QString file = dir.path() + QStringLiteral("/client.ini");

    Folder()
    {
        if (!dir.isValid() || !StartLogging(dir.path()).isEmpty())
            std::abort();
    }
    void put(const QByteArray &bytes) const
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(bytes) != bytes.size())
            std::abort();
    }
};

using Entry = std::tuple<QString, QString, QString>;

// What readers see, the probe section left out; integer reads run over every value too.
QList<Entry> snapshot(const IniFile &ini)
{
    QList<Entry> entries;
    for (const QString &section : ini.sections()) {
        if (section.compare(kProbe, Qt::CaseInsensitive) == 0)
            continue;
        entries.append({ section, {}, {} });
        for (const QString &key : ini.keys(section)) {
            entries.append({ section, key, ini.readString(section, key) });
            ini.readInteger(section, key, 7);
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Folder folder;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    folder.put(input);

    QList<Entry> before;
    {
        IniFile ini(folder.file);
        if (ini.hasReadError())
            std::abort();
        before = snapshot(ini);
        ini.writeString(kProbe, QStringLiteral("k"), QStringLiteral(" v "));
        // A value written back as it reads must read the same: quotes and blanks survive.
        for (const Entry &entry : std::as_const(before)) {
            const auto &[section, key, value] = entry;
            if (key.isEmpty())
                continue;
            try {
                ini.writeString(section, key, value);
            } catch (const IniNameError &) {
                continue; // a name read from the file that a write may not create
            }
            break;
        }
    }
    const IniFile again(folder.file);
    if (snapshot(again) != before)
        std::abort();
    if (again.readString(kProbe, QStringLiteral("k")) != QStringLiteral(" v "))
        std::abort();

    folder.put(input);
    TINI settings(folder.dir.path(), folder.dir.path());
    settings.GetKortVersion();
    settings.GetServiceIP();
    settings.GetKortCheckTimeOut();
    settings.GetExportDir();
    return 0;
}
