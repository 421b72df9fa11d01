// The delivery steps of the main window's creation, its delivery commands, the connection
// state in the status bar and the outbox question at exit, over the in-process driver.

#include "mainfixture.h"

#include "delivery/disp.h"
#include "fakedriver.h"
#include "foundation/settings/ini.h"
#include "clirun.h"
#include "testregistry.h"
#include "inbox/outdocmanager.h"
#include "inbox/pluginactions.h"
#include "media/partfiles.h"
#include "ui/docwindow/browser.h"
#include "ui/mainwindow/deliverywidgets.h"
#include "ui/users/askfilepath.h"
#include "users/manageruser.h"

#include <QLineEdit>

#include <QAction>
#include <QTest>

using namespace orva;
using namespace orva::test;

class TestMainDelivery : public QObject
{
    Q_OBJECT

    FakeDriver *m_driver = nullptr;
    // Hook run on each driver the factory builds, after its defaults are set, so a test can
    // override them (the subject name included). init clears it, because a lambda set by one test
    // captures that test's locals by reference and must not reach the next test or data row.
    std::function<void(FakeDriver &)> m_prepare;

    // Installs a factory on the fixture, so it must be called before f.start(). Each driver gets
    // Temp under the home folder and buh's subject name, then m_prepare runs. m_driver keeps a
    // non-owning pointer to the latest driver; the returned unique_ptr hands ownership to the
    // fixture.
    void useFakeDriver(MainFixture &f)
    {
        f.deliveryDriver = [this, &f](int, const QString &) {
            auto driver = std::make_unique<FakeDriver>();
            driver->tempFolder = f.home.filePath(QStringLiteral("Temp"));
            driver->dsName = QStringLiteral("C=KZ;O=FISKO3;CN=301900210015"); // buh's number
            // Runs after the defaults above, so whatever the hook sets wins.
            if (m_prepare)
                m_prepare(*driver);
            m_driver = driver.get();
            return driver;
        };
    }

private slots:
    // QtTest calls init before each test function and before each data row, so every test starts
    // without a hook.
    void init() { m_prepare = {}; }

    // "Отправить" of several files: the key file asked for once and kept in the profile, one
    // question for all, each file sent, an unreadable one counted.
    void sendSeveralFiles()
    {
        MainFixture f;
        // Sets totalcheking to 1 in buh's user section directly in the ini file; resetContext is
        // called after the write and before start.
        IniFile(f.settings->fileName()).writeString(TINI::userSectionName(QStringLiteral("buh")),
            QStringLiteral("totalcheking"), QStringLiteral("1"));
        f.resetContext();
        useFakeDriver(f);
        QVERIFY(f.start());
        const QString key = f.home.filePath(QStringLiteral("Client2.bin"));
        // The dialog answer below points at this file, so it must already exist in the home
        // folder.
        QVERIFY(QFile::exists(key));
        int keyQuestions = 0;
        // Only the key-path question is answered, and each time it is counted, so the test can
        // show it was asked once across both batches. Any other dialog is rejected.
        f.prompts.dialog = [&](QDialog &dialog) {
            auto *question = qobject_cast<TfmAskFilePath *>(&dialog);
            if (!question)
                return int(QDialog::Rejected);
            ++keyQuestions;
            question->pathEdit()->setText(key);
            question->accept();
            return dialog.result();
        };
        const QString broken = f.home.filePath(QStringLiteral("broken.ovz"));
        // A truncated XML file; it is the one file expected to fail, which gives batchErrors() ==
        // 1.
        writeFile(broken, "<document");
        // Returns that pass the check before sending: made with the taxpayer's data.
        const auto made = [&](const QString &name) {
            const QString file = f.home.filePath(name);
            const CliResult result = runOrvaCli({ "--home", f.home.path(), "new", "d300.00", "20", "--user", "buh",
                                                    "-o", file, "page_300_00_01.kv=2", "page_300_02_01.vat@1:1=12000",
                                                    "page_300_01_01.vat@1:1=5000" },
                {}, QStringLiteral("buh123"));
            return result.exitCode == 0 ? file : QString();
        };
        // The order is good, broken, good: two puts, one error, and a count of 3 in the single
        // question.
        f.prompts.openFiles = { made(QStringLiteral("a.ovz")), broken, made(QStringLiteral("b.ovz")) };

        f.window->sendFilesCommand();
        QCOMPARE(keyQuestions, 1);
        // There is one question for the whole batch: resource string 95 followed by the number of
        // selected files, 3, broken one included.
        QCOMPARE(f.prompts.texts(QStringLiteral("ask")), QStringList { TResourceStr::instance().GetString(95) + QStringLiteral("3 .") });
        QCOMPARE(m_driver->puts.size(), 2);
        QCOMPARE(f.window->batchErrors(), 1);
        QVERIFY(f.prompts.texts(QStringLiteral("inform")).contains(QStringLiteral("Ошибок - 1")));
        QCOMPARE(f.window->outDocManager()->Count(), 2);
        // Users are reloaded from the store, so the check proves the key path was saved in buh's
        // profile and not only kept in memory.
        TManagerUser users = TManagerUser::forStore(*f.store);
        users.Load();
        QCOMPARE(users.at(users.IndexOfLogin(QStringLiteral("buh"))).keysPath, key);

        // The key is not asked again; a batch without errors says how many went.
        f.prompts.shown.clear();
        f.prompts.openFiles = { made(QStringLiteral("c.ovz")) };
        f.window->sendFilesCommand();
        // The count is still 1 because the key now comes from the profile. The puts count goes
        // from 2 to 3 because the same driver serves both batches.
        QCOMPARE(keyQuestions, 1);
        QCOMPARE(m_driver->puts.size(), 3);
        // When the batch has no errors, the inform text is resource string 93 followed by the
        // number sent, here 1.
        QVERIFY(f.prompts.texts(QStringLiteral("inform"))
                    .contains(TResourceStr::instance().GetString(93) + QStringLiteral("1")));
    }

    // Each row gives the connect outcome, the expected state code (0 connected, 2 failed) and the
    // status-bar description.
    void connectionStateAfterStart_data()
    {
        QTest::addColumn<bool>("failConnect");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("connected") << false << 0 << QStringLiteral("Установлено соединение с сервером ВКРТ");
        QTest::newRow("no connection") << true << 2 << QStringLiteral("Ошибка при соединении с сервером ВКРТ");
    }

    void connectionStateAfterStart()
    {
        QFETCH(bool, failConnect);
        QFETCH(int, state);
        QFETCH(QString, text);
        MainFixture f;
        useFakeDriver(f);
        // Set after useFakeDriver but before start, which is enough because the factory reads
        // m_prepare only when it builds the driver. failConnect is captured by reference and
        // outlives the start.
        m_prepare = [&](FakeDriver &driver) { driver.failConnect = failConnect; };
        QVERIFY(f.start());
        QCOMPARE(f.window->connectionState(), state);
        QCOMPARE(f.window->connectionDescription(), text);
        // At start, Register comes before InitConnection, and they are the first two driver calls.
        QCOMPARE(m_driver->calls.mid(0, 2), QStringList({ "Register", "InitConnection" }));
        // A failed connection raises no warning box; it shows only in the state and the
        // description.
        QCOMPARE(f.prompts.texts(QStringLiteral("warning")).join("\n"), QString());
        // A connection event of the delivery client changes the picture.
        m_driver->GetOnConnection()(1, QStringLiteral("closed"));
        QCOMPARE(f.window->connectionState(), 1);
        QCOMPARE(f.window->statusText(), QStringLiteral("Соединение с сервером ВКРТ закрыто"));
    }

    void registrationAndKeyNumberWarnings()
    {
        MainFixture f;
        IniFile(f.settings->fileName()).writeString(QStringLiteral("servis"), QStringLiteral("isvkrt"), QStringLiteral("on"));
        f.resetContext();
        useFakeDriver(f);
        // Registration fails, and the key's subject number differs from buh's. This gives one
        // error box, one mismatch warning, and a log line naming both numbers.
        m_prepare = [](FakeDriver &driver) {
            driver.failRegister = true;
            driver.dsName = QStringLiteral("C=KZ;O=FISKO3;CN=600400123456");
        };
        QVERIFY(f.start());
        QCOMPARE(f.prompts.texts(QStringLiteral("error")),
                 QStringList { QStringLiteral("Не удалось зарегистрировать программу в системе доставки ВКРТ.") });
        QCOMPARE(f.prompts.texts(QStringLiteral("warning")),
                 QStringList { QStringLiteral("Указанный РНН не совпадает с РНН в названии ключа подписи.") });
        QVERIFY(f.logText().contains(QStringLiteral("(Ожидался: 301900210015; Записан: 600400123456)")));
    }

    void commandsReachTheDispatcher()
    {
        MainFixture f;
        useFakeDriver(f);
        QVERIFY(f.start());
        // Clearing the calls made at start leaves only what the command itself causes.
        m_driver->calls.clear();
        f.window->command("mmsConnecttoNode")->trigger();
        QCOMPARE(m_driver->calls, QStringList { QStringLiteral("InitConnection") });
        // Queues a CRYPTO_COMPLETE message so the receive has something to take. Afterwards the
        // driver's inbox is empty and DoneResponce was called.
        m_driver->deliver(QStringLiteral("CRYPTO_COMPLETE"), "<cryptoanswer/>");
        f.window->command("mmReceiveMessages")->trigger();
        QVERIFY(m_driver->inbox.empty());
        QVERIFY(m_driver->calls.contains(QStringLiteral("DoneResponce")));

        bool shown = false;
        // Records whether the version dialog was the one shown, and rejects every dialog.
        f.prompts.dialog = [&](QDialog &dialog) {
            shown = qobject_cast<TfmKortVersion *>(&dialog) != nullptr;
            dialog.reject();
            return int(QDialog::Rejected);
        };
        f.window->command("mmKortVersion")->trigger();
        QVERIFY(shown);
    }

    // What the plugins asked for during a receive is shown when the receive ends, once.
    void windowsOfAReceiveRunAfterIt()
    {
        MainFixture f;
        useFakeDriver(f);
        QVERIFY(f.start());
        PluginActionQueue *actions = f.window->pluginActions();
        QVERIFY(actions);
        QStringList shown;
        // The handler asserts that the dispatcher is no longer receiving when it runs, which
        // proves the action was put off until the receive ended. It collects each docId.
        actions->setHandler(PluginAction::ShowConfirmation, [&](const PluginAction &action) {
            QVERIFY(!f.window->dispatcher()->isReceiving());
            shown << action.docId;
        });
        // Adds an action while the driver is inside its get, that is, in the middle of the
        // receive.
        m_driver->duringGet = [&] { actions->add({ PluginAction::ShowConfirmation, QStringLiteral("{A}") }); };
        m_driver->deliver(QStringLiteral("CRYPTO_COMPLETE"), "<cryptoanswer/>");
        f.window->command("mmReceiveMessages")->trigger();
        QCOMPARE(shown, QStringList { QStringLiteral("{A}") });
        // A second receive with nothing delivered leaves the list at one entry, so the queued
        // action does not run again.
        f.window->command("mmReceiveMessages")->trigger();
        QCOMPARE(shown.size(), 1);
    }

    // "Открыть подписанный документ" on a part of a set that goes on over a second removable
    // disk: the disk prompt is a question of the window; put in, the document opens; cancelled,
    // nothing opens and nothing is left in Temp.
    void signedDocumentOverTwoRemovableDisks_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("second disk put in") << QMessageBox::Ok;
        QTest::newRow("cancelled") << QMessageBox::Cancel;
    }
    void signedDocumentOverTwoRemovableDisks()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        MainFixture f;
        // Verifies what its SetSign made: the content after "SIGNED:".
        class VerifyingDriver : public FakeDriver
        {
        public:
            std::unique_ptr<TVerifyCryptoResultList> VerifySign(const QString &signedFile, const QString &outputFile) override
            {
                // Reads at most 1 << 24 bytes (16 MiB) of the signed file.
                const QByteArray bytes = readFileWithCap(signedFile, 1 << 24);
                if (!bytes.startsWith("SIGNED:"))
                    return FakeDriver::VerifySign(signedFile, outputFile);
                // mid(7) drops the seven characters of "SIGNED:", leaving the original document.
                saveFileAtomically(outputFile, bytes.mid(7));
                auto list = std::make_unique<TVerifyCryptoResultList>();
                auto result = std::make_unique<TVerifyCryptoResult>();
                result->Signer = dsName;
                list->Add(std::move(result));
                return list;
            }
        };
        // Unlike useFakeDriver, this factory runs no m_prepare and leaves m_driver unset; the test
        // never looks at the driver.
        f.deliveryDriver = [&f](int, const QString &) {
            auto driver = std::make_unique<VerifyingDriver>();
            driver->tempFolder = f.home.filePath(QStringLiteral("Temp"));
            driver->dsName = QStringLiteral("C=KZ;O=FISKO3;CN=301900210015"); // buh's number
            return driver;
        };
        // Every path is reported as a removable drive, so the part being opened counts as being on
        // removable media.
        f.driveProbe = [](const QString &) { return DriveKind::Removable; };
        QVERIFY(f.start());

        // A signed document large enough for two parts of the smallest size.
        const QString document = f.writeDocument(QStringLiteral("decl.ovz"));
        // Each i gives a remainder below 1000003, written in base 36 with at most four digits. Up
        // to 400 × 4 = 1600 bytes go inside an XML comment, enough to split at 1024 bytes into at
        // least two parts.
        QByteArray filler;
        for (int i = 0; i < 400; ++i)
            filler += QByteArray::number(quint64(i) * 2654435761u % 1000003, 36);
        // The "SIGNED:" prefix is what makes VerifyingDriver accept the file.
        writeFile(document, "SIGNED:" + readFile(document) + "<!-- " + filler + " -->\n");
        const QString disk = f.home.filePath(QStringLiteral("disk"));
        const QString second = f.home.filePath(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(disk) && QDir().mkpath(second));
        // Splits into 1024-byte parts inside "second" as if on a fixed drive. Part 1 is then moved
        // to "disk", so the set starts on one medium and continues on another.
        const SplitOutcome split
            = TDevideFileManager(kOwnPartSignature, f.store->TempPath()).Split(document, second, 1024, DriveKind::Fixed);
        QVERIFY(split.parts.size() >= 2);
        QVERIFY(QFile::rename(second + QStringLiteral("/decl.ovz.part1"), disk + QStringLiteral("/decl.ovz.part1")));

        f.prompts.openFile = disk + QStringLiteral("/decl.ovz.part1");
        f.prompts.answers = { answer };
        // Runs before the answer is given, for Cancel as well. It replaces the folder "disk" with
        // the contents of "second" at the same path, like changing the medium in the drive.
        f.prompts.beforeAnswer = [&](const QString &) {
            QVERIFY(QDir(disk).removeRecursively());
            QVERIFY(QFile::rename(second, disk));
        };
        QAction *command = f.window->command("acOpenSignDoc");
        QVERIFY(command && command->isEnabled());
        command->trigger();
        const QStringList asked = f.prompts.texts(QStringLiteral("ask"));
        QCOMPARE(asked.size(), 1);
        // The single question names disk 2.
        QVERIFY2(asked.first().contains(QLatin1Char('2')), qPrintable(asked.first()));
        QCOMPARE(f.prompts.texts(QStringLiteral("warning")).join("\n"), QString());
        // A document window exists only when the second disk was put in.
        QCOMPARE(f.window->documentWindow() != nullptr, answer == QMessageBox::Ok);
        if (answer == QMessageBox::Ok) {
            QVERIFY(f.window->browser());
            // d110.00 is the type of the document writeDocument created.
            QCOMPARE(f.window->browser()->document().type(), QStringLiteral("d110.00"));
        }
        // Only the verified document being edited may stay in Temp.
        QVERIFY(QDir(f.store->TempPath()).entryList({ QStringLiteral("*.z") }, QDir::Files).isEmpty());
        QCOMPARE(QDir(f.store->TempPath()).entryList(QDir::Files).size(), answer == QMessageBox::Ok ? 1 : 0);
    }

    // Each row gives the outbox count (-1 makes the count fail), the answers in order, the
    // questions expected in order, and whether the window ends up closed.
    void exitAsksWhileTheOutboxHoldsMessages_data()
    {
        QTest::addColumn<int>("outbox");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("closed");
        const QString waits = QStringLiteral("В исходящих ВКРТ есть неотправленные сообщения программы.\nДождаться их отправки?");
        const QString exit = QStringLiteral("Завершить работу с программой?");
        // Yes to waiting keeps the window open without the exit question. No goes on to the exit
        // question. An empty outbox or an unknown count goes straight to the exit question.
        QTest::newRow("wait for them") << 2 << QList { QMessageBox::Yes } << QStringList { waits } << false;
        QTest::newRow("leave anyway") << 2 << QList { QMessageBox::No, QMessageBox::Yes } << QStringList { waits, exit } << true;
        QTest::newRow("nothing waits") << 0 << QList { QMessageBox::Yes } << QStringList { exit } << true;
        QTest::newRow("count unknown") << -1 << QList { QMessageBox::Yes } << QStringList { exit } << true;
    }

    void exitAsksWhileTheOutboxHoldsMessages()
    {
        QFETCH(int, outbox);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, closed);
        MainFixture f;
        useFakeDriver(f);
        m_prepare = [&](FakeDriver &driver) {
            // A negative row value becomes an outbox of 0 with failOutbox set, so the count query
            // fails instead of returning a negative number.
            driver.outbox = qMax(0, outbox);
            driver.failOutbox = outbox < 0;
        };
        QVERIFY(f.start());
        // The window is shown first so that isVisible after close tells whether the close went
        // through.
        f.window->show();
        f.prompts.answers = answers;
        f.window->close();
        QCOMPARE(f.prompts.texts(QStringLiteral("ask")), questions);
        QCOMPARE(f.window->isVisible(), !closed);
        // The dispatcher is gone exactly when the window closed.
        QCOMPARE(f.window->dispatcher() == nullptr, closed);
    }
};

// The .moc include is needed because a Q_OBJECT class is declared in this .cpp file.
ORVA_REGISTER_TEST(TestMainDelivery)
#include "tst_maindelivery.moc"
