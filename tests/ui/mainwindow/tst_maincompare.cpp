// "Сравнить документы…" of the main window: two files chosen one after the other, the
// differences window over the main window, and a line that opens the later file at its value.

#include "mainfixture.h"

#include "compare/documentcompare.h"
#include "document/baseelement.h"
#include "ui/compare/comparewindow.h"
#include "ui/docwindow/browser.h"
#include "ui/views/elementviews.h"
#include "ui/views/showcontroler.h"

#include "testregistry.h"

#include <QAction>
#include <QTest>
#include <QTreeView>

using namespace orva;
using namespace orva::test;

namespace {

// A new demo VAT return with the turnover typed (none when empty), saved as `name`.
QString vatReturn(MainFixture &f, const QString &name, const QString &turnover)
{
    const QString path = f.home.filePath(name);
    TDocumentData document(*f.store, QStringLiteral("d300.00"), QStringLiteral("20"));
    if (!turnover.isEmpty())
        document.FindElement(QStringLiteral("page_300_00_02"), QStringLiteral("turnover"))->EnterValue(1, -1, turnover);
    document.FlushChanges();
    TDocumentWriter(document, IdRenewal::OnChange).SaveToFile(path, true);
    return path;
}

} // namespace

class TestMainCompare : public QObject
{
    Q_OBJECT

private slots:
    void comparesTwoChosenFiles()
    {
        MainFixture f;
        QVERIFY(f.start());
        f.window->show();
        const QString before = vatReturn(f, QStringLiteral("before.ovz"), QString());
        const QString after = vatReturn(f, QStringLiteral("after.ovz"), QStringLiteral("250000"));
        f.prompts.openFileQueue = { before, after };
        QAction *command = f.window->command("acCompare");
        QVERIFY(command && command->isEnabled());
        command->trigger();
        QVERIFY(f.prompts.openFileQueue.isEmpty());
        QCOMPARE(f.prompts.shown.size(), 0);

        auto *window = qobject_cast<TfmCompare *>(f.window->compareWindow());
        QVERIFY(window);
        QVERIFY(window->isVisible());
        const DocumentComparison &comparison = window->model().comparison();
        QCOMPARE(comparison.fileBefore, before);
        QCOMPARE(comparison.fileAfter, after);
        // The turnover typed is the first line, among the totals.
        QVERIFY(comparison.totalCount() > 0);
        const QModelIndex first = window->model().indexOf(0);
        const DocumentDifference *turnover = window->model().difference(first);
        QVERIFY(turnover);
        QCOMPARE(turnover->tag, QStringLiteral("turnover"));
        QCOMPARE(turnover->afterText, QStringLiteral("250000"));

        // Activated, the line opens the later file in the document window at the value.
        QVERIFY(!f.window->documentWindow());
        QVERIFY(window->activate(first));
        TfmBrowser *browser = f.window->browser();
        QVERIFY(browser);
        QCOMPARE(browser->filePath(), after);
        // The differences window stays the active one: the value has the main window's focus.
        QWidget *focus = f.window->focusWidget();
        const auto views = browser->presenter().views();
        const auto focused = std::find_if(views.cbegin(), views.cend(),
            [focus](const BoundView *view) { return &view->widget() == focus; });
        QVERIFY(focused != views.cend());
        QCOMPARE((*focused)->element().tag(), QStringLiteral("turnover"));
        QCOMPARE(f.prompts.shown.size(), 0);
    }

    // Nothing opens when the second file is not chosen, and two files of different kinds are a
    // clear error.
    void opensNothingWithoutTwoComparableFiles_data()
    {
        QTest::addColumn<bool>("secondChosen");
        QTest::addColumn<QString>("error");
        QTest::newRow("second file not chosen") << false << QString();
        QTest::newRow("different kinds") << true << QStringLiteral("d110.00");
    }
    void opensNothingWithoutTwoComparableFiles()
    {
        QFETCH(bool, secondChosen);
        QFETCH(QString, error);
        MainFixture f;
        QVERIFY(f.start());
        const QString vat = vatReturn(f, QStringLiteral("vat.ovz"), QString());
        f.prompts.openFileQueue = { vat, secondChosen ? f.writeDocument(QStringLiteral("income.ovz")) : QString() };
        f.window->command("acCompare")->trigger();
        QVERIFY(!f.window->compareWindow());
        const QStringList errors = f.prompts.texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
    }
};

ORVA_REGISTER_TEST(TestMainCompare)
#include "tst_maincompare.moc"
