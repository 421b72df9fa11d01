// The files the program rewrites survive a crash at any moment: a helper process saves one in
// two states in turn through the program's own write path and is killed (SIGKILL) after a
// random delay. After each kill the file must read, hold the whole of one state, and at most
// the killed writer's temporary file may remain, hidden from the readers. ORVA_CRASH_ROUNDS
// sets the number of kills per file (100 by default).

#include "crashsave_states.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/multirowform.h"
#include "document/saxdocumentreader.h"
#include "foundation/atomicsave.h"
#include "legacy/convertfile.h"
#include "repository/seal.h"
#include "repository/store.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"
#include "users/profilefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>

using namespace orva;
using namespace orva::test;

namespace {

// One rewritten file: where it is, how the helper saves it, its two states, how it is read.
struct Subject
{
    QString path;
    QStringList childArguments;
    QByteArray states[2];
    std::function<void()> read; // throws when the file does not read
    qint64 saveMicroseconds = 0; // one save in this process, to spread the kills over it
};

QString rightsPath(const TempHome &home)
{
    return home.filePath(QStringLiteral("Repository/spr/rights.xml"));
}

// Saves each state in this process, as the helper will, and keeps its bytes; state 0 stays.
void recordStates(Subject &subject, const std::function<void(int)> &saveState)
{
    QElapsedTimer clock;
    clock.start();
    for (const int state : { 1, 0 }) {
        saveState(state);
        subject.states[state] = readFile(subject.path);
    }
    subject.saveMicroseconds = clock.nsecsElapsed() / 2000;
}

Subject catalogue(const TempHome &home)
{
    Subject subject;
    TStore store(home.path());
    subject.path = store.DocsPath();
    subject.childArguments = { QStringLiteral("catalogue"), home.path() };
    FormSelection selection = FormSelection::read(store);
    recordStates(subject, [&](int state) {
        test::setCatalogueState(selection, state);
        selection.save(store);
    });
    // The seal leaves out the ticks and hidden leftovers: it must hold whatever the kill left.
    subject.read = [root = home.path()] {
        TStore(root).ReadDocList();
        const SealVerdict verdict = RepositorySeal::verify(TStore::RootPathOf(root));
        if (verdict.status != RepositoryIntegrity::Intact)
            throw std::runtime_error(verdict.lines().join(QLatin1Char(' ')).toStdString());
    };
    return subject;
}

Subject profile(const TempHome &home)
{
    Subject subject;
    subject.path = home.filePath(QStringLiteral("profile.xml"));
    // The states are made from a copy, as the file itself changes state.
    const QString source = home.filePath(QStringLiteral("profile-source.xml"));
    if (!QFile::copy(subject.path, source))
        throw std::runtime_error("cannot copy the profile");
    subject.childArguments = { QStringLiteral("profile"), home.path(), source };
    const RightsCatalogue rights = RightsCatalogue::load(rightsPath(home));
    const QList<TUserInfo> users = ProfileFile::read(subject.path, rights).users;
    recordStates(subject,
        [&](int state) { ProfileFile::save(subject.path, test::profileState(users, state)); });
    subject.read = [path = subject.path, rights] {
        if (!ProfileFile::read(path, rights).issues.isEmpty())
            throw std::runtime_error("profile read with issues");
    };
    return subject;
}

// A list document of a few thousand rows, so that a save takes long enough to be cut.
Subject document(const TempHome &home)
{
    Subject subject;
    subject.path = home.filePath(QStringLiteral("crash.ovz"));
    const QString sources[2] = { home.filePath(QStringLiteral("state0.ovz")),
        home.filePath(QStringLiteral("state1.ovz")) };
    {
        TStore store(home.path());
        TDocumentData data(store, QStringLiteral("d300.00"), QStringLiteral("20"));
        auto &rows = dynamic_cast<MultiRowForm &>(*data.FindForm("form_300_01"));
        BaseElement *number = data.FindElement("page_300_01_01", "inv_no");
        for (int row = 1; row <= 3000; ++row) {
            if (rows.sheetOfRow(row) > rows.sheetCount())
                rows.AddSheet(true);
            number->SetValue(rows.sheetOfRow(row), row, QString::number(row));
        }
        TDocumentWriter(data, IdRenewal::OnChange).SaveToFile(sources[0]);
        data.FindElement("page_300_00_01", "fio")->SetValue(1, -1, QStringLiteral("иной"));
        TDocumentWriter(data, IdRenewal::OnChange).SaveToFile(sources[1]);
    }
    subject.childArguments
        = { QStringLiteral("document"), home.path(), subject.path, sources[0], sources[1] };
    TStore store(home.path());
    const std::unique_ptr<TDocumentData> states[2]
        = { ReadDocumentFile(store, sources[0]), ReadDocumentFile(store, sources[1]) };
    recordStates(subject,
        [&](int state) { TDocumentWriter(*states[state], IdRenewal::OnChange).SaveToFile(subject.path); });
    subject.read = [root = home.path(), path = subject.path] {
        TStore reader(root);
        ReadDocumentFile(reader, path);
    };
    return subject;
}

// The outgoing registry with a few hundred entries.
Subject outdocs(const TempHome &home)
{
    Subject subject;
    TStore store(home.path());
    subject.path = store.OutDocsPath();
    subject.childArguments = { QStringLiteral("outdocs"), home.path() };
    const std::unique_ptr<TOutDocManager> registry = TOutDocManager::forStore(store);
    registry->Refresh();
    for (int i = 0; i < 500; ++i) {
        auto entry = std::make_unique<TDocument>();
        entry->id
            = QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(i, 8, 10, QLatin1Char('0'));
        entry->name = QStringLiteral("Декларация %1").arg(i);
        entry->code = QStringLiteral("d110.00");
        entry->ver = QStringLiteral("19");
        entry->reestr.append(TReestrAmount(QStringLiteral("25.04.2026"), QStringLiteral("6001"),
            true, QString::number(i) + QStringLiteral(".25"), QStringLiteral("101101"),
            QStringLiteral("_110.00.001"), QStringLiteral("1")));
        registry->Add(std::move(entry));
    }
    recordStates(subject, [&](int state) {
        test::setOutDocsState(*registry, state);
        if (!registry->SaveToFile())
            throw OrvaError(registry->lastError());
    });
    subject.read = [root = home.path()] {
        TStore reader(root);
        const std::unique_ptr<TOutDocManager> registry = TOutDocManager::forStore(reader);
        registry->RefreshReadOnly();
        if (registry->Count() != 500)
            throw std::runtime_error("entries lost");
    };
    return subject;
}

// A document converted into itself: the file holds the older or the converted layout, and its
// backup, once made, always the older one whole.
Subject conversion(const TempHome &home)
{
    Subject subject;
    subject.path = home.filePath(QStringLiteral("convert.xml"));
    const QString older = home.filePath(QStringLiteral("older.xml"));
    {
        TStore store(home.path());
        TDocumentData data(store, QStringLiteral("d110.00"), QStringLiteral("18"));
        data.FindElement("page_110_00_01", "fio")->SetValue(1, -1, QStringLiteral("  Әлия"));
        TDocumentWriter(data, IdRenewal::OnChange).SaveToFile(older);
        writeFile(older, readFile(older).replace("version=\"18\"", "version=\"19\""));
    }
    writeFile(subject.path, readFile(older));
    subject.childArguments = { QStringLiteral("convert"), home.path(), subject.path, older };
    TStore store(home.path());
    recordStates(subject, [&](int state) {
        if (state == 0)
            saveFileAtomically(subject.path, readFile(older));
        else
            convertDocumentFile(store, subject.path, subject.path);
    });
    // The older layout reads only after a conversion: the converted one must read as it is.
    subject.read = [root = home.path(), path = subject.path, before = subject.states[0],
                       after = subject.states[1]] {
        TStore reader(root);
        if (readFile(path) == after)
            ReadDocumentFile(reader, path);
        if (readFile(backupPathOf(path)) != before)
            throw std::runtime_error("the backup is not the older file");
    };
    return subject;
}

// Files of the folder that are neither the subject nor there before the test began.
QStringList leftovers(const QString &path, const QStringList &before)
{
    const QFileInfo file(path);
    QStringList names = file.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeAll(file.fileName());
    for (const QString &name : before)
        names.removeAll(name);
    return names;
}

int rounds()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ORVA_CRASH_ROUNDS", &ok);
    return ok && wanted > 0 ? wanted : 100;
}

} // namespace

class TestCrashSave : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSaving_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("docs.xml from the form selection") << QStringLiteral("catalogue");
        QTest::newRow("profile.xml") << QStringLiteral("profile");
        QTest::newRow("document file") << QStringLiteral("document");
        QTest::newRow("OutDocs.xml") << QStringLiteral("outdocs");
        QTest::newRow("document converted in place") << QStringLiteral("convert");
    }

    void killedWhileSaving()
    {
        QFETCH(QString, kind);
        TempHome home;
        QVERIFY(home.isValid());
        Subject subject;
        try {
            subject = kind == QLatin1String("catalogue") ? catalogue(home)
                : kind == QLatin1String("profile")       ? profile(home)
                : kind == QLatin1String("outdocs")       ? outdocs(home)
                : kind == QLatin1String("convert")       ? conversion(home)
                                                         : document(home);
        } catch (const OrvaError &error) {
            QFAIL(qPrintable(error.message()));
        }
        QVERIFY(subject.states[0] != subject.states[1]);
        const QStringList before = leftovers(subject.path, {});

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u, one save %lld us", seed, subject.saveMicroseconds);
        QRandomGenerator random(seed);
        // From the first save's start to a few saves on: before, inside and after a rename.
        const qint64 spread = qMax<qint64>(3 * subject.saveMicroseconds, 2000);
        int seen[2] = { 0, 0 };
        int leftBehind = 0; // rounds read with a killed writer's temporary present
        const int total = rounds();
        for (int round = 0; round < total; ++round) {
            QProcess child;
            child.start(QStringLiteral(ORVA_CRASHSAVE_CHILD), subject.childArguments);
            QVERIFY2(child.waitForReadyRead(30000),
                qPrintable(
                    child.errorString() + QString::fromLocal8Bit(child.readAllStandardError())));
            QThread::usleep(ulong(random.bounded(spread)));
            const qint64 pid = child.processId();
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            QVERIFY(child.waitForFinished(30000));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));

            if (round == 0 && leftovers(subject.path, before).isEmpty()) {
                // Kills rarely fall inside the short write of the temporary, so unless the first
                // round left one, one is made as a writer killed there would leave it: half a file,
                // named with the dead writer's process id. Readers must pass it over; the next
                // writer removes it.
                const QFileInfo file(subject.path);
                writeFile(file.dir().filePath(
                              QStringLiteral(".%1.%2.aBcDeF.tmp").arg(file.fileName()).arg(pid)),
                    subject.states[1].left(subject.states[1].size() / 2));
            }
            const QByteArray content = readFile(subject.path);
            const int state = content == subject.states[0] ? 0
                : content == subject.states[1]             ? 1
                                                           : -1;
            QVERIFY2(state >= 0,
                qPrintable(QStringLiteral("round %1: %2 bytes of neither state")
                               .arg(round)
                               .arg(content.size())));
            ++seen[state];
            try {
                subject.read();
            } catch (const std::exception &error) {
                QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error.what())));
            }
            // Each writer removes what a dead one left: at most the last one's temporary
            // remains, hidden, so no reader's listing of documents or catalogues takes it.
            const QStringList left = leftovers(subject.path, before);
            QVERIFY2(left.size() <= 1, qPrintable(left.join(QLatin1Char(' '))));
            leftBehind += int(left.size());
            for (const QString &name : left) {
                QVERIFY2(name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".tmp")),
                    qPrintable(name));
            }
        }
        qInfo("state 0 %d times, state 1 %d times, a temporary left %d times", seen[0], seen[1],
            leftBehind);

        // The next save, by the helper every write path goes through, clears the last one.
        saveFileAtomically(subject.path, subject.states[0]);
        QCOMPARE(leftovers(subject.path, before), QStringList());
    }
};

ORVA_REGISTER_TEST(TestCrashSave)
#include "tst_crashsave.moc"
