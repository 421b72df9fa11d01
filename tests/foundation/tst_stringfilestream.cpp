/*
 * Tests a stream that keeps in memory an optional starting text followed by everything written,
 * and copies each write to a mirror file in a given folder, or in a fallback folder when the first
 * is missing. The mirror gets a GUID name with suffix .txt, starts empty, is not readable by group
 * or others, and is deleted with the stream unless keep() was called. SaveToFile writes the whole
 * buffer and LoadFromFile appends a file's bytes without touching the mirror; bytes pass through
 * without any change of encoding.
 */
#include "foundation/stringfilestream.h"

#include "foundation/guid.h"
#include "foundation/orvaerror.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

class TestStringFileStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The starting text "head:" appears in text() but never in the mirror, which holds only the
    // two writes that writeCount counts.
    void writesGoToMirrorAndMemory()
    {
        QTemporaryDir folder;
        QTemporaryDir fallback;
        QString mirror;
        {
            TStringFileStream stream("head:", folder.path(), fallback.path());
            mirror = stream.mirrorPath();
            const QFileInfo info(mirror);
            QCOMPARE(info.absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
            QCOMPARE(info.suffix(), QString("txt"));
            QVERIFY(isGuidText(info.completeBaseName()));
            QCOMPARE(info.size(), 0);
            QCOMPARE(info.permissions() & (QFile::ReadOther | QFile::ReadGroup),
                QFileDevice::Permissions());

            stream.WriteText(QString::fromUtf8("Строка 1\n"));
            stream.Write("line 2");
            QCOMPARE(stream.writeCount(), 2);
            QCOMPARE(stream.text(), QString::fromUtf8("head:Строка 1\nline 2"));
            QCOMPARE(readFile(mirror), QByteArray("Строка 1\nline 2"));
        }
        QVERIFY(!QFileInfo::exists(mirror)); // removed with its owner
    }

    void keptMirrorStays()
    {
        QTemporaryDir folder;
        QString mirror;
        {
            TStringFileStream stream({}, folder.path(), folder.path());
            stream.Write("report");
            stream.keep();
            mirror = stream.mirrorPath();
        }
        QCOMPARE(readFile(mirror), QByteArray("report"));
    }

    // The first folder does not exist, so the mirror is created in the fallback folder.
    void missingFolderFallsBack()
    {
        QTemporaryDir fallback;
        TStringFileStream stream({}, fallback.filePath("missing"), fallback.path());
        QCOMPARE(QFileInfo(stream.mirrorPath()).absolutePath(),
            QFileInfo(fallback.path()).absoluteFilePath());
    }

    // With neither folder present the constructor throws FileError.
    void noFolderAtAllFails()
    {
        QTemporaryDir base;
        QVERIFY_THROWS_EXCEPTION(
            FileError, TStringFileStream({}, base.filePath("a"), base.filePath("b")));
    }

    // LoadFromFile appends to the starting text "x" instead of replacing it; a missing file throws
    // FileError and leaves the buffer as it was.
    void saveAndLoad()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("body.xml");
        {
            TStringFileStream stream({}, folder.path(), folder.path());
            stream.WriteText(QString::fromUtf8("<a>Ә</a>"));
            stream.SaveToFile(path);
        }
        QCOMPARE(readFile(path), QByteArray("<a>Ә</a>"));

        TStringFileStream stream("x", folder.path(), folder.path());
        stream.LoadFromFile(path);
        QCOMPARE(stream.text(), QString::fromUtf8("x<a>Ә</a>"));
        QCOMPARE(readFile(stream.mirrorPath()), QByteArray()); // loading does not write
        QVERIFY_THROWS_EXCEPTION(FileError, stream.LoadFromFile(folder.filePath("missing")));
        // A file that opens but fails while being read (its first page is never mapped)
        // appends nothing.
        QVERIFY_THROWS_EXCEPTION(FileError, stream.LoadFromFile("/proc/self/mem"));
        QCOMPARE(stream.text(), QString::fromUtf8("x<a>Ә</a>"));
    }

    // A message body is a byte string: bytes that are not UTF-8 (a Windows-1251 body, a
    // zero byte) reach the mirror, the buffer and the saved file unchanged, and come back
    // from a file unchanged.
    void bytesPassThroughUnchanged()
    {
        // The same four bytes serve as the starting text and as the one write, so the buffer and
        // the saved file hold them twice and the mirror holds them once.
        const QByteArray body("\xc0\xff\x00\x81", 4);
        QTemporaryDir folder;
        const QString path = folder.filePath("body.bin");
        {
            TStringFileStream stream(body, folder.path(), folder.path());
            stream.Write(body);
            QCOMPARE(stream.DataString(), body + body);
            QCOMPARE(readFile(stream.mirrorPath()), body);
            stream.SaveToFile(path);
        }
        QCOMPARE(readFile(path), body + body);
        TStringFileStream stream({}, folder.path(), folder.path());
        stream.LoadFromFile(path);
        QCOMPARE(stream.DataString(), body + body);
    }
};

ORVA_REGISTER_TEST(TestStringFileStream)
#include "tst_stringfilestream.moc"
