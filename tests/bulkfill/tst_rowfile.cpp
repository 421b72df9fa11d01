/*
 * Checks parseRowFile and readRowFile. The reads test feeds bytes and compares the detected
 * format, encoding and column names, and, through placedRows, each cell's column, line, position
 * and text. The fault and limit tests expect a RowFileError carrying a place or a message
 * fragment. writtenFilesReadBack writes with writeCsv or writeJson and parses the bytes back, and
 * the last test drives readRowFile on a pipe, a directory and an oversized file.
 */
#include "bulkfill/rowfile.h"
#include "foundation/cp1251.h"
#include "foundation/orvaerror.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace orva;
using namespace orva::test;

// Registered so RowFileFormat can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(orva::RowFileFormat)

namespace {

// The rows as "line:position=value" per cell, "|" between cells, one entry per row.
QStringList placedRows(const RowFile &file)
{
    QStringList rows;
    for (const RowFileRow &row : file.rows) {
        QStringList cells;
        for (const RowCell &cell : row.cells) {
            cells << QStringLiteral("%1:%2:%3=%4")
                         .arg(file.columns.at(cell.column))
                         .arg(cell.line)
                         .arg(cell.position)
                         .arg(cell.text);
        }
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

// The reader of spreadsheet files: what it finds, what each value is and where it stands, the
// faults it names by place, and that the writer's files read back as written.
class TestRowFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<RowFileFormat>("format");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("csv ; with BOM, CR LF")
            << QByteArray("\xEF\xBB\xBF"
                          "a;b\r\n1;2\r\n")
            << RowFileFormat::Csv << "UTF-8" << QStringList { "a", "b" }
            << QStringList { "a:2:1=1|b:2:2=2" };
        // The header decides the separator: "a,b,c;d" gives comma, so "c;d" is one column name and
        // "3;4" one value.
        QTest::newRow("csv , chosen by the header")
            << QByteArray("a,b,c;d\n1,2,3;4\n") << RowFileFormat::Csv << "UTF-8"
            << QStringList { "a", "b", "c;d" } << QStringList { "a:2:1=1|b:2:2=2|c;d:2:3=3;4" };
        QTest::newRow("quoted separator, quote and line break")
            << QByteArray("a;b\n\"x;y\";\"say \"\"hi\"\"\nnext\"\n3;4\n") << RowFileFormat::Csv
            << "UTF-8" << QStringList { "a", "b" }
            << QStringList { "a:2:1=x;y|b:2:2=say \"hi\"\nnext", "a:4:1=3|b:4:2=4" };
        // The bytes are produced with toCp1251, and the reader must report Windows-1251.
        QTest::newRow("Windows-1251")
            << (toCp1251(QStringLiteral("имя;сумма\r\nАсель;5\r\n"))) << RowFileFormat::Csv
            << "Windows-1251" << QStringList { "имя", "сумма" }
            << QStringList { "имя:2:1=Асель|сумма:2:2=5" };
        QTest::newRow("ragged: short rows give fewer values, blank lines and empty rows go")
            << QByteArray("a;b;c\n1\n\n;;\n4;5\n") << RowFileFormat::Csv << "UTF-8"
            << QStringList { "a", "b", "c" } << QStringList { "a:2:1=1", "a:5:1=4|b:5:2=5" };
        QTest::newRow("blank lines before the header")
            << QByteArray("\r\n\na,b\n1,2\n") << RowFileFormat::Csv << "UTF-8"
            << QStringList { "a", "b" } << QStringList { "a:4:1=1|b:4:2=2" };
        // A separator at the very end with no line break still yields an empty cell for b.
        QTest::newRow("no final line break")
            << QByteArray("a;b\n1;") << RowFileFormat::Csv << "UTF-8" << QStringList { "a", "b" }
            << QStringList { "a:2:1=1|b:2:2=" };
        // Tab separates; ';' and ',' inside values stay as text.
        QTest::newRow("tsv") << QByteArray("a\tb\n1;x\t2,5\n") << RowFileFormat::Tsv << "UTF-8"
                             << QStringList { "a", "b" } << QStringList { "a:2:1=1;x|b:2:2=2,5" };
        // Quotes are undone, but a leading '=' or '+' stays part of the text.
        QTest::newRow("a formula-looking cell is text")
            << QByteArray("a;b\n\"=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";+1\n")
            << RowFileFormat::Csv << "UTF-8" << QStringList { "a", "b" }
            << QStringList { "a:2:1==HYPERLINK(\"http://x\";\"y\")|b:2:2=+1" };
        QTest::newRow("json: keys in order of use, numbers as written, null not given")
            << QByteArray("[\n {\"a\": \"x\\\"y\\u0410\", \"b\": 12.50},\n"
                          " {\"c\": true, \"a\": null, \"b\": -1e3}\n]\n")
            << RowFileFormat::Json << "UTF-8" << QStringList { "a", "b", "c" }
            << QStringList { "a:2:8=x\"yА|b:2:27=12.50", "c:3:8=1|b:3:30=-1e3" };
        // An empty array is valid JSON and gives no columns and no rows.
        QTest::newRow("json: empty array") << QByteArray(" [ ] ") << RowFileFormat::Json << "UTF-8"
                                           << QStringList {} << QStringList {};
    }
    void reads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(RowFileFormat, format);
        // No format is passed, so it is detected from the bytes.
        const RowFile file = parseRowFile(bytes);
        QCOMPARE(file.format, format);
        QTEST(file.encoding, "encoding");
        QTEST(file.columns, "columns");
        QTEST(placedRows(file), "rows");
    }

    void faultsNamePlace_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");

        QTest::newRow("quote left open")
            << QByteArray("a;b\n1;2\n3;\"4\n5\n") << 3 << 3 << "кавычка не закрыта";
        QTest::newRow("text after a closing quote")
            << QByteArray("a;b\n\"1\"x;2\n") << 2 << 4 << "после закрывающей кавычки";
        QTest::newRow("more values than columns")
            << QByteArray("a;b\n1;2\n1;2;3\n") << 3 << 3 << "в записи 3 значений";
        QTest::newRow("column named twice") << QByteArray("a;b;a\n") << 1 << 3 << "дважды";
        QTest::newRow("column without name") << QByteArray("a;;b\n") << 1 << 2 << "без названия";
        // A BOM alone counts as an empty file: there is no header line.
        QTest::newRow("empty file") << QByteArray("\xEF\xBB\xBF") << 1 << 1 << "нет строки";
        // The explicit length 4 keeps the embedded zero byte; a UTF-16 byte order mark is refused.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE"
                                              "a\0",
            4) << 1 << 1 << "UTF-16";
        QTest::newRow("json nested value") << QByteArray("[{\"a\": \"1\"},\n {\"b\": {\"c\": 1}}]")
                                           << 2 << 8 << "текстом или числом";
        // The place is the second "a" key's opening quote, at column 11.
        QTest::newRow("json key twice")
            << QByteArray("[{\"a\": 1, \"a\": 2}]") << 1 << 11 << "повторяется";
        // "1." has no digit after the point; the fault is placed where the number starts.
        QTest::newRow("json bad number") << QByteArray("[{\"a\": 1.}]") << 1 << 8 << "число";
        QTest::newRow("json raw line break in a string")
            << QByteArray("[{\"a\": \"x\ny\"}]") << 1 << 10 << "управляющий символ";
        QTest::newRow("json trailing text") << QByteArray("[]x") << 1 << 3 << "после массива";
    }
    void faultsNamePlace()
    {
        QFETCH(QByteArray, bytes);
        try {
            parseRowFile(bytes);
            // Reaching this line means the parse threw nothing, which fails the row.
            QFAIL("read without a fault");
        } catch (const RowFileError &error) {
            QTEST(int(error.place().line), "line");
            QTEST(int(error.place().column), "column");
            QFETCH(QString, message);
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    // Against the limits set below of 100 bytes, 3 rows, 4 columns and 32 characters: 200 bytes, 4
    // data rows, a 40-character value, 5 header names and 5 distinct JSON keys each exceed one
    // limit.
    void limitsBoundWhatIsRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("bytes") << QByteArray(200, 'a') << "больше";
        QTest::newRow("rows") << QByteArray("a\n1\n2\n3\n4\n") << "больше 3 строк";
        QTest::newRow("value length") << QByteArray("a\n") + QByteArray(40, 'x') << "длиннее";
        QTest::newRow("columns") << QByteArray("a;b;c;d;e\n") << "больше 4 значений";
        QTest::newRow("json keys")
            << QByteArray("[{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5}]") << "больше 4 разных";
    }
    void limitsBoundWhatIsRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        RowFileLimits limits;
        limits.maxBytes = 100;
        limits.maxRows = 3;
        limits.maxColumns = 4;
        limits.maxValueLength = 32;
        try {
            // The format is given as Auto only because limits is the third parameter.
            parseRowFile(bytes, RowFileFormat::Auto, limits);
            QFAIL("read beyond the limits");
        } catch (const RowFileError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    void writtenFilesReadBack_data()
    {
        QTest::addColumn<RowFileFormat>("format");
        QTest::newRow("csv") << RowFileFormat::Csv;
        QTest::newRow("json") << RowFileFormat::Json;
    }
    void writtenFilesReadBack()
    {
        QFETCH(RowFileFormat, format);
        // The column names need quoting or trimming: a separator inside one, and blanks around
        // another.
        const QStringList columns { "Номер", "a;b", " padded " };
        // The values cover an empty value, a quote, CR LF, leading blanks, a leading '=', a tab, a
        // backslash and a control character.
        const QList<QStringList> rows { { "1", "x;y", "" },
            { "say \"hi\"", "line\r\nbreak", " lead" }, { "=1+1", "tab\there", "Қазақ \\ \x01" } };
        // The read uses format detection, which must find the format that was written.
        const QByteArray bytes
            = format == RowFileFormat::Json ? writeJson(columns, rows) : writeCsv(columns, rows);
        const RowFile file = parseRowFile(bytes);
        QCOMPARE(file.format, format);
        if (format == RowFileFormat::Csv) {
            // The reader trims header names; values keep their blanks.
            QCOMPARE(file.columns, (QStringList { "Номер", "a;b", "padded" }));
        } else {
            QCOMPARE(file.columns, columns);
        }
        QCOMPARE(file.rows.size(), rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // Values are sized to all columns, so any cell the file does not give compares as an
            // empty string, as the first row's empty third value expects.
            QStringList values(columns.size());
            for (const RowCell &cell : file.rows.at(r).cells)
                values[cell.column] = cell.text;
            QCOMPARE(values, rows.at(r));
        }
    }

    void onlyRegularFilesAreRead()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("rows.csv"));
        // mkfifo makes a named pipe; readRowFile must throw FileError for it, and for a directory,
        // rather than read them.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY_THROWS_EXCEPTION(FileError, readRowFile(fifo));
        QVERIFY_THROWS_EXCEPTION(FileError, readRowFile(dir.path()));
        // A file above the limit is refused before it is read.
        const QString big = dir.filePath(QStringLiteral("big.csv"));
        // A 4,098-byte file against a 1,024-byte limit must give FileError, not a RowFileError
        // from parsing.
        writeFile(big, QByteArray("a\n") + QByteArray(4096, '1'));
        RowFileLimits limits;
        limits.maxBytes = 1024;
        QVERIFY_THROWS_EXCEPTION(FileError, readRowFile(big, RowFileFormat::Auto, limits));
    }
};

ORVA_REGISTER_TEST(TestRowFile)
#include "tst_rowfile.moc"
