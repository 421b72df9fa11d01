/*
 * Checks the string-resource table against fixture folders of language files: a language list,
 * per-language .fno and .gui files and a locale.ini. Each test builds a TResourceStr on a folder,
 * chooses a language with SetLanguage, then looks strings up by number and compares the cleaned
 * text, the raw text, the text with its size, or the exact exception type and message. Lookups
 * need a language chosen first, and a failed switch, whether from a missing file, a malformed line
 * or an oversized file, must leave the language already in force with its strings. Tests that
 * change files copy the fixture into a temporary folder so the shared fixtures stay untouched.
 */
#include "foundation/texts/resourcestr.h"

#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;

namespace {

// Builds the path of a fixture below the texts folder: ORVA_TEST_FIXTURES is joined to "/texts/"
// as a literal at compile time, and the name is appended at run time.
QString fixture(const QString &name)
{
    return QStringLiteral(ORVA_TEST_FIXTURES "/texts/") + name;
}

} // namespace

class TestResourceStr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The "basic" list holds two languages with 1251 first; an id that is not in the list makes
    // GetLanguageName throw ERAPIIntLng with the id in its message.
    void languageList()
    {
        TResourceStr table(fixture(QStringLiteral("basic")));
        const QList<Language> languages = table.languages();
        QCOMPARE(languages.size(), 2);
        QCOMPARE(languages.at(0).id, 1251); // the byte-order mark does not spoil the first id
        QCOMPARE(table.GetLanguageName(1251), QStringLiteral("Русский"));
        QCOMPARE(table.GetLanguageName(1252), QStringLiteral("Қазақша"));
        QCOMPARE(table.GetCurrentLanguageIndex(), -1); // asking for a name chooses nothing
        try {
            table.GetLanguageName(0);
            QFAIL("language 0 is not registered");
        } catch (const ERAPIIntLng &error) {
            QCOMPARE(
                error.message(), QStringLiteral("Язык с идентификатором 0 не зарегистрирован."));
        }
    }

    // When LoadLanguageList is given an explicit path that does not exist, it throws ERAPIOpnRes
    // naming that path; a later load that succeeds makes the list file's folder the table's
    // folder, which is why SetLanguage can then find the language files beside it.
    void namedLanguageListMustExist()
    {
        TResourceStr table;
        const QString missing = fixture(QStringLiteral("basic/none.lng"));
        try {
            table.LoadLanguageList(missing);
            QFAIL("a missing list must fail");
        } catch (const ERAPIOpnRes &error) {
            QCOMPARE(error.message(), QStringLiteral("Ошибка открытия файла - ") + missing + ".");
        }
        table.LoadLanguageList(fixture(QStringLiteral("basic/multilang.lng")));
        QCOMPARE(table.folder(), fixture(QStringLiteral("basic")));
        table.SetLanguage(1251);
        QCOMPARE(table.GetString(1), QStringLiteral("Первая строка"));
    }

    // Each row gives a string id, the text GetString must return and the text GetRawString must
    // return. Only link markup separates the two: anchor tags are removed in any letter case and
    // however often they occur, keeping their inner text, while tabs, an empty text, a CR-only
    // line end and a last line without any line end come out the same in both forms. The row names
    // tell where each line sits in the fixture files.
    void strings_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("raw");
        QTest::newRow("first line after BOM") << 1 << "Первая строка"
                                              << "Первая строка";
        QTest::newRow("tab inside text") << 100 << "first\tsecond"
                                         << "first\tsecond";
        QTest::newRow("link reduced to its text")
            << 200 << "Нажмите здесь, чтобы узнать больше"
            << "Нажмите <a href=\"http://example.kz/help\">здесь</a>, чтобы узнать больше";
        QTest::newRow("links in any case, repeated")
            << 201 << "раз и два и раз"
            << "<A HREF='x'>раз</A> и <a href=\"y\">два</a> и <a href=\"x\">раз</a>";
        QTest::newRow("gui after fno") << 500 << "Окно"
                                       << "Окно";
        QTest::newRow("empty text") << 501 << ""
                                    << "";
        QTest::newRow("CR line end") << 502 << "CR only"
                                     << "CR only";
        QTest::newRow("last line without line end") << 503 << "последняя без перевода строки"
                                                    << "последняя без перевода строки";
    }

    // Both lookups run on the same table with language 1251, so a row shows that link stripping is
    // the only difference between the cleaned and the raw text.
    void strings()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, raw);
        TResourceStr table(fixture(QStringLiteral("basic")));
        table.SetLanguage(1251);
        QCOMPARE(table.GetString(id), text);
        QCOMPARE(table.GetRawString(id), raw);
    }

    // GetStringAndSize splits a stored string at its first bar into text and size, as the row
    // names describe: "|12" gives 12, "|1x2" keeps only the digits and also gives 12, no bar or a
    // bar without digits gives size 0, and "|300" is refused as too big. Row 305 shows that a
    // second bar stays out of the text, leaving "а" with size 7.
    void stringAndSize_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fails");
        QTest::newRow("|12") << 300 << "Итого" << 12 << false;
        QTest::newRow("|1x2 keeps the digits") << 301 << "Итого" << 12 << false;
        QTest::newRow("|300 is too big") << 302 << "" << 0 << true;
        QTest::newRow("no bar") << 303 << "Итого" << 0 << false;
        QTest::newRow("bar without digits") << 304 << "Итого" << 0 << false;
        QTest::newRow("split at the first bar") << 305 << "а" << 7 << false;
    }

    // A failing row expects ERAPIIntRes and returns before any result is read.
    void stringAndSize()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(bool, fails);
        TResourceStr table(fixture(QStringLiteral("basic")));
        table.SetLanguage(1251);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(ERAPIIntRes, table.GetStringAndSize(id));
            return;
        }
        const TextAndSize result = table.GetStringAndSize(id);
        QCOMPARE(result.text, text);
        QCOMPARE(result.size, size);
    }

    // Three failures, in order: a lookup before any language is chosen throws ERAPIIntLng, an id
    // absent from the files throws ERAPIIntRes naming the number, and a switch to an unregistered
    // id throws ERAPIIntLng while 1251 stays current.
    void lookupFailures()
    {
        TResourceStr table(fixture(QStringLiteral("basic")));
        try {
            table.GetString(1);
            QFAIL("no language chosen yet");
        } catch (const ERAPIIntLng &error) {
            QCOMPARE(error.message(),
                QStringLiteral("Укажите идентификатор языка. Ошибка при совместном доступе к "
                               "файлу. Перезапустите систему"));
        }
        table.SetLanguage(1251);
        try {
            table.GetString(999);
            QFAIL("999 is not in the files");
        } catch (const ERAPIIntRes &error) {
            QCOMPARE(error.message(), QStringLiteral("Ресурс с номером 999 не зарегистрирован."));
        }
        QVERIFY_THROWS_EXCEPTION(ERAPIIntLng, table.SetLanguage(7));
        QCOMPARE(table.currentLanguageId(), 1251);
    }

    // GetCurrentLanguageIndex is the language's position in the list, so 1252 gives 1 and 1251
    // gives 0; switching back restores the 1251 strings. GetMaxStringId gives 503, the largest id
    // used by the strings rows.
    void switchLanguages()
    {
        TResourceStr table(fixture(QStringLiteral("basic")));
        table.SetLanguage(1252);
        QCOMPARE(table.GetCurrentLanguageIndex(), 1);
        QCOMPARE(table.GetString(100), QStringLiteral("қазақ\tтілі"));
        table.SetLanguage(1251);
        QCOMPARE(table.GetCurrentLanguageIndex(), 0);
        QCOMPARE(table.GetString(500), QStringLiteral("Окно"));
        QCOMPARE(table.GetMaxStringId(), 503);
    }

    // The duplicate fixture gives id 55 twice for 1251, so SetLanguage throws ERAPINotUnq, yet the
    // count and the report can still be read from the table afterwards.
    void duplicatesAreReported()
    {
        TResourceStr table(fixture(QStringLiteral("duplicate")));
        try {
            table.SetLanguage(1251);
            QFAIL("id 55 is given twice");
        } catch (const ERAPINotUnq &error) {
            QCOMPARE(error.message(),
                QStringLiteral("Нарушена уникальность идентификаторов строковых ресурсов"));
        }
        QCOMPARE(table.GetDuplicateCount(), 1);
        // "055" is the same id as "55": both lines are named, the later one first.
        QCOMPARE(table.GetDuplicateReport(),
            QStringLiteral("\r\n055\tпятьдесят пять (gui)\r\n55\tпятьдесят пять (fno)"));
        // The longer message ends with the last reported line and then a "Count:" line giving the
        // number of duplicates, 1 here.
        QVERIFY(table.duplicateMessage().endsWith(QStringLiteral("(fno)\r\nCount:1")));
    }

    void failedSwitchKeepsTheOldLanguage_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing .gui")
            << "missinggui" << 1252
            << QStringLiteral("Ошибка открытия файла - ") + fixture("missinggui/1252.gui");
        QTest::newRow("line without a tab")
            << "badline" << 1251
            << QStringLiteral("Ошибка в файле ") + fixture("badline/1251.fno")
                + QStringLiteral(", строка 2: нет знака табуляции после номера.");
    }

    // The table first loads 1251 from "missinggui", then setFolder points it at the row's folder,
    // so the failing load reads the new folder while the old strings must survive. In the
    // "badline" row the language asked for is 1251 again, so even a failed reload of the current
    // language must keep its strings. GetString(1) returning the missinggui text proves it.
    void failedSwitchKeepsTheOldLanguage()
    {
        QFETCH(QString, folder);
        QFETCH(int, language);
        QFETCH(QString, error);
        TResourceStr table(fixture(QStringLiteral("missinggui")));
        table.SetLanguage(1251);
        table.setFolder(fixture(folder));
        try {
            table.SetLanguage(language);
            QFAIL("the load must fail");
        } catch (const OrvaError &failure) {
            QCOMPARE(failure.message(), error);
        }
        QCOMPARE(table.currentLanguageId(), 1251);
        QCOMPARE(table.GetString(1), QStringLiteral("русский"));
    }

    // A language file past the size limit is refused before it is read, with a message that
    // names the file and the limit, and the language in force stays; a file at the limit is
    // read.
    void oversizedLanguageFiles_data()
    {
        // A file of exactly kMaxLanguageFileBytes is read, and one byte more is refused; the limit
        // covers the .fno, the .gui and the language list alike.
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow(".fno at the limit") << "1252.fno" << kMaxLanguageFileBytes << true;
        QTest::newRow(".fno over the limit") << "1252.fno" << kMaxLanguageFileBytes + 1 << false;
        QTest::newRow(".gui over the limit") << "1252.gui" << kMaxLanguageFileBytes + 1 << false;
        QTest::newRow("language list over the limit")
            << "multilang.lng" << kMaxLanguageFileBytes + 1 << false;
    }

    // The basic fixture is copied and 1251 loaded first, then one file is grown with
    // QFile::resize, which fills the new space with zero bytes. For the list row the list is
    // reloaded before the switch to 1252. In a row that must be read, the only check is that the
    // message lacks the limit, so some other error from the padded file does not fail the row.
    void oversizedLanguageFiles()
    {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QTemporaryDir folder;
        for (const QString &name : QDir(fixture("basic")).entryList(QDir::Files))
            QVERIFY(QFile::copy(fixture("basic/" + name), folder.filePath(name)));
        TResourceStr table(folder.path());
        table.SetLanguage(1251);
        QFile grown(folder.filePath(file));
        QVERIFY(grown.resize(size));
        QString error;
        try {
            if (file == "multilang.lng")
                table.LoadLanguageList();
            table.SetLanguage(1252);
        } catch (const OrvaError &failure) {
            error = failure.message();
        }
        const QString limitText = QString::number(kMaxLanguageFileBytes);
        if (read) {
            QVERIFY2(!error.contains(limitText), qPrintable(error));
            return;
        }
        QVERIFY2(error.contains(limitText), qPrintable(error));
        // The message names the file with native separators, so the path is converted the same way
        // before it is compared.
        QVERIFY2(error.contains(QDir::toNativeSeparators(grown.fileName())), qPrintable(error));
        QCOMPARE(table.currentLanguageId(), 1251);
    }

    // Each row gives the locale.ini contents before the call, the language LoadDefaultLanguage
    // must choose and the file's exact bytes afterwards. A registered id other than the first is
    // kept, and the file stays unchanged, lower-case section and CRLF ends included. A missing
    // file, 0, an unregistered id or a non-number falls back to 1251, the first language, and the
    // file is rewritten with upper-case keys and LF ends.
    void startLanguage_data()
    {
        QTest::addColumn<QByteArray>("locale"); // empty: no locale.ini
        QTest::addColumn<int>("language");
        QTest::addColumn<QByteArray>("written"); // locale.ini afterwards
        QTest::newRow("fresh installation")
            << QByteArray() << 1251 << QByteArray("[LANG]\nDEFAULT=1251\n");
        QTest::newRow("second language kept") << QByteArray("[lang]\r\ndefault=1252\r\n") << 1252
                                              << QByteArray("[lang]\r\ndefault=1252\r\n");
        QTest::newRow("old default 0")
            << QByteArray("[LANG]\nDEFAULT=0\n") << 1251 << QByteArray("[LANG]\nDEFAULT=1251\n");
        QTest::newRow("unregistered id")
            << QByteArray("[LANG]\nDEFAULT=7\n") << 1251 << QByteArray("[LANG]\nDEFAULT=1251\n");
        QTest::newRow("not a number")
            << QByteArray("[LANG]\nDEFAULT=abc\n") << 1251 << QByteArray("[LANG]\nDEFAULT=1251\n");
    }

    // The fixture is copied so that the rewritten locale.ini lands in a temporary folder; the file
    // is read back after the call and compared byte for byte.
    void startLanguage()
    {
        QFETCH(QByteArray, locale);
        QFETCH(int, language);
        QFETCH(QByteArray, written);
        QTemporaryDir folder;
        const QDir basic(fixture(QStringLiteral("basic")));
        for (const QString &name : basic.entryList(QDir::Files))
            QVERIFY(QFile::copy(basic.filePath(name), folder.filePath(name)));
        const QString localePath = folder.filePath(QStringLiteral("locale.ini"));
        if (!locale.isEmpty()) {
            QFile file(localePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(locale);
        }
        TResourceStr table(folder.path());
        QCOMPARE(table.LoadDefaultLanguage(), language);
        QCOMPARE(table.currentLanguageId(), language);
        QFile file(localePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }

    // formatText fills %s and %d in order from the arguments and turns %% into a single %.
    // Substituted text is not scanned again, so an argument "%s" stays literal. A placeholder with
    // no argument left stays as written, and any other percent sign, such as "50%" or "%x", passes
    // through unchanged.
    void format_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("result");
        QTest::newRow("in order") << "Файл %s, строка %d, 100%%" << QStringList { "a.xml", "7" }
                                  << "Файл a.xml, строка 7, 100%";
        QTest::newRow("argument with a placeholder is not expanded again")
            << "%s и %s" << QStringList { "%s", "b" } << "%s и b";
        QTest::newRow("missing argument shows") << "%s и %d" << QStringList { "a" } << "a и %d";
        QTest::newRow("other percent kept") << "50% и %x%" << QStringList { "a" } << "50% и %x%";
    }

    void format()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, args);
        QFETCH(QString, result);
        QCOMPARE(formatText(pattern, args), result);
    }
};

ORVA_REGISTER_TEST(TestResourceStr)
#include "tst_resourcestr.moc"
