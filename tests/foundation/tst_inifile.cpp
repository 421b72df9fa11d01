/*
 * Checks IniFile, which reads and writes one INI file and keeps the rest of it as written. Section
 * and key names match in any case, Cyrillic included, and the first section and first key of a
 * name win. Values lose surrounding blanks and one matching pair of quotes, and integers accept
 * decimal, $ hex and 0x hex. Writes change only the affected lines, refuse names and values that
 * would break the file's lines, and rewrite a Windows-1251 file as UTF-8. UTF-8 with a mark and
 * UTF-16 files are read too, and init gives each test a fresh folder whose one file path() names.
 */
#include "foundation/cp1251.h"
#include "foundation/inifile.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>
#include <string_view>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Truncate so the file holds exactly content. A failed open marks the test failed through
    // QVERIFY and returns before writing.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Code units as UTF-16 bytes after a byte order mark, paired or not.
QByteArray utf16(std::u16string_view units, bool bigEndian)
{
    QByteArray bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Lone surrogates go through as plain code units, which a u16string_view can hold.
    for (const char16_t unit : units) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        // Big-endian puts the high byte first, after the matching mark.
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// Each odd line here feeds a readString row below: a key before any section, blanks around =,
// quoted values and a duplicate key differing only in case. It also holds a comment and a text
// line with no =, a header with blanks inside its brackets, and a second section with the first
// one's name.
const char kSample[] = "; leading comment\n"
                       "orphan=before any section\n"
                       "[Servis]\n"
                       "TimeOutKORTCheck = 60000\n"
                       "Name=\"  quoted  \"\n"
                       "Single='x'\n"
                       "Mismatched=\"x'\n"
                       "Twice=\"\"inner\"\"\n"
                       "Dup=first\n"
                       "dup=second\n"
                       "; a comment = not a key\n"
                       "just some text\n"
                       "[ Blanks ]\n"
                       "k=v\n"
                       "[servis]\n"
                       "Later=ignored, the first section wins\n";

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs init before every test function, so each starts with an empty folder; the
    // previous folder is deleted when the pointer is replaced.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void readString_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact case") << "Servis"
                                    << "TimeOutKORTCheck"
                                    << "60000";
        QTest::newRow("section other case") << "SERVIS"
                                            << "TimeOutKORTCheck"
                                            << "60000";
        QTest::newRow("key other case") << "Servis"
                                        << "timeoutkortcheck"
                                        << "60000";
        QTest::newRow("one pair of quotes dropped") << "Servis"
                                                    << "Name"
                                                    << "  quoted  ";
        QTest::newRow("single quotes dropped") << "servis"
                                               << "Single"
                                               << "x";
        // Quotes are dropped only when the same quote character opens and closes the value.
        QTest::newRow("mismatched quotes kept") << "servis"
                                                << "Mismatched"
                                                << "\"x'";
        QTest::newRow("only the outer pair dropped") << "servis"
                                                     << "Twice"
                                                     << "\"inner\"";
        QTest::newRow("first of two keys") << "servis"
                                           << "DUP"
                                           << "first";
        // Only the first [Servis] section is searched, so a key that exists only in the later
        // [servis] answers the default.
        QTest::newRow("second section ignored") << "servis"
                                                << "Later"
                                                << "<default>";
        QTest::newRow("comment is no key") << "servis"
                                           << "; a comment"
                                           << "<default>";
        QTest::newRow("text line is no key") << "servis"
                                             << "just some text"
                                             << "<default>";
        // Blanks inside the brackets are trimmed from the section name.
        QTest::newRow("blanks in header") << "blanks"
                                          << "k"
                                          << "v";
        // A key before any header belongs to no section, not even one with an empty name.
        QTest::newRow("key before any section") << ""
                                                << "orphan"
                                                << "<default>";
        QTest::newRow("missing section") << "nope"
                                         << "k"
                                         << "<default>";
    }

    void readString()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeAll(path(), kSample);
        const IniFile ini(path());
        QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    }

    void readInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("asBool");
        QTest::newRow("decimal") << "42" << 42 << true;
        QTest::newRow("negative") << "-7" << -7 << true;
        QTest::newRow("zero") << "0" << 0 << false;
        QTest::newRow("dollar hex") << "$1F" << 31 << true;
        QTest::newRow("0x hex") << "0x10" << 16 << true;
        // FFFFFFFF is 4294967295 unsigned; read as 32 bits it is -1. The decimal 9999999999 below,
        // past INT_MAX, gives the default instead.
        QTest::newRow("32-bit hex wraps") << "$FFFFFFFF" << -1 << true;
        QTest::newRow("negative hex") << "-$10" << -16 << true;
        // 80000000 hex is 2147483648, one past INT_MAX, yet negated it is exactly INT_MIN, and
        // this row requires it to be accepted.
        QTest::newRow("negative hex at the int limit") << "-$80000000" << INT_MIN << true;
        QTest::newRow("quoted") << "\"5\"" << 5 << true;
        // The default -99 comes back for anything that is not wholly a number, and readBool then
        // answers its own default, true.
        QTest::newRow("word gives default") << "true" << -99 << true;
        QTest::newRow("trailing junk gives default") << "12abc" << -99 << true;
        QTest::newRow("too large gives default") << "9999999999" << -99 << true;
        QTest::newRow("empty gives default") << "" << -99 << true;
    }

    // readBool is "integer != 0" with the default passed through as 1 or 0.
    void readInteger()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QFETCH(bool, asBool);
        writeAll(path(), "[s]\nk=" + text.toUtf8() + "\n");
        const IniFile ini(path());
        QCOMPARE(ini.readInteger("s", "k", -99), expected);
        QCOMPARE(ini.readBool("s", "k", true), asBool);
    }

    void writeKeepsEverythingElse()
    {
        writeAll(path(), kSample);
        IniFile ini(path());
        // The key is matched in another case, but its line is rewritten with the file's spelling,
        // TimeOutKORTCheck, and without the blanks around =.
        ini.writeString("SERVIS", "timeoutkortcheck", "1000");
        // A new key goes right after the section's last key line, before the comment and text line
        // that follow it, and only in the first servis section.
        ini.writeString("servis", "NewKey", "new");
        // A new section is appended at the end of the file.
        ini.writeString("Fresh", "a", "b");
        QByteArray expected(kSample);
        expected.replace("TimeOutKORTCheck = 60000", "TimeOutKORTCheck=1000");
        expected.replace("dup=second\n", "dup=second\nNewKey=new\n");
        expected.append("[Fresh]\na=b\n");
        QCOMPARE(readFile(path()), expected);
    }

    void writeBoolAndInteger()
    {
        IniFile ini(path());
        ini.writeBool("s", "on", true);
        ini.writeBool("s", "off", false);
        ini.writeInteger("s", "n", -12);
        // A file that did not exist is created with LF line ends, and booleans are written as 1
        // and 0.
        QCOMPARE(readFile(path()), QByteArray("[s]\non=1\noff=0\nn=-12\n"));
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "abc";
        QTest::newRow("empty") << "";
        // Reading trims blanks and drops one pair of outer quotes. These rows therefore pass only
        // if writing stores such values in a form that reads back unchanged.
        QTest::newRow("surrounding blanks") << "  padded ";
        QTest::newRow("quoted text") << "\"quoted\"";
        QTest::newRow("equals and semicolon") << "a=b;c";
        QTest::newRow("cyrillic") << QString::fromUtf8("Отчёты за 2024 год");
        QTest::newRow("kazakh") << QString::fromUtf8("Қазақстан әңғүұ");
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        IniFile(path()).writeString("s", "k", value);
        QCOMPARE(IniFile(path()).readString("s", "k", "<default>"), value);
    }

    void windows1251FileIsReadAndRewrittenAsUtf8()
    {
        QVERIFY(QFile::copy(QStringLiteral(ORVA_TEST_FIXTURES "/client-cp1251.ini"), path()));
        IniFile ini(path());
        const QString ivanov = QString::fromUtf8("иВАНОВ");
        // Case-insensitive matching holds for Cyrillic names as well.
        QCOMPARE(ini.readString(ivanov, "username"), QString::fromUtf8("Иванов"));
        QCOMPARE(ini.readString(ivanov, "dir"), QString::fromUtf8("C:\\Документы\\Отчёты"));
        QCOMPARE(ini.readString("SERVIS", "LastWorkedUser"), QString::fromUtf8("Иванов"));
        // sections lists the names as the file spells them, in file order.
        QCOMPARE(ini.sections(), QStringList({ "KORT", QString::fromUtf8("Иванов"), "servis" }));

        ini.writeInteger("kort", "version", 0);
        const QByteArray original = readFile(ORVA_TEST_FIXTURES "/client-cp1251.ini");
        // The expected bytes are the fixture decoded from Windows-1251 with only the version line
        // changed, then encoded as UTF-8. The key keeps its spelling Version though written as
        // version.
        const QByteArray expected = fromCp1251(original).replace("Version=3", "Version=0").toUtf8();
        QCOMPARE(readFile(path()), expected); // CR LF, comment and stray text line kept
        QCOMPARE(
            IniFile(path()).readString(ivanov, "dir"), QString::fromUtf8("C:\\Документы\\Отчёты"));
    }

    void utf8BomIsSkipped()
    {
        // The UTF-8 mark is not taken as part of the first section's header.
        writeAll(path(), "\xEF\xBB\xBF[Раздел]\nключ=значение\n");
        QCOMPARE(IniFile(path()).readString(QString::fromUtf8("РАЗДЕЛ"), QString::fromUtf8("КЛЮЧ")),
            QString::fromUtf8("значение"));
    }

    // UTF-16 files read in the byte order of their mark; a damaged one reads as it will be
    // written, so the value read before a write elsewhere in the file is the one read after.
    void utf16ReadsTheSameAfterAWrite_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("value");
        const QString replacement(QChar::ReplacementCharacter);
        QTest::newRow("big-endian") << utf16(u"[a]\nk=Отчёт\n", true) << QStringLiteral("Отчёт");
        QTest::newRow("little-endian")
            << utf16(u"[a]\nk=Отчёт\n", false) << QStringLiteral("Отчёт");
        // A high surrogate with no low one after it reads as one replacement character, followed
        // by the x.
        QTest::newRow("lone high surrogate, little-endian")
            << utf16(u"[a]\nk=\xD800x\n", false) << replacement + "x";
        // A low surrogate with nothing before it reads the same way, here at the end of a file
        // with no final line break.
        QTest::newRow("lone low surrogate at the end, big-endian")
            << utf16(u"[a]\nk=\xDC00", true) << replacement;
        // A proper pair reads as the single character it encodes.
        QTest::newRow("pair kept")
            << utf16(u"[a]\nk=\xD83D\xDE00\n", false) << QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    void utf16ReadsTheSameAfterAWrite()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, value);
        writeAll(path(), bytes);
        QCOMPARE(IniFile(path()).readString("a", "k"), value);
        IniFile(path()).writeString("other", "k", "v");
        QCOMPARE(IniFile(path()).readString("a", "k"), value);
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("closing bracket in section") << "user]x"
                                                    << "k"
                                                    << "v";
        QTest::newRow("opening bracket in section") << "[user"
                                                    << "k"
                                                    << "v";
        // A line feed would let the section name start a header line of its own.
        QTest::newRow("line feed in section") << "user\n[KORT"
                                              << "k"
                                              << "v";
        QTest::newRow("carriage return in section") << "user\r"
                                                    << "k"
                                                    << "v";
        QTest::newRow("equals in section") << "a=b"
                                           << "k"
                                           << "v";
        QTest::newRow("empty section") << ""
                                       << "k"
                                       << "v";
        QTest::newRow("equals in key") << "s"
                                       << "k=v"
                                       << "v";
        QTest::newRow("bracket in key") << "s"
                                        << "[k]"
                                        << "v";
        // A key starting with ; would read back as a comment.
        QTest::newRow("comment key") << "s"
                                     << ";k"
                                     << "v";
        QTest::newRow("line feed in key") << "s"
                                          << "k\nVersion"
                                          << "v";
        // A blank key is refused like an empty section name.
        QTest::newRow("blank key") << "s"
                                   << "  "
                                   << "v";
        QTest::newRow("line feed in value") << "s"
                                            << "k"
                                            << "v\n[KORT]";
    }

    void refusedNames()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeAll(path(), kSample);
        IniFile ini(path());
        QVERIFY_THROWS_EXCEPTION(IniNameError, ini.writeString(section, key, value));
        // A refused write leaves the file byte for byte as it was.
        QCOMPARE(readFile(path()), QByteArray(kSample));
    }

    void listsAndErasing()
    {
        writeAll(path(), kSample);
        IniFile ini(path());
        // The second servis section is not listed again, and Blanks comes without its blanks.
        QCOMPARE(ini.sections(), QStringList({ "Servis", "Blanks" }));
        // Dup and dup count as one key, listed once under the first spelling.
        QCOMPARE(ini.keys("SERVIS"),
            QStringList({ "TimeOutKORTCheck", "Name", "Single", "Mismatched", "Twice", "Dup" }));
        QVERIFY(ini.sectionExists("blanks"));
        QVERIFY(ini.valueExists("servis", "NAME"));
        QVERIFY(!ini.valueExists("servis", "Later"));

        // Deleting removes every line of the key, the dup=second line included, so neither
        // spelling answers afterwards.
        ini.deleteKey("servis", "dup");
        QVERIFY(!ini.valueExists("servis", "Dup"));
        QVERIFY(!readFile(path()).contains("second"));

        // Erasing removes both sections that match servis, along with their comment and text
        // lines, and keeps everything else.
        ini.eraseSection("SERVIS");
        QVERIFY(!ini.sectionExists("servis"));
        QCOMPARE(readFile(path()),
            QByteArray("; leading comment\norphan=before any section\n[ Blanks ]\nk=v\n"));
    }

    void secondObjectSeesWrites()
    {
        IniFile first(path());
        IniFile second(path());
        QCOMPARE(second.readString("s", "k", "none"), QString("none"));
        first.writeString("s", "k", "one");
        // The second object did not keep what it read before: it sees the first object's write.
        QCOMPARE(second.readString("s", "k"), QString("one"));
        second.writeString("s", "k", "two");
        // This write by first must not put back its older k; the final read shows two.
        first.writeString("s", "other", "x");
        QCOMPARE(IniFile(path()).readString("s", "k"), QString("two"));
    }

    void failedSaveKeepsFileAndState()
    {
        const QString missing = m_dir->filePath("no-such-folder/client.ini");
        IniFile ini(missing);
        // With the folder missing the save throws FileError. A read through the same object still
        // answers the default, so the refused value was not kept.
        QVERIFY_THROWS_EXCEPTION(FileError, ini.writeString("s", "k", "v"));
        QCOMPARE(ini.readString("s", "k", "none"), QString("none"));
    }

    // A settings file past the size limit is not read: reads answer the defaults, and a write,
    // which would replace the file with what little was read, is refused with a message that
    // names the file and the limit. A file at the limit is read.
    void oversizedFile_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << kMaxIniFileBytes << true;
        QTest::newRow("one byte over") << kMaxIniFileBytes + 1 << false;
    }

    void oversizedFile()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        writeAll(path(), "[s]\nk=v\n");
        QFile file(path());
        // resize pads with zero bytes, so the file grows past its one section without changing it.
        QVERIFY(file.resize(size)); // sparse: zeros after the last line
        IniFile ini(path());
        QCOMPARE(ini.readString("s", "k", "none"), read ? QString("v") : QString("none"));
        QCOMPARE(ini.hasReadError(), !read);
        if (read)
            return;
        const QString limit = QString::number(kMaxIniFileBytes);
        QVERIFY(ini.readError().contains(limit));
        QVERIFY(ini.readError().contains(path()));
        try {
            ini.writeString("s", "k", "w");
            QFAIL("writing over a file that was not read must fail");
        } catch (const FileError &error) {
            QVERIFY2(error.message().contains(limit), qPrintable(error.message()));
            QVERIFY2(error.message().contains(path()), qPrintable(error.message()));
        }
        // The refused write left the file at its padded size.
        QCOMPARE(QFileInfo(path()).size(), size);
    }

private:
    QString path() const { return m_dir->filePath(QStringLiteral("client.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

ORVA_REGISTER_TEST(TestIniFile)
#include "tst_inifile.moc"
