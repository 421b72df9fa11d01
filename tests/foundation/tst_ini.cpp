/*
 * Checks TINI, the settings object that keeps one INI file in the repository folder. It covers
 * what construction repairs or fills in, which getters answer defaults and write them back on
 * first read, and how a login becomes a section name. It also covers how an older Windows-1251
 * file is read and rewritten as UTF-8, and how a failed construction is reported once logging
 * starts. Each test checks the file on disk through a separate IniFile, which sees TINI's writes
 * as they happen.
 */
#include "foundation/settings/ini.h"

#include "foundation/logging/logging.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

class TestIni : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("exportDir"); // "*" stands for the program folder
        // With no file, construction still writes filtr/state as 0, a KORT version of 3 and an
        // export folder of the program folder plus /ree/.
        QTest::newRow("no file") << QByteArray() << "0" << 3 << "*/ree/";
        // A state that does not read as an integer is replaced by 0. Section and key names match
        // in any case, as the FILTR and State row shows.
        QTest::newRow("filter state abc")
            << QByteArray("[filtr]\nstate=abc\n") << "0" << 3 << "*/ree/";
        QTest::newRow("filter state kept")
            << QByteArray("[FILTR]\nState=-2\n") << "-2" << 3 << "*/ree/";
        // -2 and $1 are kept exactly as written rather than rewritten in decimal.
        QTest::newRow("filter state in hexadecimal kept")
            << QByteArray("[filtr]\nstate=$1\n") << "$1" << 3 << "*/ree/";
        // A version of 0 is raised to 3; a version of 2 is left alone.
        QTest::newRow("version 0 becomes 3")
            << QByteArray("[KORT]\nVersion=0\n") << "0" << 3 << "*/ree/";
        QTest::newRow("version 2 kept")
            << QByteArray("[kort]\nversion=2\n") << "0" << 2 << "*/ree/";
        QTest::newRow("export folder kept")
            << QByteArray("[ExportReestr]\nSaveDir=/srv/ree/\n") << "0" << 3 << "/srv/ree/";
    }

    void construction()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, state);
        QFETCH(int, version);
        QFETCH(QString, exportDir);
        QTemporaryDir home;
        // The repository folder must already exist, since the file is written inside it.
        QVERIFY(QDir(home.path()).mkdir("Repository"));
        const QString repository = home.filePath("Repository");
        if (!before.isEmpty())
            writeFile(TINI::fileNameIn(repository), before);
        TINI ini(repository, home.path());
        // A separate IniFile reads the file, so the checks see what construction left on disk, not
        // only TINI's answers.
        const IniFile file(ini.fileName());
        QCOMPARE(file.readString("filtr", "state"), state);
        QCOMPARE(ini.GetKortVersion(), version);
        exportDir.replace("*", home.path());
        QCOMPARE(ini.GetExportDir(), exportDir);
        QCOMPARE(file.readString("ExportReestr", "SaveDir"), exportDir);
        QCOMPARE(ini.GetProgramVersion(), QStringLiteral(ORVA_VERSION));
    }

    void defaults()
    {
        QTemporaryDir home;
        TINI ini(home.path(), home.path());
        IniFile file(ini.fileName());
        QCOMPARE(ini.GetSaveMessages(), false);
        QCOMPARE(ini.GetLastWorkedUser(), QString());
        QCOMPARE(ini.GetIsSkrt(), false);
        QCOMPARE(ini.GetOperDate(), QString());
        QCOMPARE(ini.GetShowDeleteRowPopupButton(), false);
        QCOMPARE(ini.GetConfirmReportFontName(), QStringLiteral("KZ Times New Roman"));
        QCOMPARE(ini.GetKortCheckTimeOut(), 60000);
        QCOMPARE(ini.deliveryClientVersion(), QStringLiteral("0.0.0.0"));
        // Nobody logged in: the user keys answer their defaults and cannot be written.
        QCOMPARE(ini.GetUserName(), QString());
        QCOMPARE(ini.GetSaveToArchive(), false);
        QCOMPARE(ini.GetTotalChecking(), false);
        // Writing a user key with nobody logged in throws the same IniNameError that IniFile
        // raises for a refused section name.
        QVERIFY_THROWS_EXCEPTION(IniNameError, ini.SetUserName("x"));
        // Keys written with their default when first read.
        file.deleteKey("KORT", "Version");
        // The delete through file is seen by ini. The getter then answers 0 and writes it back,
        // and the lower-case lookup below still finds it.
        QCOMPARE(ini.GetKortVersion(), 0);
        QCOMPARE(file.readString("kort", "version"), QStringLiteral("0"));
        QVERIFY(!file.valueExists("KORT", "ServiceIP"));
        QCOMPARE(ini.GetServiceIP(), QStringLiteral("127.0.0.1"));
        QVERIFY(file.valueExists("KORT", "ServiceIP"));
        ini.SetKortVersion(300);
        QCOMPARE(ini.GetKortVersion(), 0);
        ini.SetCodexLinksVisible(true);
        QCOMPARE(file.readString("CodexLinks", "Visible"), QStringLiteral("1"));
    }

    void loginNamesCannotBreakTheFile_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("section");
        QTest::newRow("plain") << "Иванов"
                               << "Иванов";
        // Characters that would end a key or start a comment are dropped from the section name:
        // a=b;c becomes abc.
        QTest::newRow("= and ;") << "a=b;c"
                                 << "abc";
        QTest::newRow("brackets") << "[admin]"
                                  << "admin";
        // CR, LF and brackets go too, so the login cannot start a new line or section; only ab, x,
        // y and 1 remain.
        QTest::newRow("line breaks") << "ab\r\n[x]\ny=1"
                                     << "abxy1";
    }

    void loginNamesCannotBreakTheFile()
    {
        QFETCH(QString, login);
        QFETCH(QString, section);
        QTemporaryDir home;
        TINI ini(home.path(), home.path());
        ini.SetCurrentUser(login);
        QCOMPARE(ini.currentUserSection(), section);
        // remove changes login in place, so the LastWorkedUser check below compares with the login
        // without CR and LF. IniFile refuses a line feed in a value.
        ini.SetUserName(login.remove('\r').remove('\n'));
        ini.SetSaveToArchive(true);
        ini.SetDocumentDir("/home/user/docs");
        ini.SaveLastWorkedUser();

        IniFile reread(TINI::fileNameIn(home.path()));
        // The keys come back in the order the setters wrote them, so SetSaveToArchive stores save
        // and SetDocumentDir stores dir in the user's section.
        QCOMPARE(reread.keys(section), (QStringList { "UserName", "save", "dir" }));
        QCOMPARE(reread.readString("servis", "LastWorkedUser"), login);
        QCOMPARE(reread.readString(section, "save"), QStringLiteral("1"));
    }

    void olderFileInWindows1251()
    {
        QTemporaryDir home;
        const QString path = TINI::fileNameIn(home.path());
        QVERIFY(QFile::copy(QStringLiteral(ORVA_TEST_FIXTURES "/settings/client-1251.ini"), path));
        TINI ini(home.path(), home.path());
        QCOMPARE(ini.GetLastWorkedUser(), QStringLiteral("Иванов"));
        QVERIFY(ini.GetIsSkrt());
        QCOMPARE(ini.GetKortVersion(), 2);
        // User keys are read from the current user's section, so the user must be set before them.
        ini.SetCurrentUser(ini.GetLastWorkedUser());
        QCOMPARE(ini.GetUserName(), QStringLiteral("Иванов"));
        QVERIFY(ini.GetSaveToArchive());
        QVERIFY(ini.GetTotalChecking());
        QCOMPARE(ini.GetDocumentDir(), QStringLiteral("C:\\Документы"));
        // Construction rewrote the file in UTF-8 and kept what it does not know.
        const QByteArray after = readFile(path);
        // The leading comment and the CR LF line ends of the fixture survive the rewrite.
        QVERIFY(after.startsWith("; настройки старой установки\r\n"));
        QVERIFY(after.contains("[Иванов]\r\nUserName=Иванов\r\n"));
    }

    void constructionErrorIsLoggedOnceLoggingStarts()
    {
        // Logging is stopped while TINI is built, so the construction error has to wait for
        // StartLogging.
        StopLogging();
        QTemporaryDir home;
        // The constructor does not throw when the repository folder is missing, and the getter
        // still answers its default.
        TINI ini(home.filePath("no-such-repository"), home.path()); // nothing can be written
        QCOMPARE(ini.GetConfirmReportFontName(), QStringLiteral("KZ Times New Roman"));
        // An empty result means logging started; the held message then lands in Log/orva.log.
        QCOMPARE(StartLogging(home.path()), QString());
        const QByteArray log = readFile(home.filePath("Log/orva.log"));
        StopLogging();
        QVERIFY2(log.contains("ERROR Ошибка в TINI.Create: "), log.constData());
    }

    void testMode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("test");
        QTest::newRow("none") << QStringList { "orva" } << false;
        QTest::newRow("-test") << QStringList { "orva", "--home", "/x", "-test" } << true;
        // The flag is matched in any case, anywhere in the arguments, but only with its leading
        // dash.
        QTest::newRow("-TEST") << QStringList { "orva", "-TEST" } << true;
        QTest::newRow("TEST without dash") << QStringList { "orva", "TEST" } << false;
    }

    void testMode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, test);
        QCOMPARE(TINI::IsTestMode(arguments), test);
    }
};

ORVA_REGISTER_TEST(TestIni)
#include "tst_ini.moc"
