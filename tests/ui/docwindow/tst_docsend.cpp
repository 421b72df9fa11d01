/*
 * Tests the document window's send command on a fresh d300.00 return shown by BrowserScreen. The
 * first test checks that both send actions follow the user's send right. The second checks how the
 * answer to the question and the answer at the error window decide whether the host's Send is
 * called and what sendCommand returns.
 */
#include "ui/docwindow/browser.h"

#include "foundation/texts/resourcestr.h"
#include "users/userinfo.h"

#include "browserfixture.h"
#include "testregistry.h"

#include <QAction>
#include <QTest>

using namespace orva;
using namespace orva::test;

// The document window's "Отправить": the send right, the question, the check before the send
// and the host's send.
class TestDocSend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendFollowsTheSendRight()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        QVERIFY(!screen.window().action(QStringLiteral("mmiSend"))->isEnabled());
        QVERIFY(!screen.window().action(QStringLiteral("btnSend"))->isEnabled());
        // The right is granted first and the window then changes page, and only after that change
        // are both actions expected enabled. The test relies on the page change to bring the
        // actions up to date.
        screen.host->user.setRight(QString::fromLatin1(kRightSend), QString(), true);
        QVERIFY(screen.window().goToPage(1));
        QVERIFY(screen.window().action(QStringLiteral("mmiSend"))->isEnabled());
        QVERIFY(screen.window().action(QStringLiteral("btnSend"))->isEnabled());
    }

    void sendAsksChecksAndSends_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("sendDespiteErrors");
        QTest::addColumn<bool>("sent");
        // Only a confirmed question followed by a yes at the error window reaches the host's Send.
        // A no at either step gives Refused and no Send call.
        QTest::newRow("confirmed, errors let through") << true << true << true;
        QTest::newRow("confirmed, stopped at the errors") << true << false << false;
        QTest::newRow("not confirmed") << false << true << false;
    }
    void sendAsksChecksAndSends()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, sendDespiteErrors);
        QFETCH(bool, sent);
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        screen.prompts.confirmAnswer = confirm;
        screen.prompts.errorAnswer = sendDespiteErrors;
        // Cleared so that entry 0 below is the question asked by this send, not anything shown
        // while the screen was built.
        screen.prompts.shown.clear();
        const SendResult result = screen.window().sendCommand();
        // The question is the resource string with that id, then the document's name, then " ?".
        QCOMPARE(screen.prompts.shown.value(0),
            TResourceStr::instance().GetString(57) + screen.document().name() + QStringLiteral(" ?"));
        QCOMPARE(screen.host->calls.contains(QStringLiteral("Send")), sent);
        QCOMPARE(result, sent ? SendResult::Sent : SendResult::Refused);
        // A new return without the taxpayer's data has errors: the error window is in send mode.
        QCOMPARE(screen.prompts.errorModes, confirm ? QList<int> { int(ErrorSaveMode::Send) } : QList<int> {});
    }
};

ORVA_REGISTER_TEST(TestDocSend)
#include "tst_docsend.moc"
