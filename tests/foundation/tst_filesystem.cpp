#include "foundation/filesystem.h"

#include "testregistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace orva;

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool waitForFile(const QString &path)
{
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

} // namespace

class TestFileSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deleteFolderTreeLeavesLinkTargetsAlone()
    {
        QTemporaryDir base;
        const QString outside = base.filePath("outside");
        const QString tree = base.filePath("tree");
        QVERIFY(QDir().mkpath(outside + "/inner"));
        QVERIFY(writeFile(outside + "/keep.txt", "keep"));
        QVERIFY(writeFile(outside + "/inner/keep2.txt", "keep"));

        QVERIFY(QDir().mkpath(tree + "/a/b"));
        QVERIFY(writeFile(tree + "/a/b/file.txt", "x"));
        QVERIFY(writeFile(tree + "/.hidden", "x"));
        QVERIFY(QFile::link(outside, tree + "/link-to-folder"));
        QVERIFY(QFile::link(outside, tree + "/a/b/deep-link"));
        QVERIFY(QFile::link(outside + "/keep.txt", tree + "/a/link-to-file"));
        QVERIFY(QFile::link(base.filePath("nowhere"), tree + "/broken-link"));
        QVERIFY(QFile::setPermissions(tree + "/a/b/file.txt", QFileDevice::ReadOwner));

        QVERIFY(DeleteFolderTree(tree));
        QVERIFY(!QFileInfo(tree).exists());
        QVERIFY(!QFileInfo(tree).isSymLink());
        QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
        QVERIFY(QFileInfo::exists(outside + "/inner/keep2.txt"));
    }

    void deleteFolderTreeOnALinkRemovesTheLinkOnly()
    {
        QTemporaryDir base;
        const QString outside = base.filePath("outside");
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(outside + "/keep.txt", "keep"));
        QVERIFY(QFile::link(outside, base.filePath("link")));

        QVERIFY(DeleteFolderTree(base.filePath("link")));
        QVERIFY(!QFileInfo(base.filePath("link")).isSymLink());
        QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
    }

    void deleteFolderTreeOnMissingFolder()
    {
        QTemporaryDir base;
        QVERIFY(DeleteFolderTree(base.filePath("missing")));
        QVERIFY(!DeleteFolderTree(QString()));
    }

    void runProgramStartsWithoutWaiting()
    {
        QTemporaryDir base;
        const QString marker = base.filePath("started marker");
        QVERIFY(!RunProgram("/bin/sh", { "-c", "sleep 1; echo done > \"$1\"", "sh", marker }));
        QVERIFY(!QFileInfo::exists(marker)); // returned before the program ended
        QVERIFY(waitForFile(marker));
    }

    void runProgramCommandLineAndFolder()
    {
        QTemporaryDir base;
        QVERIFY(!RunProgram("/bin/sh", { "-c", "pwd > here.txt" }, base.path()));
        QVERIFY(waitForFile(base.filePath("here.txt")));

        const QString marker = base.filePath("quoted name.txt");
        QVERIFY(!RunProgram("/bin/sh -c \"echo x > '" + marker + "'\""));
        QVERIFY(waitForFile(marker));
    }

    void runProgramFailureIsReturned()
    {
        const auto error = RunProgram("/nonexistent/orva-no-such-program", { "x" });
        QVERIFY(error.has_value());
        QCOMPARE(error->textId, 150910);
        QCOMPARE(error->captionId, 758);
        QCOMPARE(error->program, QString("/nonexistent/orva-no-such-program"));
        QVERIFY(!error->reason.isEmpty());
        QVERIFY(RunProgram(QString("   ")).has_value());
    }
};

ORVA_REGISTER_TEST(TestFileSystem)
#include "tst_filesystem.moc"
