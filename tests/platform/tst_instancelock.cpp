/*
 * Tests the named lock that keeps a second instance from running. Within one process, a second
 * lock object with the same name is refused until the first unlocks. Across processes, the helper
 * program takes the lock, reports "locked" or "busy" on its first output line, and holds the lock
 * until a line arrives on its input. Each test uses a random name, so runs do not disturb each
 * other or a real instance.
 */
#include "platform/instancelock.h"

#include "foundation/guid.h"

#include "testregistry.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <signal.h>

using namespace orva;

namespace {

// A lock name no real instance uses.
QString testLockName()
{
    // Takes eight characters of a fresh GUID text, starting at position 1, so each test gets a
    // different name.
    return QStringLiteral("test-") + newGuidText().mid(1, 8);
}

// Starts the helper and waits for its answer ("locked" or "busy").
QByteArray startHolder(QProcess &child, const QString &name)
{
    child.start(QStringLiteral(ORVA_INSTANCELOCK_CHILD), { name });
    // Waits up to 20 seconds for the helper's first line. On timeout it returns a text that equals
    // neither "locked" nor "busy", so the caller's comparison fails and shows the reason.
    if (!child.waitForReadyRead(20000))
        return "no answer: " + child.errorString().toUtf8();
    return child.readLine().trimmed();
}

} // namespace

class TestInstanceLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondHolderInOneProcessIsRefused()
    {
        const QString name = testLockName();
        InstanceLock first(name);
        InstanceLock second(name);
        QVERIFY(first.tryLock());
        QVERIFY(first.tryLock()); // already held by this object
        QVERIFY(!second.tryLock());
        first.unlock();
        QVERIFY(second.tryLock());
    }

    void lockHeldByAnotherProcess()
    {
        const QString name = testLockName();
        QProcess holder;
        QCOMPARE(startHolder(holder, name), QByteArray("locked"));

        InstanceLock lock(name);
        QVERIFY(!lock.tryLock());
        // The lock file exists while another process holds it; tryLock still refuses.
        QVERIFY(QFileInfo::exists(lock.lockFilePath()));

        holder.write("\n"); // let it end normally, releasing the lock
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(holder.exitCode(), 0);
        QVERIFY(lock.tryLock());

        // Now the other process is the one refused.
        QProcess second;
        // The helper still starts and answers, but prints "busy" and exits at once, so
        // waitForFinished needs no input.
        QCOMPARE(startHolder(second, name), QByteArray("busy"));
        QVERIFY(second.waitForFinished(20000));
    }

    void lockOfKilledProcessIsTakenOver()
    {
        const QString name = testLockName();
        QProcess holder;
        QCOMPARE(startHolder(holder, name), QByteArray("locked"));
        ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(20000));

        InstanceLock lock(name);
        QVERIFY(QFileInfo::exists(lock.lockFilePath())); // left behind by the killed holder
        QVERIFY(lock.tryLock());
    }

    void namesBecomePlainFileNames()
    {
        const InstanceLock lock(QStringLiteral("../VAZUZU Mutex/x"));
        const QFileInfo info(lock.lockFilePath());
        // Slashes and spaces become underscores while dots stay, inside the prefix and ".lock"
        // suffix shown. The next check confirms the file lies directly in lockFolder().
        QCOMPARE(info.fileName(), QString("orva-.._VAZUZU_Mutex_x.lock"));
        QCOMPARE(info.absolutePath(), QFileInfo(InstanceLock::lockFolder()).absoluteFilePath());
    }
};

ORVA_REGISTER_TEST(TestInstanceLock)
#include "tst_instancelock.moc"
