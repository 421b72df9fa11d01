/*
 * Qt tests for the check-related windows of the document window: the error-save dialog, the check
 * report, the CheckThenAct pattern, jumping from a finding to its element, and WaitGuard. Most
 * slots are data-driven, with each `_data` slot's rows fetched by the matching test through
 * QFETCH. Modal dialogs are closed by queueing a button click before `exec` starts its loop.
 * Resource strings and files share the temporary home `m_home`, which `initTestCase` sets up
 * before any other slot runs.
 */
#include "ui/docwindow/checkdocdialog.h"
#include "ui/docwindow/checkthenact.h"
#include "ui/docwindow/errorsavedialog.h"
#include "ui/docwindow/waitguard.h"

#include "foundation/texts/resourcestr.h"
#include "ui/waitwindow.h"

#include "document/baseelement.h"
#include "document/multisheetform.h"
#include "session/documentsession.h"
#include "ui/views/elementviews.h"
#include "ui/views/showcontroler.h"

#include "browserfixture.h"
#include "docfixture.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace orva;
using namespace orva::test;

// Registering these enums as metatypes lets `QTest::addColumn` and `QFETCH` carry them in data
// rows. Without this the test does not compile.
Q_DECLARE_METATYPE(orva::ErrorSaveMode)
Q_DECLARE_METATYPE(orva::CheckThenAct::Outcome)

namespace {

const QString kName = QStringLiteral("Декларация 300.00");
const QString kReport = QStringLiteral("Результат проверки документа:\nстрока 3: не заполнено\n");

// Scans every top-level widget for a visible TfrmWait. A window that is hidden but not yet deleted
// does not count.
bool waitWindowShown()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<TfrmWait *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

} // namespace

// The windows and the pattern of commands that check the document before they hand it on.
class TestChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points the resource strings at the temporary home and selects language 1251. This makes
    // `GetString` and `GetFormattedString` in the data rows and comparisons read from the same
    // table the dialogs use.
    void initTestCase()
    {
        TResourceStr::instance().setFolder(m_home.path());
        TResourceStr::instance().SetLanguage(1251);
    }

    void errorWindow_data()
    {
        QTest::addColumn<ErrorSaveMode>("mode");
        QTest::addColumn<QString>("ok");
        // The OK caption depends on the mode: SaveToMedia and SaveForAgency expect the literal
        // "OK", and the other modes expect string 311.
        QTest::newRow("1 save as") << ErrorSaveMode::SaveAs << GetString(311);
        QTest::newRow("2 send") << ErrorSaveMode::Send << GetString(311);
        QTest::newRow("3 save to media") << ErrorSaveMode::SaveToMedia << "OK";
        QTest::newRow("4 save for agency") << ErrorSaveMode::SaveForAgency << "OK";
        QTest::newRow("5 send to agency") << ErrorSaveMode::SendToAgency << GetString(311);
    }
    void errorWindow()
    {
        QFETCH(ErrorSaveMode, mode);
        QFETCH(QString, ok);
        {
            // The first dialog lives in its own scope, so the Cancel path below runs on a freshly
            // built window.
            TfmErrorSave window(mode, kName, kReport);
            QCOMPARE(window.windowTitle(), GetString(310));
            QCOMPARE(window.label()->text(), GetFormattedString(1022, { kName }));
            QVERIFY(window.label()->text().contains(kName));
            QCOMPARE(window.okButton()->text(), ok);
            QCOMPARE(window.cancelButton()->text(), GetString(220));
            QCOMPARE(window.protocolButton()->text(), GetString(312));
            // `singleShot(0)` queues the click so it fires only once `exec` has entered its modal
            // loop. The click then ends that loop with Accepted.
            QTimer::singleShot(0, window.okButton(), &QPushButton::click);
            QCOMPARE(window.exec(), int(QDialog::Accepted));
        }
        TfmErrorSave window(mode, kName, kReport);
        QTimer::singleShot(0, window.cancelButton(), &QPushButton::click);
        QCOMPARE(window.exec(), int(QDialog::Rejected));
    }

    void protocolShowsTheReport()
    {
        TfmErrorSave window(ErrorSaveMode::Send, kName, kReport);
        window.show();
        // The protocol button opens a TfmCheckDoc as a child of the dialog. Its text must be the
        // report passed in, unchanged.
        QTest::mouseClick(window.protocolButton(), Qt::LeftButton);
        auto *report = window.findChild<TfmCheckDoc *>();
        QVERIFY(report);
        QCOMPARE(report->text(), kReport);
        QVERIFY(report->isVisible());
    }

    void pattern_data()
    {
        QTest::addColumn<bool>("totalChecking");
        QTest::addColumn<bool>("errors");
        QTest::addColumn<bool>("userGoesOn");
        QTest::addColumn<CheckThenAct::Outcome>("outcome");
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("windowShown");
        // The rows cover every path. With total checking on, the check never runs and the action
        // runs once, even though errors would be reported. A clean result acts without a window.
        // With errors, the window is shown once and `userGoesOn` decides whether the action runs.
        QTest::newRow("setting skips the check")
            << true << true << false << CheckThenAct::Outcome::ActedUnchecked << 0 << 1 << false;
        QTest::newRow("clean document: acts without the window")
            << false << false << false << CheckThenAct::Outcome::ActedClean << 1 << 1 << false;
        QTest::newRow("errors, OK: acts once")
            << false << true << true << CheckThenAct::Outcome::ActedDespiteErrors << 1 << 1 << true;
        QTest::newRow("errors, Cancel: nothing")
            << false << true << false << CheckThenAct::Outcome::Cancelled << 1 << 0 << true;
    }
    void pattern()
    {
        QFETCH(bool, totalChecking);
        QFETCH(bool, errors);
        QFETCH(bool, userGoesOn);
        QFETCH(CheckThenAct::Outcome, outcome);
        QFETCH(int, checks);
        QFETCH(int, actions);
        QFETCH(bool, windowShown);
        // The prompts object answers the error window with `errorAnswer` and records the mode and
        // report of each request.
        RecordingBrowserPrompts prompts;
        prompts.errorAnswer = userGoesOn;
        int checked = 0;
        int acted = 0;
        CheckThenAct pattern(
            totalChecking,
            [&](QString &report) {
                ++checked;
                report = kReport;
                return errors;
            },
            prompts);
        QCOMPARE(pattern.run(ErrorSaveMode::SendToAgency, kName, [&]() { ++acted; }), outcome);
        QCOMPARE(checked, checks);
        QCOMPARE(acted, actions);
        // Modes are recorded as ints, so the enum is cast for the comparison. When no window is
        // expected, nothing may be recorded.
        QCOMPARE(prompts.errorModes.size(), windowShown ? 1 : 0);
        if (windowShown) {
            QCOMPARE(prompts.errorModes.first(), int(ErrorSaveMode::SendToAgency));
            QCOMPARE(prompts.reports.first(), kReport);
        }
    }

    void activatingAFindingShowsItsElement_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("sheet");
        QTest::newRow("another form, its second page") << "page_b2"
                                                       << "req" << -1;
        QTest::newRow("a later sheet of a list") << "page_m"
                                                 << "fio" << 2;
    }
    void activatingAFindingShowsItsElement()
    {
        QFETCH(QString, page);
        QFETCH(QString, tag);
        QFETCH(int, sheet);
        // Required values left empty on the first form, on the second page of another form
        // and on every sheet of a multi-sheet form; the window starts on the first form.
        const QByteArray required = "length=\"20\" is-null=\"true\"";
        FixtureForm first;
        first.id = QStringLiteral("form_a");
        first.pages.append({ QStringLiteral("page_a"), element("string", "a", {}, required), {} });
        FixtureForm second;
        second.id = QStringLiteral("form_b");
        second.pages.append({ QStringLiteral("page_b1"), element("string", "x"), {} });
        second.pages.append(
            { QStringLiteral("page_b2"), element("string", "req", {}, required), {} });
        FixtureForm sheets;
        sheets.id = QStringLiteral("form_m");
        sheets.type = "list";
        sheets.servertype = "multilist";
        sheets.pages.append({ QStringLiteral("page_m"),
            element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
                + element("string", "fio", {}, required)
                + rowset({ element("currency", "income", {}, "length=\"15.2\"") }, 1),
            {} });
        TempHome home;
        writeDocument(
            home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { first, second, sheets });
        TStore store(home.path());
        RecordingHost host(home.path(), store.RootPath());
        RecordingBrowserPrompts prompts;
        auto document = std::make_unique<TDocumentData>(
            store, QStringLiteral("t100.00"), QStringLiteral("1"));
        // The cast relies on `form_m` being written with list type. The added sheet gives "fio" a
        // second empty finding, on sheet 2.
        static_cast<MultiSheetForm *>(document->FindForm(QStringLiteral("form_m")))->AddSheet();
        TfmBrowser browser(host, std::move(document), 1251, nullptr, &prompts);
        browser.resize(1000, 700);
        browser.show();
        // The browser must be the active window so that the focus checks at the end can succeed.
        QApplication::setActiveWindow(&browser);
        QVERIFY(QTest::qWaitForWindowActive(&browser));

        const DocumentCheckResult result = checkDocument(browser.document());
        QVERIFY(result.errors);
        TfmCheckDoc report(result.lines, &browser);
        connect(&report, &TfmCheckDoc::findingActivated, &browser,
            [&browser](const CheckPlace &place) { browser.showPlace(place); });
        QListWidget *list = report.findings();
        QVERIFY(list);
        // Finds the finding whose place matches the row. A sheet of -1 accepts any sheet, and the
        // last match wins. For "fio" with sheet 2, the finding on sheet 1 is skipped.
        int row = -1;
        for (int i = 0; i < result.lines.size(); ++i) {
            const CheckPlace &place = result.lines.at(i).place;
            if (place.pageCode == page && place.tag == tag && (sheet < 0 || place.sheet == sheet))
                row = i;
        }
        // On failure, the whole check text is printed to show which places were found.
        QVERIFY2(row >= 0, qPrintable(result.text()));
        QCOMPARE(list->count(), result.lines.size());
        report.show();
        QVERIFY(QTest::qWaitForWindowActive(&report));
        list->setCurrentRow(row);
        list->setFocus();
        // Return on the current row activates the finding. This emits `findingActivated`, which
        // reaches `browser.showPlace`, and the report window hides itself.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!report.isVisible());

        BaseElement *target = browser.document().FindElement(page, tag);
        QVERIFY(target);
        TShowControler &presenter = browser.presenter();
        QCOMPARE(presenter.currentForm(), &target->form());
        // CurrentPage follows the sheet: 1 for the case without a sheet, otherwise the finding's
        // sheet.
        QCOMPARE(presenter.CurrentPage(), sheet < 0 ? 1 : sheet);
        BoundView *view = nullptr;
        for (BoundView *shown : presenter.views()) {
            if (&shown->element() == target)
                view = shown;
        }
        QVERIFY(view);
        QVERIFY(view->widget().isVisible());
        // Focus arrives through later event processing, so QTRY retries until it lands on the
        // element's widget or times out.
        QTRY_COMPARE(QApplication::focusWidget(), &view->widget());
    }

    void checkReportSavesAsText()
    {
        TfmCheckDoc window(kReport);
        // The report is shown read-only. `saveTo` must write back exactly the report text as
        // UTF-8.
        QVERIFY(window.findChild<QPlainTextEdit *>()->isReadOnly());
        const QString path = m_home.filePath(QStringLiteral("report.txt"));
        window.saveTo(path);
        QCOMPARE(QString::fromUtf8(readFile(path)), kReport);
        window.show();
        // Escape closes the report window.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void waitGuardHidesOnEveryPath()
    {
        {
            WaitGuard wait(QStringLiteral("Пересчет..."));
            QVERIFY(waitWindowShown());
            QVERIFY(QApplication::overrideCursor());
            // Hiding early removes both the window and the override cursor. The guard's later
            // destruction must not disturb the cursor again.
            wait.hide(); // before a message box
            QVERIFY(!waitWindowShown());
            QCOMPARE(QApplication::overrideCursor(), nullptr);
        }
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // On the exception path, the guard's destructor runs during unwinding and must still hide
        // the window and restore the cursor.
        try {
            WaitGuard wait(QStringLiteral("Пересчет..."));
            throw std::runtime_error("formula failed");
        } catch (const std::runtime_error &) {
        }
        // Flushes deferred deletes so that any window released with `deleteLater` is really gone
        // before the top-level scan.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!waitWindowShown());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

private:
    // A temporary home shared by all slots, holding the resource folder and the saved report file.
    TempHome m_home;
};

ORVA_REGISTER_TEST(TestChecks)
#include "tst_checks.moc"
