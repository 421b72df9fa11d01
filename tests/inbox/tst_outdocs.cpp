// The outgoing registry: OutDocs.xml read and written back whole, older files, the look-ups,
// and saves that fail or must not happen.

#include "foundation/atomicsave.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace orva;
using namespace orva::test;

namespace {

const QString kId = QStringLiteral("{6F1E0C52-9A4B-4C1D-8E2F-3A5B7C9D1E2F}");

// A folder that stands for the home: the registry in Repository/, the files it names beside.
struct Home
{
    Home() { QDir(dir.path()).mkpath(QStringLiteral("Repository")); }
    QString path() const { return dir.path(); }
    QString file(const QString &relative) const { return dir.filePath(relative); }
    QString registryFile() const { return file(QStringLiteral("Repository/OutDocs.xml")); }
    std::unique_ptr<TOutDocManager> registry() const
    {
        return std::make_unique<TOutDocManager>(registryFile(), path() + QLatin1Char('/'));
    }

    QTemporaryDir dir;
};

TChargeInfo charge(const QString &makedate, const QString &status)
{
    TChargeInfo info;
    info.makedate = makedate;
    info.status = status;
    info.ChargeResult = QStringLiteral("результат ") + status;
    info.errors = { { QStringLiteral("E1"), QStringLiteral("первая ошибка") },
        { QString(), QStringLiteral("ошибка без кода") } };
    TChargeDetails detail;
    detail.kbk = QStringLiteral("101101");
    detail.setSumm(QStringLiteral("1234.5678"));
    detail.taxdate = QStringLiteral("25.04.2007");
    TChargeDetails bare;
    bare.setSumm(QStringLiteral("-0.5"));
    info.chargedetails = { detail, bare };
    return info;
}

// An entry with every field the file stores set, its paths under `home` and elsewhere.
std::unique_ptr<TDocument> fullEntry(const QString &home, const QString &id = kId)
{
    auto entry = std::make_unique<TDocument>();
    int n = 0;
    for (QString *field :
        { &entry->date, &entry->name, &entry->serverreferens, &entry->terror, &entry->VKRTID,
            &entry->ownerid, &entry->rvkid, &entry->code, &entry->ver, &entry->period,
            &entry->NCode, &entry->RNN, &entry->currcode, &entry->date_time, &entry->vidFNO,
            &entry->status, &entry->recipclient, &entry->recipapp, &entry->recipsession,
            &entry->recipname, &entry->orderreference, &entry->certificatereference })
        *field = QStringLiteral("значение %1 <&\"'>").arg(++n);
    entry->id = id;
    entry->state = outdocstate::Delivered;
    entry->terror = QStringLiteral("  текст\nв две строки\r\n с отступом ");
    for (int i = 0; i < TPathOfMessage::kCount; ++i) {
        entry->PathOfMessage.at(i) = i % 2 == 0
            ? home + QStringLiteral("/Repository/Msg/")
                + QString::fromLatin1(TPathOfMessage::name(i)) + QStringLiteral(".xml")
            : QStringLiteral("/elsewhere/") + QString::fromLatin1(TPathOfMessage::name(i));
    }
    entry->chdeliveredVer = QStringLiteral("2");
    entry->chresultVer = QStringLiteral("3");
    entry->chresult1Ver = QStringLiteral("3");
    entry->chargeInfo = { charge(QStringLiteral("20.04.2007"), QStringLiteral("1")),
        charge(QStringLiteral("21.04.2007"), QStringLiteral("7")) };
    TReestrAmount pay(QStringLiteral("25.04.2007"), QStringLiteral("6001"), true,
        QStringLiteral("12345678901234567.89"), QStringLiteral("101101"),
        QStringLiteral("_101.02.001"), QStringLiteral("3"));
    pay.amountKind = 1;
    TReestrAmount bare;
    bare.SetKBK(QStringLiteral("0"));
    entry->reestr = { pay, bare };
    return entry;
}

std::unique_ptr<TOutDocManager> readBack(const Home &home)
{
    auto registry = home.registry();
    registry->Refresh();
    return registry;
}

} // namespace

class TestOutDocs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { clearSaveFaults(); }

    void everyFieldRoundTrips()
    {
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        const TDocument &written = *registry->Add(fullEntry(home.path()));
        registry->Add(std::make_unique<TDocument>());
        QVERIFY(registry->SaveToFile());
        const QByteArray first = readFile(home.registryFile());
        // Paths under the home are stored relative to it, the others as they are.
        QVERIFY(first.contains("<vkrtmessagesent>{PROGRAM_DIR}/Repository/Msg/vkrtmessagesent"));
        QVERIFY(first.contains("<vkrtmessagedelivered>/elsewhere/vkrtmessagedelivered<"));

        const auto again = readBack(home);
        QCOMPARE(again->Count(), 2);
        const TDocument &read = *again->Items(0);
        QCOMPARE(read.PathOfMessage, written.PathOfMessage);
        QCOMPARE(read.chargeInfo[0], written.chargeInfo[0]);
        QCOMPARE(read.chargeInfo[1], written.chargeInfo[1]);
        QCOMPARE(read.reestr, written.reestr);
        QCOMPARE(read.terror, written.terror);
        QVERIFY(read == written);
        QVERIFY(*again->Items(1) == TDocument());

        QVERIFY(again->SaveToFile());
        QCOMPARE(readFile(home.registryFile()), first);
    }

    void chargeInfos_data()
    {
        QTest::addColumn<QStringList>("makedates"); // of the first and second charge info
        QTest::addColumn<QStringList>("readMakedates");

        QTest::newRow("none") << QStringList { "", "" } << QStringList { "", "" };
        QTest::newRow("one") << QStringList { "20.04.2007", "" }
                             << QStringList { "20.04.2007", "" };
        QTest::newRow("two") << QStringList { "20.04.2007", "21.04.2007" }
                             << QStringList { "20.04.2007", "21.04.2007" };
        // Only infos with a date are stored, and the first stored fills the first.
        QTest::newRow("second only")
            << QStringList { "", "21.04.2007" } << QStringList { "21.04.2007", "" };
    }
    void chargeInfos()
    {
        QFETCH(QStringList, makedates);
        QFETCH(QStringList, readMakedates);
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        TDocument *entry = registry->Add(std::make_unique<TDocument>());
        entry->status = QStringLiteral("document status");
        for (int i = 0; i < 2; ++i)
            entry->chargeInfo[size_t(i)] = makedates.at(i).isEmpty()
                ? TChargeInfo()
                : charge(makedates.at(i), QStringLiteral("status %1").arg(i));
        QVERIFY(registry->SaveToFile());

        const auto again = readBack(home);
        const TDocument &read = *again->Items(0);
        // The entry's status and each charge info's status are different elements.
        QCOMPARE(read.status, QStringLiteral("document status"));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(read.chargeInfo[size_t(i)].makedate, readMakedates.at(i));
            const int source = makedates.indexOf(readMakedates.at(i));
            if (!readMakedates.at(i).isEmpty())
                QCOMPARE(read.chargeInfo[size_t(i)], entry->chargeInfo[size_t(source)]);
        }
    }

    void versionsOfChargePaths_data()
    {
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("result1");
        QTest::addColumn<QStringList>("read");

        QTest::newRow("none") << ""
                              << ""
                              << "" << QStringList { "", "", "" };
        QTest::newRow("delivered 1 is the default") << "1"
                                                    << ""
                                                    << "" << QStringList { "", "", "" };
        QTest::newRow("delivered 2") << "2"
                                     << ""
                                     << "" << QStringList { "2", "", "" };
        QTest::newRow("results 3") << ""
                                   << "3"
                                   << "3" << QStringList { "", "3", "3" };
        QTest::newRow("results other than 3") << "3"
                                              << "2"
                                              << "1" << QStringList { "3", "", "" };
    }
    void versionsOfChargePaths()
    {
        QFETCH(QString, delivered);
        QFETCH(QString, result);
        QFETCH(QString, result1);
        QFETCH(QStringList, read);
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        TDocument *entry = registry->Add(std::make_unique<TDocument>());
        entry->PathOfMessage.chdelivered = QStringLiteral("/x/d.xml");
        entry->PathOfMessage.chresult = QStringLiteral("/x/r.xml");
        entry->PathOfMessage.chresult1 = QStringLiteral("/x/r1.xml");
        entry->chdeliveredVer = delivered;
        entry->chresultVer = result;
        entry->chresult1Ver = result1;
        QVERIFY(registry->SaveToFile());
        const auto again = readBack(home);
        const TDocument &back = *again->Items(0);
        QCOMPARE((QStringList { back.chdeliveredVer, back.chresultVer, back.chresult1Ver }), read);
    }

    void legacyFileReads()
    {
        Home home;
        QVERIFY(QFile::copy(
            QStringLiteral(ORVA_TEST_FIXTURES "/legacy_outdocs.xml"), home.registryFile()));
        const auto registry = readBack(home);
        QCOMPARE(registry->Count(), 1);
        const TDocument &entry = *registry->Items(0);
        QCOMPARE(entry.state, outdocstate::NotANumber);
        QCOMPARE(entry.serverreferens, QStringLiteral("SR-7"));
        QCOMPARE(entry.VKRTID, QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000A}"));
        QCOMPARE(entry.PathOfMessage.vkrtmessagesent,
            home.path() + QStringLiteral("/Repository/Out/sent.xml"));
        QCOMPARE(entry.PathOfMessage.psrnconfirm,
            home.path() + QStringLiteral("/Repository/Confirm/c.xml"));
        QCOMPARE(entry.chdeliveredVer, QStringLiteral("2"));
        QCOMPARE(entry.reestr.size(), 2);
        QCOMPARE(entry.reestr[0].amount(), QStringLiteral("1234.56"));
        QVERIFY(entry.reestr[0].changed);
        QCOMPARE(entry.reestr[0].KBK(), 101101);
        QCOMPARE(entry.reestr[1].amount(), QStringLiteral("0.5"));
        QVERIFY(!entry.reestr[1].changed);
        QCOMPARE(entry.reestr[1].amountKind, AmountKind(2));
        QCOMPARE(entry.chargeInfo[0].chargedetails.at(0).summ(), QStringLiteral("1234.56"));

        QVERIFY(registry->SaveToFile());
        const QByteArray saved = readFile(home.registryFile());
        QVERIFY(saved.contains("amount=\"1234.56\""));
        QVERIFY(saved.contains("amountchangeded=\"-1\""));
        QVERIFY(saved.contains("amountchangeded=\"0\""));
        QVERIFY(saved.contains("{PROGRAM_DIR}/Repository/Confirm/c.xml"));
        QVERIFY(!saved.contains('\\'));
    }

    void stateReading_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<int>("expected");

        QTest::newRow("number") << QByteArray("22") << 22;
        QTest::newRow("blanks around") << QByteArray(" 6 ") << 6;
        QTest::newRow("letter") << QByteArray("x") << 13;
        QTest::newRow("empty") << QByteArray("") << 13;
        QTest::newRow("fraction") << QByteArray("2.5") << 13;
    }
    void stateReading()
    {
        QFETCH(QByteArray, state);
        QFETCH(int, expected);
        const OutDocsContent content = outdocsfile::parse(
            "<outdocs><document><state>" + state + "</state></document></outdocs>", {});
        QCOMPARE(content.entries.size(), size_t(1));
        QCOMPARE(content.entries[0]->state, expected);
    }

    void readerKnowsItsContext()
    {
        // Elements of the same name elsewhere, and elements it does not know, change nothing.
        const OutDocsContent content = outdocsfile::parse(
            "<outdocs><document><status>S</status><chargeinfo makedate=\"1\"><status>C</status>"
            "<name>not the entry's</name></chargeinfo><extra><id>no</id></extra><id>yes</id>"
            "<PathOfMessage><name>n</name></PathOfMessage><chargeinfo makedate=\"2\"/>"
            "<chargeinfo makedate=\"3\"/></document><other><document/></other></outdocs>",
            {});
        QCOMPARE(content.entries.size(), size_t(1));
        const TDocument &entry = *content.entries[0];
        QCOMPARE(entry.status, QStringLiteral("S"));
        QCOMPARE(entry.chargeInfo[0].status, QStringLiteral("C"));
        QCOMPARE(entry.chargeInfo[1].makedate, QStringLiteral("2"));
        QVERIFY(entry.name.isEmpty());
        QCOMPARE(entry.id, QStringLiteral("yes"));
        QCOMPARE(entry.PathOfMessage, TPathOfMessage());
        QCOMPARE(content.warnings.size(), 1); // the third charge info
    }

    void wrongRootWarnsAndReads()
    {
        const OutDocsContent content
            = outdocsfile::parse("<registry><document><id>a</id></document></registry>", {});
        QCOMPARE(content.warnings.size(), 1);
        QCOMPARE(content.warnings[0].text, outdocsfile::structureMessage());
        QCOMPARE(content.warnings[0].line, 1);
        QCOMPARE(content.entries.size(), size_t(1));
        QCOMPARE(content.entries[0]->id, QStringLiteral("a"));
    }

    void missingFileIsCreated()
    {
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        QCOMPARE(registry->Count(), 0);
        QVERIFY(QFileInfo::exists(home.registryFile()));
        QCOMPARE(readBack(home)->Count(), 0);
        QVERIFY(readFile(home.registryFile()).contains("<outdocs/>"));
    }

    void readOnlyRefreshCreatesNothing()
    {
        Home home;
        auto registry = home.registry();
        registry->RefreshReadOnly();
        QCOMPARE(registry->Count(), 0);
        QVERIFY(!QFileInfo::exists(home.registryFile()));
    }

    void programFolderFollowsAMovedHome()
    {
        Home before;
        auto registry = before.registry();
        registry->Refresh();
        registry->Add(std::make_unique<TDocument>())->PathOfMessage.psrnconfirm
            = before.file(QStringLiteral("Repository/Confirm/c.xml"));
        QVERIFY(registry->SaveToFile());

        Home after;
        QVERIFY(QFile::copy(before.registryFile(), after.registryFile()));
        QCOMPARE(readBack(after)->Items(0)->PathOfMessage.psrnconfirm,
            after.file(QStringLiteral("Repository/Confirm/c.xml")));
    }

    void lookUps()
    {
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        const QString ids[] = { QStringLiteral("{BBBB0000-0000-4000-8000-000000000002}"),
            QStringLiteral("{AAAA0000-0000-4000-8000-000000000001}"),
            QStringLiteral("{bbbb0000-0000-4000-8000-000000000002}") };
        TDocument *added[3];
        for (int i = 0; i < 3; ++i) {
            auto entry = std::make_unique<TDocument>();
            entry->id = ids[i];
            entry->VKRTID = QStringLiteral("{MSG-%1}").arg(i);
            entry->orderreference = i == 1 ? QStringLiteral("ORD-1") : QString();
            added[i] = registry->Add(std::move(entry));
            // Found right after Add, in any letter case.
            QCOMPARE(registry->FindById(ids[i].toLower()), i == 2 ? added[0] : added[i]);
            QVERIFY(registry->Found());
        }
        // A repeated id: FindById and Find answer the first in file order.
        QCOMPARE(registry->FindById(ids[2]), added[0]);
        QCOMPARE(registry->Find(ids[2], QStringLiteral("{MSG-2}")), added[0]);
        QCOMPARE(registry->Find(QString(), QStringLiteral("{msg-2}")), added[2]);
        QCOMPARE(registry->FindByOrderReference(QStringLiteral("ORD-1")), added[1]);
        QCOMPARE(registry->FindByOrderReference(QString()), nullptr);
        QCOMPARE(
            registry->FindById(QStringLiteral("{CCCC0000-0000-4000-8000-000000000003}")), nullptr);
        QVERIFY(!registry->Found());
        QCOMPARE(registry->Find(QString(), QString()), nullptr);

        registry->Delete(0);
        QCOMPARE(registry->FindById(ids[0]), added[2]);
        registry->Delete(1);
        QCOMPARE(registry->FindById(ids[0]), nullptr);
        QCOMPARE(registry->Count(), 1);
        QCOMPARE(registry->Items(0), added[1]);
        QCOMPARE(registry->Items(1), nullptr);
    }

    void entriesStayValidAcrossSaves()
    {
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        TDocument *entry = registry->Add(fullEntry(home.path()));
        QVERIFY(registry->SaveToFile());
        entry->state = outdocstate::Confirmed;
        QVERIFY(registry->SaveToFile());
        QCOMPARE(registry->FindById(kId), entry);
        QCOMPARE(readBack(home)->Items(0)->state, outdocstate::Confirmed);
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("write") << int(SaveStep::Write);
        QTest::newRow("sync") << int(SaveStep::Sync);
        QTest::newRow("rename") << int(SaveStep::Rename);
    }
    void failedSaveKeepsTheOldFile()
    {
        QFETCH(int, step);
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        registry->Add(fullEntry(home.path()));
        QVERIFY(registry->SaveToFile());
        const QByteArray before = readFile(home.registryFile());

        registry->Items(0)->state = outdocstate::Refused;
        injectSaveFault(SaveStep(step), QStringLiteral("OutDocs.xml"), ENOSPC);
        QVERIFY(!registry->SaveToFile());
        QVERIFY(!registry->lastError().isEmpty());
        QCOMPARE(readFile(home.registryFile()), before);
        QVERIFY(registry->SaveToFile());
        QVERIFY(registry->lastError().isEmpty());
    }

    void unreadableFileIsNeverOverwritten()
    {
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        registry->Add(fullEntry(home.path()));
        QVERIFY(registry->SaveToFile());
        const QByteArray whole = readFile(home.registryFile());
        const QByteArray cut = whole.left(whole.size() / 2);
        writeFile(home.registryFile(), cut);

        try {
            registry->Refresh();
            QFAIL("a file cut in half read");
        } catch (const OutDocsReadError &error) {
            QVERIFY(error.userText().contains(home.registryFile()));
            QVERIFY(error.message().contains(QStringLiteral("строка=")));
        }
        // The entries read before are still there, and nothing is written over the file.
        QCOMPARE(registry->Count(), 1);
        QVERIFY(!registry->SaveToFile());
        QCOMPARE(readFile(home.registryFile()), cut);
        QVERIFY_THROWS_EXCEPTION(OutDocsReadError, home.registry()->Refresh());
    }

    void controlCharactersAreReplaced()
    {
        Home home;
        auto registry = home.registry();
        registry->Refresh();
        TDocument *entry = registry->Add(std::make_unique<TDocument>());
        entry->terror = QStringLiteral("отказ\x07 по\x1b[0m причине");
        entry->serverreferens = QString(QChar(0xD800)) + QStringLiteral("ref");
        QVERIFY(registry->SaveToFile());
        const auto again = readBack(home);
        const TDocument &read = *again->Items(0);
        QCOMPARE(read.terror, QStringLiteral("отказ\uFFFD по\uFFFD[0m причине"));
        QCOMPARE(read.serverreferens, QStringLiteral("\uFFFDref"));
    }

    void changesAreSignalledOnce()
    {
        Home home;
        auto registry = home.registry();
        QSignalSpy spy(registry.get(), &TOutDocManager::changed);
        registry->Refresh();
        QVERIFY(registry->SaveToFile());
        QVERIFY(registry->SaveToFile());
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(registry->SaveToFile());
        QTRY_COMPARE(spy.count(), 2);
    }

    void stateTextFollowsTheConfirmationFile()
    {
        Home home;
        TDocument entry;
        entry.PathOfMessage.psrnconfirm = home.file(QStringLiteral("confirm.xml"));
        QCOMPARE(TOutDocManager::StateText(entry), GetStringOr(113, QStringLiteral("Не получено")));
        writeFile(entry.PathOfMessage.psrnconfirm, "<x/>");
        QCOMPARE(TOutDocManager::StateText(entry), GetStringOr(440, QStringLiteral("Получено")));
    }
};

ORVA_REGISTER_TEST(TestOutDocs)
#include "tst_outdocs.moc"
