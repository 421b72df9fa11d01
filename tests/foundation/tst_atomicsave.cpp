#include "foundation/atomicsave.h"
#include "foundation/orvaerror.h"

#include "atomicsave_contents.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// What stands at the path a save is asked to replace.
enum class Target { Device, DeviceLink, Fifo, Socket, Folder, DanglingLink, ReadOnlyFile };

// A socket file at `path` (the socket itself is closed at once; the file stays).
bool makeSocketFile(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const bool made = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

// Type and permission bits of what is at `path`, not following a link.
mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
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

    // Only a regular file is ever replaced: what stands there otherwise stays as it was, and the
    // error says what it is.
    void refusesWhatIsNoFile_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("device") << Target::Device << QStringLiteral("устройство");
        QTest::newRow("link to a device") << Target::DeviceLink << QStringLiteral("устройство");
        QTest::newRow("named pipe") << Target::Fifo << QStringLiteral("именованный канал");
        QTest::newRow("socket") << Target::Socket << QStringLiteral("сокет");
        QTest::newRow("folder") << Target::Folder << QStringLiteral("папка");
        QTest::newRow("link to nothing")
            << Target::DanglingLink << QStringLiteral("ссылка указывает на файл, которого нет");
        QTest::newRow("read-only file")
            << Target::ReadOnlyFile << QStringLiteral("только для чтения");
    }
    void refusesWhatIsNoFile()
    {
        QFETCH(Target, target);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("target"));
        switch (target) {
        case Target::Device:
            path = QStringLiteral("/dev/null");
            break;
        case Target::DeviceLink:
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case Target::Fifo:
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            break;
        case Target::Socket:
            QVERIFY(makeSocketFile(path));
            break;
        case Target::Folder:
            QVERIFY(QDir().mkpath(path));
            break;
        case Target::DanglingLink:
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
            break;
        case Target::ReadOnlyFile:
            writeFile(path, "kept");
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
            break;
        }
        const mode_t before = modeOf(path);
        const QStringList filesBefore
            = QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        try {
            saveFileAtomically(path, "replacement");
            QFAIL("saved");
        } catch (const FileError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
        }
        QCOMPARE(modeOf(path), before);
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            filesBefore);
        if (target == Target::ReadOnlyFile)
            QCOMPARE(readFile(path), QByteArray("kept"));
    }

    // Saving through a link replaces the file it points to, in that file's folder, with that
    // file's permissions; the link stays a link to it.
    void writesThroughLink()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(folder));
        const QString real = folder + QStringLiteral("/doc.ovz");
        writeFile(real, "old");
        QVERIFY(
            QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QString link = dir.filePath(QStringLiteral("link.ovz"));
        QVERIFY(QFile::link(QStringLiteral("real/doc.ovz"), link));
        const QString chained = dir.filePath(QStringLiteral("chained.ovz"));
        QVERIFY(QFile::link(link, chained));

        saveFileAtomically(link, "new");
        QCOMPARE(readFile(real), QByteArray("new"));
        QVERIFY(S_ISLNK(modeOf(link)));
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        QCOMPARE(modeOf(real) & 0777, mode_t(0640));

        saveFileAtomically(chained, "newer");
        QCOMPARE(readFile(real), QByteArray("newer"));
        QVERIFY(S_ISLNK(modeOf(chained)) && S_ISLNK(modeOf(link)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({ "chained.ovz", "link.ovz" }));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({ "doc.ovz" }));
    }

    // A planted failure of each step of the save: the old file stays byte for byte, nothing is
    // left behind, and the message names the file and the cause in the user's words.
    void failedStepKeepsOldFile_data()
    {
        QTest::addColumn<SaveStep>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("write, disk full")
            << SaveStep::Write << ENOSPC << QStringLiteral("на устройстве не осталось места");
        QTest::newRow("write, quota") << SaveStep::Write << EDQUOT << QStringLiteral("квота");
        QTest::newRow("fsync, I/O error")
            << SaveStep::Sync << EIO << QStringLiteral("ошибка ввода-вывода");
        QTest::newRow("rename, no right")
            << SaveStep::Rename << EACCES << QStringLiteral("нет прав на запись");
    }
    void failedStepKeepsOldFile()
    {
        QFETCH(SaveStep, step);
        QFETCH(int, error);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("OutDocs.xml");
        const QString other = dir.filePath("other.xml");
        saveFileAtomically(path, "old");
        injectSaveFault(step, QStringLiteral("Out*.xml"), error);
        // Another file is not hit by the fault.
        saveFileAtomically(other, "other");
        try {
            saveFileAtomically(path, "new");
            clearSaveFaults();
            QFAIL("saved");
        } catch (const FileError &failure) {
            QVERIFY2(failure.message().contains(path), qPrintable(failure.message()));
            QVERIFY2(failure.message().contains(expected), qPrintable(failure.message()));
        }
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(leftovers(dir.path()), QStringList({ "other.xml" }));
        // The fault struck once; the next save goes through.
        saveFileAtomically(path, "new");
        QCOMPARE(readFile(path), QByteArray("new"));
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
