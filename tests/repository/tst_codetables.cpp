/*
 * Tests the functions that turn stored codes into display text, the Base64 encoding of stored
 * text, and the replacement of the program folder in paths by a token. Every text lookup goes
 * through the shared TResourceStr singleton. initTestCase points it at the fixture texts once, and
 * init puts the language back to 1251 before each test function. Expectations of the form "текст"
 * plus a number come from those fixture texts; the other expectations are literal.
 */
#include "repository/codetables.h"

#include "foundation/texts/resourcestr.h"

#include "temphome.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

using namespace orva;

namespace {

// bundledLanguagesHaveTheTableTexts switches the singleton away from this folder and sets it back
// here when it ends.
const QString kTexts = QStringLiteral(ORVA_TEST_FIXTURES "/reftexts");

} // namespace

class TestCodeTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Both settings live in the singleton and outlast this object, so every test below depends
        // on them.
        TResourceStr::instance().setFolder(kTexts);
        TResourceStr::instance().SetLanguage(1251);
    }

    // periodText sets the language per row and the bundled test leaves it at 1252, so each test
    // function starts again from 1251.
    void init() { TResourceStr::instance().SetLanguage(1251); }

    void processingState_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Codes map many-to-one: 2 and 101 share a text, as do 3 and 102, and 22 and 100. Code 13
        // deliberately gives the unknown text, which the gaps 1, 12 and 16 and a negative code
        // also get.
        QTest::newRow("0") << 0 << "текст 112";
        QTest::newRow("2 and 101 share a text") << 2 << "текст 388";
        QTest::newRow("101") << 101 << "текст 388";
        QTest::newRow("3") << 3 << "текст 389";
        QTest::newRow("102") << 102 << "текст 389";
        QTest::newRow("4") << 4 << "текст 390";
        QTest::newRow("5") << 5 << "текст 1534";
        QTest::newRow("6") << 6 << "текст 1536";
        QTest::newRow("7") << 7 << "текст 117";
        QTest::newRow("8") << 8 << "текст 120";
        QTest::newRow("9") << 9 << "Разнесено";
        QTest::newRow("10") << 10 << "текст 119";
        QTest::newRow("11") << 11 << "текст 1535";
        QTest::newRow("13") << 13 << "Неизвестно";
        QTest::newRow("14") << 14 << "текст 1796";
        QTest::newRow("15") << 15 << "текст 1806";
        QTest::newRow("17") << 17 << "текст 881";
        QTest::newRow("18 fixed text") << 18 << "ЗАПРОС ОБРАБОТАН";
        QTest::newRow("19 fixed text") << 19 << "ЗАПРОС ВЫПОЛНЯЕТСЯ";
        QTest::newRow("20") << 20 << "текст 963";
        QTest::newRow("21") << 21 << "текст 964";
        QTest::newRow("22") << 22 << "текст 1849";
        QTest::newRow("100") << 100 << "текст 1849";
        QTest::newRow("1 is a gap") << 1 << "Неизвестно";
        QTest::newRow("12 is a gap") << 12 << "Неизвестно";
        QTest::newRow("16 is a gap") << 16 << "Неизвестно";
        QTest::newRow("negative") << -1 << "Неизвестно";
    }

    void processingState()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ProcessingStateText(code), text);
    }

    void postingState_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // Posting codes are single, case-sensitive letters: an upper-case letter and its
        // lower-case pair give different texts, such as G for full and g for partial automatic
        // posting.
        QTest::newRow("0") << "0"
                           << "В очереди на разноску";
        QTest::newRow("o") << "o"
                           << "В очереди на повторную разноску";
        QTest::newRow("N") << "N"
                           << "Форма не разносится";
        QTest::newRow("X") << "X"
                           << "Закончилось время разноски";
        QTest::newRow("L") << "L"
                           << "Разноска заблокирована";
        QTest::newRow("W") << "W"
                           << "Временно не может разнестись";
        QTest::newRow("E") << "E"
                           << "Ошибка формирования разноски";
        QTest::newRow("G") << "G"
                           << "Декларация разнесена автоматически";
        QTest::newRow("g") << "g"
                           << "Декларация разнесена автоматически частично";
        QTest::newRow("B") << "B"
                           << "Декларация не разнесена автоматически";
        QTest::newRow("b") << "b"
                           << "Декларация разнесена ошибочно автоматически";
        QTest::newRow("M") << "M"
                           << "Декларация разнесена вручную";
        QTest::newRow("m") << "m"
                           << "Декларация разнесена вручную частично";
        QTest::newRow("R") << "R"
                           << "Декларация не разнесена вручную";
        QTest::newRow("r") << "r"
                           << "Декларация разнесена ошибочно вручную";
        QTest::newRow("K") << "K"
                           << "Декларация разнесена с клиента";
        QTest::newRow("k") << "k"
                           << "Декларация разнесена с клиента частично";
        QTest::newRow("F") << "F"
                           << "Декларация не разнесена с клиента";
        QTest::newRow("f") << "f"
                           << "Декларация разнесена ошибочно с клиента";
        QTest::newRow("S") << "S"
                           << "Форма сторнирована";
        QTest::newRow("s") << "s"
                           << "Отправлен запрос на сторнирование в ТАРН";
        QTest::newRow("P") << "P"
                           << "Ошибка обработки подтверждения из ТАРН";
        // C and c are the letters labelled as coming from the language; the bundled-language test
        // checks them, and an unknown code, in both languages.
        QTest::newRow("C from the language") << "C"
                                             << "Разнесено";
        QTest::newRow("c partly") << "c"
                                  << "Разнесено частично";
        // The whole string must match: Z is unknown, GG is not read as G, and the empty code also
        // gets the unknown text.
        QTest::newRow("unknown letter") << "Z"
                                        << "Неизвестно";
        QTest::newRow("two letters") << "GG"
                                     << "Неизвестно";
        QTest::newRow("empty") << ""
                               << "Неизвестно";
    }

    void postingState()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(PostingStateText(code), text);
    }

    void smallTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Unlike the state tables, these give an empty string outside their range (delivery 5,
        // declaration 0 and 10, weekday 0 and 8) rather than the unknown text. Declaration kinds 6
        // and 9 share one text.
        QTest::newRow("delivery 0") << "delivery" << 0 << "по почте";
        QTest::newRow("delivery 1") << "delivery" << 1 << "на магнитном носителе";
        QTest::newRow("delivery 2") << "delivery" << 2 << "на бумажном носителе";
        QTest::newRow("delivery 3") << "delivery" << 3 << "в электронном виде";
        QTest::newRow("delivery 4") << "delivery" << 4 << "в электронном виде через ORVA";
        QTest::newRow("delivery 5") << "delivery" << 5 << "";
        QTest::newRow("declaration 0") << "declaration" << 0 << "";
        QTest::newRow("declaration 1") << "declaration" << 1 << "первоначальная";
        QTest::newRow("declaration 2") << "declaration" << 2 << "очередная";
        QTest::newRow("declaration 3") << "declaration" << 3 << "дополнительная";
        QTest::newRow("declaration 4") << "declaration" << 4 << "ликвидационная";
        QTest::newRow("declaration 5") << "declaration" << 5 << "долгосрочные контракты";
        QTest::newRow("declaration 6") << "declaration" << 6 << "по уведомлению";
        QTest::newRow("declaration 7") << "declaration" << 7 << "основной";
        QTest::newRow("declaration 8") << "declaration" << 8 << "дополнительный";
        QTest::newRow("declaration 9") << "declaration" << 9 << "по уведомлению";
        QTest::newRow("declaration 10") << "declaration" << 10 << "";
        QTest::newRow("weekday 0") << "weekday" << 0 << "";
        QTest::newRow("weekday 1") << "weekday" << 1 << "Понедельник";
        QTest::newRow("weekday 7") << "weekday" << 7 << "Воскресенье";
        QTest::newRow("weekday 8") << "weekday" << 8 << "";
    }

    void smallTables()
    {
        QFETCH(QString, table);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The table column picks the function; any name other than the first two falls through to
        // WeekdayText.
        if (table == "delivery")
            QCOMPARE(DeliveryKindText(code), text);
        else if (table == "declaration")
            QCOMPARE(DeclarationKindText(code), text);
        else
            QCOMPARE(WeekdayText(code), text);
    }

    void monthNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        // Blanks and tabs are trimmed and case is ignored, so "  МАРТ " gives 3. Only the
        // nominative form is known: the genitive, a Latin name and the empty string all give 0.
        QTest::newRow("capitals with blanks") << "  МАРТ " << 3;
        QTest::newRow("as written") << "январь" << 1;
        QTest::newRow("mixed case") << "ДекАбрь" << 12;
        QTest::newRow("tab around") << "\tмай\t" << 5;
        QTest::newRow("genitive is no match") << "марта" << 0;
        QTest::newRow("latin") << "march" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void monthNumber()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(MonthNumber(name), number);
    }

    void longDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("spaces");
        QTest::addColumn<QString>("text");
        // The day has no leading zero, spaces sets the blanks before the month, and one blank
        // precedes a four-digit year, so 987 reads 0987. An empty language means the interface
        // language, which gives genitive month names. Any language other than KAZ and KAZ1, RUS
        // included, gives no month name and so leaves two blanks before the year.
        QTest::newRow("interface language") << QDate(2024, 3, 5) << "" << 1 << "5 марта 2024";
        QTest::newRow("more spaces") << QDate(2024, 12, 31) << "" << 3 << "31   декабря 2024";
        QTest::newRow("KAZ") << QDate(2024, 1, 15) << "KAZ" << 1 << "15 қаңтар 2024";
        QTest::newRow("KAZ1 January") << QDate(2024, 1, 15) << "KAZ1" << 1 << "15 қаңтардан 2024";
        QTest::newRow("KAZ1 other month") << QDate(2024, 9, 1) << "KAZ1" << 1 << "1 қыркүйек 2024";
        QTest::newRow("other language") << QDate(2024, 9, 1) << "ENG" << 1 << "1  2024";
        QTest::newRow("Russian table is not a language") << QDate(2024, 9, 1) << "RUS" << 1
                                                         << "1  2024";
        QTest::newRow("year below 1000") << QDate(987, 6, 2) << "" << 1 << "2 июня 0987";
        QTest::newRow("invalid date") << QDate() << "" << 1 << "";
    }

    void longDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, language);
        QFETCH(int, spaces);
        QFETCH(QString, text);
        QCOMPARE(LongDateText(date, language, spaces), text);
    }

    void periodText_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("suffix");
        QTest::addColumn<QString>("text");
        // The letter picks the layout, counting positions from 0 at the letter. Y is a year. K is
        // a quarter digit with the year from position 3. M is a two-digit month with the year from
        // position 4, so position 3 is skipped. P is a ddmmyyyy day shown as dd.mm.yyyy, or a
        // range of two such days. The suffix follows years, quarters and months but never days.
        QTest::newRow("year") << 1251 << "Y2024" << false << "2024";
        QTest::newRow("year with suffix") << 1251 << "Y2024" << true << "2024 года";
        QTest::newRow("quarter") << 1251 << "K3 2024" << false << "3 квартал 2024";
        QTest::newRow("quarter with suffix") << 1251 << "K3 2024" << true << "3 квартал 2024 года";
        QTest::newRow("month, position 4 ignored") << 1251 << "M03x2024" << false << "март 2024";
        QTest::newRow("month with suffix") << 1251 << "M12 2023" << true << "декабрь 2023 года";
        QTest::newRow("month in Kazakh") << 1252 << "M03 2024" << true << "наурыз 2024 жыл";
        QTest::newRow("day") << 1251 << "P31012024" << false << "31.01.2024";
        QTest::newRow("day ignores suffix") << 1251 << "P31012024" << true << "31.01.2024";
        QTest::newRow("range of a year")
            << 1251 << "P01012024-31122024" << false << " с 01.01.2024 по 31.12.2024";
        QTest::newRow("blank unchanged") << 1251 << "   " << true << "   ";
        QTest::newRow("empty unchanged") << 1251 << "" << true << "";
        // A month outside 1 to 12, or one that is not a number, gives an empty string.
        QTest::newRow("month 13") << 1251 << "M13 2024" << false << "";
        QTest::newRow("month not a number") << 1251 << "Mxx 2024" << false << "";
        // Short codes do not fail; fields are cut from fixed positions and used as found. In
        // "P0101-" the first date takes day 01, month 01 and "-" as its year, and the second date
        // finds nothing, giving "..". Blank, empty and unknown-letter codes come back unchanged.
        QTest::newRow("truncated year") << 1251 << "Y20" << false << "20";
        QTest::newRow("only the letter") << 1251 << "K" << false << " квартал ";
        QTest::newRow("truncated range") << 1251 << "P0101-" << false << " с 01.01.- по ..";
        QTest::newRow("unknown layout unchanged") << 1251 << "Q1 2024" << false << "Q1 2024";
    }

    void periodText()
    {
        QFETCH(int, language);
        QFETCH(QString, code);
        QFETCH(bool, suffix);
        QFETCH(QString, text);
        // Month names and the suffix depend on the language, so each row sets its own.
        TResourceStr::instance().SetLanguage(language);
        QCOMPARE(PeriodText(code, suffix), text);
    }

    void mimeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // Each row checks both directions: MimeEncode must give exactly the stored Base64, and
        // MimeDecode must give back the text.
        QTest::newRow("ascii") << "secret"
                               << "c2VjcmV0";
        // Windows-1251 bytes, as legacy installations stored them.
        QTest::newRow("cyrillic") << "пароль"
                                  << "7+Dw7uv8";
        // Letters that Windows-1251 cannot hold make the whole text be stored as UTF-8, and
        // decoding must still restore them.
        QTest::newRow("kazakh letters fall back to UTF-8") << "құпия"
                                                           << "0pvSsdC/0LjRjw==";
        QTest::newRow("empty") << ""
                               << "";
    }

    void mimeRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(MimeEncode(text), encoded);
        QCOMPARE(MimeDecode(encoded), text);
    }

    void mimeDecodeRejectsNonBase64_data()
    {
        QTest::addColumn<QString>("text");
        // A character outside the Base64 alphabet, a symbol or Cyrillic letters alike, makes
        // decoding give an empty string rather than partial text.
        QTest::newRow("bad character") << "c2Vj*mV0";
        QTest::newRow("cyrillic") << "пароль";
    }

    void mimeDecodeRejectsNonBase64()
    {
        QFETCH(QString, text);
        QCOMPARE(MimeDecode(text), QString());
    }

    void programDirToken_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("back");
        // The token replaces the folder only when the folder is the whole leading path or is
        // followed by a separator. A sibling like /opt/orva-old, the folder deeper in the path,
        // other letter case and a Windows path all stay unchanged in both directions.
        const QString t = QString::fromLatin1(kProgramDirToken);
        QTest::newRow("inside") << "/opt/orva/x" << t + "/x"
                                << "/opt/orva/x";
        QTest::newRow("the folder itself") << "/opt/orva" << t << "/opt/orva";
        QTest::newRow("sibling with the same start") << "/opt/orva-old/x"
                                                     << "/opt/orva-old/x"
                                                     << "/opt/orva-old/x";
        QTest::newRow("folder further in") << "/data/opt/orva/x"
                                           << "/data/opt/orva/x"
                                           << "/data/opt/orva/x";
        QTest::newRow("other letter case") << "/OPT/orva/x"
                                           << "/OPT/orva/x"
                                           << "/OPT/orva/x";
        QTest::newRow("legacy Windows path") << "C:\\ORVA\\Repository\\a.xml"
                                             << "C:\\ORVA\\Repository\\a.xml"
                                             << "C:\\ORVA\\Repository\\a.xml";
    }

    void programDirToken()
    {
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(QString, back);
        // The folder is given with and without a trailing slash; both must give the same token.
        QCOMPARE(ToProgramDirToken(path, "/opt/orva/"), token);
        QCOMPARE(ToProgramDirToken(path, "/opt/orva"), token);
        QCOMPARE(FromProgramDirToken(token, "/opt/orva/"), back);
    }

    void programDirTokenFromLegacyEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        // When a token in any letter case leads the entry, backslashes after it become forward
        // slashes under the given folder. A token that is not leading, or is not followed by a
        // separator, leaves the entry unchanged.
        QTest::newRow("Windows separators") << "{PROGRAM_DIR}\\Repository\\Out\\a.xml"
                                            << "/home/u/orva/Repository/Out/a.xml";
        QTest::newRow("token in lower case") << "{program_dir}/Temp"
                                             << "/home/u/orva/Temp";
        QTest::newRow("token not leading") << "/x/{PROGRAM_DIR}/y"
                                           << "/x/{PROGRAM_DIR}/y";
        QTest::newRow("token glued to a name") << "{PROGRAM_DIR}x/y"
                                               << "{PROGRAM_DIR}x/y";
    }

    void programDirTokenFromLegacyEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        QCOMPARE(FromProgramDirToken(entry, "/home/u/orva"), path);
    }

    // Every text the tables take from the interface language exists in both bundled languages.
    void bundledLanguagesHaveTheTableTexts()
    {
        // This test reads the real language files of the bundled home, so it is skipped while that
        // home has none.
        const QString home = test::TempHome::bundledHome();
        if (!QFile::exists(home + "/multilang.lng"))
            QSKIP("the bundled home has no language files yet");
        TResourceStr &table = TResourceStr::instance();
        table.setFolder(home);
        for (const int language : { 1251, 1252 }) {
            table.SetLanguage(language);
            // Every code from -1 to 102, known or not, must give some text, so the unknown text
            // must also exist in both languages.
            for (int code = -1; code <= 102; ++code)
                QVERIFY2(!ProcessingStateText(code).isEmpty(), qPrintable(QString::number(code)));
            // "?" stands for a letter that has no entry of its own.
            for (const char *code : { "C", "c", "?" })
                QVERIFY(!PostingStateText(QLatin1String(code)).isEmpty());
            QVERIFY(!DeliveryKindText(3).isEmpty());
            for (int day = 1; day <= 7; ++day)
                QVERIFY(!WeekdayText(day).isEmpty());
            // A month name missing from a language would leave two blanks before the year, as the
            // other-language rows of longDate show.
            for (int month = 1; month <= 12; ++month)
                QVERIFY(!LongDateText(QDate(2024, month, 1)).endsWith(QLatin1String("  2024")));
            // A missing quarter word would leave two blanks between the digit and the year.
            QVERIFY(!PeriodText("K1 2024", true).contains(QLatin1String("  ")));
        }
        table.setFolder(kTexts);
    }
};

ORVA_REGISTER_TEST(TestCodeTables)
#include "tst_codetables.moc"
