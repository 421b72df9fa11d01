#include "repository/integritycheck.h"
#include "repository/store.h"

#include "temphome.h"
#include "testregistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace orva;

class TestIntegrityCheck : public QObject
{
    Q_OBJECT

private:
    // Runs the background check of `home` and waits for its outcome in this (main) thread's
    // event loop.
    static void checkInBackground(
        TStore &store, QThread **deliveredOn, RepositoryCheckResult &delivered)
    {
        QPointer<TCalculateRepository> thread = createRepositoryCheck(store);
        QObject::connect(thread, &TCalculateRepository::checked, thread,
            [&](const RepositoryCheckResult &result) {
                delivered = result;
                *deliveredOn = QThread::currentThread();
            });
        QSignalSpy spy(thread.data(), &TCalculateRepository::checked);
        thread->resume();
        // Start-up is not held up: the caller is back at once, and neither the store nor any
        // receiver sees the outcome before this thread's event loop delivers it.
        QVERIFY(*deliveredOn == nullptr);
        QCOMPARE(store.integrity(), RepositoryIntegrity::NotYetChecked);
        QVERIFY(spy.wait(60000));
        // The thread object goes by itself once it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    }

private Q_SLOTS:
    void intactRepositoryReachesTheMainThread()
    {
        test::TempHome home;
        TStore store(home.path());
        QThread *deliveredOn = nullptr;
        RepositoryCheckResult result;
        checkInBackground(store, &deliveredOn, result);
        QCOMPARE(result.status, RepositoryIntegrity::Intact);
        QCOMPARE(deliveredOn, QCoreApplication::instance()->thread());
        QCOMPARE(store.integrity(), RepositoryIntegrity::Intact);
        QVERIFY(store.integrityFlag());
        QCOMPARE(store.integrityReport(), QStringLiteral("2024.2"));
    }

    void damageReachesTheStore()
    {
        test::TempHome home;
        TStore store(home.path());
        QFile file(home.filePath("Repository/d200.00.12/formlist.xml"));
        QVERIFY(file.open(QIODevice::Append));
        file.write(" ");
        file.close();
        QThread *deliveredOn = nullptr;
        RepositoryCheckResult result;
        checkInBackground(store, &deliveredOn, result);
        QCOMPARE(result.status, RepositoryIntegrity::Damaged);
        QCOMPARE(result.lines(), QStringList { "изменён: d200.00.12/formlist.xml" });
        QVERIFY(!store.integrityFlag());
        QVERIFY2(store.GetStatusText().contains("изменён: d200.00.12/formlist.xml"),
            qPrintable(store.GetStatusText()));
    }

    // A link to a pipe where the check would read would hold the check (and the program's
    // exit, which waits for it) for ever; the link is reported instead.
    void linkToAPipeDoesNotHoldUpTheCheck()
    {
        test::TempHome home;
        TStore store(home.path());
        QCOMPARE(::mkfifo(QFile::encodeName(home.filePath("pipe")).constData(), 0600), 0);
        QVERIFY(QFile::remove(home.filePath("Repository/d700.00.15/tree.xml")));
        QVERIFY(
            QFile::link(home.filePath("pipe"), home.filePath("Repository/d700.00.15/tree.xml")));
        QThread *deliveredOn = nullptr;
        RepositoryCheckResult result;
        checkInBackground(store, &deliveredOn, result);
        QCOMPARE(result.status, RepositoryIntegrity::Damaged);
        QCOMPARE(
            result.findings, QList { SealFinding::of(SealFinding::Link, "d700.00.15/tree.xml") });
        QVERIFY2(store.GetStatusText().contains("d700.00.15/tree.xml"),
            qPrintable(store.GetStatusText()));
    }

    void uncheckableRepositoryIsNotShownIntact()
    {
        test::TempHome home;
        TStore store(home.path());
        QVERIFY(QFile::remove(store.DocsPath()));
        QThread *deliveredOn = nullptr;
        RepositoryCheckResult result;
        checkInBackground(store, &deliveredOn, result);
        QCOMPARE(result.status, RepositoryIntegrity::NotChecked);
        QCOMPARE(store.integrity(), RepositoryIntegrity::NotChecked);
        QVERIFY2(
            store.integrityReport().contains("не проверена"), qPrintable(store.integrityReport()));
    }

    void runRepositoryCheckAnswers_data()
    {
        QTest::addColumn<bool>("damage");
        QTest::addColumn<bool>("empty");
        QTest::newRow("intact") << false << true;
        QTest::newRow("damaged") << true << false;
    }

    void runRepositoryCheckAnswers()
    {
        QFETCH(bool, damage);
        QFETCH(bool, empty);
        test::TempHome home;
        TStore store(home.path());
        if (damage)
            QVERIFY(QFile::remove(home.filePath("Repository/d110.00.19/tree.xml")));
        QCOMPARE(RunRepositoryCheck(store).isEmpty(), empty);
        QCOMPARE(store.integrityFlag(), !damage);
    }

    void destroyingARunningCheckStopsIt()
    {
        test::TempHome home;
        TStore store(home.path());
        auto *thread = new TCalculateRepository(store.RootPath());
        int reports = 0;
        RepositoryIntegrity reported = RepositoryIntegrity::NotChecked;
        connect(
            thread, &TCalculateRepository::checked, thread,
            [&](const RepositoryCheckResult &result) {
                ++reports;
                reported = result.status;
            },
            Qt::DirectConnection);
        thread->resume();
        delete thread; // must neither hang nor crash
        // The check either finished before it was asked to stop or gave up; an interrupted
        // walk must never pass for damage of an intact repository.
        QVERIFY(reports <= 1);
        QVERIFY(reported != RepositoryIntegrity::Damaged);
    }
};

ORVA_REGISTER_TEST(TestIntegrityCheck)
#include "tst_integritycheck.moc"
