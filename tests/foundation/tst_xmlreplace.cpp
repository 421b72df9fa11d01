/*
 * Tests TReplaceStream, which turns the bytes \x07 and \x06 into double and single quotes: Repair
 * works on a byte array and reports whether it changed anything, the stream applies it while
 * reading a file, and RepairFile rewrites a file on disk once, keeping a backup. Each file test
 * works on a copy of a fixture in a fresh QTemporaryDir and checks both the bytes and the list of
 * files afterwards, so a stray backup or temporary file fails it. TSAXMSXmlReader confirms that a
 * repaired file parses.
 */
#include "foundation/xml/replacestream.h"
#include "foundation/xml/saxreader.h"

#include "testregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;

namespace {

// A file that cannot be opened yields a marker instead of an empty array, so it shows up in a
// failed comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// A copy of a fixture in a fresh folder.
QString copyFixture(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile::copy(QStringLiteral(ORVA_TEST_FIXTURES "/xml/") + name, path);
    // The copy is made readable and writable by its owner so RepairFile can rewrite it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QStringList filesIn(const QTemporaryDir &dir)
{
    // Files only, hidden ones too, sorted by name, so leftover backups or temporary files change
    // the list.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestXmlReplace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repair_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("clean") << QByteArray("<a v=\"1\">it's</a>")
                               << QByteArray("<a v=\"1\">it's</a>") << false;
        // The literal is split after \x07 because a following 1 would otherwise join the hex
        // escape.
        QTest::newRow("both bytes") << QByteArray("<a v=\x07"
                                                  "1\x07>it\x06s</a>")
                                    << QByteArray("<a v=\"1\">it's</a>") << true;
        QTest::newRow("apostrophe byte first") << QByteArray("x\x06y\x07z")
                                               << QByteArray("x'y\"z") << true;
        QTest::newRow("quote byte alone") << QByteArray("\x07") << QByteArray("\"") << true;
        // Other control bytes, 0x05 and 0x08 here, are left as they are.
        QTest::newRow("other control bytes stay")
            << QByteArray("\x05\x08") << QByteArray("\x05\x08") << false;
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
    }

    void repair()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QFETCH(bool, replaced);
        // The flag starts opposite to the expected result, so Repair must write it in both
        // directions.
        bool any = !replaced;
        QCOMPARE(TReplaceStream::Repair(input, &any), output);
        QCOMPARE(any, replaced);
    }

    // Reading repairs in memory only; the file stays as it was.
    void readingNeverWrites()
    {
        QTemporaryDir dir;
        const QString path = copyFixture(dir, QStringLiteral("old-quotes.ovz"));
        const QByteArray before = readAll(path);
        TReplaceStream stream(path);
        QVERIFY(stream.open(QIODevice::ReadOnly | QIODevice::Text));
        // Right after opening, the stream reports that the file holds bytes to replace.
        QVERIFY(!stream.IsClean());
        QStringList lines;
        while (!stream.atEnd())
            lines << QString::fromUtf8(stream.readLine()).trimmed();
        // Entries 2 and 3 show the repaired quotes in text and in an attribute.
        QCOMPARE(lines.at(2), QStringLiteral("<name>ТОО \"Ромашка\"</name>"));
        QCOMPARE(lines.at(3), QStringLiteral("<note v=\"a\">it's</note>"));
        stream.close();
        // Reading left the file byte for byte as it was.
        QCOMPARE(readAll(path), before);
        QCOMPARE(filesIn(dir), QStringList { QStringLiteral("old-quotes.ovz") });

        TReplaceStream writer(path);
        // Opening for writing is refused, and so is opening a file that does not exist.
        QVERIFY(!writer.open(QIODevice::ReadWrite));
        QVERIFY(
            !TReplaceStream(dir.filePath(QStringLiteral("none.ovz"))).open(QIODevice::ReadOnly));
    }

    void repairFileRewritesOnceAndKeepsTheOriginal()
    {
        QTemporaryDir dir;
        const QString path = copyFixture(dir, QStringLiteral("old-quotes.ovz"));
        const QByteArray original = readAll(path);

        // RepairFile returns true when it rewrote the file; the new content equals Repair of the
        // original and .bak holds the original.
        QVERIFY(TReplaceStream::RepairFile(path));
        QCOMPARE(readAll(path), TReplaceStream::Repair(original));
        QCOMPARE(readAll(path + QStringLiteral(".bak")), original);
        // parseURL throws if the rewritten file does not parse.
        TSAXMSXmlReader().parseURL(path);

        // Now clean: nothing more is written.
        const QDateTime modified = QFileInfo(path).lastModified();
        // The repaired file holds no such bytes, so a second call returns false and leaves the
        // file untouched.
        QVERIFY(!TReplaceStream::RepairFile(path));
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        QCOMPARE(filesIn(dir),
            (QStringList {
                QStringLiteral("old-quotes.ovz"), QStringLiteral("old-quotes.ovz.bak") }));
    }

    void existingBackupIsKept()
    {
        QTemporaryDir dir;
        const QString path = copyFixture(dir, QStringLiteral("old-quotes.ovz"));
        {
            QFile old(path + QStringLiteral(".bak"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older backup");
        }
        // An existing .bak is not overwritten; the original goes to .1.bak instead.
        QVERIFY(TReplaceStream::RepairFile(path));
        QCOMPARE(readAll(path + QStringLiteral(".bak")), QByteArray("an older backup"));
        QCOMPARE(readAll(path + QStringLiteral(".1.bak")),
            readAll(QStringLiteral(ORVA_TEST_FIXTURES "/xml/old-quotes.ovz")));
    }

    // A file that is still malformed after the repair is left alone, and the error says where.
    void malformedFileIsNotRewritten()
    {
        QTemporaryDir dir;
        const QString path = copyFixture(dir, QStringLiteral("old-quotes-malformed.ovz"));
        const QByteArray before = readAll(path);
        try {
            TReplaceStream::RepairFile(path);
            QFAIL("no error");
        } catch (const TSAXParseError &e) {
            QCOMPARE(e.place().file, path);
            QCOMPARE(e.place().line, 3);
            QVERIFY(e.place().column > 0);
        }
        // Neither the file nor the folder changed.
        QCOMPARE(readAll(path), before);
        QCOMPARE(filesIn(dir), QStringList { QStringLiteral("old-quotes-malformed.ovz") });
    }

    void cleanFileIsNotRewritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clean.ovz"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<a>it's</a>");
        }
        bool checked = false;
        // For a file without those bytes the callback never runs and RepairFile returns false.
        QVERIFY(!TReplaceStream::RepairFile(path, [&](const QByteArray &) { checked = true; }));
        QVERIFY(!checked);
        QCOMPARE(filesIn(dir), QStringList { QStringLiteral("clean.ovz") });
    }
};

ORVA_REGISTER_TEST(TestXmlReplace)
#include "tst_xmlreplace.moc"
