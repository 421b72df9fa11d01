/*
 * Tests the ini file that stands in for registry keys in a home's registry.ini. Key paths are
 * normalized before use, reads ignore case, and "@" holds a key's default value. Writes go
 * straight to the file on disk. GetServerName_v2 reads a named value through the same file and
 * returns 0 when found, 1 when the file, key or value is missing, and 2 when the value is blank.
 * The last test checks that a freshly made test home names its server and the version 3 delivery
 * client.
 */
#include "foundation/commonname.h"
#include "platform/registryini.h"
#include "platform/servername.h"

#include "foundation/atomicsave.h"

#include "temphome.h"
#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;

class TestRegistryIni : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyPaths_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        // Normalization drops a leading separator and a root key name in long or short form. It
        // also turns "/" into "\", collapses doubled separators and drops a trailing one.
        QTest::newRow("plain") << "SOFTWARE\\ORVA\\Delivery"
                               << "SOFTWARE\\ORVA\\Delivery";
        QTest::newRow("leading separator") << "\\CLSID\\{A}\\LocalServer32"
                                           << "CLSID\\{A}\\LocalServer32";
        QTest::newRow("root key") << "HKEY_LOCAL_MACHINE\\SOFTWARE\\X"
                                  << "SOFTWARE\\X";
        QTest::newRow("short root key") << "hkcr\\CLSID\\{A}"
                                        << "CLSID\\{A}";
        QTest::newRow("slashes and doubles") << "SOFTWARE//X\\\\Y\\"
                                             << "SOFTWARE\\X\\Y";
    }

    void keyPaths()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QCOMPARE(RegistryIni::normalizedKeyPath(given), stored);
    }

    void readsValues()
    {
        QTemporaryDir home;
        saveFileAtomically(home.filePath("registry.ini"),
            "[CLSID\\{43E45C95-7A6D-4A73-B676-CA472E4558B3}\\LocalServer32]\n"
            "@=/usr/bin/orva-kortd\n"
            "[SOFTWARE\\Borland\\Database Engine]\n"
            "DLLPath=/opt/x\n"
            "[SOFTWARE\\Empty]\n");
        // Reads use any letter case and any root-key prefix. With no value name, the default value
        // "@" is read.
        const RegistryIni registry(home.path());
        QCOMPARE(
            registry.readValue("\\clsid\\{43e45c95-7a6d-4a73-b676-ca472e4558b3}\\localserver32"),
            std::optional<QString>("/usr/bin/orva-kortd"));
        QCOMPARE(registry.readValue("HKLM\\software\\borland\\database engine", "dllpath"),
            std::optional<QString>("/opt/x"));
        // This key exists but has only a named value and no default, so the read is empty.
        QVERIFY(!registry.readValue("SOFTWARE\\Borland\\Database Engine"));
        QVERIFY(!registry.readValue("SOFTWARE\\Missing", "x"));
        // A section with no entries still counts as an existing key.
        QVERIFY(registry.keyExists("software\\empty"));
        QVERIFY(!registry.keyExists("software\\missing"));
    }

    void writesValues()
    {
        QTemporaryDir home;
        RegistryIni registry(home.path());
        // An empty value name writes the default "@". The HKCR prefix is dropped from the section
        // name.
        registry.writeValue("HKCR\\CLSID\\{A}\\LocalServer32", {}, "/bin/x");
        // A new object reads the file again, showing the value was saved and not only kept in
        // memory.
        QCOMPARE(RegistryIni(home.path()).readValue("CLSID\\{A}\\LocalServer32"),
            std::optional<QString>("/bin/x"));
        QFile file(home.filePath("registry.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The exact bytes: a section header with the normalized path, one "@=" line, and a final
        // newline.
        QCOMPARE(file.readAll(), QByteArray("[CLSID\\{A}\\LocalServer32]\n@=/bin/x\n"));
    }

    void serverName_data()
    {
        QTest::addColumn<QByteArray>("content"); // of registry.ini; "<none>" for no file
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("name");
        // Spaces around the name and the value are trimmed, so "ServerName = srv " yields "srv".
        QTest::newRow("named") << QByteArray("[SOFTWARE\\ORVA\\Delivery]\nServerName = srv \n") << 0
                               << "srv";
        QTest::newRow("other case")
            << QByteArray("[software\\orva\\delivery]\nservername=srv\n") << 0 << "srv";
        // When the result is not 0, the name stays empty.
        QTest::newRow("no file") << QByteArray("<none>") << 1 << "";
        QTest::newRow("no key") << QByteArray("[SOFTWARE\\Other]\nServerName=srv\n") << 1 << "";
        QTest::newRow("no value") << QByteArray("[SOFTWARE\\ORVA\\Delivery]\nX=1\n") << 1 << "";
        // A value that is empty after trimming gives 2, not 1.
        QTest::newRow("blank value")
            << QByteArray("[SOFTWARE\\ORVA\\Delivery]\nServerName= \n") << 2 << "";
    }

    void serverName()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QString, name);
        QTemporaryDir home;
        if (content != "<none>")
            saveFileAtomically(home.filePath("registry.ini"), content);
        QString serverName;
        QCOMPARE(GetServerName_v2(home.path(), 3, serverName), result);
        QCOMPARE(serverName, name);
    }

    void demoHomeNamesTheServer()
    {
        const test::TempHome home;
        QVERIFY(home.isValid());
        QString serverName;
        QCOMPARE(GetServerName_v2(home.path(), 3, serverName), 0);
        // The authority's report server: its common name is one the dispatcher shows as the
        // tax authority's own name.
        QCOMPARE(serverName, QString("C=KZ;O=FISKO3;CN=REPORT"));
        // CommonNameOf keeps the CN part: "C=KZ;O=FISKO3;CN=REPORT" gives "REPORT".
        QCOMPARE(CommonNameOf(serverName), QString("REPORT"));
        // The version 3 delivery client, named beside the program.
        const RegistryIni registry(home.path());
        // The long root key name is accepted. The stored value is a bare program name, not a path.
        QCOMPARE(registry.readValue(
                     QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\{43E45C95-7A6D-4A73-B676-CA472E4558B3}"
                                    "\\LocalServer32")),
            std::optional<QString>(QStringLiteral("orva-kortd")));
    }
};

ORVA_REGISTER_TEST(TestRegistryIni)
#include "tst_registryini.moc"
