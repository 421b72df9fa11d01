#include "foundation/atomicsave.h"
#include "foundation/orvaerror.h"

#include "atomicsave_contents.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

// Everything in the folder except the target itself.
QStringList leftovers(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("OutDocs.xml"));
    return names;
}

} // namespace

class TestAtomicSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("OutDocs.xml");
        saveFileAtomically(path, "first");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        saveFileAtomically(path, "second");
        QCOMPARE(readFile(path), QByteArray("second"));
        const QFileDevice::Permissions userBits
            = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser; // the same bits seen as "user"
        QCOMPARE(QFile::permissions(path) & ~userBits, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(leftovers(dir.path()), QStringList());
    }

    void missingFolderFailsAndNamesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("missing/OutDocs.xml");
        try {
            saveFileAtomically(path, "x");
            QFAIL("no error");
        } catch (const FileError &error) {
            QVERIFY(error.message().contains(path));
        }
    }

    // A writer killed at any moment leaves the whole old or the whole new content, and the
    // temporary files of killed writers do not pile up.
    void survivesKillAtRandomPoints()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("OutDocs.xml");
        const QByteArray oldContent = test::atomicSaveOldContent();
        const QByteArray newContent = test::atomicSaveNewContent();
        saveFileAtomically(path, oldContent);

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        int sawOld = 0;
        int sawNew = 0;
        for (int round = 0; round < 80; ++round) {
            QProcess child;
            child.start(QStringLiteral(ORVA_ATOMICSAVE_CHILD), { path });
            QVERIFY2(child.waitForReadyRead(20000), qPrintable(child.errorString()));
            QThread::usleep(random.bounded(40000));
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(20000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit); // killed, not finished

            const QByteArray content = readFile(path);
            QVERIFY2(content == oldContent || content == newContent,
                qPrintable(QStringLiteral("round %1: %2 bytes of neither content")
                               .arg(round)
                               .arg(content.size())));
            (content == oldContent ? sawOld : sawNew)++;
            // Each writer removes what the one before it left; at most the last one's remains.
            QVERIFY2(leftovers(dir.path()).size() <= 1,
                qPrintable(leftovers(dir.path()).join(QLatin1Char(' '))));
        }
        qInfo("old content %d times, new content %d times", sawOld, sawNew);

        saveFileAtomically(path, "after the crashes");
        QCOMPARE(readFile(path), QByteArray("after the crashes"));
        QCOMPARE(leftovers(dir.path()), QStringList());
    }
};

ORVA_REGISTER_TEST(TestAtomicSave)
#include "tst_atomicsave.moc"
