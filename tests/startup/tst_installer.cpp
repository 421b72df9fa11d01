/*
 * Tests the installer's start-up housekeeping. First, it copies the outgoing-documents registry
 * into Backup, keeping a limited number of dated copies. Second, it purges store caches once when
 * ClearStore.ini asks for it. Third, it works out the delivery client version from registered
 * classes, executables on disk and the stored setting. Each test builds its own QTemporaryDir home
 * and calls TInstaler's static functions directly, with RegistryIni as the registry and TINI
 * holding the stored version.
 */
#include "startup/installer.h"

#include "foundation/inifile.h"
#include "foundation/settings/ini.h"
#include "foundation/textnum.h"
#include "platform/registryini.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

// Returns sorted paths relative to folder, so a whole tree compares with a literal list whatever
// order the walk visits files in.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestInstaler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupKeepsTheNewestCopies()
    {
        QTemporaryDir home;
        writeFile(home.filePath("Repository/OutDocs.xml"), "<docs>1</docs>");
        // Fills Backup with exactly kBackupsKept dated copies from 20230101120000 onwards, so one
        // more copy goes over the limit.
        for (int i = 0; i < TInstaler::kBackupsKept; ++i)
            writeFile(home.filePath(QStringLiteral("Backup/202301%1_OutDocs.xml")
                                        .arg(QString::number(i + 1).rightJustified(2, '0')
                                            + QStringLiteral("120000"))),
                "old");
        // A file without the backup name pattern must be neither counted nor deleted.
        writeFile(home.filePath("Backup/notes.txt"), "not a backup");
        // A fixed clock makes the new copy's name known in advance: 2024-03-05 07:08:09 gives
        // 20240305070809.
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
        ScopedClock scoped(clock);

        TInstaler::BackupOutDocs(home.path());

        const QDir backup(home.filePath("Backup"));
        const QStringList names = backup.entryList(QDir::Files, QDir::Name);
        // kBackupsKept copies plus notes.txt: the new copy was added and exactly one old copy
        // removed.
        QCOMPARE(names.size(), TInstaler::kBackupsKept + 1);
        QVERIFY(!names.contains("20230101120000_OutDocs.xml")); // the oldest went
        QVERIFY(names.contains("20230102120000_OutDocs.xml"));
        QVERIFY(names.contains("notes.txt"));
        QFile copy(backup.filePath("20240305070809_OutDocs.xml")); // minutes, not months
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("<docs>1</docs>"));
    }

    // Backup/ is there for later copies even when there is no registry to copy yet.
    void backupFolderIsMadeWithoutRegistry()
    {
        QTemporaryDir home;
        QDir(home.path()).mkdir("Repository");
        // No OutDocs.xml exists, yet the call still leaves an empty Backup folder.
        TInstaler::BackupOutDocs(home.path());
        QVERIFY(QFileInfo(home.filePath("Backup")).isDir());
        QCOMPARE(QDir(home.filePath("Backup")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList());
    }

    // A registry that opens but cannot be read whole leaves no backup behind that would pass
    // for a copy of it.
    void backupOfUnreadableRegistryIsNotMade()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir("Repository"));
        // A link to /proc/self/mem gives a file that opens but whose reading from the start fails.
        QVERIFY(QFile::link("/proc/self/mem", home.filePath("Repository/OutDocs.xml")));
        TInstaler::BackupOutDocs(home.path());
        QCOMPARE(QDir(home.filePath("Backup")).entryList(QDir::Files), QStringList());
    }

    void purge_data()
    {
        QTest::addColumn<QByteArray>("clearStore"); // empty: no ClearStore.ini
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("changedAfter");
        // Changed=1 or a missing Changed purges the three store files, and every row that has the
        // file ends with Changed=0. Without the file, nothing is purged and Changed reads back
        // empty.
        QTest::newRow("Changed=1") << QByteArray("[ClearStore]\nChanged=1\n") << 3 << "0";
        QTest::newRow("Changed missing counts as 1") << QByteArray("[clearstore]\n") << 3 << "0";
        QTest::newRow("Changed=0") << QByteArray("[ClearStore]\nChanged=0\n") << 0 << "0";
        QTest::newRow("Changed=2 is reset") << QByteArray("[ClearStore]\nChanged=2\n") << 0 << "0";
        QTest::newRow("no ClearStore.ini") << QByteArray() << 0 << "";
    }

    void purge()
    {
        QFETCH(QByteArray, clearStore);
        QFETCH(int, deleted);
        QFETCH(QString, changedAfter);
        QTemporaryDir home;
        const QString repository = home.filePath("Repository");
        // The first three entries are the purged ones; kept = mid(3) below depends on this order.
        const QStringList files = {
            "Repository/d101.06/5/x/Store/a", // purged
            "Repository/d101.06/5/store/inner/store/b", // purged with its parent store
            "Repository/d200.00/1/STORE/c", // purged
            "Repository/d101.06/5/stored/keep", // not named store
            "Repository/other/store/keep", // not below a "d" folder
            "Repository/D300/store/keep", // "D" is not "d"
            "outside/store/keep", // reached only through links
            "outside/x/keep",
        };
        for (const QString &file : files)
            writeFile(home.filePath(file), "x");
        // Three links reach outside from inside Repository, one of them a link named store inside
        // a d folder; nothing reached through them may be deleted, and the store link itself must
        // stay.
        QVERIFY(QFile::link(home.filePath("outside"), home.filePath("Repository/d101.06/link")));
        QVERIFY(QFile::link(home.filePath("outside/x"), home.filePath("Repository/d101.06/store")));
        QVERIFY(QFile::link(home.filePath("outside"), home.filePath("Repository/dlink")));
        if (!clearStore.isEmpty())
            writeFile(repository + "/ClearStore.ini", clearStore);

        // The return value is the number of files deleted.
        QCOMPARE(TInstaler::PurgeStoreCache(repository), deleted);
        QStringList kept = files;
        if (deleted > 0)
            kept = kept.mid(3);
        // The tree reached only through links is left whole.
        QCOMPARE(filesBelow(home.filePath("outside")), (QStringList { "store/keep", "x/keep" }));
        for (const QString &file : kept)
            QVERIFY2(QFileInfo::exists(home.filePath(file)), qPrintable(file));
        // The first file shows whether the purge ran at all.
        QCOMPARE(QFileInfo::exists(home.filePath(files.first())), deleted == 0);
        // The link named store is itself kept, not removed as a store folder.
        QVERIFY(QFileInfo(home.filePath("Repository/d101.06/store")).isSymLink());
        const IniFile settings(repository + "/ClearStore.ini");
        QCOMPARE(settings.readString("ClearStore", "Changed"), changedAfter);

        // The next start finds the purge done.
        writeFile(home.filePath("Repository/d101.06/5/x/Store/new"), "x");
        QCOMPARE(TInstaler::PurgeStoreCache(repository), 0);
        QVERIFY(QFileInfo::exists(home.filePath("Repository/d101.06/5/x/Store/new")));
    }

    void kortVersion_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("version");
        // Rows are bits 0, 2, 4 and 6, where 2 marks a found version 2 client and 4 a found
        // version 3 client, crossed with stored values 0, 2 and 3. For example, bits 6 with stored
        // 2 gives 2 and with stored 3 gives 3, while bits 4 turns a stored 2 into 3.
        const int expected[4][3] = {
            // stored 0, 2, 3
            { 0, 0, 0 }, // nothing installed
            { 0, 2, 2 }, // version 2 client only
            { 0, 3, 3 }, // version 3 client only
            { 0, 2, 3 }, // both: keep 3, anything else becomes 2
        };
        const int storedValues[3] = { 0, 2, 3 };
        for (int b = 0; b < 4; ++b) {
            for (int s = 0; s < 3; ++s) {
                QTest::addRow("bits %d stored %d", b * 2, storedValues[s])
                    << b * 2 << storedValues[s] << expected[b][s];
            }
        }
    }

    // The whole path: classes registered in registry.ini, executables present or not, the
    // version stored in client.ini. A stored 0 means no delivery system and is left alone
    // (start-up has already turned it into 3 by then).
    void kortVersion()
    {
        QFETCH(int, bits);
        QFETCH(int, stored);
        QFETCH(int, version);
        // kortVersionFor is checked only for stored 2 and 3; stored 0 goes only through the whole
        // path.
        if (stored != 0)
            QCOMPARE(TInstaler::kortVersionFor(bits, stored), version);

        QTemporaryDir home;
        RegistryIni registry(home.path());
        const char *classes[2] = { TInstaler::kDeliveryClientV2, TInstaler::kDeliveryClientV3 };
        for (int row = 0; row < 2; ++row) {
            const QString executable = home.filePath(QStringLiteral("client%1").arg(row));
            // Both classes are registered; only the executables of the bits found exist.
            registry.writeValue(QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\")
                    + QLatin1String(classes[row]) + QStringLiteral("\\LocalServer32"),
                QString(), executable);
            // Row 0 tests bit 2 and row 1 tests bit 4, so bits 6 creates both executables and bits
            // 0 creates none.
            if (bits & (2 << row))
                writeFile(executable, "#!/bin/sh\n");
        }
        // A class counts as found only when its registered executable exists.
        QCOMPARE(TInstaler::DetectDeliveryClients(registry), bits);

        TINI ini(home.path(), home.path());
        // A stored 0 must come out as 0 whatever was found, as the first column of the table
        // expects.
        ini.SetKortVersion(stored);
        TInstaler::ApplyDeliveryClients(ini, registry);
        QCOMPARE(ini.GetKortVersion(), version);
    }

    // A name without a folder is looked for beside the running program, wherever it was
    // installed or moved to.
    void relativeClientIsFoundBesideTheProgram()
    {
        QTemporaryDir home;
        RegistryIni registry(home.path());
        // The pid keeps the file name unique, since the file is written beside the test binary
        // rather than in a temporary folder.
        const QString name = QStringLiteral("orva-kortd-test-%1").arg(QCoreApplication::applicationPid());
        registry.writeValue(QStringLiteral("CLSID\\") + QLatin1String(TInstaler::kDeliveryClientV3)
                + QStringLiteral("\\LocalServer32"),
            QString(), name);
        // The bare name is registered but no file sits beside the program yet, so nothing is
        // found.
        QCOMPARE(TInstaler::DetectDeliveryClients(registry), 0);
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        writeFile(beside, "#!/bin/sh\n");
        const int found = TInstaler::DetectDeliveryClients(registry);
        // The file is removed before comparing, so a failed comparison does not leave it beside
        // the test binary.
        QFile::remove(beside);
        // 4 is the bit for the version 3 client, matching the registered class.
        QCOMPARE(found, 4);
    }

    void deliveryClientVersionText()
    {
        QTemporaryDir home;
        RegistryIni registry(home.path());
        const QString key = QStringLiteral("CLSID\\") + QLatin1String(TInstaler::kDeliveryClientV2)
            + QStringLiteral("\\LocalServer32");
        // Without a registered class, the version reads as 0.0.0.0.
        QCOMPARE(TInstaler::DeliveryClientVersion(registry), QStringLiteral("0.0.0.0"));
        registry.writeValue(key, QString(), home.filePath("kortd"));
        registry.writeValue(key, QStringLiteral("FileVersion"), QStringLiteral("2.5.1.7"));
        QCOMPARE(TInstaler::DeliveryClientVersion(registry), QStringLiteral("0.0.0.0")); // no file
        writeFile(home.filePath("kortd"), "x");
        // Once the executable exists, the stored FileVersion value is returned.
        QCOMPARE(TInstaler::DeliveryClientVersion(registry), QStringLiteral("2.5.1.7"));
    }
};

ORVA_REGISTER_TEST(TestInstaler)
#include "tst_installer.moc"
