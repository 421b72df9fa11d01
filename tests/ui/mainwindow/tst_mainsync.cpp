#include "inbox/pluginactions.h"
#include "ui/docwindow/browser.h"

#include <QMenu>

#include "mainfixture.h"
#include "testregistry.h"

#include <QPointer>

using namespace orva;
using namespace orva::test;

// What the main window shows after a receive applied the authority's reference-book changes.
class TestMainSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The restart question goes through the window's normal close: an unsaved document asks
    // its own question, and keeping it keeps the program.
    void restartClosesThroughTheDocumentsQuestion_data()
    {
        QTest::addColumn<int>("restart"); // the answer to the restart question
        QTest::addColumn<int>("document"); // the answer to the document's question
        QTest::addColumn<bool>("exits");
        QTest::newRow("no keeps the program") << int(QMessageBox::No) << int(CloseAnswer::Discard) << false;
        QTest::newRow("yes, the document kept") << int(QMessageBox::Yes) << int(CloseAnswer::Cancel) << false;
        QTest::newRow("yes, the document discarded") << int(QMessageBox::Yes) << int(CloseAnswer::Discard) << true;
    }
    void restartClosesThroughTheDocumentsQuestion()
    {
        QFETCH(int, restart);
        QFETCH(int, document);
        QFETCH(bool, exits);
        MainFixture f;
        QVERIFY(f.start());
        f.window->show();
        f.window->newDocumentMenu()->actions().at(0)->trigger();
        QPointer<TfmBrowser> window = f.window->browser();
        QVERIFY(window);
        window->document().markModified();
        f.browserPrompts.closeAnswer = CloseAnswer(document);
        f.prompts.answers = { QMessageBox::StandardButton(restart) };

        f.window->pluginActions()->add({ PluginAction::AskRestart, {}, QStringLiteral("Справочник (TaxOrg) обновлён") });
        f.window->pluginActions()->run();
        QCoreApplication::processEvents();
        const QStringList asked = f.prompts.texts(QStringLiteral("ask"));
        QCOMPARE(asked.size(), 1); // the restart question only: the exit question is not asked again
        QVERIFY(asked.first().startsWith(QStringLiteral("Справочник (TaxOrg) обновлён")));
        QVERIFY(asked.first().contains(QStringLiteral("Завершить работу приложения?")));
        QCOMPARE(f.browserPrompts.closeQuestions, restart == QMessageBox::Yes ? 1 : 0);
        QCOMPARE(f.window->isVisible(), !exits);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bool(window), !exits);
        if (!exits) {
            // A later exit asks its own question again.
            f.prompts.answers = { QMessageBox::No };
            QVERIFY(!f.window->close());
            QVERIFY(f.prompts.texts(QStringLiteral("ask")).last().contains(TResourceStr::instance().GetString(80)));
        }
    }

    void syncErrorIsShown()
    {
        MainFixture f;
        QVERIFY(f.start());
        f.window->pluginActions()->add({ PluginAction::ReportSyncError, {}, QStringLiteral("Ошибка при синхронизации") });
        f.window->pluginActions()->run();
        QCOMPARE(f.prompts.texts(QStringLiteral("error")), QStringList { QStringLiteral("Ошибка при синхронизации") });
    }
};

ORVA_REGISTER_TEST(TestMainSync)
#include "tst_mainsync.moc"
